// kelvano-cli: the scripting face of the Kelvano core.
#include <iostream>
#include <string>
#include <vector>

#include "cli/Command.h"

namespace kv::cli {

std::span<const Command> Commands() {
  static const Command commands[] = {
      {"filterset", "Filter-Einstellung lesen und in Normalform ausgeben",
       "Aufruf: kelvano-cli filterset DATEI [--section NAME]\n"
       "\n"
       "Liest die Filter-Einstellung aus dem Abschnitt [Settings] (oder NAME) einer\n"
       "INI-Datei (Filterdatei .kvf, Preset-Datei .kvp, Kelvo.ini), ausgehend von der\n"
       "Standard-Einstellung, und gibt sie in der geschriebenen Form auf der\n"
       "Standardausgabe aus; mit Name, wenn der Abschnitt einen trägt.\n"
       "\n"
       "Optionen:\n"
       "  --section NAME   Abschnitt, der gelesen wird (Vorgabe: Settings)\n"
       "  --help           diese Hilfe\n"
       "\n"
       "Ein fehlerhafter Wert, eine fehlende Datei oder ein fehlender Abschnitt ergibt\n"
       "eine Zeile auf der Fehlerausgabe und den Rückgabewert 1.\n",
       RunFilterSet},
  };
  return commands;
}

namespace {

void PrintOverview(std::ostream& out) {
  out << "Aufruf: kelvano-cli BEFEHL [OPTIONEN]\n\nBefehle:\n";
  for (const auto& c : Commands()) out << "  " << c.name << std::string(12 - std::string(c.name).size(), ' ') << c.summary << "\n";
  out << "\n'kelvano-cli BEFEHL --help' beschreibt die Optionen eines Befehls.\n"
         "  --version   Versionsnummer\n";
}

int Main(const std::vector<std::string>& args) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    PrintOverview(args.empty() ? std::cerr : std::cout);
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "--version") {
    std::cout << "kelvano-cli " << KV_VERSION << "\n";
    return 0;
  }
  for (const auto& command : Commands()) {
    if (args[0] != command.name) continue;
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    for (const auto& a : rest)
      if (a == "--help" || a == "-h") {
        std::cout << command.help;
        return 0;
      }
    try {
      return command.run(rest);
    } catch (const UsageError& e) {
      std::cerr << "kelvano-cli " << command.name << ": " << e.what()
                << " (siehe kelvano-cli " << command.name << " --help)\n";
      return 2;
    } catch (const std::exception& e) {
      std::cerr << "kelvano-cli " << command.name << ": " << e.what() << "\n";
      return 1;
    }
  }
  std::cerr << "kelvano-cli: unbekannter Befehl " << args[0] << " (siehe kelvano-cli --help)\n";
  return 2;
}

}  // namespace
}  // namespace kv::cli

int main(int argc, char** argv) {
  return kv::cli::Main(std::vector<std::string>(argv + 1, argv + argc));
}
