// The loupe's clone stamp and preset brush: what a stroke paints, where the clone copies from,
// the stroke history, and that a filter file saved after painting replays (in the editor and in
// `kelvano-cli render`) to exactly the working picture.
#include "controller/LoupeStrokes.h"

#include <gtest/gtest.h>

#include <fstream>

#include "../common/CliRun.h"
#include "../files/Fixtures.h"
#include "controller/Document.h"
#include "engine/FilterSetRender.h"
#include "files/PngCodec.h"
#include "geometry/FormRotation.h"
#include "presets/Presets.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// An index into BuiltInBrushPresets(); the comments give the presets' names, and a later test
// checks the one for kWarmer.
constexpr int kBrighten = 2;  // "Aufhellen"
constexpr int kWarmer = 9;    // "Wärmer"

// Red ramps from 40 to 199 across the width, green from 60 to 179 down the height, and blue
// alternates 170/70 in 9 x 7 cells, so clones and presets change pixels in ways a test can see.
Bitmap Pattern(int w, int h) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.SetPixel(x, y, static_cast<uint8_t>(40 + x * 160 / w), static_cast<uint8_t>(60 + y * 120 / h),
                 static_cast<uint8_t>((x / 9 + y / 7) % 2 ? 170 : 70));
  return b;
}

// An empty user list, so every tool offers only the built-in presets.
const TFilterList kNoUserPresets;

// picture and changes are declared before loupe, so both exist when the TLoupeStrokes is built
// from them; each Painter starts from its own fresh pattern.
struct Painter {
  Bitmap picture = Pattern(240, 160);
  TFormChangeList changes;
  TLoupeStrokes loupe{picture, changes};

  void Clone(LoupePoint source) {
    loupe.ActivateTool(LoupeTool::Clone, kNoUserPresets);
    loupe.SetCloneSource(source);
  }
  // Invert is set before ChoosePreset. An ASSERT inside this void helper only leaves the helper;
  // the calling test carries on.
  void Brush(int preset, bool invert) {
    loupe.ActivateTool(LoupeTool::Brush, kNoUserPresets);
    loupe.Invert = invert;
    ASSERT_TRUE(loupe.ChoosePreset(preset, PresetTrigger::List, kNoUserPresets));
  }
  // The list must not be empty, since the first point is dereferenced; the first point begins the
  // stroke and must stamp, the rest may or may not.
  void Stroke(std::initializer_list<LoupePoint> points) {
    auto it = points.begin();
    ASSERT_EQ(loupe.BeginStroke(*it), StampResult::Stamped);
    for (++it; it != points.end(); ++it) loupe.ContinueStroke(*it);
    loupe.EndStroke();
  }
};

// Records a failure if entry i is not a clone before reading its source and position fields.
const TFormClone& CloneAt(const TFormChangeList& list, int i) {
  EXPECT_EQ(list.TypeAt(i), fcClone);
  return static_cast<const TFormClone&>(list.At(i));
}

// ---- the spin edits ----

TEST(LoupeToolValues, EmptyAndImpossibleEntriesAreRepairedBeforeAStamp) {
  struct Case {
    ToolTexts in;
    ToolValues out;
  } cases[] = {
      {{"", "", ""}, {15, 100, 1}},
      {{"0", "0", "0"}, {15, 100, 1}},
      {{"80", "101", "9"}, {80, 100, 9}},
      {{"999", "55", "12"}, {300, 55, 9}},
      {{"1", "-4", "x"}, {2, 1, 1}},
      {{" 42 ", "7", "3"}, {42, 7, 3}},
  };
  // Each case is taken by value because RepairToolTexts writes the repaired texts back into c.in,
  // as the last check shows.
  for (auto c : cases) {
    // From the table: radius "", "0" → 15, "999" → 300, "1" → 2; opacity "", "0" → 100, "-4" → 1;
    // hardness "", "0", "x" → 1, "12" → 9; surrounding spaces are ignored.
    const ToolValues v = RepairToolTexts(c.in);
    EXPECT_EQ(v.Radius, c.out.Radius) << c.in.Radius;
    EXPECT_EQ(v.Opacity, c.out.Opacity) << c.in.Opacity;
    EXPECT_EQ(v.Hardness, c.out.Hardness) << c.in.Hardness;
    EXPECT_EQ(c.in.Radius, std::to_string(c.out.Radius));  // the edit shows what is used
  }
}

// ---- clone stamp ----

TEST(LoupeClone, CoupledStrokesKeepTheOffsetUncoupledStartAtTheSourceAgain) {
  for (const bool coupled : {true, false}) {
    Painter p;
    p.Clone({30, 40});
    p.loupe.Coupled = coupled;
    // The order is radius, opacity, hardness, as in ToolValues.
    p.loupe.Values = {20, 100, 6};
    p.Stroke({{100, 90}});
    p.Stroke({{150, 120}});
    ASSERT_EQ(p.changes.Count(), 2);
    EXPECT_EQ(CloneAt(p.changes, 0).sX, 30);
    EXPECT_EQ(CloneAt(p.changes, 0).sY, 40);
    const TFormClone& second = CloneAt(p.changes, 1);
    EXPECT_EQ(second.X, 150);
    // Coupled, the first stroke's offset (30 - 100, 40 - 90) = (-70, -50) moves with the new
    // stroke: 150 - 70 = 80 and 120 - 50 = 70.
    EXPECT_EQ(second.sX, coupled ? 80 : 30) << coupled;
    EXPECT_EQ(second.sY, coupled ? 70 : 40) << coupled;
  }
}

TEST(LoupeClone, ANewSourceRestartsTheAnchorAndTheStampCopiesIt) {
  Painter p;
  p.Clone({30, 40});
  p.loupe.Values = {10, 100, 9};
  p.Stroke({{100, 90}});
  // A new source replaces the anchor, so the second stroke copies from 60,20 whatever the first
  // stroke's offset was.
  p.loupe.SetCloneSource({60, 20});
  p.Stroke({{200, 100}});
  EXPECT_EQ(CloneAt(p.changes, 1).sX, 60);
  EXPECT_EQ(CloneAt(p.changes, 1).sY, 20);
  // Hardness 9, full opacity: the centre of the stamp is the source's centre pixel.
  EXPECT_EQ(p.picture.Pixel(200, 100), Pattern(240, 160).Pixel(60, 20));
  EXPECT_EQ(CloneAt(p.changes, 1).cv, 1.0f);
}

TEST(LoupeClone, WithoutASourceNothingIsPainted) {
  Painter p;
  p.loupe.ActivateTool(LoupeTool::Clone, kNoUserPresets);
  // With no source set, BeginStroke reports NoSource and neither the list nor the picture changes.
  EXPECT_EQ(p.loupe.BeginStroke({50, 50}), StampResult::NoSource);
  EXPECT_TRUE(p.changes.Empty());
  EXPECT_EQ(p.picture, Pattern(240, 160));
}

TEST(LoupeStroke, ADragStampsOnlyBeyondATenthOfTheRadius) {
  Painter p;
  p.Clone({30, 40});
  // The distance is measured from the last stamp, not from the previous mouse point.
  p.loupe.Values = {50, 100, 6};  // a tenth: 5 pixels
  ASSERT_EQ(p.loupe.BeginStroke({100, 100}), StampResult::Stamped);
  // From 100,100 both axes move by 5, not beyond 5; at 106,100 the x move is 6. From there,
  // 110,104 moves 4 and 4 (a diagonal of about 5.7 still refuses), so the larger axis difference
  // decides.
  EXPECT_FALSE(p.loupe.ContinueStroke({105, 95}));
  EXPECT_TRUE(p.loupe.ContinueStroke({106, 100}));
  EXPECT_FALSE(p.loupe.ContinueStroke({110, 104}));
  EXPECT_TRUE(p.loupe.ContinueStroke({110, 106}));
  p.loupe.EndStroke();
  EXPECT_FALSE(p.loupe.ContinueStroke({200, 150}));  // released: no more stamps
  // Three stamps make three change entries; StrokeCount counts stamps, and LoupeStep 2 is the
  // zero-based index of the last one.
  EXPECT_EQ(p.changes.Count(), 3);
  EXPECT_EQ(p.loupe.StrokeCount(), 3);
  EXPECT_EQ(p.loupe.LoupeStep(), 2);
}

// ---- preset brush ----

TEST(LoupeBrush, WithoutAPresetTheBrushRefusesAndPaintsNothing) {
  Painter p;
  p.loupe.ActivateTool(LoupeTool::Brush, kNoUserPresets);
  // Without ChoosePreset the brush reports NoPreset and paints nothing.
  EXPECT_EQ(p.loupe.BeginStroke({50, 50}), StampResult::NoPreset);
  EXPECT_TRUE(p.changes.Empty());
  EXPECT_EQ(p.picture, Pattern(240, 160));
}

TEST(LoupeBrush, InvertedFirstStrokePaintsTheUnfilteredPictureIntoTheFilteredOne) {
  Painter p;
  const Bitmap original = p.picture;
  Bitmap filtered;
  // The reference is the preset rendered over the whole original.
  RenderFilterSet(filtered, original, BuiltInBrushPresets().getItem(kBrighten), TPictureInfo{}, false);
  ASSERT_NE(filtered.Pixel(10, 10), original.Pixel(10, 10));  // the preset does something here
  p.Brush(kBrighten, true);
  p.loupe.Values = {20, 100, 9};
  p.Stroke({{120, 80}});
  // Inverted, the first stroke lays the filtered picture over everything and the stamp brings back
  // the original under itself; 10,10 and 230,150 lie far from the stamp.
  EXPECT_EQ(p.picture.Pixel(10, 10), filtered.Pixel(10, 10));
  EXPECT_EQ(p.picture.Pixel(230, 150), filtered.Pixel(230, 150));
  EXPECT_EQ(p.picture.Pixel(120, 80), original.Pixel(120, 80));
  // 126,80 lies 6 pixels from the centre, inside radius 20; hardness 9 at full opacity leaves the
  // original there exactly.
  EXPECT_EQ(p.picture.Pixel(126, 80), original.Pixel(126, 80));
  // The preset is stored once with the change list, marked as inverted.
  ASSERT_EQ(p.changes.Presets.Count(), 1);
  EXPECT_TRUE(p.changes.Presets.getItem(0).RegionInvert);
}

TEST(LoupeBrush, NotInvertedTheBrushPaintsThePresetIntoTheUnchangedPicture) {
  Painter p;
  const Bitmap original = p.picture;
  Bitmap filtered;
  RenderFilterSet(filtered, original, BuiltInBrushPresets().getItem(kBrighten), TPictureInfo{}, false);
  p.Brush(kBrighten, false);
  p.loupe.Values = {20, 100, 9};
  p.Stroke({{120, 80}});
  // Not inverted, the picture outside the stamp stays as it was and only the stamp's centre takes
  // the filtered value.
  EXPECT_EQ(p.picture.Pixel(10, 10), original.Pixel(10, 10));
  EXPECT_EQ(p.picture.Pixel(120, 80), filtered.Pixel(120, 80));
}

// ---- the history ----

struct HistoryCase {
  const char* name;
  bool clone;
  int preset;
  bool invert;
};

class LoupeHistory : public ::testing::TestWithParam<HistoryCase> {};

TEST_P(LoupeHistory, BackToTheStartAndForwardAgainGiveTheExactPictures) {
  const HistoryCase c = GetParam();
  Painter p;
  // The mirror is added to the list without being applied, so the picture stays as it was; the
  // loupe must keep any entry that is not its own.
  p.changes.Add(std::make_unique<TFormMirror>(true));  // a change before the loupe's strokes
  const Bitmap before = p.picture;
  if (c.clone) p.Clone({40, 40});
  else p.Brush(c.preset, c.invert);
  p.loupe.Values = {18, 100, 5};
  std::vector<Bitmap> after;
  // Radius 18 gives a threshold of 1.8, so the 10-pixel move stamps a second time: two stamps,
  // indices 0 and 1.
  p.Stroke({{100, 60}, {110, 64}});
  // Inverted, the new strength repaints the strokes made so far; else the next stroke re-blends.
  p.loupe.Values.Opacity = 60;
  // OpacityLeft receives the opacity in use before the edit (100); Values already holds the new
  // 60.
  p.loupe.OpacityLeft(100);
  // after[0] is the state at step 1; the two single-point strokes below add steps 2 and 3, so
  // strokes is 4.
  after.push_back(p.picture);
  p.Stroke({{160, 100}});
  after.push_back(p.picture);
  p.Stroke({{60, 120}});
  after.push_back(p.picture);
  const int strokes = p.loupe.StrokeCount();
  ASSERT_EQ(p.changes.Count(), 1 + strokes);

  // Step -1 means before the loupe's first stamp.
  ASSERT_TRUE(p.loupe.MoveHistory(-1));
  EXPECT_EQ(p.picture, before);
  EXPECT_EQ(p.changes.Count(), 1);  // the loupe's strokes are gone, the mirror stays
  EXPECT_EQ(p.changes.TypeAt(0), fcMirror);

  ASSERT_TRUE(p.loupe.MoveHistory(strokes - 1));
  EXPECT_EQ(p.picture, after.back());
  EXPECT_EQ(p.changes.Count(), 1 + strokes);

  // strokes - 2 = 2, the state after the first single-point stroke, which is after[1].
  ASSERT_TRUE(p.loupe.MoveHistory(strokes - 2));
  EXPECT_EQ(p.picture, after[1]);
  ASSERT_TRUE(p.loupe.MoveHistory(1));
  EXPECT_EQ(p.picture, after[0]);
  ASSERT_TRUE(p.loupe.MoveHistory(strokes - 1));
  EXPECT_EQ(p.picture, after.back());
  // A step beyond the last is held to the last; since the history is already there, nothing
  // changes and false is returned.
  EXPECT_FALSE(p.loupe.MoveHistory(strokes + 5));  // held to the last stroke, already there
}

// Covers the clone, a brush, and an inverted brush, whose opacity change takes the repainting
// path.
INSTANTIATE_TEST_SUITE_P(Tools, LoupeHistory,
                         ::testing::Values(HistoryCase{"Clone", true, 0, false},
                                           HistoryCase{"Brush", false, kWarmer, false},
                                           HistoryCase{"BrushInverted", false, kBrighten, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoupeHistoryRules, AStrokeAfterSteppingBackDiscardsTheStrokesBeyond) {
  Painter p;
  p.Clone({40, 40});
  p.loupe.Values = {12, 100, 6};
  p.Stroke({{100, 60}});
  const Bitmap afterFirst = p.picture;
  p.Stroke({{150, 60}});
  p.Stroke({{200, 60}});
  // Step 0 keeps only the first stamp; the two later stamps stay in the history until the next
  // stroke.
  ASSERT_TRUE(p.loupe.MoveHistory(0));
  EXPECT_EQ(p.picture, afterFirst);
  p.Stroke({{100, 130}});
  // The new stroke drops stamps 1 and 2 and becomes step 1.
  EXPECT_EQ(p.loupe.StrokeCount(), 2);
  EXPECT_EQ(p.loupe.LoupeStep(), 1);
  ASSERT_EQ(p.changes.Count(), 2);
  EXPECT_EQ(CloneAt(p.changes, 1).Y, 130);
  EXPECT_FALSE(p.loupe.MoveHistory(2));  // nothing beyond any more
}

TEST(LoupeHistoryRules, AChangeOfTheListBetweenStrokesStartsANewHistory) {
  Painter p;
  p.Clone({40, 40});
  p.loupe.Values = {12, 100, 6};
  p.Stroke({{100, 60}});
  p.Stroke({{150, 60}});
  // Another command appends its change behind the strokes.
  TProcess engine;
  // ApplyAndAppend mirrors the picture and appends its entry behind the two stamps.
  ApplyAndAppend(p.changes, std::make_unique<TFormMirror>(true), p.picture, engine);
  const Bitmap mirrored = p.picture;
  // Stepping back would cut the mirror away: the history is forgotten instead.
  EXPECT_FALSE(p.loupe.MoveHistory(0));
  // The history is dropped, while the list and the picture keep both stamps and the mirror.
  EXPECT_EQ(p.loupe.StrokeCount(), 0);
  EXPECT_EQ(p.changes.Count(), 3);
  EXPECT_EQ(p.picture, mirrored);
  // The next stroke starts a history of its own on top of the mirror.
  p.Stroke({{60, 120}});
  EXPECT_EQ(p.loupe.StrokeCount(), 1);
  // Stepping back now removes only the new stamp (list index 3); the mirror at index 2 stays.
  ASSERT_TRUE(p.loupe.MoveHistory(-1));
  EXPECT_EQ(p.picture, mirrored);
  EXPECT_EQ(p.changes.Count(), 3);
  EXPECT_EQ(p.changes.TypeAt(2), fcMirror);
}

TEST(LoupeHistoryRules, AnUndoneLastStepOfTheListIsNotTakenForTheLoupesOwn) {
  Painter p;
  TProcess engine;
  ApplyAndAppend(p.changes, std::make_unique<TFormMirror>(true), p.picture, engine);
  p.Clone({40, 40});
  p.loupe.Values = {12, 100, 6};
  p.Stroke({{100, 60}});
  // The window's undo removes the stroke and the mirror, then a turn takes the mirror's place:
  // the count is as before, but the list before the strokes is another one.
  p.changes.TruncateAfter(-1);
  // The picture is reset by hand to match the emptied list, then the new mirror is applied.
  p.picture = Pattern(240, 160);
  ApplyAndAppend(p.changes, std::make_unique<TFormMirror>(false), p.picture, engine);
  p.loupe.RewindHistory();
  const Bitmap now = p.picture;
  // MoveHistory must refuse and leave the picture and the list untouched, though the entry count
  // before the strokes matches.
  EXPECT_FALSE(p.loupe.MoveHistory(0));
  EXPECT_EQ(p.picture, now);
  EXPECT_EQ(p.changes.Count(), 1);
}

TEST(LoupeBrush, InvertedOpacityChangeRepaintsEveryStrokeWithTheNewStrength) {
  Painter p;
  p.Brush(kBrighten, true);
  p.loupe.Values = {20, 100, 6};
  p.Stroke({{60, 60}});
  p.Stroke({{160, 90}});
  p.loupe.Values.Opacity = 40;
  // Inverted, OpacityLeft rewrites the strength st of every preset-tool entry and repaints them
  // all.
  p.loupe.OpacityLeft(100);
  ASSERT_EQ(p.changes.Count(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(static_cast<const TFormPresetTool&>(p.changes.At(i)).st, 40);
  // The same picture as strokes made at 40 % from the start.
  Painter q;
  q.Brush(kBrighten, true);
  q.loupe.Values = {20, 40, 6};
  q.Stroke({{60, 60}});
  q.Stroke({{160, 90}});
  // Painting at 40 % from the start must give the same picture, pixel for pixel.
  EXPECT_EQ(p.picture, q.picture);
}

TEST(LoupeBrush, ContinuesTheLastStrokesPresetWhenArmedAgain) {
  Painter p;
  p.Brush(kWarmer, false);
  p.loupe.Values = {20, 70, 6};
  p.Stroke({{60, 60}});
  // The opacity is changed while the tools are off, so the values reported on arming can be
  // checked against the last stroke.
  p.loupe.ToolsOff();
  p.loupe.Values.Opacity = 100;
  const auto a = p.loupe.ActivateTool(LoupeTool::Brush, kNoUserPresets);
  EXPECT_TRUE(a.continuing);
  // continuing brings back the last stroke's opacity 70, not the 100 now in Values.
  EXPECT_EQ(a.opacity, 70);
  EXPECT_EQ(a.presetName, "Wärmer");
  EXPECT_FALSE(a.invert);
  p.Stroke({{160, 90}});
  EXPECT_EQ(p.loupe.StrokeCount(), 2);
  EXPECT_EQ(p.changes.Presets.Count(), 1);
  // The second stroke reuses preset entry 0 instead of storing the preset again.
  EXPECT_EQ(static_cast<const TFormPresetTool&>(p.changes.At(1)).Nr, 0);
}

// ---- what is painted is what is replayed ----

// Replays the list on a fresh copy of the original, as saving and the command line do.
Bitmap Replayed(TFormChangeList& list, const Bitmap& original) {
  // The original is copied so that the list replays on pixels no stroke has touched.
  Bitmap b = original;
  TProcess engine;
  list.Apply(b, engine, TPictureInfo{}, false, false, DefaultFilterSet());
  return b;
}

TEST(LoupeReplay, EveryKindOfStrokeReplaysToTheWorkingPicture) {
  Painter p;
  const Bitmap original = p.picture;
  p.Clone({40, 40});
  p.loupe.Values = {15, 80, 4};
  // The mix below covers a clone stroke, a plain brush with an opacity change, an inverted brush,
  // and a step back followed by a new stroke that drops a stamp.
  p.Stroke({{100, 60}, {108, 60}, {116, 62}});
  p.Brush(kWarmer, false);
  p.Stroke({{50, 100}, {60, 104}});
  p.loupe.Values.Opacity = 35;
  p.loupe.OpacityLeft(80);
  p.Stroke({{150, 120}});
  p.Brush(kBrighten, true);
  p.loupe.Values.Opacity = 90;
  p.Stroke({{200, 30}});
  p.Stroke({{30, 140}});
  ASSERT_TRUE(p.loupe.MoveHistory(0));
  p.Stroke({{120, 140}});
  EXPECT_EQ(Replayed(p.changes, original), p.picture);
}

TEST(LoupeReplay, APresetTrimmedByASaveBeforeTheFirstStrokeIsAddedAgain) {
  Painter p;
  const Bitmap original = p.picture;
  p.Brush(kWarmer, false);
  // TrimPresets drops presets no entry uses; the chosen preset has no stroke yet, so it is
  // removed.
  p.changes.TrimPresets();  // what writing a filter file does: the preset is not yet used
  ASSERT_EQ(p.changes.Presets.Count(), 0);
  p.loupe.Values = {20, 100, 6};
  p.Stroke({{80, 80}});
  // The first stroke stores the preset again, so the list replays without it missing.
  ASSERT_EQ(p.changes.Presets.Count(), 1);
  EXPECT_EQ(Replayed(p.changes, original), p.picture);
  // Stepped back, the stroke's preset is unused and trimmed again; forward brings it back.
  ASSERT_TRUE(p.loupe.MoveHistory(-1));
  p.changes.TrimPresets();
  // Forward again, the stamp's preset returns after the second trim.
  ASSERT_TRUE(p.loupe.MoveHistory(0));
  EXPECT_EQ(Replayed(p.changes, original), p.picture);
}

DocumentView QuietView(std::vector<std::string>& errors) {
  DocumentView v;
  // Errors are collected instead of shown and every question is answered yes, so no call waits for
  // a user; the collected errors become failures later.
  v.ShowError = [&errors](const std::string& t) { errors.push_back(t); };
  v.AskYesNo = [](const std::string&) { return true; };
  return v;
}

TEST(LoupeReplay, SavedFilterFileReopensAndRendersToTheWorkingPicture) {
  test::TempDir dir;
  // The JPEG is lossy, so the comparisons use the decoded picture held by the documents, never the
  // Pattern itself.
  test::WriteBytes(dir / "a.jpg", test::JpegOf(Pattern(320, 200), 95));
  std::vector<std::string> errors;
  Bitmap painted;
  {
    TDocument document(QuietView(errors));
    document.SetViewSize(200, 150);
    ASSERT_TRUE(document.OpenPicture(dir / "a.jpg"));
    // The strokes paint into the document's full-resolution picture and append to its change list.
    TLoupeStrokes loupe(document.OrigBitmap2, document.Changes);
    loupe.ActivateTool(LoupeTool::Clone, kNoUserPresets);
    loupe.SetCloneSource({40, 50});
    loupe.Values = {25, 90, 6};
    ASSERT_EQ(loupe.BeginStroke({200, 100}), StampResult::Stamped);
    loupe.ContinueStroke({210, 104});
    loupe.EndStroke();
    loupe.Invert = true;
    loupe.ActivateTool(LoupeTool::Brush, kNoUserPresets);
    ASSERT_TRUE(loupe.ChoosePreset(kBrighten, PresetTrigger::List, kNoUserPresets));
    ASSERT_EQ(loupe.BeginStroke({100, 150}), StampResult::Stamped);
    loupe.ContinueStroke({120, 150});
    loupe.EndStroke();
    ASSERT_TRUE(loupe.MoveHistory(-1));
    // Back and forward again before saving, so the saved list is the one rebuilt from the history.
    ASSERT_TRUE(loupe.MoveHistory(1));
    ASSERT_TRUE(document.SaveFilterFile(dir / "a.kvf"));
    painted = document.OrigBitmap2;
  }
  {
    TDocument reopened(QuietView(errors));
    reopened.SetViewSize(200, 150);
    ASSERT_TRUE(reopened.OpenPicture(dir / "a.jpg", dir / "a.kvf"));
    // Radius 25 gives a threshold of 2.5, so each two-point stroke stamps twice: two clone entries
    // and two brush entries.
    EXPECT_EQ(reopened.Changes.Count(), 4);
    EXPECT_EQ(reopened.OrigBitmap2, painted);
  }
  // Errors from both documents are reported only after both scopes end.
  for (const auto& e : errors) ADD_FAILURE() << e;

  // The command line, stopped before the filters, gives the same pixels.
  const test::CliResult r = test::RunCli(
      dir.Path(), "render " + (dir / "a.jpg").string() + " --kvf " + (dir / "a.kvf").string() + " --stage 0 -o " +
                      (dir / "cli.png").string());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The command line's PNG must match the painted full-resolution picture exactly.
  EXPECT_EQ(DecodePng(test::ReadBytes(dir / "cli.png")).picture, painted);
}

}  // namespace
}  // namespace kv
