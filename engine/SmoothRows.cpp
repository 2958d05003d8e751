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

void LumaRowImpl(const uint8_t* HWY_RESTRICT pixels, int width, float* HWY_RESTRICT luma) {
  const D d;
  const hn::Rebind<uint8_t, D> d8;
  const hn::Rebind<int32_t, D> d32;
  const int lanes = static_cast<int>(hn::Lanes(d));
  int x = 0;
  for (; x + lanes <= width; x += lanes) {
    hn::Vec<decltype(d8)> b, g, r;
    hn::LoadInterleaved3(d8, pixels + 3 * x, b, g, r);
    auto f = [&](hn::Vec<decltype(d8)> v) { return hn::ConvertTo(d, hn::PromoteTo(d32, v)); };
    const V y = hn::Add(hn::Add(hn::Mul(hn::Set(d, 0.299f), f(r)), hn::Mul(hn::Set(d, 0.587f), f(g))),
                        hn::Mul(hn::Set(d, 0.114f), f(b)));
    hn::StoreU(y, d, luma + x);
  }
  for (; x < width; ++x) {
    const uint8_t* p = pixels + 3 * x;
    luma[x] = 0.299f * p[2] + 0.587f * p[1] + 0.114f * p[0];
  }
}

void SurfaceStrengthRowImpl(const float* HWY_RESTRICT luma, int width, float z, float* HWY_RESTRICT strength) {
  const D d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  int x = 0;
  for (; x + lanes <= width; x += lanes) {
    const V l = hn::LoadU(d, luma + x);
    const V falling = hn::Div(hn::Mul(hn::Sub(hn::Set(d, 255.0f), l), hn::Set(d, z)), hn::Set(d, 100.0f));
    const V e = hn::IfThenElse(hn::Gt(l, hn::Set(d, 155.0f)), falling, hn::Set(d, z));
    hn::StoreInterleaved3(e, e, e, d, strength + 3 * x);
  }
  for (; x < width; ++x) {
    const float l = luma[x];
    strength[3 * x] = strength[3 * x + 1] = strength[3 * x + 2] = l > 155 ? (255 - l) * z / 100 : z;
  }
}

int DespeckleCandidatesImpl(const float* HWY_RESTRICT up, const float* HWY_RESTRICT mid, const float* HWY_RESTRICT down,
                            int width, int* HWY_RESTRICT xs, float* HWY_RESTRICT targets) {
  const D d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  int count = 0;
  // No value is NaN, so the order of the comparisons does not matter.
  auto one = [&](int x) {
    const float mn = std::min({up[x - 1], up[x], up[x + 1], mid[x - 1], mid[x + 1], down[x - 1], down[x], down[x + 1]});
    const float mx = std::max({up[x - 1], up[x], up[x + 1], mid[x - 1], mid[x + 1], down[x - 1], down[x], down[x + 1]});
    const float lc = mid[x];
    if (lc > mx + 5) xs[count] = x, targets[count++] = mx;
    else if (lc < mn - 5) xs[count] = x, targets[count++] = mn;
  };
  int x = 1;
  for (; x + lanes <= width - 1; x += lanes) {
    const V a0 = hn::LoadU(d, up + x - 1), a1 = hn::LoadU(d, up + x), a2 = hn::LoadU(d, up + x + 1);
    const V m0 = hn::LoadU(d, mid + x - 1), lc = hn::LoadU(d, mid + x), m2 = hn::LoadU(d, mid + x + 1);
    const V c0 = hn::LoadU(d, down + x - 1), c1 = hn::LoadU(d, down + x), c2 = hn::LoadU(d, down + x + 1);
    const V mn = hn::Min(hn::Min(hn::Min(a0, a1), hn::Min(a2, m0)), hn::Min(hn::Min(m2, c0), hn::Min(c1, c2)));
    const V mx = hn::Max(hn::Max(hn::Max(a0, a1), hn::Max(a2, m0)), hn::Max(hn::Max(m2, c0), hn::Max(c1, c2)));
    const auto outside = hn::Or(hn::Gt(lc, hn::Add(mx, hn::Set(d, 5.0f))), hn::Lt(lc, hn::Sub(mn, hn::Set(d, 5.0f))));
    if (hn::AllFalse(d, outside)) continue;
    for (int k = 0; k < lanes; ++k) one(x + k);
  }
  for (; x < width - 1; ++x) one(x);
  return count;
}

void BoxMeanRowImpl(const uint8_t* HWY_RESTRICT a, const uint8_t* HWY_RESTRICT b, const uint8_t* HWY_RESTRICT c, int width,
                    uint8_t* HWY_RESTRICT out) {
  const int n = 3 * width;
  auto column = [&](int i) { return a[i] + b[i] + c[i]; };
  // (2 s + 9) / 18 for a sum s of nine bytes; the quotient of 2 s + 9 <= 4599 by 18 is its
  // product with 3641 shifted right by 16 (checked for every value).
  auto edge = [&](int x) {
    const int left = 3 * std::max(x - 1, 0), right = 3 * std::min(x + 1, width - 1);
    for (int k = 0; k < 3; ++k) out[3 * x + k] = static_cast<uint8_t>((2 * (column(left + k) + column(3 * x + k) + column(right + k)) + 9) / 18);
  };
  const hn::ScalableTag<uint16_t> d16;
  const hn::Rebind<uint8_t, decltype(d16)> d8;
  const int lanes = static_cast<int>(hn::Lanes(d16));
  edge(0);
  if (width > 1) edge(width - 1);
  if (n - 6 < lanes) {
    for (int x = 1; x < width - 1; ++x) edge(x);
    return;
  }
  auto load = [&](const uint8_t* p) { return hn::PromoteTo(d16, hn::LoadU(d8, p)); };
  auto sum3 = [&](int i) { return hn::Add(hn::Add(load(a + i), load(b + i)), load(c + i)); };
  for (int i = 3;; i += lanes) {
    // The last vector ends at n - 3, overlapping the one before with the same values.
    const int at = std::min(i, n - 3 - lanes);
    const auto s = hn::Add(hn::Add(sum3(at - 3), sum3(at)), sum3(at + 3));
    const auto q = hn::MulHigh(hn::Add(hn::Add(s, s), hn::Set(d16, uint16_t{9})), hn::Set(d16, uint16_t{3641}));
    hn::StoreU(hn::DemoteTo(d8, hn::BitCast(hn::RebindToSigned<decltype(d16)>(), q)), d8, out + at);
    if (at == n - 3 - lanes) break;
  }
}

void LerpRowImpl(const float* HWY_RESTRICT top, const float* HWY_RESTRICT bottom, float f, int n, float* HWY_RESTRICT out) {
  const D d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  const float g = 1 - f;
  const V vf = hn::Set(d, f), vg = hn::Set(d, g);
  int i = 0;
  for (; i + lanes <= n; i += lanes)
    hn::StoreU(hn::Add(hn::Mul(hn::LoadU(d, top + i), vg), hn::Mul(hn::LoadU(d, bottom + i), vf)), d, out + i);
  for (; i < n; ++i) out[i] = top[i] * g + bottom[i] * f;
}

void SmoothnessRowImpl(const float* HWY_RESTRICT top, const float* HWY_RESTRICT bottom, float f, int n, float* HWY_RESTRICT out) {
  const D d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  const float g = 1 - f;
  const V vf = hn::Set(d, f), vg = hn::Set(d, g);
  int i = 0;
  for (; i + lanes <= n; i += lanes) {
    const V c = hn::Add(hn::Mul(hn::LoadU(d, top + i), vg), hn::Mul(hn::LoadU(d, bottom + i), vf));
    const V t = hn::Mul(hn::Sub(hn::Set(d, 1.0f), hn::Div(c, hn::Set(d, 255.0f))), hn::Set(d, 1.1f));
    // No value is NaN: Min is std::min.
    hn::StoreU(hn::Min(hn::Mul(t, t), hn::Set(d, 1.0f)), d, out + i);
  }
  for (; i < n; ++i) {
    const float c = top[i] * g + bottom[i] * f;
    const float t = (1 - c / 255) * 1.1f;
    out[i] = std::min(1.0f, t * t);
  }
}

void InterpolateRowImpl(const float* HWY_RESTRICT values, const RowTaps& t, int n, float* HWY_RESTRICT out) {
  const D d;
  const hn::RebindToSigned<D> di;
  const int lanes = static_cast<int>(hn::Lanes(d));
  int x = 0;
  for (; x + lanes <= n; x += lanes) {
    const auto ia = hn::LoadU(di, t.a + x), ib = hn::LoadU(di, t.b + x);
    V a, b;
#if HWY_TARGET != HWY_SCALAR
    // The taps rise with x and lie at most one value apart from each other: on a map at least
    // twice smaller, a vector's taps fall within one vector of values, loaded once and picked
    // by lane instead of gathered.
    const int lo = std::max(t.a[x] - 1, 0), hi = t.a[x + lanes - 1] + 1;
    if (hi - lo < lanes && lo + lanes <= t.size) {
      const V window = hn::LoadU(d, values + lo);
      const auto base = hn::Set(di, lo);
      a = hn::TableLookupLanes(window, hn::IndicesFromVec(d, hn::Sub(ia, base)));
      b = hn::TableLookupLanes(window, hn::IndicesFromVec(d, hn::Sub(ib, base)));
    } else
#endif
    {
      a = hn::GatherIndex(d, values, ia);
      b = hn::GatherIndex(d, values, ib);
    }
    hn::StoreU(hn::Add(hn::Mul(a, hn::LoadU(d, t.keep + x)), hn::Mul(b, hn::LoadU(d, t.f + x))), d, out + x);
  }
  for (; x < n; ++x) out[x] = values[t.a[x]] * t.keep[x] + values[t.b[x]] * t.f[x];
}

void HalveRowImpl(const uint8_t* HWY_RESTRICT a, const uint8_t* HWY_RESTRICT b, int n, uint8_t* HWY_RESTRICT out) {
  int x = 0;
#if HWY_TARGET != HWY_SCALAR
  const hn::ScalableTag<uint8_t> d8;
  const hn::Repartition<uint16_t, decltype(d8)> d16;
  const hn::RebindToSigned<decltype(d16)> di16;
  const hn::Rebind<uint8_t, decltype(d16)> dh;  // half as many bytes as d8
  const int half = static_cast<int>(hn::Lanes(d16));
  // Per channel the sums of neighbouring pixels of a vector, in 16 bits: the even bytes and the
  // odd ones of the widened pairs.
  const auto low = hn::Set(d16, 0xFF);
  auto pairs = [&](hn::Vec<decltype(d8)> v) {
    const auto w = hn::BitCast(d16, v);
    return hn::Add(hn::And(w, low), hn::ShiftRight<8>(w));
  };
  for (; x + half <= n; x += half) {
    hn::Vec<decltype(d8)> a0, a1, a2, b0, b1, b2;
    hn::LoadInterleaved3(d8, a + 6 * x, a0, a1, a2);
    hn::LoadInterleaved3(d8, b + 6 * x, b0, b1, b2);
    const auto two = hn::Set(d16, 2);
    auto mean = [&](hn::Vec<decltype(d8)> u, hn::Vec<decltype(d8)> v) {
      return hn::DemoteTo(dh, hn::BitCast(di16, hn::ShiftRight<2>(hn::Add(hn::Add(pairs(u), pairs(v)), two))));
    };
    hn::StoreInterleaved3(mean(a0, b0), mean(a1, b1), mean(a2, b2), dh, out + 3 * x);
  }
#endif
  for (; x < n; ++x)
    for (int c = 0; c < 3; ++c) out[3 * x + c] = static_cast<uint8_t>((a[6 * x + c] + a[6 * x + c + 3] + b[6 * x + c] + b[6 * x + c + 3] + 2) / 4);
}

void FloatsRowImpl(const uint8_t* HWY_RESTRICT bytes, int n, float* HWY_RESTRICT out) {
  const D d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  int x = 0;
  for (; x + lanes <= n; x += lanes) hn::StoreU(LoadBytes(bytes + x), d, out + x);
  for (; x < n; ++x) out[x] = bytes[x];
}

void RgbPlanesRowImpl(const uint8_t* HWY_RESTRICT pixels, int n, float* HWY_RESTRICT r, float* HWY_RESTRICT g,
                      float* HWY_RESTRICT b) {
  const D d;
  const hn::Rebind<uint8_t, D> d8;
  const hn::Rebind<int32_t, D> d32;
  const int lanes = static_cast<int>(hn::Lanes(d));
  int x = 0;
  for (; x + lanes <= n; x += lanes) {
    hn::Vec<decltype(d8)> vb, vg, vr;
    hn::LoadInterleaved3(d8, pixels + 3 * x, vb, vg, vr);
    auto f = [&](hn::Vec<decltype(d8)> v) { return hn::ConvertTo(d, hn::PromoteTo(d32, v)); };
    hn::StoreU(f(vr), d, r + x);
    hn::StoreU(f(vg), d, g + x);
    hn::StoreU(f(vb), d, b + x);
  }
  for (; x < n; ++x) r[x] = pixels[3 * x + 2], g[x] = pixels[3 * x + 1], b[x] = pixels[3 * x];
}

// The walk of one pixel, as each lane makes it: from the start level j down, the weight of the
// next finer level is w = (0.9 - s) 1.3 for the smoothness s so far; w <= 0 stops, w >= 1 moves
// the start to that level (j) with w = 1, and every level reached (down to k) blends its
// smoothness in: s = (1 - w) s + w s_n. The colour is then blended from level j down to k with
// those weights. After a move of the start to level n, s is s_n exactly ((1 - 1) s + 1 s_n), so
// the rest of the walk is the walk of a pixel that starts at n: the level a walk ends at (its
// last j) is known for every start from the finer starts. The start of a pixel is one above the
// end of the pixel before; that chain runs in plain code between the two vector passes.
void GradientWalkImpl(const GradientChunk& c, int& level, GradientLevels& range) {
  const D d;
  const hn::RebindToSigned<D> di;
  using VI = hn::Vec<decltype(di)>;
  const int lanes = static_cast<int>(hn::Lanes(d));
  const int L = c.levels;
  const size_t K = kGradientChunk;
  auto smooth = [&](int n, int i) { return hn::LoadU(d, c.smoothness + static_cast<size_t>(n) * K + static_cast<size_t>(i)); };
  auto weight = [&](V s) { return hn::Mul(hn::Sub(hn::Set(d, 0.9f), s), hn::Set(d, 1.3f)); };
  const hn::Rebind<uint8_t, D> d8;
  auto loadEnd = [&](int n, int i) { return hn::PromoteTo(di, hn::LoadU(d8, c.ends + static_cast<size_t>(n) * K + static_cast<size_t>(i))); };
  // 1. The end level for every start level.
  for (int i = 0; i < c.size; i += lanes) {
    hn::StoreU(hn::Zero(d8), d8, c.ends + i);
    VI links = hn::Set(di, std::min(1, L - 1));  // from the finest level the next starts one above
    for (int start = 1; start < L; ++start) {
      V s = smooth(start, i);
      auto going = hn::MaskFromVec(hn::VecFromMask(d, hn::Eq(s, s)));  // every lane
      auto moved = hn::Not(going);
      VI movedTo = hn::Set(di, start);
      for (int n = start - 1; n >= 0; --n) {
        const V w = weight(s);
        going = hn::And(going, hn::Gt(w, hn::Zero(d)));
        const auto full = hn::And(going, hn::Ge(w, hn::Set(d, 1.0f)));
        movedTo = hn::IfThenElse(hn::RebindMask(di, full), hn::Set(di, n), movedTo);
        moved = hn::Or(moved, full);
        going = hn::AndNot(full, going);
        if (hn::AllFalse(d, going)) break;
        s = hn::IfThenElse(going, hn::Add(hn::Mul(hn::Sub(hn::Set(d, 1.0f), w), s), hn::Mul(w, smooth(n, i))), s);
      }
      if (L <= 8) {
        // The next start after a move to level n is that of a pixel starting at n: its field.
        const VI fromMove = hn::And(hn::Shr(links, hn::ShiftLeft<2>(movedTo)), hn::Set(di, 15));
        const VI next = hn::IfThenElse(hn::RebindMask(di, moved), fromMove, hn::Set(di, std::min(start + 1, L - 1)));
        links = hn::Or(links, hn::ShiftLeftSame(next, 4 * start));
        continue;
      }
      VI end = hn::Set(di, start);
      for (int n = 0; n < start; ++n)
        end = hn::IfThenElse(hn::RebindMask(di, hn::And(moved, hn::RebindMask(d, hn::Eq(movedTo, hn::Set(di, n))))), loadEnd(n, i), end);
      hn::StoreU(hn::DemoteTo(d8, end), d8, c.ends + static_cast<size_t>(start) * K + static_cast<size_t>(i));
    }
    hn::StoreU(links, di, c.links + i);
  }
  // 2. The chain of starts: the next pixel starts one level above where this one ends, at most at
  // the coarsest. With up to eight levels each pixel's next start for every start of its own is
  // a 4-bit field of one word, and the chain is a shift and a mask per pixel.
  int j = level;
  if (L <= 8) {
    for (int i = 0; i < c.size; ++i) {
      c.starts[i] = j;
      j = static_cast<int>((static_cast<uint32_t>(c.links[i]) >> (4 * j)) & 15u);
    }
  } else {
    for (int i = 0; i < c.size; ++i) {
      c.starts[i] = j;
      j = std::min(L - 1, c.ends[static_cast<size_t>(j) * K + static_cast<size_t>(i)] + 1);
    }
  }
  level = j;
  // 3. The walk from the known start: per pixel the level the colour starts at (j, into
  // `starts`), the finest it blends in (k, into `links`), the weights and the smoothness.
  VI finest = hn::Set(di, L - 1), coarsest = hn::Zero(di);
  for (int i = 0; i < c.size; i += lanes) {
    const VI start = hn::LoadU(di, c.starts + i);
    V s = hn::Zero(d);
    for (int n = 0; n < L; ++n) s = hn::IfThenElse(hn::RebindMask(d, hn::Eq(start, hn::Set(di, n))), smooth(n, i), s);
    VI j = start, k = start;
    auto alive = hn::MaskFromVec(hn::VecFromMask(d, hn::Eq(s, s)));
    for (int n = L - 2; n >= 0; --n) {
      auto act = hn::And(alive, hn::RebindMask(d, hn::Lt(hn::Set(di, n), start)));
      if (hn::AllFalse(d, act)) continue;
      V w = weight(s);
      const auto stop = hn::AndNot(hn::Gt(w, hn::Zero(d)), act);
      alive = hn::AndNot(stop, alive);
      act = hn::AndNot(stop, act);
      const auto full = hn::And(act, hn::Ge(w, hn::Set(d, 1.0f)));
      w = hn::IfThenElse(full, hn::Set(d, 1.0f), w);
      j = hn::IfThenElse(hn::RebindMask(di, full), hn::Set(di, n), j);
      k = hn::IfThenElse(hn::RebindMask(di, act), hn::Set(di, n), k);
      hn::StoreU(w, d, c.weights + static_cast<size_t>(n) * K + static_cast<size_t>(i));
      s = hn::IfThenElse(act, hn::Add(hn::Mul(hn::Sub(hn::Set(d, 1.0f), w), s), hn::Mul(w, smooth(n, i))), s);
    }
    hn::StoreU(j, di, c.starts + i);
    hn::StoreU(k, di, c.links + i);
    hn::StoreU(s, d, c.walked + i);
    const auto valid = hn::RebindMask(di, hn::FirstN(d, static_cast<size_t>(c.size - i)));
    finest = hn::IfThenElse(valid, hn::Min(finest, k), finest);
    coarsest = hn::IfThenElse(valid, hn::Max(coarsest, j), coarsest);
  }
  HWY_ALIGN int32_t lanesOf[HWY_MAX_BYTES / sizeof(int32_t)];
  hn::Store(finest, di, lanesOf);
  range.finest = L - 1;
  for (int l = 0; l < lanes; ++l) range.finest = std::min(range.finest, static_cast<int>(lanesOf[l]));
  hn::Store(coarsest, di, lanesOf);
  range.coarsest = 0;
  for (int l = 0; l < lanes; ++l) range.coarsest = std::max(range.coarsest, static_cast<int>(lanesOf[l]));
}

// 4. The colour blended from level j down to k and the result.
int GradientResultImpl(const GradientChunk& c, const GradientLevels& range) {
  const D d;
  const hn::RebindToSigned<D> di;
  using VI = hn::Vec<decltype(di)>;
  const hn::Rebind<uint8_t, D> d8;
  const hn::Rebind<int32_t, D> d32;
  const int lanes = static_cast<int>(hn::Lanes(d));
  const size_t K = kGradientChunk;
  auto bytes = [&](hn::Vec<decltype(d8)> v) { return hn::ConvertTo(d, hn::PromoteTo(d32, v)); };
  int smoothed = 0;
  for (int i = 0; i < c.size; i += lanes) {
    const VI j = hn::LoadU(di, c.starts + i), k = hn::LoadU(di, c.links + i);
    const V s = hn::LoadU(d, c.walked + i);
    auto plane = [&](int n, int ch) {
      return hn::LoadU(d, c.colour + (static_cast<size_t>(n) * 3 + static_cast<size_t>(ch)) * K + static_cast<size_t>(i));
    };
    V C[3] = {hn::Zero(d), hn::Zero(d), hn::Zero(d)};
    for (int n = range.finest; n <= range.coarsest; ++n) {
      const auto at = hn::RebindMask(d, hn::Eq(j, hn::Set(di, n)));
      for (int ch = 0; ch < 3; ++ch) C[ch] = hn::IfThenElse(at, plane(n, ch), C[ch]);
    }
    for (int n = range.coarsest - 1; n >= range.finest; --n) {
      const VI vn = hn::Set(di, n);
      const auto blend = hn::RebindMask(d, hn::AndNot(hn::Lt(vn, k), hn::Lt(vn, j)));
      if (hn::AllFalse(d, blend)) continue;
      const V w = hn::LoadU(d, c.weights + static_cast<size_t>(n) * K + static_cast<size_t>(i));
      for (int ch = 0; ch < 3; ++ch)
        C[ch] = hn::IfThenElse(blend, hn::Add(hn::Mul(C[ch], hn::Sub(hn::Set(d, 1.0f), w)), hn::Mul(w, plane(n, ch))), C[ch]);
    }
    const V lc = hn::Add(hn::Add(hn::Mul(hn::Set(d, 0.299f), C[0]), hn::Mul(hn::Set(d, 0.587f), C[1])), hn::Mul(hn::Set(d, 0.114f), C[2]));
    // RoundToByte of the luma: the tone.
    const V rounded = hn::Sub(hn::Add(lc, hn::Set(d, 8388608.0f)), hn::Set(d, 8388608.0f));
    const V toneF = hn::IfThenElse(hn::Gt(lc, hn::Zero(d)), hn::IfThenElse(hn::Ge(lc, hn::Set(d, 255.0f)), hn::Set(d, 255.0f), rounded),
                                   hn::Zero(d));
    const VI tone = hn::ConvertTo(di, toneF);
    hn::Vec<decltype(d8)> pb, pg, pr;
    hn::LoadInterleaved3(d8, c.pixels + 3 * i, pb, pg, pr);
    const V r = bytes(pr), g = bytes(pg), b = bytes(pb);
    const V luma = hn::Add(hn::Add(hn::Mul(hn::Set(d, 0.299f), r), hn::Mul(hn::Set(d, 0.587f), g)), hn::Mul(hn::Set(d, 0.114f), b));
    const V dist = hn::Mul(hn::Abs(hn::Sub(luma, lc)), hn::GatherIndex(d, c.tolerance, tone));
    const auto near = hn::And(hn::Lt(dist, hn::Set(d, 1.0f)), hn::FirstN(d, static_cast<size_t>(c.size - i)));
    // No value is NaN: Min is std::min.
    const V w = hn::Min(hn::Mul(hn::Mul(hn::Sub(hn::Set(d, 1.0f), dist), s), hn::GatherIndex(d, c.gain, tone)), hn::Set(d, 1.0f));
    const V keep = hn::Sub(hn::Set(d, 1.0f), w);
    hn::StoreInterleaved3(hn::Add(hn::Mul(r, keep), hn::Mul(w, C[0])), hn::Add(hn::Mul(g, keep), hn::Mul(w, C[1])),
                          hn::Add(hn::Mul(b, keep), hn::Mul(w, C[2])), d, c.mixed + 3 * i);
    hn::StoreU(hn::DemoteTo(d8, hn::IfThenElseZero(hn::RebindMask(di, near), hn::Set(di, 1))), d8, c.smoothed + i);
    smoothed += static_cast<int>(hn::CountTrue(d, near));
  }
  return smoothed;
}

void DitherRowImpl(const float* HWY_RESTRICT mixed, const uint8_t* HWY_RESTRICT smoothed, int width, int index,
                   const float* HWY_RESTRICT dither, int period, int32_t* HWY_RESTRICT indices, uint8_t* HWY_RESTRICT out) {
  if (static_cast<int64_t>(index) + 3 * static_cast<int64_t>(width) < 2 * static_cast<int64_t>(period)) {
    // The running index without its wrap (one addition per pixel, no branch), then the wrap, at
    // most one subtraction, lane by lane.
    for (int x = 0; x < width; ++x) indices[x] = smoothed[x] ? 3 : 0;
    for (int x = 0; x < width; ++x) indices[x] = index += indices[x];
    for (int x = 0; x < width; ++x) indices[x] -= indices[x] >= period ? period : 0;
  } else {
    for (int x = 0; x < width; ++x) {
      index += smoothed[x] ? 3 : 0;
      index -= index >= period ? period : 0;
      indices[x] = index;
    }
  }
  const D d;
  const hn::RebindToSigned<D> di;
  const hn::Rebind<uint8_t, D> d8;
  const int lanes = static_cast<int>(hn::Lanes(d));
  auto toByte = [&](V v) {
    const V rounded = hn::Sub(hn::Add(v, hn::Set(d, 8388608.0f)), hn::Set(d, 8388608.0f));
    const V byte = hn::IfThenElse(hn::Gt(v, hn::Zero(d)), hn::IfThenElse(hn::Ge(v, hn::Set(d, 255.0f)), hn::Set(d, 255.0f), rounded),
                                  hn::Zero(d));
    return hn::DemoteTo(d8, hn::ConvertTo(di, byte));
  };
  int x = 0;
  for (; x + lanes <= width; x += lanes) {
    const auto on = hn::Ne(hn::LoadU(d8, smoothed + x), hn::Zero(d8));
    if (hn::AllFalse(d8, on)) continue;
    const auto at = hn::LoadU(di, indices + x);
    V r, g, b;
    hn::LoadInterleaved3(d, mixed + 3 * x, r, g, b);
    hn::Vec<decltype(d8)> ob, og, orr;
    hn::LoadInterleaved3(d8, out + 3 * x, ob, og, orr);
    const auto nr = toByte(hn::Add(r, hn::GatherIndex(d, dither, at)));
    const auto ng = toByte(hn::Add(g, hn::GatherIndex(d, dither + 1, at)));
    const auto nb = toByte(hn::Add(b, hn::GatherIndex(d, dither + 2, at)));
    hn::StoreInterleaved3(hn::IfThenElse(on, nb, ob), hn::IfThenElse(on, ng, og), hn::IfThenElse(on, nr, orr), d8, out + 3 * x);
  }
  for (; x < width; ++x) {
    if (!smoothed[x]) continue;
    const size_t i = static_cast<size_t>(indices[x]);
    for (int c = 0; c < 3; ++c) {
      const float v = mixed[3 * x + c] + dither[i + static_cast<size_t>(c)];
      out[3 * x + 2 - c] = !(v > 0.0f) ? 0 : v >= 255.0f ? 255 : static_cast<uint8_t>((v + 8388608.0f) - 8388608.0f);
    }
  }
}

int64_t SmoothRowsTargetImpl() { return HWY_TARGET; }

}  // namespace HWY_NAMESPACE
}  // namespace kv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace kv {

HWY_EXPORT(FilterSurfaceRowImpl);
HWY_EXPORT(SmoothRowsTargetImpl);
HWY_EXPORT(LumaRowImpl);
HWY_EXPORT(SurfaceStrengthRowImpl);
HWY_EXPORT(DespeckleCandidatesImpl);
HWY_EXPORT(BoxMeanRowImpl);
HWY_EXPORT(LerpRowImpl);
HWY_EXPORT(SmoothnessRowImpl);
HWY_EXPORT(RgbPlanesRowImpl);
HWY_EXPORT(InterpolateRowImpl);
HWY_EXPORT(FloatsRowImpl);
HWY_EXPORT(HalveRowImpl);
HWY_EXPORT(DitherRowImpl);
HWY_EXPORT(GradientWalkImpl);
HWY_EXPORT(GradientResultImpl);

void LerpRow(const float* top, const float* bottom, float f, int n, float* out) {
  HWY_DYNAMIC_DISPATCH(LerpRowImpl)(top, bottom, f, n, out);
}

void SmoothnessRow(const float* top, const float* bottom, float f, int n, float* out) {
  HWY_DYNAMIC_DISPATCH(SmoothnessRowImpl)(top, bottom, f, n, out);
}

void InterpolateRow(const float* values, const RowTaps& taps, int n, float* out) {
  HWY_DYNAMIC_DISPATCH(InterpolateRowImpl)(values, taps, n, out);
}

void DitherRow(const float* mixed, const uint8_t* smoothed, int width, int index, const float* dither, int period,
               int32_t* indices, uint8_t* out) {
  HWY_DYNAMIC_DISPATCH(DitherRowImpl)(mixed, smoothed, width, index, dither, period, indices, out);
}

void HalveRow(const uint8_t* a, const uint8_t* b, int n, uint8_t* out) { HWY_DYNAMIC_DISPATCH(HalveRowImpl)(a, b, n, out); }

void FloatsRow(const uint8_t* bytes, int n, float* out) { HWY_DYNAMIC_DISPATCH(FloatsRowImpl)(bytes, n, out); }

void RgbPlanesRow(const uint8_t* pixels, int n, float* r, float* g, float* b) {
  HWY_DYNAMIC_DISPATCH(RgbPlanesRowImpl)(pixels, n, r, g, b);
}

void GradientWalk(const GradientChunk& chunk, int& level, GradientLevels& range) {
  HWY_DYNAMIC_DISPATCH(GradientWalkImpl)(chunk, level, range);
}

int GradientResult(const GradientChunk& chunk, const GradientLevels& range) {
  return HWY_DYNAMIC_DISPATCH(GradientResultImpl)(chunk, range);
}

void LumaRow(const uint8_t* pixels, int width, float* luma) { HWY_DYNAMIC_DISPATCH(LumaRowImpl)(pixels, width, luma); }

void SurfaceStrengthRow(const float* luma, int width, float z, float* strength) {
  HWY_DYNAMIC_DISPATCH(SurfaceStrengthRowImpl)(luma, width, z, strength);
}

int DespeckleCandidates(const float* up, const float* mid, const float* down, int width, int* xs, float* targets) {
  return HWY_DYNAMIC_DISPATCH(DespeckleCandidatesImpl)(up, mid, down, width, xs, targets);
}

void BoxMeanRow(const uint8_t* above, const uint8_t* at, const uint8_t* below, int width, uint8_t* out) {
  HWY_DYNAMIC_DISPATCH(BoxMeanRowImpl)(above, at, below, width, out);
}

void FilterSurfaceRow(const SurfaceFilterRows& rows, int begin, int end, uint8_t* out) {
  if (end > begin) HWY_DYNAMIC_DISPATCH(FilterSurfaceRowImpl)(rows, begin, end, out);
}

const char* SmoothRowsTarget() { return hwy::TargetName(HWY_DYNAMIC_DISPATCH(SmoothRowsTargetImpl)()); }

}  // namespace kv
#endif  // HWY_ONCE
