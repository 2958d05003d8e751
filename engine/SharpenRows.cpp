// Compiled once per instruction set (Highway's foreach_target) with floating-point contraction
// off (engine/CMakeLists.txt): no target may fuse a multiply and an add that the one-value forms
// keep apart.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/SharpenRows.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"
#include "engine/ByteLanes-inl.h"

#include <algorithm>
#include <cmath>

#include "base/FastRound.h"
#include "engine/SharpenRows.h"

HWY_BEFORE_NAMESPACE();
namespace kv {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;
using byte_lanes::D;
using byte_lanes::D8;
using byte_lanes::FromBytes;
using byte_lanes::K;
using byte_lanes::ToBytes;
using byte_lanes::V;

// Moves the mean of the pixel by d; chroma follows (brightening) or grows a little (darkening).
// The one-pixel form, for the last pixels of a row.
inline void ApplyDifferenceToPixel(uint8_t* px, float d) {
  const float B = px[0], G = px[1], R = px[2];
  const float m = (R + G + B) / 3.0f;
  float E = B / 2.0f - (R + G) / 4.0f, F = R / 2.0f - (G + B) / 4.0f;
  const float M = std::clamp(m + d, 0.0f, 255.0f);
  if (m > 0) {
    const float s = d >= 0 ? std::sqrt(M / m) : (m - M) / 150.0f + 1.0f;
    E *= s;
    F *= s;
  }
  px[0] = RoundToByte(M + 4.0f / 3.0f * E);
  px[1] = RoundToByte(M - 4.0f / 3.0f * (E + F));
  px[2] = RoundToByte(M + 4.0f / 3.0f * F);
}

inline float SoftenedDifference(float l, float blurred, float amount, float T) {
  float d = (l - blurred) * amount;
  if (T > std::fabs(d)) {
    const float f = (T - std::fabs(d)) * 1.5f / T;
    d = f >= 1.0f ? 0.0f : d * (1.0f - f);
  }
  return d;
}

}  // namespace

void SumRowsWeightedImpl(const float* const* HWY_RESTRICT rows, const float* HWY_RESTRICT weights, int taps,
                         float* HWY_RESTRICT out, size_t n) {
  const D d;
  const size_t step = hn::Lanes(d);
  size_t x = 0;
  for (; x + step <= n; x += step) {
    V sum = hn::Zero(d);
    for (int k = 0; k < taps; ++k) sum = hn::Add(sum, hn::Mul(hn::Set(d, weights[k]), hn::LoadU(d, rows[k] + x)));
    hn::StoreU(sum, d, out + x);
  }
  for (; x < n; ++x) {
    float sum = 0.0f;
    for (int k = 0; k < taps; ++k) sum += weights[k] * rows[k][x];
    out[x] = sum;
  }
}

void SumShiftsWeightedImpl(const float* HWY_RESTRICT in, const float* HWY_RESTRICT weights, int taps,
                           float* HWY_RESTRICT out, size_t n) {
  const D d;
  const size_t step = hn::Lanes(d);
  size_t x = 0;
  for (; x + step <= n; x += step) {
    V sum = hn::Zero(d);
    for (int k = 0; k < taps; ++k) sum = hn::Add(sum, hn::Mul(hn::Set(d, weights[k]), hn::LoadU(d, in + x + k)));
    hn::StoreU(sum, d, out + x);
  }
  for (; x < n; ++x) {
    float sum = 0.0f;
    for (int k = 0; k < taps; ++k) sum += weights[k] * in[x + k];
    out[x] = sum;
  }
}

void ApplyUnsharpRowImpl(uint8_t* HWY_RESTRICT px, const float* HWY_RESTRICT luma, const float* HWY_RESTRICT blurred,
                         float amount, float threshold, size_t n) {
  const D d;
  const D8 d8;
  const size_t step = hn::Lanes(d);
  const V T = K(threshold), a = K(amount), third = K(4.0f / 3.0f);
  size_t x = 0;
  for (; x + step <= n; x += step) {
    V dv = hn::Mul(hn::Sub(hn::LoadU(d, luma + x), hn::LoadU(d, blurred + x)), a);
    const V absD = hn::Abs(dv);
    const V f = hn::Div(hn::Mul(hn::Sub(T, absD), K(1.5f)), T);
    const V softened = hn::IfThenElse(hn::Ge(f, K(1.0f)), K(0.0f), hn::Mul(dv, hn::Sub(K(1.0f), f)));
    dv = hn::IfThenElse(hn::Gt(T, absD), softened, dv);
    const auto moves = hn::Not(hn::Eq(dv, K(0.0f)));  // as d != 0: NaN moves too
    if (hn::AllFalse(d, moves)) continue;
    hn::Vec<D8> b8, g8, r8;
    uint8_t* p = px + 3 * x;
    hn::LoadInterleaved3(d8, p, b8, g8, r8);
    const V B = FromBytes(b8), G = FromBytes(g8), R = FromBytes(r8);
    const V m = hn::Div(hn::Add(hn::Add(R, G), B), K(3.0f));
    // Halving and quartering by multiplication: the same correctly rounded values as the
    // divisions, without their cost.
    V E = hn::Sub(hn::Mul(B, K(0.5f)), hn::Mul(hn::Add(R, G), K(0.25f)));
    V F = hn::Sub(hn::Mul(R, K(0.5f)), hn::Mul(hn::Add(G, B), K(0.25f)));
    const V sum = hn::Add(m, dv);
    // std::clamp(v, 0, 255)
    const V M = hn::IfThenElse(hn::Lt(sum, K(0.0f)), K(0.0f), hn::IfThenElse(hn::Lt(K(255.0f), sum), K(255.0f), sum));
    // Brightening takes the root, darkening the linear step; a vector that only does one of them
    // (most do: the difference changes its sign only at edges) skips the other's divisions.
    const auto up = hn::Ge(dv, K(0.0f));
    auto brighter = [&] { return hn::Sqrt(hn::Div(M, m)); };
    auto darker = [&] { return hn::Add(hn::Div(hn::Sub(m, M), K(150.0f)), K(1.0f)); };
    const V s = hn::AllTrue(d, up) ? brighter() : hn::AllFalse(d, up) ? darker() : hn::IfThenElse(up, brighter(), darker());
    const auto bright = hn::Gt(m, K(0.0f));
    E = hn::IfThenElse(bright, hn::Mul(E, s), E);
    F = hn::IfThenElse(bright, hn::Mul(F, s), F);
    // A pixel that does not move keeps its byte: as a float it rounds back to itself.
    const V nb = hn::IfThenElse(moves, hn::Add(M, hn::Mul(third, E)), B);
    const V ng = hn::IfThenElse(moves, hn::Sub(M, hn::Mul(third, hn::Add(E, F))), G);
    const V nr = hn::IfThenElse(moves, hn::Add(M, hn::Mul(third, F)), R);
    hn::StoreInterleaved3(ToBytes(nb), ToBytes(ng), ToBytes(nr), d8, p);
  }
  for (; x < n; ++x) {
    const float dd = SoftenedDifference(luma[x], blurred[x], amount, threshold);
    if (dd != 0.0f) ApplyDifferenceToPixel(px + 3 * x, dd);
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace kv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace kv {

HWY_EXPORT(SumRowsWeightedImpl);
HWY_EXPORT(SumShiftsWeightedImpl);
HWY_EXPORT(ApplyUnsharpRowImpl);

void SumRowsWeighted(const float* const* rows, const float* weights, int taps, float* out, size_t n) {
  HWY_DYNAMIC_DISPATCH(SumRowsWeightedImpl)(rows, weights, taps, out, n);
}

void SumShiftsWeighted(const float* in, const float* weights, int taps, float* out, size_t n) {
  HWY_DYNAMIC_DISPATCH(SumShiftsWeightedImpl)(in, weights, taps, out, n);
}

void ApplyUnsharpRow(uint8_t* px, const float* luma, const float* blurred, float amount, float threshold, size_t n) {
  HWY_DYNAMIC_DISPATCH(ApplyUnsharpRowImpl)(px, luma, blurred, amount, threshold, n);
}

}  // namespace kv
#endif  // HWY_ONCE
