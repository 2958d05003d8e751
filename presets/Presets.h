#pragma once
// Filter presets: making them from the current settings, applying them, managing the list,
// preset files ("kvp"), the two stored settings of the Filter menu and the built-in brush
// presets. The dialogs call these operations; nothing here needs a window.
#include <array>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/IniFile.h"
#include "filter/FilterList.h"
#include "filter/FilterSet.h"
#include "filter/FilterSetOps.h"

namespace kv {

inline constexpr const char* kPresetOverwriteQuestion = "Soll der Preset gleichen Namens überschrieben werden?";
inline constexpr const char* kPresetRefusal = "Setze mindestens einen Haken! Der Bezeichner darf nicht leer sein!";
inline constexpr int kGradationCategory = 9;

using PresetCategories = std::array<bool, kPresetCategoryCount>;

// The categories the creation dialog checks at first: those whose values differ from neutral;
// "Gradations-Anpassung" always starts unchecked.
PresetCategories InitialCategories(const TFilterSet& current, const TStandardSet& standard);

enum class CreateOutcome { Added, Overwritten, AskOverwrite, Refused };

// OK in the creation dialog. An existing name needs `overwriteConfirmed` (else AskOverwrite and
// nothing changes); an empty name or no category is refused (kPresetRefusal). `captured` is the
// current state; the stored preset carries the chosen categories only.
CreateOutcome CreatePreset(TFilterList& presets, const TFilterSet& captured, const std::string& name,
                           const PresetCategories& categories, bool overwriteConfirmed);

// "P3: *Name" ("*" for a preset that is not complete).
std::string PresetCaption(const TFilterSet& preset, int index);

struct PresetMenuItem {
  std::string Caption;
  int Tag = 0;
  std::string Shortcut;  // "Ctrl+1" ... "Ctrl+9", "Ctrl+0", then none
};
std::vector<PresetMenuItem> PresetMenuItems(const TFilterList& presets);

// The preset as it is remembered after applying it: its neutral groups unmarked, its name the
// menu caption. Throws FilterListRangeError for a bad index.
TFilterSet AppliedPreset(const TFilterList& presets, int index, const TStandardSet& standard);

// "wie letztes (gespeichertes) Bild": the current settings become the last active set; the
// result is the set to apply at full strength.
TFilterSet TakeLastSaved(const TFilterSet& current, const TFilterSet& lastSaved, TFilterSet& lastActive);
// "zuletzt aktive Filter-Einstellung": toggles between the current and the last active set.
TFilterSet TakeLastActive(const TFilterSet& current, bool currentIsNeutral, TFilterSet& lastActive);

// The list dialog, on its own copy of the list.
void DeletePresets(TFilterList& presets, std::vector<int> selected);
bool MovePreset(TFilterList& presets, int index, int delta);  // false at either end
bool RenamePreset(TFilterList& presets, int index, const std::string& name);

class PresetFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes the selected presets (numbered from 1 in list order) as a preset file; an existing
// file is replaced only once the new one is complete. Throws IniError.
void ExportPresets(const std::filesystem::path& file, const TFilterList& presets, const std::vector<int>& selected);
// Appends every preset of the file and returns how many; a file without FilterPresetCount adds
// nothing. A file that cannot be read or holds a bad value throws PresetFileError and adds
// nothing.
int ImportPresets(const std::filesystem::path& file, TFilterList& presets);
// The same for a file already read; `name` names it in messages.
int ImportPresets(const IniFile& ini, const std::string& name, TFilterList& presets);

// The built-in brush presets of the loupe, read from the program's own text; the first two are
// the default blur presets.
inline constexpr int kBuiltInBrushPresetCount = 15;
inline constexpr int kBlurPresetCount = 2;
const char* BrushPresetResource();
TFilterList ReadBrushPresets(const std::string& text);
const TFilterList& BuiltInBrushPresets();

}  // namespace kv
