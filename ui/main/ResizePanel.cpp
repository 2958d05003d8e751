/*
 * Builds the resize dialog: the long and short side entered as pixels, percent or centimetres, an
 * optional link that keeps the aspect ratio, and a resolution used to convert centimetres. Every
 * edit of a side or of the resolution runs Recompute, which asks ComputeResize for the resulting
 * pixel size and shows it with its centimetre equivalent. Commit packs the same inputs into a
 * ResizeRequest for PrepareResize and hands the resulting scaling to the resize callback. Input
 * errors beep and go to the message callback. Whether a resolution counts as given is read from
 * the visibility of the "dpi festlegen" button.
 */
#include "ui/main/ResizePanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <algorithm>

#include "geometry/ResizeInput.h"

namespace kv::ui {
namespace {

// Resolution shown in the spin box when the picture records none; the box stays disabled at this
// value until UseDpi.
constexpr int kAssumedDpi = 300;
// Below this the display is not recomputed while the user is still typing the number.
constexpr int kDisplayDpi = 50;

// Presets for the long side: pixel counts, percentages of the current size and centimetre lengths,
// the latter written with a decimal comma like the output of Cm.
const char* const kLongSideChoices[] = {"3840", "1920", "1800", "1400", "1280", "1024", "1000", "640", "110%",
                                        "105%", "75%",  "50%",  "25%",  "13cm", "15cm", "18cm", "21cm", "29,7cm"};

// Converts pixels to centimetres via inches (2.54 cm each), with one decimal and a decimal comma:
// 1920 px at 300 dpi is 6.4 in, which is 16.256 cm, shown as "16,3cm".
QString Cm(int pixels, int dpi) {
  return QString::number(pixels / double(dpi) * 2.54, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')) +
         QStringLiteral("cm");
}

// The geometry functions take std::string, so every field text is converted here before being
// passed on.
std::string Std(const QString& s) { return s.toStdString(); }

}  // namespace

ResizePanel::ResizePanel(int width, int height, int dpi, Callbacks callbacks, QWidget* parent)
    : QDialog(parent), width_(width), height_(height), callbacks_(std::move(callbacks)) {
  setWindowTitle(QStringLiteral("Bild verkleinern oder vergrößern"));
  // A dpi of 0 or less means the picture has no resolution.
  const bool known = dpi > 0;
  auto* grid = new QGridLayout(this);
  int row = 0;
  grid->addWidget(new QLabel(QStringLiteral("aktuelle Größe:"), this), row, 0);
  grid->addWidget(new QLabel(QStringLiteral("%1 x %2").arg(width).arg(height), this), row, 1);
  currentCm_ = new QLabel(this);
  grid->addWidget(currentCm_, row++, 2);

  long_ = new QComboBox(this);
  long_->setEditable(true);
  // Typed values stay in the edit text and are not added to the preset list.
  long_->setInsertPolicy(QComboBox::NoInsert);
  for (const char* choice : kLongSideChoices) long_->addItem(QString::fromUtf8(choice));
  // The long field starts at the larger of width and height and the short field at the smaller,
  // whatever the orientation.
  long_->setEditText(QString::number(std::max(width, height)));
  grid->addWidget(new QLabel(QStringLiteral("lange Seite:"), this), row, 0);
  grid->addWidget(long_, row++, 1, 1, 2);
  short_ = new QLineEdit(QString::number(std::min(width, height)), this);
  short_->setToolTip(QStringLiteral(
      "Eingabe anstatt in Pixel auch in % oder cm, bei cm wird mit der dpi-Zahl die Zahl der Pixel berechnet"));
  grid->addWidget(new QLabel(QStringLiteral("kurze Seite:"), this), row, 0);
  grid->addWidget(short_, row++, 1, 1, 2);
  keepRatio_ = new QCheckBox(QStringLiteral("Seitenverhältnis beibehalten"), this);
  keepRatio_->setChecked(true);
  grid->addWidget(keepRatio_, row++, 0, 1, 3);

  dpi_ = new QSpinBox(this);
  dpi_->setRange(1, 9999);  // values below the minimum are refused with a message when left
  dpi_->setSuffix(QStringLiteral(" dpi"));
  // With an unknown resolution the spin box shows kAssumedDpi but is disabled, and the "dpi
  // festlegen" button is visible; that visibility later decides DpiGiven.
  dpi_->setValue(known ? dpi : kAssumedDpi);
  dpi_->setEnabled(known);
  setDpi_ = new QPushButton(QStringLiteral("dpi festlegen"), this);
  setDpi_->setAutoDefault(false);
  setDpi_->setVisible(!known);
  grid->addWidget(new QLabel(QStringLiteral("Auflösung:"), this), row, 0);
  grid->addWidget(dpi_, row, 1);
  grid->addWidget(setDpi_, row++, 2);

  grid->addWidget(new QLabel(QStringLiteral("neue Größe:"), this), row, 0);
  newSize_ = new QLabel(this);
  grid->addWidget(newSize_, row++, 1, 1, 2);
  newAt_ = new QLabel(this);
  grid->addWidget(newAt_, row, 0);
  newCm_ = new QLabel(this);
  grid->addWidget(newCm_, row++, 1, 1, 2);

  auto* buttons = new QHBoxLayout;
  resize_ = new QPushButton(QStringLiteral("Größe ändern"), this);
  auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
  // Enter is handled by the fields themselves, so that it never commits twice.
  for (QPushButton* b : {resize_, cancel}) b->setAutoDefault(false);
  buttons->addStretch();
  buttons->addWidget(resize_);
  buttons->addWidget(cancel);
  grid->addLayout(buttons, row, 0, 1, 3);

  // The size fields take numbers with "%" or "cm" and nothing else.
  auto* sizes = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,%cm ]*")), this);
  long_->setValidator(sizes);
  short_->setValidator(sizes);
  // Each side edit goes through Linked, which may rewrite the other side before recomputing.
  connect(long_, &QComboBox::currentTextChanged, this, [this](const QString& t) { Linked(t, true); });
  connect(short_, &QLineEdit::textChanged, this, [this](const QString& t) { Linked(t, false); });
  connect(long_->lineEdit(), &QLineEdit::returnPressed, this, &ResizePanel::Commit);
  connect(short_, &QLineEdit::returnPressed, this, &ResizePanel::Commit);
  // Leaving the spin box validates the value, while typing only updates the display once the value
  // reaches kDisplayDpi.
  connect(dpi_, &QSpinBox::editingFinished, this, &ResizePanel::DpiLeft);
  connect(dpi_, &QSpinBox::valueChanged, this, [this](int v) {
    if (v >= kDisplayDpi) Recompute();
  });
  connect(setDpi_, &QPushButton::clicked, this, &ResizePanel::UseDpi);
  connect(resize_, &QPushButton::clicked, this, &ResizePanel::Commit);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Fills the size labels for the initial values before the dialog is shown.
  Recompute();
}

// True when the picture had a resolution or UseDpi has hidden the button.
bool ResizePanel::DpiGiven() const { return setDpi_->isHidden(); }

// With the ratio kept, the edited text is passed with the matching original side and the other
// original side to LinkedSideText. For a 4000 x 3000 picture, an edit of the long field passes
// 4000 and 3000, and an edit of the short field passes 3000 and 4000. No result leaves the other
// field unchanged.
void ResizePanel::Linked(const QString& edited, bool fromLong) {
  if (!linking_ && keepRatio_->isChecked()) {
    const int longer = std::max(width_, height_), shorter = std::min(width_, height_);
    if (const auto other = LinkedSideText(Std(edited), fromLong ? longer : shorter, fromLong ? shorter : longer)) {
      // Writing the other field fires its change signal, which re-enters Linked. The flag makes
      // that inner call only recompute, so the two fields do not keep rewriting each other.
      linking_ = true;
      if (fromLong) short_->setText(QString::fromStdString(*other));
      else long_->setEditText(QString::fromStdString(*other));
      linking_ = false;
    }
  }
  Recompute();
}

void ResizePanel::Recompute() {
  const int dpi = dpi_->value();
  // Without a given resolution, the centimetre labels are still filled from the assumed value but
  // shown disabled.
  const bool cmShown = DpiGiven();
  currentCm_->setText(Cm(width_, dpi) + QStringLiteral(" x ") + Cm(height_, dpi));
  currentCm_->setEnabled(cmShown);
  newAt_->setText(QStringLiteral("bei Ausgabe mit %1 dpi:").arg(dpi));
  newAt_->setEnabled(cmShown);
  newCm_->setEnabled(cmShown);
  const auto size = ComputeResize(Std(long_->currentText()), Std(short_->text()), dpi, width_, height_);
  // Input that ComputeResize cannot interpret leaves both new-size labels empty rather than
  // showing a stale size.
  if (!size) {
    newSize_->clear();
    newCm_->clear();
    return;
  }
  newSize_->setText(QStringLiteral("%1 x %2").arg(size->width).arg(size->height));
  newCm_->setText(Cm(size->width, dpi) + QStringLiteral(" x ") + Cm(size->height, dpi));
}

// Returns the label texts as Recompute last set them; they are empty while the input cannot be
// interpreted.
QString ResizePanel::NewSizeText() const { return newSize_->text(); }
QString ResizePanel::NewSizeCmText() const { return newCm_->text(); }

// CheckedResizeDpi reports a problem through a non-empty message and returns the value to use
// instead; an empty message keeps the entry as it is.
void ResizePanel::DpiLeft() {
  std::string message;
  const int checked = CheckedResizeDpi(dpi_->value(), &message);
  if (message.empty()) return;
  QApplication::beep();
  dpi_->setValue(checked);
  if (callbacks_.message) callbacks_.message(QString::fromStdString(message));
  // Called explicitly because the valueChanged handler skips values below kDisplayDpi, and
  // setValue emits nothing when the value is unchanged.
  Recompute();
}

// Hiding the button makes DpiGiven true, so from here on the entered resolution counts and the
// centimetre labels become enabled.
void ResizePanel::UseDpi() {
  setDpi_->hide();
  dpi_->setEnabled(true);
  dpi_->setFocus();
  Recompute();
}

void ResizePanel::Commit() {
  ResizeRequest request;
  request.longText = Std(long_->currentText());
  request.shortText = Std(short_->text());
  request.dpi = dpi_->value();
  request.dpiGiven = DpiGiven();
  request.proportional = keepRatio_->isChecked();
  // PrepareResize checks all inputs together; on an error the dialog stays open for correction.
  const ResizeResult result = PrepareResize(request, width_, height_);
  if (!result.error.empty()) {
    QApplication::beep();
    if (callbacks_.message) callbacks_.message(QString::fromStdString(result.error));
    return;
  }
  // A resize callback that returns false keeps the dialog open; without a callback the dialog
  // closes as accepted.
  if (callbacks_.resize && !callbacks_.resize(ScalingFor(result))) return;
  accept();
}

}  // namespace kv::ui
