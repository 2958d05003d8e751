/*
 * A magnifier panel floating over its parent view. A toolbar with a step bar, tool buttons, an
 * options slot and a cursor readout sits above a picture area showing view_, a magnified and
 * processed part of source_. PlaceSource chooses the source rectangle and view size for the zoom,
 * Render processes that part through render_ and MagnifyInto, and ShowView hands the result to
 * LoupeImage. Mouse events come from the area to AreaMouse, and from the toolbar widgets through
 * eventFilter to BarMouse. Pressing left or right shows the unprocessed part, with the processed
 * view kept in stash_ until release.
 */
#include "ui/loupe/Loupe.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <cmath>

#include "ui/main/MouseTrackBar.h"

namespace kv::ui {

// The picture area: shows the view bitmap, one bitmap pixel per device pixel.
class LoupeImage : public QWidget {
 public:
  // Mouse tracking lets moves without a button reach AreaMouse, which updates the coordinates, the
  // readout and the tool outline.
  explicit LoupeImage(TLoupe* loupe) : QWidget(loupe), loupe_(loupe) { setMouseTracking(true); }
  void SetImage(QImage image) {
    image_ = std::move(image);
    update();
  }
  const QImage& Image() const { return image_; }

 protected:
  // image_ carries the device pixel ratio, so it is drawn at logical size with one bitmap pixel
  // per device pixel; the host's overlay goes on top.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Dark));
    if (!image_.isNull()) painter.drawImage(QPointF(0, 0), image_);
    if (loupe_->paintOverlay) loupe_->paintOverlay(painter);
  }
  void mousePressEvent(QMouseEvent* e) override { loupe_->AreaMouse(e); }
  void mouseMoveEvent(QMouseEvent* e) override { loupe_->AreaMouse(e); }
  void mouseReleaseEvent(QMouseEvent* e) override { loupe_->AreaMouse(e); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { loupe_->AreaDoubleClick(e); }
  // The tools' outline goes with the mouse.
  void leaveEvent(QEvent*) override {
    // Tells the tool the mouse has left, with empty points, but only in a painting mode.
    if (loupe_->ToolMode() && loupe_->toolMouse) loupe_->toolMouse(QEvent::Leave, Qt::NoButton, {}, {}, Qt::NoModifier);
  }

 private:
  TLoupe* loupe_;
  QImage image_;
};

namespace {

// The glyphs of the tool buttons: a stamp for the clone tool, a brush, a "T" for text.
QIcon ToolGlyph(int kind) {
  QPixmap glyph(20, 20);
  glyph.fill(Qt::transparent);
  QPainter p(&glyph);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1.5));
  if (kind == 0) {  // stamp
    p.setBrush(QColor(200, 160, 90));
    p.drawRoundedRect(QRectF(7, 2, 6, 8), 2, 2);
    p.drawRect(QRectF(3, 10, 14, 4));
    p.setBrush(QColor(60, 60, 60));
    p.drawRect(QRectF(3, 15, 14, 2));
  } else if (kind == 1) {  // brush
    p.setBrush(QColor(150, 100, 50));
    p.drawLine(QPointF(17, 2), QPointF(9, 11));
    QPainterPath tip;
    tip.moveTo(9, 10);
    tip.cubicTo(5, 11, 5, 15, 2, 18);
    tip.cubicTo(7, 18, 11, 16, 10, 12);
    tip.closeSubpath();
    p.setBrush(QColor(60, 110, 200));
    p.drawPath(tip);
  } else {  // text
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(16);
    p.setFont(f);
    p.drawText(glyph.rect(), Qt::AlignCenter, QStringLiteral("T"));
  }
  return QIcon(glyph);
}

QToolButton* ToolButton(QWidget* parent, int left, const QString& hint, int glyph) {
  auto* b = new QToolButton(parent);
  // 25 wide and as tall as the toolbar; the lefts 0, 25 and 50 fill the 78-wide tool panel.
  b->setGeometry(left, 0, 25, TLoupe::kToolbarHeight);
  b->setToolTip(hint);
  b->setIcon(ToolGlyph(glyph));
  b->setAutoRaise(true);
  return b;
}

}  // namespace

TLoupe::TLoupe(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("Loupe"));
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(1);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Dark);  // the work space's colour

  toolbar_ = new QWidget(this);
  // The toolbar keeps the application's texts and controls on the work space's grey, whatever
  // the view around the loupe shows (its dark background would turn the labels light).
  QPalette bar = QApplication::palette();
  bar.setColor(QPalette::Window, bar.color(QPalette::Dark));
  toolbar_->setPalette(bar);
  toolbar_->setBackgroundRole(QPalette::Window);
  toolbar_->setAutoFillBackground(true);
  stepPanel_ = new QWidget(toolbar_);
  stepPanel_->setAutoFillBackground(true);
  // The step panel is 88 wide, holding the 55-wide step bar at 3 and the off button from 63 to 88;
  // the tool panel and the options start at 88.
  stepPanel_->setGeometry(0, 0, 88, kToolbarHeight);
  stepBar_ = new TMouseTrackBar(stepPanel_);
  stepBar_->setObjectName(QStringLiteral("StepBar"));
  stepBar_->setGeometry(3, (kToolbarHeight - 16) / 2, 55, 16);
  stepBar_->setRange(-1, -1);
  stepBar_->setSingleStep(1);
  stepBar_->setToolTip(QStringLiteral("Schritt zurück/vor: Benutze das Mausrad"));
  toolsOff_ = new QToolButton(stepPanel_);
  toolsOff_->setObjectName(QStringLiteral("ToolsOff"));
  toolsOff_->setGeometry(63, 0, 25, kToolbarHeight);
  toolsOff_->setToolTip(QStringLiteral("Werkzeuge ausschalten"));
  toolsOff_->setCheckable(true);
  toolsOff_->setChecked(true);  // down while no tool is active
  toolsOff_->setText(QStringLiteral("×"));
  toolsOff_->setAutoRaise(true);

  toolPanel_ = new QWidget(toolbar_);
  toolPanel_->setGeometry(88, 0, 78, kToolbarHeight);
  cloneButton_ = ToolButton(toolPanel_, 0, QStringLiteral("Kopierstempel: Quelle neu aufnehmen mit der Alt-Taste"), 0);
  cloneButton_->setObjectName(QStringLiteral("CloneButton"));
  brushButton_ = ToolButton(toolPanel_, 25, QStringLiteral("Preset-Pinsel: wähle zum Malen ein Preset"), 1);
  brushButton_->setObjectName(QStringLiteral("BrushButton"));
  textButton_ = ToolButton(toolPanel_, 50, QStringLiteral("Textwerkzeug"), 2);
  // The text button is built but kept hidden.
  textButton_->hide();

  optionsSlot_ = new QWidget(toolbar_);
  optionsSlot_->setObjectName(QStringLiteral("ToolOptions"));
  // Takes the tool panel's place while a tool is active; Layout moves it to the right x.
  optionsSlot_->setGeometry(88, 0, 455, kToolbarHeight);
  optionsSlot_->hide();

  cursorLabel_ = new QLabel(QStringLiteral("x:\ny:"), toolbar_);
  cursorLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  cursorLabel_->setWordWrap(true);
  QFont small = cursorLabel_->font();
  small.setPixelSize(10);
  cursorLabel_->setFont(small);
  cursorLabel_->hide();

  image_ = new LoupeImage(this);
  // The left button compares and drags on the toolbar too; the middle one closes.
  for (QWidget* w : {toolbar_, stepPanel_, toolPanel_, optionsSlot_, static_cast<QWidget*>(cursorLabel_)})
    w->installEventFilter(this);
  // Watching the parent lets a maximized loupe follow its size.
  parent->installEventFilter(this);
  hide();
}

qreal TLoupe::Ratio() const {
  const qreal r = devicePixelRatioF();
  // Guards against a non-positive ratio; every pixel conversion divides or multiplies by it.
  return r > 0 ? r : 1.0;
}

QWidget* TLoupe::PictureArea() const { return image_; }

bool TLoupe::ToolMode() const {
  // Without a pickMode callback the mode is 0.
  return IsPaintingPickMode(pickMode ? pickMode() : 0);
}

void TLoupe::SetViewSize(int width, int height) {
  // A new view size hides the loupe; each side is at least 16.
  hide();
  viewWidth_ = std::max(width, 16);
  viewHeight_ = std::max(height, 16);
}

void TLoupe::OpenAt(int x, int y, QPoint panelPoint) {
  if (maximized_) {
    maximized_ = false;
    if (maximizedChanged) maximizedChanged(false);
  }
  // Opening always leaves the maximized state. The frame starts at the view size plus the toolbar
  // and a 1-pixel frame on each side, then PlaceSource fits it to the actual view and PlacePanel
  // centres it on panelPoint.
  resize(viewWidth_ + 2, kToolbarHeight + viewHeight_ + 2);
  PlaceSource(x, y, false);
  PlacePanel(panelPoint);
}

void TLoupe::PlaceSource(int cx, int cy, bool maximizedLayout) {
  // Without a source nothing is placed, and Render and ShowUnprocessed return early as well.
  if (!source_) return;
  QWidget* parent = parentWidget();
  const qreal ratio = Ratio();
  // The room is the parent less the frame and the toolbar. A maximized loupe fills all of it; a
  // normal one stays within both the room and the view size.
  const int roomWidth = parent->width() - 2, roomHeight = parent->height() - kToolbarHeight - 2;
  const int maxWidth = maximizedLayout ? roomWidth : std::min(viewWidth_, roomWidth);
  const int maxHeight = maximizedLayout ? roomHeight : std::min(viewHeight_, roomHeight);
  // Sizes are logical; the view has one bitmap pixel per device pixel, so that 100 % is sharp.
  const LoupePlacement p =
      PlaceLoupeSource(source_->Width(), source_->Height(), static_cast<int>(std::floor(std::max(0, maxWidth) * ratio)),
                       static_cast<int>(std::floor(std::max(0, maxHeight) * ratio)), zoom_, cx, cy);
  view_ = Bitmap(p.viewWidth, p.viewHeight);
  sourceRect_ = p.source;
  if (!maximizedLayout) {
    // Back to logical size, rounded up so no bitmap pixel is cut off. The width never drops below
    // 211 (88 + 78 + 45), which leaves room for the step panel, the tool panel and the cursor
    // label.
    const int w = static_cast<int>(std::ceil(p.viewWidth / ratio)), h = static_cast<int>(std::ceil(p.viewHeight / ratio));
    resize(std::max(w, 88 + 78 + 45) + 2, kToolbarHeight + h + 2);
  }
  Layout();
}

void TLoupe::PlacePanel(QPoint panelPoint) {
  QWidget* parent = parentWidget();
  // Centred on the point and clamped inside the parent; a loupe larger than the parent goes to 0.
  const int left = std::clamp(panelPoint.x() - width() / 2, 0, std::max(0, parent->width() - width()));
  const int top = std::clamp(panelPoint.y() - height() / 2, 0, std::max(0, parent->height() - height()));
  move(left, top);
}

bool TLoupe::ChangeZoom(int step) {
  if (!isVisible()) return false;
  const int next = SteppedLoupeZoom(zoom_, step);
  if (next == zoom_) return false;
  // The centre of the current part is kept across the zoom change, and so is the panel's centre
  // when not maximized.
  const int cx = (sourceRect_.left + sourceRect_.right) / 2, cy = (sourceRect_.top + sourceRect_.bottom) / 2;
  zoom_ = next;
  const QPoint centre = geometry().center();
  PlaceSource(cx, cy, maximized_);
  if (!maximized_) PlacePanel(centre);
  Render(true);
  if (zoomChanged) zoomChanged();
  return true;
}

void TLoupe::NewPicture() {
  // A new picture starts at zoom 1, centred, but is placed only while visible; otherwise
  // UpdateFromEngine places it later.
  zoom_ = 1;
  positionUnknown_ = true;
  SourceChanged();
  if (isVisible() && source_) {
    PlaceSource(source_->Width() / 2, source_->Height() / 2, maximized_);
    if (zoomChanged) zoomChanged();
  }
}

void TLoupe::SourceChanged() { render_.SourceChanged(); }

void TLoupe::UpdateFromEngine(const TProcess& engine, bool hold, double grainScale, double scale,
                              const OpticalCentre& fullCentre) {
  if (!source_ || source_->Empty()) return;
  // Another picture came while the loupe stayed open: its part is placed inside it again.
  if (sourceRect_.right > source_->Width() || sourceRect_.bottom > source_->Height() || view_.Empty())
    PlaceSource(std::min((sourceRect_.left + sourceRect_.right) / 2, source_->Width() / 2),
                std::min((sourceRect_.top + sourceRect_.bottom) / 2, source_->Height() / 2), maximized_);
  if (hold) {
    // The switched-off variant is shown, but the loupe keeps its own parameters.
    TProcess kept;
    // The copy has to be taken before TakeParameters overwrites the engine's parameters for this
    // one render.
    kept.AssignFrom(render_.Engine(), 1.0);
    render_.TakeParameters(engine, scale, fullCentre, grainScale);
    Render(false);
    render_.Engine().AssignFrom(kept, 1.0);
  } else {
    render_.TakeParameters(engine, scale, fullCentre, grainScale);
    Render(false);
  }
  // The first update after opening shows the loupe and resets renderCount_.
  if (!isVisible()) {
    show();
    raise();
    renderCount_ = 0;
  }
}

void TLoupe::Render(bool waitCursor) {
  if (!source_) return;
  // The override cursor is pushed and popped as a pair around the render.
  if (waitCursor) QApplication::setOverrideCursor(Qt::WaitCursor);
  ++renderCount_;
  const Bitmap part = render_.Render(*source_, sourceRect_);
  MagnifyInto(part, zoom_, view_);
  ShowView();
  if (waitCursor) QApplication::restoreOverrideCursor();
}

void TLoupe::ShowView() {
  // Wraps view_'s bytes as 3-byte BGR rows of Stride bytes, then copies them so the QImage owns
  // its pixels even after view_ changes.
  QImage shown = QImage(view_.Data(), view_.Width(), view_.Height(), static_cast<qsizetype>(view_.Stride()),
                        QImage::Format_BGR888)
                     .copy();
  // With the ratio set, QPainter draws the image at logical size.
  shown.setDevicePixelRatio(Ratio());
  image_->SetImage(std::move(shown));
}

void TLoupe::CloseLoupe() {
  if (!isVisible()) return;
  // Tools are switched off first, which resets the engine's caches and the toolbar, before hiding.
  ToolsOff();
  hide();
  if (maximized_) {
    maximized_ = false;
    setGeometry(normalGeometry_);
    if (maximizedChanged) maximizedChanged(false);
  }
  // Frees the stashed view; restoring and swapping need a stash of the same size as view_.
  stash_ = Bitmap(10, 10);
  render_.Shrink();
  if (closed) closed();
}

bool TLoupe::IsMaximized() const { return isVisible() && maximized_; }

void TLoupe::SetMaximized(bool on) {
  if (on == maximized_ || !source_) return;
  // The centre of the part is kept. The normal geometry is saved on entry and restored on exit.
  const int cx = (sourceRect_.left + sourceRect_.right) / 2, cy = (sourceRect_.top + sourceRect_.bottom) / 2;
  if (on) {
    normalGeometry_ = geometry();
    // The picture area is hidden while the frame grows and the part is placed, then shown again
    // before the render.
    image_->hide();
    maximized_ = true;
    setGeometry(parentWidget()->rect());
    PlaceSource(cx, cy, true);
    image_->show();
    if (maximizedChanged) maximizedChanged(true);
    Render(true);
  } else {
    maximized_ = false;
    setGeometry(normalGeometry_);
    PlaceSource(cx, cy, false);
    // The main window renders its preview again (from the painted picture when strokes were
    // made), which hands the parameters back here.
    if (maximizedChanged) maximizedChanged(false);
    StrokesChanged = false;
    Render(false);
  }
}

void TLoupe::StashView() { stash_ = view_; }

void TLoupe::RestoreView() {
  // Only a stash of the same size can stand in for the view, so after a zoom or resize it is
  // ignored.
  if (stash_.Width() != view_.Width() || stash_.Height() != view_.Height()) return;
  view_ = stash_;
  ShowView();
}

void TLoupe::SwapView() {
  if (stash_.Width() != view_.Width() || stash_.Height() != view_.Height()) return;
  std::swap(view_, stash_);
  ShowView();
}

void TLoupe::ShowUnprocessed() {
  if (!source_) return;
  MagnifyInto(CopyPart(*source_, sourceRect_), zoom_, view_);
  ShowView();
}

LoupePoint TLoupe::ToPicture(QPoint areaPoint) const {
  const qreal ratio = Ratio();
  // Area points are logical; multiplied by the ratio they give the view's bitmap pixel, which
  // LoupeViewToPicture maps through the zoom and the source rectangle.
  return LoupeViewToPicture(static_cast<int>(std::floor(areaPoint.x() * ratio)),
                            static_cast<int>(std::floor(areaPoint.y() * ratio)), zoom_, sourceRect_);
}

QPoint TLoupe::SnappedAreaPoint(QPoint areaPoint) const {
  const LoupePoint p = ToPicture(areaPoint);
  const qreal ratio = Ratio();
  // Back to the logical area point of that picture pixel's corner; for example, picture x 105,
  // source left 100, zoom 4 and ratio 2 give (5 * 4) / 2 = 10.
  return QPoint(static_cast<int>(std::lround((p.x - sourceRect_.left) * zoom_ / ratio)),
                static_cast<int>(std::lround((p.y - sourceRect_.top) * zoom_ / ratio)));
}

void TLoupe::SetStrokesPresent(bool present) {
  QPalette pal = stepPanel_->palette();
  // Green marks that strokes are present; otherwise the toolbar's own grey is used.
  pal.setColor(QPalette::Window, present ? QColor(Qt::green) : toolbar_->palette().color(QPalette::Window));
  stepPanel_->setPalette(pal);
}

void TLoupe::ActivateTool(int tool) {
  // A tool replaces the tool panel with its options and shows the coordinates; the off button is
  // released.
  cursorLabel_->show();
  toolPanel_->hide();
  toolsOff_->setChecked(false);
  optionsSlot_->show();
  Layout();
  if (toolActivated) toolActivated(tool);
}

void TLoupe::ToolsOff() {
  // NoiseScale is saved and put back so it survives the cache reset; then the render is told its
  // source changed.
  const double noiseScale = render_.Engine().Params().NoiseScale;
  render_.Engine().ResetCaches();
  render_.Engine().Params().NoiseScale = noiseScale;
  render_.SourceChanged();
  toolsOff_->setChecked(true);
  optionsSlot_->hide();
  toolPanel_->show();
  cursorLabel_->hide();
  Layout();
  if (toolsSwitchedOff) toolsSwitchedOff();
}

void TLoupe::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  Layout();
}

void TLoupe::Layout() {
  const QRect inside = contentsRect();
  toolbar_->setGeometry(inside.left(), inside.top(), inside.width(), kToolbarHeight);
  // The step panel always fills 0 to 88; the tool panel and the options follow in that order when
  // shown.
  int x = 88;
  if (!toolPanel_->isHidden()) {
    toolPanel_->move(x, 0);
    x += 78;
  }
  if (!optionsSlot_->isHidden()) {
    optionsSlot_->move(x, 0);
    // A loupe narrower than the tool's options (a small view) gives the cursor label's place to them.
    cursorLabel_->setVisible(toolbar_->width() >= x + optionsSlot_->width() + 45);
  }
  // The cursor label always takes the last 45 pixels of the toolbar.
  cursorLabel_->setGeometry(toolbar_->width() - 45, 0, 45, kToolbarHeight);
  const qreal ratio = Ratio();
  const int w = static_cast<int>(std::ceil(view_.Width() / ratio)), h = static_cast<int>(std::ceil(view_.Height() / ratio));
  // The picture area is the view's logical size, rounded up, below the toolbar.
  image_->setGeometry(inside.left(), inside.top() + kToolbarHeight, std::max(w, 0), std::max(h, 0));
}

// --- Mouse ------------------------------------------------------------------------------------------

void TLoupe::AreaMouse(QMouseEvent* event) {
  const QPoint areaPoint = event->position().toPoint();
  const LoupePoint picturePoint = ToPicture(areaPoint);
  const int mode = pickMode ? pickMode() : 0;
  const bool tool = IsPaintingPickMode(mode);
  const QEvent::Type type = event->type();
  // Presses are handled in this order: the middle button closes; left in a painting mode starts a
  // stroke; left in another non-zero mode picks; left or right otherwise start a compare-and-drag
  // over the unprocessed view.
  if (type == QEvent::MouseButtonPress) {
    if (event->button() == Qt::MiddleButton) {
      CloseLoupe();
      return;
    }
    if (event->button() == Qt::LeftButton && tool) {
      strokeActive_ = true;
      if (toolMouse) toolMouse(type, event->button(), picturePoint, areaPoint, event->modifiers());
      return;
    }
    if (event->button() == Qt::LeftButton && mode != 0) {
      if (pipetteClick) pipetteClick(picturePoint);
      return;
    }
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
      StashView();
      ShowUnprocessed();
      dragOrigin_ = event->globalPosition().toPoint();
      dragButton_ = event->button();
    }
    return;
  }
  if (type == QEvent::MouseMove) {
    cursorLabel_->setText(QStringLiteral("X: %1 \nY: %2 ").arg(picturePoint.x).arg(picturePoint.y));
    if (tool && toolMouse) toolMouse(type, Qt::NoButton, picturePoint, areaPoint, event->modifiers());
    // The readout runs only while the left button is up, giving the view pixel under the mouse, or
    // null outside the view.
    if (!(event->buttons() & Qt::LeftButton) && readout) {
      const qreal ratio = Ratio();
      const int x = static_cast<int>(std::floor(areaPoint.x() * ratio)), y = static_cast<int>(std::floor(areaPoint.y() * ratio));
      if (x >= 0 && y >= 0 && x < view_.Width() && y < view_.Height()) {
        const Bitmap::Rgb v = view_.Pixel(x, y);
        readout(&v);
      } else {
        readout(nullptr);
      }
    }
    const QPoint now = event->globalPosition().toPoint();
    // A left drag moves the loupe within the parent, but not while maximized or during a stroke;
    // the origin advances on each move.
    if (dragButton_ == Qt::LeftButton && (event->buttons() & Qt::LeftButton)) {
      if (!maximized_ && !strokeActive_) {
        QWidget* parent = parentWidget();
        const QPoint to = pos() + (now - dragOrigin_);
        move(std::clamp(to.x(), 0, std::max(0, parent->width() - width())),
             std::clamp(to.y(), 0, std::max(0, parent->height() - height())));
      }
      dragOrigin_ = now;
    } else if (dragButton_ == Qt::RightButton && (event->buttons() & Qt::RightButton) && source_) {
      // A right drag pans the source part by 3 picture pixels per screen pixel at zoom 1, fewer as
      // the zoom grows, against the mouse; for example, 8 px at zoom 4 gives 6. The origin
      // advances only once a step was made, so small moves add up.
      const int dx = static_cast<int>(std::nearbyint((now.x() - dragOrigin_.x()) * 3.0 / zoom_));
      const int dy = static_cast<int>(std::nearbyint((now.y() - dragOrigin_.y()) * 3.0 / zoom_));
      if (dx != 0 || dy != 0) {
        sourceRect_ = MoveLoupeSource(sourceRect_, -dx, -dy, source_->Width(), source_->Height());
        ShowUnprocessed();
        dragOrigin_ = now;
      }
    }
    return;
  }
  if (type == QEvent::MouseButtonRelease) {
    if (strokeActive_ && event->button() == Qt::LeftButton) {
      strokeActive_ = false;
      if (toolMouse) toolMouse(type, event->button(), picturePoint, areaPoint, event->modifiers());
      return;
    }
    // A left release swaps the processed view back from the stash; a right release renders the
    // part that was panned to.
    if (event->button() == dragButton_) {
      dragButton_ = Qt::NoButton;
      if (event->button() == Qt::LeftButton) {
        SwapView();
        if (released) released();
      } else if (event->button() == Qt::RightButton) {
        Render(true);
      }
    }
  }
}

void TLoupe::AreaDoubleClick(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (ToolMode()) {
    if (toolMouse)
      toolMouse(QEvent::MouseButtonDblClick, event->button(), ToPicture(event->position().toPoint()),
                event->position().toPoint(), event->modifiers());
    return;
  }
  // Clearing the drag state makes the release that follows the double click do nothing.
  dragButton_ = Qt::NoButton;
  SetMaximized(!maximized_);
}

// The toolbar offers the same close, maximize, compare and move as the area, but no tools and no
// panning.
void TLoupe::BarMouse(QMouseEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::MouseButtonPress && event->button() == Qt::MiddleButton) {
    CloseLoupe();
  } else if (type == QEvent::MouseButtonDblClick && event->button() == Qt::LeftButton) {
    dragButton_ = Qt::NoButton;
    SetMaximized(!maximized_);
  } else if (type == QEvent::MouseButtonPress && event->button() == Qt::LeftButton) {
    StashView();
    ShowUnprocessed();
    dragOrigin_ = event->globalPosition().toPoint();
    dragButton_ = Qt::LeftButton;
  } else if (type == QEvent::MouseMove && dragButton_ == Qt::LeftButton && (event->buttons() & Qt::LeftButton)) {
    const QPoint now = event->globalPosition().toPoint();
    if (!maximized_) {
      QWidget* parent = parentWidget();
      const QPoint to = pos() + (now - dragOrigin_);
      move(std::clamp(to.x(), 0, std::max(0, parent->width() - width())),
           std::clamp(to.y(), 0, std::max(0, parent->height() - height())));
    }
    dragOrigin_ = now;
  } else if (type == QEvent::MouseButtonRelease && event->button() == Qt::LeftButton && dragButton_ == Qt::LeftButton) {
    dragButton_ = Qt::NoButton;
    SwapView();
    if (released) released();
  }
}

bool TLoupe::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget()) {
    // A maximized loupe follows the view's size.
    if (event->type() == QEvent::Resize && IsMaximized()) {
      const int cx = (sourceRect_.left + sourceRect_.right) / 2, cy = (sourceRect_.top + sourceRect_.bottom) / 2;
      setGeometry(parentWidget()->rect());
      PlaceSource(cx, cy, true);
      Render(false);
    }
    // Events are only observed; returning false lets each widget handle them too.
    return false;
  }
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
      BarMouse(static_cast<QMouseEvent*>(event));
      return false;
    default:
      return false;
  }
}

}  // namespace kv::ui
