#pragma once
// The device's dialog: SANE drivers bring none of their own, so it is built from the options the
// device reports (mode, resolution, scan area and whatever else the driver offers, with their
// limits), grouped as the driver groups them. "Scannen" runs the scan on a worker thread with a
// progress bar; "Abbrechen" stops a running scan, or closes the dialog.
#include <QDialog>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "scanner/SaneDevice.h"

class QDialogButtonBox;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QWidget;

namespace kvtwain {

class DeviceDialog : public QDialog {
  Q_OBJECT
 public:
  using Messenger = std::function<void(const QString&)>;
  DeviceDialog(std::unique_ptr<SaneDevice> device, Messenger showError, QWidget* parent);
  ~DeviceDialog() override;

  // Sets an option as the user would through its control (by the option's SANE name); false
  // when there is no such option or the text does not fit it.
  bool SetOptionText(const QString& name, const QString& text);
  void StartScan();
  bool Scanning() const { return worker_.joinable(); }

 signals:
  // The first picture of the device; the dialog stays open until the receiver closes it.
  void scanned(std::shared_ptr<ScanPicture> picture);

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildOptions();
  QWidget* ControlFor(const OptionInfo& option);
  void Apply(int index, const OptionValue& value);
  void Press(int index);
  void ScanDone(ScanResult result);
  void SetScanning(bool scanning);
  void StopWorker();

  std::unique_ptr<SaneDevice> device_;
  Messenger showError_;
  QScrollArea* scroll_ = nullptr;
  std::map<std::string, QWidget*> controls_;  // by option name, for SetOptionText
  QProgressBar* progress_ = nullptr;
  QPushButton* scanButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  std::thread worker_;
  bool rebuildPending_ = false;
};

}  // namespace kvtwain
