// Bytes of a BGR row to float lanes and back, for the per-target row kernels (included once per
// instruction set from inside HWY_NAMESPACE by GrainRows.cpp and SharpenRows.cpp). The guard
// toggles with each target, as Highway's own -inl headers do.
#if defined(KV_ENGINE_BYTE_LANES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef KV_ENGINE_BYTE_LANES_INL_H_
#undef KV_ENGINE_BYTE_LANES_INL_H_
#else
#define KV_ENGINE_BYTE_LANES_INL_H_
#endif

#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace kv {
namespace HWY_NAMESPACE {
namespace byte_lanes {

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

}  // namespace byte_lanes
}  // namespace HWY_NAMESPACE
}  // namespace kv
HWY_AFTER_NAMESPACE();

#endif  // KV_ENGINE_BYTE_LANES_INL_H_
