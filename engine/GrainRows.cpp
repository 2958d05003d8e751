// Compiled once per instruction set (Highway's foreach_target) with floating-point contraction
// off (engine/CMakeLists.txt): no target may fuse a multiply and an add that the one-pixel form
// keeps apart.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/GrainRows.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

#include "engine/GrainRows.h"

HWY_BEFORE_NAMESPACE();
namespace kv {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;
using D = hn::ScalableTag<float>;
using V = hn::Vec<D>;
using DI = hn::RebindToSigned<D>;
using D8 = hn::Rebind<uint8_t, D>;

HWY_INLINE V K(float c) { return hn::Set(D(), c); }

HWY_INLINE V FromBytes(hn::Vec<D8> v) { return hn::ConvertTo(D(), hn::PromoteTo(DI(), v)); }

// RoundToByte: 0 for anything not above 0 (NaN too), 255 from 255 on, else rounded to nearest
// with halves to even by the 2^23 addition.
HWY_INLINE hn::Vec<D8> ToBytes(V v) {
  const V rounded = hn::Sub(hn::Add(v, K(8388608.0f)), K(8388608.0f));
  const V held = hn::IfThenElse(hn::Gt(v, K(0.0f)), hn::IfThenElse(hn::Ge(v, K(255.0f)), K(255.0f), rounded), K(0.0f));
  return hn::DemoteTo(D8(), hn::ConvertTo(DI(), held));
}

}  // namespace

size_t AddGrainToRowImpl(uint8_t* HWY_RESTRICT px, const float* HWY_RESTRICT noise, const float* HWY_RESTRICT weight,
                         size_t n) {
  const D d;
  const D8 d8;
  const size_t step = hn::Lanes(d);
  size_t x = 0;
  for (; x + step <= n; x += step) {
    hn::Vec<D8> b8, g8, r8;
    hn::LoadInterleaved3(d8, px + 3 * x, b8, g8, r8);
    const V B = FromBytes(b8), G = FromBytes(g8), R = FromBytes(r8);
    const V Y = hn::Add(hn::Add(hn::Mul(K(0.299f), R), hn::Mul(K(0.587f), G)), hn::Mul(K(0.114f), B));
    const V cb = hn::Add(hn::Sub(hn::Mul(K(-0.168736f), R), hn::Mul(K(0.331264f), G)), hn::Mul(K(0.5f), B));
    const V cr = hn::Sub(hn::Sub(hn::Mul(K(0.5f), R), hn::Mul(K(0.418688f), G)), hn::Mul(K(0.081312f), B));
    // Luma of bytes lies in 0..255, where the 2^23 addition rounds as RoundFloat does.
    const V index = hn::Sub(hn::Add(Y, K(8388608.0f)), K(8388608.0f));
    const V w = hn::GatherIndex(d, weight, hn::ConvertTo(DI(), index));
    const V yNew = hn::Add(Y, hn::Mul(w, hn::LoadU(d, noise + x)));
    const V k = hn::IfThenElse(hn::Le(yNew, K(0.0f)), K(0.0f),
                               hn::IfThenElse(hn::Gt(Y, K(0.0f)), hn::Sqrt(hn::Div(yNew, Y)), K(1.0f)));
    const V r = hn::Add(yNew, hn::Mul(hn::Mul(K(1.402f), cr), k));
    const V g = hn::Sub(yNew, hn::Mul(hn::Add(hn::Mul(K(0.344136f), cb), hn::Mul(K(0.714136f), cr)), k));
    const V b = hn::Add(yNew, hn::Mul(hn::Mul(K(1.772f), cb), k));
    hn::StoreInterleaved3(ToBytes(b), ToBytes(g), ToBytes(r), d8, px + 3 * x);
  }
  return x;
}

int64_t GrainRowsTargetImpl() { return HWY_TARGET; }

}  // namespace HWY_NAMESPACE
}  // namespace kv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace kv {

HWY_EXPORT(AddGrainToRowImpl);
HWY_EXPORT(GrainRowsTargetImpl);

size_t AddGrainToRow(uint8_t* px, const float* noise, const float* weight, size_t n) {
  return HWY_DYNAMIC_DISPATCH(AddGrainToRowImpl)(px, noise, weight, n);
}

const char* GrainRowsTarget() { return hwy::TargetName(HWY_DYNAMIC_DISPATCH(GrainRowsTargetImpl)()); }

}  // namespace kv
#endif  // HWY_ONCE
