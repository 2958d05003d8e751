// The loupe's clone stamp and preset brush: stamping, choosing the brush preset and the stroke
// history. Every stamp is painted exactly as the change list's replay paints it, so that the
// working picture, a saved picture and `kelvano-cli render` of the filter file agree.
#include "controller/LoupeStrokes.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <utility>

#include "base/IniFile.h"
#include "engine/FilterSetRender.h"
#include "presets/Presets.h"

namespace kv {

namespace {

std::optional<long> ParseSpin(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  const auto last = text.find_last_not_of(' ');
  long value = 0;
  const char* begin = text.data() + first;
  const char* end = text.data() + last + 1;
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// The same picture would be rendered from both sets: the region flag only decides how the
// brush uses the rendered picture.
bool SameRendering(TFilterSet a, TFilterSet b) {
  a.RegionInvert = b.RegionInvert = false;
  return a == b;
}

TFormPresetTool* AsStroke(TCustomFormChange& c) {
  return c.ChangeType() == fcPresetTool ? static_cast<TFormPresetTool*>(&c) : nullptr;
}

}  // namespace

ToolValues RepairToolTexts(ToolTexts& texts) {
  ToolValues v;
  const auto radius = ParseSpin(texts.Radius);
  v.Radius = static_cast<int>(!radius || *radius == 0 ? 15 : std::clamp<long>(*radius, kMinToolRadius, kMaxToolRadius));
  const auto opacity = ParseSpin(texts.Opacity);
  v.Opacity = static_cast<int>(!opacity || *opacity == 0 || *opacity > 100 ? 100 : std::max<long>(*opacity, 1));
  const auto hardness = ParseSpin(texts.Hardness);
  v.Hardness = static_cast<int>(!hardness || *hardness == 0 ? 1 : std::clamp<long>(*hardness, 1, 9));
  texts.Radius = std::to_string(v.Radius);
  texts.Opacity = std::to_string(v.Opacity);
  texts.Hardness = std::to_string(v.Hardness);
  return v;
}

TLoupeStrokes::TLoupeStrokes(Bitmap& source, TFormChangeList& changes)
    : BrushPresets(BuiltInBrushPresets()), source_(&source), changes_(&changes) {
  BuiltInCount = BrushPresets.Count();
}

// ---- the preset list ----

std::vector<std::string> TLoupeStrokes::PresetEntries(const TFilterList& userPresets) const {
  std::vector<std::string> names;
  for (int i = 0; i < BrushPresets.Count(); ++i) names.push_back(BrushPresets.getItem(i).Name);
  for (int i = 0; i < userPresets.Count(); ++i) names.push_back("+" + userPresets.getItem(i).Name);
  return names;
}

std::optional<TFilterSet> TLoupeStrokes::PresetAt(int index, const TFilterList& userPresets) const {
  if (index < 0) return std::nullopt;
  if (index < BuiltInCount) return BrushPresets.getItem(index);
  if (index - BuiltInCount < userPresets.Count()) return userPresets.getItem(index - BuiltInCount);
  return std::nullopt;
}

void TLoupeStrokes::SetBlurRadius(int index, int radius) {
  if (index < 0 || index >= std::min(BuiltInCount, kBlurPresetCount)) return;
  BrushPresets.SetSharpRadius(index, std::clamp(radius, 1, 300));
}

// ---- small operations ----

void TLoupeStrokes::ClearStrokes(bool invalidate) {
  Strokes.Clear();
  historySet_.reset();
  if (invalidate) PresetImageValid = false;
}

void TLoupeStrokes::RewindHistory() {
  Strokes.LoupeStep = -1;
  PresetImageValid = false;
}

void TLoupeStrokes::ResetAnchors(bool clearStrokes) {
  if (clearStrokes) ClearStrokes(true);
  CloneAnchor.reset();
  CloneSource.reset();
}

void TLoupeStrokes::SetCloneSource(LoupePoint p) {
  CloneSource = p;
  CloneAnchor.reset();
}

void TLoupeStrokes::Shrink() {
  if (!Strokes.Empty()) return;
  BaseBitmap = Bitmap(10, 10);
  EffectImage = Bitmap(10, 10);
  PresetImage = Bitmap(10, 10);
  PresetImageValid = false;
}

TLoupeStrokes::Activation TLoupeStrokes::ActivateTool(LoupeTool tool, const TFilterList& userPresets) {
  Tool = tool;
  Activation a;
  if (tool == LoupeTool::Clone) {
    ClearStrokes(true);
    return a;
  }
  if (tool != LoupeTool::Brush) return a;
  OpacityChanged = OpacityReplay = false;
  // The remembered choice no longer names the same entry: the user's presets changed.
  const auto entries = PresetEntries(userPresets);
  if (ChosenPreset >= static_cast<int>(entries.size()) ||
      (ChosenPreset >= 0 && entries[static_cast<size_t>(ChosenPreset)] != ChosenPresetName)) {
    ChosenPreset = -1;
    PresetChosen = false;
    chosenSet_.reset();
  }
  const int last = changes_->Count() - 1;
  if (LoupeStep() >= 0 && changes_->TypeAt(last) == fcPresetTool && HistoryIntact()) {
    const auto& stroke = static_cast<const TFormPresetTool&>(changes_->At(last));
    if (stroke.Nr >= 0 && stroke.Nr < changes_->Presets.Count()) {
      const TFilterSet set = changes_->Presets.getItem(stroke.Nr);
      ContinuingStroke = true;
      historySet_ = set;
      chosenSet_ = set;
      Invert = set.RegionInvert;
      Values.Opacity = std::clamp(stroke.st, 1, 100);
      a.continuing = true;
      a.presetName = set.Name;
      a.invert = set.RegionInvert;
      a.opacity = Values.Opacity;
      return a;
    }
  }
  ContinuingStroke = false;
  if (PresetChosen && ChosenPreset >= 0) {
    a.presetApplied = ChoosePreset(ChosenPreset, PresetTrigger::Reapply, userPresets);
  } else {
    ClearStrokes(false);
  }
  return a;
}

// ---- the history's bookkeeping ----

std::string TLoupeStrokes::Describe(const TCustomFormChange& change) {
  IniFile file;
  change.WriteTo(file, "C");
  std::string text;
  for (const auto& line : file.SectionLines("C")) text += line.key + "=" + line.value + "\n";
  return text;
}

bool TLoupeStrokes::HistoryIntact() const {
  if (Strokes.Empty()) return false;
  if (source_->Width() != baseWidth_ || source_->Height() != baseHeight_) return false;
  const int step = Strokes.LoupeStep;
  if (step >= Strokes.Count()) return false;
  if (changes_->Count() != historyBase_ + step + 1) return false;
  if ((historyBase_ > 0 ? Describe(changes_->At(historyBase_ - 1)) : std::string()) != prefixLast_) return false;
  for (int i = 0; i <= step; ++i)
    if (Describe(changes_->At(historyBase_ + i)) != Describe(Strokes.At(i))) return false;
  return true;
}

void TLoupeStrokes::StartHistory() {
  Strokes.Clear();
  historySet_.reset();
  if (!(BaseBitmap == *source_)) {
    BaseBitmap = *source_;
    PresetImageValid = false;  // it belonged to another picture
  }
  historyBase_ = changes_->Count();
  prefixLast_ = historyBase_ > 0 ? Describe(changes_->At(historyBase_ - 1)) : std::string();
  baseWidth_ = source_->Width();
  baseHeight_ = source_->Height();
}

void TLoupeStrokes::RenderPreset(const TFilterSet& set) {
  BaseBitmap = *source_;
  RenderFilterSet(PresetImage, *source_, set, info_, false);
  PresetImageValid = true;
  presetImageSet_ = set;
}

bool TLoupeStrokes::PrepareBrushHistory() {
  if (!chosenSet_) return false;
  // The new strokes refer to the list's last preset. The replay renders a preset afresh only
  // where the number changes, so no stroke just before may refer to the same number; and a
  // save may have trimmed the chosen preset away meanwhile.
  TFilterList& presets = changes_->Presets;
  const int last = presets.Count() - 1;
  bool fresh = last >= 0 && presets.getItem(last) == *chosenSet_;
  if (fresh && changes_->Count() > 0)
    if (const auto* before = AsStroke(changes_->At(changes_->Count() - 1)); before && before->Nr == last) fresh = false;
  if (!fresh) {
    changes_->TrimPresets();
    presets.Add(*chosenSet_);
  }
  if (!PresetImageValid || !presetImageSet_ || !SameRendering(*presetImageSet_, *chosenSet_) ||
      !(BaseBitmap == *source_))
    RenderPreset(*chosenSet_);
  return true;
}

bool TLoupeStrokes::HistoryPresetPresent() {
  if (Strokes.Empty()) return false;
  const auto* first = AsStroke(Strokes.At(0));
  if (!first) return true;
  TFilterList& presets = changes_->Presets;
  if (!historySet_) {
    if (first->Nr < 0 || first->Nr >= presets.Count()) return false;
    historySet_ = presets.getItem(first->Nr);
  }
  if (first->Nr >= 0 && first->Nr < presets.Count() && presets.getItem(first->Nr) == *historySet_) return true;
  // No stroke of the history is in the list now (it is re-applied from its first stroke):
  // the preset goes back to the end of the list and the strokes follow its new number.
  changes_->TrimPresets();
  presets.Add(*historySet_);
  for (int i = 0; i < Strokes.Count(); ++i)
    if (auto* s = AsStroke(Strokes.At(i))) s->Nr = presets.Count() - 1;
  return true;
}

void TLoupeStrokes::PrepareEffect(const TFormPresetTool& stroke, int indexInHistory) {
  const bool invert = historySet_ ? historySet_->RegionInvert : changes_->Presets.getItem(stroke.Nr).RegionInvert;
  if (indexInHistory == 0) {
    BlendByStrength(EffectImage, PresetImage, *source_, stroke.st);
    // An inverted region: the picture becomes the filtered one and the brush paints the
    // unfiltered picture back into it.
    if (invert) std::swap(*source_, EffectImage);
  } else if (stroke.ns && !invert) {
    BlendByStrength(EffectImage, PresetImage, BaseBitmap, stroke.st);
  }
}

bool TLoupeStrokes::ApplyStrokes(int first, int last) {
  for (int i = first; i <= last; ++i) {
    TCustomFormChange& change = Strokes.At(i);
    if (const auto* stroke = AsStroke(change)) {
      if (i == 0) {
        if (!HistoryPresetPresent()) return false;
        const TFilterSet set = changes_->Presets.getItem(stroke->Nr);
        if (!PresetImageValid || !presetImageSet_ || !SameRendering(*presetImageSet_, set) || !(BaseBitmap == *source_))
          RenderPreset(set);
      }
      PrepareEffect(*stroke, i);
      stroke->PaintStroke(*source_, EffectImage);
    } else {
      change.Apply(*source_, scratch_);
    }
    changes_->Add(change.Clone());
    Strokes.LoupeStep = i;
  }
  return true;
}

// ---- stamping ----

StampResult TLoupeStrokes::BeginStroke(LoupePoint p) {
  if (Tool == LoupeTool::Clone) {
    if (!CloneSource) return StampResult::NoSource;
    if (!CloneAnchor || !Coupled) CloneAnchor = p;
  }
  const StampResult r = Stamp(p);
  StrokeActive = r == StampResult::Stamped;
  return r;
}

bool TLoupeStrokes::ContinueStroke(LoupePoint p) {
  if (!StrokeActive) return false;
  const double step = Values.Radius / 10.0;
  if (std::abs(p.x - LastStamp.x) <= step && std::abs(p.y - LastStamp.y) <= step) return false;
  return Stamp(p) == StampResult::Stamped;
}

StampResult TLoupeStrokes::Stamp(LoupePoint p) {
  if (source_->Empty()) return StampResult::NoPicture;
  if (Tool == LoupeTool::Clone && (!CloneSource || !CloneAnchor)) return StampResult::NoSource;
  if (Tool == LoupeTool::Brush && !PresetChosen && !ContinuingStroke) return StampResult::NoPreset;
  if (Tool == LoupeTool::None) return StampResult::NoPreset;
  const int radius = std::clamp(Values.Radius, kMinToolRadius, kMaxToolRadius);
  const int opacity = std::clamp(Values.Opacity, 1, 100);
  const int hardness = std::clamp(Values.Hardness, 1, 9);

  // The strokes undone with the step bar are dropped; the history starts again when the list
  // no longer ends with its strokes or the other tool painted them.
  const uint8_t kind = Tool == LoupeTool::Clone ? fcClone : fcPresetTool;
  Strokes.TruncateAfter(Strokes.LoupeStep);
  if (Strokes.Empty() || !HistoryIntact() || Strokes.At(0).ChangeType() != kind) {
    if (Tool == LoupeTool::Brush && !PrepareBrushHistory()) return StampResult::NoPreset;
    StartHistory();
    if (Tool == LoupeTool::Brush) historySet_ = chosenSet_;
  }
  const int index = Strokes.LoupeStep + 1;

  std::unique_ptr<TCustomFormChange> change;
  if (Tool == LoupeTool::Clone) {
    CloneTemplate.X = p.x, CloneTemplate.Y = p.y;
    CloneTemplate.r = radius;
    // The same value the filter file gives back: percent / 100 in single precision.
    CloneTemplate.cv = static_cast<float>(opacity) / 100.0f;
    CloneTemplate.sX = CloneSource->x + (p.x - CloneAnchor->x);
    CloneTemplate.sY = CloneSource->y + (p.y - CloneAnchor->y);
    CloneTemplate.ri = hardness;
    CloneTemplate.Apply(*source_, scratch_);
    change = CloneTemplate.Clone();
  } else {
    BrushTemplate.Nr = index == 0 ? changes_->Presets.Count() - 1 : static_cast<const TFormPresetTool&>(Strokes.At(0)).Nr;
    BrushTemplate.X = p.x, BrushTemplate.Y = p.y;
    BrushTemplate.r = radius;
    BrushTemplate.st = opacity;
    BrushTemplate.ri = hardness;
    BrushTemplate.ns = OpacityChanged;
    OpacityChanged = false;
    PrepareEffect(BrushTemplate, index);
    BrushTemplate.PaintStroke(*source_, EffectImage);
    change = BrushTemplate.Clone();
  }
  changes_->Add(change->Clone());
  Strokes.Add(std::move(change));
  Strokes.LoupeStep = index;
  LastStamp = p;
  StrokesChanged = true;
  return StampResult::Stamped;
}

// ---- the brush preset ----

bool TLoupeStrokes::ChoosePreset(int index, PresetTrigger trigger, const TFilterList& userPresets) {
  std::optional<TFilterSet> set = PresetAt(index, userPresets);
  if (!set) return false;
  if (trigger == PresetTrigger::List) {
    ContinuingStroke = false;
    RewindHistory();
  }
  OpacityChanged = OpacityReplay = false;
  changes_->TrimPresets();
  set->RegionInvert = Tool == LoupeTool::Brush && Invert;
  ChosenPreset = index;
  ChosenPresetName = PresetEntries(userPresets)[static_cast<size_t>(index)];
  // Toggling " invert." before the first stroke keeps the rendered preset: the picture is the
  // same and the flag does not change what the preset renders.
  const bool keep = trigger == PresetTrigger::Invert && LoupeStep() == -1 && PresetImageValid && presetImageSet_ &&
                    SameRendering(*presetImageSet_, *set) && BaseBitmap == *source_;
  if (!keep && !source_->Empty()) RenderPreset(*set);
  changes_->Presets.Add(*set);
  chosenSet_ = *set;
  PresetChosen = true;
  ClearStrokes(false);
  return true;
}

bool TLoupeStrokes::OpacityLeft(int before) {
  if (Tool != LoupeTool::Brush || (!PresetChosen && !ContinuingStroke)) return false;
  if (Values.Opacity == before) return false;
  const bool invert = historySet_ ? historySet_->RegionInvert : Invert;
  if (!(invert && LoupeStep() >= 0)) {
    // The next stroke blends the effect anew with its own strength.
    OpacityChanged = true;
    return false;
  }
  // Inverted: the whole picture outside the strokes carries the strength, so every stroke of
  // the history is painted again with the new one.
  OpacityReplay = true;
  if (!HistoryIntact()) {
    ClearStrokes(true);
    OpacityReplay = false;
    return false;
  }
  const int step = LoupeStep();
  for (int i = 0; i <= step; ++i)
    if (auto* s = AsStroke(Strokes.At(i))) s->st = std::clamp(Values.Opacity, 1, 100);
  *source_ = BaseBitmap;
  changes_->TruncateAfter(historyBase_ - 1);
  Strokes.LoupeStep = -1;
  ApplyStrokes(0, step);
  StrokesChanged = true;
  OpacityReplay = false;
  return true;
}

// ---- moving through the history ----

bool TLoupeStrokes::MoveHistory(int p) {
  if (Strokes.Empty()) return false;
  p = std::clamp(p, -1, Strokes.Count() - 1);
  const int s = LoupeStep();
  if (p == s) return false;
  if (!HistoryIntact()) {
    ClearStrokes(true);
    return false;
  }
  if (p < s) {
    *source_ = BaseBitmap;
    changes_->TruncateAfter(historyBase_ - 1);
    Strokes.LoupeStep = -1;
    ApplyStrokes(0, p);
  } else {
    if (s == -1 && !(BaseBitmap == *source_)) {
      BaseBitmap = *source_;
      PresetImageValid = false;
    }
    ApplyStrokes(s + 1, p);
  }
  StrokesChanged = true;
  return true;
}

}  // namespace kv
