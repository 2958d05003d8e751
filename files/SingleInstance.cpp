#include "files/SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <unistd.h>

namespace kv {

std::string DefaultInstanceSocketPath() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  // Without a runtime folder the name still carries the user, so two users never meet.
  if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
  return (folder + "/kelvano-instance-" + QString::number(::getuid())).toStdString();
}

std::string JoinArguments(const std::vector<std::string>& args) {
  std::string text;
  for (const auto& a : args) text += " " + a;
  return text;
}

TSingleInstance::TSingleInstance(std::string socketPath)
    : socketPath_(socketPath.empty() ? DefaultInstanceSocketPath() : std::move(socketPath)) {}

TSingleInstance::~TSingleInstance() = default;

bool TSingleInstance::Listen(std::function<void(const std::string&)> onHandOver) {
  const QString path = QString::fromStdString(socketPath_);
  {
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(500)) return false;  // another instance answers
  }
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(path)) {
    QLocalServer::removeServer(path);  // left by an instance that crashed
    if (!server_->listen(path)) {
      server_.reset();
      return false;
    }
  }
  onHandOver_ = std::move(onHandOver);
  connect(server_.get(), &QLocalServer::newConnection, this, &TSingleInstance::Accept);
  return true;
}

// A hand-over ends with a line feed; a connection without one (the probe of a starting
// instance) hands nothing over.
void TSingleInstance::Accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    auto finish = [this, socket] {
      const QByteArray bytes = socket->readAll();
      socket->deleteLater();
      if (!bytes.endsWith('\n')) return;
      std::string text = bytes.left(bytes.size() - 1).toStdString();
      if (!text.empty()) text.erase(0, 1);
      if (onHandOver_) onHandOver_(text);
    };
    if (socket->state() == QLocalSocket::ConnectedState) connect(socket, &QLocalSocket::disconnected, this, finish);
    else finish();
  }
}

bool TSingleInstance::HandOver(const std::vector<std::string>& args, int timeoutMs) const {
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(socketPath_));
  if (!socket.waitForConnected(timeoutMs)) return false;
  const std::string text = JoinArguments(args) + "\n";
  socket.write(text.data(), static_cast<qint64>(text.size()));
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
  return true;
}

}  // namespace kv
