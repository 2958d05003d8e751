#pragma once
// "Nur eine Programm-Instanz zulassen": the first instance listens on a local socket in the
// user's runtime folder that only the same user can open; a second start hands its arguments
// over and ends. Each argument travels whole (ended by a NUL byte, which no path holds), so that
// names with blanks and several files arrive as they were given.
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QLocalServer;

namespace kv {

class TSingleInstance : public QObject {
  Q_OBJECT
 public:
  // `socketPath` empty: the user's runtime folder + "/kelvano-instance".
  explicit TSingleInstance(std::string socketPath = {});
  ~TSingleInstance() override;

  using Arguments = std::vector<std::string>;
  // Becomes the first instance: true when listening. False when another instance answers on the
  // socket. A socket left by a crashed instance is replaced. `onHandOver` runs on the event loop
  // with the arguments of a second start.
  bool Listen(std::function<void(const Arguments&)> onHandOver);
  // Hands the arguments over to the running instance; true when it took them.
  bool HandOver(const Arguments& args, int timeoutMs = 3000) const;

  const std::string& SocketPath() const { return socketPath_; }

 private:
  void Accept();

  std::string socketPath_;
  std::unique_ptr<QLocalServer> server_;
  std::function<void(const Arguments&)> onHandOver_;
};

// The bytes of a hand-over and back; nullopt for a message that is not a whole hand-over.
std::string EncodeHandOver(const std::vector<std::string>& args);
std::optional<std::vector<std::string>> DecodeHandOver(std::string_view bytes);
std::string DefaultInstanceSocketPath();

}  // namespace kv
