// The loupe shows what is saved: its part of the picture at 100 % equals `kelvano-cli render` of
// the same picture and filter file at the same place, with the detail stages on. And the
// placing of the part: inside the picture, centred as far as it allows.
#include <gtest/gtest.h>

#include <fstream>

#include "../common/CliRun.h"
#include "../common/Corpus.h"
#include "../files/Fixtures.h"
#include "controller/Document.h"
#include "controller/LoupeRender.h"
#include "files/PngCodec.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// Each case's name becomes the test's suffix, and its settings text is appended after the
// [Settings] header of the filter file.
struct FilterCase {
  const char* name;
  const char* settings;
};

// Holds no state; gtest runs PartsEqualTheRenderedPicture once for each FilterCase given to
// INSTANTIATE_TEST_SUITE_P.
class LoupeMatchesRender : public ::testing::TestWithParam<FilterCase> {};

// Where the first difference lies, for the message.
std::string FirstDifference(const Bitmap& a, const Bitmap& b) {
  // Sizes are compared first, so the pixel loop below never reads past the smaller bitmap.
  if (a.Width() != b.Width() || a.Height() != b.Height())
    return "size " + std::to_string(a.Width()) + "x" + std::to_string(a.Height()) + " against " +
           std::to_string(b.Width()) + "x" + std::to_string(b.Height());
  // Every differing pixel is counted, but only the first one in row order (y, then x) is
  // described.
  int count = 0;
  std::string first;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (!(a.Pixel(x, y) == b.Pixel(x, y))) {
        // The post-increment makes this true only for the first mismatch.
        if (count++ == 0) {
          const auto p = a.Pixel(x, y), q = b.Pixel(x, y);
          first = "at " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(p.r) + "/" +
                  std::to_string(p.g) + "/" + std::to_string(p.b) + " against " + std::to_string(q.r) + "/" +
                  std::to_string(q.g) + "/" + std::to_string(q.b);
        }
      }
  // An empty string means equal, so callers can compare against "" and gtest prints the count and
  // first position when they differ.
  return count == 0 ? std::string() : std::to_string(count) + " pixels differ, first " + first;
}

TEST_P(LoupeMatchesRender, PartsEqualTheRenderedPicture) {
  REQUIRE_CORPUS();
  const FilterCase c = GetParam();
  test::TempDir dir;
  // The picture is copied into a temporary folder so that the filter file and the command line's
  // PNG sit beside it.
  fs::copy_file(test::CorpusFile("exif-nikon-d2h-thumb.jpg"), dir / "a.jpg");
  // RelatedJPEG ties the filter file to a.jpg; the case's settings follow the section header.
  const std::string kvf = std::string("[Info]\nRelatedJPEG=a.jpg\n[Settings]\n") + c.settings;
  // Binary mode keeps the line ends as "\n" on every platform.
  std::ofstream(dir / "a.kvf", std::ios::binary) << kvf;

  // The reference is the command line rendering the same picture and filter file; PNG is lossless,
  // so an exact pixel comparison is possible.
  const test::CliResult rendered = test::RunCli(
      dir.Path(), "render " + (dir / "a.jpg").string() + " --kvf " + (dir / "a.kvf").string() + " -o " +
                      (dir / "cli.png").string());
  ASSERT_EQ(rendered.exitCode, 0) << rendered.err;
  const Bitmap saved = DecodePng(test::ReadBytes(dir / "cli.png")).picture;

  TDocument document{DocumentView{}};
  document.SetViewSize(300, 200);  // a reduced preview: the loupe scales the parameters up
  ASSERT_TRUE(document.OpenFromCommandLine(dir / "a.jpg"));
  // Confirms the filter file was picked up; otherwise both sides would show the unfiltered
  // picture.
  ASSERT_EQ(document.FilterState, fsFilterFile);
  const Bitmap& full = document.OrigBitmap2;
  // The full-resolution picture must match the command line's output in size, or the same Rect
  // would cut different areas from the two.
  ASSERT_EQ(full.Width(), saved.Width());
  ASSERT_EQ(full.Height(), saved.Height());
  // The preview must be smaller than the picture, so the scale passed to TakeParameters is above 1
  // and the up-scaling of the parameters is exercised.
  ASSERT_LT(document.OrigBitmap.Width(), full.Width());

  TLoupeRender loupe;
  // The scale is full width over preview width; for example, a 600-pixel-wide picture previewed
  // 300 wide gives 2.0.
  loupe.TakeParameters(document.PreviewProcess, double(full.Width()) / document.OrigBitmap.Width(),
                       document.FullResolutionCentre(), document.FullResolutionGrainScale());
  const int W = full.Width(), H = full.Height();
  // Rects are left, top, right, bottom, with right and bottom exclusive ({W - 90, H - 70, W, H}
  // ends at the picture's edge); the edge places check that stages reading neighbours outside the
  // part still agree with the whole-picture render.
  const Rect places[] = {
      {200, 150, 320, 230},          // inside
      {0, 0, 90, 70},                // the top left corner
      {W - 90, H - 70, W, H},        // the bottom right corner
      {3, 120, 83, 200},             // near the left edge
      {150, H - 6, 330, H},          // a strip at the bottom edge
      {W - 61, 40, W - 1, 101},      // one pixel from the right edge
  };
  for (const Rect& r : places) {
    // left,top in the trace names the place that failed.
    SCOPED_TRACE(std::to_string(r.left) + "," + std::to_string(r.top));
    const Bitmap part = loupe.Render(full, r);
    EXPECT_EQ(FirstDifference(part, CopyPart(saved, r)), "");
    // Without this check, a case whose filters do nothing would pass the comparison above
    // trivially.
    EXPECT_NE(FirstDifference(part, CopyPart(full, r)), "") << "the filters changed nothing here";
  }
}

// The name lambda gives each instance a readable suffix such as
// FilterSets/LoupeMatchesRender.Grain/…
INSTANTIATE_TEST_SUITE_P(
    FilterSets, LoupeMatchesRender,
    ::testing::Values(
        FilterCase{"Sharpening", "LastSharpStrength=90\nLastSharpRadius=14\nLastSharpThreshold=2\n"},
        FilterCase{"SurfaceSmoothing", "LastSmoothStrength=8\n"},
        FilterCase{"GradientSmoothing", "LastSmoothLimit=20\nLastSmoothEmphasis=-1\n"},
        FilterCase{"Grain", "LastNoiseStrength=60\nLastNoiseRad=30\n"},
        FilterCase{"Aberration", "LastCARed=6\nLastCABlue=-5\n"},
        FilterCase{"FillLightAndClarity", "LastFillLight=40\nLastFillLevel=55\nLastFillResolution=20\n"
                                          "LastClarityStrength=30\nLastCARed=4\n"},
        FilterCase{"MixWithVignette",
                   "LastVignettingStrength=60\nLastAperture=5\nLastCARed=4\nLastSharpStrength=60\n"
                   "LastSmoothStrength=5\nLastNoiseStrength=40\nLastNoiseRad=20\nLastSaturation=130\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Placing ---------------------------------------------------------------------------------------

TEST(LoupePlacement, APictureSmallerThanTheViewIsShownWhole) {
  // The arguments are picture width and height, view width and height, zoom and centre point; a
  // 300 x 200 picture in a 570 x 350 view shrinks the view to the picture.
  const LoupePlacement one = PlaceLoupeSource(300, 200, 570, 350, 1, 150, 100);
  EXPECT_EQ(one.viewWidth, 300);
  EXPECT_EQ(one.viewHeight, 200);
  EXPECT_EQ(one.source, (Rect{0, 0, 300, 200}));
  // At zoom 2 half of it, centred on the point as far as the picture allows.
  const LoupePlacement two = PlaceLoupeSource(300, 200, 570, 350, 2, 150, 100);
  EXPECT_EQ(two.viewWidth, 300);
  EXPECT_EQ(two.source, (Rect{75, 50, 225, 150}));
  // Centred on 290,10, the part would span 215..365 by -40..60; it is shifted inside to 150..300
  // by 0..100 while keeping its size.
  const LoupePlacement edge = PlaceLoupeSource(300, 200, 570, 350, 2, 290, 10);
  EXPECT_EQ(edge.source, (Rect{150, 0, 300, 100}));
}

TEST(LoupePlacement, CornersKeepThePartInsideWithItsSize) {
  struct Row {
    int cx, cy;
    Rect expected;
  } rows[] = {
      {0, 0, {0, 0, 570, 350}},
      {5999, 3999, {5430, 3650, 6000, 4000}},
      {3000, 2000, {2715, 1825, 3285, 2175}},
      {10, 3990, {0, 3650, 570, 4000}},
  };
  for (const Row& r : rows) {
    // At zoom 1 the part is the view's 570 x 350; centred on 3000,2000 it starts at 3000 - 285 =
    // 2715 and 2000 - 175 = 1825.
    const LoupePlacement p = PlaceLoupeSource(6000, 4000, 570, 350, 1, r.cx, r.cy);
    EXPECT_EQ(p.source, r.expected) << r.cx << "," << r.cy;
  }
  // At zoom 5 the part is 570/5 x 350/5 = 114 x 70; it is held against the right edge (6000 - 114
  // = 5886) and the top.
  const LoupePlacement five = PlaceLoupeSource(6000, 4000, 570, 350, 5, 5999, 0);
  EXPECT_EQ(five.source, (Rect{5886, 0, 6000, 70}));
}

TEST(LoupePlacement, PanningStopsAtTheEdgeAndKeepsTheSize) {
  const Rect start{100, 100, 400, 300};
  // Moving 5000 to the right stops at the right edge 1000, so the 300-wide rect starts at 700.
  EXPECT_EQ(MoveLoupeSource(start, 5000, 0, 1000, 800), (Rect{700, 100, 1000, 300}));
  EXPECT_EQ(MoveLoupeSource(start, -5000, -5000, 1000, 800), (Rect{0, 0, 300, 200}));
  EXPECT_EQ(MoveLoupeSource(start, 10, -20, 1000, 800), (Rect{110, 80, 410, 280}));
}

TEST(LoupePlacement, ZoomStepsStopAtOneAndFive) {
  EXPECT_EQ(SteppedLoupeZoom(5, +1), 5);
  EXPECT_EQ(SteppedLoupeZoom(1, -1), 1);
  EXPECT_EQ(SteppedLoupeZoom(3, +1), 4);
  EXPECT_EQ(SteppedLoupeZoom(3, -1), 2);
  // A step of 0 returns 1 instead of keeping 4, while +1 and -1 stay within 1..5.
  EXPECT_EQ(SteppedLoupeZoom(4, 0), 1);
}

TEST(LoupePlacement, ViewPointsMapToPicturePointsRoundingHalvesToEven) {
  // The part is 114 x 70, the size of a 570 x 350 view at zoom 5.
  const Rect source{100, 50, 214, 120};
  // A view point maps to source.left + x / zoom and source.top + y / zoom, with halves rounded to
  // even.
  EXPECT_EQ(LoupeViewToPicture(0, 0, 5, source), (LoupePoint{100, 50}));
  EXPECT_EQ(LoupeViewToPicture(12, 13, 5, source), (LoupePoint{102, 53}));  // 2.4 -> 2, 2.6 -> 3
  EXPECT_EQ(LoupeViewToPicture(5, 15, 2, source), (LoupePoint{102, 58}));   // 2.5 -> 2, 7.5 -> 8
  // 569/5 = 113.8 rounds to 114, giving 214, the exclusive right edge; it is held to 213, and 349
  // likewise to 119.
  EXPECT_EQ(LoupeViewToPicture(569, 349, 5, source), (LoupePoint{213, 119}));  // stays in the part
}

TEST(LoupeMagnify, PixelsAreRepeatedZoomTimes) {
  Bitmap part(2, 2);
  part.SetPixel(0, 0, 10, 0, 0);
  part.SetPixel(1, 0, 20, 0, 0);
  part.SetPixel(0, 1, 30, 0, 0);
  part.SetPixel(1, 1, 40, 0, 0);
  // The 2 x 2 part at zoom 3 fills 6 x 6; the view has one extra column, so view x 0..2 shows part
  // column 0 and 3..5 shows column 1.
  Bitmap view(7, 6);
  MagnifyInto(part, 3, view);
  EXPECT_EQ(view.Pixel(2, 2).r, 10);
  EXPECT_EQ(view.Pixel(3, 2).r, 20);
  EXPECT_EQ(view.Pixel(2, 3).r, 30);
  EXPECT_EQ(view.Pixel(6, 5).r, 40);  // beyond the enlarged part the last pixel repeats
}

// The masks and the aberration correction come from the whole picture once; moving the part
// does not build them again, a stroke into the picture does.
TEST(LoupeRenderCache, WholePictureStagesAreBuiltOncePerPictureAndParameters) {
  // Smooth ramps on every channel give the fill-light masks and the aberration correction real
  // structure to work on.
  Bitmap picture(400, 300);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x)
      picture.SetPixel(x, y, static_cast<uint8_t>(x * 255 / 400), static_cast<uint8_t>((x + y) % 256),
                       static_cast<uint8_t>(y * 255 / 300));
  TProcess preview;
  // Neutral parameters followed by fill light and CARed switch on exactly the whole-picture stages
  // whose builds are counted.
  preview.Params() = NeutralParams();
  preview.SetCentre(400, 300, 0, true);
  preview.Params().FillLight = 0.4f;
  preview.Params().FillLevel = 0.5f;
  preview.Params().FillResolution = 10;
  preview.Params().CARed = 5;
  TLoupeRender loupe;
  // Scale 1.0 and grain scale 1.0 treat this picture as the full resolution itself.
  loupe.TakeParameters(preview, 1.0, preview.Centre(), 1.0);
  loupe.Render(picture, Rect{0, 0, 100, 100});
  // A second, different part with the same picture and parameters must reuse the first build.
  loupe.Render(picture, Rect{200, 100, 300, 200});
  EXPECT_EQ(loupe.Corrections(), 1);
  EXPECT_EQ(loupe.Engine().MaskBuilds(), 1);
  picture.SetPixel(10, 10, 0, 0, 0);
  // SourceChanged tells the loupe the picture was edited; the next Render then builds both stages
  // again.
  loupe.SourceChanged();
  loupe.Render(picture, Rect{0, 0, 100, 100});
  EXPECT_EQ(loupe.Corrections(), 2);
  EXPECT_EQ(loupe.Engine().MaskBuilds(), 2);
}

}  // namespace
}  // namespace kv
