#pragma once
// The view panel of the main window: the scroll box with the picture control, on the window's
// background, with an optional grey border. The picture control has the size of the reduced
// picture; one picture pixel is one device pixel (sharp on high-density screens). A picture
// larger than the scroll box scrolls; the right button drags it.
#include <QImage>
#include <QLabel>
#include <QPoint>
#include <QScrollArea>
#include <QWidget>
#include <functional>
#include <optional>

namespace kv::ui {

class PictureControl;

class PreviewView : public QWidget {
  Q_OBJECT
 public:
  explicit PreviewView(QWidget* parent = nullptr);
  // Shows a new picture; one of another size is sized and centred again.
  void SetImage(QImage image);
  const QImage& Image() const { return image_; }
  // Shows another picture of the same size in place of the preview until cleared (hold buttons).
  void SetOverride(QImage image);
  // Shows the current picture stretched to a new control size (logical pixels) until the picture
  // of that size arrives: a zoom step answers within a frame.
  void StretchTo(QSize logical);
  void ClearOverride();
  bool HasOverride() const { return !override_.isNull(); }
  // A text centred on the view until cleared (the hold buttons' refusal).
  void ShowNotice(const QString& text);
  void ClearNotice();
  // The measuring point's mark, in picture pixels; none when empty.
  void SetMarker(std::optional<QPoint> picturePoint);
  std::optional<QPoint> Marker() const { return marker_; }

  void SetGrayBorder(bool on);
  bool GrayBorder() const { return grayBorder_; }
  void SetBackground(const QColor& colour);
  QColor Background() const;
  // Size of the scroll box in device pixels: what fitting fills.
  QSize DeviceViewSize() const;
  QScrollArea* ScrollBox() const { return scroll_; }
  QWidget* Picture() const;
  // Right-button panning, for the key and mouse tables: true while a drag pans the picture.
  bool Panning() const;
  // A point of the view widget in picture (preview bitmap) pixels; false outside the picture.
  bool ToPicture(QPoint widgetPoint, QPoint* picturePoint) const;
  // Scrolls by a movement in logical pixels (panning).
  void ScrollBy(QPoint delta);
  // Whether a right-button press may start panning now (no pipette, filter or hand mode).
  std::function<bool()> canPan;

 signals:
  // The scroll box changed its size (device pixels).
  void resized(int width, int height);
  // Mouse on the picture, in picture pixels; `inside` is false on the empty view around it.
  void picturePressed(Qt::MouseButton button, QPoint point, Qt::KeyboardModifiers modifiers, bool inside);
  void pictureReleased(Qt::MouseButton button, QPoint point);
  void pictureMoved(QPoint point, Qt::MouseButtons buttons, bool inside);
  void pictureDoubleClicked(QPoint point, bool inside);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class PictureControl;
  void Relayout();
  void PlaceBorder();
  qreal Ratio() const;

  QScrollArea* scroll_ = nullptr;
  PictureControl* picture_ = nullptr;
  QLabel* notice_ = nullptr;
  QImage image_, override_;
  std::optional<QPoint> marker_;
  bool grayBorder_ = false;
  bool panning_ = false;
  QPoint panLast_;
};

}  // namespace kv::ui
