// The two places of the settings file, from the platform.
#include <QStandardPaths>
#include <QString>
#include <system_error>

#include "files/Settings.h"

namespace kv {

SettingsLocation DefaultSettingsLocation() {
  SettingsLocation where;
  std::error_code ec;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) where.ProgramFolder = program.parent_path();
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  where.AppDataFolder = std::filesystem::path(data.toStdString()) / "Kelvano";
  return where;
}

}  // namespace kv
