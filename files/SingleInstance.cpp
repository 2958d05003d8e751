/*
 * Lets one instance own a per-user local socket and later starts pass their arguments to it.
 * Listen probes the socket and then serves it. Accept collects each connection's bytes until the
 * peer disconnects, decodes them with DecodeHandOver and calls the stored callback. HandOver is
 * the sending side: it connects, writes EncodeHandOver's bytes and disconnects, and that
 * disconnect tells Accept the message is complete.
 */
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
  // The user id is appended in both cases, e.g. uid 1000 gives "<folder>/kelvano-instance-1000".
  return (folder + "/kelvano-instance-" + QString::number(::getuid())).toStdString();
}

namespace {
// A command line is far below this; a larger message is not a hand-over.
constexpr qint64 kMaxHandOverBytes = 1 << 20;
}  // namespace

// Each argument is followed by a NUL and the whole message by one line feed: {"a b", "c"} becomes
// "a b\0c\0\n", and no arguments give just "\n".
std::string EncodeHandOver(const std::vector<std::string>& args) {
  std::string bytes;
  for (const auto& a : args) {
    bytes += a;
    bytes += '\0';
  }
  return bytes + "\n";
}

// Rejects empty, unterminated or oversized input and any trailing piece without its NUL; "\n"
// alone decodes to an empty list, not nullopt.
std::optional<std::vector<std::string>> DecodeHandOver(std::string_view bytes) {
  if (bytes.empty() || bytes.back() != '\n' || bytes.size() > static_cast<size_t>(kMaxHandOverBytes))
    return std::nullopt;
  bytes.remove_suffix(1);
  std::vector<std::string> args;
  while (!bytes.empty()) {
    const size_t end = bytes.find('\0');
    if (end == std::string_view::npos) return std::nullopt;  // cut off
    args.emplace_back(bytes.substr(0, end));
    bytes.remove_prefix(end + 1);
  }
  return args;
}

TSingleInstance::TSingleInstance(std::string socketPath)
    : socketPath_(socketPath.empty() ? DefaultInstanceSocketPath() : std::move(socketPath)) {}

TSingleInstance::~TSingleInstance() = default;

bool TSingleInstance::Listen(std::function<void(const Arguments&)> onHandOver) {
  const QString path = QString::fromStdString(socketPath_);
  {
    QLocalSocket probe;
    probe.connectToServer(path);
    // A successful connect means a live server; the probe then closes without sending, which
    // Accept ignores.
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
    // Reading one byte past the limit lets DecodeHandOver see an oversized message as too long.
    socket->setReadBufferSize(kMaxHandOverBytes + 1);
    auto finish = [this, socket] {
      const QByteArray bytes = socket->read(kMaxHandOverBytes + 1);
      socket->deleteLater();
      const auto args = DecodeHandOver(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
      if (args && onHandOver_) onHandOver_(*args);
    };
    // A socket that has already disconnected has all its bytes buffered and is read at once;
    // otherwise reading waits for the sender's disconnect.
    if (socket->state() == QLocalSocket::ConnectedState) connect(socket, &QLocalSocket::disconnected, this, finish);
    else finish();
  }
}

bool TSingleInstance::HandOver(const Arguments& args, int timeoutMs) const {
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(socketPath_));
  if (!socket.waitForConnected(timeoutMs)) return false;
  const std::string text = EncodeHandOver(args);
  socket.write(text.data(), static_cast<qint64>(text.size()));
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
  return true;
}

}  // namespace kv
