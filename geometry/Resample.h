#pragma once
// Resampling of 24-bit pictures: an area-averaging reducer (averages in squared values, so that
// fine bright detail keeps its brightness), a Lanczos-3 enlarger, and the radial cubic weights
// used by the warps to interpolate one point from its 4 x 4 neighbourhood.
#include <array>
#include <optional>
#include <vector>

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

// ReduceArea for a source picture whose rows come from the top a few at a time (a save that
// streams): each row is summed into the destination as it is taken and is not read again. The
// destination's bytes are ReduceArea's once every row has been taken.
// How one source line (column or row) spreads over the destination lines of an area reduction:
// its whole weight goes to `first`, split with `first + 1` where it crosses a boundary.
struct AreaSpan {
  int first;
  float weightFirst, weightNext;
};

class AreaReducer {
 public:
  // dst is at its final size, not larger than srcWidth x srcHeight either way; it must outlive
  // the reducer.
  AreaReducer(Bitmap& dst, int srcWidth, int srcHeight);
  // Takes the source rows from the last taken one up to `rows` (exclusive).
  void Take(const Bitmap& src, int rows);
  int Taken() const { return taken_; }

 private:
  void StoreNext();

  Bitmap& dst_;
  std::vector<AreaSpan> columns_, rows_;
  std::array<float, 256> squares_;
  float area_;
  int srcWidth_, srcHeight_;
  int taken_ = 0, stored_ = 0;  // source rows summed, destination rows written
  std::vector<float> row_, nextRow_;  // the current source rows' sums per destination column
  std::array<std::vector<float>, 2> sums_;  // destination rows stored_ and stored_ + 1
  std::vector<std::vector<float>> laneRows_;  // the sums of rows taken many at a time
};

// Fills dst (already at its final size) from src with the Lanczos-3 kernel.
void EnlargeLanczos(Bitmap& dst, const Bitmap& src);

// Resizes in place: both sides are divided by divisorLong (c), the shorter side also by
// divisorShort (d). Portrait (width < height): width / (c * d) by height / c; otherwise
// width / c by height / (c * d), each rounded. Does nothing when both divisors are exactly 1.
void Resample(Bitmap& bitmap, double divisorShort, double divisorLong);

// Reduces or enlarges to exactly width x height (the reducer when neither side grows).
void ResizeTo(Bitmap& bitmap, int width, int height);

}  // namespace kv
