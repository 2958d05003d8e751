#pragma once
// The program speaks German: Qt's own dialogs and key names too ("Abbrechen", "Strg+O").
class QCoreApplication;

namespace kv::ui {

// Loads Qt's German translations into the application; false when they are not installed.
bool InstallGermanTranslations(QCoreApplication& app);

}  // namespace kv::ui
