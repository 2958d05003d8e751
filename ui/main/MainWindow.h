#pragma once
#include <QMainWindow>

namespace kv::ui {

// The editor's main window.
class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);
};

}  // namespace kv::ui
