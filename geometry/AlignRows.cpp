// Compiled once per instruction set (Highway's foreach_target) with floating-point contraction
// off (geometry/CMakeLists.txt): no target may fuse a multiply and an add that the one-pixel form
// keeps apart.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "geometry/AlignRows.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

#include <cstring>

#include "geometry/AlignRows.h"
#include "geometry/Quad.h"
#include "geometry/Warp.h"

HWY_BEFORE_NAMESPACE();
namespace kv {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

size_t MapAlignRowImpl(const AlignRowPlan& plan, const AlignRow& row, const AlignColumns& columns, size_t n,
                       float* HWY_RESTRICT xs, float* HWY_RESTRICT ys) {
  using D = hn::ScalableTag<double>;
  using DF = hn::Rebind<float, D>;
  using V = hn::Vec<D>;
  const D d;
  const DF df;
  const size_t step = hn::Lanes(d);
  const V rowY = hn::Set(d, row.y), yTanR = hn::Set(d, row.yTanR), yTanL = hn::Set(d, row.yTanL);
  const V below = hn::Set(d, row.below), above = hn::Set(d, row.above);
  const V cosA = hn::Set(d, plan.cos), sinA = hn::Set(d, plan.sin);
  const V e = hn::Set(d, plan.e), dist = hn::Set(d, plan.dist), one = hn::Set(d, 1.0), two = hn::Set(d, 2.0);
  const V nScale = hn::Set(d, plan.n), xShrink = hn::Set(d, plan.xShrink);
  const V x0 = hn::Set(d, plan.x0), dx = hn::Set(d, plan.dx), y0 = hn::Set(d, plan.y0), dy = hn::Set(d, plan.dy);
  size_t i = 0;
  for (; i + step <= n; i += step) {
    // Keystone, then rotation.
    const V cx = hn::LoadU(d, columns.x + i);
    const V ky = hn::Add(hn::Add(rowY, hn::Mul(hn::LoadU(d, columns.xTanU + i), below)),
                         hn::Mul(hn::LoadU(d, columns.xTanO + i), above));
    const V kx = hn::Sub(hn::Sub(cx, hn::Mul(yTanR, hn::LoadU(d, columns.right + i))),
                         hn::Mul(yTanL, hn::LoadU(d, columns.left + i)));
    V x = hn::Sub(hn::Mul(kx, cosA), hn::Mul(ky, sinA));
    V y = hn::Add(hn::Mul(kx, sinA), hn::Mul(ky, cosA));
    if (plan.radial) {
      const V r = hn::Sqrt(hn::Add(hn::Mul(x, x), hn::Mul(y, y)));
      const V rho = hn::Div(r, e);
      V rb = rho;
      for (int k = 0; k < plan.boostCount; ++k) {
        rb = hn::Mul(rb, hn::Add(hn::Mul(hn::Sub(hn::Mul(rb, rb), one), dist), one));
        rb = hn::IfThenElse(hn::Ge(rb, two), two, rb);
      }
      const V L = hn::Mul(hn::Mul(e, rb), hn::Add(hn::Mul(hn::Sub(hn::Mul(rb, rb), one), dist), one));
      const V ny = hn::Mul(L, hn::Div(y, r));
      const V nx = plan.panorama ? hn::Mul(x, hn::Sub(nScale, hn::Div(hn::Mul(hn::Abs(x), xShrink), e)))
                                 : hn::Mul(L, hn::Div(x, r));
      const auto moved = hn::Gt(rho, hn::Zero(d));  // the centre itself stays
      x = hn::IfThenElse(moved, nx, x);
      y = hn::IfThenElse(moved, ny, y);
    }
    hn::StoreU(hn::DemoteTo(df, hn::Sub(hn::Add(x0, x), dx)), df, xs + i);
    hn::StoreU(hn::DemoteTo(df, hn::Sub(hn::Add(y0, y), dy)), df, ys + i);
  }
  return i;
}


// ---- The cubic step ----
// Four points at once, each in a block of four lanes B G R 0 (two blocks to a vector on AVX2,
// four on AVX-512). A row of taps of a point is read as 16 bytes (four BGR taps and four bytes
// beyond); for each tap one byte shuffle spreads its B G R into the lanes of every block, one
// permutation spreads the points' weights, and one multiply and one add take it into the sums.
// So each lane adds its products tap after tap, in the order of the one-point form.

#undef KV_ALIGN_CUBIC_ROWS  // this file is compiled once per target
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2  // AVX2 and the AVX-512 sets
#define KV_ALIGN_CUBIC_ROWS 1

// The byte shuffle that takes tap c's B G R (bytes 3c..3c+2 of a block) to the low bytes of the
// block's lanes 0..2, zeros elsewhere.
HWY_INLINE __m128i TapToLanes(int c) {
  const char b = static_cast<char>(3 * c);
  return _mm_setr_epi8(b, -1, -1, -1, static_cast<char>(b + 1), -1, -1, -1, static_cast<char>(b + 2), -1, -1, -1,
                       -1, -1, -1, -1);
}

#if HWY_TARGET == HWY_AVX2
struct CubicLanes {
  __m256i tap[4];
  __m256i weight[4];  // lane 4b + j takes the weight c of block b
  __m256i divisor;
  CubicLanes() {
    for (int c = 0; c < 4; ++c) {
      tap[c] = _mm256_broadcastsi128_si256(TapToLanes(c));
      weight[c] = _mm256_setr_epi32(c, c, c, c, 4 + c, 4 + c, 4 + c, 4 + c);
    }
    divisor = _mm256_setr_epi32(0, 0, 0, 0, 4, 4, 4, 4);
  }
};

HWY_INLINE __m256i TwoBlocks(const uint8_t* a, const uint8_t* b) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)), 1);
}
HWY_INLINE __m256 TwoBlocks(const float* a, const float* b) {
  return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(a)), _mm_loadu_ps(b), 1);
}

// The sums of 4 kGroups points divided by their cells' sums, one block of four lanes each. The
// groups' chains of additions are independent and overlap.
template <int kGroups>
HWY_INLINE void CubicSums(const CubicLanes& k, const uint8_t* const* origin, size_t stride, const float* const* cell,
                          __m128* q) {
  constexpr int kPairs = 2 * kGroups;
  __m256 sum[kPairs];
  for (int j = 0; j < kPairs; ++j) sum[j] = _mm256_setzero_ps();
  for (int row = 0; row < 4; ++row) {
    const size_t at = stride * static_cast<size_t>(row);
    const int w = 1 + 4 * row;
    __m256i taps[kPairs];
    __m256 weights[kPairs];
    for (int j = 0; j < kPairs; ++j) {
      taps[j] = TwoBlocks(origin[2 * j] + at, origin[2 * j + 1] + at);
      weights[j] = TwoBlocks(cell[2 * j] + w, cell[2 * j + 1] + w);
    }
    for (int c = 0; c < 4; ++c)
      for (int j = 0; j < kPairs; ++j)
        sum[j] = _mm256_add_ps(sum[j], _mm256_mul_ps(_mm256_permutevar8x32_ps(weights[j], k.weight[c]),
                                                     _mm256_cvtepi32_ps(_mm256_shuffle_epi8(taps[j], k.tap[c]))));
  }
  for (int j = 0; j < kPairs; ++j) {
    const __m256 quotient =
        _mm256_div_ps(sum[j], _mm256_permutevar8x32_ps(TwoBlocks(cell[2 * j], cell[2 * j + 1]), k.divisor));
    q[2 * j] = _mm256_castps256_ps128(quotient);
    q[2 * j + 1] = _mm256_extractf128_ps(quotient, 1);
  }
}
#else
struct CubicLanes {
  __m512i tap[4];
  __m512i weight[4];  // lane 4b + j takes the weight c of block b
  __m512i divisor;
  CubicLanes() {
    for (int c = 0; c < 4; ++c) {
      tap[c] = _mm512_broadcast_i32x4(TapToLanes(c));
      weight[c] = _mm512_setr_epi32(c, c, c, c, 4 + c, 4 + c, 4 + c, 4 + c, 8 + c, 8 + c, 8 + c, 8 + c, 12 + c, 12 + c,
                                    12 + c, 12 + c);
    }
    divisor = _mm512_setr_epi32(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
  }
};

HWY_INLINE __m512i FourBlocks(const uint8_t* const* p, size_t at) {
  __m512i v = _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p[0] + at)));
  v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[1] + at)), 1);
  v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[2] + at)), 2);
  return _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[3] + at)), 3);
}
HWY_INLINE __m512 FourBlocks(const float* const* p, int at) {
  __m512 v = _mm512_castps128_ps512(_mm_loadu_ps(p[0] + at));
  v = _mm512_insertf32x4(v, _mm_loadu_ps(p[1] + at), 1);
  v = _mm512_insertf32x4(v, _mm_loadu_ps(p[2] + at), 2);
  return _mm512_insertf32x4(v, _mm_loadu_ps(p[3] + at), 3);
}

// The sums of 4 kGroups points divided by their cells' sums, one block of four lanes each. The
// groups' chains of additions are independent and overlap.
template <int kGroups>
HWY_INLINE void CubicSums(const CubicLanes& k, const uint8_t* const* origin, size_t stride, const float* const* cell,
                          __m128* q) {
  __m512 sum[kGroups];
  for (int g = 0; g < kGroups; ++g) sum[g] = _mm512_setzero_ps();
  for (int row = 0; row < 4; ++row) {
    __m512i taps[kGroups];
    __m512 weights[kGroups];
    for (int g = 0; g < kGroups; ++g) {
      taps[g] = FourBlocks(origin + 4 * g, stride * static_cast<size_t>(row));
      weights[g] = FourBlocks(cell + 4 * g, 1 + 4 * row);
    }
    for (int c = 0; c < 4; ++c)
      for (int g = 0; g < kGroups; ++g)
        sum[g] = _mm512_add_ps(sum[g], _mm512_mul_ps(_mm512_permutexvar_ps(k.weight[c], weights[g]),
                                                     _mm512_cvtepi32_ps(_mm512_shuffle_epi8(taps[g], k.tap[c]))));
  }
  for (int g = 0; g < kGroups; ++g) {
    const __m512 quotient = _mm512_div_ps(sum[g], _mm512_permutexvar_ps(k.divisor, FourBlocks(cell + 4 * g, 0)));
    q[4 * g] = _mm512_castps512_ps128(quotient);
    q[4 * g + 1] = _mm512_extractf32x4_ps(quotient, 1);
    q[4 * g + 2] = _mm512_extractf32x4_ps(quotient, 2);
    q[4 * g + 3] = _mm512_extractf32x4_ps(quotient, 3);
  }
}
#endif
#endif

size_t CubicAlignRowImpl(const Bitmap& src, const float* HWY_RESTRICT xs, const float* HWY_RESTRICT ys, size_t n,
                         uint8_t* HWY_RESTRICT out, const CubicCell* HWY_RESTRICT cells) {
#if defined(KV_ALIGN_CUBIC_ROWS)
  const int W = src.Width(), H = src.Height();
  const size_t stride = src.Stride(), bufferEnd = stride * static_cast<size_t>(H);
  const uint8_t* const base = src.Data();
  const CubicLanes lanes;
  const __m128 one = _mm_set1_ps(1.0f), maxX = _mm_set1_ps(static_cast<float>(W - 3)),
               maxY = _mm_set1_ps(static_cast<float>(H - 3));
  const __m128i packPixels = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m128 steps = _mm_set1_ps(static_cast<float>(kCubicSteps)), top = _mm_set1_ps(255.0f),
               shift = _mm_set1_ps(8388608.0f);
  const __m128i zero = _mm_setzero_si128(), lastStep = _mm_set1_epi32(kCubicSteps - 1);
  // A group of four points at i: false when it was written point by point (a point outside, or
  // a tap near the buffer's end), true when origin and cell are filled for the vector sums.
  auto prepare = [&](size_t i, uint8_t* o, const uint8_t** origin, const float** cell) {
    const __m128 x = _mm_loadu_ps(xs + i), y = _mm_loadu_ps(ys + i);
    const __m128 inside = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(x, one), _mm_cmple_ps(x, maxX)),
                                     _mm_and_ps(_mm_cmpge_ps(y, one), _mm_cmple_ps(y, maxY)));
    const int mask = _mm_movemask_ps(inside);
    if (mask != 15) {
      for (int k = 0; k < 4; ++k) {
        if (mask >> k & 1) warp::CubicAt(src, xs[i + k], ys[i + k], o + 3 * k, cells);
        else PutMarker(o + 3 * k);
      }
      return false;
    }
    // The truncated positions and the weight cells, as CubicAt finds them.
    const __m128i xi = _mm_cvttps_epi32(x), yi = _mm_cvttps_epi32(y);
    const __m128i fx = _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(x, _mm_cvtepi32_ps(xi)), steps));
    const __m128i fy = _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(y, _mm_cvtepi32_ps(yi)), steps));
    static_assert(kCubicSteps == 64, "the cell index shifts by 6");
    const __m128i cellIndex = _mm_add_epi32(_mm_slli_epi32(_mm_min_epi32(_mm_max_epi32(fy, zero), lastStep), 6),
                                            _mm_min_epi32(_mm_max_epi32(fx, zero), lastStep));
    alignas(16) int32_t xs4[4], ys4[4], cells4[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(xs4), xi);
    _mm_store_si128(reinterpret_cast<__m128i*>(ys4), yi);
    _mm_store_si128(reinterpret_cast<__m128i*>(cells4), cellIndex);
    bool wide = true;
    for (int k = 0; k < 4; ++k) {
      cell[k] = cells[cells4[k]].data();
      const size_t at = stride * static_cast<size_t>(ys4[k] - 1) + 3 * static_cast<size_t>(xs4[k] - 1);
      origin[k] = base + at;
      wide = wide && at + 3 * stride + 16 <= bufferEnd;  // the 16 bytes of the last row lie in the buffer
    }
    if (!wide)  // the one-point form reads the last bytes byte by byte
      for (int k = 0; k < 4; ++k) warp::CubicAt(src, xs[i + k], ys[i + k], o + 3 * k, cells);
    return wide;
  };
  // Rounded as warp::ClampRound does: NaN and what is not above 0 to 0, from 255 on 255, else to
  // nearest with halves to even by the 2^23 addition.
  auto store = [&](const __m128* q, uint8_t* o) {
    __m128i rounded[4];
    for (int k = 0; k < 4; ++k) {
      const __m128 held = _mm_min_ps(_mm_max_ps(q[k], _mm_setzero_ps()), top);
      rounded[k] = _mm_cvttps_epi32(_mm_sub_ps(_mm_add_ps(held, shift), shift));
    }
    const __m128i bytes = _mm_shuffle_epi8(
        _mm_packus_epi16(_mm_packs_epi32(rounded[0], rounded[1]), _mm_packs_epi32(rounded[2], rounded[3])), packPixels);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o), bytes);
    const uint32_t last = static_cast<uint32_t>(_mm_extract_epi32(bytes, 2));
    std::memcpy(o + 8, &last, 4);
  };
  size_t i = 0;
  const uint8_t* origin[8];
  const float* cell[8];
  __m128 q[8];
  for (; i + 8 <= n; i += 8, out += 24) {
    const bool first = prepare(i, out, origin, cell), second = prepare(i + 4, out + 12, origin + 4, cell + 4);
    if (first && second) {
      CubicSums<2>(lanes, origin, stride, cell, q);
      store(q, out);
      store(q + 4, out + 12);
    } else if (first || second) {
      const int g = first ? 0 : 4;
      CubicSums<1>(lanes, origin + g, stride, cell + g, q);
      store(q, out + 3 * g);
    }
  }
  for (; i + 4 <= n; i += 4, out += 12)
    if (prepare(i, out, origin, cell)) {
      CubicSums<1>(lanes, origin, stride, cell, q);
      store(q, out);
    }
  return i;
#else
  (void)src, (void)xs, (void)ys, (void)n, (void)out, (void)cells;
  return 0;
#endif
}

int64_t AlignRowsTargetImpl() { return HWY_TARGET; }

}  // namespace HWY_NAMESPACE
}  // namespace kv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace kv {

HWY_EXPORT(MapAlignRowImpl);
HWY_EXPORT(AlignRowsTargetImpl);
HWY_EXPORT(CubicAlignRowImpl);

size_t MapAlignRow(const AlignRowPlan& plan, const AlignRow& row, const AlignColumns& columns, size_t n, float* xs,
                   float* ys) {
  return HWY_DYNAMIC_DISPATCH(MapAlignRowImpl)(plan, row, columns, n, xs, ys);
}

size_t CubicAlignRow(const Bitmap& src, const float* xs, const float* ys, size_t n, uint8_t* out,
                     const CubicCell* cells) {
  return HWY_DYNAMIC_DISPATCH(CubicAlignRowImpl)(src, xs, ys, n, out, cells);
}

const char* AlignRowsTarget() { return hwy::TargetName(HWY_DYNAMIC_DISPATCH(AlignRowsTargetImpl)()); }

}  // namespace kv
#endif  // HWY_ONCE
