// kelvano-cli: the scripting face of the Kelvano core.
#include <iostream>
#include <string>
#include <vector>

#include "cli/Command.h"

namespace kv::cli {

std::span<const Command> Commands() {
  // A function-local static is built once, and the returned span refers to it for the whole
  // program run.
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
      {"info", "Bildart, Größe, Auflösung, Orientierung und Exif-Angaben eines Bilds",
       "Aufruf: kelvano-cli info BILD\n"
       "\n"
       "Lädt ein JPEG-, BMP- oder PNG-Bild und gibt aus: Bildart, Größe (aufrecht gedreht),\n"
       "Auflösung in dpi, die Orientierung, wie sie in der Datei steht, ob Metadaten\n"
       "vorhanden sind, und jedes Feld des Exif-Berichts.\n"
       "\n"
       "Eine beschädigte, leere, falsch benannte oder fehlende Datei ergibt eine Zeile\n"
       "auf der Fehlerausgabe und den Rückgabewert 1.\n",
       RunInfo},
      {"render", "Bild mit einer Filterdatei bearbeiten und speichern",
       "Aufruf: kelvano-cli render BILD -o AUSGABE [--kvf DATEI] [--stage N] [--quality Q]\n"
       "                           [--web [--max-kb N]] [--greyscale]\n"
       "\n"
       "Lädt das Bild (aufrecht gedreht), wendet die Bildänderungen der Filterdatei\n"
       "(Bildgröße, Beschneiden, Drehen, Spiegeln, Negativ-Invertierung, Ausrichten,\n"
       "Perspektive, Stempel, Pinsel, Text, Verlauf) und dann die Filter-Einstellung\n"
       "aus ihrem Abschnitt [Settings] in voller Auflösung an und\n"
       "speichert wie \"Speichern\":\n"
       "Format nach der Endung von AUSGABE (.jpg, .bmp, .png), JPEG mit den Metadaten des\n"
       "Originals. Die Ausgabe entsteht vollständig oder gar nicht; das Original wird nie\n"
       "überschrieben.\n"
       "\n"
       "Optionen:\n"
       "  -o AUSGABE     Zieldatei\n"
       "  --kvf DATEI    Filterdatei; ohne sie wird das Bild unverändert neu gespeichert.\n"
       "                 Bildänderungen, die für ein anderes Bildformat gemacht wurden\n"
       "                 oder Abschnitte, die übergangen werden mussten (unbekannte\n"
       "                 Änderungsart), werden mit einer Meldung abgewiesen.\n"
       "  --stage N      letzte Stufe der Bildberechnung, 0 bis 10 (Vorgabe 10)\n"
       "  --quality Q    JPEG-Qualität 30 bis 100 (Vorgabe 97, mit --web 85)\n"
       "  --web          fürs Web speichern: ohne Metadaten\n"
       "  --max-kb N     mit --web: höchste Qualität, bei der die Datei höchstens N KB hat\n"
       "  --greyscale    als 8-Bit-Graustufenbild speichern\n",
       RunRender},
      {"probe", "Pixelwerte der Bildberechnung an einem Punkt",
       "Aufruf: kelvano-cli probe BILD X Y [--kvf DATEI] [--stage N]\n"
       "\n"
       "Gibt Rot, Grün und Blau (quadratischer Mittelwert über 5 x 5 Pixel) an der\n"
       "Stelle X, Y des aufrecht gedrehten Bilds aus, berechnet bis zur Stufe N\n"
       "(Vorgabe 10) mit der Filter-Einstellung der Filterdatei; X und Y gelten nach\n"
       "ihren Bildänderungen.\n",
       RunProbe},
      {"batch", "Stapel-Bearbeitung der Filterdateien eines Ordners",
       "Aufruf: kelvano-cli batch ORDNER [--mode 0|1|2] [--since DATUM] [--suffix S]\n"
       "                           [--format original|jpg|bmp|png|web|webmax]\n"
       "                           [--target ORDNER] [--move-to ORDNER] [--jobs N]\n"
       "                           [--shard K/N]\n"
       "\n"
       "Bearbeitet die Bilder, zu denen der Ordner Filterdateien enthält, mit deren\n"
       "Einstellungen und Bildänderungen und speichert sie wie \"Speichern\" (Qualitäten,\n"
       "Web-Grenzen und Metadaten aus Kelvo.ini, wenn vorhanden). Das Protokoll steht auf\n"
       "der Standardausgabe, eine Fortschrittszeile auf der Fehlerausgabe, wenn sie ein\n"
       "Terminal ist. Eine erledigte Stapel-Datei NAME_todo.kvf wird zu NAME.kvf mit\n"
       "SavedJPEG; ein abgebrochener Lauf wird durch erneuten Aufruf zu Ende geführt.\n"
       "\n"
       "Optionen:\n"
       "  --mode 0        alle unbearbeiteten Stapel-Dateien *_todo.kvf (Vorgabe)\n"
       "  --mode 1        alle kvf-Dateien, geändert ab DATUM (mit --since)\n"
       "  --mode 2        alle kvf-Dateien\n"
       "  --since DATUM   JJJJ-MM-TT, wählt Modus 1\n"
       "  --suffix S      Namenszusatz der bearbeiteten Bilder (Vorgabe _kv)\n"
       "  --format F      original (Vorgabe), jpg, bmp, png, web, webmax\n"
       "  --target DIR    Zielordner (Vorgabe: der Quellordner)\n"
       "  --move-to DIR   Originale und ihre Filterdateien danach dorthin verschieben\n"
       "  --jobs N        so viele Bilder gleichzeitig (Vorgabe: Zahl der Kerne)\n"
       "  --shard K/N     nur die Aufträge des Teils K von N (nach dem Bildnamen, auf\n"
       "                  jedem Rechner gleich): N Aufrufe auf einem gemeinsamen Ordner\n"
       "                  bearbeiten jedes Bild genau einmal\n"
       "\n"
       "Rückgabewert 0, wenn jedes Bild bearbeitet wurde, sonst 1; Strg+C beendet den\n"
       "Lauf nach den Bildern, die gerade gespeichert werden.\n",
       RunBatch},
  };
  return commands;
}

namespace {

void PrintOverview(std::ostream& out) {
  out << "Aufruf: kelvano-cli BEFEHL [OPTIONEN]\n\nBefehle:\n";
  // Each name is padded to 12 columns so the summaries line up. For example, "filterset" (9
  // characters) gets 3 spaces.
  for (const auto& c : Commands()) out << "  " << c.name << std::string(12 - std::string(c.name).size(), ' ') << c.summary << "\n";
  out << "\n'kelvano-cli BEFEHL --help' beschreibt die Optionen eines Befehls.\n"
         "  --version   Versionsnummer\n";
}

int Main(const std::vector<std::string>& args) {
  // With no arguments the overview goes to standard error with exit code 2, as a usage error. An
  // explicit --help or -h prints it to standard output with exit code 0.
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    PrintOverview(args.empty() ? std::cerr : std::cout);
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "--version") {
    // KV_VERSION is not defined in this file and must be supplied when the program is built.
    std::cout << "kelvano-cli " << KV_VERSION << "\n";
    return 0;
  }
  for (const auto& command : Commands()) {
    // Commands are matched by exact name, in table order.
    if (args[0] != command.name) continue;
    // The command name is stripped, so each run function sees only its own options.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    // --help or -h anywhere after the command wins before parsing, even in the place of an option
    // value: "filterset x --section --help" prints help.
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
  // Reached only when no table entry matched the first argument.
  std::cerr << "kelvano-cli: unbekannter Befehl " << args[0] << " (siehe kelvano-cli --help)\n";
  return 2;
}

}  // namespace
}  // namespace kv::cli

int main(int argc, char** argv) {
  // argv[0], the program's own name, is dropped, so Main sees the command name first.
  return kv::cli::Main(std::vector<std::string>(argv + 1, argv + argc));
}
