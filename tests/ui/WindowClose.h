#pragma once
// Closing the main window while the next picture is still being read only records the wish: the
// window closes, and writes its settings, when the read ends. Tests that read the settings of a
// closed window wait for that.
#include <gtest/gtest.h>

#include "WaitUntil.h"
#include "ui/main/MainWindow.h"

namespace kv::test {

inline void CloseAndWait(ui::MainWindow& window) {
  window.close();
  WaitUntil([&] { return !window.isVisible(); });
  EXPECT_FALSE(window.isVisible()) << "the window did not close";
}

}  // namespace kv::test
