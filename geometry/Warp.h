#pragma once
// The inner step shared by the warps: one output pixel from the 4 x 4 neighbourhood of a source
// position with the radial cubic weights. Inline, without bounds checks: the warps decide with
// their own rules which positions count as inside and write the marker colour otherwise.
#include <cmath>
#include <cstdint>

#include "base/Bitmap.h"
#include "geometry/Resample.h"

namespace kv::warp {

inline uint8_t ClampRound(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint8_t>(std::nearbyint(v));  // halves to even
}

// Writes the B, G, R bytes at `out` for the point (x, y); rows yi-1..yi+2 and columns
// xi-1..xi+2 (xi, yi the truncated position) must lie inside src.
inline void CubicAt(const Bitmap& src, float x, float y, uint8_t* out) {
  const int xi = static_cast<int>(x), yi = static_cast<int>(y);
  int fy = static_cast<int>((y - static_cast<float>(yi)) * kCubicSteps);
  int fx = static_cast<int>((x - static_cast<float>(xi)) * kCubicSteps);
  fy = fy < 0 ? 0 : fy >= kCubicSteps ? kCubicSteps - 1 : fy;
  fx = fx < 0 ? 0 : fx >= kCubicSteps ? kCubicSteps - 1 : fx;
  const CubicCell& cell = CubicWeights(fy, fx);
  float b = 0, g = 0, r = 0;
  for (int row = 0; row < 4; ++row) {
    const uint8_t* p = src.Row(yi - 1 + row) + 3 * (xi - 1);
    const float* w = cell.data() + 1 + row * 4;
    for (int c = 0; c < 4; ++c, p += 3) {
      b += w[c] * p[0];
      g += w[c] * p[1];
      r += w[c] * p[2];
    }
  }
  out[0] = ClampRound(b / cell[0]);
  out[1] = ClampRound(g / cell[0]);
  out[2] = ClampRound(r / cell[0]);
}

// The largest output the warps accept: beyond it a damaged file would exhaust the memory.
inline constexpr double kMaxWarpPixels = 400.0e6;

}  // namespace kv::warp
