#pragma once
// "Bildschirmlupe Einstellungen": the size of the loupe's picture area in steps of 10 pixels, and
// how the loupe is worked.
#include <QDialog>

class QLabel;
class QSlider;

namespace kv::ui {

class TLoupeParamsDlg : public QDialog {
  Q_OBJECT
 public:
  TLoupeParamsDlg(int viewWidth, int viewHeight, QWidget* parent = nullptr);
  QSlider* WidthTrackBar() const { return width_; }
  QSlider* HeightTrackBar() const { return height_; }
  // The chosen size in pixels: the positions times 10.
  int ViewWidth() const;
  int ViewHeight() const;
  // The fixed lines that tell how the loupe is worked.
  static QStringList OperationLines();

 private:
  QSlider* width_ = nullptr;
  QSlider* height_ = nullptr;
  QLabel* widthLabel_ = nullptr;
  QLabel* heightLabel_ = nullptr;
};

}  // namespace kv::ui
