#pragma once
// "Nur eine Programm-Instanz zulassen": the first instance listens on a local socket in the
// user's runtime folder that only the same user can open; a second start hands its joined
// arguments over and ends.
#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLocalServer;

namespace kv {

class TSingleInstance : public QObject {
  Q_OBJECT
 public:
  // `socketPath` empty: the user's runtime folder + "/kelvano-instance".
  explicit TSingleInstance(std::string socketPath = {});
  ~TSingleInstance() override;

  // Becomes the first instance: true when listening. False when another instance answers on the
  // socket. A socket left by a crashed instance is replaced. `onHandOver` runs on the event loop
  // with the text of a second start, its leading blank dropped.
  bool Listen(std::function<void(const std::string&)> onHandOver);
  // Hands the arguments over to the running instance; true when it took them.
  bool HandOver(const std::vector<std::string>& args, int timeoutMs = 3000) const;

  const std::string& SocketPath() const { return socketPath_; }

 private:
  void Accept();

  std::string socketPath_;
  std::unique_ptr<QLocalServer> server_;
  std::function<void(const std::string&)> onHandOver_;
};

// Every argument preceded by one blank.
std::string JoinArguments(const std::vector<std::string>& args);
std::string DefaultInstanceSocketPath();

}  // namespace kv
