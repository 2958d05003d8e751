/*
 * Keeps the list of filter presets: creating, captioning, applying, reordering, renaming and
 * deleting them, and moving them to and from ini files. A preset is a TFilterSet whose Complete
 * flag records whether it was saved with every category. Files written by ExportPresets carry a
 * FilterPresetCount and one numbered section per preset, which ImportPresets reads back. The
 * built-in brush presets are parsed from embedded text on first use.
 */
#include "presets/Presets.h"

#include <algorithm>
#include <sstream>

#include "base/IniFile.h"
#include "base/NumberText.h"
#include "filter/FilterText.h"

namespace kv {

namespace {

std::string Version2() {
  const std::string v = KV_VERSION;
  // The version is cut before its second point, so "a.b.c" gives "a.b"; a version with fewer than
  // two points is returned whole.
  const auto second = v.find('.', v.find('.') + 1);
  return second == std::string::npos ? v : v.substr(0, second);
}

}  // namespace

// Proposes which categories to tick when a preset is created from the current settings, leaving
// out the gradation category.
PresetCategories InitialCategories(const TFilterSet& current, const TStandardSet& standard) {
  TFilterSet stripped = current;
  MarkAllPresent(stripped);
  StripNeutral(stripped, standard);
  PresetCategories result{};
  for (int c = 0; c < kPresetCategoryCount; ++c) {
    if (c == kGradationCategory) continue;
    PresetCategories only{};
    only[static_cast<size_t>(c)] = true;
    // The Present flags left in the probe after selecting only category c stand for the filters
    // that c covers; c is ticked when any of them is present in the stripped current set.
    TFilterSet probe;
    SelectCategories(probe, only);
    for (int f = 0; f < kFilterFlagCount; ++f)
      if (probe.Present[static_cast<size_t>(f)] && stripped.Present[static_cast<size_t>(f)]) {
        result[static_cast<size_t>(c)] = true;
        break;
      }
  }
  return result;
}

CreateOutcome CreatePreset(TFilterList& presets, const TFilterSet& captured, const std::string& name,
                           const PresetCategories& categories, bool overwriteConfirmed) {
  int existing = -1;
  // With duplicate names the last match is the one replaced.
  for (int i = 0; i < presets.Count(); ++i)
    if (presets.getItem(i).Name == name) existing = i;
  // The overwrite question comes before the other checks, so even a name with no ticked category
  // first asks and is only refused after confirmation.
  if (existing >= 0 && !overwriteConfirmed) return CreateOutcome::AskOverwrite;
  const bool anyCategory = std::any_of(categories.begin(), categories.end(), [](bool b) { return b; });
  if (name.empty() || !anyCategory) return CreateOutcome::Refused;

  TFilterSet preset = captured;
  preset.Name = name;
  SelectCategories(preset, categories);
  // Complete only when every category is ticked; PresetCaption marks all other presets with "*".
  preset.Complete = std::all_of(categories.begin(), categories.end(), [](bool b) { return b; });
  if (existing >= 0) {
    presets.Replace(existing, preset, true);
    return CreateOutcome::Overwritten;
  }
  presets.Add(preset);
  return CreateOutcome::Added;
}

std::string PresetCaption(const TFilterSet& preset, int index) {
  // Index 0 with the incomplete preset "Warm" gives "P1: *Warm".
  return "P" + std::to_string(index + 1) + ": " + (preset.Complete ? "" : "*") + preset.Name;
}

std::vector<PresetMenuItem> PresetMenuItems(const TFilterList& presets) {
  std::vector<PresetMenuItem> items;
  for (int i = 0; i < presets.Count(); ++i) {
    PresetMenuItem item;
    item.Caption = PresetCaption(presets.getItem(i), i);
    item.Tag = i;
    // The first nine presets get Ctrl+1 to Ctrl+9 and the tenth Ctrl+0; presets after that have no
    // shortcut.
    if (i < 9) item.Shortcut = "Ctrl+" + std::to_string(i + 1);
    else if (i == 9) item.Shortcut = "Ctrl+0";
    items.push_back(std::move(item));
  }
  return items;
}

TFilterSet AppliedPreset(const TFilterList& presets, int index, const TStandardSet& standard) {
  TFilterSet preset = presets.getItem(index);
  StripNeutral(preset, standard);
  // The applied copy carries its menu caption as its name, numbered by its place in the list.
  preset.Name = PresetCaption(presets.getItem(index), index);
  return preset;
}

// Returns the last saved settings to apply and remembers the current ones as the last active.
TFilterSet TakeLastSaved(const TFilterSet& current, const TFilterSet& lastSaved, TFilterSet& lastActive) {
  lastActive = current;
  return lastSaved;
}

TFilterSet TakeLastActive(const TFilterSet& current, bool currentIsNeutral, TFilterSet& lastActive) {
  TFilterSet apply = lastActive;
  // Neutral settings do not replace the remembered ones, so taking the last active settings twice
  // in a row from a neutral state applies the same set both times.
  if (!currentIsNeutral) lastActive = current;
  return apply;
}

void DeletePresets(TFilterList& presets, std::vector<int> selected) {
  std::sort(selected.begin(), selected.end());
  selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
  // Deleting from the highest index down keeps the lower indexes still to delete pointing at the
  // same presets; duplicates were removed so no preset is deleted twice.
  for (auto it = selected.rbegin(); it != selected.rend(); ++it) presets.Delete(*it);
}

bool MovePreset(TFilterList& presets, int index, int delta) {
  const int other = index + delta;
  // Fails without change when either position lies outside the list.
  if (index < 0 || index >= presets.Count() || other < 0 || other >= presets.Count()) return false;
  const TFilterSet a = presets.getItem(index), b = presets.getItem(other);
  presets.setItem(index, b);
  presets.setItem(other, a);
  return true;
}

bool RenamePreset(TFilterList& presets, int index, const std::string& name) {
  if (name.empty() || index < 0 || index >= presets.Count()) return false;
  TFilterSet p = presets.getItem(index);
  p.Name = name;
  presets.setItem(index, p);
  return true;
}

void ExportPresets(const std::filesystem::path& file, const TFilterList& presets, const std::vector<int>& selected) {
  IniFile ini;
  ini.Write("Info", "Program", "KelvanoMain.exe");
  ini.Write("Info", "Type", "presetfile");
  ini.Write("Info", "Version", Version2());
  std::vector<int> order = selected;
  std::sort(order.begin(), order.end());
  order.erase(std::unique(order.begin(), order.end()), order.end());
  // Out-of-range and repeated indexes are dropped, and the rest are written in list order as
  // Preset1, Preset2, and so on, so the count matches the sections written.
  std::erase_if(order, [&](int i) { return i < 0 || i >= presets.Count(); });
  ini.Write("Settings", "FilterPresetCount", std::to_string(order.size()));
  for (size_t n = 0; n < order.size(); ++n)
    WriteFilterSet(presets.getItem(order[n]), ini, "Preset" + std::to_string(n + 1), true);
  ini.Save(file);
}

int ImportPresets(const std::filesystem::path& file, TFilterList& presets) {
  IniFile ini;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) throw PresetFileError("Die Datei " + file.string() + " existiert nicht.");
  try {
    ini = IniFile::Load(file);
  } catch (const std::exception& e) {
    // Any load failure is passed on as a PresetFileError with the same message.
    throw PresetFileError(e.what());
  }
  return ImportPresets(ini, file.string(), presets);
}

int ImportPresets(const IniFile& ini, const std::string& name, TFilterList& presets) {
  const std::filesystem::path file(name);
  const auto countText = ini.Read("Settings", "FilterPresetCount");
  // A file without a count imports nothing and leaves the list as it was.
  if (!countText) return 0;
  const auto count = ParseInt(*countText);
  if (!count || *count < 0)
    throw PresetFileError("FilterPresetCount=" + ShortEcho(*countText) + " ist keine Anzahl: " + file.string());
  // Every preset has its own section: a larger count is damage, found before anything is read.
  if (static_cast<size_t>(*count) > ini.SectionCount())
    throw PresetFileError("FilterPresetCount=" + std::to_string(*count) + " nennt mehr Presets, als die Datei enthält: " +
                          file.string());
  std::vector<TFilterSet> read;
  for (int i = 1; i <= *count; ++i) {
    const std::string section = "Preset" + std::to_string(i);
    if (!ini.HasSection(section)) throw PresetFileError("Abschnitt [" + section + "] fehlt in " + file.string());
    // Each preset starts from the defaults, so keys absent from its section keep their default
    // values.
    TFilterSet preset = DefaultFilterSet();
    try {
      ReadFilterSet(ini.SectionLines(section), preset, DefaultFilterSet());
    } catch (const FilterConversionError& e) {
      throw PresetFileError(std::string(e.what()) + " in [" + section + "] von " + file.string());
    }
    read.push_back(std::move(preset));
  }
  // The presets are added only after every section has been read, so a damaged section throws
  // before the list changes.
  for (auto& p : read) presets.Add(p);
  return static_cast<int>(read.size());
}

const char* BrushPresetResource() {
  return R"([Preset1]
Name=Unschärfe(Bokeh)
Complete=false
Strength=100
LastSharpStrength=-1
LastSharpRadius=45
LastSharpThreshold=6

[Preset2]
Name=Unschärfe(Gauß)
Complete=false
Strength=100
LastSharpStrength=-2
LastSharpRadius=45
LastSharpThreshold=6

[Preset3]
Name=Aufhellen
Complete=false
Strength=100
LastAperture=8

[Preset4]
Name=Abdunkeln
Complete=false
Strength=100
RegionInvert=false
LastAperture=-8

[Preset5]
Name=Schwarzpunkt
Complete=false
Strength=100
LastBlackG=40
LastBlackR=40
LastBlackB=40
LastMids=128
LastBalance=0
LastThreshold=196
LastFillLight=0
LastFillLevel=55
LastFillResolution=20
LastFillSaturation=0
LastFillSuppHalos=30
LastFillMM=0
LastLightsExposure=0
LastLightsLevel=50
LastLightsSaturation=0

[Preset6]
Name=Härter
Complete=false
Strength=100
LastLocalContStrength=24
LastLocContPosition=128
LastLocContWidth=128
LastContAdjustment=0
LastYCbCr=true
LastClarityStrength=0

[Preset7]
Name=Weicher
Complete=false
Strength=100
LastLocalContStrength=-16
LastLocContPosition=128
LastLocContWidth=128
LastContAdjustment=0
LastYCbCr=true
LastClarityStrength=0

[Preset8]
Name=Rote-Augen-Korr.
Complete=false
Strength=100
LastSpHue=1
LastSpSat=0
LastSpLight=2
LastSpTrans=0
LastSpWidth=36
LastSpInvert=false

[Preset9]
Name=S/W neutral
Complete=false
Strength=100
LastMixIndex=2
LastMixStrength=1000
LastMixRed=300
LastMixGreen=590
LastMixBlue=110
LastToneIndex=0
LastToneStrength=100
LastToneBlackHue=0
LastToneWhiteHue=0
LastToneBlackSat=0
LastToneWhiteSat=0

[Preset10]
Name=Wärmer
Complete=false
Strength=100
LastSaturation=0
LastSaturationR=0
LastSaturationY=0
LastSaturationG=0
LastSaturationB=0
LastRed=40
LastGreen=0
LastBlue=-40
LastTonecontrol=off
LastSaturationMode=0

[Preset11]
Name=Kälter
Complete=false
Strength=100
LastSaturation=0
LastSaturationR=0
LastSaturationY=0
LastSaturationG=0
LastSaturationB=0
LastRed=-40
LastGreen=0
LastBlue=40
LastTonecontrol=off
LastSaturationMode=0

[Preset12]
Name=Sättigen
Complete=false
Strength=100
LastSaturation=60
LastSaturationR=0
LastSaturationY=0
LastSaturationG=0
LastSaturationB=0
LastRed=0
LastGreen=0
LastBlue=0
LastTonecontrol=off
LastSaturationMode=0

[Preset13]
Name=Entsättigen
Complete=false
Strength=100
LastSaturation=-100
LastSaturationR=0
LastSaturationY=0
LastSaturationG=0
LastSaturationB=0
LastRed=0
LastGreen=0
LastBlue=0
LastTonecontrol=off
LastSaturationMode=0

[Preset14]
Name=Schärfen
Complete=false
Strength=100
LastSharpStrength=25
LastSharpRadius=10
LastSharpThreshold=6
LastSmoothStrength=0
LastSmoothEmphasis=-1
LastSmoothLimit=0

[Preset15]
Name=Glätten
Complete=false
Strength=100
LastSharpStrength=0
LastSharpRadius=10
LastSharpThreshold=6
LastSmoothStrength=6
LastSmoothEmphasis=-1
LastSmoothLimit=24

)";
}

TFilterList ReadBrushPresets(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Strips the carriage return of text with CRLF line ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  TFilterList list;
  size_t i = 0;
  // Each group: a section line that is not read, then key=value lines up to an empty line.
  while (lines.size() - i > 3) {
    while (i < lines.size() && lines[i].empty()) ++i;
    if (lines.size() - i <= 3) break;
    // The section's name is not checked, so the presets keep the order in which their groups
    // appear.
    ++i;  // the section line
    std::vector<IniLine> group;
    for (; i < lines.size() && !lines[i].empty(); ++i) {
      const auto eq = lines[i].find('=');
      // Lines without "=" inside a group are skipped.
      if (eq != std::string::npos) group.push_back({lines[i].substr(0, eq), lines[i].substr(eq + 1)});
    }
    TFilterSet preset = DefaultFilterSet();
    ReadFilterSet(group, preset, DefaultFilterSet());
    list.Add(preset);
  }
  return list;
}

const TFilterList& BuiltInBrushPresets() {
  // Parsed once, on the first call; every later call returns the same list.
  static const TFilterList presets = ReadBrushPresets(BrushPresetResource());
  return presets;
}

}  // namespace kv
