// Preset operations, preset files and the built-in brush presets.
#include <gtest/gtest.h>

#include "base/IniFile.h"
#include "filter/FilterSetOps.h"
#include "presets/Presets.h"
#include "tests/files/Fixtures.h"

namespace kv {
namespace {

using test::TempDir;

// Sets every category flag, so a preset created with this set is Complete and its menu caption has
// no star, as the first test shows.
PresetCategories All() {
  PresetCategories c;
  c.fill(true);
  return c;
}

// Value-initialisation clears all flags before the one is set; `category` must lie inside the
// array, because operator[] does no bounds check.
PresetCategories Only(int category) {
  PresetCategories c{};
  c[static_cast<size_t>(category)] = true;
  return c;
}

// Differs from DefaultFilterSet only in the given aperture and in a saturation of 150, so presets
// can be told apart by their aperture.
TFilterSet Current(int aperture) {
  TFilterSet s = DefaultFilterSet();
  s.Aperture = aperture;
  s.Saturation = 150;
  return s;
}

// Captions take the form "P<position from 1>: " plus the name; clearing any one category (here 3)
// makes the preset partial, so Complete is false and the name gets a leading star.
TEST(Presets, CreatingWithAllCategoriesIsCompleteAndUncheckingOneAddsTheStar) {
  TFilterList presets;
  // The last argument is false (do not overwrite), but the name is new, so the preset is simply
  // added.
  EXPECT_EQ(CreatePreset(presets, Current(5), "Alles", All(), false), CreateOutcome::Added);
  auto some = All();
  some[3] = false;
  EXPECT_EQ(CreatePreset(presets, Current(5), "Teil", some, false), CreateOutcome::Added);
  const auto items = PresetMenuItems(presets);
  EXPECT_EQ(items[0].Caption, "P1: Alles");
  EXPECT_EQ(items[1].Caption, "P2: *Teil");
  EXPECT_TRUE(presets.getItem(0).Complete);
  EXPECT_FALSE(presets.getItem(1).Complete);
  EXPECT_EQ(presets.getItem(0).Aperture, 5);
}

// Both an empty name and an all-false category set are refused before anything is stored, so the
// list stays empty.
TEST(Presets, EmptyNameOrNoCategoryIsRefused) {
  TFilterList presets;
  EXPECT_EQ(CreatePreset(presets, Current(1), "", All(), false), CreateOutcome::Refused);
  EXPECT_EQ(CreatePreset(presets, Current(1), "X", PresetCategories{}, false), CreateOutcome::Refused);
  EXPECT_EQ(presets.Count(), 0);
}

// Without permission a repeated name gives AskOverwrite and leaves the stored values alone
// (aperture stays 1); with permission the entry at index 0 is replaced in place, so the count
// stays 2 and the name is kept.
TEST(Presets, OverwritingAsksFirstAndKeepsPositionAndName) {
  TFilterList presets;
  CreatePreset(presets, Current(1), "Eins", Only(0), false);
  CreatePreset(presets, Current(2), "Zwei", Only(0), false);
  EXPECT_EQ(CreatePreset(presets, Current(9), "Eins", Only(0), false), CreateOutcome::AskOverwrite);
  EXPECT_EQ(presets.getItem(0).Aperture, 1);
  EXPECT_EQ(CreatePreset(presets, Current(9), "Eins", Only(0), true), CreateOutcome::Overwritten);
  EXPECT_EQ(presets.Count(), 2);
  EXPECT_EQ(presets.getItem(0).Name, "Eins");
  EXPECT_EQ(presets.getItem(0).Aperture, 9);
}

// With 11 presets, indices 0 to 8 get Ctrl+1 to Ctrl+9 and index 9 gets Ctrl+0; index 10 gets no
// shortcut, but its Tag still equals its index.
TEST(Presets, ShortcutsUpToTheTenth) {
  TFilterList presets;
  for (int i = 0; i < 11; ++i) CreatePreset(presets, Current(i), "P" + std::to_string(i), Only(0), false);
  const auto items = PresetMenuItems(presets);
  EXPECT_EQ(items[0].Shortcut, "Ctrl+1");
  EXPECT_EQ(items[8].Shortcut, "Ctrl+9");
  EXPECT_EQ(items[9].Shortcut, "Ctrl+0");
  EXPECT_EQ(items[10].Shortcut, "");
  EXPECT_EQ(items[10].Tag, 10);
}

// Categories 0 and 5 are chosen, but saturation is still neutral, so that group is not Present.
// The applied set takes the starred menu caption as its name, and an index past the end throws
// FilterListRangeError.
TEST(Presets, AppliedPresetDropsNeutralGroupsAndCarriesItsCaption) {
  TFilterList presets;
  TFilterSet current = DefaultFilterSet();
  current.Aperture = 4;  // saturation stays neutral
  PresetCategories c{};
  c[0] = true;
  c[5] = true;
  CreatePreset(presets, current, "Hell", c, false);
  const TFilterSet applied = AppliedPreset(presets, 0, BuiltInStandardSet());
  EXPECT_EQ(applied.Name, "P1: *Hell");
  EXPECT_TRUE(applied.Present[ffAperture]);
  EXPECT_FALSE(applied.Present[ffSaturation]);
  EXPECT_THROW(AppliedPreset(presets, 3, BuiltInStandardSet()), FilterListRangeError);
}

// The aperture differs from the standard set, so category 0 is proposed; gradation also differs,
// yet its category stays off. Category 5 stays off because the other values are untouched.
TEST(Presets, InitialCategoriesFollowTheValuesButNeverGradation) {
  TFilterSet current = DefaultFilterSet();
  current.Aperture = 4;
  current.Gradation = 50;
  const auto c = InitialCategories(current, BuiltInStandardSet());
  EXPECT_TRUE(c[0]);
  EXPECT_FALSE(c[kGradationCategory]);
  EXPECT_FALSE(c[5]);
}

// TakeLastActive returns the stored set and keeps `current` in its place, so a second call swaps
// back (1, then 7). With the flag true and a neutral current set, `kept` is returned but not
// replaced. TakeLastSaved returns the saved set (8) and writes the current one (2) into the out
// parameter.
TEST(Presets, LastActiveTogglesBetweenTwoSettings) {
  TFilterSet lastActive = Current(1);
  TFilterSet current = Current(7);
  TFilterSet applied = TakeLastActive(current, false, lastActive);
  EXPECT_EQ(applied.Aperture, 1);
  EXPECT_EQ(lastActive.Aperture, 7);
  applied = TakeLastActive(applied, false, lastActive);
  EXPECT_EQ(applied.Aperture, 7);
  // Neutral settings are not captured.
  TFilterSet kept = Current(3);
  EXPECT_EQ(TakeLastActive(DefaultFilterSet(), true, kept).Aperture, 3);
  EXPECT_EQ(kept.Aperture, 3);

  TFilterSet active;
  EXPECT_EQ(TakeLastSaved(Current(2), Current(8), active).Aperture, 8);
  EXPECT_EQ(active.Aperture, 2);
}

// After the move the order is B, A, C, D. Moving past either end returns false and changes
// nothing, and an empty name is refused. The delete indices refer to positions before deletion and
// the duplicate 2 counts once: C and B are removed, which leaves A and Dora.
TEST(Presets, ManagingTheList) {
  TFilterList presets;
  for (const char* n : {"A", "B", "C", "D"}) CreatePreset(presets, Current(1), n, Only(0), false);
  EXPECT_TRUE(MovePreset(presets, 0, +1));
  EXPECT_EQ(presets.getItem(0).Name, "B");
  EXPECT_FALSE(MovePreset(presets, 0, -1));
  EXPECT_FALSE(MovePreset(presets, 3, +1));
  EXPECT_TRUE(RenamePreset(presets, 3, "Dora"));
  EXPECT_FALSE(RenamePreset(presets, 3, ""));
  DeletePresets(presets, {2, 0, 2});
  ASSERT_EQ(presets.Count(), 2);
  EXPECT_EQ(presets.getItem(0).Name, "A");
  EXPECT_EQ(presets.getItem(1).Name, "Dora");
}

// The file holds "old" first to show that export replaces it. The indices {3, 1} are written in
// list order, as Preset1 = P2 and Preset2 = P4. Import appends both even though "P2" already
// exists, so item 2 is P4 with aperture 4, partial because it was created with Only(0).
TEST(PresetFiles, ExportTwoOfFiveAndImportThemAgain) {
  TempDir dir;
  TFilterList presets;
  for (int i = 1; i <= 5; ++i) CreatePreset(presets, Current(i), "P" + std::to_string(i), Only(0), false);
  const auto file = dir / "auswahl.kvp";
  WriteFileAtomically(file, "old");
  ExportPresets(file, presets, {3, 1});
  const IniFile ini = IniFile::Load(file);
  EXPECT_EQ(ini.Read("Info", "Type"), "presetfile");
  EXPECT_EQ(ini.Read("Info", "Program"), "KelvanoMain.exe");
  EXPECT_EQ(ini.Read("Settings", "FilterPresetCount"), "2");
  EXPECT_EQ(ini.Read("Preset1", "Name"), "P2");
  EXPECT_EQ(ini.Read("Preset2", "Name"), "P4");
  EXPECT_FALSE(ini.HasSection("Preset3"));

  TFilterList other;
  CreatePreset(other, Current(0), "P2", Only(0), false);
  EXPECT_EQ(ImportPresets(file, other), 2);
  ASSERT_EQ(other.Count(), 3);
  EXPECT_EQ(other.getItem(1).Name, "P2");  // names may repeat
  EXPECT_EQ(other.getItem(2).Aperture, 4);
  EXPECT_FALSE(other.getItem(2).Complete);
  EXPECT_TRUE(other.getItem(2).Present[ffAperture]);
}

// Without FilterPresetCount the import reads no preset sections. In the bad file, Preset2's
// LastAperture is not a number, so the import throws and adds nothing, not even the valid Preset1.
// A missing file throws too.
TEST(PresetFiles, FileWithoutCountAddsNothingAndABadFileAddsNothingEither) {
  TempDir dir;
  TFilterList presets;
  IniFile none;
  none.Write("Preset1", "Name", "X");
  none.Save(dir / "leer.kvp");
  EXPECT_EQ(ImportPresets(dir / "leer.kvp", presets), 0);

  IniFile bad;
  bad.Write("Settings", "FilterPresetCount", "2");
  bad.Write("Preset1", "Name", "gut");
  bad.Write("Preset1", "Complete", "false");
  bad.Write("Preset1", "LastAperture", "3");
  bad.Write("Preset2", "Name", "schlecht");
  bad.Write("Preset2", "Complete", "false");
  bad.Write("Preset2", "LastAperture", "drei");
  bad.Save(dir / "kaputt.kvp");
  EXPECT_THROW(ImportPresets(dir / "kaputt.kvp", presets), PresetFileError);
  EXPECT_EQ(presets.Count(), 0);
  EXPECT_THROW(ImportPresets(dir / "fehlt.kvp", presets), PresetFileError);
}

// The two blur presets come first, marked by negative SharpStrength values (-1 Bokeh, -2 Gauß).
// Each built-in preset is partial, and "Aufhellen" carries exactly one Present group.
TEST(BrushPresets, FifteenPartialPresetsWithTheBlurPresetsFirst) {
  const TFilterList& brush = BuiltInBrushPresets();
  ASSERT_EQ(brush.Count(), kBuiltInBrushPresetCount);
  EXPECT_EQ(brush.getItem(0).Name, "Unschärfe(Bokeh)");
  EXPECT_EQ(brush.getItem(0).SharpStrength, -1);
  EXPECT_EQ(brush.getItem(0).SharpRadius, 45);
  EXPECT_EQ(brush.getItem(1).Name, "Unschärfe(Gauß)");
  EXPECT_EQ(brush.getItem(1).SharpStrength, -2);
  const TFilterSet& light = brush.getItem(2);
  EXPECT_EQ(light.Name, "Aufhellen");
  EXPECT_FALSE(light.Complete);
  EXPECT_EQ(light.Aperture, 8);
  int present = 0;
  // Counts the true flags: the bools are added as 0 or 1.
  for (bool p : light.Present) present += p;
  EXPECT_EQ(present, 1);  // only the exposure
  EXPECT_EQ(brush.getItem(3).Aperture, -8);
  EXPECT_EQ(brush.getItem(10).Name, "Kälter");
  EXPECT_EQ(brush.getItem(10).Red, -40);
  EXPECT_EQ(brush.getItem(12).Saturation, -100);
  EXPECT_EQ(brush.getItem(14).Name, "Glätten");
  EXPECT_EQ(brush.getItem(14).SmoothLimit, 24);
  for (int i = 0; i < brush.Count(); ++i) EXPECT_FALSE(brush.getItem(i).Complete) << i;
}

}  // namespace
}  // namespace kv
