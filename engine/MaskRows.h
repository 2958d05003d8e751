#pragma once
// The per-pixel rows of the shadow masks in explicit SIMD for the best instruction set of the
// processor, chosen at run time: every lane computes the very float operations of the one-pixel
// form, in the same order, so the values are the same on every instruction set.
#include <cstddef>
#include <cstdint>

namespace kv {

// out[i] = RoundFloat(Luma(256 r, 256 g, 256 b)) of the i-th of n blue-green-red pixels.
void ShadowLumaRow(const uint8_t* bgr, size_t n, uint16_t* out);

// out[i] = min(65535, |row[i+1] - row[i]| + |row[i] - row[i-1]| + |below[i] - row[i]| +
// |row[i] - above[i]|) for i in [0, n): row[-1] and row[n] are read.
void EdgeRow16(const uint16_t* above, const uint16_t* row, const uint16_t* below, size_t n, uint16_t* out);

}  // namespace kv
