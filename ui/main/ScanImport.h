#pragma once
// "Scannen und einfügen ...": starts the scanner helper kvTwain from the program's folder with
// the window's id, keeps the window disabled (its parameter dialogs hidden) while the helper
// runs, the event loop going on, and opens the handed-over scan as the new picture "Scan.jpg"
// with its resolution. The scan is also put on the clipboard, which the editor keeps alive.
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QStringList>
#include <functional>
#include <vector>

#include "files/ScanHandOver.h"

class QDialog;
class QWidget;

namespace kv::ui {

class ScanImport : public QObject {
  Q_OBJECT
 public:
  using OpenFn = std::function<bool(HandedOverScan scan)>;
  using ErrorFn = std::function<void(const QString&)>;
  ScanImport(QWidget* window, OpenFn open, ErrorFn showError);
  ~ScanImport() override;

  // The helper beside the program, and what tests add to its arguments.
  QString program;
  QStringList extraArguments;

  // False when a scan already runs. A helper that cannot be started shows the system's error.
  bool Start();
  bool Running() const { return process_ != nullptr; }

 signals:
  // The helper has ended (or could not start); `opened` when a scan became the picture.
  void finished(bool opened);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The helper is gone: the window is enabled and its dialogs come back.
  void Restore();
  void HelperEnded(int exitCode, QProcess::ExitStatus status);

  QWidget* window_;
  OpenFn open_;
  ErrorFn showError_;
  QProcess* process_ = nullptr;
  QByteArray output_;
  std::vector<QPointer<QDialog>> hidden_;
};

}  // namespace kv::ui
