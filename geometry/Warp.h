#pragma once
// The inner step shared by the warps: one output pixel from the 4 x 4 neighbourhood of a source
// position with the radial cubic weights. Inline, without bounds checks: the warps decide with
// their own rules which positions count as inside and write the marker colour otherwise.
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/Bitmap.h"
#include "base/FastRound.h"
#include "geometry/Resample.h"

namespace kv::warp {

inline uint8_t ClampRound(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint8_t>(RoundFloat(v));  // halves to even, as nearbyint, without the call
}

// Writes the B, G, R bytes at `out` for the point (x, y); rows yi-1..yi+2 and columns
// xi-1..xi+2 (xi, yi the truncated position) must lie inside src. `cells` is the weight table,
// &CubicWeights(0, 0), fetched once by the caller.
inline void CubicAt(const Bitmap& src, float x, float y, uint8_t* out, const CubicCell* cells) {
  const int xi = static_cast<int>(x), yi = static_cast<int>(y);
  int fy = static_cast<int>((y - static_cast<float>(yi)) * kCubicSteps);
  int fx = static_cast<int>((x - static_cast<float>(xi)) * kCubicSteps);
  fy = fy < 0 ? 0 : fy >= kCubicSteps ? kCubicSteps - 1 : fy;
  fx = fx < 0 ? 0 : fx >= kCubicSteps ? kCubicSteps - 1 : fx;
  const CubicCell& cell = cells[fy * kCubicSteps + fx];
#if defined(__SSE2__)
  // The three channels side by side in one vector: each lane adds the same products in the same
  // order as a channel of its own. A tap is read as four bytes, the fourth unused; the last one
  // of the picture's buffer is read byte by byte.
  const uint8_t* last = src.Row(yi + 2) + 3 * (xi + 2);
  const bool wide = yi + 2 < src.Height() - 1 || 3 * static_cast<size_t>(xi + 2) + 4 <= src.Stride();
  const __m128i zero = _mm_setzero_si128();
  __m128 sum = _mm_setzero_ps();
  for (int row = 0; row < 4; ++row) {
    const uint8_t* p = src.Row(yi - 1 + row) + 3 * (xi - 1);
    const float* w = cell.data() + 1 + row * 4;
    for (int c = 0; c < 4; ++c, p += 3) {
      uint32_t bytes;
      if (wide || p != last) std::memcpy(&bytes, p, 4);
      else bytes = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
      const __m128i v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(bytes)), zero), zero);
      sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(w[c]), _mm_cvtepi32_ps(v)));
    }
  }
  alignas(16) float q[4];
  _mm_store_ps(q, _mm_div_ps(sum, _mm_set1_ps(cell[0])));
  out[0] = ClampRound(q[0]);
  out[1] = ClampRound(q[1]);
  out[2] = ClampRound(q[2]);
#else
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
#endif
}

// CubicAt for four points at once, written at out, out + 3, out + 6 and out + 9: each point's
// sum is made as CubicAt makes it, in a vector of its own, so that the four chains of additions
// overlap instead of waiting for each other. All four must lie inside as for CubicAt.
inline void CubicAt4(const Bitmap& src, const float* x, const float* y, uint8_t* out, const CubicCell* cells) {
#if defined(__SSE2__)
  const uint8_t* origin[4];
  const CubicCell* cell[4];
  bool wide = true;
  for (int k = 0; k < 4; ++k) {
    const int xi = static_cast<int>(x[k]), yi = static_cast<int>(y[k]);
    int fy = static_cast<int>((y[k] - static_cast<float>(yi)) * kCubicSteps);
    int fx = static_cast<int>((x[k] - static_cast<float>(xi)) * kCubicSteps);
    fy = fy < 0 ? 0 : fy >= kCubicSteps ? kCubicSteps - 1 : fy;
    fx = fx < 0 ? 0 : fx >= kCubicSteps ? kCubicSteps - 1 : fx;
    cell[k] = &cells[fy * kCubicSteps + fx];
    origin[k] = src.Row(yi - 1) + 3 * (xi - 1);
    wide = wide && (yi + 2 < src.Height() - 1 || 3 * static_cast<size_t>(xi + 2) + 4 <= src.Stride());
  }
  if (!wide) {  // a tap on the last bytes of the buffer: the one-point form reads them byte by byte
    for (int k = 0; k < 4; ++k) CubicAt(src, x[k], y[k], out + 3 * k, cells);
    return;
  }
  const size_t stride = src.Stride();
  const __m128i zero = _mm_setzero_si128();
  __m128 sum[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
  for (int row = 0; row < 4; ++row)
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 4; ++k) {
        uint32_t bytes;
        std::memcpy(&bytes, origin[k] + stride * static_cast<size_t>(row) + 3 * c, 4);
        const __m128i v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(bytes)), zero), zero);
        sum[k] = _mm_add_ps(sum[k], _mm_mul_ps(_mm_set1_ps((*cell[k])[static_cast<size_t>(1 + row * 4 + c)]), _mm_cvtepi32_ps(v)));
      }
  for (int k = 0; k < 4; ++k) {
    alignas(16) float q[4];
    _mm_store_ps(q, _mm_div_ps(sum[k], _mm_set1_ps((*cell[k])[0])));
    out[3 * k] = ClampRound(q[0]);
    out[3 * k + 1] = ClampRound(q[1]);
    out[3 * k + 2] = ClampRound(q[2]);
  }
#else
  for (int k = 0; k < 4; ++k) CubicAt(src, x[k], y[k], out + 3 * k, cells);
#endif
}

// The largest output the warps accept: beyond it a damaged file would exhaust the memory.
inline constexpr double kMaxWarpPixels = 400.0e6;

}  // namespace kv::warp
