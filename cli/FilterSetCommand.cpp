// kelvano-cli filterset: reads a filter set from an INI-style file and prints its written form.
#include <iostream>

#include "base/IniFile.h"
#include "cli/Command.h"
#include "filter/FilterText.h"

namespace kv::cli {

int RunFilterSet(const std::vector<std::string>& args) {
  std::string path;
  // The default section matches the one named in the help text.
  std::string section = "Settings";
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--section") {
      // The name must follow as a separate argument, otherwise the option is refused.
      if (i + 1 >= args.size()) throw UsageError("--section braucht einen Namen");
      section = args[++i];
    } else if (args[i].starts_with("--")) {
      throw UsageError("unbekannte Option " + args[i]);
    } else if (path.empty()) {
      path = args[i];
    } else {
      throw UsageError("mehr als eine Datei angegeben");
    }
  }
  if (path.empty()) throw UsageError("keine Datei angegeben");

  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec))
    throw CommandError("Datei nicht gefunden: " + path);
  IniFile file;
  try {
    file = IniFile::Load(path);
  } catch (const IniError& e) {
    throw CommandError(e.what());
  }
  if (!file.HasSection(section))
    throw CommandError("Abschnitt [" + section + "] fehlt in " + path);

  const auto lines = file.SectionLines(section);
  TFilterSet set;
  try {
    ReadFilterSet(lines, set);
  } catch (const FilterConversionError& e) {
    throw CommandError(std::string(e.what()) + " in [" + section + "] von " + path);
  }
  bool named = false;
  // Set when any line of the section has the key Name (case ignored) with a non-empty value.
  // WriteFilterSet then includes the name in its output.
  for (const auto& line : lines) named = named || (EqualsIgnoreCase(line.key, "Name") && !line.value.empty());

  IniFile out;
  WriteFilterSet(set, out, section, named);
  std::cout << out.ToText();
  return 0;
}

}  // namespace kv::cli
