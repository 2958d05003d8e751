#pragma once
// The panel "Bild verkleinern oder vergrößern": the new long and short side in pixels, % or cm,
// the resolution the saved file records, and the resize change it makes.
#include <QDialog>
#include <functional>
#include <memory>

#include "geometry/FormScaling.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace kv::ui {

class ResizePanel : public QDialog {
  Q_OBJECT
 public:
  struct Callbacks {
    std::function<void(const QString&)> message;                  // an input error, after the beep
    std::function<bool(std::unique_ptr<TFormScaling>)> resize;  // "Größe ändern" made a change
  };
  // `dpi` 0: the picture has no resolution; 300 is used until "dpi festlegen" is pressed.
  ResizePanel(int width, int height, int dpi, Callbacks callbacks, QWidget* parent);

  QComboBox* LongSide() const { return long_; }
  QLineEdit* ShortSide() const { return short_; }
  QCheckBox* KeepRatio() const { return keepRatio_; }
  QSpinBox* Resolution() const { return dpi_; }
  QPushButton* SetDpiButton() const { return setDpi_; }
  QPushButton* ResizeButton() const { return resize_; }
  QString NewSizeText() const;
  QString NewSizeCmText() const;
  // "Größe ändern" (also Enter in either field).
  void Commit();

 private:
  void Linked(const QString& edited, bool fromLong);
  void Recompute();
  void DpiLeft();
  void UseDpi();
  bool DpiGiven() const;

  int width_, height_;
  Callbacks callbacks_;
  QComboBox* long_ = nullptr;
  QLineEdit* short_ = nullptr;
  QCheckBox* keepRatio_ = nullptr;
  QSpinBox* dpi_ = nullptr;
  QPushButton* setDpi_ = nullptr;
  QPushButton* resize_ = nullptr;
  QLabel* currentCm_ = nullptr;
  QLabel* newSize_ = nullptr;
  QLabel* newAt_ = nullptr;
  QLabel* newCm_ = nullptr;
  bool linking_ = false;
};

}  // namespace kv::ui
