#pragma once
#include <QSlider>
#include <QTimer>

namespace kv::ui {

// The slider of every parameter: a horizontal slider that reports double clicks and tells when
// the user lets go (mouse up, arrow or page keys up, 500 ms after the last wheel step), which is
// when the preview renders. It also tells presses (with or without Shift), the release of Shift
// and gaining the focus, which link sliders into chains.
class TMouseTrackBar : public QSlider {
  Q_OBJECT
 public:
  explicit TMouseTrackBar(QWidget* parent = nullptr);
  // A wheel burst still waiting for its render renders now.
  void FlushWheel();
  bool WheelPending() const { return wheelTimer_.isActive(); }

 signals:
  void doubleClicked();
  void released();
  void pressedWith(bool shift);
  void shiftReleased();
  void focused();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  QTimer wheelTimer_;
};

}  // namespace kv::ui
