/*
 * Checks how PlacePictureOnPage sets a bitmap on a page of a given ratio, border and colour. The
 * picture is red and the page another colour, so each expectation probes single pixels on either
 * side of an edge. The cases cover switching placement off, centring, the positions, cropping and
 * scaling.
 */
#include "files/PageOptions.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

Bitmap Red(int w, int h) {
  Bitmap b(w, h);
  b.Fill(255, 0, 0);
  return b;
}

bool IsRed(const Bitmap& b, int x, int y) { return b.Pixel(x, y) == Bitmap::Rgb{255, 0, 0}; }
bool IsPage(const Bitmap& b, int x, int y) { return b.Pixel(x, y) == Bitmap::Rgb{0, 0, 255}; }

// Fixes the page colour so that pixels outside the picture can be told from the red picture with
// IsPage.
PageOptions On(float ratio, float border, int position) {
  PageOptions o;
  o.PlaceOnPage = true;
  o.PageRatio = ratio;
  o.PageBorder = border;
  o.PicturePosition = position;
  o.PageColor = 0xFF0000;  // blue
  return o;
}

TEST(PageOptions, OffLeavesTheBitmapUntouched) {
  Bitmap b = Red(30, 20);
  PageOptions o = On(1.0f, 0.2f, 5);
  // With placement off, ScaleToSize and the crop of position 5 must have no effect either.
  o.PlaceOnPage = false;
  o.ScaleToSize = true;
  PlacePictureOnPage(b, o);
  EXPECT_EQ(b, Red(30, 20));
}

TEST(PageOptions, CentredPictureOfThreeByTwo) {
  Bitmap b = Red(3000, 2000);
  PlacePictureOnPage(b, On(1.5f, 0.05f, 0));
  // The expected size is the picture filling 90 % of the page: 3000 / 0.9 = 3333 and 2000 / 0.9 =
  // 2222. That leaves 333 columns, split 166 left and 167 right, and 111 rows above and below.
  ASSERT_EQ(b.Width(), 3333);
  ASSERT_EQ(b.Height(), 2222);
  EXPECT_TRUE(IsPage(b, 165, 1000));
  EXPECT_TRUE(IsRed(b, 166, 111));
  EXPECT_TRUE(IsPage(b, 166, 110));
  EXPECT_TRUE(IsRed(b, 3165, 2110));
  EXPECT_TRUE(IsPage(b, 3166, 1000));  // 167 pixels on the right
  EXPECT_TRUE(IsPage(b, 1000, 2111));
}

TEST(PageOptions, PositionsMoveThePicture) {
  struct Case { int w, h, position; int x, y; };  // expected top-left corner of the picture
  // 100 x 100 on a 3:2 page with 10 % border: fills the inner height, page 188 x 125,
  // e = round(125 x 0.1f) = 13 (the border is a single float, slightly above 0.1). 300 x 100 on the same page: fills the inner width, page 346 x 231, e = 23.
  const Case cases[] = {{100, 100, 1, 75, 13}, {100, 100, 3, 13, 13}, {100, 100, 4, 44, 13},
                        {300, 100, 2, 23, 108}, {300, 100, 4, 23, 23}, {300, 100, 0, 23, 65}};
  for (const auto& c : cases) {
    Bitmap b = Red(c.w, c.h);
    PlacePictureOnPage(b, On(1.5f, 0.1f, c.position));
    EXPECT_TRUE(IsRed(b, c.x, c.y)) << c.w << " pos " << c.position;
    // The pixels left of and above the expected point must be page, so the point is the picture's
    // top-left corner. For position 1 it lies at 188 - 13 - 100 = 75, against the right border.
    EXPECT_TRUE(IsPage(b, c.x - 1, c.y) && IsPage(b, c.x, c.y - 1)) << c.w << " pos " << c.position;
  }
}

TEST(PageOptions, CropOnASquarePageCutsBothSidesEqually) {
  Bitmap b(300, 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) b.SetPixel(x, y, static_cast<uint8_t>(x < 150 ? 10 : 20), 0, 0);
  // Position 5 on a square page with no border crops 300 x 200 to 200 x 200, cutting 50 columns
  // from each side. The colour change at source column 150 therefore lands at column 100.
  PlacePictureOnPage(b, On(1.0f, 0.0f, 5));
  ASSERT_EQ(b.Width(), 200);
  ASSERT_EQ(b.Height(), 200);
  EXPECT_EQ(b.Pixel(99, 100).r, 10);
  EXPECT_EQ(b.Pixel(100, 100).r, 20);
}

TEST(PageOptions, ZeroBorderAtThePicturesRatioKeepsItsSizeAndScalingSetsTheLongSide) {
  Bitmap b = Red(300, 200);
  PlacePictureOnPage(b, On(1.5f, 0.0f, 0));
  EXPECT_EQ(b, Red(300, 200));
  PageOptions o = On(1.5f, 0.0f, 0);
  o.ScaleToSize = true;
  o.LongSidePixels = 150;
  PlacePictureOnPage(b, o);
  EXPECT_EQ(b.Width(), 150);
  EXPECT_EQ(b.Height(), 100);
}

}  // namespace
}  // namespace kv
