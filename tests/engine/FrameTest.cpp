/*
 * Tests the frame code. FrameBorderFor and FrameLayoutFor work out, from TProcessParams and the
 * picture size, the border width and where the picture sits in the framed bitmap. DrawFrameOn
 * paints up to three coloured bands, either around the picture (enlarging the bitmap) or over its
 * edge (keeping its size). TProcess::FrameBorder and FrameLayout are checked to agree with the
 * free functions. Each band's width is its fraction of the longer side in pixels, and the border
 * is the sum of the three.
 */
#include <gtest/gtest.h>

#include "engine/Frame.h"
#include "engine/Process.h"

namespace kv {
namespace {

// TColor keeps red in the lowest byte: 0x0000FF is drawn as kR, pure red.
constexpr TColor kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;

TProcessParams FrameParams(float w1, float w2, float w3, int position = 0) {
  TProcessParams p;
  p.FrameChecked = true;
  p.FrameWidth = {w1, w2, w3};
  p.FrameColor = {kRed, kGreen, kBlue};
  p.FramePosition = position;
  return p;
}

Bitmap Grey(int w, int h, uint8_t v = 128) {
  Bitmap b(w, h);
  b.Fill(v, v, v);
  return b;
}

// kPic is the grey that Grey paints by default, so any pixel equal to it belongs to the picture,
// not a band.
const Bitmap::Rgb kR{255, 0, 0}, kG{0, 255, 0}, kB{0, 0, 255}, kPic{128, 128, 128};

// Longer side 3000: bands 60 + 30 + 15 = 105. The outside frame places the picture at (105, 105)
// in a 3000 + 2 * 105 by 2000 + 2 * 105 bitmap, with no extension.
TEST(Frame, BorderAndLayoutOutside) {
  const TProcessParams p = FrameParams(0.02f, 0.01f, 0.005f);
  EXPECT_EQ(FrameBorderFor(p, 3000, 2000), 105);
  const TFrameLayout f = FrameLayoutFor(p, 3000, 2000);
  EXPECT_EQ(f, (TFrameLayout{105, 105, 3210, 2210, 0, 0}));
  TProcess e;
  e.Params() = p;
  Bitmap b(3000, 2000);
  EXPECT_EQ(e.FrameBorder(b), 105);
  EXPECT_EQ(e.FrameLayout(b), f);
}

TEST(Frame, OutsideBandsHaveTheirWidthsAndColours) {
  // 300 x 200: L = 300, bands 6, 3, 2 pixels; b = 11.
  const TProcessParams p = FrameParams(0.02f, 0.01f, 0.007f);
  Bitmap b = Grey(300, 200);
  DrawFrameOn(b, p);
  ASSERT_EQ(b.Width(), 322);
  ASSERT_EQ(b.Height(), 222);
  // Row 111 is picture row 100, moved down by the 11-pixel border.
  const int y = 111;  // a row through the middle
  for (int x = 0; x < 6; ++x) EXPECT_EQ(b.Pixel(x, y), kR) << x;
  for (int x = 6; x < 9; ++x) EXPECT_EQ(b.Pixel(x, y), kG) << x;
  for (int x = 9; x < 11; ++x) EXPECT_EQ(b.Pixel(x, y), kB) << x;
  EXPECT_EQ(b.Pixel(11, y), kPic);
  EXPECT_EQ(b.Pixel(310, y), kPic);
  for (int x = 311; x < 313; ++x) EXPECT_EQ(b.Pixel(x, y), kB) << x;
  for (int x = 313; x < 316; ++x) EXPECT_EQ(b.Pixel(x, y), kG) << x;
  for (int x = 316; x < 322; ++x) EXPECT_EQ(b.Pixel(x, y), kR) << x;
  // the same down a column, and the corners belong to the outer band
  const int x = 161;
  for (int yy = 0; yy < 6; ++yy) EXPECT_EQ(b.Pixel(x, yy), kR);
  for (int yy = 6; yy < 9; ++yy) EXPECT_EQ(b.Pixel(x, yy), kG);
  for (int yy = 9; yy < 11; ++yy) EXPECT_EQ(b.Pixel(x, yy), kB);
  EXPECT_EQ(b.Pixel(x, 11), kPic);
  // The corners follow the band order from the outside in: (7, 7) lies in band 2 and (10, 10) in
  // band 3, so each band is a closed ring.
  EXPECT_EQ(b.Pixel(0, 0), kR);
  EXPECT_EQ(b.Pixel(7, 7), kG);
  EXPECT_EQ(b.Pixel(10, 10), kB);
}

// Position 1 paints the same 6, 3 and 2 pixel bands over the picture's own edge pixels.
TEST(Frame, InsideKeepsTheSizeAndTransparencyOneKeepsThePicture) {
  TProcessParams p = FrameParams(0.02f, 0.01f, 0.007f, 1);
  Bitmap b = Grey(300, 200);
  DrawFrameOn(b, p);
  ASSERT_EQ(b.Width(), 300);
  EXPECT_EQ(b.Pixel(0, 100), kR);
  EXPECT_EQ(b.Pixel(7, 100), kG);
  EXPECT_EQ(b.Pixel(10, 100), kB);
  EXPECT_EQ(b.Pixel(11, 100), kPic);
  p.FrameTransp = {1, 1, 1};
  Bitmap c = Grey(300, 200);
  DrawFrameOn(c, p);
  EXPECT_EQ(c, Grey(300, 200));
}

TEST(Frame, TransparencyBlendsAsStated) {
  // Only band 1 has a width (6 pixels), so x = 2 lies in it.
  TProcessParams p = FrameParams(0.02f, 0, 0, 1);
  p.FrameTransp = {0.5f, 0, 0};
  Bitmap b = Grey(300, 200, 101);
  DrawFrameOn(b, p);
  // C + round((pixel - C) * t): red 255 + round(-154 * 0.5) = 178, others round(101 * 0.5) = 50 (ties to even)
  EXPECT_EQ(b.Pixel(2, 100), (Bitmap::Rgb{178, 50, 50}));
  // the outside frame ignores transparency
  p.FramePosition = 0;
  Bitmap c = Grey(300, 200, 101);
  DrawFrameOn(c, p);
  EXPECT_EQ(c.Pixel(2, 100), kR);
}

TEST(Frame, SwitchedOffFrameKeepsThePictureSize) {
  TProcessParams p = FrameParams(0.1f, 0, 0);
  p.FrameChecked = false;
  // With the frame off, the layout is the bare picture at the origin, whatever widths are set.
  EXPECT_EQ(FrameLayoutFor(p, 50, 40), (TFrameLayout{0, 0, 50, 40, 0, 0}));
}

TEST(Frame, KeepRatioOption) {
  TProcessParams p = FrameParams(0.05f, 0, 0);
  p.FrameOptions = 1;
  // L = 400, b = 20, f = 440 / 400 = 1.1: 440 x 330, picture at (20, (330 - 300) / 2 = 15)
  EXPECT_EQ(FrameLayoutFor(p, 400, 300), (TFrameLayout{20, 15, 440, 330, 0, 0}));
  // A portrait picture swaps the offsets: the 15 pixels of centring go to the shorter sides.
  EXPECT_EQ(FrameLayoutFor(p, 300, 400), (TFrameLayout{15, 20, 330, 440, 0, 0}));
  Bitmap b = Grey(400, 300);
  DrawFrameOn(b, p);
  EXPECT_EQ(b.Width(), 440);
  EXPECT_EQ(b.Height(), 330);
  EXPECT_EQ(b.Pixel(220, 19), kR);   // the band cuts the picture at the longer sides
  EXPECT_EQ(b.Pixel(220, 20), kPic);
  EXPECT_EQ(b.Pixel(19, 165), kR);
  EXPECT_EQ(b.Pixel(20, 165), kPic);
}

TEST(Frame, ExtendToRatio) {
  TProcessParams p = FrameParams(0.01f, 0.01f, 0.01f);
  p.FrameOptions = 2;
  p.FrameExtendRatio = 1.0f;
  // 400 x 300, b = 12: 424 x 324, extended to 424 x 424: ey = 50, oy = 62
  const TFrameLayout f = FrameLayoutFor(p, 400, 300);
  // The last two fields are the extension offsets (0 across, 50 down). Each band is 0.01 * 400 = 4
  // pixels, so the picture's y offset is 50 + 12 = 62.
  EXPECT_EQ(f, (TFrameLayout{12, 62, 424, 424, 0, 50}));
  Bitmap b = Grey(400, 300);
  DrawFrameOn(b, p);
  ASSERT_EQ(b.Width(), 424);
  ASSERT_EQ(b.Height(), 424);
  EXPECT_EQ(b.Pixel(212, 0), kR);
  EXPECT_EQ(b.Pixel(212, 53), kR);   // colour 1 fills the extension: band 2 starts at ey + s = 54
  EXPECT_EQ(b.Pixel(212, 54), kG);
  EXPECT_EQ(b.Pixel(212, 58), kB);
  EXPECT_EQ(b.Pixel(212, 62), kPic);
  // The sides get no extension, so the bands lie at 0 to 3, 4 to 7 and 8 to 11, and the picture
  // starts at 12.
  EXPECT_EQ(b.Pixel(2, 212), kR);
  EXPECT_EQ(b.Pixel(4, 212), kG);
  EXPECT_EQ(b.Pixel(8, 212), kB);
  EXPECT_EQ(b.Pixel(12, 212), kPic);
  // widths 0: the picture is still extended to the ratio
  p.FrameWidth = {0, 0, 0};
  Bitmap c = Grey(400, 300);
  DrawFrameOn(c, p);
  EXPECT_EQ(c.Width(), 400);
  EXPECT_EQ(c.Height(), 400);
  // With no bands, the 50 extension rows above the picture take colour 1, and the picture starts
  // at row 50.
  EXPECT_EQ(c.Pixel(200, 49), kR);
  EXPECT_EQ(c.Pixel(200, 50), kPic);
}

}  // namespace
}  // namespace kv
