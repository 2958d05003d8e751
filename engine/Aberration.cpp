/*
 * Corrects lateral chromatic aberration by resampling the red (byte 2) and blue (byte 0) channel
 * of a three-byte-per-pixel bitmap about the optical centre. It also draws a view of the fringes
 * that remain. One 64 x 64 table of radial cubic weights, built on first use, serves every
 * interpolation. CorrectAberrationIn copies a channel to floats, then ScaleChannel writes the
 * resampled values back into that channel only, so every read comes from the unchanged copy.
 */
#include "engine/Aberration.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/FastRound.h"
#include "base/Parallel.h"
#include "engine/Process.h"

namespace kv {

double CubicKernel(double d) {
  // The weight is 1 at d = 0 and 0 at d = 1 and d = 2. Distances of 2 or more weigh nothing.
  if (d <= 1) return 1.7 * d * d * d - 2.7 * d * d + 1;
  if (d < 2) return -0.3 * d * d * d + 1.5 * d * d - 2.4 * d + 1.2;
  return 0;
}

namespace {

struct WeightTable {
  std::vector<AberrationWeights> entries;
  WeightTable() : entries(64 * 64) {
    for (int j = 0; j < 64; ++j)
      for (int i = 0; i < 64; ++i) {
        // Each offset is the centre of its sixty-fourth; i = 0 gives 1/128.
        const double fx = i / 64.0 + 1 / 128.0, fy = j / 64.0 + 1 / 128.0;
        AberrationWeights& e = entries[static_cast<size_t>(j * 64 + i)];
        double sum = 0;
        for (int cy = -1; cy <= 2; ++cy)
          for (int cx = -1; cx <= 2; ++cx) {
            const double dx = std::fabs(cx - fx), dy = std::fabs(cy - fy);
            // The distance is Euclidean, so corner taps can exceed 2 and weigh 0. The 16 weights
            // therefore do not sum to 1, which is why the sum is kept and divided out later.
            const double w = CubicKernel(std::sqrt(dx * dx + dy * dy));
            e.w[static_cast<size_t>((cy + 1) * 4 + cx + 1)] = static_cast<float>(w);
            sum += w;
          }
        e.sum = static_cast<float>(sum);
      }
  }
};

const WeightTable& Weights() {
  // A function-local static is initialised once even if several ParallelRows workers call this
  // first.
  static const WeightTable table;  // built once, read-only afterwards
  return table;
}

// One channel of the picture as floats: the interpolation reads each value sixteen times.
using FloatPlane = std::vector<float, PixelAllocator<float>>;  // not cleared: every value is set

void ChannelAsFloats(const Bitmap& bitmap, int c, FloatPlane& plane) {
  const int W = bitmap.Width();
  // Channel c of pixel x sits at byte 3x + c. Every element is written, so the previous contents
  // of a reused plane do not matter.
  plane.resize(static_cast<size_t>(W) * static_cast<size_t>(bitmap.Height()));
  ParallelRows(0, bitmap.Height(), [&](int first, int last) {
    for (int y = first; y < last; ++y) {
      const uint8_t* in = bitmap.Row(y) + c;
      float* out = plane.data() + static_cast<size_t>(y) * static_cast<size_t>(W);
      for (int x = 0; x < W; ++x) out[x] = in[3 * x];
    }
  });
}

// Moves one channel (byte offset c) of `rect` from `source` (that channel of the picture as it
// was, as floats) scaled by s about the centre. Each sum takes the products in the order of the
// rows and within a row from left to right.
void ScaleChannel(Bitmap& bitmap, const FloatPlane& source, const Rect& rect, int c, double s,
                  const OpticalCentre& centre) {
  const int W = bitmap.Width(), H = bitmap.Height();
  const WeightTable& table = Weights();
  // The source column and the horizontal weight step depend on x alone: once for all rows.
  std::vector<int> sourceX(static_cast<size_t>(rect.Width())), stepX(static_cast<size_t>(rect.Width()));
  for (int x = rect.left; x < rect.right; ++x) {
    const double xs = (x - centre.x) * s + centre.x;
    const int gx = static_cast<int>(std::trunc(xs));
    const size_t at = static_cast<size_t>(x - rect.left);
    // The taps gx − 1 .. gx + 2 must lie inside the row. Columns marked −1 keep their original
    // value.
    sourceX[at] = gx > 0 && gx < W - 3 ? gx : -1;
    // The fractional part in 64ths: xs = 10.3 gives gx 10 and step trunc(19.2) = 19.
    stepX[at] = std::clamp(static_cast<int>(std::trunc((xs - gx) * 64)), 0, 63);
  }
  ParallelRows(rect.top, rect.bottom, [&](int first, int last) {
    const int* columns = sourceX.data();
    const int* steps = stepX.data();
    const int left = rect.left, width = rect.Width();
    for (int y = first; y < last; ++y) {
      const double ys = (y - centre.y) * s + centre.y;
      const int gy = static_cast<int>(std::trunc(ys));
      // Rows whose four source rows would leave the picture stay unchanged.
      if (!(gy > 0 && gy < H - 3)) continue;
      const int j = static_cast<int>(std::trunc((ys - gy) * 64));
      const AberrationWeights* weightRow = &table.entries[static_cast<size_t>(std::clamp(j, 0, 63) * 64)];
      const float* r0 = source.data() + static_cast<size_t>(gy - 1) * static_cast<size_t>(W);
      const float* r1 = r0 + W;
      const float* r2 = r1 + W;
      const float* r3 = r2 + W;
      uint8_t* out = bitmap.Row(y) + 3 * left + c;
      for (int i = 0; i < width; ++i) {
        if (columns[i] < 0) continue;
        const int gx = columns[i] - 1;  // the first of the four columns
        const float* w = weightRow[steps[i]].w.data();
        float sum = 0;
        sum += w[0] * r0[gx] + w[1] * r0[gx + 1] + w[2] * r0[gx + 2] + w[3] * r0[gx + 3];
        sum += w[4] * r1[gx] + w[5] * r1[gx + 1] + w[6] * r1[gx + 2] + w[7] * r1[gx + 3];
        sum += w[8] * r2[gx] + w[9] * r2[gx + 1] + w[10] * r2[gx + 2] + w[11] * r2[gx + 3];
        sum += w[12] * r3[gx] + w[13] * r3[gx + 1] + w[14] * r3[gx + 2] + w[15] * r3[gx + 3];
        // Dividing by the entry's own sum normalises the radial weights.
        out[3 * i] = RoundToByte(sum / weightRow[steps[i]].sum);
      }
    }
  });
}

Rect Clipped(Rect r, const Bitmap& b) {
  // The result can be empty or inverted; callers test Width and Height.
  return {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, b.Width()), std::min(r.bottom, b.Height())};
}

}  // namespace

const AberrationWeights& AberrationEntry(int i, int j) { return Weights().entries[static_cast<size_t>(j * 64 + i)]; }

void CorrectAberrationIn(Bitmap& bitmap, const Rect& rect, float caRed, float caBlue, const OpticalCentre& centre) {
  // With both amounts 0 the bitmap stays as it is.
  if (caRed == 0 && caBlue == 0) return;
  const Rect r = Clipped(rect, bitmap);
  if (r.Width() <= 0 || r.Height() <= 0) return;
  // Each pass writes only its own channel, so the other channel is still the original when it
  // is taken.
  FloatPlane source;
  if (caRed != 0) {
    ChannelAsFloats(bitmap, 2, source);
    // caRed = 50 gives s = 1.01: a pixel 100 px right of the centre takes red from 101 px right.
    // Blue uses the opposite sign of its amount.
    ScaleChannel(bitmap, source, r, 2, 1 + caRed / 5000.0, centre);
  }
  if (caBlue != 0) {
    // The plane is refilled from the bitmap, whose blue channel has not yet been written.
    ChannelAsFloats(bitmap, 0, source);
    ScaleChannel(bitmap, source, r, 0, 1 - caBlue / 5000.0, centre);
  }
}

void ShowAberrationIn(Bitmap& display, const Rect& rect, const Bitmap& source, float ca, bool red,
                      const OpticalCentre& centre) {
  if (ca == 0) return;
  const double s = red ? 1 + ca / 5000.0 : 1 - ca / 5000.0;
  const int c = red ? 2 : 0;
  Rect r{rect.left + 4, rect.top + 4, rect.right - 4, rect.bottom - 4};
  // Clipped to both bitmaps, so the same rows and columns exist in display and source.
  r = Clipped(Clipped(r, display), source);
  if (r.Width() <= 0 || r.Height() <= 0) return;
  const double offsets[3] = {-1.0 / 3, 0, 1.0 / 3};
  ParallelRows(r.top, r.bottom, [&](int first, int last) {
    for (int y = first; y < last; ++y) {
      uint8_t* out = display.Row(y);
      const uint8_t* in = source.Row(y);
      for (int x = r.left; x < r.right; ++x) {
        const uint8_t grey = static_cast<uint8_t>(255 - in[3 * x + 1]);
        out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = grey;
        int sum = 0;
        bool inside = true;
        for (double oy : offsets) {
          // Nine samples at thirds of a pixel, each rounded to the nearest source pixel.
          const long sy = std::lrint((y + oy - centre.y) * s + centre.y);
          for (double ox : offsets) {
            const long sx = std::lrint((x + ox - centre.x) * s + centre.x);
            // If any sample falls outside the source, the pixel keeps plain grey in all channels.
            if (sx < 0 || sy < 0 || sx >= source.Width() || sy >= source.Height()) { inside = false; break; }
            sum += source.Row(static_cast<int>(sy))[3 * sx + c];
          }
          if (!inside) break;
        }
        // (2 sum + 9) / 18 is the mean of the nine samples rounded half up; nine 200s give 3609 /
        // 18 = 200. Where the corrected channel equals green, all three bytes match and the pixel
        // is neutral.
        if (inside) out[3 * x + c] = static_cast<uint8_t>(255 - (sum * 2 + 9) / 18);
      }
    }
  });
}

void TProcess::ShowAberration(Bitmap& display, const Rect& rect, const Bitmap& source, bool red) const {
  ShowAberrationIn(display, rect, source, red ? params_.CARed : params_.CABlue, red, centre_);
}

}  // namespace kv
