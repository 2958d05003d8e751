#pragma once
// Text drawing needs a QGuiApplication. The regression run makes one on its stack in main; a
// libFuzzer campaign never returns to a main of its own, so its one is made at the first input
// and kept to the end (Qt cannot be torn down during static destruction).
#include <QGuiApplication>
#include <cstdlib>

namespace kv::fuzz {

inline void EnsureGuiApp() {
  if (QGuiApplication::instance()) return;
  static int argc = 1;
  static char name[] = "fuzz";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  [[maybe_unused]] static const auto* app = new QGuiApplication(argc, argv);
}

}  // namespace kv::fuzz
