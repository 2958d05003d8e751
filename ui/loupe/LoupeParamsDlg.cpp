/*
 * Builds a dialog that sets the loupe's picture area size with two sliders in steps of 10 pixels,
 * followed by the fixed lines on how to work the loupe and OK and cancel buttons. The constructor
 * turns each given pixel size into a slider position by rounding to tens and clamping to the
 * slider's range. ViewWidth and ViewHeight multiply the positions back. Each slider's label shows
 * its value times 10 and follows every change.
 */
#include "ui/loupe/LoupeParamsDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

namespace kv::ui {

QStringList TLoupeParamsDlg::OperationLines() {
  return {QStringLiteral("Bedienung der Lupe:"),
          QStringLiteral("Lupe einschalten:  Klick ins Bild mit Mausrad oder F12"),
          QStringLiteral("Ausschalten:   Klick in die Lupe mit Mausrad oder Klick ins Bild oder F12"),
          QStringLiteral("Verschieben:   linke Maustaste gedrückt halten und ziehen"),
          QStringLiteral("Inhalt verschieben:   rechte Maustaste gedrückt halten und ziehen"),
          QStringLiteral("Lupe maximieren:  Doppelklick in die Werkzeugleiste oder Umsch+F12"),
          QStringLiteral("Vergleich mit Original:   linke Maustaste gedrückt halten"),
          QStringLiteral("Ansicht von 100% - 500%:   Tasten \"+\", \"-\" und \"X\"")};
}

TLoupeParamsDlg::TLoupeParamsDlg(int viewWidth, int viewHeight, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Bildschirmlupe Einstellungen"));
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  // The builder lambda captures `this`, `grid` and the outer scope by reference, so it may only be
  // called inside the constructor. It hands back the created label through `label`.
  auto slider = [&](const char* name, int min, int max, int size, QLabel*& label, const QString& caption, int row) {
    auto* s = new QSlider(Qt::Horizontal, this);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(min, max);
    // For example, a width of 574 gives 57.4, which rounds to 57 (570 pixels). A width of 2000
    // gives 200, which clamps to 150. Widths thus run from 570 to 1500 and heights from 250 to
    // 1000.
    s->setValue(std::clamp(static_cast<int>(std::lround(size / 10.0)), min, max));
    label = new QLabel(this);
    grid->addWidget(new QLabel(caption, this), row, 0);
    grid->addWidget(s, row, 1);
    grid->addWidget(label, row, 2);
    // Captures the two pointers by value because the connection keeps this lambda long after the
    // builder has returned.
    auto show = [s, label] { label->setText(QString::number(s->value() * 10)); };
    connect(s, &QSlider::valueChanged, label, show);
    // Called once so the label shows the starting value before any change.
    show();
    return s;
  };
  width_ = slider("WidthTrackBar", 57, 150, viewWidth, widthLabel_, QStringLiteral("Breite in Pixel"), 0);
  height_ = slider("HeightTrackBar", 25, 100, viewHeight, heightLabel_, QStringLiteral("Höhe in Pixel"), 1);
  // The label pointers are only set inside the builder, so they can be named only after it has
  // run.
  widthLabel_->setObjectName(QStringLiteral("WidthLabel"));
  heightLabel_->setObjectName(QStringLiteral("HeightLabel"));
  layout->addLayout(grid);
  for (const QString& line : OperationLines()) layout->addWidget(new QLabel(line, this));
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);  // Esc cancels too
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

// A round trip can differ from the input: 574 comes back as 570, so the result is always a
// multiple of 10.
int TLoupeParamsDlg::ViewWidth() const { return width_->value() * 10; }
int TLoupeParamsDlg::ViewHeight() const { return height_->value() * 10; }

}  // namespace kv::ui
