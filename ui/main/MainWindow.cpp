#include "ui/main/MainWindow.h"

namespace kv::ui {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("Kelvano"));
  resize(1200, 800);
}

}  // namespace kv::ui
