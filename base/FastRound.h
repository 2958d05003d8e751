#pragma once
// Rounding to nearest with halves to even for floats of moderate size, without a call into the
// maths library: adding 2^23 leaves no fraction bits, so the addition itself rounds (in the
// default rounding mode). Valid for |v| < 2^22.
namespace kv {

inline float RoundFloat(float v) {
  constexpr float kShift = 8388608.0f;  // 2^23
  return v >= 0.0f ? (v + kShift) - kShift : -((-v + kShift) - kShift);
}

}  // namespace kv
