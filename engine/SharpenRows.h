#pragma once
// The unsharp mask's row work in explicit SIMD for the best instruction set of the processor,
// chosen at run time: the two passes of the Gaussian over luma and the difference applied to the
// pixels. Every lane adds the taps in the same order as the one-value form, so the bytes are the
// same on every instruction set.
#include <cstddef>
#include <cstdint>

namespace kv {

// out[x] = sum over k of weights[k] * rows[k][x], the taps added in order k = 0, 1, ...
void SumRowsWeighted(const float* const* rows, const float* weights, int taps, float* out, size_t n);
// out[x] = sum over k of weights[k] * in[x + k]; `in` holds n + taps - 1 values.
void SumShiftsWeighted(const float* in, const float* weights, int taps, float* out, size_t n);
// The unsharp difference of each pixel of the row `px` (n BGR pixels): (luma - blurred) * amount,
// softened below the threshold, moves the pixel's mean (ApplyDifference in Sharpen.cpp).
void ApplyUnsharpRow(uint8_t* px, const float* luma, const float* blurred, float amount, float threshold, size_t n);

}  // namespace kv
