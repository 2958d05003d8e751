#pragma once
// The exponential smoothing of the 16-bit mask planes over many independent lines at once, in
// explicit SIMD for the best instruction set of the processor, chosen at run time. Every lane
// computes the float and integer operations of a single line in the same order, so the values
// are the same on every instruction set.
#include <cstddef>
#include <cstdint>

namespace kv {

// `lanes` lines of `steps` values side by side: step s of line l at in[s * inStride + l]. Each
// line runs g = c x + d g forward from g = its first value, storing every g, then backward over
// the stored values with the same formula, continuing from the last g; each backward g, rounded
// (RoundFloat) and held within 0..65535, is the smoothed value v written to out[s * outStride + l]
// (`out` may be `in`). `forward` holds steps * lanes floats.
void SmoothLines16(const uint16_t* in, size_t inStride, uint16_t* out, size_t outStride, size_t lanes, size_t steps,
                   float c, float d, float* forward);

// The same, with v the soft value that sharpens out[...] in place: o = clamp(o + (o - v) / 2,
// 0, 65535) with the quotient cut toward 0, then with `coarse` (laid out like `out`) the lesser
// (darker) or the greater of o and coarse[...].
void SmoothLines16Sharpen(const uint16_t* in, size_t inStride, uint16_t* out, const uint16_t* coarse, bool darker,
                          size_t outStride, size_t lanes, size_t steps, float c, float d, float* forward);

// The same, with min(255, RoundFloat(v * scale)) written to the bytes out[...], for scale > 0.
void SmoothLines16Halo(const uint16_t* in, size_t inStride, uint8_t* out, float scale, size_t outStride, size_t lanes,
                       size_t steps, float c, float d, float* forward);

}  // namespace kv
