#pragma once
// A small paint box for the hue strips of the spectral selection and of the toning: the engine's
// painter draws it, and the page that owns it handles the mouse.
#include <QWidget>
#include <functional>

namespace kv::ui {

class TStripBox : public QWidget {
  Q_OBJECT
 public:
  explicit TStripBox(std::function<void(QImage&)> paint, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {160, 24}; }

  std::function<void(QMouseEvent*)> onPress, onMove, onRelease;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void(QImage&)> paint_;
};

}  // namespace kv::ui
