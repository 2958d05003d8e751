#pragma once
// The ordered list of geometry changes of one picture: made by the tools, replayed on a fresh
// copy of the original picture before the filters, stored in filter files beside the filter
// set and, for the last saved picture, in the settings file.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Bitmap.h"
#include "base/IniFile.h"
#include "engine/PictureInfo.h"
#include "filter/FilterList.h"
#include "filter/FilterSet.h"
#include "geometry/FormChange.h"

namespace kv {

class TFormAligning;
class TFormInvertNegative;

// Section prefix of the list's own filter sets in a filter file.
inline constexpr std::string_view kChangePresetPrefix = "Preset";
// ... and in the settings file, where "Preset" + number already names the user's presets.
inline constexpr std::string_view kSettingsChangePresetPrefix = "FormPreset";

// Longest run of clones or preset strokes written as one combined section.
inline constexpr int kMaxCombinedRun = 200;

class TFormChangeList {
 public:
  TFormChangeList() = default;
  TFormChangeList(TFormChangeList&&) noexcept = default;
  TFormChangeList& operator=(TFormChangeList&&) noexcept = default;
  TFormChangeList(const TFormChangeList&) = delete;
  TFormChangeList& operator=(const TFormChangeList&) = delete;

  TFilterList Presets;  // the sets that preset strokes and gradients refer to by Nr
  std::string RelatedJPEG, SavedJPEG;
  int RelatedWidth = 0, RelatedHeight = 0;
  int LoupeStep = -1;

  int Count() const { return static_cast<int>(items_.size()); }
  bool Empty() const { return items_.empty(); }
  const TCustomFormChange& At(int index) const { return *items_.at(static_cast<size_t>(index)); }
  TCustomFormChange& At(int index) { return *items_.at(static_cast<size_t>(index)); }
  void Add(std::unique_ptr<TCustomFormChange> change);
  void Delete(int index);

  void Clear();
  // Clear, then a deep copy of the other list's changes, presets, names and size.
  void Assign(const TFormChangeList& other);

  int TypeAt(int index) const;  // 0 outside the list
  bool IsToolAt(int index) const;
  bool HasFormatChanges() const;
  bool HasToolChanges() const;
  bool HasPresetBrush() const;
  bool HasAlignment() const;
  bool HasCut() const;
  // Copies the parameters of the list's last negative inversion into `target`.
  bool FindInversion(TFormInvertNegative& target) const;
  int LastDpi() const;  // of the last scaling, 0 without one
  void RemoveTools();
  // Drops trailing presets that no preset stroke and no gradient refers to.
  void TrimPresets();
  void TruncateAfter(int index);
  bool FitsPicture(int width, int height) const;
  // How much the cuts of the list magnify the remaining picture relative to the framing of a
  // width x height original.
  double CropMagnification(int width, int height) const;
  std::string Describe(bool withTools) const;
  std::string FilterFileNotice() const;
  // The information to show for a filter file of program version `version`, if any.
  std::optional<std::string> VersionWarning(std::string_view version) const;

  // Writes [FormChanges], the change sections and the presets (sections presetPrefix + p).
  // Positive width and height become RelatedWidth and RelatedHeight.
  void WriteToFile(IniFile& file, int width, int height,
                   std::string_view presetPrefix = kChangePresetPrefix);
  // Clears the list, then reads it. Presets are read from the first prefix whose section
  // exists. Throws FormChangeReadError on a value that cannot be converted; the list is then
  // left empty. Sections that are skipped (no ChangeType, unknown code) are listed in Notes().
  void ReadFromFile(const IniFile& file,
                    const std::vector<std::string_view>& presetPrefixes = {kChangePresetPrefix});
  // Removes what WriteToFile wrote before (by the counts the file holds).
  static void EraseFromFile(IniFile& file, std::string_view presetPrefix);
  // What the last ReadFromFile skipped, one German sentence each.
  const std::vector<std::string>& Notes() const { return notes_; }

  // Replays the list on `bitmap`; the engine's optical centre follows the geometry. Returns the
  // dpi of the last scaling that set one, else 0. Throws FormChangeApplyError, before touching
  // the picture, when a change cannot be replayed by this version or a preset stroke or gradient
  // refers to a preset the list lacks (tools only when not skipped).
  int Apply(Bitmap& bitmap, TProcess& engine, const TPictureInfo& info, bool removeTools, bool skipTools,
            const TFilterSet& filterSet);
  // Asked before each change of a replay; when it answers true the replay ends with
  // FormChangeInterrupted and the picture is half done (the batch's cancel and time-out).
  std::function<bool()> Interrupted;

  // "Bildformat oder Werkzeug: Schritt zurück": removes the last step. A removed alignment is
  // handed back so that the window can put its parameters back into the controls.
  struct UndoResult {
    bool undone = false;
    std::unique_ptr<TFormAligning> alignment;
  };
  UndoResult UndoStep();

 private:
  std::vector<std::unique_ptr<TCustomFormChange>> items_;
  std::vector<std::string> notes_;
};

// The window's list commands without the window. Each reloads `working` from `original`,
// gives the engine the original's centre and replays what is left.
// "Bildformat oder Werkzeug: Schritt zurück"; false when the list was empty.
bool UndoAndReplay(TFormChangeList& list, const Bitmap& original, Bitmap& working, TProcess& engine,
                   const TPictureInfo& info, const TFilterSet& filterSet,
                   std::unique_ptr<TFormAligning>* undoneAlignment = nullptr);
// Reset and "Zurück zum Original": the list is cleared and the working copy is the original.
void ResetToOriginal(TFormChangeList& list, const Bitmap& original, Bitmap& working, TProcess& engine);
// "Letzte gespeicherte Bildformatierung anwenden": false, with the message in `message`, when
// the saved list is empty or does not fit the picture.
bool ApplyLastSaved(TFormChangeList& list, const TFormChangeList& lastSaved, const Bitmap& original,
                    Bitmap& working, TProcess& engine, const TPictureInfo& info, const TFilterSet& filterSet,
                    std::string* message = nullptr);
// A format command ("90° rechts drehen", a resize, ...): applies the change to the working
// copy at once and appends it. Returns the change's dpi result.
int ApplyAndAppend(TFormChangeList& list, std::unique_ptr<TCustomFormChange> change, Bitmap& working,
                   TProcess& engine);

// The change list of the last saved picture in the settings file: the sections of the previous
// list are removed first, the list is written only when it holds changes, and its presets go to
// [FormPreset<p>] so that they never replace the user's [Preset<n>]. Reading also accepts
// [Preset<p>] of older settings files.
void WriteSettingsChangeList(IniFile& settings, TFormChangeList& list);
void ReadSettingsChangeList(const IniFile& settings, TFormChangeList& list);

inline constexpr const char* kSavedFormatDoesNotFit =
    "Die gespeicherte Formatierung passt wegen des Beschnitts\rnicht zum aktuellen Bild.";

}  // namespace kv
