/*
 * Stores one alignment change as INI keys, reads it back and applies it to a picture, and keeps a
 * list of alignment presets in the settings file. A change is either quad-based (PerspWithQuad) or
 * table-driven. A quad change writes only its quad's keys after the common ones. A table-driven
 * change uses kAligningKeys for both writing and reading, through one member pointer per key, so
 * the two cannot drift apart. Apply copies the parameters into the engine's alignment record
 * before warping. The preset list writes the sections AlignPreset0..Count-1 under a count in
 * [Settings], and reads back only the sections whose ChangeType is 3.
 */
#include "geometry/FormAligning.h"

#include <climits>
#include <string>
#include <type_traits>
#include <variant>

#include "base/NumberText.h"
#include "engine/Process.h"
#include "geometry/FormCutting.h"

namespace kv {
namespace {

// The alignment's keys in the order they are written; reading takes the same list.
using P = TEntzerrParameter;
// Pairs a file key with a pointer to a field of the parameter record. The variant's alternative
// picks the text form in WriteTo, and the parser and value range in ReadFrom.
struct AligningKey {
  const char* key;
  std::variant<float P::*, int32_t P::*, bool P::*, int16_t P::*> member;
};
// The order decides only the layout of the written section. ReadFrom looks each key up by name, so
// reading does not depend on it.
const AligningKey kAligningKeys[] = {
    {"Sin", &P::Sin}, {"Cos", &P::Cos}, {"TanL", &P::TanL}, {"TanR", &P::TanR}, {"TanO", &P::TanO},
    {"TanU", &P::TanU}, {"Dist", &P::Dist}, {"Expand", &P::Expand}, {"MidX", &P::MidX}, {"MidY", &P::MidY},
    {"FishEyeBoostCount", &P::FishEyeBoostCount}, {"FishEyeRadiusCorr", &P::FishEyeRadiusCorr},
    {"FishEyeExtract", &P::FishEyeExtract}, {"yxCorr", &P::yxCorr}, {"yDist", &P::yDist},
    {"xDist", &P::xDist}, {"DistHorizon", &P::DistHorizon}, {"WWDist", &P::WWDist},
    {"WWmmDist", &P::WWmmDist},
};

// The fish-eye boost repeats a per-pixel step; the control sets 12.
constexpr int kMaxFishEyeBoostCount = 100;

}  // namespace

void TFormAligning::WriteTo(IniFile& file, std::string_view section) const {
  // ChangeType comes first because the list reader uses it to pick the kind of change.
  WriteChangeType(file, section, ChangeType());
  // The key is written only when the mark is set; a section without it reads back as false.
  if (NewVersionSince459) file.Write(section, "NewVersionSince459", "true");
  file.Write(section, "Name", Params.Name);
  file.Write(section, "AutoCut", BoolText(Params.AutoCut));
  // A quad alignment writes only the quad's keys and leaves out the table values. ReadFrom
  // likewise returns before reading them, so they stay at their Init defaults.
  if (Params.PerspWithQuad) {
    file.Write(section, "PerspWithQuad", "true");
    Quad.WriteTo(file, section);
    return;
  }
  file.Write(section, "PerspWithQuad", "false");
  for (const AligningKey& k : kAligningKeys)
    std::visit(
        [&](auto member) {
          const auto& v = Params.*member;
          using T = std::decay_t<decltype(v)>;
          // Floats go through FormatFloat, and bools through "true"/"false", which IsTrue reads
          // back. Both int16_t and int32_t go through std::to_string.
          if constexpr (std::is_same_v<T, float>) file.Write(section, k.key, FormatFloat(v));
          else if constexpr (std::is_same_v<T, bool>) file.Write(section, k.key, BoolText(v));
          else file.Write(section, k.key, std::to_string(v));
        },
        k.member);
}

void TFormAligning::ReadFrom(const ChangeKeys& keys) {
  // The record and quad are reset first, so a key that is absent from the section keeps its
  // default instead of a value from an earlier read.
  Params.Init();
  Quad.Reset();
  // Expand is set again after Quad.ReadFrom, so it ends up true whatever the quad's keys held.
  Quad.Expand = true;
  NewVersionSince459 = keys.IsTrue("NewVersionSince459", false);
  Params.Name = keys.Text("Name", Params.Name);
  Params.AutoCut = keys.IsTrue("AutoCut", Params.AutoCut);
  Params.PerspWithQuad = keys.IsTrue("PerspWithQuad", false);
  if (Params.PerspWithQuad) {
    Quad.ReadFrom(keys);
    Quad.Expand = true;
    return;
  }
  for (const AligningKey& k : kAligningKeys)
    std::visit(
        [&](auto member) {
          auto& v = Params.*member;
          using T = std::decay_t<decltype(v)>;
          // ChangeKeys::Float has already refused NaN, infinity and magnitudes above 1e7, so the
          // narrowing to float stays finite.
          if constexpr (std::is_same_v<T, float>) v = static_cast<float>(keys.Float(k.key, v));
          else if constexpr (std::is_same_v<T, bool>) v = keys.IsTrue(k.key, v);
          else if constexpr (std::is_same_v<T, int16_t>) v = static_cast<int16_t>(keys.Int(k.key, v, INT16_MIN, INT16_MAX));
          else if (std::string_view(k.key) == "FishEyeBoostCount") v = keys.Int(k.key, v, 0, kMaxFishEyeBoostCount);
          else v = keys.Int(k.key, v);
        },
        k.member);
}

int TFormAligning::Apply(Bitmap& bitmap, TProcess& engine) {
  // An empty picture is left untouched and gives 0, the value every change except scaling returns.
  if (bitmap.Empty()) return 0;
  // The height-to-width ratio is taken before the warp, which may change the picture's size, and
  // is handed to the crop. For example, a 4000x3000 picture gives 0.75.
  const double ratio = double(bitmap.Height()) / bitmap.Width();
  // The engine's record is overwritten with these parameters and then read back from the engine,
  // so the warp and the crop both work from the copy the engine holds.
  engine.AlignmentRecord() = Params;
  const TEntzerrParameter& current = engine.AlignmentRecord();
  if (current.PerspWithQuad) RectifyWithCentre(Quad, bitmap, engine);
  else WarpAlignment(bitmap, current, NewVersionSince459, engine);
  if (current.AutoCut) AutoCropAligned(bitmap, ratio, engine);
  return 0;
}

void TFormAligning::Assign(const TFormAligning& other) {
  Params = other.Params;
  Quad.Assign(other.Quad);
  Quad.Expand = true;
  NewVersionSince459 = other.NewVersionSince459;
}

std::unique_ptr<TCustomFormChange> TFormAligning::Clone() const {
  auto copy = std::make_unique<TFormAligning>();
  copy->Assign(*this);
  return copy;
}

void TFormAligningList::Add(std::unique_ptr<TFormAligning> item) {
  if (item) items_.push_back(std::move(item));
}

void TFormAligningList::Delete(int index) {
  // An index out of range is ignored instead of throwing.
  if (index >= 0 && index < Count()) items_.erase(items_.begin() + index);
}

// Names compare exactly and case-sensitively, and the first match wins.
int TFormAligningList::IndexOf(std::string_view name) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[static_cast<size_t>(i)]->Params.Name == name) return i;
  return -1;
}

void TFormAligningList::Assign(const TFormAligningList& other) {
  // Without this guard, clearing items_ would destroy the source before it is copied.
  if (&other == this) return;
  items_.clear();
  for (const auto& item : other.items_) {
    auto copy = std::make_unique<TFormAligning>();
    copy->Assign(*item);
    items_.push_back(std::move(copy));
  }
}

namespace {
constexpr const char* kPresetSection = "AlignPreset";
}

void TFormAligningList::WriteTo(IniFile& file) const {
  // Sections of a longer earlier list must not come back as presets.
  const int before = ParseInt(file.ReadString("Settings", "AlignPresetCount", "0")).value_or(0);
  // The bound of 100000 stops a damaged stored count from running the loop for long. For example,
  // with 5 stored and 3 now, AlignPreset3 and AlignPreset4 are erased.
  for (int i = Count(); i < before && i < 100000; ++i) file.EraseSection(kPresetSection + std::to_string(i));
  file.Write("Settings", "AlignPresetCount", std::to_string(Count()));
  for (int i = 0; i < Count(); ++i) {
    const std::string section = kPresetSection + std::to_string(i);
    // Each section is erased before it is written, so table keys of an earlier preset do not
    // linger beside a quad preset in the same section.
    file.EraseSection(section);
    items_[static_cast<size_t>(i)]->WriteTo(file, section);
  }
}

void TFormAligningList::ReadFrom(const IniFile& file) {
  Clear();
  const std::vector<IniLine> settings = file.SectionLines("Settings");
  const ChangeKeys settingsKeys(settings, "Settings");
  // A count outside 0..100000 throws FormChangeReadError instead of being clamped.
  const int count = settingsKeys.Int("AlignPresetCount", 0, 0, 100000);
  std::vector<std::unique_ptr<TFormAligning>> read;
  for (int i = 0; i < count; ++i) {
    const std::string section = kPresetSection + std::to_string(i);
    // A missing section is skipped, so the list can end shorter than the count and the later
    // presets move down in index.
    if (!file.HasSection(section)) continue;
    const std::vector<IniLine> lines = file.SectionLines(section);
    const ChangeKeys keys(lines, section);
    const auto code = keys.Find("ChangeType");
    // A section without a ChangeType, or with any code other than 3, is skipped without a note.
    if (!code || ParseInt(*code) != std::optional<int>(fcAligning)) continue;
    auto item = std::make_unique<TFormAligning>();
    item->ReadFrom(keys);
    read.push_back(std::move(item));
  }
  // Clear ran first, so a throw from any item's ReadFrom leaves the list empty rather than half
  // read.
  items_ = std::move(read);
}

}  // namespace kv
