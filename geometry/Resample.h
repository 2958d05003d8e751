#pragma once
// Resampling of 24-bit pictures: an area-averaging reducer (averages in squared values, so that
// fine bright detail keeps its brightness), a Lanczos-3 enlarger, and the radial cubic weights
// used by the warps to interpolate one point from its 4 x 4 neighbourhood.
#include <array>
#include <optional>

#include "base/Bitmap.h"

namespace kv {

// One cell of the cubic weight table: [0] is the sum of the 16 weights, [1..16] the weights of
// rows -1..2, and within each row columns -1..2, relative to the pixel holding the point.
using CubicCell = std::array<float, 17>;
constexpr int kCubicSteps = 64;

// The 64 x 64 cells for sub-pixel offsets (fy, fx) quantised to 1/64, one table, row by row
// (fy); built once.
const CubicCell& CubicWeights(int fy, int fx);

// The kernel of the weight table (cubic convolution, parameter -0.3), applied to a distance.
float CubicKernel(float t);

// The value of src at the real position (x, y); nothing when the 4 x 4 neighbourhood does not
// lie wholly inside (the caller then writes its marker colour).
std::optional<Bitmap::Rgb> InterpolateCubic(const Bitmap& src, float x, float y);

// Fills dst (already at its final size, not larger than src either way) from src by the root
// mean square of the covered area.
void ReduceArea(Bitmap& dst, const Bitmap& src);

// Fills dst (already at its final size) from src with the Lanczos-3 kernel.
void EnlargeLanczos(Bitmap& dst, const Bitmap& src);

// Resizes in place: both sides are divided by divisorLong (c), the shorter side also by
// divisorShort (d). Portrait (width < height): width / (c * d) by height / c; otherwise
// width / c by height / (c * d), each rounded. Does nothing when both divisors are exactly 1.
void Resample(Bitmap& bitmap, double divisorShort, double divisorLong);

// Reduces or enlarges to exactly width x height (the reducer when neither side grows).
void ResizeTo(Bitmap& bitmap, int width, int height);

}  // namespace kv
