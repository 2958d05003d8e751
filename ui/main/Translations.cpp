/*
 * Makes German the default locale and loads Qt's own "qtbase" translation from the Qt
 * installation's translations directory into the application.
 */
#include "ui/main/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace kv::ui {

bool InstallGermanTranslations(QCoreApplication& app) {
  const QLocale german(QLocale::German, QLocale::Germany);
  QLocale::setDefault(german);
  // Parented to the application so it lives as long as the application; on a failed load it is
  // deleted, and nothing is installed.
  auto* translator = new QTranslator(&app);
  // Looks for a "qtbase_" file for the German locale in Qt's translations directory; false means
  // no such file was loaded.
  if (!translator->load(german, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  return true;
}

}  // namespace kv::ui
