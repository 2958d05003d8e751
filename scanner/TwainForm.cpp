/*
 * A dialog that lists the attached SANE devices, opens the chosen one in a DeviceDialog and hands
 * the first scanned picture to the calling program. The picture is written to a file, and the
 * file's path is printed as a line on stdout. Once a handover succeeds, exitCode_ is 0 and later
 * pictures are ignored. A TestScript can drive the same path: it selects a device, sets options as
 * text and starts the scan, while messages go to stderr and end the run.
 */
#include "scanner/TwainForm.h"

#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <cstdio>

#include "scanner/DeviceDialog.h"
#include "scanner/HandOver.h"

namespace kvtwain {

TTwainForm::TTwainForm(unsigned long long ownerWindow, TestScript script, QWidget* parent)
    : QDialog(parent), ownerWindow_(ownerWindow), script_(std::move(script)) {
  setWindowTitle(QStringLiteral("Bild scannen"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Vorhandene Geräte:"), this));
  list_ = new QListWidget(this);
  layout->addWidget(list_, 1);
  auto* buttons = new QHBoxLayout;
  startButton_ = new QPushButton(QStringLiteral("Twain-Treiber starten"), this);
  startButton_->setDefault(true);
  cancelButton_ = new QPushButton(QStringLiteral("Abbrechen"), this);
  infoButton_ = new QPushButton(QStringLiteral("Info"), this);
  buttons->addWidget(startButton_);
  buttons->addWidget(cancelButton_);
  buttons->addStretch(1);
  buttons->addWidget(infoButton_);
  layout->addLayout(buttons);
  // A dialog window of fixed size, as the device list needs no more room.
  setFixedSize(420, 260);

  connect(startButton_, &QPushButton::clicked, this, &TTwainForm::StartDevice);
  connect(list_, &QListWidget::itemDoubleClicked, this, &TTwainForm::StartDevice);
  connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
  connect(infoButton_, &QPushButton::clicked, this, &TTwainForm::ShowInfo);

  if (!sane_.Available()) {
    // Deferred to the event loop, so the box appears once the dialog runs instead of inside the
    // constructor.
    QTimer::singleShot(0, this, [this] { Message(QStringLiteral("Kein Twain-Treiber gefunden"), true); });
  } else {
    std::string error;
    devices_ = sane_.Devices(error);
    for (const DeviceEntry& d : devices_) {
      auto* item = new QListWidgetItem(QString::fromStdString(d.Label()), list_);
      // The device name, not the label, identifies an entry for Open and for the test script.
      item->setData(Qt::UserRole, QString::fromStdString(d.name));
    }
    if (list_->count() > 0) list_->setCurrentRow(0);
    // `error` is captured by value because the lambda runs after this local is gone.
    if (!error.empty()) QTimer::singleShot(0, this, [this, error] { Message(QString::fromStdString(error), true); });
  }
  if (script_.active()) QTimer::singleShot(0, this, &TTwainForm::RunTestScript);
}

TTwainForm::~TTwainForm() {
  // Devices close before the library ends (children would outlive the members).
  qDeleteAll(findChildren<DeviceDialog*>());
}

void TTwainForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The waiting editor stays behind this window: the window manager keeps a transient window
  // above its parent. Only X11 window ids can be adopted.
  if (ownerWindow_ != 0 && QGuiApplication::platformName() == QLatin1String("xcb") && windowHandle() &&
      !windowHandle()->transientParent()) {
    // The transientParent check keeps this to the first show, so the owner window is wrapped only
    // once.
    if (QWindow* owner = QWindow::fromWinId(static_cast<WId>(ownerWindow_))) {
      owner->setParent(nullptr);
      windowHandle()->setTransientParent(owner);
    }
  }
}

void TTwainForm::StartDevice() {
  // Only one device is open at a time; a further start brings its dialog forward.
  if (dialog_) {
    dialog_->raise();
    return;
  }
  QListWidgetItem* item = list_->currentItem();
  // A current item can exist without being selected, for example after the script clears the
  // selection.
  if (!item || !item->isSelected()) {
    Message(QStringLiteral("Es wurde kein Gerät gefunden."), true);
    return;
  }
  std::string error;
  std::unique_ptr<SaneDevice> device = SaneDevice::Open(sane_, item->data(Qt::UserRole).toString().toStdString(), error);
  if (!device) {
    Message(QString::fromStdString(error), true);
    return;
  }
  // The dialog takes ownership of the device, and its error texts go through Message so scripted
  // runs see them too.
  dialog_ = new DeviceDialog(std::move(device), [this](const QString& text) { Message(text, true); }, this);
  connect(dialog_, &DeviceDialog::scanned, this, [this](std::shared_ptr<ScanPicture> picture) { HandOver(*picture); });
  connect(dialog_, &QDialog::finished, this, [this] {
    // Closing the device's dialog closes the device; another one may be chosen.
    dialog_->deleteLater();
    dialog_ = nullptr;
  });
  dialog_->open();
}

void TTwainForm::HandOver(const ScanPicture& picture) {
  if (exitCode_ == 0) return;  // only the first picture is taken
  const HandOverFile file = WriteHandOverFile(picture, HandOverFolder());
  if (file.path.isEmpty()) {
    Message(file.error, true);
    return;
  }
  // One newline-terminated path in the local 8-bit encoding; the caller reads it from stdout.
  const QByteArray line = file.path.toLocal8Bit() + '\n';
  if (std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout) != static_cast<size_t>(line.size()) ||
      std::fflush(stdout) != 0) {
    // The file is removed when its path could not be delivered.
    QFile::remove(file.path);
    Message(QStringLiteral("Der Scan lässt sich nicht an das Hauptprogramm übergeben."), true);
    return;
  }
  exitCode_ = 0;
  if (dialog_) dialog_->hide();
  // A moment for the device to settle before the program ends.
  QTimer::singleShot(200, this, [this] { done(QDialog::Accepted); });
}

void TTwainForm::ShowInfo() {
  const QString text = QStringLiteral("kvTwain 1.0\nScannen über SANE %1\n\nHilfsprogramm von Kelvano: übergibt den ersten "
                                      "Scan des gewählten Geräts an das Hauptprogramm.")
                           .arg(QString::fromStdString(sane_.Version()));
  Message(text, false);
}

void TTwainForm::Message(const QString& text, bool error) {
  if (script_.active()) {
    // Tests read the messages; a message ends a scripted run as a user would give up.
    std::fprintf(stderr, "kvTwain: %s\n", text.toLocal8Bit().constData());
    // The run ends as rejected unless a picture was already handed over, so a later message cannot
    // override a success.
    if (exitCode_ != 0) QTimer::singleShot(0, this, [this] { done(QDialog::Rejected); });
    return;
  }
  // The box is parented to the visible device dialog so that it appears above it.
  QWidget* parent = dialog_ && dialog_->isVisible() ? static_cast<QWidget*>(dialog_) : this;
  if (error) QMessageBox::critical(parent, QStringLiteral("Bild scannen"), text);
  else QMessageBox::information(parent, QStringLiteral("Bild scannen"), text);
}

void TTwainForm::RunTestScript() {
  if (script_.cancel) {
    cancelButton_->click();
    return;
  }
  list_->clearSelection();
  // When no entry matches, nothing is selected and StartDevice reports a message, which ends the
  // run; when several match, the last one is chosen.
  for (int i = 0; i < list_->count(); ++i)
    if (list_->item(i)->data(Qt::UserRole).toString() == script_.device) {
      list_->setCurrentRow(i);
      list_->item(i)->setSelected(true);
    }
  startButton_->click();
  if (!dialog_) return;
  for (const QString& assignment : script_.options) {
    // Split at the first '=': "resolution=300" gives name "resolution" and value "300". eq <= 0
    // rejects a missing '=' or an empty name, and the first failure stops the run before scanning.
    const qsizetype eq = assignment.indexOf(QLatin1Char('='));
    if (eq <= 0 || !dialog_->SetOptionText(assignment.left(eq), assignment.mid(eq + 1))) {
      Message(QStringLiteral("Option nicht einstellbar: ") + assignment, true);
      return;
    }
  }
  dialog_->StartScan();
}

}  // namespace kvtwain
