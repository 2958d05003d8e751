#pragma once
// Rounding to nearest with halves to even for floats of moderate size, without a call into the
// maths library: adding 2^23 leaves no fraction bits, so the addition itself rounds (in the
// default rounding mode). Valid for |v| < 2^22 (floats) and |v| < 2^51 (doubles).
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

// Rounds to nearest (halves to even) and holds the result within the int range; NaN gives 0.
// For coordinates computed from values of a file, where a plain cast would be undefined.
inline int RoundToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(__builtin_nearbyint(v));
}

}  // namespace kv
