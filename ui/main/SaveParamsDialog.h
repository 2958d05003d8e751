#pragma once
#include <QDialog>

#include "files/SaveParams.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QSlider;

namespace kv::ui {

// "Parameter für das Speichern und Öffnen": shows the options on opening and gives them back on OK.
class TSaveParamsDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TSaveParamsDlg(const TSaveParams& params, QWidget* parent = nullptr);
  TSaveParams Params() const;

 private:
  void Show(const TSaveParams& p);

  QButtonGroup* format_ = nullptr;
  QSlider* quality_ = nullptr;
  QSlider* qualityWeb_ = nullptr;
  QSlider* maxKB_ = nullptr;
  QCheckBox* reduce_ = nullptr;
  QLineEdit* maxX_ = nullptr;
  QLineEdit* maxY_ = nullptr;
  QButtonGroup* sharpen_ = nullptr;
  QSlider* png_ = nullptr;
  QCheckBox* saveFilter_ = nullptr;
  QCheckBox* loadFilter_ = nullptr;
  QCheckBox* noReset_ = nullptr;
  QCheckBox* exif_ = nullptr;
  QCheckBox* exifWeb_ = nullptr;
  QButtonGroup* fileTime_ = nullptr;
  QCheckBox* withoutProc_ = nullptr;
  TSaveParams shown_;  // what Show put into the controls
};

}  // namespace kv::ui
