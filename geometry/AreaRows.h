#pragma once
// The area reduction's sums of squared bytes for many source rows at once, one row per vector
// lane, in explicit SIMD for the best instruction set of the processor, chosen at run time. All
// rows share the columns' spans, so the one-row loop's steps run once for every lane; each lane
// makes that loop's additions in its order, so every row's sums are the same to the bit.
#include <cstddef>
#include <cstdint>

namespace kv {

struct AreaSpan;

inline constexpr int kAreaLaneRows = 16;

// For rows k = 0 .. kAreaLaneRows - 1 at first + k * stride, each of `width` (at least 2)
// blue-green-red pixels: out[k] (columns * 3 floats, set here) gets what the one-row
// accumulation gives, the squares of the bytes summed into the destination columns with the
// spans' weights.
void AccumulateLaneRows(const uint8_t* first, size_t stride, int width, const AreaSpan* spans, int columns,
                        float* const* out);

// The bytes of n destination values from their sums of squares: the root, rounded, of the sum
// rounded and limited to 0 .. 65280 (255 squared), halves to even each time.
void StoreAreaRoots(const float* sums, size_t n, uint8_t* out);

}  // namespace kv
