// The resize panel's arithmetic.
#include <gtest/gtest.h>

#include "engine/Process.h"
#include "geometry/ResizeInput.h"

namespace kv {
namespace {

// Centimetres convert with the dpi: 29.7 cm at 300 dpi is 29.7 / 2.54 x 300 = 3507.9, so 3508, and
// 21 cm gives 2480.3, so 2480; a comma is taken as decimal mark, while a unit suffix like px, a
// leading letter or a second point gives no size.
TEST(ResizeInput, NewSizeFromPixelsPercentAndCentimetres) {
  struct Case {
    const char *longText, *shortText;
    int dpi, w, h;
    std::optional<ResizeSize> expected;
  };
  const Case cases[] = {
      {"50%", "50%", 300, 4000, 3000, ResizeSize{2000, 1500}},
      {"13cm", "50%", 300, 4000, 3000, ResizeSize{1535, 1500}},  // round(13 / 2.54 * 300)
      {"29,7cm", "21.0cm", 300, 4000, 3000, ResizeSize{3508, 2480}},
      {"1920", "1080", 300, 3000, 4000, ResizeSize{1080, 1920}},  // the long text goes to the longer side
      {"1920", "9", 300, 4000, 3000, std::nullopt},               // 9 pixels is too small
      {"1920", "10", 300, 4000, 3000, ResizeSize{1920, 10}},
      {"1920", "1080", 19, 4000, 3000, std::nullopt},             // dpi below 20
      {"x1920", "1080", 300, 4000, 3000, std::nullopt},
      {"1920px", "1080", 300, 4000, 3000, std::nullopt},
      {"1.2.3", "1080", 300, 4000, 3000, std::nullopt},
      {"110%", "110%", 300, 100, 50, ResizeSize{110, 55}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ComputeResize(c.longText, c.shortText, c.dpi, c.w, c.h), c.expected) << c.longText << " / " << c.shortText;
}

// The other side follows by the ratio of the sides: 2000 on 4000 x 3000 gives 2000 x 3000 / 4000 =
// 1500, and 13 cm gives 9.75 cm; a percentage passes unchanged, and empty or misplaced-% text
// gives nothing.
TEST(ResizeInput, LinkedFieldKeepsTheAspectRatio) {
  EXPECT_EQ(LinkedSideText("50%", 4000, 3000), "50%");
  EXPECT_EQ(LinkedSideText("2000", 4000, 3000), "1500");
  EXPECT_EQ(LinkedSideText("1000,6", 4000, 3000), "751");  // round(1000.6) * 3 / 4 = 750.75
  EXPECT_EQ(LinkedSideText("13cm", 4000, 3000), "9.75cm");
  EXPECT_EQ(LinkedSideText("1500", 3000, 4000), "2000");
  EXPECT_EQ(LinkedSideText("", 4000, 3000), std::nullopt);
  EXPECT_EQ(LinkedSideText("%50", 4000, 3000), std::nullopt);
}

TEST(ResizeInput, SizeChangeButtonGivesTheChangeOrTheMessage) {
  ResizeRequest r;
  r.longText = "";
  r.shortText = "100";
  // An empty side and an invalid one (5 pixels, under the minimum of 10) give different messages.
  EXPECT_EQ(PrepareResize(r, 400, 300).error, "Eine Seite enthält keinen Wert.");
  r.longText = "200";
  r.shortText = "5";
  EXPECT_EQ(PrepareResize(r, 400, 300).error, "Eine der Eingaben ist fehlerhaft!");

  r.shortText = "150";
  r.dpiGiven = true;
  r.dpi = 240;
  const ResizeResult half = PrepareResize(r, 400, 300);
  EXPECT_EQ(half.error, "");
  EXPECT_EQ(half.Length, 200);
  EXPECT_EQ(half.Width, 150);
  EXPECT_FALSE(half.OnlyDpi);
  EXPECT_EQ(half.Dpi, 240);

  // The current size exactly: a dpi-only change that leaves the pixels.
  r.longText = "400";
  r.shortText = "300";
  r.dpiGiven = false;
  const ResizeResult same = PrepareResize(r, 400, 300);
  EXPECT_TRUE(same.OnlyDpi);
  // Without a given dpi, Dpi stays 0.
  EXPECT_EQ(same.Dpi, 0);
  Bitmap b(400, 300);
  b.Fill(1, 2, 3);
  const Bitmap before = b;
  TProcess e;
  auto change = ScalingFor(same);
  change->Apply(b, e);
  EXPECT_EQ(b, before);

  r.longText = "200";
  r.shortText = "50";
  // With proportional off the sides need not keep 4:3, so 200 x 50 is applied as given.
  r.proportional = false;
  auto squeezed = ScalingFor(PrepareResize(r, 400, 300));
  squeezed->Apply(b, e);
  EXPECT_EQ(b.Width(), 200);
  EXPECT_EQ(b.Height(), 50);
}

TEST(ResizeInput, DpiFieldHasALowerLimit) {
  std::string message;
  EXPECT_EQ(CheckedResizeDpi(72, &message), 72);
  EXPECT_EQ(message, "");
  // Values below 33 are raised to 33 with a message; 72 passes and leaves the message empty.
  EXPECT_EQ(CheckedResizeDpi(20, &message), 33);
  EXPECT_EQ(message, "Der dpi-Wert darf nicht kleiner als 33 sein.");
}

}  // namespace
}  // namespace kv
