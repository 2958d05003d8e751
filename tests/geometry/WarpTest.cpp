// The four-point cubic step against four one-point steps, also where a tap reads the last bytes
// of the picture's buffer (rows without padding).
#include <gtest/gtest.h>

#include <random>

#include "geometry/Resample.h"
#include "geometry/Warp.h"

namespace kv {
namespace {

TEST(Warp, FourPointsEqualFourSinglePoints) {
  std::mt19937 random(17);
  for (const int width : {8, 9, 40}) {  // 8 and 40: no row padding; 9: padding
    Bitmap source(width, 12);
    for (int y = 0; y < source.Height(); ++y)
      for (int x = 0; x < width; ++x)
        source.SetPixel(x, y, static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), static_cast<uint8_t>(random()));
    const CubicCell* cells = &CubicWeights(0, 0);
    auto uniform = [&](float low, float high) { return low + (high - low) * static_cast<float>(random() % 100000) / 100000.0f; };
    for (int round = 0; round < 500; ++round) {
      float x[4], y[4];
      for (int k = 0; k < 4; ++k) {
        // Every fourth round the last point as far right and down as the step allows.
        const bool corner = round % 4 == 0 && k == 3;
        x[k] = corner ? static_cast<float>(width - 3) : uniform(1, static_cast<float>(width - 3));
        y[k] = corner ? static_cast<float>(source.Height() - 3) : uniform(1, static_cast<float>(source.Height() - 3));
      }
      uint8_t four[12], single[12];
      warp::CubicAt4(source, x, y, four, cells);
      for (int k = 0; k < 4; ++k) warp::CubicAt(source, x[k], y[k], single + 3 * k, cells);
      for (int i = 0; i < 12; ++i) ASSERT_EQ(four[i], single[i]) << "width " << width << " round " << round << " byte " << i;
    }
  }
}

}  // namespace
}  // namespace kv
