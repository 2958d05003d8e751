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
#include <algorithm>
#include <type_traits>

namespace kv {
namespace line_blur16 {

// 2^23: adding and taking it away rounds a value that is never negative (RoundFloat's branch
// for such values; a negative g is first held at 0, which RoundFloat would give it as well).
constexpr float kShift = 8388608.0f;

// Where the smoothed values go, one lane at a time: the form the lanes that fill no vector take.
struct PlainOut {
  uint16_t* out;
  void Put(size_t at, uint16_t v) const { out[at] = v; }
};
struct SharpenOut {
  uint16_t* out;
  const uint16_t* coarse;
  bool darker;
  void Put(size_t at, uint16_t v) const {
    const int o = out[at];
    const uint16_t sharp = static_cast<uint16_t>(std::clamp(o + (o - v) / 2, 0, 65535));
    out[at] = !coarse ? sharp : darker ? std::min(sharp, coarse[at]) : std::max(sharp, coarse[at]);
  }
};
struct HaloOut {
  uint8_t* out;
  float scale;
  void Put(size_t at, uint16_t v) const {
    const float rounded = (static_cast<float>(v) * scale + kShift) - kShift;
    out[at] = static_cast<uint8_t>(rounded < 255.0f ? rounded : 255.0f);
  }
};

// One line; its forward values one after the other in `forward`.
template <class Out>
void SmoothLine(const uint16_t* in, size_t inStride, const Out& out, size_t outStride, size_t steps, float c, float d,
                float* forward) {
  float g = in[0];
  for (size_t s = 0; s < steps; ++s) {
    g = c * static_cast<float>(in[s * inStride]) + d * g;
    forward[s] = g;
  }
  for (size_t s = steps; s-- > 0;) {
    g = c * forward[s] + d * g;
    float r = g > 0.0f ? g : 0.0f;
    r = (r + kShift) - kShift;
    out.Put(s * outStride, static_cast<uint16_t>(r < 65535.0f ? r : 65535.0f));
  }
}

}  // namespace line_blur16
}  // namespace kv
#endif

HWY_BEFORE_NAMESPACE();
namespace kv {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;
using D = hn::ScalableTag<float>;
using DI = hn::Rebind<int32_t, D>;
using DU = hn::Rebind<uint32_t, D>;
using D16 = hn::Rebind<uint16_t, D>;
using D8 = hn::Rebind<uint8_t, D>;
using line_blur16::kShift;

// Independent recursions in flight at once: the multiply and add of one step wait for the step
// before, so several vectors of lanes hide that wait.
constexpr size_t kChains = 8;
// Rows fetched ahead down a plane's columns: each step strides a whole row, further than the
// hardware looks ahead.
constexpr size_t kAhead = 32;

// The vector forms of the outlets. `shifted` is 2^23 plus the smoothed value, as a float.
struct PlainVectors {
  line_blur16::PlainOut scalar;
  HWY_INLINE void Put(size_t at, hn::Vec<D> shifted) const {
    // That float's low 16 bits are the value.
    hn::StoreU(hn::TruncateTo(D16(), hn::BitCast(DU(), shifted)), D16(), scalar.out + at);
  }
};
struct SharpenVectors {
  line_blur16::SharpenOut scalar;
  HWY_INLINE void Put(size_t at, hn::Vec<D> shifted) const {
    const DI di;
    const auto soft = hn::BitCast(di, hn::And(hn::BitCast(DU(), shifted), hn::Set(DU(), 0xFFFFu)));
    const auto o = hn::PromoteTo(di, hn::LoadU(D16(), scalar.out + at));
    const auto diff = hn::Sub(o, soft);
    // The quotient cut toward 0: a negative difference is moved up by one before the shift.
    const auto half = hn::ShiftRight<1>(hn::Add(diff, hn::BitCast(di, hn::ShiftRight<31>(hn::BitCast(DU(), diff)))));
    // The demotion holds the sum within 0..65535.
    auto r = hn::DemoteTo(D16(), hn::Add(o, half));
    if (scalar.coarse) {
      const auto c = hn::LoadU(D16(), scalar.coarse + at);
      r = scalar.darker ? hn::Min(r, c) : hn::Max(r, c);
    }
    hn::StoreU(r, D16(), scalar.out + at);
  }
};
struct HaloVectors {
  line_blur16::HaloOut scalar;
  HWY_INLINE void Put(size_t at, hn::Vec<D> shifted) const {
    const D df;
    const auto v = hn::Mul(hn::Sub(shifted, hn::Set(df, kShift)), hn::Set(df, scalar.scale));
    const auto rounded = hn::Sub(hn::Add(v, hn::Set(df, kShift)), hn::Set(df, kShift));
    // std::min(255, rounded): the second argument where it compares below the first
    const auto top = hn::Set(df, 255.0f);
    const auto held = hn::IfThenElse(hn::Lt(rounded, top), rounded, top);
    hn::StoreU(hn::DemoteTo(D8(), hn::ConvertTo(DI(), held)), D8(), scalar.out + at);
  }
};

// V vectors of lanes side by side from lane `lane` on.
template <size_t V, class Out>
HWY_INLINE void SmoothVectors(const uint16_t* HWY_RESTRICT in, size_t inStride, const Out& out, size_t outStride,
                              size_t lane, size_t steps, float c, float d, float* HWY_RESTRICT forward,
                              size_t forwardStride) {
  const D df;
  const DI di;
  const D16 d16;
  const size_t n = hn::Lanes(df);
  const auto cv = hn::Set(df, c), dv = hn::Set(df, d);
  // min((max(g, 0) + 2^23) - 2^23, 65535) is min(max(g, 0) + 2^23, 65535 + 2^23) - 2^23: the sum
  // is exact and only grows with g. The outlets take the float before the subtraction.
  const auto zero = hn::Zero(df), shift = hn::Set(df, kShift), topShifted = hn::Set(df, 65535.0f + kShift);
  in += lane;
  forward += lane;
  hn::Vec<D> g[V];
  for (size_t v = 0; v < V; ++v) g[v] = hn::ConvertTo(df, hn::PromoteTo(di, hn::LoadU(d16, in + v * n)));
  for (size_t s = 0; s < steps; ++s) {
    const uint16_t* row = in + s * inStride;
    float* f = forward + s * forwardStride;
    if (s + kAhead < steps)
      for (size_t b = 0; b < V * n * sizeof(uint16_t); b += 64)
        hwy::Prefetch(reinterpret_cast<const char*>(row + kAhead * inStride) + b);
    for (size_t v = 0; v < V; ++v) {
      const auto x = hn::ConvertTo(df, hn::PromoteTo(di, hn::LoadU(d16, row + v * n)));
      g[v] = hn::Add(hn::Mul(cv, x), hn::Mul(dv, g[v]));
      hn::StoreU(g[v], df, f + v * n);
    }
  }
  for (size_t s = steps; s-- > 0;) {
    const float* f = forward + s * forwardStride;
    for (size_t v = 0; v < V; ++v) {
      g[v] = hn::Add(hn::Mul(cv, hn::LoadU(df, f + v * n)), hn::Mul(dv, g[v]));
      out.Put(s * outStride + lane + v * n, hn::Min(hn::Add(hn::Max(g[v], zero), shift), topShifted));
    }
  }
}

template <class Out>
void SmoothLanes(const uint16_t* in, size_t inStride, const Out& out, size_t outStride, size_t lanes, size_t steps,
                 float c, float d, float* forward) {
  if (steps == 0) return;
  const size_t n = hn::Lanes(D());
  size_t l = 0;
  for (; l + kChains * n <= lanes; l += kChains * n)
    SmoothVectors<kChains>(in, inStride, out, outStride, l, steps, c, d, forward, lanes);
  // The last whole vectors, then the lanes that fill no vector, one by one.
  switch ((lanes - l) / n) {
    case 1: SmoothVectors<1>(in, inStride, out, outStride, l, steps, c, d, forward, lanes); break;
    case 2: SmoothVectors<2>(in, inStride, out, outStride, l, steps, c, d, forward, lanes); break;
    case 3: SmoothVectors<3>(in, inStride, out, outStride, l, steps, c, d, forward, lanes); break;
    case 4: SmoothVectors<4>(in, inStride, out, outStride, l, steps, c, d, forward, lanes); break;
    case 5: SmoothVectors<5>(in, inStride, out, outStride, l, steps, c, d, forward, lanes); break;
    case 6: SmoothVectors<6>(in, inStride, out, outStride, l, steps, c, d, forward, lanes); break;
    case 7: SmoothVectors<7>(in, inStride, out, outStride, l, steps, c, d, forward, lanes); break;
    default: break;
  }
  l += (lanes - l) / n * n;
  // The one-line form walks its own forward values one after the other: the lanes' columns of
  // `forward` are past use by now, and steps floats fit in the first lane's.
  for (; l < lanes; ++l) {
    auto lineOut = out.scalar;
    lineOut.out += l;
    if constexpr (std::is_same_v<Out, SharpenVectors>) {
      if (lineOut.coarse) lineOut.coarse += l;
    }
    line_blur16::SmoothLine(in + l, inStride, lineOut, outStride, steps, c, d, forward);
  }
}

void SmoothLines16Impl(const uint16_t* in, size_t inStride, uint16_t* out, size_t outStride, size_t lanes,
                       size_t steps, float c, float d, float* forward) {
  SmoothLanes(in, inStride, PlainVectors{{out}}, outStride, lanes, steps, c, d, forward);
}

void SmoothLines16SharpenImpl(const uint16_t* in, size_t inStride, uint16_t* out, const uint16_t* coarse, bool darker,
                              size_t outStride, size_t lanes, size_t steps, float c, float d, float* forward) {
  SmoothLanes(in, inStride, SharpenVectors{{out, coarse, darker}}, outStride, lanes, steps, c, d, forward);
}

void SmoothLines16HaloImpl(const uint16_t* in, size_t inStride, uint8_t* out, float scale, size_t outStride,
                           size_t lanes, size_t steps, float c, float d, float* forward) {
  SmoothLanes(in, inStride, HaloVectors{{out, scale}}, outStride, lanes, steps, c, d, forward);
}

}  // namespace HWY_NAMESPACE
}  // namespace kv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace kv {

HWY_EXPORT(SmoothLines16Impl);
HWY_EXPORT(SmoothLines16SharpenImpl);
HWY_EXPORT(SmoothLines16HaloImpl);

void SmoothLines16(const uint16_t* in, size_t inStride, uint16_t* out, size_t outStride, size_t lanes, size_t steps,
                   float c, float d, float* forward) {
  HWY_DYNAMIC_DISPATCH(SmoothLines16Impl)(in, inStride, out, outStride, lanes, steps, c, d, forward);
}

void SmoothLines16Sharpen(const uint16_t* in, size_t inStride, uint16_t* out, const uint16_t* coarse, bool darker,
                          size_t outStride, size_t lanes, size_t steps, float c, float d, float* forward) {
  HWY_DYNAMIC_DISPATCH(SmoothLines16SharpenImpl)
  (in, inStride, out, coarse, darker, outStride, lanes, steps, c, d, forward);
}

void SmoothLines16Halo(const uint16_t* in, size_t inStride, uint8_t* out, float scale, size_t outStride, size_t lanes,
                       size_t steps, float c, float d, float* forward) {
  HWY_DYNAMIC_DISPATCH(SmoothLines16HaloImpl)(in, inStride, out, scale, outStride, lanes, steps, c, d, forward);
}

}  // namespace kv
#endif  // HWY_ONCE
