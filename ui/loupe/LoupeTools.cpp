// The clone stamp and the preset brush in the loupe: mouse, step bar, outlines and the hand-over
// of the painted picture to the main window.
#include "ui/loupe/LoupeTools.h"

#include <QCursor>
#include <algorithm>
#include <QPainter>
#include <QToolButton>
#include <cmath>
#include <numbers>

#include "ui/loupe/Loupe.h"
#include "ui/loupe/LoupeToolOptions.h"
#include "ui/main/MouseTrackBar.h"
#include "ui/main/PickMarker.h"

namespace kv::ui {

namespace {

// The brush outline: 20 dashes around the circle, dash i from angle i * pi / 10 to
// i * pi / 10 + pi / 20.
void DashedCircle(QPainter& painter, QPointF centre, double radius) {
  constexpr double step = std::numbers::pi / 10;
  for (int i = 0; i < 20; ++i) {
    const double from = i * step, to = from + step / 2;
    painter.drawLine(centre + radius * QPointF(std::cos(from), std::sin(from)),
                     centre + radius * QPointF(std::cos(to), std::sin(to)));
  }
}

// A painted picture reaches the preview once the user pauses, not after every click.
constexpr int kPreviewPauseMs = 400;

}  // namespace

TLoupeTools::TLoupeTools(TLoupe& loupe, Bitmap& source, TFormChangeList& changes)
    : QObject(&loupe), loupe_(loupe), model_(source, changes) {
  options_ = new TLoupeToolOptions(model_, loupe.ToolOptionsSlot());
  options_->setGeometry(0, 0, TLoupeToolOptions::kWidth, TLoupe::kToolbarHeight);
  options_->userPresets = [this]() -> const TFilterList& {
    static const TFilterList none;
    return userPresets ? userPresets() : none;
  };
  // An opacity change of an inverted brush paints the history again.
  options_->sourceChanged = [this] {
    Painted();
    StrokeEnded();
  };
  options_->focusStepBar = [this] {
    if (loupe_.StepBar()->isEnabled()) loupe_.StepBar()->setFocus();
  };

  loupe_.toolMouse = [this](QEvent::Type type, Qt::MouseButton button, LoupePoint point, QPoint areaPoint,
                            Qt::KeyboardModifiers) { Mouse(type, button, point, areaPoint); };
  loupe_.toolActivated = [this](int tool) { Activated(tool); };
  loupe_.toolsSwitchedOff = [this] { SwitchedOff(); };
  loupe_.paintOverlay = [this](QPainter& painter) { PaintOutlines(painter); };

  connect(loupe_.StepBar(), &TMouseTrackBar::released, this, &TLoupeTools::StepReleased);
  // The clone stamp asks for its source first.
  connect(loupe_.CloneButton(), &QToolButton::clicked, this, [this] {
    if (setPickMode) setPickMode(CloneMode());
  });
  connect(loupe_.BrushButton(), &QToolButton::clicked, this, [this] {
    if (setPickMode) setPickMode(pmBrush);
  });
  connect(loupe_.ToolsOffButton(), &QToolButton::clicked, this, [this] {
    loupe_.ToolsOffButton()->setChecked(true);  // it stays down: no tool
    if (setPickMode && IsPaintingPickMode(Mode())) setPickMode(0);
  });

  previewTimer_.setSingleShot(true);
  previewTimer_.setInterval(kPreviewPauseMs);
  connect(&previewTimer_, &QTimer::timeout, this, &TLoupeTools::FlushPreview);
  UpdateStepBar();
}

// --- The main window's operations ---------------------------------------------------------------

int TLoupeTools::CloneMode() const { return model_.CloneSource ? pmClone : pmCloneSource; }

void TLoupeTools::ResetAnchors(bool clearStrokes) {
  previewTimer_.stop();
  model_.ResetAnchors(clearStrokes);
  UpdateStepBar();
  loupe_.PictureArea()->update();
}

void TLoupeTools::ClearStrokes(bool invalidate) {
  model_.ClearStrokes(invalidate);
  UpdateStepBar();
}

void TLoupeTools::CheckHistory() {
  if (model_.Strokes.Empty() || model_.HistoryIntact()) return;
  model_.ClearStrokes(true);
  UpdateStepBar();
}

void TLoupeTools::PickModeChanged(int mode) {
  QWidget* area = loupe_.PictureArea();
  if (mode == 0) area->unsetCursor();
  else if (mode == pmClone || mode == pmBrush) area->setCursor(Qt::CrossCursor);  // the outline shows the brush
  else area->setCursor(PipetteCursor());
  area->update();
}

void TLoupeTools::FlushPreview() {
  previewTimer_.stop();
  if (loupe_.StrokesChanged && rebuildPreview) rebuildPreview();
}

bool TLoupeTools::OutlineShown() const {
  const int mode = Mode();
  if (!cursorInside_ || !IsPaintingPickMode(mode) || model_.Tool == LoupeTool::None) return false;
  return mode != pmBrush || model_.PresetChosen || model_.ContinuingStroke;
}

// --- The loupe's hooks --------------------------------------------------------------------------------

void TLoupeTools::Activated(int tool) {
  options_->ShowFor(static_cast<LoupeTool>(tool));
  UpdateStepBar();
  PickModeChanged(Mode());
}

void TLoupeTools::SwitchedOff() {
  if (model_.StrokeActive) {
    model_.EndStroke();
    StrokeEnded();
  }
  options_->ShowFor(LoupeTool::None);
  loupe_.PictureArea()->update();
}

void TLoupeTools::Mouse(QEvent::Type type, Qt::MouseButton button, LoupePoint point, QPoint areaPoint) {
  cursorInside_ = type != QEvent::Leave;
  if (cursorInside_) cursor_ = areaPoint;
  switch (type) {
    case QEvent::MouseButtonPress:
      if (button == Qt::LeftButton) Press(point);
      break;
    case QEvent::MouseMove:
      if (model_.StrokeActive && model_.ContinueStroke(point)) Painted();
      break;
    case QEvent::MouseButtonRelease:
      if (button == Qt::LeftButton && model_.StrokeActive) {
        model_.EndStroke();
        StrokeEnded();
      }
      break;
    default:
      break;
  }
  loupe_.PictureArea()->update();
}

void TLoupeTools::Press(LoupePoint point) {
  const int mode = Mode();
  if (mode == pmCloneSource) {
    model_.SetCloneSource(point);
    if (setPickMode) setPickMode(pmClone);
    return;
  }
  if (mode == pmBrush) options_->LeaveOpacityEdit();
  options_->TakeValues();
  previewTimer_.stop();
  strokePainted_ = false;
  switch (model_.BeginStroke(point)) {
    case StampResult::Stamped:
      Painted();
      break;
    case StampResult::NoPreset:
      if (inform) inform(QString::fromUtf8(kChoosePresetFirst));
      break;
    case StampResult::NoSource:
      // The source belonged to another picture: the next click takes a new one.
      if (setPickMode) setPickMode(pmCloneSource);
      break;
    case StampResult::NoPicture:
      break;
  }
}

void TLoupeTools::Painted() {
  strokePainted_ = true;
  loupe_.StrokesChanged = true;
  UpdateStepBar();
  loupe_.SourceChanged();
  if (loupe_.refresh) loupe_.refresh();
  if (loupe_.StepBar()->isEnabled()) loupe_.StepBar()->setFocus();
}

void TLoupeTools::StrokeEnded() {
  if (strokePainted_) previewTimer_.start();
  strokePainted_ = false;
}

void TLoupeTools::StepReleased() {
  if (model_.MoveHistory(loupe_.StepBar()->value())) {
    Painted();
    StrokeEnded();
  } else {
    UpdateStepBar();  // nothing moved, or the history was forgotten
  }
}

void TLoupeTools::UpdateStepBar() {
  TMouseTrackBar* bar = loupe_.StepBar();
  const QSignalBlocker block(bar);
  const int count = model_.StrokeCount();
  bar->setRange(-1, std::max(-1, count - 1));
  bar->setValue(model_.LoupeStep());
  bar->setEnabled(count > 0);
  loupe_.SetStrokesPresent(count > 0);
}

// The outline of the brush around the cursor and, for the clone stamp, the marker of the point it
// copies from; drawn inverting what lies below, so that they show on any picture.
void TLoupeTools::PaintOutlines(QPainter& painter) const {
  if (!OutlineShown()) return;
  const double ratio = std::max(1.0, loupe_.devicePixelRatioF());
  const double scale = loupe_.Zoom() / ratio;  // logical pixels per picture pixel
  const QPointF at = loupe_.SnappedAreaPoint(cursor_);
  const double radius = std::clamp(model_.Values.Radius, kMinToolRadius, kMaxToolRadius) * scale;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  painter.setPen(QPen(Qt::white, 1));
  DashedCircle(painter, at, radius);
  if (Mode() == pmClone && model_.CloneSource) {
    const LoupePoint source = *model_.CloneSource;
    QPointF marker;
    if (model_.CloneAnchor && (model_.Coupled || model_.StrokeActive)) {
      const LoupePoint anchor = *model_.CloneAnchor;
      marker = at + scale * QPointF(source.x - anchor.x, source.y - anchor.y);
    } else {
      const Rect& shown = loupe_.SourceRect();
      marker = scale * QPointF(source.x - shown.left, source.y - shown.top);
    }
    painter.drawLine(marker + QPointF(-5, 0), marker + QPointF(5, 0));
    painter.drawLine(marker + QPointF(0, -5), marker + QPointF(0, 5));
    DashedCircle(painter, marker, radius);
  }
  painter.restore();
}

}  // namespace kv::ui
