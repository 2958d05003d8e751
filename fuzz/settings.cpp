// The settings file as the editor reads it at start, and written back.
#include <cstdint>
#include <string_view>

#include "base/IniFile.h"
#include "files/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kv::IniFile ini = kv::IniFile::FromText(std::string_view(reinterpret_cast<const char*>(data), size));
  kv::TSettings settings;
  std::vector<std::string> problems;
  kv::ApplySettings(ini, settings, problems);
  kv::IniFile out;
  kv::StoreSettings(settings, out, true);
  return 0;
}
