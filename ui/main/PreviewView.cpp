/*
 * Shows a picture in a scroll area inside a panel and turns mouse input on it into signals in
 * picture pixels. PictureControl, a friend, reads the view's image, override and marker and paints
 * only the exposed rectangle, scaled from control size to image size. SetImage and Relayout size
 * the control to the image divided by the device pixel ratio and centre the scroll position;
 * StretchTo resizes the control without a new image. An event filter on the control and on the
 * viewport maps each mouse position through ToPicture, runs right-button panning and emits the
 * signals. PlaceBorder places the scroll area with its optional margin and shade on every resize
 * and background change.
 */
#include "ui/main/PreviewView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <cmath>

namespace kv::ui {

// The picture control: paints the shown picture into its own rectangle, only the exposed part,
// so that scrolling a large picture costs what the screen shows.
class PictureControl : public QWidget {
 public:
  // No parent here; setWidget on the scroll area gives it one.
  explicit PictureControl(PreviewView* view) : QWidget(nullptr), view_(view) {
    // The drawn image covers each exposed rectangle, so Qt is told not to erase the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Tracking delivers moves without a pressed button, which pictureMoved reports.
    setMouseTracking(true);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    const QImage& shown = view_->override_.isNull() ? view_->image_ : view_->override_;
    if (shown.isNull()) return;
    QPainter painter(this);
    const QRect exposed = event->rect();
    // Image pixels per control pixel: an 800-wide image at ratio 2 gets a 400-wide control, so sx
    // is 2.
    const double sx = static_cast<double>(shown.width()) / std::max(1, width());
    const double sy = static_cast<double>(shown.height()) / std::max(1, height());
    const QRectF source(exposed.x() * sx, exposed.y() * sy, exposed.width() * sx, exposed.height() * sy);
    // Smoothing only where the picture is drawn reduced (a frame wider than the view).
    if (sx > view_->Ratio() + 1e-6) painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Only the exposed part is drawn, taken from the matching part of the image.
    painter.drawImage(QRectF(exposed), shown, source);
    if (view_->marker_) {
      // The measuring point: a ring that reads on light and dark pictures alike.
      const QPointF at((view_->marker_->x() + 0.5) / sx, (view_->marker_->y() + 0.5) / sy);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setBrush(Qt::NoBrush);
      painter.setPen(QPen(Qt::black, 3));
      painter.drawEllipse(at, 5, 5);
      painter.setPen(QPen(Qt::white, 1));
      painter.drawEllipse(at, 5, 5);
    }
  }

 private:
  PreviewView* view_;
};

PreviewView::PreviewView(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  SetBackground(QColor(0x40, 0x40, 0x40));
  setMinimumSize(200, 150);
  // The scroll area is placed by PlaceBorder, not by a layout.
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("ScrollBox1"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setAlignment(Qt::AlignCenter);
  // Not resizable, so the control keeps the size that Relayout or StretchTo gives it and scroll
  // bars appear when it is larger than the box.
  scroll_->setWidgetResizable(false);
  scroll_->setBackgroundRole(QPalette::Window);
  // Neither the viewport nor the scroll area paints, so the scroll area's palette and the view's
  // background show around a small picture.
  scroll_->viewport()->setAutoFillBackground(false);
  scroll_->setAutoFillBackground(false);
  picture_ = new PictureControl(this);
  picture_->setObjectName(QStringLiteral("Image1"));
  // Zero size until the first picture; SetImage treats an empty size as a reason to lay out.
  picture_->resize(0, 0);
  scroll_->setWidget(picture_);
  // Both are filtered: the control for clicks on the picture, the viewport for clicks on the empty
  // area around it.
  picture_->installEventFilter(this);
  scroll_->viewport()->installEventFilter(this);
  scroll_->viewport()->setMouseTracking(true);
  notice_ = new QLabel(this);
  notice_->setAlignment(Qt::AlignCenter);
  notice_->setWordWrap(true);
  notice_->setStyleSheet(QStringLiteral("background: #fff6c0; color: black; padding: 12px; border: 1px solid #806000"));
  notice_->hide();
}

QWidget* PreviewView::Picture() const { return picture_; }

// A ratio of zero or less falls back to 1, as every division by it needs.
qreal PreviewView::Ratio() const { return devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0; }

void PreviewView::SetImage(QImage image) {
  // Compared before the move, which would leave the old size unknown.
  const bool resized = image.size() != image_.size();
  image_ = std::move(image);
  // A new picture drops any override.
  override_ = QImage();
  if (resized || picture_->size().isEmpty()) Relayout();
  picture_->update();
}

// A picture larger than the box starts at the middle of its overflow.
void PreviewView::Relayout() {
  // A 1600 x 1200 image at ratio 2 gives an 800 x 600 control, one image pixel per device pixel.
  const qreal ratio = Ratio();
  StretchTo(QSize(static_cast<int>(std::lround(image_.width() / ratio)),
                  static_cast<int>(std::lround(image_.height() / ratio))));
}

void PreviewView::StretchTo(QSize logical) {
  picture_->resize(logical);
  QScrollBar* h = scroll_->horizontalScrollBar();
  QScrollBar* v = scroll_->verticalScrollBar();
  // The middle of each scroll range: 0 to 400 gives 200, centring the overflow.
  h->setValue((h->minimum() + h->maximum()) / 2);
  v->setValue((v->minimum() + v->maximum()) / 2);
}

void PreviewView::SetOverride(QImage image) {
  override_ = std::move(image);
  picture_->update();
}

void PreviewView::ClearOverride() {
  override_ = QImage();
  picture_->update();
}

void PreviewView::ShowNotice(const QString& text) {
  notice_->setText(text);
  // The notice keeps 20 pixels clear on each side, but is never narrower than 200.
  notice_->setMaximumWidth(std::max(200, width() - 40));
  notice_->adjustSize();
  notice_->move((width() - notice_->width()) / 2, (height() - notice_->height()) / 2);
  notice_->show();
  notice_->raise();
}

void PreviewView::ClearNotice() { notice_->hide(); }

void PreviewView::SetMarker(std::optional<QPoint> picturePoint) {
  // PictureControl draws this point as a ring, converting it from picture to control pixels.
  marker_ = picturePoint;
  picture_->update();
}

void PreviewView::SetGrayBorder(bool on) {
  grayBorder_ = on;
  PlaceBorder();
}

void PreviewView::PlaceBorder() {
  // 4 % of the panel on each side.
  const int mx = grayBorder_ ? static_cast<int>(std::lround(8.0 / 200.0 * width())) : 0;
  const int my = grayBorder_ ? static_cast<int>(std::lround(8.0 / 200.0 * height())) : 0;
  scroll_->setGeometry(mx, my, width() - 2 * mx, height() - 2 * my);
  QPalette p = scroll_->palette();
  // With the border the scroll area is a darker shade of the view's colour, otherwise the same.
  p.setColor(QPalette::Window, grayBorder_ ? palette().color(QPalette::Window).darker(115) : palette().color(QPalette::Window));
  scroll_->setPalette(p);
}

void PreviewView::SetBackground(const QColor& colour) {
  QPalette p = palette();
  p.setColor(QPalette::Window, colour);
  setPalette(p);
  // The constructor calls this before scroll_ exists.
  if (scroll_) PlaceBorder();
}

QColor PreviewView::Background() const { return palette().color(QPalette::Window); }

QSize PreviewView::DeviceViewSize() const {
  const qreal ratio = Ratio();
  // A 400 x 300 box at ratio 2 reports 800 x 600.
  return QSize(static_cast<int>(std::lround(scroll_->width() * ratio)),
               static_cast<int>(std::lround(scroll_->height() * ratio)));
}

bool PreviewView::Panning() const { return panning_; }

bool PreviewView::ToPicture(QPoint widgetPoint, QPoint* picturePoint) const {
  const QImage& shown = image_;
  // No picture or a control without size gives no mapping.
  if (shown.isNull() || picture_->width() <= 0 || picture_->height() <= 0) return false;
  // A control 400 wide showing an 800-wide image maps widget x 100 to picture x 200.
  const int x = static_cast<int>(widgetPoint.x() * static_cast<double>(shown.width()) / picture_->width());
  const int y = static_cast<int>(widgetPoint.y() * static_cast<double>(shown.height()) / picture_->height());
  // The point is written even when outside, so callers still get coordinates beyond the edges.
  if (picturePoint) *picturePoint = QPoint(x, y);
  return x >= 0 && y >= 0 && x < shown.width() && y < shown.height();
}

void PreviewView::ScrollBy(QPoint delta) {
  // Subtracting makes the picture follow the hand: a drag to the right lowers the scroll value.
  scroll_->horizontalScrollBar()->setValue(scroll_->horizontalScrollBar()->value() - delta.x());
  scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->value() - delta.y());
}

void PreviewView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceBorder();
  const QSize device = DeviceViewSize();
  emit resized(device.width(), device.height());
}

bool PreviewView::eventFilter(QObject* watched, QEvent* event) {
  const bool onPicture = watched == picture_;
  // Objects other than the control and the viewport get the default handling.
  if (!onPicture && watched != scroll_->viewport()) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // Viewport positions are mapped into the control, so a click beside the picture gives a
      // point outside it.
      const QPoint local = onPicture ? mouse->position().toPoint()
                                     : picture_->mapFrom(scroll_->viewport(), mouse->position().toPoint());
      QPoint point;
      // Only events on the control itself count as inside, even if a viewport point maps onto the
      // picture.
      const bool inside = ToPicture(local, &point) && onPicture;
      if (event->type() == QEvent::MouseButtonPress) {
        // The right button drags a picture larger than the box.
        const bool scrollable = scroll_->horizontalScrollBar()->maximum() > 0 || scroll_->verticalScrollBar()->maximum() > 0;
        // Known before the press is reported, so that the window can switch to the hand.
        if (mouse->button() == Qt::RightButton && scrollable && (!canPan || canPan())) {
          panning_ = true;
          // Global positions, since scrolling moves the control under the cursor and its local
          // positions would shift with it.
          panLast_ = mouse->globalPosition().toPoint();
        }
        emit picturePressed(mouse->button(), point, mouse->modifiers(), inside);
      } else if (event->type() == QEvent::MouseButtonRelease) {
        // Releasing the right button always ends panning.
        if (mouse->button() == Qt::RightButton) panning_ = false;
        emit pictureReleased(mouse->button(), point);
      } else if (event->type() == QEvent::MouseButtonDblClick) {
        emit pictureDoubleClicked(point, inside);
      } else {
        if (panning_) {
          const QPoint now = mouse->globalPosition().toPoint();
          const QPoint delta = now - panLast_;
          // Moves below √2 pixels are jitter of the hand.
          if (delta.x() * delta.x() + delta.y() * delta.y() >= 2) {
            ScrollBy(delta);
            // The last point moves only after a scroll, so small moves add up until they pass the
            // threshold.
            panLast_ = now;
          }
        }
        emit pictureMoved(point, mouse->buttons(), inside);
      }
      // Every mouse event of the control and the viewport ends here, and the scroll area does not
      // handle it.
      return true;
    }
    default:
      return QWidget::eventFilter(watched, event);
  }
}

}  // namespace kv::ui
