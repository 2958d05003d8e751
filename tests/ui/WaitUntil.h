#pragma once
// Waits, by the clock and with the window's events going on, until `done` holds or `ms` have
// passed: a loaded machine may take seconds for a save, a render or a close.
#include <QApplication>
#include <QElapsedTimer>
#include <functional>

namespace kv::test {

inline void WaitUntil(const std::function<bool()>& done, int ms = 30000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace kv::test
