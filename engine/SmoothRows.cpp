// Compiled once per instruction set (Highway's foreach_target) with floating-point contraction
// off (engine/CMakeLists.txt): no target may fuse a multiply and an add that the one-pixel form
// keeps apart.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/SmoothRows.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

#include <algorithm>
#include <cstring>

#include "engine/SmoothRows.h"

HWY_BEFORE_NAMESPACE();
namespace kv {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;
using D = hn::ScalableTag<float>;
using V = hn::Vec<D>;

// Floats that hold whole numbers below 2^22 rounded with halves to even, as RoundFloat does.
HWY_INLINE V RoundHalfEven(V v) {
  const D d;
  return hn::Sub(hn::Add(v, hn::Set(d, 8388608.0f)), hn::Set(d, 8388608.0f));
}

HWY_INLINE V LoadBytes(const uint8_t* p) {
  const D d;
  const hn::Rebind<uint8_t, D> d8;
  const hn::Rebind<int32_t, D> d32;
  return hn::ConvertTo(d, hn::PromoteTo(d32, hn::LoadU(d8, p)));
}

// The filtered values at i .. i + lanes - 1. The quotient 3 (dc + 2) / (d + 2) is a tie exactly
// when the float division gives one (a tie is representable, and any other quotient lies at
// least 1 / 514 from one, far beyond the division's error), so rounding the float quotient
// gives the weight round() gives to the exact one. Weights times bytes and their sums stay
// below 2^24 and are exact in floats; the group sums times the spatial weights stay below 2^53
// and are exact in doubles: the sums are the integers, whatever the order.
HWY_INLINE void FilterLanes(const SurfaceFilterRows& r, size_t i, uint8_t* out) {
  const D d;
  const V two = hn::Set(d, 2.0f);
  const uint8_t* b0 = r.box[0] + i;
  const uint8_t* b1 = r.box[1] + i;
  const uint8_t* b2 = r.box[2] + i;
  const V centre = LoadBytes(b1);
  const V a = hn::Mul(hn::Set(d, 3.0f), hn::Add(hn::AbsDiff(LoadBytes(b0 - 3), centre), two));
  auto weight = [&](const uint8_t* p) { return RoundHalfEven(hn::Div(a, hn::Add(hn::AbsDiff(LoadBytes(p), centre), two))); };
  const V wc = RoundHalfEven(hn::Div(a, two));
  const V w01 = weight(b0), w10 = weight(b1 - 3), w12 = weight(b1 + 3), w21 = weight(b2);
  const V w02 = weight(b0 + 3), w20 = weight(b2 - 3), w22 = weight(b2 + 3);
  const V w00 = hn::Set(d, 3.0f);
  const uint8_t* p0 = r.pixels[0] + i;
  const uint8_t* p1 = r.pixels[1] + i;
  const uint8_t* p2 = r.pixels[2] + i;
  const V cur = LoadBytes(p1);
  const V centreSum = hn::Mul(wc, cur);
  const V edgeSum = hn::Add(hn::Add(hn::Mul(w01, LoadBytes(p0)), hn::Mul(w10, LoadBytes(p1 - 3))),
                            hn::Add(hn::Mul(w12, LoadBytes(p1 + 3)), hn::Mul(w21, LoadBytes(p2))));
  const V cornerSum = hn::Add(hn::Add(hn::Mul(w00, LoadBytes(p0 - 3)), hn::Mul(w02, LoadBytes(p0 + 3))),
                              hn::Add(hn::Mul(w20, LoadBytes(p2 - 3)), hn::Mul(w22, LoadBytes(p2 + 3))));
  const V edgeWeights = hn::Add(hn::Add(w01, w10), hn::Add(w12, w21));
  const V cornerWeights = hn::Add(hn::Add(w00, w02), hn::Add(w20, w22));
  auto mean = [&](auto df, auto centreS, auto edgeS, auto cornerS, auto centreW, auto edgeW, auto cornerW) {
    const hn::Rebind<double, decltype(df)> dd;
    const auto sC = hn::Set(dd, r.centre), sE = hn::Set(dd, r.edge), sK = hn::Set(dd, r.corner);
    const auto sum = hn::Add(hn::Add(hn::Mul(sC, hn::PromoteTo(dd, centreS)), hn::Mul(sE, hn::PromoteTo(dd, edgeS))),
                             hn::Mul(sK, hn::PromoteTo(dd, cornerS)));
    const auto weights = hn::Add(hn::Add(hn::Mul(sC, hn::PromoteTo(dd, centreW)), hn::Mul(sE, hn::PromoteTo(dd, edgeW))),
                                 hn::Mul(sK, hn::PromoteTo(dd, cornerW)));
    return hn::DemoteTo(df, hn::Div(sum, weights));
  };
#if HWY_TARGET == HWY_SCALAR
  const V m = mean(d, centreSum, edgeSum, cornerSum, wc, edgeWeights, cornerWeights);
#else
  const hn::Half<D> dh;
  auto lower = [&](V v) { return hn::LowerHalf(dh, v); };
  auto upper = [&](V v) { return hn::UpperHalf(dh, v); };
  const V m = hn::Combine(d, mean(dh, upper(centreSum), upper(edgeSum), upper(cornerSum), upper(wc), upper(edgeWeights), upper(cornerWeights)),
                          mean(dh, lower(centreSum), lower(edgeSum), lower(cornerSum), lower(wc), lower(edgeWeights), lower(cornerWeights)));
#endif
  const V v = hn::Add(hn::Mul(hn::Sub(m, cur), hn::LoadU(d, r.strength + i)), cur);
  // RoundToByte: 0 for anything not above 0, 255 from 255 on.
  const V byte = hn::IfThenElse(hn::Gt(v, hn::Zero(d)), hn::IfThenElse(hn::Ge(v, hn::Set(d, 255.0f)), hn::Set(d, 255.0f), RoundHalfEven(v)),
                                hn::Zero(d));
  const hn::Rebind<uint8_t, D> d8;
  const hn::Rebind<int32_t, D> d32;
  hn::StoreU(hn::DemoteTo(d8, hn::ConvertTo(d32, byte)), d8, out + i);
}

}  // namespace

void FilterSurfaceRowImpl(const SurfaceFilterRows& rows, int begin, int end, uint8_t* out) {
  const D d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  if (end - begin >= lanes) {
    for (int i = begin;; i += lanes) {
      // The last vector ends at `end`, overlapping the one before: the output row is none of the
      // input rows, so values made twice are the same.
      const int at = std::min(i, end - lanes);
      FilterLanes(rows, static_cast<size_t>(at), out);
      if (at == end - lanes) break;
    }
    return;
  }
  // A row shorter than a vector: the values and their neighbours copied into vectors' room.
  constexpr int kRoom = HWY_MAX_BYTES / sizeof(float) + 6;
  uint8_t box[3][kRoom] = {}, pixels[3][kRoom] = {};
  HWY_ALIGN float strength[kRoom] = {};
  uint8_t result[kRoom];
  const int n = end - begin + 6;
  SurfaceFilterRows copy = rows;
  for (int k = 0; k < 3; ++k) {
    std::memcpy(box[k], rows.box[k] + begin - 3, static_cast<size_t>(n));
    std::memcpy(pixels[k], rows.pixels[k] + begin - 3, static_cast<size_t>(n));
    copy.box[k] = box[k];
    copy.pixels[k] = pixels[k];
  }
  std::memcpy(strength, rows.strength + begin - 3, sizeof(float) * static_cast<size_t>(n));
  copy.strength = strength;
  FilterLanes(copy, 3, result);
  std::memcpy(out + begin, result + 3, static_cast<size_t>(end - begin));
}

int64_t SmoothRowsTargetImpl() { return HWY_TARGET; }

}  // namespace HWY_NAMESPACE
}  // namespace kv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace kv {

HWY_EXPORT(FilterSurfaceRowImpl);
HWY_EXPORT(SmoothRowsTargetImpl);

void FilterSurfaceRow(const SurfaceFilterRows& rows, int begin, int end, uint8_t* out) {
  if (end > begin) HWY_DYNAMIC_DISPATCH(FilterSurfaceRowImpl)(rows, begin, end, out);
}

const char* SmoothRowsTarget() { return hwy::TargetName(HWY_DYNAMIC_DISPATCH(SmoothRowsTargetImpl)()); }

}  // namespace kv
#endif  // HWY_ONCE
