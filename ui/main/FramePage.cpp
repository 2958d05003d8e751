// The page "Rahmen": up to three nested frame bands with widths, colours and (inside the
// picture) transparencies, and the options that keep or extend the picture's ratio.
#include <QCheckBox>
#include <QColorDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QPainter>
#include <QToolButton>
#include <cmath>

#include "engine/Frame.h"
#include "ui/main/ControlColumn.h"

namespace kv::ui {

namespace {

// TColor keeps red in the low byte, then green, then blue, so 0xFF gives pure red. FromQColor
// packs the same layout back.
QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
TColor FromQColor(const QColor& c) {
  return static_cast<TColor>(c.red()) | static_cast<TColor>(c.green()) << 8 | static_cast<TColor>(c.blue()) << 16;
}

// The three colours as nested bands; a click picks the band under the mouse.
class FramePaintBox : public QWidget {
 public:
  FramePaintBox(std::function<std::array<TColor, 3>()> colours, std::function<void(int)> clicked)
      : colours_(std::move(colours)), clicked_(std::move(clicked)) {
    setMinimumSize(80, 48);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Klick: Farbe des Rahmens wählen"));
  }

 protected:
  // The bands are painted outermost first, each anchored at the left edge and roughly centred
  // vertically. With these fractions colour 1 shows as the outer band and colour 3 as the
  // innermost.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const auto c = colours_();
    const int w = width(), h = height();
    painter.fillRect(rect(), palette().window());
    painter.fillRect(QRectF(0, 0, w * 0.923, h), ToQColor(c[0]));
    painter.fillRect(QRectF(0, h * 0.125, w * 0.769, h * 0.742), ToQColor(c[1]));
    painter.fillRect(QRectF(0, h * 0.292, w * 0.462, h * 0.433), ToQColor(c[2]));
  }
  void mousePressEvent(QMouseEvent* e) override {
    // Hit testing uses the painting's fractions and checks the innermost band first. Any click
    // outside bands 2 and 3 picks band 1, including the strip right of the outer band.
    const double x = e->position().x() / width(), y = e->position().y() / height();
    if (x < 0.462 && y >= 0.292 && y <= 0.725) clicked_(3);
    else if (x < 0.769 && y >= 0.125 && y <= 0.867) clicked_(2);
    else clicked_(1);
  }

 private:
  std::function<std::array<TColor, 3>()> colours_;
  std::function<void(int)> clicked_;
};

}  // namespace

QWidget* TControlColumn::BuildFramePage() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  grid->setColumnStretch(1, 1);
  frameOn_ = AddCheck(grid, QStringLiteral("Rahmen"), QString(), &TProcessParams::FrameChecked, [this] { UpdateFramePanels(); });
  frameInside_ = new QCheckBox(QStringLiteral("innen"));
  frameInside_->setToolTip(QStringLiteral("den Rahmen in das Bild zeichnen statt um das Bild"));
  // The "innen" box shares the row of the Rahmen check and spans columns 2 and 3.
  grid->addWidget(frameInside_, grid->rowCount() - 1, 2, 1, 2);
  connect(frameInside_, &QCheckBox::clicked, this, [this](bool on) {
    // FramePosition 1 means inside the picture and 0 around it. UpdateFramePanels uses it to show
    // either the transparency sliders or the new-size label.
    document_.Params().FramePosition = on ? 1 : 0;
    UpdateFramePanels();
    Render();
  });
  binding_->Add(grid, "RahmenBreite1TrackBar");
  // Each pipette sits in column 3, beside the width slider of its band.
  grid->addWidget(Pipette(QStringLiteral("P"), QStringLiteral("Farbe 1 aus dem Bild."), pmFrameColour1), grid->rowCount() - 1, 3);
  binding_->Add(grid, "RahmenBreite2TrackBar");
  grid->addWidget(Pipette(QStringLiteral("P"), QStringLiteral("Farbe 2 aus dem Bild."), pmFrameColour2), grid->rowCount() - 1, 3);
  binding_->Add(grid, "RahmenBreite3TrackBar");
  grid->addWidget(Pipette(QStringLiteral("P"), QStringLiteral("Farbe 3 aus dem Bild."), pmFrameColour3), grid->rowCount() - 1, 3);

  transparencyPanel_ = new QWidget;
  auto* transp = new QGridLayout(transparencyPanel_);
  transp->setContentsMargins(0, 0, 0, 0);
  transp->setColumnStretch(1, 1);
  binding_->Add(transp, "RahmenTransp1Trackbar");
  binding_->Add(transp, "RahmenTransp2Trackbar");
  binding_->Add(transp, "RahmenTransp3Trackbar");
  grid->addWidget(transparencyPanel_, grid->rowCount(), 0, 1, 4);

  framePaintBox_ = new FramePaintBox([this] { return document_.Params().FrameColor; },
                                     [this](int band) {
                                       // Bands 1 to 3 index FrameColor 0 to 2. A cancelled colour
                                       // dialog returns an invalid colour and changes nothing.
                                       TColor& colour = document_.Params().FrameColor[static_cast<size_t>(band - 1)];
                                       const QColor chosen = QColorDialog::getColor(ToQColor(colour), this);
                                       if (!chosen.isValid()) return;
                                       colour = FromQColor(chosen);
                                       framePaintBox_->update();
                                       // The box repaints always; the picture is rendered only
                                       // when the frame is on.
                                       if (document_.Params().FrameChecked) Render();
                                     });
  framePaintBox_->setObjectName(QStringLiteral("RahmenPaintBox"));
  auto* mirror = new QToolButton;
  mirror->setText(QStringLiteral("⇄"));
  mirror->setToolTip(QStringLiteral("Farben 1 und 3 tauschen"));
  auto* rotate = new QToolButton;
  rotate->setText(QStringLiteral("↻"));
  rotate->setToolTip(QStringLiteral("Farben rotieren"));
  connect(mirror, &QToolButton::clicked, this, [this] {
    auto& c = document_.Params().FrameColor;
    std::swap(c[0], c[2]);
    framePaintBox_->update();
    Render();
  });
  connect(rotate, &QToolButton::clicked, this, [this] {
    auto& c = document_.Params().FrameColor;
    // Rotating moves each colour one band outward: band 1 gets band 2's colour, band 2 gets band
    // 3's, and band 3 gets band 1's.
    c = {c[1], c[2], c[0]};
    framePaintBox_->update();
    Render();
  });
  const int colourLine = grid->rowCount();
  grid->addWidget(framePaintBox_, colourLine, 0, 2, 2);
  grid->addWidget(mirror, colourLine, 2);
  grid->addWidget(rotate, colourLine + 1, 2);

  frameKeepRatio_ = new QCheckBox(QStringLiteral("Seitenverhältnis beibehalten"));
  frameKeepRatio_->setToolTip(QStringLiteral("bei \"beibehalten\" wird an den Längsseiten etwas beschnitten"));
  frameExtend_ = new QCheckBox(QStringLiteral("ausdehnen auf"));
  frameExtend_->setToolTip(QStringLiteral("den äußeren Rahmen auf das eingestellte Seitenverhältnis ausdehnen"));
  extendEdit1_ = new QLineEdit(QStringLiteral("15"));
  extendEdit2_ = new QLineEdit(QStringLiteral("10"));
  for (QLineEdit* edit : {extendEdit1_, extendEdit2_}) {
    edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
    connect(edit, &QLineEdit::editingFinished, this, [this] { ExtendRatioEdited(); });
  }
  grid->addWidget(frameKeepRatio_, grid->rowCount(), 0, 1, 4);
  auto* extendRow = new QHBoxLayout;
  extendRow->addWidget(frameExtend_);
  extendRow->addWidget(extendEdit1_);
  extendRow->addWidget(new QLabel(QStringLiteral(":")));
  extendRow->addWidget(extendEdit2_);
  extendRow->addStretch(1);
  grid->addLayout(extendRow, grid->rowCount(), 0, 1, 4);
  // Either option switches the frame on; they exclude each other.
  auto options = [this](int option, bool on) {
    TProcessParams& p = document_.Params();
    // FrameOptions holds a single option: 1 keeps the ratio, 2 extends, 0 means none. Unchecking
    // either box clears the option, and the refreshers then set both boxes from the stored value,
    // so the other box is unchecked.
    p.FrameOptions = static_cast<uint8_t>(on ? option : 0);
    if (on) p.FrameChecked = true;
    for (auto& refresh : refreshers_) refresh();
    Render();
  };
  connect(frameKeepRatio_, &QCheckBox::clicked, this, [options](bool on) { options(1, on); });
  connect(frameExtend_, &QCheckBox::clicked, this, [options](bool on) { options(2, on); });
  newSizeLabel_ = new QLabel;
  newSizeLabel_->setObjectName(QStringLiteral("kvFrameNewSize"));
  grid->addWidget(newSizeLabel_, grid->rowCount(), 0, 1, 3);
  auto* store = new QPushButton(QStringLiteral("als Vorgabe"));
  store->setToolTip(QStringLiteral("Breiten, Farben, Transparenzen, Lage und Seitenverhältnis des Rahmens als Vorgabe speichern"));
  // Only standard_ is written. Whether the frame is switched on is not part of the stored default.
  connect(store, &QPushButton::clicked, this, [this] {
    const TProcessParams& p = document_.Params();
    for (size_t i = 0; i < 3; ++i) {
      standard_.FrameWidth[i] = p.FrameWidth[i];
      standard_.FrameColor[i] = p.FrameColor[i];
      standard_.FrameTransp[i] = p.FrameTransp[i];
    }
    standard_.FramePosition = p.FramePosition;
    standard_.FrameOptions = p.FrameOptions;
    standard_.FrameExtendRatio = p.FrameExtendRatio;
  });
  grid->addWidget(store, grid->rowCount() - 1, 3);

  AddRefresh([this] {
    const TProcessParams& p = document_.Params();
    {
      // The signals are blocked so that setting the boxes from the params sends nothing back to
      // their handlers.
      const QSignalBlocker b1(frameInside_), b2(frameKeepRatio_), b3(frameExtend_);
      frameInside_->setChecked(p.FramePosition == 1);
      frameKeepRatio_->setChecked(p.FrameOptions == 1);
      frameExtend_->setChecked(p.FrameOptions == 2);
    }
    ShowExtendRatio();
    UpdateFramePanels();
    framePaintBox_->update();
  });
  grid->setRowStretch(grid->rowCount(), 1);
  return page;
}

void TControlColumn::UpdateFramePanels() {
  const TProcessParams& p = document_.Params();
  // Inside the picture the size stays the same and the transparencies apply. Around it, the new
  // size is shown instead.
  transparencyPanel_->setVisible(p.FramePosition == 1);
  newSizeLabel_->setVisible(p.FramePosition != 1);
  ShowFrameSize();
}

// The size the saved picture gets from a frame around it, and the frame's width in pixels, both
// at full resolution.
void TControlColumn::ShowFrameSize() {
  const TProcessParams& p = document_.Params();
  // The size is taken from OrigBitmap2 when it holds a picture, otherwise from OrigBitmap.
  const Bitmap& full = document_.OrigBitmap2.Empty() ? document_.OrigBitmap : document_.OrigBitmap2;
  // With no frame or no picture, the caption drops its pixel width and the size label is cleared.
  if (!p.FrameChecked || full.Empty()) {
    frameOn_->setText(QStringLiteral("Rahmen"));
    newSizeLabel_->clear();
    return;
  }
  frameOn_->setText(QStringLiteral("Rahmen (%1px)").arg(FrameBorderFor(p, full.Width(), full.Height())));
  if (p.FramePosition == 1) {
    newSizeLabel_->clear();
    return;
  }
  const TFrameLayout layout = FrameLayoutFor(p, full.Width(), full.Height());
  newSizeLabel_->setText(QStringLiteral("neue Bildgröße: %1x%2").arg(layout.width).arg(layout.height));
}

// Both edits are read as whole numbers; text that is not one counts as 1 and is rewritten.
void TControlColumn::ExtendRatioEdited() {
  auto read = [](QLineEdit* edit) {
    bool ok = false;
    int value = edit->text().trimmed().toInt(&ok);
    // Zero and negative values count as invalid as well, which keeps the division from dividing by
    // zero. For example, "3" and "0" become 3:1, a ratio of 3.
    if (!ok || value <= 0) {
      value = 1;
      edit->setText(QStringLiteral("1"));
    }
    return value;
  };
  const int first = read(extendEdit1_), second = read(extendEdit2_);
  const float ratio = static_cast<float>(first) / static_cast<float>(second);
  // The floats are compared exactly. Entering 30:20 while 1.5 is stored neither stores nor
  // renders.
  if (ratio == document_.Params().FrameExtendRatio) return;
  document_.Params().FrameExtendRatio = ratio;
  // The picture is rendered only while the frame is on with the extend option, the only case that
  // uses this ratio.
  if (document_.Params().FrameChecked && document_.Params().FrameOptions == 2) Render();
}

// A ratio from outside rewrites the edits with a small fraction that stands for it.
void TControlColumn::ShowExtendRatio() {
  const double ratio = document_.Params().FrameExtendRatio;
  // A zero, negative, NaN or infinite ratio leaves the edits as they are.
  if (!(ratio > 0) || !std::isfinite(ratio)) return;
  // Edits that already express the ratio, such as 30:20 for 1.5, keep the user's numbers.
  const double shown = extendEdit1_->text().toDouble() / std::max(1.0, extendEdit2_->text().toDouble());
  if (std::abs(shown - ratio) <= 1e-6) return;
  // The loop looks for the smallest denominator up to 1000 whose rounded numerator matches within
  // 1e-6. For example, 1.5 gives 3:2, and a float 4/3 gives 4:3. A ratio without such a fraction
  // takes the rounding at 1000.
  for (int denominator = 1; denominator <= 1000; ++denominator) {
    const double numerator = std::round(ratio * denominator);
    if (std::abs(numerator / denominator - ratio) <= 1e-6 || denominator == 1000) {
      extendEdit1_->setText(QString::number(static_cast<long long>(numerator)));
      extendEdit2_->setText(QString::number(denominator));
      return;
    }
  }
}

}  // namespace kv::ui
