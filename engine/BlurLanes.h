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

// The same along the rows of a block of `rows` rows of n pixels of `channels` bytes, `inStride`
// bytes apart from `in`: channel c of row r is lane c * rows + r, the recursion runs over `total`
// samples, the samples from n on repeating the last. The results are rounded to bytes 0..255
// into the rows `outStride` apart from `out` (which may be `in`). `work` holds total *
// kBlurLanes floats. Returns false, having done nothing, where the instruction set or the block
// (rows a multiple of 16, rows * channels <= kBlurLanes) does not suit; the caller then blurs
// the block itself.
bool BlurByteRows(const uint8_t* in, size_t inStride, uint8_t* out, size_t outStride, int channels, int rows, int n,
                  int total, float* work, const BlurTerms& k);

}  // namespace kv
