#include <gtest/gtest.h>

#include <cmath>

#include "files/PrintPage.h"
#include "filter/FilterSet.h"

namespace kv {
namespace {

TPrinterLayout Mode(int mode, int border = 50) {
  TPrinterLayout l;
  l.InfixStyle = mode;
  l.Border = border;
  return l;
}

TEST(PrintPage, ScaleFactorOfEveryMode) {
  struct Case {
    int mode, w, h;
    double dpi;
    int longSide, areaH, areaW;
    double expected;
  } cases[] = {
      {0, 3000, 2000, 300, 0, 2870, 2000, 2000.0 / 3000},  // wider: fits the width
      {1, 2000, 3000, 300, 0, 2870, 2000, 2870.0 / 3000},  // the area is wider in proportion
      {1, 3000, 2000, 300, 0, 2870, 2000, 2000.0 / 3000},
      {1, 1000, 3000, 300, 0, 2870, 2000, 2870.0 / 3000},  // narrow picture: fits the height
      {2, 3000, 2000, 300, 0, 2870, 2000, 2870.0 / 2000},  // fill: the other side
      {2, 1000, 3000, 300, 0, 2870, 2000, 2000.0 / 1000},
      {3, 3000, 2000, 300, 0, 2870, 2000, 254.0 / 300},    // one pixel 0.0847 mm
      {4, 3000, 2000, 300, 1500, 2870, 2000, 0.5},
      {4, 2000, 3000, 300, 1500, 2870, 2000, 0.5},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(ScaleFactor(c.mode, c.w, c.h, c.dpi, c.longSide, c.areaH, c.areaW), c.expected)
        << "mode " << c.mode << " " << c.w << "x" << c.h;
  EXPECT_EQ(std::lround(254 / ScaleFactor(3, 10, 10, 300, 0, 1, 1)), 300);
}

TEST(PrintPage, PlacementAndVisiblePartOfEveryMode) {
  // A4 portrait, 5 mm border, a 3000 x 2000 picture.
  const int W = 2100, H = 2970;
  {
    const double mm = ScaleFactor(0, 3000, 2000, 300, 0, H - 100, W - 100);
    const auto p = PlacePicture(Mode(0), W, H, 3000, 2000, mm);
    EXPECT_EQ(p, (TPlacement{50, 50, {0, 0, 2000, 1333}}));
  }
  {
    const double mm = ScaleFactor(1, 3000, 2000, 300, 0, H - 100, W - 100);
    const auto p = PlacePicture(Mode(1), W, H, 3000, 2000, mm);
    EXPECT_EQ(p.X, 50);
    EXPECT_EQ(p.Y, 818);  // centred: (2970 - 2000 x 2/3) / 2 = 818.33
    EXPECT_EQ(p.Visible, (Rect{0, 0, 2000, 1333}));
  }
  {
    // Fill on an area of another proportion: the picture is cut left and right.
    const double mm = ScaleFactor(2, 3000, 2000, 300, 0, H - 100, W - 100);
    const auto p = PlacePicture(Mode(2), W, H, 3000, 2000, mm);
    EXPECT_DOUBLE_EQ(mm, 2870.0 / 2000);
    EXPECT_EQ(p.X, -1102);  // (2100 - 3000 x 1.435) / 2 = -1102.5: halves to even
    EXPECT_EQ(p.Y, 50);
    EXPECT_EQ(p.Visible.left, 50 - p.X);
    EXPECT_EQ(p.Visible.right, 2050 - p.X);
    EXPECT_EQ(p.Visible.Width(), 2000);
    EXPECT_EQ(p.Visible.Height(), 2870);
  }
  {
    TPrinterLayout l = Mode(4);
    l.OriginX = -100;
    l.OriginY = 300;
    l.LongSide = 1000;
    const double mm = ScaleFactor(4, 3000, 2000, 300, 1000, H - 100, W - 100);
    auto p = PlacePicture(l, W, H, 3000, 2000, mm);
    EXPECT_EQ(p, (TPlacement{-100, 300, {150, 0, 1000, 667}}));
    l.Center = true;
    p = PlacePicture(l, W, H, 3000, 2000, mm);
    EXPECT_EQ(p.X, 550);
    EXPECT_EQ(p.Y, 1152);  // (2970 - 666.67) / 2 = 1151.67
  }
}

TEST(PrintPage, BorderTooLargeForThePaperIsLowered) {
  EXPECT_EQ(FitBorderMm(100, 2100, 2970), 94);  // 2 x 94 mm <= 90 % of 210 mm
  EXPECT_EQ(FitBorderMm(5, 2100, 2970), 5);
  EXPECT_EQ(FitBorderMm(100, 2970, 2100), 94);
  EXPECT_EQ(FitBorderMm(100, 0, 0), 0);
}

TEST(PrintPage, PrinterPageModes) {
  // 600 dpi, A4 with 4.23 mm (100 dots) margins: normal margins.
  TPrinterMetrics m{600, 600, 4960, 7016, 100, 100, 4760, 6816, "A4", 2100, 2970};
  auto page = PrinterPage(m);
  EXPECT_EQ(page, (TPrinterPage{2100, 2970, 42, 42, 42, 42, 0}));
  m.PaperName = "A4 (randlos)";
  EXPECT_EQ(PrinterPage(m).PrintMode, 2);
  // No margins: borderless.
  m = {600, 600, 4960, 7016, 0, 0, 4960, 7016, "A4", 2100, 2970};
  EXPECT_EQ(PrinterPage(m), (TPrinterPage{2100, 2970, 0, 0, 0, 0, 1}));
  // A physical page larger than the paper: the overhang counts as margins outside the paper.
  m = {600, 600, 5055, 7111, 0, 0, 5055, 7111, "A4", 2100, 2970};
  page = PrinterPage(m);
  EXPECT_EQ(page.PrintMode, 2);
  EXPECT_EQ(page.MarginLeft, (2140 - 2100) / 2);
  EXPECT_EQ(page.MarginTop, (3010 - 2970) / 2);
}

TEST(PrintPage, AutomaticOrientationTurnsThePaperToThePicture) {
  const TPrinterPage portrait{2100, 2970, 10, 20, 30, 40, 0};
  TPrinterLayout l = Mode(1);
  auto plan = PlanPage(l, portrait, 0, 3000, 2000, 300);
  EXPECT_EQ(plan.Orientation, 1);
  EXPECT_EQ(plan.PaperWidth, 2970);
  EXPECT_EQ(plan.Page.MarginLeft, 20);  // the top edge comes to the left
  EXPECT_DOUBLE_EQ(plan.MmPerPixel, std::min(2870.0 / 3000, 2000.0 / 2000));
  l.AutoOrientation = false;
  plan = PlanPage(l, portrait, 0, 3000, 2000, 300);
  EXPECT_EQ(plan.Orientation, 0);
  EXPECT_EQ(plan.PaperWidth, 2100);
  EXPECT_EQ(TurnPage(TurnPage(TurnPage(TurnPage(portrait)))), portrait);
}

TEST(PrintPage, CaptionLinesUnderTheVisiblePicture) {
  const TPrinterPage page{2100, 2970, 40, 40, 40, 40, 0};
  const TPlacement placement{300, 200, {0, 0, 1000, 800}};
  auto measure = [](const std::string& s) { return 10.0 * static_cast<double>(s.size()); };
  const std::vector<std::string> lines{"kurz", std::string(150, 'x')};  // the second wider than the picture
  // Centred: the block stays centred between the visible edges and may extend beyond them.
  auto c = PlaceCaption(lines, 50, 2, placement, page, {}, measure);
  ASSERT_EQ(c.Lines.size(), 2u);
  EXPECT_DOUBLE_EQ(c.Top, 200 + 800 + 5);
  EXPECT_DOUBLE_EQ(c.Lines[1].X, 300 + (1000 - 1500) / 2.0);
  EXPECT_DOUBLE_EQ(c.Lines[0].X, 300 + (1000 - 40) / 2.0);
  EXPECT_DOUBLE_EQ(c.Lines[1].Y, c.Top + 60);
  EXPECT_DOUBLE_EQ(c.Height, 2 * 50 * 1.2);
  // Right alignment ends at the right edge; left starts at the left edge but not left of the margin.
  c = PlaceCaption(lines, 50, 1, placement, page, {}, measure);
  EXPECT_DOUBLE_EQ(c.Lines[0].X + c.Lines[0].Width, 1300);
  const TPlacement offPaper{-200, 200, {250, 0, 1000, 800}};
  c = PlaceCaption(lines, 50, 0, offPaper, page, {}, measure);
  EXPECT_DOUBLE_EQ(c.Lines[0].X, 50);
  c = PlaceCaption(lines, 50, 0, TPlacement{0, 0, {0, 0, 100, 100}}, page, {}, measure);
  EXPECT_DOUBLE_EQ(c.Lines[0].X, 40);
  // Empty lines at the end are dropped; placeholders are replaced.
  TPictureInfo info;
  info.FileName = "bild.jpg";
  EXPECT_EQ(PrintCaptionLines("[Filename]\\CR\\\\CR\\", info), std::vector<std::string>{"bild.jpg"});
  EXPECT_DOUBLE_EQ(CaptionFontHeight(2100, 2970, 18), 2970 * 18 / 1000.0);
}

TEST(PrintPage, WarningWhenThePrinterCutsOff) {
  const TPrinterPage page{2100, 2970, 40, 40, 40, 40, 0};
  TPlacement p{50, 50, {0, 0, 2000, 1333}};
  EXPECT_FALSE(PrinterCutsOff(page, {}, p, 0));
  EXPECT_TRUE(PrinterCutsOff(page, {20, 0}, p, 0));  // moved right by 2 mm: beyond the right limit
  EXPECT_TRUE(PrinterCutsOff(page, {}, p, 2950));    // the caption runs into the bottom margin
  TPrinterPage borderless = page;
  borderless.PrintMode = 1;
  EXPECT_FALSE(PrinterCutsOff(borderless, {20, 0}, p, 2950));
  EXPECT_EQ(PrintedRect(page, {20, 0}, p), (Rect{50, 50, 2040, 1383}));
}

TEST(PrintPage, BrightnessCorrectionFollowsTheExponent) {
  Bitmap b(3, 1);
  b.SetPixel(0, 0, 0, 128, 255);
  b.SetPixel(1, 0, 64, 10, 200);
  Bitmap neutral = b;
  CorrectBrightness(neutral, 0);
  EXPECT_EQ(neutral, b);
  CorrectBrightness(b, 15.0f / 127);
  // The exponent 1 - 4 x 15/127 = 0.52756: 255 x (128/255)^0.52756 = 177.27 and
  // 255 x (64/255)^0.52756 = 122.97; 0 and 255 stay.
  EXPECT_EQ(b.Pixel(0, 0), (Bitmap::Rgb{0, 177, 255}));
  EXPECT_EQ(b.Pixel(1, 0).r, 123);
  EXPECT_GT(b.Pixel(1, 0).g, 10);
}

TEST(PrintPage, RenderOnTheTenthMillimetreGridCutToTheVisiblePart) {
  Bitmap source(300, 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) source.SetPixel(x, y, x < 150 ? 200 : 20, 100, y < 100 ? 50 : 250);
  TProcess engine;
  engine.LoadFromFilterSet(DefaultFilterSet());
  engine.SetCentre(300, 200, 0, true);
  TPrintParameters p;
  p.Source = &source;
  p.Engine = &engine;
  p.MmPerPixel = 2.5;
  p.Placement = {0, 0, {0, 0, 750, 500}};
  Bitmap whole = RenderForPrint(p, {});
  EXPECT_EQ(whole.Width(), 750);
  EXPECT_EQ(whole.Height(), 500);
  // The default set is neutral within a few levels; the corners keep their colours.
  auto near = [](Bitmap::Rgb a, Bitmap::Rgb b) {
    return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3;
  };
  EXPECT_TRUE(near(whole.Pixel(10, 10), {200, 100, 50}));
  EXPECT_TRUE(near(whole.Pixel(740, 490), {20, 100, 250}));
  p.Placement.Visible = {100, 50, 600, 480};
  Bitmap cut = RenderForPrint(p, {});
  EXPECT_EQ(cut.Width(), 500);
  EXPECT_EQ(cut.Height(), 430);
  EXPECT_EQ(cut.Pixel(0, 0), whole.Pixel(100, 50));
  EXPECT_EQ(cut.Pixel(499, 429), whole.Pixel(599, 479));
  // A visible rectangle a pixel beyond the resampled picture is bounded by it.
  p.Placement.Visible = {0, 0, 751, 501};
  EXPECT_EQ(RenderForPrint(p, {}).Width(), 750);
  // The fine offset is turned with the paper.
  p.OffsetX = 7;
  p.OffsetY = -3;
  p.Placement = {40, 60, {10, 20, 100, 100}};
  EXPECT_EQ(PrintPosition(p), (TPoint{57, 77}));
  p.Orientation = 1;
  EXPECT_EQ(PrintPosition(p), (TPoint{47, 87}));
}

}  // namespace
}  // namespace kv
