#pragma once
// The recursion of the Gaussian blur over blocks of kBlurLanes independent lanes in explicit SIMD
// for the best instruction set of the processor, chosen at run time. Each lane computes the
// operations of a single line in the same order, and every quotient is the rounded quotient of
// the division, so the bytes are the same on every instruction set.
#include <cstddef>
#include <cstdint>

namespace kv {

inline constexpr int kBlurLanes = 96;

struct BlurTerms {
  float b0, b1, b2, b3, B;
};

// In place over `total` samples of kBlurLanes floats each (sample i at samples + i * kBlurLanes):
// v = B x + (b1 h1 + b2 h2 + b3 h3) / b0 forward, starting settled at sample 0 and reading
// `tail` (kBlurLanes floats) for the samples from n on, then backward over the results, starting
// settled at the last one.
void RecurseLanes(float* samples, int n, int total, const float* tail, const BlurTerms& k);

// The same along kBlurLanes neighbouring bytes of n rows `sourceStride` apart from `source` (the
// rows past the last repeating it), the results rounded to bytes 0..255 into the rows
// `outStride` apart from `out` (which may be `source`). `work` holds total * kBlurLanes floats.
void BlurByteColumns(const uint8_t* source, size_t sourceStride, uint8_t* out, size_t outStride, int n, int total,
                     float* work, const BlurTerms& k);

// The row pass's moves between bytes and lanes, for blocks of `rows` rows (rows * channels <=
// kBlurLanes) of pixels of `channels` bytes, `stride` bytes apart: channel c of row r of pixel i
// is lane c * rows + r of sample i. BytesToBlurLanes fills the samples from the bytes;
// BlurLanesToBytes writes the samples rounded to bytes 0..255 (halves to even) into the rows.
// Both work through the pixels in steps of 16 where the instruction set and the block allow and
// return the number of pixels done (a multiple of 16, possibly 0); the caller does the rest.
int BytesToBlurLanes(const uint8_t* block, size_t stride, int channels, int rows, int n, float* samples);
int BlurLanesToBytes(const float* samples, int channels, int rows, int n, uint8_t* block, size_t stride);

}  // namespace kv
