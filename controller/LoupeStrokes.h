#pragma once
// The loupe's painting tools without a window: the clone stamp and the preset brush paint into
// the full-resolution working picture and append every stamp to the picture's change list, so
// that saving, filter files and `kelvano-cli render` replay exactly what was painted. The loupe
// keeps its own stroke history (undo and redo with the step bar).
//
// The history relies on its strokes being the last entries of the change list. The model checks
// that before it moves through the history or continues it: the list must still hold, behind the
// entries it had when the history began, exactly the strokes up to the current step. When
// anything else changed the list meanwhile, a stamp starts a new history and a history step
// forgets the old one instead of cutting into changes that are not the loupe's.
#include <optional>
#include <string>
#include <vector>

#include "base/Bitmap.h"
#include "controller/LoupePoint.h"
#include "engine/PictureInfo.h"
#include "engine/Process.h"
#include "filter/FilterList.h"
#include "filter/FilterSet.h"
#include "geometry/FormChangeList.h"
#include "geometry/FormTools.h"

namespace kv {

enum class LoupeTool { None, Clone, Brush };

// The spin edits of the options panel as they stand (possibly empty).
struct ToolTexts {
  std::string Radius, Opacity, Hardness;
};
struct ToolValues {
  int Radius = 50;    // 2..300
  int Opacity = 100;  // percent, 1..100
  int Hardness = 6;   // 1..9
};
inline constexpr int kDefaultToolRadius = 50, kDefaultToolOpacity = 100, kDefaultToolHardness = 6;
inline constexpr int kMinToolRadius = 2, kMaxToolRadius = 300;
// Repairs empty or impossible entries in place before a stamp: radius empty or 0 gives 15,
// opacity empty, 0 or above 100 gives 100, hardness empty or 0 gives 1. What still lies outside
// the edits' ranges is held to them.
ToolValues RepairToolTexts(ToolTexts& texts);

inline constexpr const char* kChoosePresetFirst = "Wähle zuerst ein Preset für den Pinsel aus.";

// What made the brush preset to be applied (again).
enum class PresetTrigger {
  List,     // an entry of the preset list was chosen
  Invert,   // " invert." was clicked
  Reapply,  // the brush was armed again with a chosen preset, or the blur radius changed
};

enum class StampResult { Stamped, NoPreset, NoSource, NoPicture };

class TLoupeStrokes {
 public:
  // `source` is the working picture (the document's OrigBitmap2), `changes` its change list;
  // both must outlive the model.
  TLoupeStrokes(Bitmap& source, TFormChangeList& changes);

  // ---- state ----
  TFormChangeList Strokes;  // the history; Strokes.LoupeStep is the current step (-1: none)
  Bitmap BaseBitmap;        // the picture before the first stroke of the history
  Bitmap PresetImage;       // the chosen preset applied to the whole picture
  Bitmap EffectImage;       // what the brush paints from
  bool PresetImageValid = false;
  TFormClone CloneTemplate;
  TFormPresetTool BrushTemplate;
  std::optional<LoupePoint> CloneAnchor, CloneSource;
  LoupePoint LastStamp{-100, -100};
  TFilterList BrushPresets;
  int BuiltInCount = 0;
  int ChosenPreset = -1;
  std::string ChosenPresetName;
  bool PresetChosen = false;
  bool ContinuingStroke = false;
  bool OpacityChanged = false, OpacityReplay = false;
  bool StrokesChanged = false;
  bool StrokeActive = false;

  // The options as the panel shows them; read at each stamp.
  ToolValues Values;
  bool Coupled = true;  // " koppeln": the source point moves with the stroke
  bool Invert = true;   // " invert." of the brush
  LoupeTool Tool = LoupeTool::None;

  int LoupeStep() const { return Strokes.LoupeStep; }
  int StrokeCount() const { return Strokes.Count(); }

  // ---- the preset list ----
  // The built-in names, then the user's presets with "+" in front.
  std::vector<std::string> PresetEntries(const TFilterList& userPresets) const;
  // The set of entry `index`; nullopt outside the list.
  std::optional<TFilterSet> PresetAt(int index, const TFilterList& userPresets) const;
  // The blur-radius pop-up: the new radius of built-in preset `index`.
  void SetBlurRadius(int index, int radius);

  // ---- operations of the tools ----
  struct Activation {
    bool continuing = false;    // the brush continues the last stroke's preset
    std::string presetName;     // its name
    bool invert = false;        // its " invert."
    int opacity = 100;          // its strength
    bool presetApplied = false; // the chosen preset was applied again
  };
  Activation ActivateTool(LoupeTool tool, const TFilterList& userPresets);
  void ToolsOff() { Tool = LoupeTool::None; }
  void ResetAnchors(bool clearStrokes);
  void ClearStrokes(bool invalidate);
  void RewindHistory();
  // Mode 18: the clicked point becomes the clone source.
  void SetCloneSource(LoupePoint p);

  // A left click in modes 17 and 19: the stroke starts with one stamp at p.
  StampResult BeginStroke(LoupePoint p);
  // A move with the button held: a stamp when p lies more than radius / 10 from the last stamp
  // in x or in y. True when one was made.
  bool ContinueStroke(LoupePoint p);
  void EndStroke() { StrokeActive = false; }
  // One stamp of the armed tool at p.
  StampResult Stamp(LoupePoint p);

  // Applies the brush preset of list entry `index` (see PresetTrigger); false when the entry
  // does not exist (nothing changes then).
  bool ChoosePreset(int index, PresetTrigger trigger, const TFilterList& userPresets);
  // The opacity edit was left: with a changed value in brush mode the brush re-blends its next
  // stroke, or, with " invert." and strokes in the history, paints them all again (true then).
  bool OpacityLeft(int before);

  // Moves the history to step p (-1 .. StrokeCount() - 1). False when nothing moved; a history
  // the change list no longer ends with is forgotten (ClearStrokes) and false returned.
  bool MoveHistory(int p);
  // The loupe closes: without strokes the large pictures are given back.
  void Shrink();

  // True when the change list still ends with the history's strokes up to the current step.
  bool HistoryIntact() const;

 private:
  void StartHistory();
  // Before the first brush stroke of a history: the chosen set is the list's last preset, no
  // stroke before refers to it, and the preset picture belongs to the current picture.
  bool PrepareBrushHistory();
  void RenderPreset(const TFilterSet& set);
  // Paints the history's strokes first..last again and appends them to the change list.
  bool ApplyStrokes(int first, int last);
  // The effect picture of a preset stroke, as the change list's replay makes it.
  void PrepareEffect(const TFormPresetTool& stroke, int indexInHistory);
  // Ensures the history's preset still stands at its number (a save may have trimmed it).
  bool HistoryPresetPresent();
  static std::string Describe(const TCustomFormChange& change);

  Bitmap* source_;
  TFormChangeList* changes_;
  TProcess scratch_;  // the clone's Apply asks for an engine; a stamp does not move the centre
  TPictureInfo info_;
  std::optional<TFilterSet> chosenSet_;  // the set of ChosenPreset with its RegionInvert
  std::optional<TFilterSet> presetImageSet_;  // what PresetImage was rendered from
  std::optional<TFilterSet> historySet_;      // the preset of the history's strokes
  int historyBase_ = 0;       // entries of the change list before the history's first stroke
  std::string prefixLast_;    // the entry just before it, written out
  int baseWidth_ = 0, baseHeight_ = 0;
};

}  // namespace kv
