#include "ui/main/ScanImport.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWidget>
#include <cmath>

#include "files/Clipboard.h"

namespace kv::ui {
namespace {

// The helper names one file; anything beyond this is not a name.
constexpr qsizetype kMaxHelperOutput = 64 * 1024;

int DotsPerInch(int pixelsPerMetre) {
  return pixelsPerMetre > 0 ? static_cast<int>(std::lrint(pixelsPerMetre / 39.370079)) : 0;
}

}  // namespace

ScanImport::ScanImport(QWidget* window, OpenFn open, ErrorFn showError)
    : QObject(window), window_(window), open_(std::move(open)), showError_(std::move(showError)) {
  program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kvTwain"));
  window_->installEventFilter(this);
}

ScanImport::~ScanImport() {
  if (process_) {
    process_->disconnect(this);
    process_->kill();
    process_->waitForFinished(3000);
  }
}

bool ScanImport::Start() {
  if (process_) return false;
  output_.clear();
  process_ = new QProcess(this);
  process_->setProgram(program);
  QStringList arguments = extraArguments;
  arguments << QStringLiteral("0x") +
                   QStringLiteral("%1").arg(static_cast<quint64>(window_->winId()) & 0xFFFFFFFFull, 8, 16, QLatin1Char('0')).toUpper();
  process_->setArguments(arguments);
  process_->setWorkingDirectory(QFileInfo(program).absolutePath());
  // The helper's messages go where the editor's go; its standard output carries the file name.
  process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  connect(process_, &QProcess::readyReadStandardOutput, this, [this] {
    const QByteArray more = process_->readAllStandardOutput();
    if (output_.size() < kMaxHelperOutput) output_.append(more.left(kMaxHelperOutput - output_.size()));
  });
  connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;  // the end is reported by finished
    const QString text = QStringLiteral("Das Scan-Programm \"%1\" lässt sich nicht starten:\n%2")
                             .arg(program, process_->errorString());
    Restore();
    if (showError_) showError_(text);
    emit finished(false);
  });
  connect(process_, &QProcess::finished, this, &ScanImport::HelperEnded);

  // The parameter dialogs step aside while the helper has the user's attention.
  hidden_.clear();
  for (QDialog* dialog : window_->findChildren<QDialog*>(Qt::FindDirectChildrenOnly))
    if (dialog->isVisible() && !dialog->isModal()) {
      hidden_.emplace_back(dialog);
      dialog->hide();
    }
  window_->setEnabled(false);
  process_->start();
  return true;
}

void ScanImport::Restore() {
  if (process_) {
    process_->disconnect(this);
    process_->deleteLater();
    process_ = nullptr;
  }
  window_->setEnabled(true);
  for (const QPointer<QDialog>& dialog : hidden_)
    if (dialog) dialog->show();
  hidden_.clear();
}

void ScanImport::HelperEnded(int exitCode, QProcess::ExitStatus status) {
  const QByteArray rest = process_->readAllStandardOutput();
  if (output_.size() < kMaxHelperOutput) output_.append(rest.left(kMaxHelperOutput - output_.size()));
  // Only a helper that ended by itself with code 0 has delivered; anything else leaves the
  // editor as it was, whatever the clipboard holds.
  Restore();
  if (status != QProcess::NormalExit || (exitCode & 0xFF) != 0) {
    emit finished(false);
    return;
  }
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  ScanHandOverResult handed =
      TakeHandedOverScan(std::string_view(output_.constData(), static_cast<size_t>(output_.size())),
                         folder.toStdString());
  if (!handed.scan) {
    if (!handed.error.empty() && showError_) showError_(QString::fromStdString(handed.error));
    emit finished(false);
    return;
  }
  HandedOverScan& scan = *handed.scan;
  // Also for pasting elsewhere: the helper's own clipboard ended with it.
  WriteClipboardPicture(scan.picture, DotsPerInch(scan.xPixelsPerMetre), DotsPerInch(scan.yPixelsPerMetre));
  const bool opened = open_ && open_(std::move(scan));
  emit finished(opened);
}

bool ScanImport::eventFilter(QObject* watched, QEvent* event) {
  // The window stays while the helper runs: it waits for the scan.
  if (watched == window_ && event->type() == QEvent::Close && process_) {
    event->ignore();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kv::ui
