#include <QApplication>
#include <QTimer>
#include <memory>

#include "files/Settings.h"
#include "files/SingleInstance.h"
#include "ui/main/MainWindow.h"
#include "ui/main/Translations.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kelvano"));
  QApplication::setApplicationVersion(QStringLiteral(KV_VERSION));
  kv::ui::InstallGermanTranslations(app);
  const QStringList args = QApplication::arguments();

  // "Nur eine Programm-Instanz zulassen": a second start hands its arguments to the first and
  // ends. The first instance always listens, so that the option works once it is switched on.
  const kv::SettingsLocation where = kv::DefaultSettingsLocation();
  kv::TSingleInstance instance;
  kv::ui::MainWindow* running = nullptr;
  const bool first = instance.Listen([&running](const kv::TSingleInstance::Arguments& handed) {
    if (running) running->HandOver(handed);
  });
  if (!first && kv::ReadOneInstance(where)) {
    std::vector<std::string> handed;
    for (qsizetype i = 1; i < args.size(); ++i) handed.push_back(args.at(i).toStdString());
    if (instance.HandOver(handed)) return 0;
  }

  kv::TSettingsFile settings(where);
  kv::ui::MainWindow window(&settings);
  running = &window;
  window.show();
  if (args.size() > 1) {
    const QString path = args.at(1);
    // Opened once the window is on screen and knows the size of its view.
    QTimer::singleShot(50, &window, [&window, path] { window.OpenPath(path); });
  }
  const int result = QApplication::exec();
  running = nullptr;
  return result;
}
