/*
 * Extends a horizontal QSlider with signals for when an adjustment ends and for how it began.
 * released fires once per adjustment: at the end of a drag, on release of a step key, or 500 ms
 * after the last wheel step. FlushWheel emits a pending wheel release at once. pressedWith reports
 * whether Shift was involved, and focus, double-click and Shift-release get their own signals.
 */
#include "ui/main/MouseTrackBar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace kv::ui {

// StrongFocus lets the slider take keyboard focus by both Tab and click, so the key handlers below
// receive keys.
TMouseTrackBar::TMouseTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setFocusPolicy(Qt::StrongFocus);
  wheelTimer_.setSingleShot(true);
  wheelTimer_.setInterval(500);
  connect(&wheelTimer_, &QTimer::timeout, this, &TMouseTrackBar::released);
  connect(this, &QSlider::sliderReleased, this, [this] {
    // Stopping the timer keeps a pending wheel release from firing a second released after the
    // drag's own.
    wheelTimer_.stop();
    emit released();
  });
}

// When no wheel burst is pending, nothing is emitted, so a caller can flush without producing an
// extra release.
void TMouseTrackBar::FlushWheel() {
  if (!wheelTimer_.isActive()) return;
  wheelTimer_.stop();
  emit released();
}

void TMouseTrackBar::mouseDoubleClickEvent(QMouseEvent* event) {
  QSlider::mouseDoubleClickEvent(event);
  emit doubleClicked();
}

void TMouseTrackBar::mousePressEvent(QMouseEvent* event) {
  // Emitted before the base class moves the handle, so listeners see the press before any value
  // change from the click.
  emit pressedWith(event->modifiers().testFlag(Qt::ShiftModifier));
  QSlider::mousePressEvent(event);
}

void TMouseTrackBar::keyPressEvent(QKeyEvent* event) {
  // Auto-repeats are skipped; pressing Shift itself always reports true, while any other key
  // reports the current Shift modifier.
  if (!event->isAutoRepeat() && event->key() != Qt::Key_Shift)
    emit pressedWith(event->modifiers().testFlag(Qt::ShiftModifier));
  else if (!event->isAutoRepeat() && event->key() == Qt::Key_Shift)
    emit pressedWith(true);
  QSlider::keyPressEvent(event);
}

void TMouseTrackBar::focusInEvent(QFocusEvent* event) {
  QSlider::focusInEvent(event);
  emit focused();
}

void TMouseTrackBar::keyReleaseEvent(QKeyEvent* event) {
  QSlider::keyReleaseEvent(event);
  if (event->key() == Qt::Key_Shift && !event->isAutoRepeat()) emit shiftReleased();
  switch (event->key()) {
    case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_Left: case Qt::Key_Right:
    case Qt::Key_Up: case Qt::Key_Down:
      if (!event->isAutoRepeat()) emit released();
      break;
    default:
      break;
  }
}

void TMouseTrackBar::wheelEvent(QWheelEvent* event) {
  QSlider::wheelEvent(event);
  // Each step restarts the single-shot timer, so released comes 500 ms after the last step of a
  // burst.
  wheelTimer_.start();  // a burst of wheel steps renders once, after the last
}

}  // namespace kv::ui
