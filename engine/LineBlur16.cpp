// Compiled once per instruction set (Highway's foreach_target) with floating-point contraction
// off (engine/CMakeLists.txt), so that no target fuses a multiply and an add.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/LineBlur16.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/cache_control.h"
#include "hwy/highway.h"

#include "engine/LineBlur16.h"

#ifndef KV_LINE_BLUR16_ONCE
#define KV_LINE_BLUR16_ONCE
namespace kv {
namespace {

// 2^23: adding and taking it away rounds a value that is never negative (RoundFloat's branch
// for such values; a negative g is first held at 0, which RoundFloat would give it as well).
constexpr float kShift = 8388608.0f;

}  // namespace

void SmoothLine16(const uint16_t* in, size_t inStride, uint16_t* out, size_t outStride, size_t steps, float c,
                  float d, float* forward) {
  if (steps == 0) return;
  float g = in[0];
  for (size_t s = 0; s < steps; ++s) {
    g = c * static_cast<float>(in[s * inStride]) + d * g;
    forward[s] = g;
  }
  for (size_t s = steps; s-- > 0;) {
    g = c * forward[s] + d * g;
    float r = g > 0.0f ? g : 0.0f;
    r = (r + kShift) - kShift;
    out[s * outStride] = static_cast<uint16_t>(r < 65535.0f ? r : 65535.0f);
  }
}

}  // namespace kv
#endif

HWY_BEFORE_NAMESPACE();
namespace kv {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;
using D = hn::ScalableTag<float>;

// Independent recursions in flight at once: the multiply and add of one step wait for the step
// before, so several vectors of lanes hide that wait.
constexpr size_t kChains = 8;
constexpr size_t kAhead = 6;

// V vectors of lanes side by side from lane 0 of the pointers.
template <size_t V>
HWY_INLINE void SmoothVectors(const uint16_t* HWY_RESTRICT in, size_t inStride, uint16_t* out, size_t outStride,
                              size_t steps, float c, float d, float* HWY_RESTRICT forward, size_t forwardStride) {
  const D df;
  const hn::Rebind<int32_t, D> di;
  const hn::Rebind<uint32_t, D> du;
  const hn::Rebind<uint16_t, D> d16;
  const size_t n = hn::Lanes(df);
  const auto cv = hn::Set(df, c), dv = hn::Set(df, d);
  // min((max(g, 0) + 2^23) - 2^23, 65535) is min(max(g, 0) + 2^23, 65535 + 2^23) - 2^23: the sum
  // is exact and only grows with g. That float is 2^23 plus a whole number below 2^16, so its low
  // 16 bits are the number.
  const auto zero = hn::Zero(df), shift = hn::Set(df, kShift), topShifted = hn::Set(df, 65535.0f + kShift);
  hn::Vec<D> g[V];
  for (size_t v = 0; v < V; ++v) g[v] = hn::ConvertTo(df, hn::PromoteTo(di, hn::LoadU(d16, in + v * n)));
  for (size_t s = 0; s < steps; ++s) {
    const uint16_t* row = in + s * inStride;
    float* f = forward + s * forwardStride;
    // Down a plane's columns each step strides a whole row, further than the hardware looks ahead.
    if (s + kAhead < steps)
      for (size_t b = 0; b < V * n * sizeof(uint16_t); b += 64) hwy::Prefetch(reinterpret_cast<const char*>(row + kAhead * inStride) + b);
    for (size_t v = 0; v < V; ++v) {
      const auto x = hn::ConvertTo(df, hn::PromoteTo(di, hn::LoadU(d16, row + v * n)));
      g[v] = hn::Add(hn::Mul(cv, x), hn::Mul(dv, g[v]));
      hn::StoreU(g[v], df, f + v * n);
    }
  }
  for (size_t s = steps; s-- > 0;) {
    const float* f = forward + s * forwardStride;
    uint16_t* row = out + s * outStride;
    for (size_t v = 0; v < V; ++v) {
      g[v] = hn::Add(hn::Mul(cv, hn::LoadU(df, f + v * n)), hn::Mul(dv, g[v]));
      const auto shifted = hn::Min(hn::Add(hn::Max(g[v], zero), shift), topShifted);
      hn::StoreU(hn::TruncateTo(d16, hn::BitCast(du, shifted)), d16, row + v * n);
    }
  }
}

void SmoothLines16Impl(const uint16_t* in, size_t inStride, uint16_t* out, size_t outStride, size_t lanes,
                       size_t steps, float c, float d, float* forward) {
  if (steps == 0) return;
  const size_t n = hn::Lanes(D());
  size_t l = 0;
  for (; l + kChains * n <= lanes; l += kChains * n)
    SmoothVectors<kChains>(in + l, inStride, out + l, outStride, steps, c, d, forward + l, lanes);
  // The last whole vectors, then the lanes that fill no vector, one by one.
  switch ((lanes - l) / n) {
    case 1: SmoothVectors<1>(in + l, inStride, out + l, outStride, steps, c, d, forward + l, lanes); break;
    case 2: SmoothVectors<2>(in + l, inStride, out + l, outStride, steps, c, d, forward + l, lanes); break;
    case 3: SmoothVectors<3>(in + l, inStride, out + l, outStride, steps, c, d, forward + l, lanes); break;
    case 4: SmoothVectors<4>(in + l, inStride, out + l, outStride, steps, c, d, forward + l, lanes); break;
    case 5: SmoothVectors<5>(in + l, inStride, out + l, outStride, steps, c, d, forward + l, lanes); break;
    case 6: SmoothVectors<6>(in + l, inStride, out + l, outStride, steps, c, d, forward + l, lanes); break;
    case 7: SmoothVectors<7>(in + l, inStride, out + l, outStride, steps, c, d, forward + l, lanes); break;
    default: break;
  }
  l += (lanes - l) / n * n;
  // The one-line form walks its own forward values one after the other: the lanes' columns of
  // `forward` are past use by now, and steps floats fit in the first lane's.
  for (; l < lanes; ++l) SmoothLine16(in + l, inStride, out + l, outStride, steps, c, d, forward);
}

}  // namespace HWY_NAMESPACE
}  // namespace kv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace kv {

HWY_EXPORT(SmoothLines16Impl);

void SmoothLines16(const uint16_t* in, size_t inStride, uint16_t* out, size_t outStride, size_t lanes, size_t steps,
                   float c, float d, float* forward) {
  HWY_DYNAMIC_DISPATCH(SmoothLines16Impl)(in, inStride, out, outStride, lanes, steps, c, d, forward);
}

}  // namespace kv
#endif  // HWY_ONCE
