#include "base/Bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace kv {
namespace {

// Widths whose rows carry padding (5, 7) and one without (4); one size large enough for the
// huge-page storage.
struct SizeCase {
  int width, height;
};
class BitmapStorage : public testing::TestWithParam<SizeCase> {};

Bitmap Pattern(Bitmap b) {
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      b.SetPixel(x, y, static_cast<uint8_t>(x * 7 + y), static_cast<uint8_t>(y * 3), static_cast<uint8_t>(x ^ y));
  return b;
}

TEST_P(BitmapStorage, APictureWrittenOverEqualsTheSamePictureMadeFromZeros) {
  const auto [w, h] = GetParam();
  // Leave non-zero bytes behind where the next buffer of this size is likely to come from.
  { std::vector<uint8_t> garbage((static_cast<size_t>(w) * 3 + 3) / 4 * 4 * h, 0xAB); }
  const Bitmap overwritten = Pattern(Bitmap::ForOverwrite(w, h));
  const Bitmap cleared = Pattern(Bitmap(w, h));
  EXPECT_EQ(overwritten, cleared);  // the row padding takes part in the comparison
  const size_t used = static_cast<size_t>(w) * 3;
  for (int y = 0; y < h; y += std::max(1, h / 7))
    for (size_t i = used; i < overwritten.Stride(); ++i) ASSERT_EQ(overwritten.Row(y)[i], 0) << "row " << y;
}

TEST_P(BitmapStorage, ResizeClearsEveryByteAndCopiesKeepThePixels) {
  const auto [w, h] = GetParam();
  Bitmap b = Pattern(Bitmap(w, h));
  const Bitmap copy = b;
  EXPECT_EQ(copy, b);
  b.Resize(w, h);
  for (int y = 0; y < h; y += std::max(1, h / 7))
    for (size_t i = 0; i < b.Stride(); ++i) ASSERT_EQ(b.Row(y)[i], 0) << "row " << y;
  EXPECT_EQ(copy.Pixel(w - 1, h - 1), (Bitmap::Rgb{static_cast<uint8_t>((w - 1) * 7 + h - 1),
                                                   static_cast<uint8_t>((h - 1) * 3),
                                                   static_cast<uint8_t>((w - 1) ^ (h - 1))}));
}

// Rows given back read as zeros where whole 2 MB blocks went back; every row after them keeps
// its pixels, also in a block that holds rows on both sides of the mark.
TEST(BitmapGiveBack, RowsAfterTheMarkKeepTheirPixels) {
  for (const SizeCase size : {SizeCase{1000, 3000}, SizeCase{1001, 1100}, SizeCase{333, 100}}) {
    const auto [w, h] = size;
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const Bitmap original = Pattern(Bitmap(w, h));
    Bitmap b = original;
    int zeroRows = 0;
    for (const auto [first, last] : {std::pair{0, h / 2}, std::pair{h / 2, h * 2 / 3}}) {
      b.GiveBackRows(first, last);
      for (int y = last; y < h; ++y)
        ASSERT_EQ(std::memcmp(b.Row(y), original.Row(y), b.Stride()), 0) << "row " << y << " after " << last;
    }
    for (int y = 0; y < h * 2 / 3; ++y) {
      if (std::all_of(b.Row(y), b.Row(y) + b.Stride(), [](uint8_t v) { return v == 0; })) ++zeroRows;
      for (size_t i = 0; i < b.Stride(); ++i)  // a row across a block's end keeps its other part
        ASSERT_TRUE(b.Row(y)[i] == 0 || b.Row(y)[i] == original.Row(y)[i]) << "row " << y << " byte " << i;
    }
    // 9 MB in rows of 3000 bytes: the first two thirds hold two whole blocks at least. Pictures
    // under 4 MB do not sit on block boundaries and may keep everything.
    if (w == 1000) EXPECT_GE(zeroRows, 2 * (2 << 20) / 3000);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, BitmapStorage,
                         testing::Values(SizeCase{5, 3}, SizeCase{7, 40}, SizeCase{4, 9}, SizeCase{1601, 1067}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace kv
