// The codecs on real libjpeg-turbo and libpng output, the orientation turns, and damaged or
// hostile input.
#include <gtest/gtest.h>

#include "files/BmpCodec.h"
#include "files/Orientation.h"
#include "files/PictureError.h"
#include "files/PictureFile.h"
#include "files/PngCodec.h"
#include "Fixtures.h"

namespace kv {
namespace {

using namespace kv::test;

// Gives each pixel its own colour from its coordinates (red x, green y, blue x * 16 + y), so any
// moved or mirrored pixel shows in a comparison; for the sizes used here all three stay below 256.
Bitmap Numbered(int w, int h) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(x * 16 + y));
  return b;
}

// How each orientation stores an upright picture: the inverse of the turn that undoes it.
Bitmap Stored(const Bitmap& upright, int orientation) {
  Bitmap b = upright;
  // Orientations 6 and 8 are quarter turns in opposite directions, so each undoes the other; every
  // other orientation is its own inverse.
  const int inverse[] = {0, 1, 2, 3, 4, 5, 8, 7, 6};
  ApplyOrientation(b, inverse[orientation]);
  return b;
}

TEST(Orientation, AllEightOrientationsComeOutUpright) {
  const Bitmap upright = Numbered(5, 3);
  for (int o = 1; o <= 8; ++o) {
    Bitmap b = Stored(upright, o);
    // Orientations 5 to 8 swap the axes, so the stored form of the 5 x 3 picture is 3 wide.
    EXPECT_EQ(b.Width(), o >= 5 ? 3 : 5) << o;
    ApplyOrientation(b, o);
    EXPECT_EQ(b, upright) << "orientation " << o;
  }
}

TEST(Orientation, KnownCornersMoveWhereTheyShould) {
  // The stored picture's top-left pixel, seen upright.
  struct Case { int orientation, x, y; };
  // For orientations 1 to 4 the result stays 5 x 3; for 5 to 8 it becomes 3 x 5, which is why y
  // reaches 4 there.
  const Case cases[] = {{1, 0, 0}, {2, 4, 0}, {3, 4, 2}, {4, 0, 2}, {5, 0, 0}, {6, 2, 0}, {7, 2, 4}, {8, 0, 4}};
  for (const auto& c : cases) {
    Bitmap b = Numbered(5, 3);
    ApplyOrientation(b, c.orientation);
    EXPECT_EQ(b.Pixel(c.x, c.y), Numbered(5, 3).Pixel(0, 0)) << "orientation " << c.orientation;
  }
  Bitmap b = Numbered(5, 3);
  // An orientation outside 1 to 8 must leave the bitmap as it is.
  ApplyOrientation(b, 9);
  EXPECT_EQ(b, Numbered(5, 3));
}

TEST(JpegCodec, RoundTripKeepsSizeAndColours) {
  const Bitmap b = Quadrants(64, 48);
  const DecodedJpeg d = DecodeJpeg(JpegOf(b, 95));
  ASSERT_EQ(d.picture.Width(), 64);
  ASSERT_EQ(d.picture.Height(), 48);
  EXPECT_FALSE(d.greyscale);
  // JPEG changes values slightly, so colours are compared per quadrant at one point inside each
  // quadrant of the 64 x 48 picture rather than pixel by pixel.
  for (int y : {5, 40})
    for (int x : {5, 60}) EXPECT_EQ(QuadrantAt(d.picture, x, y), QuadrantAt(b, x, y));
}

TEST(JpegCodec, GreyscaleJpegHasOneComponentAndLumaValues) {
  Bitmap b(16, 16);
  b.Fill(200, 100, 50);  // luma 0.299*200 + 0.587*100 + 0.114*50 = 124.25
  JpegEncodeOptions options;
  options.greyscale = true;
  // Quality 100 keeps the decoded grey within one of the luma worked out above.
  options.quality = 100;
  const Bytes file = EncodeJpeg(b, options);
  EXPECT_EQ(ReadJpegHeader(file).components, 1);
  const DecodedJpeg d = DecodeJpeg(file);
  EXPECT_TRUE(d.greyscale);
  EXPECT_NEAR(d.picture.Pixel(8, 8).g, 124, 1);
  // A greyscale decode fills all channels alike, checked here on red against blue.
  EXPECT_EQ(d.picture.Pixel(8, 8).r, d.picture.Pixel(8, 8).b);
}

TEST(JpegCodec, ColourProfileSurvivesTheRoundTrip) {
  JpegEncodeOptions options;
  options.iccProfile = Bytes(3000, 0x5A);  // longer than nothing, shorter than one marker
  const DecodedJpeg d = DecodeJpeg(EncodeJpeg(Quadrants(16, 16), options));
  EXPECT_EQ(d.iccProfile, options.iccProfile);
}

TEST(PngCodec, RoundTripWithResolutionAndGreyscale) {
  const Bitmap b = Numbered(7, 5);
  PngEncodeOptions options;
  options.compressionLevel = 9;
  // Two different resolutions show that x and y are stored separately, with the metre as unit.
  options.xPixelsPerMetre = 11811;
  options.yPixelsPerMetre = 5906;
  const DecodedPng d = DecodePng(EncodePng(b, options));
  EXPECT_EQ(d.picture, b);
  EXPECT_TRUE(d.unitIsMetre);
  EXPECT_EQ(d.xPixelsPerUnit, 11811u);
  EXPECT_EQ(d.yPixelsPerUnit, 5906u);

  options.greyscale = true;
  const DecodedPng g = DecodePng(EncodePng(b, options));
  // Row(2) + 3 * 3 points at pixel 3 of row 2, three bytes per pixel; the greyscale file must hold
  // exactly that pixel's luma in all three channels.
  const uint8_t luma = LumaOf(b.Row(2) + 3 * 3);
  EXPECT_EQ(g.picture.Pixel(3, 2), (Bitmap::Rgb{luma, luma, luma}));
}

TEST(PngCodec, CompressionLevelChangesTheSize) {
  const Bitmap b = Quadrants(200, 200);
  PngEncodeOptions none, strong;
  none.compressionLevel = 0;
  strong.compressionLevel = 9;
  // Four flat quadrants compress very well, so level 9 must come out more than four times smaller
  // than level 0.
  EXPECT_GT(EncodePng(b, none).size(), 4 * EncodePng(b, strong).size());
}

TEST(BmpCodec, RoundTripColourAndGreyscalePalette) {
  const Bitmap b = Numbered(7, 5);
  EXPECT_EQ(DecodeBmp(EncodeBmp(b, {})).picture, b);
  BmpEncodeOptions grey;
  grey.greyscale = true;
  const Bytes file = EncodeBmp(b, grey);
  // The offsets follow the BMP header layout: byte 28 holds bits per pixel, and the palette starts
  // at 54 with four bytes per entry.
  EXPECT_EQ(file[28], 8);                 // bits per pixel
  EXPECT_EQ(file[54 + 4 * 77], 77);       // palette entry 77 is grey 77
  const DecodedBmp d = DecodeBmp(file);
  EXPECT_EQ(d.bitsPerPixel, 8);
  const uint8_t luma = LumaOf(b.Row(4) + 3 * 6);
  EXPECT_EQ(d.picture.Pixel(6, 4), (Bitmap::Rgb{luma, luma, luma}));
}

TEST(BmpCodec, ReadsTopDownAndOneBitFiles) {
  // 2 x 2, 1 bit per pixel, top-down, palette black and white; rows are 4 bytes.
  Bytes file(14 + 40 + 8 + 8, 0);
  file[0] = 'B'; file[1] = 'M';
  // Pixel data starts at 62: a 14-byte file header, a 40-byte info header and two 4-byte palette
  // entries.
  file[10] = 62;
  file[14] = 40;
  file[18] = 2;
  const int32_t minusTwo = -2;
  // A negative height marks rows stored top-down, so row 0 in the file is the top row.
  std::memcpy(&file[22], &minusTwo, 4);
  // One plane and one bit per pixel.
  file[26] = 1; file[28] = 1;
  file[58] = file[59] = file[60] = 255;  // palette entry 1: white
  // The high bit is the leftmost pixel, so 0x80 gives pixel 0 palette entry 1 and pixel 1 entry 0.
  file[62] = 0x80;                       // row 0: white, black
  file[66] = 0x40;                       // row 1: black, white
  const Bitmap b = DecodeBmp(file).picture;
  EXPECT_EQ(b.Pixel(0, 0), (Bitmap::Rgb{255, 255, 255}));
  EXPECT_EQ(b.Pixel(1, 0), (Bitmap::Rgb{0, 0, 0}));
  EXPECT_EQ(b.Pixel(1, 1), (Bitmap::Rgb{255, 255, 255}));
}

// A JPEG whose frame header claims the given size.
Bytes JpegClaiming(int w, int h) {
  // Finds the first baseline frame marker 0xFF 0xC0 and overwrites height, then width, both
  // big-endian, after the two length bytes and the precision byte.
  Bytes file = JpegOf(Quadrants(16, 16));
  for (size_t i = 0; i + 9 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] == 0xC0) {
      file[i + 5] = static_cast<uint8_t>(h >> 8); file[i + 6] = static_cast<uint8_t>(h);
      file[i + 7] = static_cast<uint8_t>(w >> 8); file[i + 8] = static_cast<uint8_t>(w);
      break;
    }
  return file;
}

Bytes PngClaiming(uint32_t w, uint32_t h) {
  Bytes file = EncodePng(Quadrants(16, 16), {});
  for (int i = 0; i < 4; ++i) {
    // Width and height sit big-endian at bytes 16 and 20, inside the header chunk that follows the
    // 8-byte signature and the chunk's length and type.
    file[16 + static_cast<size_t>(i)] = static_cast<uint8_t>(w >> (24 - 8 * i));
    file[20 + static_cast<size_t>(i)] = static_cast<uint8_t>(h >> (24 - 8 * i));
  }
  return file;  // the header checksum no longer fits either
}

Bytes BmpClaiming(int32_t w, int32_t h) {
  Bytes file = EncodeBmp(Quadrants(16, 16), {});
  // Writes the claimed width and height over the info header fields at bytes 18 and 22.
  std::memcpy(&file[18], &w, 4);
  std::memcpy(&file[22], &h, 4);
  return file;
}

Bytes Truncated(Bytes file, size_t keep) {
  file.resize(keep);
  return file;
}

TEST(DamagedInput, EveryDamagedFileGivesAPictureError) {
  const Bytes jpeg = JpegOf(Quadrants(64, 64));
  const Bytes png = EncodePng(Quadrants(64, 64), {});
  const Bytes bmp = EncodeBmp(Quadrants(64, 64), {});
  struct Case { const char* what; std::function<void()> load; };
  // Each case feeds damaged bytes to one decoder: empty input, cut files, a wrong format, sizes
  // far beyond memory, zero width, a negative height and a broken checksum.
  const Case cases[] = {
      {"empty jpeg", [] { DecodeJpeg({}); }},
      {"jpeg header only", [&] { DecodeJpeg(Truncated(jpeg, 20)); }},
      {"jpeg cut in the scan", [&] { DecodeJpeg(Truncated(jpeg, jpeg.size() * 2 / 3)); }},
      {"text as jpeg", [] { DecodeJpeg(Bytes{'h', 'e', 'l', 'l', 'o'}); }},
      {"png as jpeg", [&] { DecodeJpeg(png); }},
      {"jpeg of 65000 x 65000", [] { DecodeJpeg(JpegClaiming(65000, 65000)); }},
      {"jpeg of width 0", [] { DecodeJpeg(JpegClaiming(0, 16)); }},
      {"empty png", [] { DecodePng({}); }},
      {"png cut", [&] { DecodePng(Truncated(png, png.size() / 2)); }},
      {"png with broken header checksum", [] { DecodePng(PngClaiming(16, 17)); }},
      {"png of 2^31-1 squared", [] { DecodePng(PngClaiming(0x7fffffff, 0x7fffffff)); }},
      {"empty bmp", [] { DecodeBmp({}); }},
      {"bmp cut", [&] { DecodeBmp(Truncated(bmp, bmp.size() / 2)); }},
      {"bmp of 2^31-1 squared", [] { DecodeBmp(BmpClaiming(0x7fffffff, 0x7fffffff)); }},
      {"bmp of height -2^31", [] { DecodeBmp(BmpClaiming(16, INT32_MIN)); }},
      {"bmp of width 0", [] { DecodeBmp(BmpClaiming(0, 16)); }},
  };
  // A case passes only if a PictureError with a message longer than five characters escapes;
  // returning normally or throwing any other std::exception counts as a failure.
  for (const auto& c : cases) {
    try {
      c.load();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const PictureError& e) {
      EXPECT_GT(std::string(e.what()).size(), 5u) << c.what;
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.what << ": not a PictureError: " << e.what();
    }
  }
}

TEST(DamagedInput, AbsurdSizeIsRefusedWithAClearMessage) {
  try {
    DecodeJpeg(JpegClaiming(65000, 65000));
    FAIL();
  } catch (const PictureError& e) {
    // The refusal must name the size problem in its message, matched here as a substring of the
    // program's own wording.
    EXPECT_NE(std::string(e.what()).find("zu groß"), std::string::npos) << e.what();
  }
}

TEST(DamagedInput, FlippedBytesInTheScanNeverCrash) {
  // Each damaged file gives either a picture of the declared size or a PictureError with a
  // message; nothing else escapes (gtest fails on any other exception), ASan watches the rest.
  const Bytes jpeg = JpegOf(Quadrants(96, 64));
  // Starting a third into the file aims at the scan data past the headers; every 37th byte from
  // there is flipped in a fresh copy, one flip per try.
  for (size_t at = jpeg.size() / 3; at < jpeg.size(); at += 37) {
    SCOPED_TRACE("byte " + std::to_string(at));
    Bytes broken = jpeg;
    broken[at] ^= 0xFF;
    try {
      const Bitmap picture = DecodeJpeg(broken).picture;
      EXPECT_EQ(picture.Width(), 96);
      EXPECT_EQ(picture.Height(), 64);
    } catch (const PictureError& e) {
      EXPECT_STRNE(e.what(), "");
    }
  }
}

}  // namespace
}  // namespace kv
