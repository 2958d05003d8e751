/*
 * Blends a filter preset's effect into the picture along a linear or radial gradient that is drawn
 * on the preview. ChoosePreset picks the preset and RenderEffect renders its full effect from
 * plain_, the working bitmap copied when the tool opens. Mouse shapes gradient_, and ShowBlend
 * mixes the effect over plain_ into the document's OrigBitmap and asks for a new preview. The
 * rendered preview comes back through PreviewShown, and DrawMarks draws the handles on it. Commit
 * repeats the blend on the full-size OrigBitmap2 and records it as a change step with its preset,
 * while RestorePreview puts plain_ back when the tool closes without committing.
 */
#include "ui/main/GradientTool.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "controller/Document.h"
#include "engine/FilterSetRender.h"
#include "engine/ReadOuts.h"
#include "filter/FilterSetOps.h"
#include "presets/Presets.h"
#include "ui/main/MouseTrackBar.h"

namespace kv::ui {

namespace {

// std::lround rounds halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
int RoundInt(double v) { return static_cast<int>(std::lround(v)); }
// In the combo these are entries 1 and 2, right after "Aktive Filter" at 0. The slider's radius
// replaces the radius stored in the preset.
constexpr int kBlurPresets = 2;  // the first two brush presets blur; their radius is chosen here

}  // namespace

TGradientTool::TGradientTool(TDocument& document, const TFilterList& filterPresets, GradientToolMemory& memory,
                             Callbacks callbacks, QWidget* parent)
    : QWidget(parent), document_(document), filterPresets_(filterPresets), memory_(memory), callbacks_(std::move(callbacks)) {
  setObjectName(QStringLiteral("GradientPanel"));
  // Every blend starts again from this copy, so repeated previews never stack, and RestorePreview
  // writes it back unchanged.
  plain_ = document_.OrigBitmap;
  gradient_.ResetGeometry(plain_.Width(), plain_.Height());
  BuildPanel();
}

void TGradientTool::BuildPanel() {
  auto* layout = new QVBoxLayout(this);
  auto* title = new QPushButton(QStringLiteral("Verlauf hinzufügen"));
  title->setFlat(true);
  title->setStyleSheet(QStringLiteral("font-weight: bold; text-align: left"));
  connect(title, &QPushButton::clicked, this, [this] { ResetGeometry(); });
  layout->addWidget(title);
  layout->addWidget(new QLabel(QStringLiteral("Wähle ein Preset aus:")));
  presets_ = new QComboBox;
  presets_->setObjectName(QStringLiteral("GradientPresetBox"));
  presets_->setToolTip(QStringLiteral("Wähle ein Preset für den Verlauf"));
  presets_->addItem(QStringLiteral("Aktive Filter"));
  const TFilterList& brushes = BuiltInBrushPresets();
  for (int i = 0; i < brushes.Count(); ++i) presets_->addItem(QString::fromStdString(brushes.getItem(i).Name));
  for (int i = 0; i < filterPresets_.Count(); ++i)
    presets_->addItem(QStringLiteral("+") + QString::fromStdString(filterPresets_.getItem(i).Name));
  // No entry is selected at first, so entry_ keeps its unchosen value until the user picks one,
  // and the placeholder text shows.
  presets_->setCurrentIndex(-1);
  presets_->setPlaceholderText(QStringLiteral("Preset wählen"));
  // The drop-down is as wide as its longest entry.
  int widest = 0;
  for (int i = 0; i < presets_->count(); ++i)
    widest = std::max(widest, presets_->fontMetrics().horizontalAdvance(presets_->itemText(i)));
  // Only the popup list is widened, by 30 pixels beyond the widest item text; the closed box keeps
  // its layout width.
  presets_->view()->setMinimumWidth(widest + 30);
  layout->addWidget(presets_);
  connect(presets_, &QComboBox::activated, this, [this](int entry) { ChoosePreset(entry); });

  blurRow_ = new QWidget;
  auto* blurColumn = new QVBoxLayout(blurRow_);
  blurColumn->setContentsMargins(0, 0, 0, 0);
  blurColumn->addWidget(new QLabel(QStringLiteral("Radius der Unscharfmaske")));
  auto* blurLayout = new QHBoxLayout;
  blurColumn->addLayout(blurLayout);
  blur_ = new TMouseTrackBar;
  blur_->setOrientation(Qt::Horizontal);
  blur_->setRange(1, 300);
  // The radius lives in the shared memory, so it carries over to the next opening of the tool. The
  // slider starts at 45 when none is stored.
  blur_->setValue(memory_.BlurRadius > 0 ? memory_.BlurRadius : 45);
  blurValue_ = new QLabel(QString::number(blur_->value()) + QStringLiteral("px"));
  blurLayout->addWidget(blur_, 1);
  blurLayout->addWidget(blurValue_);
  blurRow_->hide();
  layout->addWidget(blurRow_);
  connect(blur_, &QSlider::valueChanged, this, [this](int v) {
    blurValue_->setText(QString::number(v) + QStringLiteral("px"));
    // The radius is stored at once, but the effect is rendered again only when the slider is
    // released, because RenderEffect filters the whole picture.
    memory_.BlurRadius = v;
  });
  connect(static_cast<TMouseTrackBar*>(blur_), &TMouseTrackBar::released, this, [this] {
    RenderEffect();
    ShowBlend();
  });

  hint_ = new QLabel(QStringLiteral("Zur Festlegung der Geometrie des Verlaufs mit der linken Maustaste im Bild ziehen!"));
  hint_->setWordWrap(true);
  hint_->hide();
  layout->addWidget(hint_);

  linear_ = new QRadioButton(QStringLiteral("Linearer Verlauf"));
  radial_ = new QRadioButton(QStringLiteral("Radialer Verlauf"));
  linear_->setChecked(true);
  layout->addWidget(linear_);
  layout->addWidget(radial_);
  connect(radial_, &QRadioButton::toggled, this, [this](bool on) { SetRadial(on); });
  horizontal_ = new QPushButton(QStringLiteral("Verlauf waagrecht ausrichten"));
  vertical_ = new QPushButton(QStringLiteral("Verlauf senkrecht ausrichten"));
  auto* reverse = new QPushButton(QStringLiteral("Verlauf umkehren"));
  for (QPushButton* b : {horizontal_, vertical_, reverse}) layout->addWidget(b);
  // This wraps a TFormGradient member function pointer. The three buttons do nothing until a
  // geometry exists, and afterwards they show the blend again.
  const auto withGeometry = [this](void (TFormGradient::*op)()) {
    return [this, op] {
      if (!HasGeometry()) return;
      (gradient_.*op)();
      ShowBlend();
    };
  };
  connect(horizontal_, &QPushButton::clicked, this, withGeometry(&TFormGradient::MakeHorizontal));
  connect(vertical_, &QPushButton::clicked, this, withGeometry(&TFormGradient::MakeVertical));
  connect(reverse, &QPushButton::clicked, this, withGeometry(&TFormGradient::Reverse));

  auto* opacityRow = new QHBoxLayout;
  auto* opacityLabel = new QPushButton(QStringLiteral("Deckkraft"));
  opacityLabel->setFlat(true);
  opacity_ = new TMouseTrackBar;
  opacity_->setObjectName(QStringLiteral("GradientOpacity"));
  opacity_->setOrientation(Qt::Horizontal);
  // The slider stops at 2, so it never gives zero opacity; only the held "Verlauf Aus" button sets
  // st to 0 in ShowBlend.
  opacity_->setRange(2, 100);
  opacity_->setValue(100);
  opacityValue_ = new QLabel(QStringLiteral("100%"));
  opacityRow->addWidget(opacityLabel);
  opacityRow->addWidget(opacity_, 1);
  opacityRow->addWidget(opacityValue_);
  layout->addLayout(opacityRow);
  connect(opacity_, &QSlider::valueChanged, this, [this](int v) { opacityValue_->setText(QString::number(v) + QStringLiteral("%")); });
  // The blend follows when the slider is let go.
  connect(static_cast<TMouseTrackBar*>(opacity_), &TMouseTrackBar::released, this, [this] { ShowBlend(); });
  // The label click and the double click both go back to 100. The slider's valueChanged updates
  // the percentage text, and ShowBlend redraws the blend.
  const auto full = [this] {
    opacity_->setValue(100);
    ShowBlend();
  };
  connect(opacityLabel, &QPushButton::clicked, this, full);
  connect(static_cast<TMouseTrackBar*>(opacity_), &TMouseTrackBar::doubleClicked, this, full);

  auto* off = new QToolButton;
  off->setText(QStringLiteral("gedrückt halten:  Verlauf Aus"));
  layout->addWidget(off);
  // While the button is held, ShowBlend uses opacity 0 and shows plain_ alone; releasing it shows
  // the slider's opacity again.
  connect(off, &QToolButton::pressed, this, [this] {
    hidden_ = true;
    ShowBlend();
  });
  connect(off, &QToolButton::released, this, [this] {
    hidden_ = false;
    ShowBlend();
  });
  auto* reset = new QPushButton(QStringLiteral("Geometrie-Reset"));
  auto* last = new QPushButton(QStringLiteral("Letzte Geometrie"));
  apply_ = new QPushButton(QStringLiteral("Verlauf anwenden"));
  apply_->setObjectName(QStringLiteral("GradientApply"));
  auto* cancel = new QPushButton(QStringLiteral("Abbrechen"));
  for (QPushButton* b : {reset, last, apply_, cancel}) layout->addWidget(b);
  layout->addStretch();
  connect(reset, &QPushButton::clicked, this, [this] { ResetGeometry(); });
  connect(last, &QPushButton::clicked, this, [this] { LastGeometry(); });
  connect(apply_, &QPushButton::clicked, this, [this] { Commit(); });
  connect(cancel, &QPushButton::clicked, this, [this] {
    if (callbacks_.cancel) callbacks_.cancel();
  });
}

// --- The preset ---------------------------------------------------------------------------------------

int TGradientTool::FullRadius() const {
  // The radius is given in pixels of the full-size picture. Blur presets take it from the slider,
  // and all other presets keep their own SharpRadius.
  if (entry_ >= 1 && entry_ <= kBlurPresets) return blur_->value();
  return preset_.SharpRadius;
}

// The preset with the blur radius for a picture `width` pixels wide.
TFilterSet TGradientTool::PresetWithRadius(int fullRadius, int width) const {
  TFilterSet set = preset_;
  const int fullWidth = std::max(1, document_.OrigBitmap2.Width());
  // The radius is scaled by width over the full width and is at least 1. For example, a radius of
  // 45 on a full width of 4000 gives 1000 * 45 / 4000 = 11.25, which rounds to 11 for a 1000 px
  // preview. The max(1, ...) above keeps a zero full width from dividing by zero.
  set.SharpRadius = std::max(1, RoundInt(static_cast<double>(width) * fullRadius / fullWidth));
  return set;
}

void TGradientTool::ChoosePreset(int entry) {
  if (entry < 0 || entry >= presets_->count()) return;
  entry_ = entry;
  const TFilterList& brushes = BuiltInBrushPresets();
  // Entry 0 is the active filters, entries 1 to brushes.Count() are the built-in brushes, and the
  // "+" stored presets follow. With 5 brushes, entry 7 is filterPresets_ item 7 - 1 - 5 = 1.
  activeFilters_ = entry == 0;
  if (activeFilters_) {
    // The active filters: only the groups that are not neutral.
    TFilterSet set = document_.CaptureFilterSet();
    std::array<bool, kActiveGroupCount> flags{};
    // Only the first min(kPresetCategoryCount, kActiveGroupCount) group flags are copied. Any
    // further categories stay false and are left out of the set.
    ActiveGroups(document_.PreviewProcess, document_.MixIndex(), flags);
    std::array<bool, kPresetCategoryCount> categories{};
    for (int i = 0; i < kPresetCategoryCount && i < kActiveGroupCount; ++i) categories[static_cast<size_t>(i)] = flags[static_cast<size_t>(i)];
    SelectCategories(set, categories);
    set.Complete = false;
    set.Name = "Aktive Filter";
    preset_ = set;
  } else if (entry <= brushes.Count()) {
    preset_ = brushes.getItem(entry - 1);
  } else {
    preset_ = filterPresets_.getItem(entry - 1 - brushes.Count());
  }
  const bool blur = entry >= 1 && entry <= kBlurPresets;
  // The first time a blur preset is chosen without a remembered radius, the slider takes the
  // preset's radius, clamped to its 1 to 300 range. If the value changes, valueChanged also stores
  // it in memory_.
  if (blur && memory_.BlurRadius <= 0) blur_->setValue(std::clamp(preset_.SharpRadius, 1, 300));
  blurRow_->setVisible(blur);
  // A geometry that already exists is kept across a change of preset and only resized. Without
  // one, the default geometry for plain_ is set.
  if (!HasGeometry()) gradient_.ResetGeometry(plain_.Width(), plain_.Height());
  else gradient_.SetSize(plain_.Width(), plain_.Height());
  RenderEffect();
  hint_->show();
  ShowBlend();
}

void TGradientTool::RenderEffect() {
  if (entry_ < 0) return;
  const TFilterSet set = PresetWithRadius(FullRadius(), plain_.Width());
  // effect_ holds the preset at full strength and at plain_ size. ShowBlend mixes it in by
  // gradient and opacity without filtering again.
  RenderFilterSet(effect_, plain_, set, document_.CaptionInfo(), false);
}

// --- Geometry ------------------------------------------------------------------------------------------

void TGradientTool::SetRadial(bool radial) {
  gradient_.rad = radial;
  // Aligning horizontally or vertically only applies to the linear gradient, so both buttons are
  // disabled for the radial one.
  horizontal_->setEnabled(!radial);
  vertical_->setEnabled(!radial);
  if (HasGeometry()) ShowBlend();
}

void TGradientTool::ResetGeometry() {
  if (entry_ < 0) return;
  // The linear or radial choice survives the reset. state_ 1 is the rotate mode that Mouse uses
  // for drags away from every handle.
  const bool radial = gradient_.rad;
  gradient_.ResetGeometry(plain_.Width(), plain_.Height());
  gradient_.rad = radial;
  state_ = 1;
  ShowBlend();
}

void TGradientTool::LastGeometry() {
  if (entry_ < 0 || !memory_.Last) return;
  gradient_.RestoreGeometry(*memory_.Last);
  gradient_.SetSize(plain_.Width(), plain_.Height());
  // setChecked emits toggled when the state changes, which runs SetRadial again. That keeps the
  // alignment buttons matched to the restored shape.
  radial_->setChecked(gradient_.rad);
  linear_->setChecked(!gradient_.rad);
  state_ = 1;
  ShowBlend();
}

// The values of state_ mean: 1 rotate, 2 move the mid point, 3 drag the start, 4 drag the end and
// 5 move the centre. Commit sets 0, which no drag handles.
void TGradientTool::Mouse(QEvent::Type type, Qt::MouseButton button, QPoint point) {
  const int x = point.x(), y = point.y();
  switch (type) {
    case QEvent::MouseButtonPress:
      if (button != Qt::LeftButton) return;
      pressed_ = true;
      gradient_.SetSize(plain_.Width(), plain_.Height());
      // A press with no geometry starts one at the press point, and the following moves drag its
      // start handle through DragStart.
      if (!HasGeometry()) {
        gradient_.StartAt(x, y);
        state_ = 3;
      }
      previous_ = {x, y};
      return;
    case QEvent::MouseMove: {
      if (!pressed_) {
        if (!HasGeometry()) return;
        // The handle under the mouse decides what a drag does.
        if (gradient_.HitStart(x, y)) state_ = 3;
        else if (gradient_.HitCentre(x, y)) state_ = 5;
        else if (gradient_.HitEnd(x, y)) state_ = 4;
        else if (gradient_.HitMid(x, y)) state_ = 2;
        else state_ = 1;
        // Rotating shows a cross, the mid point and the centre show a size-all cursor, and the
        // start and end handles show a pointing hand.
        if (callbacks_.cursor)
          callbacks_.cursor(state_ == 1 ? Qt::CrossCursor : state_ == 2 || state_ == 5 ? Qt::SizeAllCursor : Qt::PointingHandCursor);
        return;
      }
      switch (state_) {
        case 1:
          // previous_ moves on only when Rotate reports true, so small movements build up against
          // the older point.
          if (gradient_.Rotate(previous_, {x, y})) previous_ = {x, y};
          break;
        case 2: gradient_.MoveMid(x, y); break;
        case 3: gradient_.DragStart(x, y); break;
        case 4: gradient_.DragEnd(x, y); break;
        case 5: gradient_.MoveCentre(x, y); break;
        default: break;
      }
      // During a drag only the marks are redrawn over the last preview; the full blend is rendered
      // once, on release.
      DrawMarks();
      return;
    }
    case QEvent::MouseButtonRelease:
      if (!pressed_) return;
      pressed_ = false;
      ShowBlend();
      apply_->setFocus();
      return;
    case QEvent::MouseButtonDblClick:
      // A double click commits, and Commit does nothing without a geometry and a chosen preset.
      Commit();
      return;
    default:
      return;
  }
}

// --- Display --------------------------------------------------------------------------------------------

// The blend is rendered by the document like any preview, with the live filters on top (not for
// "Aktive Filter", whose effect already holds them); the marks are drawn when it is shown.
void TGradientTool::ShowBlend() {
  // With no preset or no rendered effect, nothing is blended; only the marks are drawn, or the
  // plain preview when there is no geometry.
  if (entry_ < 0 || effect_.Empty()) {
    DrawMarks();
    return;
  }
  Bitmap blended = plain_;
  // st carries the opacity into BlendGradient; the held off button forces it to 0.
  gradient_.st = hidden_ ? 0 : opacity_->value();
  if (HasGeometry()) gradient_.BlendGradient(blended, effect_);
  gradient_.SetSize(plain_.Width(), plain_.Height());
  // The blend replaces the document's working bitmap. Its caches are cleared and it is marked
  // dirty so UpdatePreview renders it again, with the live filters only when the preset is not
  // "Aktive Filter". The new preview returns through PreviewShown.
  document_.OrigBitmap = std::move(blended);
  document_.PreviewProcess.ResetCaches();
  document_.PreviewDirty = true;
  document_.UpdatePreview(!activeFilters_);
}

void TGradientTool::PreviewShown(const QImage& preview) {
  // The stored preview is an RGB32 copy that DrawMarks copies and paints over each time, so the
  // marks never build up.
  shown_ = preview.convertToFormat(QImage::Format_RGB32);
  DrawMarks();
}

void TGradientTool::DrawMarks() {
  if (!callbacks_.show || shown_.isNull()) return;
  if (!HasGeometry()) {
    callbacks_.show(shown_);
    return;
  }
  const TFormGradient& g = gradient_;
  const TFormGradient::Pt p0 = g.P0(), p1 = g.P1(), m = g.Mid();
  QImage out = shown_.copy();
  // A ratio of 1 while painting makes the coordinates plain image pixels; the original ratio is
  // set again before the image is shown.
  out.setDevicePixelRatio(1);
  // When P0 and P1 coincide, nothing is drawn; otherwise len below would be zero.
  if (!(p0 == p1)) {
    QPainter painter(&out);
    // XOR with white inverts the pixels under each mark, so the marks stay visible on light and
    // dark areas alike.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setBrush(Qt::NoBrush);
    const int e = std::max(2, g.HandleSize());
    QPen solid(Qt::white, 1), dotted(Qt::white, 1, Qt::DotLine);
    const auto handle = [&](TFormGradient::Pt p) {
      painter.setPen(QPen(Qt::white, 1));
      painter.drawEllipse(QPointF(p.x, p.y), RoundInt(e / 2.0), RoundInt(e / 2.0));
      painter.setPen(QPen(Qt::white, 2));
      painter.drawEllipse(QPointF(p.x, p.y), RoundInt(0.3 * e), RoundInt(0.3 * e));
    };
    if (!g.rad) {
      // Lines across the picture through P1 (solid) and P0 (dotted), perpendicular to P0P1.
      const double dx = p1.x - p0.x, dy = p1.y - p0.y, len = std::hypot(dx, dy);
      const double diagonal = std::hypot(out.width(), out.height());
      // (-dy, dx) / len is the unit perpendicular to P0P1, and it is stretched to the diagonal so
      // the lines cross the whole picture. For P0 (0,0) and P1 (100,0) it is (0, diagonal), which
      // gives vertical lines.
      const QPointF across(-dy / len * diagonal, dx / len * diagonal);
      painter.setPen(solid);
      painter.drawLine(QPointF(p1.x, p1.y) - across, QPointF(p1.x, p1.y) + across);
      painter.setPen(dotted);
      painter.drawLine(QPointF(p0.x, p0.y) - across, QPointF(p0.x, p0.y) + across);
    } else {
      const QPointF c(g.CentreX(), g.CentreY());
      // In radial mode, the circles around the centre pass through P1 (solid) and P0 (dotted), and
      // the radial gradient also gets a centre handle.
      const double r0 = std::hypot(p0.x - c.x(), p0.y - c.y()), r1 = std::hypot(p1.x - c.x(), p1.y - c.y());
      painter.setPen(solid);
      painter.drawEllipse(c, r1, r1);
      painter.setPen(dotted);
      painter.drawEllipse(c, r0, r0);
      handle(g.Centre());
    }
    painter.setPen(solid);
    painter.drawLine(QPointF(m.x, m.y), QPointF(p1.x, p1.y));
    painter.setPen(dotted);
    painter.drawLine(QPointF(m.x, m.y), QPointF(p0.x, p0.y));
    handle(p0), handle(m), handle(p1);
  }
  out.setDevicePixelRatio(shown_.devicePixelRatio());
  callbacks_.show(out);
}

void TGradientTool::RestorePreview() {
  // After a commit the document already holds the blended picture, so plain_ must not be written
  // back.
  if (committed_) return;  // the preview shows the working copy with the gradient already
  document_.OrigBitmap = plain_;
  document_.PreviewProcess.ResetCaches();
  document_.PreviewDirty = true;
}

// --- Committing -------------------------------------------------------------------------------------------

bool TGradientTool::Commit() {
  if (!HasGeometry() || entry_ < 0) return false;
  TDocument& d = document_;
  // The radius is scaled to the full width here, so it is fullRadius itself, at least 1.
  const TFilterSet set = PresetWithRadius(FullRadius(), d.OrigBitmap2.Width());
  auto change = std::make_unique<TFormGradient>();
  change->RestoreGeometry(gradient_.SaveGeometry());
  // The opacity is read from the slider and hidden_ is ignored, so a commit while "Verlauf Aus" is
  // held still uses the slider value.
  change->st = opacity_->value();
  // The same step the replay makes, so that saving, filter files and the batch repeat it.
  Bitmap effect;
  RenderFilterSet(effect, d.OrigBitmap2, set, d.CaptionInfo(), false);
  // The blend goes straight into the full-size working copy, the same step that the replay of the
  // change list makes.
  change->BlendGradient(d.OrigBitmap2, effect);
  d.Changes.TrimPresets();
  d.Changes.Presets.Add(set);
  // Nr is the index of the set just added, for example 3 when four presets remain after
  // TrimPresets and Add. The change finds its preset by this position.
  change->Nr = d.Changes.Presets.Count() - 1;
  d.Changes.Add(std::move(change));
  // The saved geometry is what "Letzte Geometrie" restores, in this opening or a later one.
  memory_.Last = gradient_.SaveGeometry();
  state_ = 0;
  if (activeFilters_) {
    // Their effect is part of the picture now.
    d.LastActiveSet = d.CaptureFilterSet();
    d.ResetAllControls();
  }
  committed_ = true;
  d.PreviewProcess.ResetCaches();
  d.PreviewDirty = true;
  d.OrigBitmap2NeuAnzeigen(true);
  // The callback comes last, so the owner sees the committed picture and the reset controls.
  if (callbacks_.committed) callbacks_.committed();
  return true;
}

}  // namespace kv::ui
