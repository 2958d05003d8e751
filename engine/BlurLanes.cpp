// Compiled once per instruction set (Highway's foreach_target) with floating-point contraction
// off (engine/CMakeLists.txt): the recursion's products and sums stay apart as in the one-line
// form; the only fused operations are the explicit ones of the quotient below.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/BlurLanes.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/cache_control.h"
#include "hwy/highway.h"

#if HWY_ARCH_X86
#include <emmintrin.h>
#endif

#include <algorithm>

#include "base/FastRound.h"
#include "engine/BlurLanes.h"

HWY_BEFORE_NAMESPACE();
namespace kv {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;
using D = hn::ScalableTag<float>;
using V = hn::Vec<D>;
constexpr size_t kGroups = kBlurLanes / hn::MaxLanes(D());

struct Terms {
  V b0, b1, b2, b3, B, inverse;
  explicit Terms(const BlurTerms& k)
      : b0(hn::Set(D(), k.b0)), b1(hn::Set(D(), k.b1)), b2(hn::Set(D(), k.b2)), b3(hn::Set(D(), k.b3)), B(hn::Set(D(), k.B)),
        inverse(hn::Set(D(), 1.0f / k.b0)) {}

  // The rounded quotient a / b0. With fused multiply-adds: from the product with the rounded
  // inverse y, two corrections q + (a - q b0) y, each remainder exact in a fused operation; the
  // first brings q within an ulp of a / b0, and from there the second gives the rounded quotient
  // (Markstein). The remainders must not come near the subnormal range: for lanes with
  // 0 < |a| < 2^-60 the vector divides.
  V Quotient(V a) const {
#if HWY_NATIVE_FMA
    const D d;
    const auto usual = hn::Or(hn::Eq(a, hn::Zero(d)), hn::Ge(hn::Abs(a), hn::Set(d, 0x1.0p-60f)));
    if (hn::AllTrue(d, usual)) {
      const V q0 = hn::Mul(a, inverse);
      const V q1 = hn::MulAdd(hn::NegMulAdd(q0, b0, a), inverse, q0);
      return hn::MulAdd(hn::NegMulAdd(q1, b0, a), inverse, q1);
    }
#endif
    return hn::Div(a, b0);
  }
  // B x + (b1 h1 + b2 h2 + b3 h3) / b0, as the one-line form evaluates it.
  V Step(V x, V h1, V h2, V h3) const {
    return hn::Add(hn::Mul(B, x), Quotient(hn::Add(hn::Add(hn::Mul(b1, h1), hn::Mul(b2, h2)), hn::Mul(b3, h3))));
  }
};

HWY_INLINE V LoadBytes(const uint8_t* p) {
  const D d;
  return hn::ConvertTo(d, hn::PromoteTo(hn::Rebind<int32_t, D>(), hn::LoadU(hn::Rebind<uint8_t, D>(), p)));
}

// The recursion's last three values for each of G groups of lanes; the groups advance together,
// so that their independent chains of operations overlap.
template <size_t G>
struct HistoryOf {
  V h1[G], h2[G], h3[G];
  // Group g as if sample x had always come before.
  HWY_INLINE void Settle(size_t g, V x) { h1[g] = h2[g] = h3[g] = x; }
  // Every group from the row of samples at `lanes`.
  HWY_INLINE void SettleAll(const float* lanes) {
    for (size_t g = 0; g < G; ++g) Settle(g, hn::LoadU(D(), lanes + g * hn::Lanes(D())));
  }
  // Group g's next value for sample x, which takes its place in the history.
  HWY_INLINE V Advance(const Terms& t, size_t g, V x) {
    const V v = t.Step(x, h1[g], h2[g], h3[g]);
    h3[g] = h2[g], h2[g] = h1[g], h1[g] = v;
    return v;
  }
};
using History = HistoryOf<kGroups>;

// RoundToByte: 0 for anything not above 0 (NaN too), 255 from 255 on, else to nearest with
// halves to even.
HWY_INLINE void StoreBytes(V v, uint8_t* p) {
  const D d;
  const V rounded = hn::Sub(hn::Add(v, hn::Set(d, 8388608.0f)), hn::Set(d, 8388608.0f));
  const V byte = hn::IfThenElse(hn::Gt(v, hn::Zero(d)), hn::IfThenElse(hn::Ge(v, hn::Set(d, 255.0f)), hn::Set(d, 255.0f), rounded),
                                hn::Zero(d));
  const hn::Rebind<uint8_t, D> d8;
  hn::StoreU(hn::DemoteTo(d8, hn::ConvertTo(hn::Rebind<int32_t, D>(), byte)), d8, p);
}

#if HWY_ARCH_X86
// Transposes 16 x 16 bytes in place: four rounds of interleaving pairs of rows, the low halves
// to the first eight, the high halves to the last eight, leave column c in row bitreverse(c).
HWY_INLINE void Transpose16(__m128i r[16]) {
  static constexpr int kReversed[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  __m128i t[16];
  for (int k = 0; k < 8; ++k) t[k] = _mm_unpacklo_epi8(r[2 * k], r[2 * k + 1]), t[k + 8] = _mm_unpackhi_epi8(r[2 * k], r[2 * k + 1]);
  for (int k = 0; k < 8; ++k) r[k] = _mm_unpacklo_epi16(t[2 * k], t[2 * k + 1]), r[k + 8] = _mm_unpackhi_epi16(t[2 * k], t[2 * k + 1]);
  for (int k = 0; k < 8; ++k) t[k] = _mm_unpacklo_epi32(r[2 * k], r[2 * k + 1]), t[k + 8] = _mm_unpackhi_epi32(r[2 * k], r[2 * k + 1]);
  for (int k = 0; k < 8; ++k) r[k] = _mm_unpacklo_epi64(t[2 * k], t[2 * k + 1]), r[k + 8] = _mm_unpackhi_epi64(t[2 * k], t[2 * k + 1]);
  for (int k = 0; k < 16; ++k) t[k] = r[kReversed[k]];
  for (int k = 0; k < 16; ++k) r[k] = t[k];
}

// The 16 pixels from pixel i of a block's rows into the lanes of 16 samples kBlurLanes floats
// apart from `samples`: 16 x 16 tiles of bytes (16 rows, 16 byte columns) transposed, each byte
// column widened to floats a vector at a time.
HWY_INLINE void TileToLanes(const uint8_t* block, size_t stride, int channels, int rows, int i, float* samples) {
  const D d;
  const int N = static_cast<int>(hn::Lanes(d));
  alignas(16) uint8_t tile[16][16];
  for (int t = 0; t < channels; ++t)
    for (int g = 0; g < rows; g += 16) {
      const size_t at = static_cast<size_t>(i * channels + 16 * t);
      __m128i v[16];
      for (int r = 0; r < 16; ++r) v[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + stride * static_cast<size_t>(g + r) + at));
      Transpose16(v);
      for (int q = 0; q < 16; ++q) _mm_store_si128(reinterpret_cast<__m128i*>(tile[q]), v[q]);
      for (int q = 0; q < 16; ++q) {
        const int p = 16 * t + q;
        float* lane = samples + static_cast<size_t>(p / channels) * kBlurLanes + static_cast<size_t>(p % channels * rows + g);
        for (int k = 0; k < 16; k += N) hn::StoreU(LoadBytes(tile[q] + k), d, lane + k);
      }
    }
}

// The way back: the lanes of 16 samples rounded as RoundToByte does, then the tiles transposed
// into the 16 pixels from pixel i of the rows.
HWY_INLINE void LanesToTile(const float* samples, int channels, int rows, uint8_t* block, size_t stride, int i) {
  const D d;
  const int N = static_cast<int>(hn::Lanes(d));
  const int used = rows * channels;  // a multiple of 16
  alignas(16) uint8_t rounded[16][kBlurLanes];
  for (int s = 0; s < 16; ++s) {
    const float* sample = samples + static_cast<size_t>(s) * kBlurLanes;
    for (int k = 0; k < used; k += N) StoreBytes(hn::LoadU(d, sample + k), rounded[s] + k);
  }
  for (int t = 0; t < channels; ++t)
    for (int g = 0; g < rows; g += 16) {
      __m128i v[16];
      for (int q = 0; q < 16; ++q) {
        const int p = 16 * t + q;
        v[q] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rounded[p / channels] + p % channels * rows + g));
      }
      Transpose16(v);
      const size_t at = static_cast<size_t>(i * channels + 16 * t);
      for (int r = 0; r < 16; ++r) _mm_storeu_si128(reinterpret_cast<__m128i*>(block + stride * static_cast<size_t>(g + r) + at), v[r]);
    }
}
#endif

}  // namespace

// All groups of lanes advance together sample by sample, so that their independent chains of
// operations overlap.
void RecurseLanesImpl(float* HWY_RESTRICT samples, int n, int total, const float* HWY_RESTRICT tail, const BlurTerms& k) {
  const D d;
  const Terms t(k);
  const size_t N = hn::Lanes(d);
  History h;
  V last[kGroups];
  h.SettleAll(samples);
  for (size_t g = 0; g < kGroups; ++g) last[g] = hn::LoadU(d, tail + g * N);
  for (int i = 0; i < total; ++i) {
    float* w = samples + static_cast<size_t>(i) * kBlurLanes;
    for (size_t g = 0; g < kGroups; ++g) hn::StoreU(h.Advance(t, g, i < n ? hn::LoadU(d, w + g * N) : last[g]), d, w + g * N);
  }
  h.SettleAll(samples + static_cast<size_t>(total - 1) * kBlurLanes);
  for (int i = total - 1; i >= 0; --i) {
    float* w = samples + static_cast<size_t>(i) * kBlurLanes;
    for (size_t g = 0; g < kGroups; ++g) hn::StoreU(h.Advance(t, g, hn::LoadU(d, w + g * N)), d, w + g * N);
  }
}

// The columns of one part of a block, G groups of lanes wide.
template <size_t G>
HWY_INLINE void BlurColumnsPart(const uint8_t* source, size_t sourceStride, uint8_t* out, size_t outStride, int n, int total,
                                float* HWY_RESTRICT work, const Terms& t) {
  const D d;
  const size_t N = hn::Lanes(d);
  const size_t stride = G * N;
  auto at = [&](int row) { return source + sourceStride * static_cast<size_t>(row); };
  HistoryOf<G> h;
  for (size_t g = 0; g < G; ++g) h.Settle(g, LoadBytes(at(0) + g * N));
  for (int i = 0; i < total; ++i) {
    const uint8_t* src = at(std::min(i, n - 1));
    // The rows lie far apart: asked for a few rows ahead, they are there when needed.
    const uint8_t* ahead = at(std::min(i + 8, n - 1));
    hwy::Prefetch(ahead);
    hwy::Prefetch(ahead + stride - 1);
    float* w = work + static_cast<size_t>(i) * stride;
    for (size_t g = 0; g < G; ++g) hn::StoreU(h.Advance(t, g, LoadBytes(src + g * N)), d, w + g * N);
  }
  h.SettleAll(work + static_cast<size_t>(total - 1) * stride);
  // The samples past the end only settle the recursion; from n - 1 on each result is stored.
  // Every group's step is made before any store, so that the groups' chains overlap.
  for (int i = total - 1; i >= 0; --i) {
    const float* w = work + static_cast<size_t>(i) * stride;
    for (size_t g = 0; g < G; ++g) h.Advance(t, g, hn::LoadU(d, w + g * N));
    if (i < n) {
      uint8_t* row = out + outStride * static_cast<size_t>(i);
      for (size_t g = 0; g < G; ++g) StoreBytes(h.h1[g], row + g * N);
    }
  }
}

void BlurByteColumnsImpl(const uint8_t* source, size_t sourceStride, uint8_t* out, size_t outStride, int n, int total,
                         float* HWY_RESTRICT work, const BlurTerms& k) {
  const Terms t(k);
  // Two parts: a part's forward samples of a 4000-row column then stay in the core's cache, and
  // each part still has enough groups to keep the recursion's chains overlapping.
  constexpr size_t kParts = 2;
  static_assert(kGroups % kParts == 0);
  constexpr size_t G = kGroups / kParts;
  const size_t partBytes = G * hn::Lanes(D());
  for (size_t p = 0; p < kParts; ++p)
    BlurColumnsPart<G>(source + p * partBytes, sourceStride, out + p * partBytes, outStride, n, total, work, t);
}


// The row pass over a block: forward, the tiles of 16 pixels widened into lanes just before the
// recursion reads them; backward, the results of 16 pixels gathered and rounded into a tile as soon
// as they are made. The samples pass through `work` once each way instead of four times.
bool BlurByteRowsImpl(const uint8_t* in, size_t inStride, uint8_t* out, size_t outStride, int channels, int rows, int n,
                      int total, float* HWY_RESTRICT work, const BlurTerms& k) {
#if HWY_ARCH_X86
  const D d;
  const size_t N = hn::Lanes(d);
  if (rows % 16 != 0 || N > 16 || rows * channels > kBlurLanes || n < 1) return false;
  const Terms t(k);
  // All groups of lanes advance together, in registers; the lanes a block does not use hold 0.
  alignas(64) float stage[16][kBlurLanes] = {};
  auto fill = [&](int i0, int count) {
    if (count == 16) return TileToLanes(in, inStride, channels, rows, i0, &stage[0][0]);
    for (int s = 0; s < count; ++s)
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < channels; ++c)
          stage[s][c * rows + r] = in[inStride * static_cast<size_t>(r) + static_cast<size_t>((i0 + s) * channels + c)];
  };
  History h;
  int i0 = 0, count = 0;
  for (; i0 < n; i0 += 16) {
    count = std::min(16, n - i0);
    fill(i0, count);
    if (i0 == 0) h.SettleAll(stage[0]);
    for (int s = 0; s < count; ++s) {
      float* w = work + static_cast<size_t>(i0 + s) * kBlurLanes;
      for (size_t g = 0; g < kGroups; ++g) hn::StoreU(h.Advance(t, g, hn::Load(d, stage[s] + g * N)), d, w + g * N);
    }
  }
  // The samples past the end repeat the last one, so that the backward pass starts settled.
  const float* last = stage[count - 1];
  for (int i = n; i < total; ++i) {
    float* w = work + static_cast<size_t>(i) * kBlurLanes;
    for (size_t g = 0; g < kGroups; ++g) hn::StoreU(h.Advance(t, g, hn::Load(d, last + g * N)), d, w + g * N);
  }
  h.SettleAll(work + static_cast<size_t>(total - 1) * kBlurLanes);
  for (int i = total - 1; i >= 0; --i) {
    const float* w = work + static_cast<size_t>(i) * kBlurLanes;
    for (size_t g = 0; g < kGroups; ++g) h.Advance(t, g, hn::LoadU(d, w + g * N));
    if (i >= n) continue;
    float* sample = stage[i % 16];
    for (size_t g = 0; g < kGroups; ++g) hn::Store(h.h1[g], d, sample + g * N);
    if (i % 16 != 0) continue;
    if (i + 16 <= n) {
      LanesToTile(&stage[0][0], channels, rows, out, outStride, i);
      continue;
    }
    for (int s = 0; s < n - i; ++s)
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < channels; ++c)
          out[outStride * static_cast<size_t>(r) + static_cast<size_t>((i + s) * channels + c)] = RoundToByte(stage[s][c * rows + r]);
  }
  return true;
#else
  (void)in, (void)inStride, (void)out, (void)outStride, (void)channels, (void)rows, (void)n, (void)total, (void)work, (void)k;
  return false;
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace kv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace kv {

HWY_EXPORT(RecurseLanesImpl);
HWY_EXPORT(BlurByteColumnsImpl);
HWY_EXPORT(BlurByteRowsImpl);

bool BlurByteRows(const uint8_t* in, size_t inStride, uint8_t* out, size_t outStride, int channels, int rows, int n,
                  int total, float* work, const BlurTerms& k) {
  return HWY_DYNAMIC_DISPATCH(BlurByteRowsImpl)(in, inStride, out, outStride, channels, rows, n, total, work, k);
}

void RecurseLanes(float* samples, int n, int total, const float* tail, const BlurTerms& k) {
  HWY_DYNAMIC_DISPATCH(RecurseLanesImpl)(samples, n, total, tail, k);
}

void BlurByteColumns(const uint8_t* source, size_t sourceStride, uint8_t* out, size_t outStride, int n, int total,
                     float* work, const BlurTerms& k) {
  HWY_DYNAMIC_DISPATCH(BlurByteColumnsImpl)(source, sourceStride, out, outStride, n, total, work, k);
}

}  // namespace kv
#endif  // HWY_ONCE
