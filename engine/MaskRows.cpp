// Compiled once per instruction set (Highway's foreach_target) with floating-point contraction
// off (engine/CMakeLists.txt), so that no target fuses a multiply and an add.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/MaskRows.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

#include "engine/MaskRows.h"

#include <algorithm>
#include <cstdlib>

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
  const hn::Rebind<uint32_t, D> du;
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
    // y + 2^23 is 2^23 plus the rounded luma, a whole number below 2^16 (y <= 65280): the low 16
    // bits of that float are the number.
    hn::StoreU(hn::TruncateTo(d16, hn::BitCast(du, hn::Add(y, shift))), d16, out + i);
  }
  for (; i < n; ++i) {
    const uint8_t* px = bgr + 3 * i;
    const float y = 0.299f * (256.0f * px[2]) + 0.587f * (256.0f * px[1]) + 0.114f * (256.0f * px[0]);
    out[i] = static_cast<uint16_t>((y + kShift) - kShift);
  }
}

void EdgeRow16Impl(const uint16_t* HWY_RESTRICT above, const uint16_t* HWY_RESTRICT row,
                   const uint16_t* HWY_RESTRICT below, size_t n, uint16_t* HWY_RESTRICT out) {
  const hn::ScalableTag<uint16_t> du;
  const size_t step = hn::Lanes(du);
  // |a - b| of unsigned values is the one of the two saturated differences that is not 0; the
  // sum of non-negative terms held at 65535 is the chain of saturated additions.
  const auto absDiff = [](auto a, auto b) { return hn::Or(hn::SaturatedSub(a, b), hn::SaturatedSub(b, a)); };
  size_t i = 0;
  for (; i + step <= n; i += step) {
    const auto v = hn::LoadU(du, row + i);
    const auto across =
        hn::SaturatedAdd(absDiff(hn::LoadU(du, row + i + 1), v), absDiff(v, hn::LoadU(du, row + i - 1)));
    const auto e = hn::SaturatedAdd(hn::SaturatedAdd(across, absDiff(hn::LoadU(du, below + i), v)),
                                    absDiff(v, hn::LoadU(du, above + i)));
    hn::StoreU(e, du, out + i);
  }
  for (; i < n; ++i) {
    const int v = row[i];
    const int e = std::abs(row[i + 1] - v) + std::abs(v - row[i - 1]) + std::abs(below[i] - v) + std::abs(v - above[i]);
    out[i] = static_cast<uint16_t>(std::min(e, 65535));
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace kv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace kv {

HWY_EXPORT(ShadowLumaRowImpl);
HWY_EXPORT(EdgeRow16Impl);

void ShadowLumaRow(const uint8_t* bgr, size_t n, uint16_t* out) {
  HWY_DYNAMIC_DISPATCH(ShadowLumaRowImpl)(bgr, n, out);
}

void EdgeRow16(const uint16_t* above, const uint16_t* row, const uint16_t* below, size_t n, uint16_t* out) {
  HWY_DYNAMIC_DISPATCH(EdgeRow16Impl)(above, row, below, n, out);
}

}  // namespace kv
#endif  // HWY_ONCE
