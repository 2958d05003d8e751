/*
 * Lets the user pick a background grey from 0 to 255 with a slider, painting a sample patch in
 * that grey with the number on it. The slider holds the only state: moving it repaints the sample,
 * "Standard" sets it to the value given at construction, and Grey() reads it once the dialog is
 * accepted.
 */
#include "ui/main/BGColorDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace kv::ui {

// Integer mean of the three channels, e.g. (255, 0, 0) gives 85.
int GreyLevel(const QColor& c) { return (c.red() + c.green() + c.blue()) / 3; }

TBGColorDialog::TBGColorDialog(int grey, int standard, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Hintergrund-Helligkeit"));
  auto* layout = new QVBoxLayout(this);
  sample_ = new QWidget;
  sample_->setAutoFillBackground(true);
  sample_->setMinimumSize(240, 60);
  auto* sampleLayout = new QHBoxLayout(sample_);
  number_ = new QLabel;
  number_->setAlignment(Qt::AlignCenter);
  sampleLayout->addWidget(number_);
  layout->addWidget(sample_);
  slider_ = new QSlider(Qt::Horizontal);
  slider_->setRange(0, 255);
  slider_->setPageStep(8);
  layout->addWidget(slider_);
  auto* buttons = new QDialogButtonBox;
  QPushButton* standardButton = buttons->addButton(QStringLiteral("Standard"), QDialogButtonBox::ResetRole);
  buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
  buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(standardButton, &QPushButton::clicked, this, [this, standard] { SetGrey(standard); });
  connect(slider_, &QSlider::valueChanged, this, &TBGColorDialog::Show);
  // setValue emits valueChanged only on a change, and the slider starts at 0, so a starting grey
  // of 0 would leave the sample unpainted without the direct Show call.
  SetGrey(grey);
  Show(grey);
}

int TBGColorDialog::Grey() const { return slider_->value(); }
// Out-of-range input is pinned to the slider's range, e.g. 300 becomes 255.
void TBGColorDialog::SetGrey(int grey) { slider_->setValue(std::clamp(grey, 0, 255)); }

void TBGColorDialog::Show(int grey) {
  QPalette p = sample_->palette();
  p.setColor(QPalette::Window, QColor(grey, grey, grey));
  // Light text on dark greys below 128 and dark text otherwise keeps the number readable on the
  // patch.
  p.setColor(QPalette::WindowText, grey < 128 ? Qt::white : Qt::black);
  sample_->setPalette(p);
  number_->setPalette(p);
  number_->setText(QString::number(grey));
}

}  // namespace kv::ui
