// Replay of every change kind by the change list, from filter file texts, and through
// kelvano-cli render.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/FilterSetRender.h"
#include "engine/Process.h"
#include "files/PngCodec.h"
#include "filter/FilterSet.h"
#include "geometry/FormChangeList.h"
#include "geometry/FormRotation.h"
#include "geometry/FormTools.h"
#include "tests/common/CliRun.h"
#include "tests/files/Fixtures.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// Builds a picture whose channels change slowly: red stays within 10 to 110, green within 50 to
// 130 and blue within 40 to 139, so no pixel of it equals kMarker, whose red is 2.
Bitmap Smooth(int w, int h) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.SetPixel(x, y, uint8_t(60 + 50 * std::sin(x * 0.07)), uint8_t(90 + 40 * std::cos(y * 0.05)),
                 uint8_t(40 + (x + y) % 100));
  return b;
}

// Default filter set with only the aperture raised to 10 and flagged present; invert sets
// RegionInvert, which the inverted-region test below relies on to leave the brushed disc
// unfiltered.
TFilterSet Brighter(bool invert = false) {
  TFilterSet s = DefaultFilterSet();
  s.Aperture = 10;
  s.Present[ffAperture] = true;
  s.RegionInvert = invert;
  return s;
}

const Bitmap::Rgb kMarker{2, 1, 0};

// Filter file text with each change kind the list replays in its own section, carrying the fields
// that kind reads, plus two presets that the stroke entries and the gradients choose by Nr.
constexpr const char* kEveryKind =
    "[Info]\nRelatedJPEG=bild.png\n"
    "[FormChanges]\nFormChangesCount=14\nRelatedWidth=200\nRelatedHeight=150\nPresetCount=2\n"
    "[FormChange0]\nChangeType=1\nLength=240\nWidth=180\nProportional=true\nOnlyDpi=false\nDpi=200\n"
    "[FormChange1]\nChangeType=2\nTop=10\nLeft=10\nRight=230\nBottom=170\n"
    "[FormChange2]\nChangeType=3\nNewVersionSince459=true\nName=\nAutoCut=true\nPerspWithQuad=false\n"
    "Sin=0.03\nCos=0.99955\nTanL=0.01\nTanR=0\nTanO=0\nTanU=0\nDist=0.01\nExpand=0.08\nMidX=0.5\nMidY=0.502\n"
    "FishEyeBoostCount=0\nFishEyeRadiusCorr=0\nFishEyeExtract=100\nyxCorr=100\nyDist=false\nxDist=0\n"
    "DistHorizon=0.5\nWWDist=0\nWWmmDist=0\n"
    "[FormChange3]\nChangeType=4\nDirection=true\n"
    "[FormChange4]\nChangeType=5\nDirection=false\n"
    "[FormChange5]\nChangeType=6\nR=1.1\nG=1\nB=0.9\naperture=0\ngradation=4.1\ngradLightsDamp=0.5\n"
    "[FormChange6]\nChangeType=8\nEntries=2\nX=40,50\nY=40,60\nr=8,6\nsX=80,90\nsY=80,70\nri=9,5\ncv=100,60\n"
    "[FormChange8]\nChangeType=10\nEntries=2\nNr=0,0\nX=60,70\nY=60,70\nr=10,10\nri=6,6\nst=100,50\nons=f,t\n"
    "[FormChange10]\nChangeType=12\nNr=1\nX0=0.5\nY0=0.5\nX1=0.5\nY1=0.25\nex=1.3\nst=80\nrad=f\n"
    "[FormChange11]\nChangeType=11\nTextLeft=20\nTextTop=20\nFont=DejaVu Sans,20,1000,$000000FF\nAngle=0\n"
    "Text=Kelvano\\CR\\Zwei\nOpacity=100\nAlignment=0\nShadow=0\nShadowOpacity=100\nShadowBlur=0\n"
    "ShadowDir=-45\nAnkor=0\n"
    "[FormChange12]\nChangeType=2\nTop=20\nLeft=20\nRight=120\nBottom=120\ndC1x=6\ndC1y=0\ndC2x=0\ndC2y=0\n"
    "dC3x=0\ndC3y=0\ndC4x=-6\ndC4y=0\nRatio=1\nFixWidth=0\nFixHeight=0\nFocalLength=0\nExpand=false\n"
    "BarrelDist=0\nVertPercent=100\nHorzPercent=100\n"
    "[FormChange13]\nChangeType=12\nNr=0\nX0=0\nY0=0\nX1=0\nY1=0\nex=1.3\nst=-2\nrad=f\n"
    "[Preset0]\nAperture=10\n"
    "[Preset1]\nAperture=-10\n";

TEST(Replay, EveryChangeKindReplaysFromAFilterFileText) {
  TFormChangeList list;
  list.ReadFromFile(IniFile::FromText(kEveryKind));
  ASSERT_EQ(list.Count(), 14);
  for (int code = 1; code <= 12; ++code) {
    if (code == 8 || code == 10) continue;
    bool found = false;
    for (int i = 0; i < list.Count(); ++i) found = found || list.TypeAt(i) == code;
    EXPECT_TRUE(found) << code;
  }
  ASSERT_EQ(list.Presets.Count(), 2);
  const Bitmap src = Smooth(200, 150);
  Bitmap b = src;
  TProcess engine;
  // The engine gets the picture's size, 200 x 150, the same as RelatedWidth and RelatedHeight in
  // the text.
  engine.SetCentre(200, 150, 1, false);
  EXPECT_EQ(list.Apply(b, engine, {}, false, false, DefaultFilterSet()), 200);
  // The perspective cut of a 100 x 100 square becomes 100 x 100; the last step inverts.
  EXPECT_EQ(b.Width(), 100);
  EXPECT_EQ(b.Height(), 100);
  // Samples every ninth pixel in each direction and requires that none equals kMarker, a colour
  // Smooth never produces.
  for (int y = 0; y < b.Height(); y += 9)
    for (int x = 0; x < b.Width(); x += 9) ASSERT_NE(b.Pixel(x, y), kMarker) << x << "," << y;
  // The same list replays the same picture (a deep copy too).
  TFormChangeList copy;
  copy.Assign(list);
  Bitmap again = src;
  // Each replay gets a fresh engine set up the same way, so equal results show that the list alone
  // decides the picture.
  TProcess engine2;
  engine2.SetCentre(200, 150, 1, false);
  copy.Apply(again, engine2, {}, false, false, DefaultFilterSet());
  EXPECT_EQ(again, b);
  // Writing and reading it back keeps every change.
  IniFile out;
  list.WriteToFile(out, 200, 150);
  TFormChangeList back;
  back.ReadFromFile(out);
  ASSERT_EQ(back.Count(), 14);
  Bitmap third = src;
  TProcess engine3;
  engine3.SetCentre(200, 150, 1, false);
  back.Apply(third, engine3, {}, false, false, DefaultFilterSet());
  EXPECT_EQ(third, b);
}

TEST(Replay, PresetStrokesPaintTheRenderedPresetBlendedByStrength) {
  const Bitmap src = Smooth(80, 60);
  TFormChangeList list;
  list.Presets.Add(Brighter());
  auto first = std::make_unique<TFormPresetTool>();
  first->X = 20, first->Y = 20, first->r = 8, first->st = 50;
  auto second = std::make_unique<TFormPresetTool>();
  second->X = 50, second->Y = 30, second->r = 8, second->st = 100, second->ns = true;
  // s1 and s2 share the strokes' centres and radius but keep the default strength, because the
  // expected effects below are already blended to 50 and 100 %.
  TFormPresetTool s1, s2;
  s1.X = 20, s1.Y = 20, s1.r = 8;
  s2.X = 50, s2.Y = 30, s2.r = 8;
  list.Add(std::move(first));
  list.Add(std::move(second));
  Bitmap b = src;
  TProcess e;
  list.Apply(b, e, {}, false, false, DefaultFilterSet());

  // The preset is rendered once from the untouched source for both strokes; the discs lie about
  // 31.6 apart (30 across, 10 down) with radius 8, so they don't overlap and neither stroke reads
  // pixels the other has painted.
  Bitmap rendered, half, full;
  RenderFilterSet(rendered, src, Brighter(), {}, false);
  ASSERT_NE(rendered, src);
  BlendByStrength(half, rendered, src, 50);
  BlendByStrength(full, rendered, src, 100);
  Bitmap expected = src;
  s1.PaintStroke(expected, half);
  s2.PaintStroke(expected, full);  // ns: re-blended with its own strength
  EXPECT_EQ(b, expected);
  // At the first stroke's centre half of the way from the picture to the rendered preset, each
  // byte rounded (halves to even); at the second one, re-blended at 100 %, the rendered preset.
  const auto s = src.Pixel(20, 20), r = rendered.Pixel(20, 20);
  // Example: from 60 to 75 gives 67.5, rounded to 68.
  const auto halfway = [](int from, int to) { return static_cast<uint8_t>(std::nearbyint(from + 0.5 * (to - from))); };
  EXPECT_EQ(b.Pixel(20, 20), (Bitmap::Rgb{halfway(s.r, r.r), halfway(s.g, r.g), halfway(s.b, r.b)}));
  EXPECT_EQ(b.Pixel(50, 30), rendered.Pixel(50, 30));
  // (5, 55) lies outside both discs, so it keeps the source bytes.
  EXPECT_EQ(b.Pixel(5, 55), src.Pixel(5, 55));
}

TEST(Replay, InvertedRegionPaintsTheUnfilteredPictureBack) {
  const Bitmap src = Smooth(80, 60);
  TFormChangeList list;
  list.Presets.Add(Brighter(true));
  auto stroke = std::make_unique<TFormPresetTool>();
  stroke->X = 40, stroke->Y = 30, stroke->r = 6;
  list.Add(std::move(stroke));
  Bitmap b = src;
  TProcess e;
  list.Apply(b, e, {}, false, false, DefaultFilterSet());
  Bitmap rendered;
  // Rendered with the inverted set: outside the brushed disc the replayed picture must match this
  // full filtered render.
  RenderFilterSet(rendered, src, Brighter(true), {}, false);
  EXPECT_EQ(b.Pixel(40, 30), src.Pixel(40, 30));       // the brush brings the original back
  EXPECT_EQ(b.Pixel(5, 5), rendered.Pixel(5, 5));       // elsewhere the filtered picture
}

// The gradient keeps its default points, which on 60 x 80 put P0 at (30, 40) and P1 at (30, 20),
// so rows 5 and 70 lie beyond each end.
TEST(Replay, GradientRendersItsPresetAndBlends) {
  const Bitmap src = Smooth(60, 80);
  TFormChangeList list;
  list.Presets.Add(Brighter());
  auto g = std::make_unique<TFormGradient>();
  g->st = 100;
  list.Add(std::move(g));
  Bitmap b = src;
  TProcess e;
  list.Apply(b, e, {}, false, false, DefaultFilterSet());
  Bitmap rendered;
  RenderFilterSet(rendered, src, Brighter(), {}, false);
  EXPECT_EQ(b.Pixel(10, 5), rendered.Pixel(10, 5));  // above P1: full effect
  EXPECT_EQ(b.Pixel(10, 70), src.Pixel(10, 70));     // below P0: unchanged
}

TEST(Replay, StrokeOrGradientWithoutItsPresetIsRefusedBeforeThePictureChanges) {
  const Bitmap src = Smooth(40, 30);
  // Neither list holds a preset, so the stroke or the gradient has nothing to render.
  for (int code : {fcPresetTool, fcGradient}) {
    TFormChangeList list;
    // The rotation comes first; that the picture is still 40 x 30 after the throw shows the
    // missing preset is found before any change runs.
    list.Add(std::make_unique<TFormRotation>(true));
    list.Add(CreateFormChange(code));
    Bitmap b = src;
    TProcess e;
    try {
      list.Apply(b, e, {}, false, false, DefaultFilterSet());
      FAIL() << code;
    } catch (const FormChangeApplyError& error) {
      EXPECT_NE(std::string(error.what()).find("fehlt"), std::string::npos) << error.what();
    }
    EXPECT_EQ(b, src);
    // Skipping tools replays the rest.
    list.Apply(b, e, {}, false, true, DefaultFilterSet());
    EXPECT_EQ(b.Width(), 30);
  }
}

TEST(Replay, TextIsDrawnAtItsAnchorInItsFontColour) {
  Bitmap b(200, 100);
  b.Fill(255, 255, 255);
  TFormText t;
  t.Text = {"A", "B"};
  t.TextLeft = 10, t.TextTop = 10;
  t.Font = "DejaVu Sans,24,1000,$000000FF";
  TProcess e;
  t.Apply(b, e);
  // Counts strongly red pixels and, among them, those outside the area the two lines may cover
  // from the anchor (10, 10).
  int red = 0, outside = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      const auto p = b.Pixel(x, y);
      if (p.r > 200 && p.g < 60 && p.b < 60) {
        ++red;
        if (x < 9 || y < 2 || x > 60) ++outside;  // the first line's cell starts h - s above
      }
    }
  EXPECT_GT(red, 40);
  EXPECT_EQ(outside, 0);
}

// ---- through kelvano-cli ----

using test::Slurp;

// Runs kelvano-cli in a temporary folder; dir_ binds to the path tmp_ returns, so tmp_ must stay
// declared before dir_ to be constructed first.
class CliReplay : public ::testing::Test {
 protected:
  int Run(const std::string& args, std::string* err = nullptr) {
    const test::CliResult r = test::RunCli(dir_, args);
    if (err) *err = r.err;
    return r.exitCode;
  }
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }
  test::TempDir tmp_;
  const fs::path& dir_ = tmp_.Path();
};

TEST_F(CliReplay, RenderReplaysEveryChangeKind) {
  const Bytes png = EncodePng(Smooth(200, 150), {});
  std::ofstream(dir_ / "bild.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  // The CLI reads the same change list with a [Settings] section in front; RelatedJPEG names
  // bild.png, the picture written just above.
  const std::string kvf = Write("bild.kvf", std::string("[Settings]\n") + kEveryKind);
  std::string err;
  ASSERT_EQ(Run("render " + (dir_ / "bild.png").string() + " -o " + (dir_ / "out.png").string() + " --kvf " + kvf, &err),
            0)
      << err;
  const std::string bytes = Slurp(dir_ / "out.png");
  const Bitmap out = DecodePng(Bytes(bytes.begin(), bytes.end())).picture;
  // The CLI output must have the 100 x 100 size the in-process replay gives.
  EXPECT_EQ(out.Width(), 100);
  EXPECT_EQ(out.Height(), 100);
}

}  // namespace
}  // namespace kv
