// Zoom steps, the aspect tag of the status bar and the window caption.
#include "controller/ViewTexts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace kv;

// The ratio between neighbouring zoom levels; every expected factor below is a multiple of it, and
// the checks allow 1e-4 because float powers of root two are not exact.
const float kRoot2 = std::sqrt(2.0f);

// ZoomLarger goes to the largest power of root two strictly below the factor: 3.0 lies between 2√2
// ≈ 2.83 and 4, so it gives 2.83. An exact level such as 2.0 drops one whole level, to √2.
TEST(ZoomTest, LargerStepsToTheNextPowerOfRootTwoBelow) {
  struct Case { float from; float expected; };
  for (const Case c : {Case{3.0f, 2 * kRoot2}, Case{1.2f, 1.0f}, Case{2.0f, kRoot2}, Case{kRoot2, 1.0f},
                       Case{8.0f, 4 * kRoot2}, Case{2 * kRoot2 + 1e-3f, 2 * kRoot2}}) {
    const auto next = ZoomLarger(c.from);
    ASSERT_TRUE(next) << c.from;
    EXPECT_NEAR(*next, c.expected, 1e-4) << "from " << c.from;
  }
  // Factor 1 is the lowest level, so ZoomLarger returns an empty optional there.
  EXPECT_FALSE(ZoomLarger(1.0f)) << "100 % is the limit";
}

// ZoomSmaller goes to the next level above the factor whatever the fit is. In the case 1.1 with
// fit 3, the result is √2; the fit decides only whether a step is allowed.
TEST(ZoomTest, SmallerStepsToTheNextLevelAboveUntilEightTimesTheFit) {
  struct Case { float from, fit, expected; };
  for (const Case c : {Case{1.0f, 1.0f, kRoot2}, Case{kRoot2, 1.0f, 2.0f}, Case{3.0f, 3.0f, 4.0f},
                       Case{1.1f, 3.0f, kRoot2}, Case{5.0f, 1.0f, 4 * kRoot2}}) {
    const auto next = ZoomSmaller(c.from, c.fit);
    ASSERT_TRUE(next) << c.from;
    EXPECT_NEAR(*next, c.expected, 1e-4) << "from " << c.from;
  }
  // 8.0 with fit 1 and 24.0 with fit 2.9 (limit 23.2) are both refused. 7.9 with fit 1 still
  // steps, to 8.
  EXPECT_FALSE(ZoomSmaller(8.0f, 1.0f)) << "refused at 8 x the fit factor";
  EXPECT_FALSE(ZoomSmaller(24.0f, 2.9f));
  EXPECT_TRUE(ZoomSmaller(7.9f, 1.0f));
}

// The seven expected factors run from 1 to 8, one root-two level apart.
TEST(ZoomTest, FixedLevelsAreThePowersOfRootTwo) {
  const float expected[] = {1, kRoot2, 2, 2 * kRoot2, 4, 4 * kRoot2, 8};
  for (int i = 0; i < kFixedZoomLevels; ++i) EXPECT_NEAR(FixedZoomFaktor(i), expected[i], 1e-4) << i;
}

// The tag names the ratio in the picture's own orientation. 1000 x 710 matches no known ratio and
// a zero side gives no tag, both as an empty string.
TEST(AspectTagTest, NamesTheRatioInTheOrientationOfThePicture) {
  struct Case { int w, h; const char* tag; };
  for (const Case c : {Case{6000, 4000, "(3:2)"}, Case{4000, 6000, "(2:3)"}, Case{1000, 1000, "(1:1)"},
                       Case{4000, 3000, "(4:3)"}, Case{3000, 4000, "(3:4)"}, Case{1920, 1080, "(16:9)"},
                       Case{2970, 2100, "(DIN)"}, Case{1618, 1000, "(golden)"}, Case{1800, 1300, "(18:13)"},
                       Case{5000, 4000, "(5:4)"}, Case{1000, 2000, "(1:2)"}, Case{1000, 710, ""}, Case{0, 10, ""}}) {
    EXPECT_EQ(AspectTag(c.w, c.h), c.tag) << c.w << " x " << c.h;
  }
  // The percentage is rounded, 49.6 giving 50. The two spaces before it stay when the tag is
  // empty.
  EXPECT_EQ(SizeStatusText(6000, 4000, 100.0), " 6000 x 4000 (3:2)  100%");
  EXPECT_EQ(SizeStatusText(1000, 710, 49.6), " 1000 x 710  50%");
}

// With a file, the caption shows the parent folder's name in brackets. Without one, blanks take
// its place.
TEST(WindowCaptionTest, FolderTagOnlyForPicturesWithAFile) {
  EXPECT_EQ(WindowCaption("/bilder/urlaub/IMG_1.jpg", true), " Kelvano:   [urlaub]  IMG_1.jpg");
  EXPECT_EQ(WindowCaption("Zwischenablage.jpg", false), " Kelvano:     Zwischenablage.jpg");
}

// Only filled fields appear, in the order set here, and an empty report gives an empty list.
TEST(ExifStatusTest, CameraFieldsInPanelOrderWithoutEmptyOnes) {
  TExifReport r;
  r.CameraModel = "Canon EOS 5D";
  r.ExposureText = "1/250 sec";
  r.IsoText = "ISO 100";
  EXPECT_EQ(ExifStatusFields(r), (std::vector<std::string>{"Canon EOS 5D", "1/250 sec", "ISO 100"}));
  EXPECT_TRUE(ExifStatusFields(TExifReport{}).empty());
}

}  // namespace
