/*
 * Lets the user set up the page a finished picture is placed on: ratio fields, a border spin box,
 * six position radios, a scale choice and a colour button. The dialog keeps its own PageOptions in
 * options_; Load fills the controls from it, and Options() copies options_ and overwrites only the
 * fields that have a control. The page colour lives only in options_, so it reaches Options()
 * through that copy. Each edit calls UpdateSketches, which runs the real page placement on a blank
 * outlined picture. accept() keeps the dialog open while either ratio field is empty or zero.
 */
#include "ui/print/PageOptionsDialog.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kv::ui {
namespace {

// The sketches are scaled to fit a square of this side, and their labels are 4 pixels larger in
// each direction.
constexpr int kSketchLongSide = 140;
// The array index is the button id in position_ and the value of PicturePosition; index 5 is the
// crop case that UpdateSketches tests.
const char* const kPositions[] = {"zentriert", "rechts", "unten", "links", "oben", "beschneiden"};

// Colours are packed with red in the low byte, green in the next and blue in the third; for
// example 0x0000FF is pure red.
QColor ToQColor(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
// Inverse of ToQColor: alpha is dropped, so the top byte of the result is always zero.
uint32_t FromQColor(const QColor& c) {
  return static_cast<uint32_t>(c.red()) | static_cast<uint32_t>(c.green()) << 8 | static_cast<uint32_t>(c.blue()) << 16;
}

// An empty or "0" field is not a ratio: leaving it puts the smallest one back.
int RatioField(const QLineEdit* edit) { return edit->text().toInt(); }

}  // namespace

// options_ keeps the whole copy. The signal connections below are made only after Load, so loading
// the controls does not redraw the sketches once per control; Load redraws them a single time at
// its end.
TPageOptionsDlg::TPageOptionsDlg(const PageOptions& options, QWidget* parent) : QDialog(parent), options_(options) {
  setWindowTitle(QStringLiteral("Optionale Seiteneinstellungen"));
  auto* layout = new QVBoxLayout(this);
  auto* intro = new QLabel(QStringLiteral(
      "Das Bild kann auf einer Seite platziert werden. Wähle das Seitenverhältnis und die Farbe der Seite und "
      "bestimme für das Bild die Lage und den Abstand zum Seitenrand."));
  intro->setWordWrap(true);
  layout->addWidget(intro);

  auto* ratioRow = new QHBoxLayout;
  ratioRow->addWidget(new QLabel(QStringLiteral("Seitenverhältnis der Ausgabeseite:")));
  width_ = new QLineEdit;
  height_ = new QLineEdit;
  for (QLineEdit* e : {width_, height_}) {
    // The validator accepts 0 and an empty text as well, so a zero ratio can still be typed; the
    // editingFinished handler and accept() deal with it. MaxLength 3 matches the upper bound 999.
    e->setValidator(new QIntValidator(0, 999, e));
    e->setMaxLength(3);
    e->setFixedWidth(48);
  }
  width_->setToolTip(QStringLiteral("Breite"));
  height_->setToolTip(QStringLiteral("Höhe"));
  ratioRow->addWidget(width_);
  ratioRow->addWidget(new QLabel(QStringLiteral(" :")));
  ratioRow->addWidget(height_);
  ratioRow->addStretch(1);
  color_ = new QPushButton(QStringLiteral("Hintergrundfarbe"));
  ratioRow->addWidget(color_);
  layout->addLayout(ratioRow);

  auto* borderRow = new QHBoxLayout;
  borderRow->addWidget(new QLabel(QStringLiteral("Abstand  des Bilds vom Seitenrand:")));
  border_ = new QSpinBox;
  // Border in whole percent, 0 to 30. Load clamps into this range and Options divides by 100, so
  // 30 becomes 0.30.
  border_->setRange(0, 30);
  border_->setSuffix(QStringLiteral(" %"));
  borderRow->addWidget(border_);
  borderRow->addWidget(new QLabel(QStringLiteral("(Bruchteil der kürzeren Seite)")));
  borderRow->addStretch(1);
  layout->addLayout(borderRow);

  auto* middle = new QHBoxLayout;
  auto* positionBox = new QGroupBox(QStringLiteral("Lage des Bilds"));
  auto* positionLayout = new QVBoxLayout(positionBox);
  position_ = new QButtonGroup(this);
  // Button ids 0 to 5 follow the order of kPositions.
  for (int i = 0; i < 6; ++i) {
    auto* radio = new QRadioButton(QString::fromUtf8(kPositions[i]));
    position_->addButton(radio, i);
    positionLayout->addWidget(radio);
  }
  middle->addWidget(positionBox);

  auto* sketches = new QVBoxLayout;
  sketches->addWidget(new QLabel(QStringLiteral("je nach Seitenverhältnis des Bilds:")));
  auto* sketchRow = new QHBoxLayout;
  sketch_[0] = new QLabel;
  or_ = new QLabel(QStringLiteral("oder"));
  sketch_[1] = new QLabel;
  // The comma operator applies both the size and the alignment to each of the two labels.
  for (QLabel* l : sketch_) l->setFixedSize(kSketchLongSide + 4, kSketchLongSide + 4), l->setAlignment(Qt::AlignCenter);
  sketchRow->addWidget(sketch_[0]);
  sketchRow->addWidget(or_);
  sketchRow->addWidget(sketch_[1]);
  sketches->addLayout(sketchRow);
  cropNote_ = new QLabel(QStringLiteral(
      "Es wird entweder auf beiden Längsseiten oder auf beiden Querseiten des Bilds etwas abgeschnitten."));
  cropNote_->setWordWrap(true);
  sketches->addWidget(cropNote_);
  middle->addLayout(sketches, 1);
  layout->addLayout(middle);

  auto* scaleBox = new QGroupBox(QStringLiteral("Skalierung der Seite"));
  auto* scaleLayout = new QHBoxLayout(scaleBox);
  scale_ = new QButtonGroup(this);
  auto* noScale = new QRadioButton(QStringLiteral("nicht skalieren"));
  auto* doScale = new QRadioButton(QStringLiteral("skalieren auf feste Größe"));
  // Id 1 is the one Options maps to ScaleToSize = true.
  scale_->addButton(noScale, 0);
  scale_->addButton(doScale, 1);
  scaleLayout->addWidget(noScale);
  scaleLayout->addWidget(doScale);
  scaleLayout->addWidget(new QLabel(QStringLiteral("längere Seite:")));
  longSide_ = new QSpinBox;
  // Load passes LongSidePixels unclamped, so a stored value outside 100 to 100000 is clamped by
  // the spin box itself.
  longSide_->setRange(100, 100000);
  longSide_->setSingleStep(100);
  longSide_->setSuffix(QStringLiteral(" Pixel"));
  scaleLayout->addWidget(longSide_);
  scaleLayout->addStretch(1);
  layout->addWidget(scaleBox);

  auto* buttons = new QDialogButtonBox;
  buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  Load(options);
  for (QLineEdit* e : {width_, height_}) {
    connect(e, &QLineEdit::textChanged, this, [this] { UpdateSketches(); });
    connect(e, &QLineEdit::editingFinished, this, [this, e] {
      // Leaving an empty or zero field puts "1" back. Pressing OK does not depend on this, because
      // accept() checks the fields again.
      if (RatioField(e) <= 0) e->setText(QStringLiteral("1"));
    });
  }
  connect(border_, &QSpinBox::valueChanged, this, [this] { UpdateSketches(); });
  connect(position_, &QButtonGroup::idClicked, this, [this] { UpdateSketches(); });
  // The chosen colour is written straight into options_, which Options() starts from. The button's
  // frame and the sketches are then redrawn to show it.
  connect(color_, &QPushButton::clicked, this, [this] {
    uint32_t color = options_.PageColor;
    bool chosen = false;
    // The hook receives the current colour by reference, may change it, and returns whether a
    // colour was chosen.
    if (chooseColor) {
      chosen = chooseColor(color);
    } else {
      const QColor c = QColorDialog::getColor(ToQColor(color), this, QStringLiteral("Hintergrundfarbe"));
      chosen = c.isValid();
      if (chosen) color = FromQColor(c);
    }
    if (!chosen) return;
    options_.PageColor = color;
    ShowColor();
    UpdateSketches();
  });
}

void TPageOptionsDlg::Load(const PageOptions& o) {
  // PageBorder is a fraction and is shown in percent. For example 0.125 gives lround(12.5) = 13,
  // which is then clamped into 0 to 30.
  border_->setValue(std::clamp(static_cast<int>(std::lround(o.PageBorder * 100)), 0, 30));
  width_->setText(QString::number(std::clamp(o.RatioWidth, 1, 999)));
  height_->setText(QString::number(std::clamp(o.RatioHeight, 1, 999)));
  // The position is clamped so that button() always finds one of the six radios.
  position_->button(std::clamp(o.PicturePosition, 0, 5))->setChecked(true);
  scale_->button(o.ScaleToSize ? 1 : 0)->setChecked(true);
  longSide_->setValue(o.LongSidePixels);
  ShowColor();
  UpdateSketches();
}

PageOptions TPageOptionsDlg::Options() const {
  PageOptions o = options_;
  // Percent back to a fraction: 12 becomes 0.12.
  o.PageBorder = border_->value() / 100.0f;
  o.RatioWidth = std::clamp(RatioField(width_), 1, 999);
  o.RatioHeight = std::clamp(RatioField(height_), 1, 999);
  // PageRatio comes from the clamped pair; for example 16 : 9 gives about 1.778.
  o.PageRatio = static_cast<float>(o.RatioWidth) / static_cast<float>(o.RatioHeight);
  // checkedId is -1 while no radio is checked, and max turns that into 0.
  o.PicturePosition = std::max(0, position_->checkedId());
  o.ScaleToSize = scale_->checkedId() == 1;
  o.LongSidePixels = longSide_->value();
  return o;
}

void TPageOptionsDlg::accept() {
  // Both fields are read raw, so an empty or "0" field blocks OK even though Options would clamp
  // it to 1.
  if (RatioField(width_) <= 0 || RatioField(height_) <= 0) {
    const QString text = QStringLiteral("Das Seitenverhältnis ist nicht korrekt.");
    if (showError) showError(text);
    else QMessageBox::critical(this, windowTitle(), text);
    return;
  }
  QDialog::accept();
}

void TPageOptionsDlg::ShowColor() {
  const QColor c = ToQColor(options_.PageColor);
  color_->setStyleSheet(QStringLiteral("QPushButton { border: 3px solid %1; padding: 3px 8px; }").arg(c.name()));
}

// The sketch is the real placement of a stand-in picture, reduced: what it shows is what saving does.
QImage TPageOptionsDlg::Sketch(bool widePicture) const {
  PageOptions o = Options();
  o.PlaceOnPage = true;
  o.ScaleToSize = false;
  // Options clamps a bad field to 1, which would give a skewed page. While a field is empty or
  // zero, the sketch shows a square page instead.
  if (RatioField(width_) <= 0 || RatioField(height_) <= 0) o.PageRatio = 1;
  const double R = o.PageRatio, B = o.PageBorder;
  // The aspect of the area inside the border, where the border is a fraction of the shorter page
  // side. For example R = 1.5 and B = 0.1 gives (1.5 - 0.2) / (1 - 0.2) = 1.625; for a portrait
  // page the same rule is applied with the page height 1/R.
  const double inner = R > 1 ? (R - 2 * B) / (1 - 2 * B) : (1 - 2 * B) / (1 / R - 2 * B);
  // One picture is 1.6 times wider than the inner area and the other 1.6 times taller, so each one
  // touches a different pair of sides. For example inner 1.625 gives 2.6 and about 1.016.
  const double ratio = widePicture ? inner * 1.6 : inner / 1.6;
  const int longSide = 600;
  // The longer side is 600 pixels and the other side is rounded, with a minimum of 1. For example
  // ratio 2.6 gives 600 x lround(230.8) = 600 x 231.
  const int w = ratio >= 1 ? longSide : std::max(1, static_cast<int>(std::lround(longSide * ratio)));
  const int h = ratio >= 1 ? std::max(1, static_cast<int>(std::lround(longSide / ratio))) : longSide;
  // PlacePictureOnPage works on this bitmap in place; afterwards its size and data are those of
  // the whole page.
  Bitmap picture(w, h);
  picture.Fill(255, 255, 255);
  // A thin grey outline keeps a white picture visible on a white page.
  for (int x = 0; x < w; ++x) picture.SetPixel(x, 0, 128, 128, 128), picture.SetPixel(x, h - 1, 128, 128, 128);
  for (int y = 0; y < h; ++y) picture.SetPixel(0, y, 128, 128, 128), picture.SetPixel(w - 1, y, 128, 128, 128);
  PlacePictureOnPage(picture, o);
  // This QImage only wraps the bitmap's buffer. scaled() makes an independent image, so the
  // returned sketch does not refer to the local bitmap.
  const QImage page(picture.Data(), picture.Width(), picture.Height(), static_cast<qsizetype>(picture.Stride()),
                    QImage::Format_BGR888);
  QImage scaled = page.scaled(kSketchLongSide, kSketchLongSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QPainter painter(&scaled);
  painter.setPen(Qt::black);
  // A one-pixel black frame marks the page edge, which would otherwise vanish on a white page
  // colour.
  painter.drawRect(0, 0, scaled.width() - 1, scaled.height() - 1);
  return scaled;
}

void TPageOptionsDlg::UpdateSketches() {
  // In the crop case only the wide sketch at index 0 stays visible, and the note replaces the
  // second sketch and the word "oder".
  const bool crop = position_->checkedId() == 5;
  // Both sketches are rendered on every update, even when the second one is hidden.
  sketch_[0]->setPixmap(QPixmap::fromImage(Sketch(true)));
  sketch_[1]->setPixmap(QPixmap::fromImage(Sketch(false)));
  sketch_[1]->setVisible(!crop);
  or_->setVisible(!crop);
  cropNote_->setVisible(crop);
}

}  // namespace kv::ui
