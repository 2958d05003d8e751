/*
 * Tests the filter set value type and its operations: the default set, ResetPositions from a
 * TStandardSet, StripNeutral, SelectCategories and FilterSetsEqual. Each TFilterSet holds one
 * Present flag per group, indexed by the ff constants below kFilterFlagCount, plus a Complete
 * marker. The operations read, clear or set these flags, and the tests compare them as sets of
 * indices. PresentFlags collects the set flags, and Flags expands inclusive ranges, so expected
 * groups can be written compactly.
 */
#include <gtest/gtest.h>

#include <set>

#include "filter/FilterFields.h"
#include "filter/FilterSet.h"
#include "filter/FilterSetOps.h"

namespace kv {
namespace {

std::set<int> PresentFlags(const TFilterSet& s) {
  std::set<int> flags;
  for (int i = 0; i < kFilterFlagCount; ++i)
    if (s.Present[static_cast<size_t>(i)]) flags.insert(i);
  return flags;
}

std::set<int> Flags(std::initializer_list<std::pair<int, int>> ranges) {
  std::set<int> flags;
  // Both ends of each pair are included, so {36, 39} gives 36, 37, 38 and 39, and {0, 0} gives
  // only 0.
  for (auto [a, b] : ranges)
    for (int i = a; i <= b; ++i) flags.insert(i);
  return flags;
}

TEST(DefaultFilterSet, HoldsTheStartPositionOfEveryControl) {
  const TFilterSet& d = DefaultFilterSet();
  EXPECT_TRUE(PresentFlags(d).empty());
  EXPECT_FALSE(d.Complete);
  EXPECT_TRUE(d.Name.empty());
  EXPECT_EQ(d.Gradation, 41);
  EXPECT_EQ(d.GradLightsDamp, 5);
  EXPECT_EQ(d.Mids, 128);
  EXPECT_EQ(d.Threshold, 196);
  EXPECT_EQ(d.SpHue, 180);
  EXPECT_EQ(d.SpWidth, 36);
  EXPECT_EQ(d.FillLevel, 55);
  EXPECT_EQ(d.FillResolution, 20);
  EXPECT_EQ(d.FillSuppHalos, 30);
  EXPECT_EQ(d.LightsLevel, 50);
  EXPECT_EQ(d.SharpRadius, 10);
  EXPECT_EQ(d.SharpThreshold, 6);
  EXPECT_EQ(d.SmoothEmphasis, -1);
  EXPECT_EQ(d.MixStrength, 1000);
  EXPECT_EQ(d.ToneStrength, 100);
  EXPECT_EQ(d.VignettingProfile, 25);
  EXPECT_EQ(d.VertFilterY2, 50);
  EXPECT_EQ(d.VertFilterY3, 100);
  EXPECT_EQ(d.VignettingCenterNewX, 50);
  EXPECT_EQ(d.FrameColor2, clWhite);
  EXPECT_EQ(d.FrameWidth2, 100);
  EXPECT_EQ(d.FrameWidth3, 2);
  EXPECT_FLOAT_EQ(d.FrameExtendRatio, 16.0f / 9.0f);
  EXPECT_EQ(d.NoiseRad, 18);
  EXPECT_EQ(d.TextFont, "Arial,20,0000,$00FFFF65");
  EXPECT_EQ(d.TextShDir, -45);
  EXPECT_EQ(d.TextAnkor, 4);
  // Every field the table calls neutral with a constant holds that value in the default set,
  // except the two groups whose default is an effect (mix strength and tone strength).
  for (const auto& field : FilterFields()) {
    // Fields without a neutral constant are skipped. Of the rest, only the mix strength is excused
    // by flag; every other field must hold its neutral value in the default set.
    if (!field.neutral || field.flag == ffMixStrength) continue;
    EXPECT_EQ(FieldNumber(field, d), *field.neutral) << field.key;
  }
}

TEST(DefaultFilterSet, FollowsTheStandardSetItWasBuiltFrom) {
  TStandardSet standard;
  standard.SharpRadius = 1.5f;
  standard.Gradation = 5.0f;
  standard.FrameWidth = {0.01f, 0.05f, 0.0f};
  standard.TextFont = "DejaVu Sans,12,1000,clRed";
  // Positions are the standard's values scaled to control steps. A radius of 1.5 gives 15 and a
  // gradation of 5.0 gives 50, in tenths. Frame widths 0.01 and 0.05 give 10 and 50, in
  // thousandths.
  const TFilterSet s = ResetPositions(standard);
  EXPECT_EQ(s.SharpRadius, 15);
  EXPECT_EQ(s.Gradation, 50);
  EXPECT_EQ(s.FrameWidth1, 10);
  EXPECT_EQ(s.FrameWidth2, 50);
  EXPECT_EQ(s.TextFont, "DejaVu Sans,12,1000,clRed");
}

TEST(StripNeutral, DefaultSetKeepsOnlyTheGroupsThatAreNeverOrNotNeutral) {
  TFilterSet s = DefaultFilterSet();
  // MarkAllPresent sets every group flag and Complete, so what survives shows exactly which flags
  // StripNeutral clears on the unchanged default set.
  MarkAllPresent(s);
  EXPECT_TRUE(s.Complete);
  StripNeutral(s, BuiltInStandardSet());
  // Changing a default value, or the neutral rule of any group, moves flags into or out of these
  // ranges.
  EXPECT_EQ(PresentFlags(s), Flags({{31, 31}, {36, 39}, {52, 58}, {62, 64}, {68, 90}}));
}

TEST(StripNeutral, ToneIndexZeroClearsTheWholeToningGroup) {
  TFilterSet s = DefaultFilterSet();
  MarkAllPresent(s);
  // Index 0 clears every flag from ffToneIndex to ffToneWhiteSat, even though a strength of 50 is
  // not neutral.
  s.ToneIndex = 0;
  s.ToneStrength = 50;
  StripNeutral(s, BuiltInStandardSet());
  for (int f = ffToneIndex; f <= ffToneWhiteSat; ++f) EXPECT_FALSE(s.Present[f]) << f;
}

TEST(StripNeutral, GroupRules) {
  struct Case {
    const char* what;
    void (*change)(TFilterSet&);
    std::vector<int> kept;     // flags that must stay set
    std::vector<int> cleared;  // flags that must be cleared
  };
  // Each case starts from the default set with every flag set and changes a few fields. It lists
  // flags that must survive and flags that must be cleared; flags in neither list are not checked.
  // A group survives when any one of its values is not neutral. Some groups are judged against the
  // standard or the built-in table rather than against zero.
  const Case cases[] = {
      {"one band of saturation keeps the group", [](TFilterSet& s) { s.SaturationM = 5; },
       {ffSaturation}, {}},
      {"gradation needs both values", [](TFilterSet& s) { s.GradLightsDamp = 6; }, {ffGradation}, {}},
      {"one black point keeps the group", [](TFilterSet& s) { s.BlackB = 1; }, {ffBlack}, {}},
      {"sharp radius against the standard",
       [](TFilterSet& s) { s.SharpRadius = 11; s.SharpThreshold = 6; }, {ffSharpRadius},
       {ffSharpThreshold}},
      {"individual mix weights of zero are neutral",
       [](TFilterSet& s) { s.MixIndex = 1; s.MixRed = 0; s.MixGreen = 300; s.MixBlue = 0; },
       {ffMixIndex, ffMixGreen}, {ffMixRed, ffMixBlue}},
      {"mix weights are not looked at for a table row",
       [](TFilterSet& s) { s.MixIndex = 3; }, {ffMixRed, ffMixGreen, ffMixBlue}, {}},
      {"tone strength zero clears 41 to 45 but keeps the index",
       [](TFilterSet& s) { s.ToneIndex = 4; s.ToneStrength = 0; }, {ffToneIndex},
       {ffToneStrength, ffToneBlackHue, ffToneWhiteSat}},
      {"individual toning values",
       [](TFilterSet& s) { s.ToneIndex = 1; s.ToneBlackHue = 30; s.ToneBlackSat = 0; },
       {ffToneIndex, ffToneStrength, ffToneBlackHue}, {ffToneWhiteHue, ffToneBlackSat}},
      {"frame transparency against the built-in table",
       [](TFilterSet& s) { s.FrameTransp2 = 40; }, {ffFrameTransp2}, {ffFrameTransp1, ffFrameTransp3}},
      {"smooth emphasis off is neutral, a tone value is not",
       [](TFilterSet& s) { s.SmoothEmphasis = 0; }, {ffSmoothEmphasis}, {ffSmoothLimit}},
      {"booleans", [](TFilterSet& s) { s.YCbCr = true; s.Tonecontrol = false; }, {ffYCbCr},
       {ffTonecontrol}},
  };
  for (const auto& c : cases) {
    TFilterSet s = DefaultFilterSet();
    MarkAllPresent(s);
    c.change(s);
    StripNeutral(s, BuiltInStandardSet());
    for (int f : c.kept) EXPECT_TRUE(s.Present[f]) << c.what << ": flag " << f;
    for (int f : c.cleared) EXPECT_FALSE(s.Present[f]) << c.what << ": flag " << f;
  }
}

TEST(StripNeutral, UsesTheGivenStandardAndNeverSetsAFlag) {
  TFilterSet s = DefaultFilterSet();
  // Radius 20 is the same position as the given standard's 2.0 (2.0 x 10), so its flag is cleared
  // even though 20 differs from the default 10.
  s.Present[ffSharpRadius] = true;
  s.SharpRadius = 20;
  TStandardSet standard;
  standard.SharpRadius = 2.0f;
  StripNeutral(s, standard);
  EXPECT_TRUE(PresentFlags(s).empty());
  // StripNeutral only clears flags. The non-neutral aperture stays unmarked because its flag was
  // never set.
  s.Aperture = 5;  // not present: stays absent
  StripNeutral(s, standard);
  EXPECT_TRUE(PresentFlags(s).empty());
}

TEST(SelectCategories, SetsTheFlagsOfEachCategory) {
  // Entry c holds the flags that category c selects; failures are labelled with the name from
  // kPresetCategoryNames.
  const std::vector<std::set<int>> expected = {
      {0},
      Flags({{3, 3}, {7, 9}, {22, 30}}),
      Flags({{11, 14}, {48, 48}}),
      Flags({{16, 21}}),
      {15},
      {1, 4, 5, 6, 10, 49},
      Flags({{35, 45}}),
      Flags({{31, 34}, {65, 66}}),
      {46, 47, 67, 68, 69, 70, 72},
      {2},
      {50, 51},
      Flags({{52, 64}}),
      {74, 75},
      Flags({{76, 90}}),
  };
  std::set<int> all;
  for (int c = 0; c < kPresetCategoryCount; ++c) {
    // Starting with every flag set, choosing one category must leave exactly that category's flags
    // and must not touch Complete.
    TFilterSet s;
    s.Present.fill(true);
    s.Complete = true;
    std::array<bool, kPresetCategoryCount> chosen{};
    chosen[static_cast<size_t>(c)] = true;
    SelectCategories(s, chosen);
    EXPECT_EQ(PresentFlags(s), expected[static_cast<size_t>(c)]) << kPresetCategoryNames[c];
    EXPECT_TRUE(s.Complete) << "Complete is the caller's";
    all.insert(expected[static_cast<size_t>(c)].begin(), expected[static_cast<size_t>(c)].end());
  }
  EXPECT_FALSE(all.count(ffVertFilter)) << "no preset carries the gradient's positions";
  // Whatever flags a fresh set starts with, choosing every category must leave exactly the union
  // of all categories. That union lacks ffVertFilter.
  TFilterSet s;
  std::array<bool, kPresetCategoryCount> every{};
  every.fill(true);
  SelectCategories(s, every);
  EXPECT_EQ(PresentFlags(s), all);
}

TEST(FilterSetsEqual, ComparesOnlyTheGroupsBMarks) {
  // FilterSetsEqual(a, b) compares only groups that b marks present; a's own flags take no part,
  // since a has none.
  TFilterSet a = DefaultFilterSet();
  TFilterSet b = DefaultFilterSet();
  MarkAllPresent(b);
  EXPECT_TRUE(FilterSetsEqual(a, b));

  struct Case { const char* what; void (*change)(TFilterSet&); bool equal; };
  // Some groups are not compared even when b marks them, such as caption text, mix index, fill
  // mode, vignette profile, frame switch and vertical gradient. The mix strength is also ignored
  // while b's mix index is 0. A change in any compared field, here aperture, a saturation band,
  // damping, a black point, frame colour or grain, makes the sets unequal.
  const Case cases[] = {
      {"caption text", [](TFilterSet& s) { s.TextString = "Hallo"; }, true},
      {"mix index", [](TFilterSet& s) { s.MixIndex = 5; }, true},
      {"fill mode", [](TFilterSet& s) { s.FillMM = 2; }, true},
      {"vignette profile", [](TFilterSet& s) { s.VignettingProfile = 40; }, true},
      {"frame on", [](TFilterSet& s) { s.FrameChecked = true; }, true},
      {"vertical gradient", [](TFilterSet& s) { s.VertFilterY2 = 30; }, true},
      {"mix strength with B's index 0", [](TFilterSet& s) { s.MixStrength = 500; }, true},
      {"aperture", [](TFilterSet& s) { s.Aperture = 1; }, false},
      {"one saturation band", [](TFilterSet& s) { s.SaturationS = 1; }, false},
      {"lights damping", [](TFilterSet& s) { s.GradLightsDamp = 4; }, false},
      {"a black point", [](TFilterSet& s) { s.BlackR = 3; }, false},
      {"frame colour", [](TFilterSet& s) { s.FrameColor1 = 0x123456; }, false},
      {"grain", [](TFilterSet& s) { s.NoiseStrength = 10; }, false},
  };
  for (const auto& c : cases) {
    TFilterSet changed = a;
    c.change(changed);
    EXPECT_EQ(FilterSetsEqual(changed, b), c.equal) << c.what;
  }
  // With only the aperture marked in b, a differing grain strength is no longer compared.
  TFilterSet onlyAperture = b;
  onlyAperture.Present.fill(false);
  onlyAperture.Present[ffAperture] = true;
  TFilterSet other = a;
  other.NoiseStrength = 50;
  EXPECT_TRUE(FilterSetsEqual(other, onlyAperture));
}

TEST(FilterSetsEqual, MixAndToneFieldsDependOnBsIndex) {
  TFilterSet b = DefaultFilterSet();
  MarkAllPresent(b);
  // b's indices decide what is compared. With mix index 1 the weights count and the strength does
  // not; with tone index 3 the hues are skipped but the strength counts.
  b.MixIndex = 1;
  b.ToneIndex = 3;
  TFilterSet a = b;
  a.MixStrength = 200;  // index 1: strength not compared
  a.ToneBlackHue = 99;  // index 3: hues not compared
  EXPECT_TRUE(FilterSetsEqual(a, b));
  a.MixRed = 100;  // index 1: weights compared
  EXPECT_FALSE(FilterSetsEqual(a, b));
  a = b;
  a.ToneStrength = 10;  // index above 1: strength compared
  EXPECT_FALSE(FilterSetsEqual(a, b));
}

}  // namespace
}  // namespace kv
