#pragma once
// The dialog "Schärfen / Glätten / CA": sharpening, smoothing and the chromatic aberration, with
// a piece of the full-resolution picture at 100 % and 400 % processed by these operations. Its
// strength slider shares the engine field with the page "Schärfen/CA".
#include <QDialog>
#include <QPoint>

class QCheckBox;
class QLabel;

namespace kv::ui {

class TControlColumn;

class TSharpenDialog : public QDialog {
  Q_OBJECT
 public:
  TSharpenDialog(TControlColumn& column, QWidget* parent);
  // Renders the two views again (after a change, a release, a new picture).
  void RefreshCrop();
  // The point of the full-resolution picture the views show (its centre at first).
  void SetCropCentre(QPoint centre);
  QPoint CropCentre() const { return centre_; }
  const QImage& View100() const { return view100_; }
  bool CALinked() const { return caLinked_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TControlColumn& column_;
  QLabel* crop100_ = nullptr;
  QLabel* crop400_ = nullptr;
  QCheckBox* emphasisOn_ = nullptr;
  QPoint centre_{-1, -1};
  bool caLinked_ = false;
  QImage view100_;
};

}  // namespace kv::ui
