#pragma once
// Text drawing needs a QGuiApplication; one lives for the whole run (offscreen).
#include <QGuiApplication>
#include <cstdlib>

namespace kv::fuzz {

inline void EnsureGuiApp() {
  static QGuiApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    return new QGuiApplication(argc, argv);
  }();
  (void)app;
}

}  // namespace kv::fuzz
