// A preset file (kvp) as "importieren ..." reads it.
#include <cstdint>
#include <string_view>

#include "base/IniFile.h"
#include "filter/FilterList.h"
#include "presets/Presets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Any bytes become an INI store first.
  const kv::IniFile ini = kv::IniFile::FromText(std::string_view(reinterpret_cast<const char*>(data), size));
  kv::TFilterList presets;
  try {
    // A PresetFileError is ignored, so the menu items are still built from whatever the import
    // left in presets.
    kv::ImportPresets(ini, "fuzz.kvp", presets);
  } catch (const kv::PresetFileError&) {
  }
  (void)kv::PresetMenuItems(presets);
  return 0;
}
