// Compiled once per instruction set (Highway's foreach_target) with floating-point contraction
// off (engine/CMakeLists.txt), so that no target fuses a multiply and an add.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/MaskRows.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

#include "engine/MaskRows.h"

HWY_BEFORE_NAMESPACE();
namespace kv {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;
using D = hn::ScalableTag<float>;

// 2^23: adding and taking it away rounds a value that is never negative (RoundFloat's branch
// for such values).
constexpr float kShift = 8388608.0f;

void ShadowLumaRowImpl(const uint8_t* HWY_RESTRICT bgr, size_t n, uint16_t* HWY_RESTRICT out) {
  const D d;
  const hn::Rebind<int32_t, D> di;
  const hn::Rebind<uint8_t, D> d8;
  const hn::Rebind<uint16_t, D> d16;
  const size_t step = hn::Lanes(d);
  const auto wr = hn::Set(d, 0.299f), wg = hn::Set(d, 0.587f), wb = hn::Set(d, 0.114f);
  const auto scale = hn::Set(d, 256.0f), shift = hn::Set(d, kShift);
  size_t i = 0;
  for (; i + step <= n; i += step) {
    hn::Vec<decltype(d8)> b, g, r;
    hn::LoadInterleaved3(d8, bgr + 3 * i, b, g, r);
    const auto rf = hn::Mul(scale, hn::ConvertTo(d, hn::PromoteTo(di, r)));
    const auto gf = hn::Mul(scale, hn::ConvertTo(d, hn::PromoteTo(di, g)));
    const auto bf = hn::Mul(scale, hn::ConvertTo(d, hn::PromoteTo(di, b)));
    const auto y = hn::Add(hn::Add(hn::Mul(wr, rf), hn::Mul(wg, gf)), hn::Mul(wb, bf));
    const auto rounded = hn::Sub(hn::Add(y, shift), shift);
    hn::StoreU(hn::DemoteTo(d16, hn::ConvertTo(di, rounded)), d16, out + i);
  }
  for (; i < n; ++i) {
    const uint8_t* px = bgr + 3 * i;
    const float y = 0.299f * (256.0f * px[2]) + 0.587f * (256.0f * px[1]) + 0.114f * (256.0f * px[0]);
    out[i] = static_cast<uint16_t>((y + kShift) - kShift);
  }
}

void HaloRowImpl(const uint16_t* HWY_RESTRICT edge, size_t n, float scale, uint8_t* HWY_RESTRICT out) {
  const D d;
  const hn::Rebind<int32_t, D> di;
  const hn::Rebind<uint8_t, D> d8;
  const hn::Rebind<uint16_t, D> d16;
  const size_t step = hn::Lanes(d);
  const auto s = hn::Set(d, scale), shift = hn::Set(d, kShift), top = hn::Set(d, 255.0f);
  size_t i = 0;
  for (; i + step <= n; i += step) {
    const auto v = hn::Mul(hn::ConvertTo(d, hn::PromoteTo(di, hn::LoadU(d16, edge + i))), s);
    const auto rounded = hn::Sub(hn::Add(v, shift), shift);
    // std::min(255, rounded): the second argument where it compares below the first
    const auto held = hn::IfThenElse(hn::Lt(rounded, top), rounded, top);
    hn::StoreU(hn::DemoteTo(d8, hn::ConvertTo(di, held)), d8, out + i);
  }
  for (; i < n; ++i) {
    const float rounded = (static_cast<float>(edge[i]) * scale + kShift) - kShift;
    out[i] = static_cast<uint8_t>(rounded < 255.0f ? rounded : 255.0f);
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace kv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace kv {

HWY_EXPORT(ShadowLumaRowImpl);
HWY_EXPORT(HaloRowImpl);

void ShadowLumaRow(const uint8_t* bgr, size_t n, uint16_t* out) {
  HWY_DYNAMIC_DISPATCH(ShadowLumaRowImpl)(bgr, n, out);
}

void HaloRow(const uint16_t* edge, size_t n, float scale, uint8_t* out) {
  HWY_DYNAMIC_DISPATCH(HaloRowImpl)(edge, n, scale, out);
}

}  // namespace kv
#endif  // HWY_ONCE
