#include <QApplication>
#include <QTimer>
#include <memory>

#include "files/Settings.h"
#include "ui/main/MainWindow.h"
#include "ui/main/Translations.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kelvano"));
  QApplication::setApplicationVersion(QStringLiteral(KV_VERSION));
  kv::ui::InstallGermanTranslations(app);
  kv::TSettingsFile settings(kv::DefaultSettingsLocation());
  kv::ui::MainWindow window(&settings);
  window.show();
  const QStringList args = QApplication::arguments();
  if (args.size() > 1) {
    const QString path = args.at(1);
    // Opened once the window is on screen and knows the size of its view.
    QTimer::singleShot(50, &window, [&window, path] { window.OpenPath(path); });
  }
  return QApplication::exec();
}
