#include <gtest/gtest.h>

#include <QApplication>

#include "ui/main/MainWindow.h"

namespace {

TEST(MainWindow, OpensTitledKelvano) {
  int argc = 1;
  char name[] = "ui_tests";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  kv::ui::MainWindow window;
  window.show();
  QApplication::processEvents();
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Kelvano"));
  EXPECT_TRUE(window.isVisible());
}

}  // namespace
