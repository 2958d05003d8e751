#pragma once
#include <QDialog>
#include <functional>

#include "files/PageOptions.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace kv::ui {

// "Optionale Seiteneinstellungen": the page the finished picture is placed on (ratio, colour,
// border, position, scaling), with sketches that follow every change. `PlaceOnPage` is the
// caller's business and passes through unchanged.
class TPageOptionsDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TPageOptionsDlg(const PageOptions& options, QWidget* parent = nullptr);
  // The options as the controls hold them (OK stores exactly this).
  PageOptions Options() const;

  // Tests answer the colour dialog and see the error instead of a message box.
  std::function<bool(uint32_t& color)> chooseColor;
  std::function<void(const QString&)> showError;

  // The sketches as drawn now: one picture wider and one taller than the inner area, or one for
  // "beschneiden".
  QImage Sketch(bool widePicture) const;
  QLabel* SketchLabel(int index) const { return sketch_[index]; }

  void accept() override;

 private:
  void Load(const PageOptions& options);
  void UpdateSketches();
  void ShowColor();

  PageOptions options_;
  QLineEdit* width_ = nullptr;
  QLineEdit* height_ = nullptr;
  QSpinBox* border_ = nullptr;
  QPushButton* color_ = nullptr;
  QButtonGroup* scale_ = nullptr;
  QSpinBox* longSide_ = nullptr;
  QButtonGroup* position_ = nullptr;
  QLabel* sketch_[2] = {nullptr, nullptr};
  QLabel* or_ = nullptr;
  QLabel* cropNote_ = nullptr;
};

}  // namespace kv::ui
