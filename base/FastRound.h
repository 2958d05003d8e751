#pragma once
// Rounding to nearest with halves to even for floats of moderate size, without a call into the
// maths library: adding 2^23 leaves no fraction bits, so the addition itself rounds (in the
// default rounding mode). Valid for |v| < 2^22 (floats) and |v| < 2^51 (doubles).
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kv {

inline float RoundFloat(float v) {
  constexpr float kShift = 8388608.0f;  // 2^23
  return v >= 0.0f ? (v + kShift) - kShift : -((-v + kShift) - kShift);
}

inline double RoundDouble(double v) {
  constexpr double kShift = 4503599627370496.0;  // 2^52
  return v >= 0.0 ? (v + kShift) - kShift : -((-v + kShift) - kShift);
}

// A float on the byte scale rounded and held within 0..255; NaN gives 0.
inline unsigned char RoundToByte(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<unsigned char>(RoundFloat(v));
}

// RoundToByte of n floats into n bytes, four at a time where the vector unit allows: the same
// comparisons, the same rounding by the shift, lane by lane.
inline void RoundToBytes(const float* v, int n, uint8_t* out) {
  int i = 0;
#if defined(__SSE2__)
  const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f), shift = _mm_set1_ps(8388608.0f);
  auto round4 = [&](const float* p) {
    const __m128 x = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(p), zero), top);  // NaN and -0 give 0
    return _mm_cvttps_epi32(_mm_sub_ps(_mm_add_ps(x, shift), shift));
  };
  for (; i + 16 <= n; i += 16) {
    const __m128i a = _mm_packs_epi32(round4(v + i), round4(v + i + 4));
    const __m128i b = _mm_packs_epi32(round4(v + i + 8), round4(v + i + 12));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
  }
#endif
  for (; i < n; ++i) out[i] = RoundToByte(v[i]);
}

// Rounds to nearest (halves to even) and holds the result within the int range; NaN gives 0.
// For coordinates computed from values of a file, where a plain cast would be undefined.
inline int RoundToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(__builtin_nearbyint(v));
}

}  // namespace kv
