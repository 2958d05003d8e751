/*
 * Runs a crop panel in which the user draws, moves and reshapes a selection on a preview of a
 * picture, then commits it at full resolution. The selection can be a rectangle held to a chosen
 * ratio or fixed size, or a four-cornered quad for perspective correction. Construction builds the
 * widgets, fills the camera fields from the picture's EXIF report and proposes a first selection.
 * The host feeds mouse and key events into Mouse and Key, and every accepted edit goes through
 * SetSelection to SelectionChanged, which refreshes the labels, the rectified preview and the
 * overlay handed to callbacks_.show. The selection is kept in preview pixels and converted with
 * FullPerPreview for labels and Commit, while memory_ holds the settings and last cut that outlive
 * the panel.
 */
#include "ui/main/CropTool.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

#include "geometry/Perspective.h"

namespace kv::ui {

namespace {

// Entries of the guide-line box; Redraw reads the index: 0 one middle line each way, 1 thirds, 2
// quarters, 3 lines at 0.38 and 0.62, 4 diagonals, anything higher a square grid.
const char* const kLineKinds[] = {" Mitte", " Drittel", " Viertel", " Goldener Schnitt", " Diagonal", " Viele"};

// std::lround rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
int RoundInt(double v) { return static_cast<int>(std::lround(v)); }

// Fixed decimals with a comma as separator, e.g. Decimal(1.5, 3) gives "1,500".
QString Decimal(double v, int decimals) { return QString::number(v, 'f', decimals).replace(QLatin1Char('.'), QLatin1Char(',')); }

// Empty, unparsable, zero or negative text gives the fallback, so the formulas that divide by
// these fields always get a positive value.
double FieldValue(const QLineEdit* edit, double fallback) {
  const auto v = ParseDecimal(edit->text().toStdString());
  return v && *v > 0 ? *v : fallback;
}

// Outside the selection the preview is darkened towards 50.
QImage Darkened(const QImage& base) {
  // Works on a copy so that base_ keeps the undimmed pixels drawn inside the selection.
  QImage dark = base.copy();
  uint8_t table[256];
  // Each channel keeps a quarter of its distance from 50; integer division truncates towards zero,
  // so 250 becomes 100 and 0 becomes 38.
  for (int c = 0; c < 256; ++c) table[c] = static_cast<uint8_t>(50 + (c - 50) / 4);
  for (int y = 0; y < dark.height(); ++y) {
    // Reads every pixel as a 32-bit QRgb, which holds because callers pass base_, already
    // converted to Format_RGB32.
    auto* row = reinterpret_cast<QRgb*>(dark.scanLine(y));
    for (int x = 0; x < dark.width(); ++x)
      row[x] = qRgb(table[qRed(row[x])], table[qGreen(row[x])], table[qBlue(row[x])]);
  }
  return dark;
}

// A preview-sized picture as a bitmap, reduced to at most `longest` pixels on its longer side.
Bitmap SmallBitmap(const QImage& image, int longest, double* scale) {
  // Only shrinks, never enlarges: a 1920 x 1080 image with longest 480 gives s = 0.25 and a 480 x
  // 270 copy, while a smaller image is used as it is.
  const double s = std::min(1.0, static_cast<double>(longest) / std::max(image.width(), image.height()));
  const QImage small = s < 1 ? image.scaled(std::max(1, RoundInt(image.width() * s)), std::max(1, RoundInt(image.height() * s)),
                                            Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             : image;
  // Copied pixel by pixel into the Bitmap that Rectify works on.
  Bitmap b(small.width(), small.height());
  for (int y = 0; y < small.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(small.constScanLine(y));
    for (int x = 0; x < small.width(); ++x)
      b.SetPixel(x, y, static_cast<uint8_t>(qRed(row[x])), static_cast<uint8_t>(qGreen(row[x])),
                 static_cast<uint8_t>(qBlue(row[x])));
  }
  *scale = static_cast<double>(small.width()) / image.width();
  return b;
}

// Scales a copy, leaving the caller's quad untouched.
TQuad ScaledQuad(const TQuad& q, double f) {
  TQuad s = q;
  s.Scale(f);
  return s;
}

// A rectangle in preview pixels at full resolution: edges on the preview's border stay on the
// picture's border, which rounding would miss by a pixel or two.
TQuad FullRectangle(const TQuad& q, int previewWidth, int previewHeight, int fullWidth, int fullHeight) {
  // The factor comes from widths alone; a preview 800 wide of a 4000-wide picture gives 5, and a
  // right edge at 800 is set to exactly 4000.
  TQuad s = ScaledQuad(q, static_cast<double>(fullWidth) / std::max(1, previewWidth));
  if (q.Left <= 0) s.Left = 0;
  if (q.Top <= 0) s.Top = 0;
  if (q.Right >= previewWidth) s.Right = fullWidth;
  if (q.Bottom >= previewHeight) s.Bottom = fullHeight;
  return s;
}

}  // namespace

// The order matters: base_ and darkened_ must exist before any Redraw, and BuildPanel creates the
// widgets that ReadPictureInfo fills and ProposeInitial reads.
TCropTool::TCropTool(Picture picture, CropToolMemory& memory, CameraCropList& cameras, Callbacks callbacks,
                     QWidget* parent)
    : QWidget(parent), picture_(std::move(picture)), memory_(memory), cameras_(cameras), callbacks_(std::move(callbacks)) {
  setObjectName(QStringLiteral("CropPanel"));
  base_ = picture_.preview.convertToFormat(QImage::Format_RGB32);
  darkened_ = Darkened(base_);
  BuildPanel();
  ReadPictureInfo();
  ProposeInitial();
}

// --- The panel ------------------------------------------------------------------------------------

void TCropTool::BuildPanel() {
  // Widgets are created without a parent; adding them to this layout reparents them to the panel,
  // which then owns them.
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(QStringLiteral("<b>Bild beschneiden</b>"));
  layout->addWidget(title);

  ratio_ = new QComboBox;
  ratio_->setObjectName(QStringLiteral("CropRatioBox"));
  for (const std::string& e : CropRatioEntries()) ratio_->addItem(QString::fromStdString(e));
  // The custom entry's text is replaced by the stored size except when that size is 18 by 13,
  // where the text from CropRatioEntries stays.
  if (memory_.CustomWidth != 18 || memory_.CustomHeight != 13)
    ratio_->setItemText(kCropRatioCustom, QString::fromStdString(CustomRatioText(memory_.CustomWidth, memory_.CustomHeight)));
  // A stored index out of range is clamped to the box's entries.
  ratio_->setCurrentIndex(std::clamp(memory_.Entry, 0, ratio_->count() - 1));
  layout->addWidget(ratio_);
  // activated fires only on a user's choice, not on setCurrentIndex, so SetEntry setting the index
  // does not call itself again.
  connect(ratio_, &QComboBox::activated, this, [this](int index) { SetEntry(index); });

  // The user's ratio and the fixed size, shown for their entries.
  auto edit = [](const QString& name, int value) {
    auto* e = new QLineEdit(QString::number(value));
    e->setObjectName(name);
    e->setMaximumWidth(70);
    return e;
  };
  customFields_ = new QWidget;
  auto* custom = new QHBoxLayout(customFields_);
  custom->setContentsMargins(0, 0, 0, 0);
  customWidth_ = edit(QStringLiteral("BreiteEdit"), memory_.CustomWidth);
  customHeight_ = edit(QStringLiteral("HoeheEdit"), memory_.CustomHeight);
  custom->addWidget(customWidth_);
  custom->addWidget(new QLabel(QStringLiteral(":")));
  custom->addWidget(customHeight_);
  custom->addStretch();
  layout->addWidget(customFields_);
  fixedFields_ = new QWidget;
  auto* fixed = new QHBoxLayout(fixedFields_);
  fixed->setContentsMargins(0, 0, 0, 0);
  fixedWidth_ = edit(QStringLiteral("BreiteFEdit"), memory_.FixedWidth);
  fixedHeight_ = edit(QStringLiteral("HoeheFEdit"), memory_.FixedHeight);
  fixed->addWidget(fixedWidth_);
  fixed->addWidget(new QLabel(QStringLiteral("x")));
  fixed->addWidget(fixedHeight_);
  fixed->addWidget(new QLabel(QStringLiteral("Pixel")));
  fixed->addStretch();
  layout->addWidget(fixedFields_);
  // Any finished edit reads all four fields; toInt gives 0 for bad text, so the minima of 1 and 20
  // apply to it. The fields themselves keep the typed text even where memory_ got the minimum.
  const auto takeFields = [this] {
    memory_.CustomWidth = std::max(1, customWidth_->text().toInt());
    memory_.CustomHeight = std::max(1, customHeight_->text().toInt());
    memory_.FixedWidth = std::max(20, fixedWidth_->text().toInt());
    memory_.FixedHeight = std::max(20, fixedHeight_->text().toInt());
    ratio_->setItemText(kCropRatioCustom, QString::fromStdString(CustomRatioText(memory_.CustomWidth, memory_.CustomHeight)));
    // Calling SetEntry with the unchanged index still throws away the current selection and
    // proposes a new one for the new sizes.
    SetEntry(ratio_->currentIndex());
  };
  // editingFinished fires on Return or when the field loses focus.
  for (QLineEdit* e : {customWidth_, customHeight_, fixedWidth_, fixedHeight_})
    connect(e, &QLineEdit::editingFinished, this, takeFields);

  auto* lineRow = new QHBoxLayout;
  lines_ = new QCheckBox(QStringLiteral("Hilfslinien einblenden"));
  lines_->setChecked(memory_.Lines);
  lineKind_ = new QComboBox;
  for (const char* k : kLineKinds) lineKind_->addItem(QString::fromUtf8(k));
  lineKind_->setCurrentIndex(std::clamp(memory_.LineKind, 0, lineKind_->count() - 1));
  lineRow->addWidget(lines_);
  lineRow->addWidget(lineKind_);
  layout->addLayout(lineRow);
  // The setting goes to memory_ at once; only the overlay changes, so a Redraw suffices.
  connect(lines_, &QCheckBox::toggled, this, [this](bool on) {
    memory_.Lines = on;
    Redraw();
  });
  connect(lineKind_, &QComboBox::currentIndexChanged, this, [this](int kind) {
    memory_.LineKind = kind;
    Redraw();
  });

  sizeLabel_ = new QLabel;
  pictureLabel_ = new QLabel;
  marginsLabel_ = new QLabel;
  ratioLabel_ = new QLabel;
  cornersLabel_ = new QLabel;
  // Empty here; RefreshLabels fills them.
  for (QLabel* l : {sizeLabel_, pictureLabel_, marginsLabel_, ratioLabel_, cornersLabel_}) layout->addWidget(l);

  // The perspective page is hidden or shown by SelectionChanged, visible only for a
  // non-rectangular selection.
  perspective_ = new QWidget;
  BuildPerspective(perspective_);
  layout->addWidget(perspective_);

  cut_ = new QPushButton(QStringLiteral("Beschneiden"));
  cut_->setObjectName(QStringLiteral("CropButton"));
  cut_->setDefault(true);
  expand_ = new QPushButton(QStringLiteral("    Entzerren      (nicht beschneiden)"));
  rectangle_ = new QPushButton(QStringLiteral("Zurück zum Rechteck"));
  lastFrame_ = new QPushButton(QStringLiteral("Letzter Beschnittrahmen"));
  auto* cancel = new QPushButton(QStringLiteral("Abbrechen"));
  for (QPushButton* b : {cut_, expand_, rectangle_, lastFrame_, cancel}) layout->addWidget(b);
  layout->addStretch();
  connect(cut_, &QPushButton::clicked, this, [this] { Commit(false); });
  // The same commit path, with the quad's Expand flag set from the argument.
  connect(expand_, &QPushButton::clicked, this, [this] { Commit(true); });
  connect(rectangle_, &QPushButton::clicked, this, [this] { BackToRectangle(); });
  connect(lastFrame_, &QPushButton::clicked, this, [this] { LastFrame(); });
  connect(cancel, &QPushButton::clicked, this, [this] {
    if (callbacks_.cancel) callbacks_.cancel();
  });
  // Enabled only when an earlier successful Commit stored a cut.
  lastFrame_->setEnabled(memory_.LastCut.has_value());
  ShowFieldsOfEntry();
}

// Three tabs whose indices 0, 1 and 2 match the cases of ApplyPerspective: automatic estimate,
// focal length, and a typed ratio.
void TCropTool::BuildPerspective(QWidget* page) {
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  tabs_ = new QTabWidget;
  tabs_->setObjectName(QStringLiteral("PerspectiveTabs"));
  auto* automatic = new QWidget;
  auto* al = new QVBoxLayout(automatic);
  estimateLabel_ = new QLabel;
  estimateLabel_->setWordWrap(true);
  al->addWidget(estimateLabel_);
  tabs_->addTab(automatic, QStringLiteral("Automatik"));

  auto* focal = new QWidget;
  auto* fl = new QFormLayout(focal);
  // Defaults only; ReadPictureInfo overwrites these from the picture.
  focal_ = new QLineEdit(QStringLiteral("50"));
  cropFactor_ = new QLineEdit(QStringLiteral("1"));
  correction_ = new QLineEdit(QStringLiteral("1"));
  focal35_ = new QLineEdit(QStringLiteral("50"));
  camera_ = new QComboBox;
  sensor_ = new QComboBox;
  sensor_->addItems({QStringLiteral("4:3"), QStringLiteral("3:2")});
  auto* storeCamera = new QPushButton(QStringLiteral("als Vorgabe für diese Kamera"));
  fl->addRow(QStringLiteral("Brennweite (mm)"), focal_);
  fl->addRow(QStringLiteral("Kamera"), camera_);
  fl->addRow(QStringLiteral("Crop-Faktor"), cropFactor_);
  fl->addRow(QStringLiteral("Sensorformat"), sensor_);
  fl->addRow(QStringLiteral("Korrekturfaktor"), correction_);
  fl->addRow(QStringLiteral("KB-Äquivalent (mm)"), focal35_);
  fl->addRow(storeCamera);
  tabs_->addTab(focal, QStringLiteral("Brennweite"));

  auto* ratio = new QWidget;
  auto* rl = new QHBoxLayout(ratio);
  ratioWidth_ = new QLineEdit(QStringLiteral("3"));
  ratioHeight_ = new QLineEdit(QStringLiteral("2"));
  rl->addWidget(new QLabel(QStringLiteral("Breite : Höhe =")));
  rl->addWidget(ratioWidth_);
  rl->addWidget(new QLabel(QStringLiteral(":")));
  rl->addWidget(ratioHeight_);
  tabs_->addTab(ratio, QStringLiteral("Verhältnis"));
  // Clamped to the three tabs built above.
  tabs_->setCurrentIndex(std::clamp(memory_.PerspectiveTab, 0, 2));
  layout->addWidget(tabs_);
  rectifiedLabel_ = new QLabel;
  rectifiedLabel_->setObjectName(QStringLiteral("RectifiedPreview"));
  rectifiedLabel_->setAlignment(Qt::AlignCenter);
  rectifiedLabel_->setMinimumHeight(120);
  layout->addWidget(rectifiedLabel_);

  // Every perspective input changes the output size, the corner list and the rectified preview, so
  // both are refreshed together.
  const auto changed = [this] {
    RefreshLabels();
    RefreshRectified();
  };
  connect(tabs_, &QTabWidget::currentChanged, this, [this, changed](int tab) {
    memory_.PerspectiveTab = tab;
    changed();
  });
  // The 35 mm equivalent follows the three factors; typing it sets the correction instead.
  const auto aspect = [this] {
    // p is the long side over the short side, e.g. 6000 x 4000 gives 1.5. The factor is 1.0 when
    // CropSource is 1 and the chosen camera entry is not temporary, otherwise AspectFactor of the
    // sensor format and p.
    const double p = static_cast<double>(std::max(picture_.fullWidth, picture_.fullHeight)) /
                     std::max(1, std::min(picture_.fullWidth, picture_.fullHeight));
    const int index = camera_->currentIndex();
    const bool temporary = index >= 0 && index < static_cast<int>(cameras_.Items().size()) &&
                           cameras_.Items()[static_cast<size_t>(index)].Temporary;
    return picture_.exif.CropSource == 1 && !temporary ? 1.0 : AspectFactor(sensor_->currentIndex(), p);
  };
  // The equivalent is the rounded product of the three fields, e.g. 50 mm with crop factor 1.5 and
  // correction 1 gives 75.
  const auto showFocal35 = [this, changed] {
    focal35_->setText(QString::number(
        RoundInt(FieldValue(focal_, 50) * FieldValue(cropFactor_, 1) * FieldValue(correction_, 1))));
    changed();
  };
  // textEdited fires only on typing, not on setText, so this handler and the one below do not
  // trigger each other endlessly.
  for (QLineEdit* e : {focal_, cropFactor_, correction_}) connect(e, &QLineEdit::textEdited, this, showFocal35);
  // The reverse direction: the typed equivalent is solved for the correction, written with three
  // decimals and a comma.
  connect(focal35_, &QLineEdit::textEdited, this, [this, aspect, changed] {
    const double c = CorrectionFor(FieldValue(focal35_, 50), FieldValue(focal_, 50), FieldValue(cropFactor_, 1), aspect());
    correction_->setText(Decimal(c, 3));
    changed();
  });
  // Empty fields are filled again on leaving.
  connect(focal_, &QLineEdit::editingFinished, this, [this] {
    if (focal_->text().isEmpty()) focal_->setText(QStringLiteral("50"));
  });
  connect(correction_, &QLineEdit::editingFinished, this, [this] {
    if (correction_->text().isEmpty()) correction_->setText(QStringLiteral("1"));
  });
  for (QLineEdit* e : {ratioWidth_, ratioHeight_}) connect(e, &QLineEdit::textEdited, this, changed);
  // Picking a camera takes its crop factor and sensor format, resets the correction to 1 and
  // recomputes the equivalent; an index outside the list is ignored.
  connect(camera_, &QComboBox::activated, this, [this, showFocal35](int index) {
    if (index < 0 || index >= static_cast<int>(cameras_.Items().size())) return;
    const CameraCrop& c = cameras_.Items()[static_cast<size_t>(index)];
    cropFactor_->setText(QString::fromStdString(CropFactorText(c.CropFactor)));
    correction_->setText(QStringLiteral("1"));
    // A different sensor index also emits currentIndexChanged, which refreshes labels and preview
    // through changed.
    sensor_->setCurrentIndex(c.Format);
    showFocal35();
  });
  connect(sensor_, &QComboBox::currentIndexChanged, this, changed);
  // Stores the current crop factor and sensor format for the chosen camera entry, then tells the
  // host the camera list changed.
  connect(storeCamera, &QPushButton::clicked, this, [this] {
    const int index = camera_->currentIndex();
    cameras_.StoreDefault(index, FieldValue(cropFactor_, 1), sensor_->currentIndex());
    if (callbacks_.camerasChanged) callbacks_.camerasChanged();
  });
  // The button is shown only when the report's CropSource is nonzero.
  storeCamera->setVisible(picture_.exif.CropSource != 0);
}

// The picture's focal length, crop factor and camera fill the fields.
void TCropTool::ReadPictureInfo() {
  const TExifReport& e = picture_.exif;
  focal_->setText(QString::fromStdString(e.FocalLengthValue));
  // An empty crop factor text leaves the field's current value.
  if (!e.CropFactorText.empty()) cropFactor_->setText(QString::fromStdString(e.CropFactorText));
  correction_->setText(QString::fromStdString(e.CorrectionFactorText));
  focal35_->setText(QString::fromStdString(e.FocalLength35Value));
  // The combo box is rebuilt after PictureLoaded, from the list as that call leaves it; the
  // returned index is negative when no entry was selected.
  const int selected =
      cameras_.PictureLoaded(e.CameraModel, e.CropSource, e.CropFactorText, picture_.fullWidth, picture_.fullHeight);
  camera_->clear();
  for (const CameraCrop& c : cameras_.Items()) camera_->addItem(QString::fromStdString(c.Name));
  const int unknown = cameras_.IndexOf(CameraCropList::kUnknown);
  // Without a selected camera the entry named kUnknown is shown, or the first entry when IndexOf
  // finds none.
  camera_->setCurrentIndex(selected >= 0 ? selected : std::max(unknown, 0));
  // A selected camera's own crop factor and sensor format replace the values read from the
  // picture.
  if (selected >= 0) {
    const CameraCrop& c = cameras_.Items()[static_cast<size_t>(selected)];
    cropFactor_->setText(QString::fromStdString(CropFactorText(c.CropFactor)));
    sensor_->setCurrentIndex(c.Format);
  }
}

void TCropTool::ShowFieldsOfEntry() {
  const int entry = ratio_->currentIndex();
  // Each of the two field rows is visible only for its own entry, so at most one shows.
  customFields_->setVisible(entry == kCropRatioCustom);
  fixedFields_->setVisible(entry == kCropRatioFixed);
}

// --- Geometry -------------------------------------------------------------------------------------

bool TCropTool::CoversPicture() const {
  // True only for a rectangle reaching every border of the preview; Mouse uses it to turn a drag
  // inside such a selection into a new drawing.
  return quad_.IsRectangular() && quad_.Left <= 0 && quad_.Top <= 0 && quad_.Right >= PreviewWidth() &&
         quad_.Bottom >= PreviewHeight();
}

// Full-resolution pixels per preview pixel, e.g. 6000 / 1200 = 5; the max keeps a zero-width
// preview from dividing by zero.
double TCropTool::FullPerPreview() const { return static_cast<double>(picture_.fullWidth) / std::max(1, PreviewWidth()); }

// Used as width over height (DrawNew computes a width as h * r); callers treat a value of 0 or
// below as no ratio.
double TCropTool::Ratio() const {
  return CropRatioOf(ratio_->currentIndex(), picture_.fullWidth, picture_.fullHeight, memory_.CustomWidth,
                     memory_.CustomHeight);
}

// Also called from the field edits with the unchanged index, where the combo box is left alone but
// the selection is still proposed afresh.
void TCropTool::SetEntry(int entry) {
  memory_.Entry = entry;
  if (ratio_->currentIndex() != entry) ratio_->setCurrentIndex(entry);
  ShowFieldsOfEntry();
  ProposeInitial();
}

// A first rectangle for the entry: the clear part of an aligned picture, else the largest
// centred one of the ratio, the fixed size in the middle or the whole picture.
void TCropTool::ProposeInitial() {
  // FindClearRect is tried only when the original bitmap has the preview's size, and gets the
  // ratio inverted, height over width; entries up to kCropRatioPicture use the preview's own
  // proportions.
  const int W = PreviewWidth(), H = PreviewHeight();
  const int entry = ratio_->currentIndex();
  std::optional<Rect> proposal;
  if (entry != kCropRatioFixed) {
    Rect clear;
    const double r = entry <= kCropRatioPicture ? static_cast<double>(W) / std::max(1, H) : Ratio();
    if (r > 0 && picture_.original.Width() == W && picture_.original.Height() == H &&
        FindClearRect(picture_.original, clear, 1 / r))
      proposal = clear;
  }
  if (!proposal) {
    // The fixed size is centred in preview pixels, e.g. 1200 x 800 with f = 5 in a 1200 x 900
    // preview gives a 240 x 160 box from (480, 370); CentredFixedRect only decides whether it
    // fits.
    if (entry == kCropRatioFixed) {
      const double f = FullPerPreview();
      // The fixed size fits when the full picture is larger than it by more than 2 pixels.
      if (auto full = CentredFixedRect(picture_.fullWidth, picture_.fullHeight, memory_.FixedWidth, memory_.FixedHeight)) {
        const int w = RoundInt(memory_.FixedWidth / f), h = RoundInt(memory_.FixedHeight / f);
        proposal = Rect{(W - w) / 2, (H - h) / 2, (W - w) / 2 + w, (H - h) / 2 + h};
      }
    } else if (entry > kCropRatioPicture) {
      proposal = LargestCentredRect(W, H, Ratio());
    } else {
      proposal = Rect{0, 0, W, H};
    }
  }
  // The old selection is cleared first; when nothing fits, the host gets mode 1 and the panel
  // shows no selection.
  has_ = false;
  quad_.Reset();
  if (proposal) {
    TQuad q;
    q.Left = proposal->left, q.Top = proposal->top, q.Right = proposal->right, q.Bottom = proposal->bottom;
    SetSelection(q);
  } else {
    if (callbacks_.mode) callbacks_.mode(1);
    SelectionChanged();
  }
}

void TCropTool::SetSelection(const TQuad& quad) {
  // Corners are recomputed before SelectionChanged, whose labels, preview and overlay read C1 to
  // C4.
  quad_ = quad;
  quad_.UpdateCorners();
  has_ = true;
  if (callbacks_.mode) callbacks_.mode(2);
  SelectionChanged();
}

void TCropTool::SelectionChanged() {
  // The quad buttons and the perspective page appear only for a selection that is not rectangular.
  const bool isQuad = has_ && !quad_.IsRectangular();
  cut_->setText(isQuad ? QStringLiteral("Entzerren\nund beschneiden") : QStringLiteral("Beschneiden"));
  rectangle_->setVisible(isQuad);
  expand_->setVisible(isQuad);
  perspective_->setVisible(isQuad);
  RefreshLabels();
  // While the button is held the rectified copy is not rebuilt on every move; the release calls
  // SelectionChanged again with pressed_ false.
  if (!pressed_) RefreshRectified();
  Redraw();
}

// Drawing a new rectangle from the pressed point: held to the ratio on the side the mouse moved,
// or anchored with the fixed size.
void TCropTool::DrawNew(QPoint point) {
  const int W = PreviewWidth(), H = PreviewHeight();
  const int x0 = press_.x(), y0 = press_.y();
  // The moving point is clamped to the preview; the pressed point is used as it is.
  const int x1 = std::clamp(point.x(), 0, W), y1 = std::clamp(point.y(), 0, H);
  // Nothing is drawn until the mouse has moved at least 8 pixels both ways, so a plain click does
  // not make a tiny box.
  if (!started_ && (std::abs(x1 - x0) < 8 || std::abs(y1 - y0) < 8)) return;
  started_ = true;
  const int entry = ratio_->currentIndex();
  TQuad q;
  // A fixed size is anchored with its top-left at the pressed point; if it does not fit from there
  // the drag ends, the selection is dropped and the host gets a message.
  if (entry == kCropRatioFixed) {
    const double f = FullPerPreview();
    const int w = RoundInt(memory_.FixedWidth / f), h = RoundInt(memory_.FixedHeight / f);
    if (x0 + w > W || y0 + h > H) {
      drag_ = Drag::None;
      started_ = false;
      if (callbacks_.message) callbacks_.message(QString::fromUtf8(kFixedSizeTooLarge));
      has_ = false;
      if (callbacks_.mode) callbacks_.mode(1);
      SelectionChanged();
      return;
    }
    q.Left = x0, q.Top = y0, q.Right = x0 + w, q.Bottom = y0 + h;
  } else {
    // With a ratio the box is shrunk along the side that overshoots: r = 1.5 with w 300 and h 100
    // gives w 150; with w 100 and h 300 it gives h 67.
    int w = std::abs(x1 - x0), h = std::abs(y1 - y0);
    const double r = Ratio();
    if (r > 0) {
      if (w > h * r) w = RoundInt(h * r);
      else if (h > w / r) h = RoundInt(w / r);
    }
    // Dragging left or up puts the box on that side of the pressed point.
    q.Left = x1 < x0 ? x0 - w : x0;
    q.Top = y1 < y0 ? y0 - h : y0;
    q.Right = q.Left + w;
    q.Bottom = q.Top + h;
  }
  // Clearing the selected corner makes arrow keys move the whole rectangle.
  selected_ = 0;
  SetSelection(q);
}

// An edge of a rectangle: clamped to the picture and 5 pixels from the opposite edge; with a
// ratio the adjacent edge follows. The move is refused when the result leaves the picture or
// becomes narrower or lower than 10 pixels.
bool TCropTool::DragEdgeOfRectangle(int edge, int dx, int dy) {
  const int W = PreviewWidth(), H = PreviewHeight();
  TQuad q = quad_;
  const double r = Ratio();
  // Edges are 0 left, 1 top, 2 right, 3 bottom. With a ratio the dragged edge moves and the next
  // edge round follows: with r = 1.5, a left edge leaving a width of 300 puts the bottom 200 below
  // the top.
  switch (edge) {
    case 0:
      q.Left = std::clamp(q.Left + dx, 0, q.Right - 5);
      if (r > 0) q.Bottom = q.Top + RoundInt((q.Right - q.Left) / r);
      break;
    case 2:
      q.Right = std::clamp(q.Right + dx, q.Left + 5, W);
      if (r > 0) q.Top = q.Bottom - RoundInt((q.Right - q.Left) / r);
      break;
    case 1:
      q.Top = std::clamp(q.Top + dy, 0, q.Bottom - 5);
      if (r > 0) q.Left = q.Right - RoundInt((q.Bottom - q.Top) * r);
      break;
    case 3:
      q.Bottom = std::clamp(q.Bottom + dy, q.Top + 5, H);
      if (r > 0) q.Right = q.Left + RoundInt((q.Bottom - q.Top) * r);
      break;
    default:
      return false;
  }
  // A refused move leaves quad_ unchanged and returns false; the ratio's follower edge can push
  // the box past the picture even when the dragged edge was clamped.
  if (q.Left < 0 || q.Top < 0 || q.Right > W || q.Bottom > H || q.Right - q.Left < 10 || q.Bottom - q.Top < 10)
    return false;
  SetSelection(q);
  return true;
}

void TCropTool::Hover(QPoint point) {
  if (!callbacks_.cursor) return;
  // No selection: a crosshair for drawing one.
  if (!has_) return callbacks_.cursor(Qt::CrossCursor);
  // Corners are tested within 10 pixels before edges within 5, so a corner wins where the two
  // overlap; CornerHit gives 0 for no hit and EdgeHit a negative value.
  const int corner = quad_.CornerHit(point.x(), point.y(), 10);
  if (corner == 1 || corner == 3) return callbacks_.cursor(Qt::SizeFDiagCursor);
  if (corner == 2 || corner == 4) return callbacks_.cursor(Qt::SizeBDiagCursor);
  const int edge = quad_.EdgeHit(point.x(), point.y(), 5);
  if (edge == 0 || edge == 2) return callbacks_.cursor(Qt::SizeHorCursor);
  if (edge == 1 || edge == 3) return callbacks_.cursor(Qt::SizeVerCursor);
  callbacks_.cursor(quad_.Contains(point.x(), point.y()) ? Qt::SizeAllCursor : Qt::CrossCursor);
}

void TCropTool::Mouse(QEvent::Type type, Qt::MouseButton button, QPoint point) {
  switch (type) {
    case QEvent::MouseButtonPress: {
      if (button != Qt::LeftButton) return;
      // A press first assumes a new drawing, then looks for a corner, an edge and the inside, in
      // that order.
      pressed_ = true;
      started_ = false;
      press_ = last_ = point;
      drag_ = Drag::New;
      if (has_) {
        if (const int c = quad_.CornerHit(point.x(), point.y(), 10)) {
          drag_ = Drag::Corner, corner_ = selected_ = c;
        } else if (const int e = quad_.EdgeHit(point.x(), point.y(), 5); e >= 0 && ratio_->currentIndex() != kCropRatioFixed) {
          drag_ = Drag::Edge, edge_ = e;
        } else if (quad_.Contains(point.x(), point.y()) && !CoversPicture()) {
          drag_ = Drag::Move;  // a selection of the whole picture cannot move: a drag draws anew
        }
      }
      return;
    }
    case QEvent::MouseMove: {
      if (!pressed_) return Hover(point);
      // Steps are taken from the last point, not the pressed one, so each move adds its own
      // increment.
      const int dx = point.x() - last_.x(), dy = point.y() - last_.y();
      switch (drag_) {
        case Drag::New:
          DrawNew(point);
          break;
        case Drag::Corner: {
          TQuad trial = quad_;
          // A corner move is kept only if the quad stays convex; otherwise the step is lost.
          trial.MoveCorner(corner_, dx, dy);
          if (trial.IsConvex()) SetSelection(trial);
          break;
        }
        case Drag::Edge: {
          if (quad_.IsRectangular()) {
            DragEdgeOfRectangle(edge_, dx, dy);
          } else {
            TQuad trial = quad_;
            // A perspective quad moves an edge through its prepared form, storing and recomputing
            // the corners; the trial is kept only if still convex.
            trial.Prepare(PreviewWidth(), PreviewHeight());
            trial.MoveEdge(edge_, edge_ == 0 || edge_ == 2 ? dx : dy);
            trial.StoreCorners();
            trial.UpdateCorners();
            if (trial.IsConvex()) SetSelection(trial);
          }
          break;
        }
        case Drag::Move: {
          // The selection slides along the border instead of stopping at it.
          TQuad trial = quad_;
          const Rect box = trial.MeanRect();
          // A rectangle's step is clamped to the room left: with box.left 10 and dx -25, mx is
          // -10, so it stops at the border while the other axis still moves. A quad moves
          // unclamped.
          const int mx = quad_.IsRectangular() ? std::clamp(dx, -box.left, PreviewWidth() - box.right) : dx;
          const int my = quad_.IsRectangular() ? std::clamp(dy, -box.top, PreviewHeight() - box.bottom) : dy;
          trial.Left += mx, trial.Right += mx, trial.Top += my, trial.Bottom += my;
          SetSelection(trial);
          break;
        }
        case Drag::None:
          break;
      }
      // Updated even when a step was refused, so a refused motion is dropped rather than saved up.
      last_ = point;
      return;
    }
    case QEvent::MouseButtonRelease: {
      if (!pressed_) return;
      pressed_ = false;
      // A drawn box under 21 pixels either way is discarded and the host gets mode 1 again.
      if (drag_ == Drag::New && started_ && (quad_.Right - quad_.Left < 21 || quad_.Bottom - quad_.Top < 21)) {
        // Too small to mean a selection: the user starts again.
        has_ = false;
        if (callbacks_.mode) callbacks_.mode(1);
      }
      drag_ = Drag::None;
      SelectionChanged();
      return;
    }
    case QEvent::MouseButtonDblClick:
      // A double click commits like the cut button, but only with a selection.
      if (has_) Commit(false);
      return;
    default:
      return;
  }
}

void TCropTool::Key(int key) {
  if (!has_) return;
  // Only the four arrow keys move anything, one preview pixel per press.
  const int dx = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0;
  const int dy = key == Qt::Key_Up ? -1 : key == Qt::Key_Down ? 1 : 0;
  if (!dx && !dy) return;
  TQuad trial = quad_;
  // A corner last picked with the mouse moves alone and must keep the quad convex; otherwise the
  // whole selection moves.
  if (selected_) {
    trial.MoveCorner(selected_, dx, dy);
    if (!trial.IsConvex()) return;
  } else {
    trial.Left += dx, trial.Right += dx, trial.Top += dy, trial.Bottom += dy;
    // Only a rectangle is kept inside the preview; a moved quad is not checked.
    if (trial.IsRectangular() &&
        (trial.Left < 0 || trial.Top < 0 || trial.Right > PreviewWidth() || trial.Bottom > PreviewHeight()))
      return;
  }
  SetSelection(trial);
}

void TCropTool::PreviewChanged(const QImage& preview) {
  // A preview of the same size or a null image is ignored.
  if (preview.size() == picture_.preview.size() || preview.isNull()) return;
  // f scales the selection to the new preview so it covers the same part of the picture, e.g. a
  // preview grown from 1200 to 1800 wide gives 1.5.
  const double f = static_cast<double>(preview.width()) / std::max(1, PreviewWidth());
  picture_.preview = preview;
  base_ = preview.convertToFormat(QImage::Format_RGB32);
  darkened_ = Darkened(base_);
  if (has_) SetSelection(ScaledQuad(quad_, f));
  else Redraw();
}

void TCropTool::BackToRectangle() {
  if (!has_) return;
  TQuad q = quad_;
  // The mean rectangle must lie inside the preview; otherwise the host gets a message and the quad
  // stays.
  const Rect r = q.MeanRect();
  if (r.left < 0 || r.top < 0 || r.right > PreviewWidth() || r.bottom > PreviewHeight()) {
    if (callbacks_.message) callbacks_.message(QStringLiteral("Das Rechteck liegt nicht mehr ganz innerhalb des Bilds."));
    return;
  }
  // Zeroing the eight corner offsets leaves only the four edges, which makes the quad rectangular.
  q.dC1x = q.dC1y = q.dC2x = q.dC2y = q.dC3x = q.dC3y = q.dC4x = q.dC4y = 0;
  selected_ = 0;
  SetSelection(q);
}

void TCropTool::LastFrame() {
  if (!memory_.LastCut) return;
  // LastCut is held in full-resolution pixels, so it is scaled back by the inverse, e.g. 0.2 when
  // FullPerPreview is 5.
  const TQuad q = ScaledQuad(*memory_.LastCut, 1 / FullPerPreview());
  const Rect r = q.MeanRect();
  // A frame that does not fit this picture's preview only beeps.
  if (r.left < 0 || r.top < 0 || r.right > PreviewWidth() || r.bottom > PreviewHeight()) {
    if (callbacks_.beep) callbacks_.beep();
    return;
  }
  TQuad shown = q;
  // The committed ratio and expand flag are cleared on the shown copy; Commit sets them again.
  shown.Ratio = 0, shown.Expand = false;
  SetSelection(shown);
}

void TCropTool::ApplyPerspective(TQuad& quad) const {
  switch (tabs_->currentIndex()) {
    case 0:
      // Negative Ratio values select a mode: -3 for the automatic estimate, -2 for a given focal
      // length; Commit and RefreshRectified check for -3.
      quad.Ratio = -3;
      break;
    case 1: {
      const double p = static_cast<double>(std::max(picture_.fullWidth, picture_.fullHeight)) /
                       std::max(1, std::min(picture_.fullWidth, picture_.fullHeight));
      const int index = camera_->currentIndex();
      const bool temporary = index >= 0 && index < static_cast<int>(cameras_.Items().size()) &&
                             cameras_.Items()[static_cast<size_t>(index)].Temporary;
      const double aspect = picture_.exif.CropSource == 1 && !temporary ? 1.0 : AspectFactor(sensor_->currentIndex(), p);
      quad.Ratio = -2;
      // The 35 mm equivalent from the three fields and the aspect factor, the same one the focal
      // tab's fields use.
      quad.FocalLength = static_cast<float>(
          Focal35(FieldValue(focal_, 50), FieldValue(cropFactor_, 1), FieldValue(correction_, 1), aspect));
      break;
    }
    default:
      // A positive Ratio is height over width, e.g. 3 : 2 gives 0.667.
      quad.Ratio = static_cast<float>(FieldValue(ratioHeight_, 1) / FieldValue(ratioWidth_, 1));
      break;
  }
}

// --- Committing -------------------------------------------------------------------------------------

bool TCropTool::Commit(bool expand) {
  // Without a selection the host only hears a beep.
  if (!has_) {
    if (callbacks_.beep) callbacks_.beep();
    return false;
  }
  const int fw = picture_.fullWidth, fh = picture_.fullHeight;
  const int entry = ratio_->currentIndex();
  // A rectangle goes through FullRectangle so border edges land exactly on the picture's borders;
  // a quad is scaled as it is.
  TQuad q = quad_.IsRectangular() ? FullRectangle(quad_, PreviewWidth(), PreviewHeight(), fw, fh) : quad_;
  if (!quad_.IsRectangular()) q.Scale(FullPerPreview());
  if (quad_.IsRectangular()) {
    q.Ratio = QuadRatioOf(entry, fw, fh, memory_.CustomWidth, memory_.CustomHeight);
    if (entry == kCropRatioFixed) {
      // Preview pixels are coarse: the exact fixed size where the rectangle is within 3 pixels.
      if (std::abs(q.Right - q.Left - memory_.FixedWidth) <= 3) q.Right = q.Left + memory_.FixedWidth;
      if (std::abs(q.Bottom - q.Top - memory_.FixedHeight) <= 3) q.Bottom = q.Top + memory_.FixedHeight;
    } else if (const double r = Ratio(); r > 0) {
      // ... and the exact ratio, which rounding in the preview would miss by a pixel or two.
      // A width a few pixels narrower often makes the ratio exact (3:2 needs a multiple of 3).
      const int drawn = q.Right - q.Left;
      int w = drawn;
      // Tries the drawn width and up to 19 narrower ones for a whole-number height: with r = 1.5
      // and 1000 drawn, 999 gives 666 exactly. If none fits, the drawn width stays and the height
      // is rounded.
      for (int narrower = drawn; narrower > std::max(1, drawn - 20); --narrower)
        if (const double h = narrower / r; std::abs(h - std::round(h)) < 1e-6) {
          w = narrower;
          break;
        }
      int h = RoundInt(w / r);
      // A height reaching past the bottom is cut to the room left and the width recomputed from
      // it.
      if (q.Top + h > fh) h = fh - q.Top, w = RoundInt(h * r);
      q.Right = q.Left + w, q.Bottom = q.Top + h;
    }
    // Within the picture, moved rather than shrunk where it reaches past an edge.
    if (q.Right > fw) q.Left -= q.Right - fw, q.Right = fw;
    if (q.Bottom > fh) q.Top -= q.Bottom - fh, q.Bottom = fh;
    q.Left = std::max(q.Left, 0), q.Top = std::max(q.Top, 0);
  } else {
    ApplyPerspective(q);
    q.Expand = expand;
    // The automatic estimate is tried on a copy at full size first, so a quad whose focal length
    // cannot be estimated is refused with a message instead of committed.
    if (q.Ratio == -3) {
      TQuad estimate = q;
      estimate.Prepare(fw, fh);
      if (estimate.EstimateFailed || !(estimate.EstimatedFocal > 0)) {
        if (callbacks_.message) callbacks_.message(QString::fromUtf8(kFocalNotEstimated));
        return false;
      }
    }
  }
  auto cut = std::make_unique<TFormCutting>();
  cut->Quad = q;
  // A copy is kept because cut is moved away; LastCut is stored only when a commit callback exists
  // and returns true.
  const TQuad kept = q;
  if (!callbacks_.commit || !callbacks_.commit(std::move(cut))) return false;
  memory_.LastCut = kept;
  return true;
}

// --- Display --------------------------------------------------------------------------------------

QString TCropTool::SizeText() const { return sizeLabel_->text(); }

void TCropTool::RefreshLabels() {
  const double f = FullPerPreview();
  // The picture line is set even without a selection.
  pictureLabel_->setText(QStringLiteral("Bild:  %1 x %2").arg(picture_.fullWidth).arg(picture_.fullHeight));
  const int entry = ratio_->currentIndex();
  if (!has_) {
    sizeLabel_->setText(QStringLiteral("Zum Beschneiden einen Rahmen ins Bild ziehen."));
    marginsLabel_->clear();
    ratioLabel_->clear();
    cornersLabel_->clear();
    estimateLabel_->clear();
    return;
  }
  // The same conversion Commit uses, so the shown size matches what a rectangle commit starts
  // from.
  const TQuad full = quad_.IsRectangular()
                         ? FullRectangle(quad_, PreviewWidth(), PreviewHeight(), picture_.fullWidth, picture_.fullHeight)
                         : ScaledQuad(quad_, f);
  if (quad_.IsRectangular()) {
    const int w = full.Right - full.Left, h = full.Bottom - full.Top;
    sizeLabel_->setText(QStringLiteral("Auswahl:  %1 x %2").arg(w).arg(h));
    // The ratio line appears only for entries up to kCropRatioPicture, e.g. 3000 x 2000 shows
    // "1,500".
    ratioLabel_->setText(entry <= kCropRatioPicture && h > 0
                             ? QStringLiteral("Seitenverhältnis = %1 : 1").arg(Decimal(static_cast<double>(w) / h, 3))
                             : QString());
    cornersLabel_->clear();
  } else {
    // The quad gets the current tab's settings so the shown output size matches what Commit would
    // produce.
    TQuad shaped = full;
    ApplyPerspective(shaped);
    shaped.Prepare(picture_.fullWidth, picture_.fullHeight);
    int w = 0, h = 0;
    shaped.OutputSize(w, h);
    sizeLabel_->setText(QStringLiteral("Entzerrtes Rechteck:  %1 x %2").arg(w).arg(h));
    ratioLabel_->clear();
    QStringList corners;
    // Listed in the order C1, C4, C3, C2, the same order as the outline Redraw draws.
    for (const QuadPoint& c : {shaped.C1, shaped.C4, shaped.C3, shaped.C2})
      corners << QStringLiteral("X: %1  Y: %2").arg(RoundInt(c.x)).arg(RoundInt(c.y));
    cornersLabel_->setText(corners.join(QLatin1Char('\n')));
    // The automatic estimate is computed for every quad, whatever tab is chosen, so the automatic
    // tab always shows a current figure.
    TQuad automatic = full;
    automatic.Ratio = -3;
    automatic.Prepare(picture_.fullWidth, picture_.fullHeight);
    estimateLabel_->setText(automatic.EstimateFailed || !(automatic.EstimatedFocal > 0)
                                ? QStringLiteral("Brennweite nicht bestimmbar")
                                : QStringLiteral("geschätzte Brennweite (KB):  %1 mm").arg(RoundInt(automatic.EstimatedFocal)));
  }
  // Margins come from the mean rectangle in full pixels, measured inward from each border.
  const Rect box = full.MeanRect();
  marginsLabel_->setText(QStringLiteral("Ränder:  links %1, oben %2, rechts %3, unten %4")
                             .arg(box.left)
                             .arg(box.top)
                             .arg(picture_.fullWidth - box.right)
                             .arg(picture_.fullHeight - box.bottom));
}

// The selection rectified on a small copy of the preview, so that the user sees the result of a
// perspective correction before committing it.
void TCropTool::RefreshRectified() {
  // Cleared first so every early return leaves no stale image.
  rectified_ = QImage();
  if (!has_ || quad_.IsRectangular()) {
    rectifiedLabel_->clear();
    return;
  }
  double s = 1;
  // A copy at most 480 pixels on its longer side keeps the rectification quick.
  Bitmap small = SmallBitmap(base_, 480, &s);
  TQuad q = quad_;
  // Scaling rounds the offsets: kept exact by scaling the corners themselves.
  q.Left = RoundInt(q.Left * s), q.Top = RoundInt(q.Top * s), q.Right = RoundInt(q.Right * s), q.Bottom = RoundInt(q.Bottom * s);
  const QuadPoint c[4] = {quad_.C1, quad_.C2, quad_.C3, quad_.C4};
  // Offsets are taken from the true scaled corners against the rounded edges: C1 against left and
  // top, C2 left and bottom, C3 right and bottom, C4 right and top.
  q.dC1x = c[0].x * s - q.Left, q.dC1y = c[0].y * s - q.Top;
  q.dC2x = c[1].x * s - q.Left, q.dC2y = c[1].y * s - q.Bottom;
  q.dC3x = c[2].x * s - q.Right, q.dC3y = c[2].y * s - q.Bottom;
  q.dC4x = c[3].x * s - q.Right, q.dC4y = c[3].y * s - q.Top;
  ApplyPerspective(q);
  if (q.Ratio == -3) {
    // The focal length is estimated on the full picture's proportions, which the copy keeps.
    TQuad estimate = q;
    estimate.Prepare(small.Width(), small.Height());
    if (estimate.EstimateFailed || !(estimate.EstimatedFocal > 0)) {
      rectifiedLabel_->setText(QStringLiteral("Brennweite nicht bestimmbar"));
      return;
    }
  }
  // A failing rectification only clears the preview.
  try {
    q.Rectify(small);
  } catch (const std::exception&) {
    rectifiedLabel_->clear();
    return;
  }
  // The QImage constructor wraps small's buffer without copying it, so copy() is needed before
  // small goes out of scope.
  rectified_ = QImage(small.Data(), small.Width(), small.Height(), static_cast<qsizetype>(small.Stride()),
                      QImage::Format_BGR888)
                   .copy();
  // Fits the panel's width less 20 pixels, at least 120, and 160 high, keeping the aspect ratio.
  const int room = std::max(120, width() - 20);
  rectifiedLabel_->setPixmap(QPixmap::fromImage(rectified_.scaled(room, 160, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TCropTool::Redraw() {
  if (!callbacks_.show) return;
  // No selection: the preview as it is, without darkening or outline.
  if (!has_) {
    QImage plain = picture_.preview;
    callbacks_.show(plain);
    return;
  }
  QImage out = darkened_.copy();
  QPainter painter(&out);
  QPolygonF outline;
  // The order C1, C4, C3, C2 traces the quad's outline; outside it the darkened copy shows, inside
  // the clipped base_.
  for (const QuadPoint& c : {quad_.C1, quad_.C4, quad_.C3, quad_.C2}) outline << QPointF(c.x, c.y);
  QPainterPath inside;
  inside.addPolygon(outline);
  inside.closeSubpath();
  painter.setClipPath(inside);
  painter.drawImage(0, 0, base_);
  painter.setClipping(false);
  // XOR drawing keeps the dashed outline visible over light and dark parts alike.
  painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  QPen dashed(Qt::white, 1, Qt::DashLine);
  dashed.setCosmetic(true);
  painter.setPen(dashed);
  painter.setBrush(Qt::NoBrush);
  painter.drawPolygon(outline);
  if (!quad_.IsRectangular()) {
    painter.setPen(QPen(Qt::white, 1));
    // Circles of radius 6 mark the corners only on a quad, which is reshaped by dragging them.
    for (const QPointF& c : outline) painter.drawEllipse(c, 6, 6);
  }
  if (memory_.Lines) {
    // Lines in rectified coordinates: straight lines stay straight in the perspective image.
    TQuad q = quad_;
    // MapPoint maps unit-square coordinates through the prepared quad, the second argument across
    // and the first down, so guide lines follow the perspective.
    q.Prepare(PreviewWidth(), PreviewHeight());
    const auto at = [&](double a, double b) {
      const QuadPoint p = q.MapPoint(a, b);
      return QPointF(p.x, p.y);
    };
    painter.setPen(QPen(Qt::white, 1));
    // Draws one line each way at fraction t of the rectified selection.
    const auto both = [&](double t) {
      painter.drawLine(at(0, t), at(1, t));
      painter.drawLine(at(t, 0), at(t, 1));
    };
    switch (lineKind_->currentIndex()) {
      case 0: both(0.5); break;
      case 1: both(1.0 / 3), both(2.0 / 3); break;
      case 2: both(0.25), both(0.5), both(0.75); break;
      case 3: both(0.38), both(0.62); break;
      case 4: {
        // 45 degrees of the rectified picture from each corner.
        const Rect box = q.MeanRect();
        const double w = std::max(1, box.Width()), h = std::max(1, box.Height());
        const double side = std::min(w, h);
        // Each diagonal runs the shorter side's length both ways, i.e. at 45 degrees: with w 300
        // and h 200, a = 1 and b = 0.667.
        const double a = side / h, b = side / w;
        painter.drawLine(at(0, 0), at(a, b));
        painter.drawLine(at(0, 1), at(a, 1 - b));
        painter.drawLine(at(1, 0), at(1 - a, b));
        painter.drawLine(at(1, 1), at(1 - a, 1 - b));
        break;
      }
      default: {
        // Eight divisions along the longer side, square cells.
        const Rect box = q.MeanRect();
        const double w = std::max(1, box.Width()), h = std::max(1, box.Height());
        // Cells are the longer side over 8: w 400 and h 200 give cells of 50, seven vertical and
        // three horizontal lines; the 0.5 margin keeps a line off the far edge despite float
        // error.
        const double cell = std::max(w, h) / 8;
        for (double x = cell; x < w - 0.5; x += cell) painter.drawLine(at(0, x / w), at(1, x / w));
        for (double y = cell; y < h - 0.5; y += cell) painter.drawLine(at(y / h, 0), at(y / h, 1));
        break;
      }
    }
  }
  painter.end();
  // The preview's device pixel ratio is copied so the host shows the overlay at the preview's
  // scale.
  out.setDevicePixelRatio(picture_.preview.devicePixelRatio());
  callbacks_.show(out);
}

}  // namespace kv::ui
