// A filter set read from the [Settings] section of a file and written back.
#include <cstdint>
#include <string_view>

#include "base/IniFile.h"
#include "filter/FilterSetOps.h"
#include "filter/FilterText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kv::IniFile ini = kv::IniFile::FromText(std::string_view(reinterpret_cast<const char*>(data), size));
  kv::TFilterSet set = kv::DefaultFilterSet();
  try {
    kv::ReadFilterSet(ini.SectionLines("Settings"), set);
  } catch (const std::exception&) {
    return 0;
  }
  kv::IniFile out;
  kv::WriteFilterSet(set, out, "Settings", true);
  kv::TFilterSet again = kv::DefaultFilterSet();
  kv::ReadFilterSet(out.SectionLines("Settings"), again);
  return 0;
}
