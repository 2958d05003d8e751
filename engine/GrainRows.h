#pragma once
// The grain's per-pixel work on a row of BGR pixels in explicit SIMD for the best instruction set
// of the processor, chosen at run time: luma and colour difference, the luma moved by the
// weighted noise, the colour difference scaled to keep the saturation, the rounding to bytes;
// and the blur of the grain tile.
// Every lane computes the operations of the one-pixel form in Grain.cpp in the same order.
#include <cstddef>
#include <cstdint>

namespace kv {

// Adds grain to the first pixels of the row `px` (n pixels): noise[x] is the tile value minus
// 127 for pixel x, weight[v] the strength for the rounded luma v. Works in whole vectors and
// returns how many pixels it did; the caller does the rest one by one.
size_t AddGrainToRow(uint8_t* px, const float* noise, const float* weight, size_t n);

// The tile's blur, each sum in the order of its terms: sums[x] += w * in[x] for x < n.
void AddWeightedRow(const float* in, double w, size_t n, double* sums);
void AddWeightedRow(const double* in, double w, size_t n, double* sums);

// A row of the tile: scale * sums[x] rounded to the nearest whole number (halves to even), plus
// 127, clamped to 0..255.
void TileBytesRow(const double* sums, double scale, size_t n, uint8_t* out);

// The instruction set chosen at run time (benchmarks and the note).
const char* GrainRowsTarget();

}  // namespace kv
