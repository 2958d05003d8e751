/*
 * A widget that repaints by filling a fresh image with the window colour and passing it to the
 * painter callback, and that forwards mouse press, move and release to the public callbacks only
 * when they are set and the widget is enabled.
 */
#include "ui/main/StripBox.h"

#include <QMouseEvent>
#include <QPainter>

namespace kv::ui {

TStripBox::TStripBox(std::function<void(QImage&)> paint, QWidget* parent) : QWidget(parent), paint_(std::move(paint)) {
  setMinimumHeight(24);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TStripBox::paintEvent(QPaintEvent*) {
  // A new image of the current widget size on each paint, so the painter never sees an old frame.
  QImage image(size(), QImage::Format_RGB32);
  image.fill(palette().window().color());
  if (paint_) paint_(image);
  QPainter(this).drawImage(0, 0, image);
}

void TStripBox::mousePressEvent(QMouseEvent* event) {
  if (onPress && isEnabled()) onPress(event);
}
void TStripBox::mouseMoveEvent(QMouseEvent* event) {
  if (onMove && isEnabled()) onMove(event);
}
void TStripBox::mouseReleaseEvent(QMouseEvent* event) {
  if (onRelease && isEnabled()) onRelease(event);
}

}  // namespace kv::ui
