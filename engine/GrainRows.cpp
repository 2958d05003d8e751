// Compiled once per instruction set (Highway's foreach_target) with floating-point contraction
// off (engine/CMakeLists.txt): no target may fuse a multiply and an add that the one-pixel form
// keeps apart.
#undef HWY_TARGET_INCLUDE
// The file names itself so that foreach_target.h includes it again once per enabled instruction
// set, compiling the code between HWY_BEFORE_NAMESPACE and HWY_AFTER_NAMESPACE into each target's
// own namespace.
#define HWY_TARGET_INCLUDE "engine/GrainRows.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

#include <algorithm>
#include <cmath>
#include "engine/ByteLanes-inl.h"

#include "engine/GrainRows.h"

HWY_BEFORE_NAMESPACE();
namespace kv {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;
using byte_lanes::D;
using byte_lanes::D8;
using byte_lanes::DI;
using byte_lanes::FromBytes;
using byte_lanes::K;
using byte_lanes::ToBytes;
using byte_lanes::V;

// The loop stops at the last whole vector, so the returned x is a multiple of the lane count that
// never exceeds n; for n = 10 with 4 lanes it returns 8 and the caller does pixels 8 and 9.
size_t AddGrainToRowImpl(uint8_t* HWY_RESTRICT px, const float* HWY_RESTRICT noise, const float* HWY_RESTRICT weight,
                         size_t n) {
  const D d;
  const D8 d8;
  const size_t step = hn::Lanes(d);
  size_t x = 0;
  for (; x + step <= n; x += step) {
    hn::Vec<D8> b8, g8, r8;
    // The bytes are split in memory order, so b8 holds px[0], g8 px[1] and r8 px[2] of each pixel,
    // as the one-pixel form reads them.
    hn::LoadInterleaved3(d8, px + 3 * x, b8, g8, r8);
    const V B = FromBytes(b8), G = FromBytes(g8), R = FromBytes(r8);
    const V Y = hn::Add(hn::Add(hn::Mul(K(0.299f), R), hn::Mul(K(0.587f), G)), hn::Mul(K(0.114f), B));
    const V cb = hn::Add(hn::Sub(hn::Mul(K(-0.168736f), R), hn::Mul(K(0.331264f), G)), hn::Mul(K(0.5f), B));
    const V cr = hn::Sub(hn::Sub(hn::Mul(K(0.5f), R), hn::Mul(K(0.418688f), G)), hn::Mul(K(0.081312f), B));
    // Luma of bytes lies in 0..255, where the 2^23 addition rounds as RoundFloat does.
    const V index = hn::Sub(hn::Add(Y, K(8388608.0f)), K(8388608.0f));
    // Each lane's rounded luma, 0..255, becomes an integer index into weight, so weight must hold
    // 256 entries.
    const V w = hn::GatherIndex(d, weight, hn::ConvertTo(DI(), index));
    const V yNew = hn::Add(Y, hn::Mul(w, hn::LoadU(d, noise + x)));
    // The same choice as the one-pixel form: 0 where the new luma is not positive, 1 where the old
    // luma is 0, otherwise the square root. The quotient is computed in every lane, and the outer
    // choice discards it where Y is 0.
    const V k = hn::IfThenElse(hn::Le(yNew, K(0.0f)), K(0.0f),
                               hn::IfThenElse(hn::Gt(Y, K(0.0f)), hn::Sqrt(hn::Div(yNew, Y)), K(1.0f)));
    const V r = hn::Add(yNew, hn::Mul(hn::Mul(K(1.402f), cr), k));
    const V g = hn::Sub(yNew, hn::Mul(hn::Add(hn::Mul(K(0.344136f), cb), hn::Mul(K(0.714136f), cr)), k));
    const V b = hn::Add(yNew, hn::Mul(hn::Mul(K(1.772f), cb), k));
    hn::StoreInterleaved3(ToBytes(b), ToBytes(g), ToBytes(r), d8, px + 3 * x);
  }
  return x;
}

// The tile's blur: sums[x] += w * in[x], a product and a sum of its own for each x.
template <typename T>
HWY_INLINE void AddWeighted(const T* HWY_RESTRICT in, double w, size_t n, double* HWY_RESTRICT sums) {
  size_t x = 0;
#if HWY_HAVE_FLOAT64
  const hn::ScalableTag<double> dd;
  const size_t step = hn::Lanes(dd);
  const auto weight = hn::Set(dd, w);
  for (; x + step <= n; x += step) {
    hn::Vec<decltype(dd)> v;
    // Floats are widened to double before the product, as the scalar w * in[x] widens in[x].
    if constexpr (sizeof(T) == sizeof(float)) v = hn::PromoteTo(dd, hn::LoadU(hn::Rebind<float, decltype(dd)>(), in + x));
    else v = hn::LoadU(dd, in + x);
    hn::StoreU(hn::Add(hn::LoadU(dd, sums + x), hn::Mul(weight, v)), dd, sums + x);
  }
#endif
  for (; x < n; ++x) sums[x] += w * in[x];
}

void AddWeightedFloatsImpl(const float* HWY_RESTRICT in, double w, size_t n, double* HWY_RESTRICT sums) {
  AddWeighted(in, w, n, sums);
}

void AddWeightedDoublesImpl(const double* HWY_RESTRICT in, double w, size_t n, double* HWY_RESTRICT sums) {
  AddWeighted(in, w, n, sums);
}

// out[x] = scale * sums[x] rounded to the nearest whole number (halves to even), plus 127,
// clamped to 0..255.
void TileBytesRowImpl(const double* HWY_RESTRICT sums, double scale, size_t n, uint8_t* HWY_RESTRICT out) {
  size_t x = 0;
#if HWY_HAVE_FLOAT64
  const hn::ScalableTag<double> dd;
  const hn::Rebind<int32_t, decltype(dd)> di;
  const hn::Rebind<uint8_t, decltype(dd)> d8;
  const size_t step = hn::Lanes(dd);
  const auto factor = hn::Set(dd, scale);
  for (; x + step <= n; x += step) {
    // Round takes halves to even, as nearbyint does in the default rounding mode; the clamp comes
    // before both demotions so they only ever see 0..255.
    const auto v = hn::Add(hn::Round(hn::Mul(factor, hn::LoadU(dd, sums + x))), hn::Set(dd, 127.0));
    const auto clamped = hn::Min(hn::Max(v, hn::Zero(dd)), hn::Set(dd, 255.0));
    hn::StoreU(hn::DemoteTo(d8, hn::DemoteTo(di, clamped)), d8, out + x);
  }
#endif
  for (; x < n; ++x) out[x] = static_cast<uint8_t>(std::clamp(std::nearbyint(scale * sums[x]) + 127, 0.0, 255.0));
}

// The target of whichever compiled copy the dispatch picks; GrainRowsTarget turns it into a name.
int64_t GrainRowsTargetImpl() { return HWY_TARGET; }

}  // namespace HWY_NAMESPACE
}  // namespace kv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace kv {

// Each export gathers every target's copy of the function into a table from which
// HWY_DYNAMIC_DISPATCH picks, at run time, the best one the processor supports.
HWY_EXPORT(AddGrainToRowImpl);
HWY_EXPORT(GrainRowsTargetImpl);
HWY_EXPORT(AddWeightedFloatsImpl);
HWY_EXPORT(AddWeightedDoublesImpl);
HWY_EXPORT(TileBytesRowImpl);

size_t AddGrainToRow(uint8_t* px, const float* noise, const float* weight, size_t n) {
  return HWY_DYNAMIC_DISPATCH(AddGrainToRowImpl)(px, noise, weight, n);
}

void AddWeightedRow(const float* in, double w, size_t n, double* sums) {
  HWY_DYNAMIC_DISPATCH(AddWeightedFloatsImpl)(in, w, n, sums);
}

void AddWeightedRow(const double* in, double w, size_t n, double* sums) {
  HWY_DYNAMIC_DISPATCH(AddWeightedDoublesImpl)(in, w, n, sums);
}

void TileBytesRow(const double* sums, double scale, size_t n, uint8_t* out) {
  HWY_DYNAMIC_DISPATCH(TileBytesRowImpl)(sums, scale, n, out);
}

const char* GrainRowsTarget() { return hwy::TargetName(HWY_DYNAMIC_DISPATCH(GrainRowsTargetImpl)()); }

}  // namespace kv
#endif  // HWY_ONCE
