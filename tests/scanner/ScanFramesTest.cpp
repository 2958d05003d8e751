// Frame parameters and data amounts come from device drivers: what they announce is checked
// before it sizes anything, and a device that sends too much is not followed without end.
#include "scanner/ScanFrames.h"

#include <gtest/gtest.h>

namespace {

using kvtwain::FrameAssembler;

// Zero-initialises the SANE parameters and sets only the fields the assembler checks; last_frame
// is true unless a pass of a multi-pass scan is wanted.
SANE_Parameters Params(SANE_Frame format, int depth, int width, int lines, int bytesPerLine, bool last = true) {
  SANE_Parameters p{};
  p.format = format;
  p.depth = depth;
  p.pixels_per_line = width;
  p.lines = lines;
  p.bytes_per_line = bytesPerLine;
  p.last_frame = last ? SANE_TRUE : SANE_FALSE;
  return p;
}

// Each case must fail BeginFrame and set an error. For example: 10 RGB pixels need 30 bytes, so 29
// is short; 10 16-bit grey pixels need 20, so 19 is short; 100000 × 100000 is 1e10 pixels, over a
// gigapixel.
TEST(ScanFramesTest, RefusesParametersThatCannotBeRight) {
  const struct {
    const char* what;
    SANE_Parameters p;
  } cases[] = {
      {"unknown format", Params(static_cast<SANE_Frame>(11), 8, 10, 10, 10)},
      {"depth 3", Params(SANE_FRAME_GRAY, 3, 10, 10, 10)},
      {"no width", Params(SANE_FRAME_GRAY, 8, 0, 10, 10)},
      {"negative width", Params(SANE_FRAME_GRAY, 8, -4, 10, 10)},
      {"too wide", Params(SANE_FRAME_GRAY, 8, kvtwain::kMaxScanWidth + 1, 10, kvtwain::kMaxScanWidth + 1)},
      {"no lines", Params(SANE_FRAME_GRAY, 8, 10, 0, 10)},
      {"lines below unknown", Params(SANE_FRAME_GRAY, 8, 10, -7, 10)},
      {"more than a gigapixel", Params(SANE_FRAME_RGB, 8, 100000, 100000, 300000)},
      {"line shorter than its pixels", Params(SANE_FRAME_RGB, 8, 10, 10, 29)},
      {"16-bit line too short", Params(SANE_FRAME_GRAY, 16, 10, 10, 19)},
      {"absurd line padding", Params(SANE_FRAME_GRAY, 8, 10, 10, 0x7FFFFFFF)},
  };
  for (const auto& c : cases) {
    FrameAssembler frames;
    std::string error;
    EXPECT_FALSE(frames.BeginFrame(c.p, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

// Set bits are black (0) and clear bits white (255), most significant bit first. Row 0 is 0x80
// 0x40: pixel 0 is set, pixel 1 clear, and pixel 9 is bit 6 of the second byte, which is set. Row
// 1 is 0x01 0x80: pixels 7 and 8 are set and pixel 9 is clear. The 0xEE padding bytes are dropped.
TEST(ScanFramesTest, LineArtSetBitIsBlackAndPaddingIsSkipped) {
  FrameAssembler frames;
  std::string error;
  // 10 pixels need 2 bytes; the device pads its lines to 3.
  ASSERT_TRUE(frames.BeginFrame(Params(SANE_FRAME_GRAY, 1, 10, 2, 3), error)) << error;
  const uint8_t data[] = {0b10000000, 0b01000000, 0xEE, 0b00000001, 0b10000000, 0xEE};
  for (uint8_t byte : data) ASSERT_TRUE(frames.Feed(&byte, 1, error)) << error;  // one byte at a time
  ASSERT_TRUE(frames.EndFrame(error)) << error;
  EXPECT_TRUE(frames.Complete());
  const kvtwain::ScanPicture p = frames.Take();
  ASSERT_EQ(p.width, 10);
  ASSERT_EQ(p.height, 2);
  // Reads the first channel of a pixel's RGB triple; the width is fixed at 10.
  auto grey = [&](int x, int y) { return p.rgb[(size_t(y) * 10 + x) * 3]; };
  EXPECT_EQ(grey(0, 0), 0);
  EXPECT_EQ(grey(1, 0), 255);
  EXPECT_EQ(grey(9, 0), 0);
  EXPECT_EQ(grey(7, 1), 0);
  EXPECT_EQ(grey(8, 1), 0);
  EXPECT_EQ(grey(9, 1), 255);
}

// The frame expects 2 × 16 = 32 bytes, but the loop offers up to 10000 chunks of 4096 bytes; Feed
// must refuse with an error before the loop runs out.
TEST(ScanFramesTest, ADeviceThatNeverStopsIsCutOff) {
  FrameAssembler frames;
  std::string error;
  ASSERT_TRUE(frames.BeginFrame(Params(SANE_FRAME_GRAY, 8, 16, 2, 16), error));
  std::vector<uint8_t> chunk(4096, 7);
  bool accepted = true;
  for (int i = 0; i < 10000 && accepted; ++i) accepted = frames.Feed(chunk.data(), chunk.size(), error);
  EXPECT_FALSE(accepted);
  EXPECT_FALSE(error.empty());
}

// Lines = -1 means an unknown length, so Progress is negative. 66 bytes make five whole 12-byte
// lines (4 RGB pixels each); the half sixth line is dropped at EndFrame.
TEST(ScanFramesTest, UnknownLengthGrowsWithTheData) {
  FrameAssembler frames;
  std::string error;
  ASSERT_TRUE(frames.BeginFrame(Params(SANE_FRAME_RGB, 8, 4, -1, 12), error));
  EXPECT_LT(frames.Progress(), 0);
  std::vector<uint8_t> lines(12 * 5 + 6, 100);  // five lines and half of a sixth
  ASSERT_TRUE(frames.Feed(lines.data(), lines.size(), error));
  ASSERT_TRUE(frames.EndFrame(error));
  const kvtwain::ScanPicture p = frames.Take();
  EXPECT_EQ(p.height, 5);
  EXPECT_EQ(p.rgb.size(), 4u * 5 * 3);
}

// A red pass with last_frame false leaves the picture incomplete at one third. A following pass is
// refused if its width differs, if its colour was already delivered, or if it is not a
// single-colour pass.
TEST(ScanFramesTest, ThreePassesMustFitTogether) {
  std::string error;
  {
    FrameAssembler frames;
    ASSERT_TRUE(frames.BeginFrame(Params(SANE_FRAME_RED, 8, 4, 2, 4, false), error));
    std::vector<uint8_t> red(8, 200);
    ASSERT_TRUE(frames.Feed(red.data(), red.size(), error));
    ASSERT_TRUE(frames.EndFrame(error));
    EXPECT_FALSE(frames.Complete());
    EXPECT_NEAR(frames.Progress(), 1.0 / 3, 1e-9);
    EXPECT_FALSE(frames.BeginFrame(Params(SANE_FRAME_GREEN, 8, 5, 2, 5, false), error));  // other width
    EXPECT_FALSE(frames.BeginFrame(Params(SANE_FRAME_RED, 8, 4, 2, 4, false), error));    // red again
    EXPECT_FALSE(frames.BeginFrame(Params(SANE_FRAME_RGB, 8, 4, 2, 12), error));          // not a pass
  }
  {
    // A grey frame with last_frame set completes the picture; any further BeginFrame is refused.
    FrameAssembler frames;
    ASSERT_TRUE(frames.BeginFrame(Params(SANE_FRAME_GRAY, 8, 4, 2, 4), error));
    std::vector<uint8_t> grey(8, 9);
    ASSERT_TRUE(frames.Feed(grey.data(), grey.size(), error));
    ASSERT_TRUE(frames.EndFrame(error));
    EXPECT_TRUE(frames.Complete());
    EXPECT_FALSE(frames.BeginFrame(Params(SANE_FRAME_GRAY, 8, 4, 2, 4), error));  // a picture has one frame
  }
}

// The frame expects 3 × 4 = 12 bytes. Two bytes are less than one whole line, so EndFrame fails
// with an error.
TEST(ScanFramesTest, AFrameWithoutDataIsNoPicture) {
  FrameAssembler frames;
  std::string error;
  ASSERT_TRUE(frames.BeginFrame(Params(SANE_FRAME_GRAY, 8, 4, 3, 4), error));
  const uint8_t half[2] = {1, 2};
  ASSERT_TRUE(frames.Feed(half, 2, error));
  EXPECT_FALSE(frames.EndFrame(error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
