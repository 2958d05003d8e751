#pragma once
// The helper's window "Bild scannen": the scanning devices, "Twain-Treiber starten" (opens the
// device's dialog), "Abbrechen" and "Info". The first picture the device delivers is handed to
// the editor and the window closes; the exit code is 1 until then, 0 after.
#include <QDialog>
#include <QStringList>
#include <memory>
#include <vector>

#include "scanner/SaneDevice.h"

class QListWidget;
class QPushButton;

namespace kvtwain {

class DeviceDialog;

// What the tests ask of the helper instead of clicks.
struct TestScript {
  QString device;           // select this device and scan with it
  QStringList options;      // "name=value", set in the device's dialog before the scan
  bool cancel = false;      // "Abbrechen" in the window
  bool active() const { return cancel || !device.isNull(); }
};

class TTwainForm : public QDialog {
  Q_OBJECT
 public:
  TTwainForm(unsigned long long ownerWindow, TestScript script, QWidget* parent = nullptr);
  ~TTwainForm() override;

  int ExitCode() const { return exitCode_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void StartDevice();
  void ShowInfo();
  void HandOver(const ScanPicture& picture);
  void Message(const QString& text, bool error);
  void RunTestScript();

  SaneLibrary sane_;  // declared first: ends after every device is closed
  std::vector<DeviceEntry> devices_;
  unsigned long long ownerWindow_;
  TestScript script_;
  QListWidget* list_ = nullptr;
  QPushButton* startButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QPushButton* infoButton_ = nullptr;
  DeviceDialog* dialog_ = nullptr;
  int exitCode_ = 1;
};

}  // namespace kvtwain
