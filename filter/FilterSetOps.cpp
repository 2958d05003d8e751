/*
 * Works on whole filter sets through their presence flags. It can mark every group, clear the
 * groups whose values are neutral, choose flags by preset category, and test whether one set shows
 * the groups another marks. StripNeutral and FilterSetsEqual walk the FilterFields table and read
 * values through FieldNumber and FieldsEqual. Mix weights and toning values count as neutral only
 * against the individual rows of the mix and tone tables.
 */
#include "filter/FilterSetOps.h"

#include <initializer_list>
#include <utility>
#include <vector>

#include "filter/FilterFields.h"
#include "filter/MixToneTables.h"

namespace kv {

void MarkAllPresent(TFilterSet& set) {
  set.Present.fill(true);
  set.Complete = true;
}

namespace {

// Returns a reference so callers set or clear the flag in place. The index is not range-checked.
bool& Flag(TFilterSet& set, int flag) { return set.Present[static_cast<size_t>(flag)]; }

// The range is inclusive: first 40 and last 45 clear six flags.
void ClearFlags(TFilterSet& set, int first, int last) {
  for (int f = first; f <= last; ++f) Flag(set, f) = false;
}

// True when every field of the group holds its neutral value; false for groups without one.
bool GroupIsNeutral(const TFilterSet& set, int flag) {
  // any stays false when no table field carries the flag, so a group without fields is never
  // neutral and keeps its flag.
  bool any = false;
  for (const auto& field : FilterFields()) {
    if (field.flag != flag) continue;
    // A single field that has no neutral value, or differs from it, keeps the whole group.
    if (!field.neutral || FieldNumber(field, set) != *field.neutral) return false;
    any = true;
  }
  return any;
}

// The row "Individuell" of the toning table, in the order of flags 42 to 45.
double IndividualToneValue(int flag) {
  const ToneRow& row = kToneTable[kToneIndividual];
  switch (flag) {
    case ffToneBlackHue: return row.blackHue;
    case ffToneWhiteHue: return row.whiteHue;
    case ffToneBlackSat: return row.blackSat;
    // Every flag other than the first three, not just ffToneWhiteSat, yields whiteSat.
    default: return row.whiteSat;
  }
}

int32_t IndividualMixWeight(int flag) {
  const MixRow& row = kMixTable[kMixIndividual];
  const double weight = flag == ffMixRed ? row.red : flag == ffMixGreen ? row.green : row.blue;
  // Table weights are scaled to thousandths, so a weight of 0.3 would give 300.
  return RoundHalfEven(weight * 1000.0);
}

const FilterField& FieldOfFlag(int flag) {
  for (const auto& field : FilterFields())
    if (field.flag == flag) return field;
  // With no matching field, the first table field is returned instead of failing.
  return FilterFields().front();
}

}  // namespace

void StripNeutral(TFilterSet& set, const TStandardSet& standard) {
  // Flags are visited in ascending order, and an earlier case can clear later flags. With
  // ToneIndex 0, flag 40 clears 40 to 45, and the continue then skips 41 to 45.
  for (int flag = 0; flag < kFilterFlagCount; ++flag) {
    if (!Flag(set, flag)) continue;
    switch (flag) {
      case ffSharpRadius:
        // The standard's radius is converted as ResetPositions does: a standard of 1.0 makes 10
        // the neutral radius.
        if (set.SharpRadius == RoundHalfEven(standard.SharpRadius * 10.0)) Flag(set, flag) = false;
        break;
      case ffSharpThreshold:
        if (set.SharpThreshold == standard.SharpThreshold) Flag(set, flag) = false;
        break;
      case ffMixRed: case ffMixGreen: case ffMixBlue:
        // A mix weight counts as neutral only while the individual mix is chosen and the weight
        // equals that row's scaled weight.
        if (set.MixIndex == kMixIndividual &&
            FieldNumber(FieldOfFlag(flag), set) == IndividualMixWeight(flag))
          Flag(set, flag) = false;
        break;
      case ffToneIndex:
        if (set.ToneIndex == 0) ClearFlags(set, ffToneIndex, ffToneWhiteSat);
        break;
      case ffToneStrength:
        // Strength 0 clears 41 to 45 but not ffToneIndex, which flag 40 has already judged.
        if (set.ToneStrength == 0) ClearFlags(set, ffToneStrength, ffToneWhiteSat);
        break;
      case ffToneBlackHue: case ffToneWhiteHue: case ffToneBlackSat: case ffToneWhiteSat:
        if (set.ToneIndex == kToneIndividual &&
            FieldNumber(FieldOfFlag(flag), set) == IndividualToneValue(flag))
          Flag(set, flag) = false;
        break;
      case ffFrameTransp1: case ffFrameTransp2: case ffFrameTransp3:
        // The comparison uses the built-in transparencies, not the standard's FrameTransp. With
        // the built-in zeros, a transparency of 0 drops its flag.
        if (FieldNumber(FieldOfFlag(flag), set) ==
            RoundHalfEven(kBuiltInFrameTransps[static_cast<size_t>(flag - ffFrameTransp1)] * 100.0))
          Flag(set, flag) = false;
        break;
      default:
        if (GroupIsNeutral(set, flag)) Flag(set, flag) = false;
    }
  }
}

const std::array<const char*, kPresetCategoryCount> kPresetCategoryNames{
    "Belichtungskorrektur", "Lichter-Mitten-Schatten", "Kontrast-Klarheit", "Spektrum",
    "Nur Helligkeit beeinflussen", "Farben", "S/W und Tonung", "Schärfen-Glätten",
    "Vignettierung, Verlauf", "Gradations-Anpassung", "Chromat. Aberrationen (CA)", "Rahmen",
    "Korn", "Text/Wasserzeichen"};

namespace {

std::vector<int> Range(int first, int last) {
  std::vector<int> flags;
  for (int f = first; f <= last; ++f) flags.push_back(f);
  return flags;
}

std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> flags;
  for (const auto& part : parts) flags.insert(flags.end(), part.begin(), part.end());
  return flags;
}

// The flags each preset category carries. Flag 73, the vertical gradient's positions, belongs
// to none: a preset never moves them.
const std::array<std::vector<int>, kPresetCategoryCount>& CategoryFlags() {
  static const std::array<std::vector<int>, kPresetCategoryCount> flags{
      std::vector<int>{ffAperture},
      Join({{ffBlack, ffMids, ffBalance, ffThreshold}, Range(ffFillLight, ffLightsSaturation)}),
      Join({Range(ffLocalContStrength, ffContAdjustment), {ffClarityStrength}}),
      Range(ffSpHue, ffSpInvert),
      std::vector<int>{ffYCbCr},
      std::vector<int>{ffSaturation, ffRed, ffGreen, ffBlue, ffTonecontrol, ffSaturationMode},
      Range(ffMixIndex, ffToneWhiteSat),
      Join({Range(ffSharpStrength, ffSmoothStrength), {ffSmoothEmphasis, ffSmoothLimit}}),
      std::vector<int>{ffVignettingStrength, ffVignettingProfile, ffVignettingInvert,
                       ffVignettingDislocated, ffVignettingCenterNewX, ffVignettingCenterNewY,
                       ffVignettingVert},
      std::vector<int>{ffGradation},
      std::vector<int>{ffCARed, ffCABlue},
      Range(ffFrameColor1, ffFrameExtendRatio),
      std::vector<int>{ffNoiseStrength, ffNoiseRad},
      Range(ffTextChecked, ffWatermark),
  };
  return flags;
}

}  // namespace

void SelectCategories(TFilterSet& set, const std::array<bool, kPresetCategoryCount>& categories) {
  // Clearing first leaves exactly the union of the chosen categories' flags. With no category
  // chosen, no flag is set.
  set.Present.fill(false);
  for (int c = 0; c < kPresetCategoryCount; ++c)
    if (categories[static_cast<size_t>(c)])
      for (int flag : CategoryFlags()[static_cast<size_t>(c)]) Flag(set, flag) = true;
}

namespace {

// Whether FilterSetsEqual compares the group `flag` of B at all.
bool Compared(int flag, const TFilterSet& b) {
  // Groups that return false never make two sets unequal, whatever their values.
  switch (flag) {
    case ffFillMM: case ffMixIndex: case ffToneIndex: case ffVignettingProfile:
    case ffFramePosition: case ffFrameChecked: case ffFrameOptions: case ffFrameExtendRatio:
      return false;
    // MixStrength is compared only when MixIndex is above 1, so index 0 or 1 ignores any strength
    // difference.
    case ffMixStrength: return b.MixIndex > 1;
    case ffMixRed: case ffMixGreen: case ffMixBlue: return b.MixIndex == kMixIndividual;
    case ffToneStrength: return b.ToneIndex > 1;
    case ffToneBlackHue: case ffToneWhiteHue: case ffToneBlackSat: case ffToneWhiteSat:
      return b.ToneIndex == kToneIndividual;
    default:
      // Vignetting flags 67 to 73 and text flags 76 to 90 are never compared.
      return !(flag >= ffVignettingInvert && flag <= ffVertFilter) &&
             !(flag >= ffTextChecked && flag <= ffWatermark);
  }
}

}  // namespace

bool FilterSetsEqual(const TFilterSet& a, const TFilterSet& b) {
  // Only B's flags choose the groups; A's flags are ignored, so the test is not symmetric. A B
  // with no flags equals every A.
  for (const auto& field : FilterFields())
    if (b.Present[static_cast<size_t>(field.flag)] && Compared(field.flag, b) &&
        !FieldsEqual(field, a, b))
      return false;
  return true;
}

}  // namespace kv
