#include <QApplication>

#include "ui/main/MainWindow.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kelvano"));
  QApplication::setApplicationVersion(QStringLiteral(KV_VERSION));
  kv::ui::MainWindow window;
  window.show();
  return QApplication::exec();
}
