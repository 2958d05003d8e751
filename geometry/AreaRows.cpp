// Compiled once per instruction set (Highway's foreach_target) with floating-point contraction
// off (geometry/CMakeLists.txt): no target may fuse the weight's multiply into the addition.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "geometry/AreaRows.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

#include <algorithm>
#include <vector>

#include "geometry/AreaRows.h"
#include "geometry/Resample.h"

HWY_BEFORE_NAMESPACE();
namespace kv {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

void AccumulateLaneRowsImpl(const uint8_t* HWY_RESTRICT first, size_t stride, int width, const AreaSpan* spans,
                            int columns, float* const* out) {
  using D = hn::ScalableTag<float>;
  using DI = hn::RebindToSigned<D>;
  using V = hn::Vec<D>;
  const D d;
  const DI di;
  const size_t lanes = hn::Lanes(d);
  const size_t values = static_cast<size_t>(columns) * 3;
  std::vector<float> sums(values * lanes);  // [column * 3 + channel][lane]
  const auto byte = hn::Set(di, 0xFF);
  for (size_t block = 0; block < static_cast<size_t>(kAreaLaneRows); block += lanes) {
    std::fill(sums.begin(), sums.end(), 0.0f);
    // Byte offsets of the rows' pixels; a pixel is read as the 32 bits from its first byte, but
    // the last pixel of a row from the byte before it, so that nothing past the row is read.
    const auto rowOffsets = hn::Mul(hn::Iota(di, static_cast<int32_t>(block)), hn::Set(di, static_cast<int32_t>(stride)));
    auto squares = [&](int x, V& b, V& g, V& r) {
      const bool last = x + 1 == width;
      const auto words = hn::GatherOffset(di, reinterpret_cast<const int32_t*>(first),
                                          hn::Add(rowOffsets, hn::Set(di, 3 * x - (last ? 1 : 0))));
      const auto w = last ? hn::ShiftRight<8>(words) : words;
      const auto vb = hn::And(w, byte), vg = hn::And(hn::ShiftRight<8>(w), byte), vr = hn::And(hn::ShiftRight<16>(w), byte);
      b = hn::ConvertTo(d, hn::Mul(vb, vb));
      g = hn::ConvertTo(d, hn::Mul(vg, vg));
      r = hn::ConvertTo(d, hn::Mul(vr, vr));
    };
    int current = spans[0].first;
    V a[3] = {hn::Zero(d), hn::Zero(d), hn::Zero(d)};
    for (int x = 0; x < width; ++x) {
      const AreaSpan& s = spans[x];
      if (s.first != current) {
        for (size_t c = 0; c < 3; ++c) {
          hn::StoreU(a[c], d, sums.data() + (static_cast<size_t>(current) * 3 + c) * lanes);
          a[c] = hn::LoadU(d, sums.data() + (static_cast<size_t>(s.first) * 3 + c) * lanes);
        }
        current = s.first;
      }
      V sq[3];
      squares(x, sq[0], sq[1], sq[2]);
      if (s.weightNext == 0 && s.weightFirst == 1.0f) {
        for (size_t c = 0; c < 3; ++c) a[c] = hn::Add(a[c], sq[c]);
        continue;
      }
      const V wFirst = hn::Set(d, s.weightFirst);
      for (size_t c = 0; c < 3; ++c) a[c] = hn::Add(a[c], hn::Mul(sq[c], wFirst));
      if (s.weightNext > 0) {
        const V wNext = hn::Set(d, s.weightNext);
        for (size_t c = 0; c < 3; ++c) {
          float* next = sums.data() + ((static_cast<size_t>(current) + 1) * 3 + c) * lanes;
          hn::StoreU(hn::Add(hn::LoadU(d, next), hn::Mul(sq[c], wNext)), d, next);
        }
      }
    }
    for (size_t c = 0; c < 3; ++c) hn::StoreU(a[c], d, sums.data() + (static_cast<size_t>(current) * 3 + c) * lanes);
    for (size_t k = 0; k < lanes && block + k < static_cast<size_t>(kAreaLaneRows); ++k)
      for (size_t i = 0; i < values; ++i) out[block + k][i] = sums[i * lanes + k];
  }
}

void StoreAreaRootsImpl(const float* HWY_RESTRICT sums, size_t n, uint8_t* HWY_RESTRICT out) {
  using D = hn::ScalableTag<float>;
  const D d;
  const hn::RebindToSigned<D> di;
  const hn::Rebind<uint8_t, D> d8;
  const size_t lanes = hn::Lanes(d);
  const auto zero = hn::Zero(d), top = hn::Set(d, 65280.0f), most = hn::Set(d, 255.0f);
  // The root of a whole number up to 65280 is never within float's rounding of a half, so the
  // single-precision root rounds as the exact one does.
  auto root = [&](hn::Vec<D> v) {
    const auto k = hn::Min(hn::Max(hn::Round(v), zero), top);
    return hn::DemoteTo(d8, hn::ConvertTo(di, hn::Min(hn::Round(hn::Sqrt(k)), most)));
  };
  size_t i = 0;
  for (; i + lanes <= n; i += lanes) hn::StoreU(root(hn::LoadU(d, sums + i)), d8, out + i);
  if (i < n) {
    HWY_ALIGN float rest[hn::MaxLanes(d)] = {};
    HWY_ALIGN uint8_t bytes[hn::MaxLanes(d)] = {};
    std::copy(sums + i, sums + n, rest);
    hn::StoreU(root(hn::LoadU(d, rest)), d8, bytes);
    std::copy(bytes, bytes + (n - i), out + i);
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace kv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace kv {

HWY_EXPORT(AccumulateLaneRowsImpl);
HWY_EXPORT(StoreAreaRootsImpl);

void StoreAreaRoots(const float* sums, size_t n, uint8_t* out) { HWY_DYNAMIC_DISPATCH(StoreAreaRootsImpl)(sums, n, out); }

void AccumulateLaneRows(const uint8_t* first, size_t stride, int width, const AreaSpan* spans, int columns,
                        float* const* out) {
  HWY_DYNAMIC_DISPATCH(AccumulateLaneRowsImpl)(first, stride, width, spans, columns, out);
}

}  // namespace kv
#endif  // HWY_ONCE
