#include <gtest/gtest.h>

#include <cmath>

#include "engine/Aberration.h"
#include "engine/Process.h"
#include "tests/common/PinnedBytes.h"
#include "tests/common/ThreadCounts.h"

namespace kv {
namespace {

TEST(Aberration, CubicKernelAndTable) {
  EXPECT_DOUBLE_EQ(CubicKernel(0), 1);
  EXPECT_NEAR(CubicKernel(1), 0, 1e-12);
  EXPECT_NEAR(CubicKernel(2), 0, 1e-12);
  // Between 1 and 2: -0.3 x 1.5³ + 1.5 x 1.5² - 2.4 x 1.5 + 1.2 = -1.0125 + 3.375 - 3.6 + 1.2.
  EXPECT_NEAR(CubicKernel(1.5), -0.0375, 1e-12);
  EXPECT_NEAR(CubicKernel(0.5), 0.5375, 1e-12);  // 1.7 x 0.125 - 2.7 x 0.25 + 1 = 0.2125 - 0.675 + 1
  const AberrationWeights& e = AberrationEntry(0, 0);
  float sum = 0;
  for (float w : e.w) sum += w;
  EXPECT_FLOAT_EQ(sum, e.sum);
  // offset (1/128, 1/128): the neighbour (0, 0) weighs most
  EXPECT_EQ(std::max_element(e.w.begin(), e.w.end()) - e.w.begin(), 5);
}

TEST(Aberration, UniformPictureIsUnchanged) {
  Bitmap b(60, 50);
  b.Fill(30, 140, 250);
  const Bitmap original = b;
  TProcess e;
  e.SetCentre(60, 50, 0, true);
  e.Params().CARed = 50;
  e.Params().CABlue = -40;
  e.CorrectAberration(b, b.Bounds());
  EXPECT_EQ(b, original);
}

TEST(Aberration, RedScalesAboutTheCentreAndGreenStays) {
  // CARed 5 (slider 50) scales red by 1.001: one pixel at 1000 pixels from the centre.
  const int W = 2101, H = 9;
  Bitmap b(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const uint8_t ramp = static_cast<uint8_t>(std::clamp(2 * (x - 1950), 0, 255));
      b.SetPixel(x, y, ramp, ramp, ramp);
    }
  const Bitmap original = b;
  TProcess e;
  e.SetCentre(W, H, 0, true);  // centre x 1050
  e.Params().CARed = 5;
  e.CorrectAberration(b, b.Bounds());
  const auto p = b.Pixel(2050, 4);
  EXPECT_EQ(p.g, 200);
  EXPECT_EQ(p.b, 200);
  EXPECT_NEAR(p.r, 202, 1);
  EXPECT_NE(p.r, 200);
  // border pixels keep red and blue: first row and column, three from the right and bottom
  for (int x = 0; x < W; ++x) {
    EXPECT_EQ(b.Pixel(x, 0), original.Pixel(x, 0));
    EXPECT_EQ(b.Pixel(x, H - 1), original.Pixel(x, H - 1));
  }
  EXPECT_EQ(b.Pixel(W - 1, 4), original.Pixel(W - 1, 4));
  EXPECT_EQ(b.Pixel(0, 4), original.Pixel(0, 4));
}

TEST(Aberration, ViewIsNeutralWhereChannelsLineUp) {
  Bitmap source(40, 30);
  source.Fill(100, 100, 100);
  Bitmap display(40, 30);
  display.Fill(1, 2, 3);
  TProcess e;
  e.SetCentre(40, 30, 0, true);
  e.Params().CARed = 3;
  e.ShowAberration(display, source.Bounds(), source, true);
  EXPECT_EQ(display.Pixel(20, 15), (Bitmap::Rgb{155, 155, 155}));
  EXPECT_EQ(display.Pixel(3, 15), (Bitmap::Rgb{1, 2, 3}));  // outside the inset rectangle
  e.Params().CABlue = 0;
  Bitmap untouched(40, 30);
  e.ShowAberration(untouched, source.Bounds(), source, false);
  EXPECT_EQ(untouched, Bitmap(40, 30));
}

// The correction's bytes on the pin picture, recorded from its straightforward form: both
// channels, one channel, a centre off the middle, a part reaching past the picture.
TEST(Aberration, PinnedBytes) {
  struct Case {
    float red, blue;
    OpticalCentre centre;
    Rect rect;
    uint64_t pin;
  };
  const Rect all{0, 0, 301, 203};
  const Case cases[] = {
      {5, -3, {150, 101, 0}, all, 0x664eaafaf6b9c44c},
      {0, 40, {60, 190, 0}, all, 0xa2288a191c1f076b},
      {-60, 0, {150, 101, 0}, {-4, 50, 150, 212}, 0x50f822513dd6fb72},
      {250, 250, {200, 30, 0}, all, 0x54458a7bfa060d27},
      {-7, 12, {150, 101, 0}, {20, 10, 280, 190}, 0x45c7e17302937daa},
  };
  const Bitmap picture = test::PinPicture(301, 203);
  test::PinCheck check;
  check.Input(test::HashOf(picture));
  for (const Case& c : cases) {
    const std::string name = "red " + std::to_string(c.red) + " blue " + std::to_string(c.blue) + " centre " +
                             std::to_string(c.centre.x) + "," + std::to_string(c.centre.y);
    check.ExpectOnThreads(name, c.pin, [&] {
      Bitmap b = picture;
      CorrectAberrationIn(b, c.rect, c.red, c.blue, c.centre);
      return test::HashOf(b);
    });
  }
}

}  // namespace
}  // namespace kv
