// The INI store behind every text file: reading, looking up, writing back and reading again.
#include <cstdint>
#include <string_view>

#include "base/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kv::IniFile ini = kv::IniFile::FromText(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const auto& section : ini.Sections()) {
    for (const auto& line : ini.SectionLines(section)) (void)ini.Read(section, line.key);
  }
  kv::IniFile again = kv::IniFile::FromText(ini.ToText());
  again.Write("Info", "Key", "Value");
  again.EraseSection("Settings");
  (void)again.ToText();
  return 0;
}
