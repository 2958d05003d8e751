/*
 * Checks how a caption and an optional watermark picture are placed on a Bitmap and drawn into it.
 * Two helpers support most tests: CaptionParams builds a white, opaque caption, and ChangedBox
 * finds the bounding box of changed pixels. That box is compared with the block that CaptionLayout
 * reports, or the geometry is checked directly through CaptionAnchor and CaptionBlockOffset. Other
 * tests cover placeholder expansion in CaptionLines, errors from font strings and PNG files, and
 * how RenderFilterSet handles the caption. The rest are pinned hashes of whole renders and of
 * SmoothMask3x3, checked on several thread counts.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <filesystem>

#include "engine/Caption.h"
#include "engine/FilterSetRender.h"
#include "engine/Process.h"
#include "filter/FontText.h"
#include "EngineTestUtil.h"
#include "tests/common/PinnedBytes.h"
#include "tests/common/ThreadCounts.h"
#include "tests/files/Fixtures.h"

namespace kv {
namespace {

using test::Uniform;

// Builds a fully opaque caption at the given anchor with margin 2 on both axes. The tests below
// show this margin as 2 % of the picture's longer side: 16 pixels on 800 x 600 and 10 on 500 x
// 300. TextPosX/Y keep their defaults unless a test sets them.
TProcessParams CaptionParams(const std::string& text, int anchor) {
  TProcessParams p;
  p.TextChecked = true;
  p.TextString = text;
  p.TextFont = "DejaVu Sans,60,0000,$00FFFFFF";  // white, 60 thousandths of the longer side
  p.TextOpac = 100;
  p.TextAnkor = static_cast<uint16_t>(anchor);
  p.TextPosFrameX = p.TextPosFrameY = 2;
  return p;
}

struct Box {
  // Starts inverted, so the first changed pixel sets all four edges through the min/max updates.
  // Right stays -1 until that happens, which is what Empty tests.
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // right, bottom exclusive
  bool Empty() const { return right < 0; }
};

// Walks only a's dimensions, so both bitmaps must have the same size. Every differing pixel widens
// the box, and identical bitmaps give an empty box.
Box ChangedBox(const Bitmap& a, const Bitmap& b) {
  Box box;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (!(a.Pixel(x, y) == b.Pixel(x, y))) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        // Adding 1 keeps right and bottom exclusive: a single changed pixel at x = 5 gives left 5
        // and right 6.
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, y + 1);
      }
  return box;
}

// Both margins come from the longer side, 1000: 2 % gives 20 and 3 % gives 30, although the height
// is only 600.
TEST(CaptionAnchor, PointsOfTheAnchorPanel) {
  TProcessParams p;
  p.TextPosFrameX = 2;
  p.TextPosFrameY = 3;
  p.TextPosX = 25;
  p.TextPosY = 50;
  const int W = 1000, H = 600;  // mx = 20, my = 30
  // Anchors 0 to 8 form a 3 x 3 grid. x is 20, 500 + 20 or 1000 - 20, and y is 30, 300 + 30 or 600
  // - 30. Anchor 4 is the exception: it sits at TextPosX 25 % of 1000 and TextPosY 50 % of 600.
  const CaptionPoint expected[9] = {{20, 30}, {520, 30}, {980, 30}, {20, 330}, {250, 300},
                                    {980, 330}, {20, 570}, {520, 570}, {980, 570}};
  for (int k = 0; k < 9; ++k) {
    p.TextAnkor = static_cast<uint16_t>(k);
    EXPECT_EQ(CaptionAnchor(p, W, H), expected[k]) << k;
  }
  // Anchors 9 to 17 repeat the grid with the margin 30 on both axes and the middle column at
  // exactly 500. Anchor 13, like 4, follows the position percentages.
  p.TextAnkor = 9;
  EXPECT_EQ(CaptionAnchor(p, W, H), (CaptionPoint{30, 30}));
  p.TextAnkor = 10;
  EXPECT_EQ(CaptionAnchor(p, W, H).x, 500);
  p.TextAnkor = 11;
  EXPECT_EQ(CaptionAnchor(p, W, H), (CaptionPoint{970, 30}));
  p.TextAnkor = 15;
  EXPECT_EQ(CaptionAnchor(p, W, H), (CaptionPoint{30, 570}));
  p.TextAnkor = 17;
  EXPECT_EQ(CaptionAnchor(p, W, H), (CaptionPoint{970, 570}));
  p.TextAnkor = 13;
  EXPECT_EQ(CaptionAnchor(p, W, H), (CaptionPoint{250, 300}));
}

TEST(CaptionAnchor, BlockOffsetsByAngleRange) {
  // Arguments are anchor, angle, block width and block height. Upright, the block is shifted so
  // that the anchor point is its matching corner: anchor 8 puts the bottom-right corner on it.
  EXPECT_EQ(CaptionBlockOffset(8, 0, 101, 51), (CaptionPoint{-101, -51}));
  // At 450 the top-middle anchor still follows the upright rule: x is -101 / 2 = -50 by integer
  // halving, and y is 0.
  EXPECT_EQ(CaptionBlockOffset(1, 450, 101, 51), (CaptionPoint{-50, 0}));
  // One step further, at 451, the same anchor gives -101 and -51 / 2 = -25, so 450 is the last
  // angle of the upright range.
  EXPECT_EQ(CaptionBlockOffset(1, 451, 101, 51), (CaptionPoint{-101, -25}));
  EXPECT_EQ(CaptionBlockOffset(0, -451, 101, 51), (CaptionPoint{0, -51}));
  // The limit holds on the negative side too: -451 also leaves the upright rule. At ±900 the
  // offsets follow yet another pattern, and the centre anchor 4 stays centred at (-50, -25).
  EXPECT_EQ(CaptionBlockOffset(8, -900, 101, 51), (CaptionPoint{-101, 0}));
  EXPECT_EQ(CaptionBlockOffset(4, 900, 101, 51), (CaptionPoint{-50, -25}));
}

TEST(CaptionText, PlaceholdersOnlyFirstPerLine) {
  TPictureInfo info;
  info.ISO = "ISO 200";
  info.FileName = "bild.jpg";
  info.FocalLength = "35 mm";
  info.FocalLength35 = "(52 mm KB)";
  const auto lines = CaptionLines("[ISO] [ISO]\\CR\\[Filename] [FocalLength]", info);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "ISO 200 [ISO]");
  // [FocalLength] brings FocalLength35 along after a space when that field is set.
  EXPECT_EQ(lines[1], "bild.jpg 35 mm (52 mm KB)");
  info.FocalLength35.clear();
  // With FocalLength35 empty no space is appended, and text that is no placeholder, such as |,
  // passes through unchanged.
  EXPECT_EQ(CaptionLines("[FocalLength]|", info)[0], "35 mm|");
}

TEST(Caption, LandsInTheAnchorBox) {
  const int W = 800, H = 600;
  const Bitmap original = Uniform(W, H, 0, 0, 0);
  // Four corners and the centre. With TextPosX/Y at 50, anchor 4 lands in the middle of the
  // picture.
  for (int anchor : {0, 2, 4, 6, 8}) {
    TProcessParams p = CaptionParams("HIHI", anchor);
    p.TextPosX = 50;
    p.TextPosY = 50;
    const CaptionBlock block = CaptionLayout(p, {}, W, H);
    ASSERT_EQ(block.pointSize, 48);  // round(800 * 60 / 1000)
    ASSERT_EQ(block.lineHeight, 64);
    ASSERT_EQ(block.bh, 48);         // one line: h - (h - s)
    Bitmap b = original;
    DrawCaptionOn(b, p, {});
    const Box box = ChangedBox(original, b);
    ASSERT_FALSE(box.Empty());
    // Top-left corner of the laid-out block: the anchor point plus the offset from
    // CaptionBlockOffset.
    const int left = block.anchor.x + block.offset.x, top = block.anchor.y + block.offset.y;
    // Capital letters lie inside the block; a few pixels allow for bearings and anti-aliasing.
    const int tol = 4;
    EXPECT_GE(box.left, left - tol) << anchor;
    EXPECT_LE(box.right, left + block.bw + tol) << anchor;
    EXPECT_GE(box.top, top - tol) << anchor;
    EXPECT_LE(box.bottom, top + block.bh + tol) << anchor;
    // and fill most of it
    EXPECT_GT(box.right - box.left, block.bw * 8 / 10) << anchor;
    EXPECT_GT(box.bottom - box.top, block.bh / 2) << anchor;
  }
}

TEST(Caption, AnchorEightWithMarginsPutsTheCornerTwoPercentIn) {
  const TProcessParams p = CaptionParams("HIHI", 8);
  const CaptionBlock block = CaptionLayout(p, {}, 800, 600);
  // 2 % of the longer side 800 is 16, used on both axes: 800 - 16 = 784 and 600 - 16 = 584.
  EXPECT_EQ(block.anchor, (CaptionPoint{784, 584}));
  // Upright, anchor 8 hangs the whole block up and to the left of its point.
  EXPECT_EQ(block.offset, (CaptionPoint{-block.bw, -block.bh}));
}

TEST(Caption, ShadowFallsInItsDirection) {
  // Text in the picture's own colour: only the shadow shows.
  const Bitmap original = Uniform(600, 400, 255, 255, 255);
  TProcessParams p = CaptionParams("HIHI", 4);
  p.TextPosX = p.TextPosY = 50;
  p.TextShOpac = 100;
  p.TextShadow = 20;
  p.TextShBlur = 5;
  p.TextShDir = 0;  // to the right
  Bitmap b = original;
  DrawCaptionOn(b, p, {});
  const Box box = ChangedBox(original, b);
  ASSERT_FALSE(box.Empty());
  const CaptionBlock block = CaptionLayout(p, {}, 600, 400);
  const int left = block.anchor.x + block.offset.x;
  EXPECT_GT(box.right, left + block.bw + block.pointSize / 10);  // shifted right by about 7 pixels
  // White text on white can only leave a dark shadow, so every pixel must keep r = g = b. Any
  // colour in the output fails here.
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 600; ++x) {
      const auto px = b.Pixel(x, y);
      ASSERT_EQ(px.r, px.g);
      ASSERT_EQ(px.g, px.b);  // darkened grey
    }
  p.TextShDir = 90;  // upwards
  Bitmap up = original;
  DrawCaptionOn(up, p, {});
  const Box upBox = ChangedBox(original, up);
  // With the direction turned to 90, the top edge of the changed area must sit higher than with
  // direction 0.
  EXPECT_LT(upBox.top, box.top);
}

TEST(Caption, MalformedFontTextIsRefused) {
  TProcessParams p = CaptionParams("x", 4);
  // Lacks the comma-separated form that the other font strings use, so parsing throws
  // FontTextError with the message below.
  p.TextFont = "Arial 20";
  Bitmap b = Uniform(100, 100, 0, 0, 0);
  try {
    DrawCaptionOn(b, p, {});
    FAIL() << "no error";
  } catch (const FontTextError& e) {
    EXPECT_STREQ(e.what(), "Invalid string to font conversion");
  }
}

TEST(Caption, MissingFontFallsBackWithoutError) {
  TProcessParams p = CaptionParams("Hallo", 4);
  // A well-formed string naming a font that is not installed. Drawing must still change pixels and
  // must not throw.
  p.TextFont = "Kein Solcher Font XYZ,60,1000,$000000FF";
  p.TextPosX = p.TextPosY = 50;
  const Bitmap original = Uniform(400, 300, 0, 0, 0);
  Bitmap b = original;
  EXPECT_NO_THROW(DrawCaptionOn(b, p, {}));
  EXPECT_NE(b, original);
}

TEST(Caption, RenderFilterSetDrawsTheCaptionAfterTheFrame) {
  TFilterSet set = DefaultFilterSet();
  set.TextChecked = true;
  set.TextString = "[Model]";
  set.TextFont = "DejaVu Sans,80,0000,$00FFFFFF";
  set.TextOpac = 100;
  set.TextAnkor = 4;
  set.TextPosX = 50;
  set.TextPosY = 50;
  const Bitmap source = Uniform(300, 200, 0, 0, 0);
  Bitmap withText, without;
  TPictureInfo info;
  info.Model = "KAMERA";
  RenderFilterSet(withText, source, set, info, true);
  // With empty picture info, [Model] gets no value, so this render must differ from the one
  // carrying KAMERA.
  RenderFilterSet(without, source, set, TPictureInfo{}, true);
  EXPECT_NE(withText, without);
  Bitmap partial;
  // With the last argument false, the test expects the source bytes back unchanged, with no
  // caption drawn.
  RenderFilterSet(partial, source, set, info, false);
  EXPECT_EQ(partial, source);
}

// ---- Watermark ----

std::string WritePng(const test::TempDir& dir, const std::string& name, const QImage& image) {
  // A failed save is only recorded as a test failure; the path is still returned and the test goes
  // on.
  const std::string path = (dir / name).string();
  EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
  return path;
}

TEST(Watermark, AlphaBlendsAsStated) {
  const test::TempDir dir;
  // 30 x 40 picture: dg = 50; size 10 % of the longer side 500 gives f = 1, drawn 1:1.
  QImage mark(30, 40, QImage::Format_ARGB32);
  mark.fill(qRgba(200, 100, 0, 128));
  const std::string path = WritePng(dir, "kv-finishing-mark.png", mark);
  // Empty text, so only the watermark changes pixels. Anchor 8 puts it in the bottom-right corner.
  TProcessParams p = CaptionParams("", 8);
  p.Watermark = path;
  p.TextFont = "Arial,10,0000,$00000000";
  p.TextPosFrameX = p.TextPosFrameY = 2;  // 10 pixels
  const Bitmap original = Uniform(500, 300, 0, 0, 255);
  Bitmap b = original;
  DrawCaptionOn(b, p, {});
  const Box box = ChangedBox(original, b);
  // Drawn 1:1, the mark ends 10 pixels in from the right and bottom edges. So left = 500 - 10 - 30
  // = 460 and top = 300 - 10 - 40 = 250.
  EXPECT_EQ(box.left, 500 - 10 - 30);
  EXPECT_EQ(box.right, 490);
  EXPECT_EQ(box.top, 300 - 10 - 40);
  EXPECT_EQ(box.bottom, 290);
  // Straight alpha over the blue background: each channel becomes mark * a + background * (1 - a).
  // Red gives 200 * 128/255 ≈ 100 and blue gives 255 * (1 - a) ≈ 127.
  const double a = 128 / 255.0;
  // (475, 270) lies inside the mark's box, which spans 460..490 by 250..290.
  const auto px = b.Pixel(475, 270);
  EXPECT_NEAR(px.r, 200 * a, 1.0);
  EXPECT_NEAR(px.g, 100 * a, 1.0);
  EXPECT_NEAR(px.b, 255 * (1 - a), 1.0);
  // opacity 50 % halves the alpha
  p.TextOpac = 50;
  Bitmap half = original;
  DrawCaptionOn(half, p, {});
  const double a2 = 64 / 255.0;  // the alpha 128 halved
  EXPECT_NEAR(half.Pixel(475, 270).r, 200 * a2, 1.0);
  EXPECT_NEAR(half.Pixel(475, 270).b, 255 * (1 - a2), 1.0);
  std::filesystem::remove(path);
}

TEST(Watermark, MissingFileDrawsNothing) {
  TProcessParams p = CaptionParams("Text", 4);
  // The path does not exist, and the test expects every pixel unchanged. So the caption text
  // "Text" is not drawn either.
  p.Watermark = "/nonexistent/kv-mark.png";
  const Bitmap original = Uniform(200, 100, 10, 20, 30);
  Bitmap b = original;
  DrawCaptionOn(b, p, {});
  EXPECT_EQ(b, original);
}

TEST(Watermark, TurnedWatermarkGrowsItsCanvas) {
  const test::TempDir dir;
  QImage mark(40, 20, QImage::Format_ARGB32);
  mark.fill(qRgba(255, 255, 255, 255));
  const std::string path = WritePng(dir, "kv-finishing-turn.png", mark);
  TProcessParams p = CaptionParams("", 4);
  p.Watermark = path;
  p.TextFont = "Arial,20,0000,$00000000";
  p.TextPosX = p.TextPosY = 50;
  // The 40 x 20 mark is wider than tall and fully opaque white on black, so every covered pixel
  // changes. Turning it by 90 must swap the proportions of its footprint.
  p.TextAngle = 90;
  const Bitmap original = Uniform(400, 300, 0, 0, 0);
  Bitmap b = original;
  DrawCaptionOn(b, p, {});
  const Box box = ChangedBox(original, b);
  ASSERT_FALSE(box.Empty());
  EXPECT_GT(box.bottom - box.top, box.right - box.left);  // standing upright now
  std::filesystem::remove(path);
}

TEST(Watermark, TurningAGreyPngIsRefused) {
  const test::TempDir dir;
  // An 8-bit grey PNG rather than RGB or RGBA.
  QImage grey(20, 20, QImage::Format_Grayscale8);
  grey.fill(128);
  const std::string path = WritePng(dir, "kv-finishing-grey.png", grey);
  TProcessParams p = CaptionParams("", 4);
  p.Watermark = path;
  // Any nonzero angle needs the rotation, which throws on grey data. At angle 0 the same file is
  // drawn without error.
  p.TextAngle = 10;
  Bitmap b = Uniform(100, 100, 0, 0, 0);
  try {
    DrawCaptionOn(b, p, {});
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Only COLOR_RGBALPHA and COLOR_RGB formats are supported");
  }
  p.TextAngle = 0;
  EXPECT_NO_THROW(DrawCaptionOn(b, p, {}));
  std::filesystem::remove(path);
}

TEST(Watermark, DamagedPngIsAnError) {
  const test::TempDir dir;
  const std::string path = (dir / "kv-finishing-bad.png").string();
  {
    // Writes the eight-byte PNG signature followed by junk. The file looks like a PNG but cannot
    // be decoded, and unlike a missing file this must throw.
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("\x89PNG\r\n\x1a\nnot really", f);
    std::fclose(f);
  }
  TProcessParams p = CaptionParams("", 4);
  p.Watermark = path;
  Bitmap b = Uniform(100, 100, 0, 0, 0);
  EXPECT_THROW(DrawCaptionOn(b, p, {}), std::runtime_error);
  std::filesystem::remove(path);
}

// ---- Pinned bytes -----------------------------------------------------------------------------
// The caption's bytes on the pin picture, recorded from the straightforward form of the text
// composite: shadows blurred and sharp, turned text, opacities, colours; the larger picture's
// diagonal brings in the smoothing of the text's mask.

TEST(Caption, PinnedBytes) {
  struct Case {
    int w, h;
    const char* font;
    int angle, shadow, shadowOpacity, shadowBlur, shadowDirection, opacity, anchor;
    uint64_t pin;
  };
  const Case cases[] = {
      {641, 427, "DejaVu Sans,60,1000,$00FFFFFF", 0, 10, 80, 20, -45, 100, 8, 0x8a7b7c8efbc0fa3a},
      {641, 427, "DejaVu Sans,50,0000,$002040C0", 15, 20, 100, 0, 30, 60, 4, 0xa3b85e4e1371e125},
      {641, 427, "DejaVu Serif,45,0100,$00000000", -30, 5, 50, 40, 120, 100, 0, 0xc241c37ffdff5740},
      {641, 427, "DejaVu Sans,70,0000,$0080FF00", 0, 0, 40, 10, 0, 30, 1, 0x73d0633ca3e068f1},
      {2401, 1601, "DejaVu Sans,25,1000,$00FFFFFF", 0, 10, 80, 20, -45, 100, 8, 0x09d7b0315fe03965},
      {2401, 1601, "DejaVu Sans,20,0000,$00F0E0D0", 40, 15, 70, 10, 200, 85, 6, 0x5cb9e9e97166b2b4},
  };
  TPictureInfo info;
  info.Model = "Mi A3";
  info.Aperture = "F/1,8";
  info.Shutterspeed = "1/378 sec";
  info.ISO = "ISO 100";
  test::PinCheck check;
  for (const Case& c : cases) {
    const Bitmap picture = test::PinPicture(c.w, c.h);
    check.Input(test::HashOf(picture));
    TProcessParams p;
    p.TextChecked = true;
    // Two lines with four placeholders, all of them filled from info.
    p.TextString = "[Model]\\CR\\[Aperture] [Shutterspeed] [ISO]";
    p.TextFont = c.font;
    p.TextAngle = c.angle;
    p.TextShadow = c.shadow;
    p.TextShOpac = c.shadowOpacity;
    p.TextShBlur = c.shadowBlur;
    p.TextShDir = c.shadowDirection;
    p.TextOpac = c.opacity;
    p.TextAnkor = static_cast<uint16_t>(c.anchor);
    // Margin 3 and the position 40 %, 55 % are shared by every case; only the table's fields vary.
    p.TextPosFrameX = p.TextPosFrameY = 3;
    p.TextPosX = 40, p.TextPosY = 55;
    const std::string name = std::string(c.font) + " angle " + std::to_string(c.angle) + " on " + std::to_string(c.w);
    check.ExpectOnThreads(name, c.pin, [&] {
      // The copy is made inside the lambda, so every call starts from the same picture however
      // often ExpectOnThreads runs it.
      Bitmap b = picture;
      DrawCaptionOn(b, p, info);
      return test::HashOf(b);
    });
  }
}

TEST(Caption, MaskSmoothingPinnedBytes) {
  // Takes the green byte of each RGB pixel, offset 1 of every 3, as the 8-bit plane for the mask
  // smoother.
  const Bitmap picture = test::PinPicture(211, 97);
  Plane8 plane(211, 97);
  for (int y = 0; y < 97; ++y)
    for (int x = 0; x < 211; ++x) plane.At(x, y) = picture.Row(y)[3 * x + 1];
  const std::pair<double, uint64_t> cases[] = {{0.4, 0x0f731c8255c7f4d3}, {0.72, 0x99ea12fc404ac997}, {1.6, 0xc1cc17cb6b335d16}};
  test::PinCheck check;
  check.Input(test::PinHash().Add(plane).Value());
  for (const auto& [sigma, pin] : cases) {
    // Every sigma starts from the unsmoothed plane, because SmoothMask3x3 changes m in place.
    Plane8 m = plane;
    SmoothMask3x3(m, sigma);
    check.Expect("sigma " + std::to_string(sigma), pin, test::PinHash().Add(m).Value());
  }
}

}  // namespace
}  // namespace kv
