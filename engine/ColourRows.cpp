// Compiled once per instruction set (Highway's foreach_target) with floating-point contraction
// off (engine/CMakeLists.txt), so that no target fuses a multiply and an add that the one-pixel
// forms keep apart. Every min, max and clamp is written as the comparison the standard library
// makes, which keeps NaN and signed zeros where the one-pixel forms put them.
#undef HWY_TARGET_INCLUDE
// Names this file for foreach_target, which includes it once per enabled instruction set; each
// pass compiles the HWY_NAMESPACE block for one target, while the HWY_ONCE block at the end is
// compiled a single time.
#define HWY_TARGET_INCLUDE "engine/ColourRows.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

#include <cmath>

#include "engine/ColourRows.h"

// Applies the target's code-generation attributes to everything up to HWY_AFTER_NAMESPACE; the two
// must stay paired around the per-target code.
HWY_BEFORE_NAMESPACE();
namespace kv {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;
using D = hn::ScalableTag<float>;
using V = hn::Vec<D>;

// Broadcasts a scalar to every lane; the thin wrappers keep each vector expression in the operand
// order of the one-pixel formula it copies.
HWY_INLINE V K(float c) { return hn::Set(D(), c); }
HWY_INLINE V Add(V a, V b) { return hn::Add(a, b); }
HWY_INLINE V Sub(V a, V b) { return hn::Sub(a, b); }
HWY_INLINE V Mul(V a, V b) { return hn::Mul(a, b); }
HWY_INLINE V Div(V a, V b) { return hn::Div(a, b); }
template <class M>
HWY_INLINE V Select(M m, V yes, V no) { return hn::IfThenElse(m, yes, no); }

// std::min(a, b) and std::max(a, b): the second argument only when it compares beyond the first.
HWY_INLINE V MinOf(V a, V b) { return Select(hn::Lt(b, a), b, a); }
HWY_INLINE V MaxOf(V a, V b) { return Select(hn::Lt(a, b), b, a); }
// std::clamp(v, 0, 1)
HWY_INLINE V Clamp01(V v) { return Select(hn::Lt(v, K(0.0f)), K(0.0f), Select(hn::Lt(K(1.0f), v), K(1.0f), v)); }

// The coefficients and left-to-right summation order of RGBToYCbCr and YCbCrToRGB, so each lane
// rounds as the one-pixel float code does.
HWY_INLINE V Luma(V r, V g, V b) { return Add(Add(Mul(K(0.299f), r), Mul(K(0.587f), g)), Mul(K(0.114f), b)); }
HWY_INLINE V Cb(V r, V g, V b) {
  return Add(Sub(Mul(K(-0.168736f), r), Mul(K(0.331264f), g)), Mul(K(0.5f), b));
}
HWY_INLINE V Cr(V r, V g, V b) {
  return Sub(Sub(Mul(K(0.5f), r), Mul(K(0.418688f), g)), Mul(K(0.081312f), b));
}
HWY_INLINE void ToRgb(V y, V cb, V cr, V& r, V& g, V& b) {
  r = Add(y, Mul(K(1.402f), cr));
  g = Sub(Sub(y, Mul(K(0.344136f), cb)), Mul(K(0.714136f), cr));
  b = Add(y, Mul(K(1.772f), cb));
}

HWY_INLINE void SetLuma(V& r, V& g, V& b, V yNew) {
  const V y = Luma(r, g, b), cb = Cb(r, g, b), cr = Cr(r, g, b);
  // Per lane, k is 0 where yNew ≤ 0, √(yNew/y) where y > 0, otherwise 1, the order of SetLuma's if
  // chain. The division runs on every lane and is discarded where unused. Example: y 0.25, yNew 1
  // gives k 2.
  const V k = Select(hn::Le(yNew, K(0.0f)), K(0.0f), Select(hn::Gt(y, K(0.0f)), hn::Sqrt(Div(yNew, y)), K(1.0f)));
  ToRgb(yNew, Mul(cb, k), Mul(cr, k), r, g, b);
}

// Vectors are passed by reference, never held in structs or arrays: on SVE they have no size.
HWY_INLINE void ToHsl(V r, V g, V b, V& hOut, V& sOut, V& lOut) {
  const V mx = MaxOf(MaxOf(r, g), b);  // max_element: the first of the largest
  const V mn = MinOf(MinOf(r, g), b);
  const V l = Mul(Add(mx, mn), K(0.5f));  // halving: the same number as the division by 2
  const V d = Sub(mx, mn);
  // Where the one-pixel form divides in one of several branches, the dividend (or divisor) is
  // chosen first and divided once: each lane divides the very numbers its branch would.
  const auto low = hn::Le(l, K(0.5f));
  // The divisor is 2l for l ≤ 0.5 and 2 − 2l above. Example: max 0.8, min 0.2 gives l 0.5, d 0.6,
  // s 0.6. Lanes with l ≥ 1 take s = 1 at the next line whatever this quotient is.
  const V sd = Div(d, Select(low, Mul(K(2.0f), l), Sub(K(2.0f), Mul(K(2.0f), l))));
  const V s = Select(low, sd, Select(hn::Ge(l, K(1.0f)), K(1.0f), sd));
  const auto isR = hn::Eq(mx, r), isG = hn::Eq(mx, g);
  // Red is tested before green, matching the one-pixel branch order when channels tie for the
  // maximum. Example: r 1, g 0, b 0.5 gives d 1, q −30 and, since g < b, hue 330.
  const V q = Div(Select(isR, Mul(K(60.0f), Sub(g, b)), Select(isG, Mul(K(60.0f), Sub(b, r)), Mul(K(60.0f), Sub(r, g)))), d);
  const V hr = Select(hn::Lt(g, b), Add(q, K(360.0f)), q);
  const V h = Select(isR, hr, Select(isG, Add(K(120.0f), q), Add(K(240.0f), q)));
  // Grey lanes may have divided by zero above; their hue and saturation are replaced by 0, as the
  // one-pixel form returns before dividing.
  const auto grey = hn::Eq(d, K(0.0f));
  hOut = Select(grey, K(0.0f), h);
  sOut = Select(grey, K(0.0f), s);
  lOut = l;
}

HWY_INLINE V HueToChannel(V p, V q, V t) {
  // Wraps t once into 0..1 as the one-pixel form does; all four pieces are then computed and
  // chosen in its test order.
  t = Select(hn::Lt(t, K(0.0f)), Add(t, K(1.0f)), t);
  t = Select(hn::Gt(t, K(1.0f)), Sub(t, K(1.0f)), t);
  const V rising = Add(p, Mul(Mul(Sub(q, p), K(6.0f)), t));
  // Grouped as ((q − p)·(2/3 − t))·6, the grouping of the one-pixel expression, so the rounding
  // matches.
  const V falling = Add(p, Mul(Mul(Sub(q, p), Sub(K(2.0f / 3.0f), t)), K(6.0f)));
  return Select(hn::Lt(t, K(1.0f / 6.0f)), rising,
                Select(hn::Lt(t, K(0.5f)), q, Select(hn::Lt(t, K(2.0f / 3.0f)), falling, p)));
}

HWY_INLINE void FromHsl(V hue, V s, V l, V& r, V& g, V& b) {
  const V q = Select(hn::Lt(l, K(0.5f)), Mul(l, Add(K(1.0f), s)), Sub(Add(l, s), Mul(l, s)));
  const V p = Sub(Mul(K(2.0f), l), q);
  const V h = Div(hue, K(360.0f));
  // Where s is 0 every channel is l, like HSLToRGB's early return; the hue pieces are still
  // computed for those lanes and thrown away.
  const auto grey = hn::Eq(s, K(0.0f));
  r = Select(grey, l, HueToChannel(p, q, Add(h, K(1.0f / 3.0f))));
  g = Select(grey, l, HueToChannel(p, q, h));
  b = Select(grey, l, HueToChannel(p, q, Sub(h, K(1.0f / 3.0f))));
}

// TRainbowSaturation::Apply
HWY_INLINE void Sectors(const ColourRowPlan& plan, V& r, V& g, V& b) {
  // Keeps the luma and scales the chroma by sector: set A picks a factor by the sign of Cr and of
  // Cb, set B by the signs of the axes turned 45°, which are then turned back.
  constexpr float kSin45 = 0.70710678118654752f, kCos45 = 0.70710678118654752f;
  const V y = Luma(r, g, b);
  V cb = Cb(r, g, b), cr = Cr(r, g, b);
  if (plan.setA) {
    cr = Mul(cr, Select(hn::Gt(cr, K(0.0f)), K(plan.red), K(plan.turquoise)));
    cb = Mul(cb, Select(hn::Gt(cb, K(0.0f)), K(plan.blueLilac), K(plan.yellowGreen)));
  }
  if (plan.setB) {
    V u = Sub(Mul(cr, K(kCos45)), Mul(cb, K(kSin45)));
    V v = Add(Mul(cr, K(kSin45)), Mul(cb, K(kCos45)));
    u = Mul(u, Select(hn::Gt(u, K(0.0f)), K(plan.orange), K(plan.skyBlue)));
    v = Mul(v, Select(hn::Gt(v, K(0.0f)), K(plan.magenta), K(plan.green)));
    cr = Add(Mul(u, K(kCos45)), Mul(v, K(kSin45)));
    cb = Sub(Mul(v, K(kCos45)), Mul(u, K(kSin45)));
  }
  ToRgb(y, cb, cr, r, g, b);
}

// ScaleSaturation without protection, factor != 1
HWY_INLINE void Decrease(float factor, V& r, V& g, V& b) {
  // Luma kept and both chroma components multiplied by the factor, unclamped; FinishColourRowsImpl
  // clamps afterwards.
  const V y = Luma(r, g, b), cb = Cb(r, g, b), cr = Cr(r, g, b);
  ToRgb(y, Mul(K(factor), cb), Mul(K(factor), cr), r, g, b);
}

// The maths library's expf on processors with fused multiply-adds (glibc 2.36, x86-64: its
// __expf_fma, which the library picks on every processor that runs this target), step by step on
// the vector unit: a table of 2^(i/32) and a cubic in double precision, each fused operation
// where the library fuses. Only for arguments in (-10, 0], where the library takes no special
// path; a test compares it with the library on the machine that runs it.
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2 && defined(__GLIBC__) && __GLIBC__ == 2 && __GLIBC_MINOR__ == 36
#define KV_BATCH_EXPF 1
HWY_INLINE hn::Vec<hn::Repartition<double, D>> ExpHalf(hn::Vec<hn::Repartition<double, D>> xd) {
  const hn::Repartition<double, D> dd;
  const hn::RebindToUnsigned<decltype(dd)> du;
  const hn::RebindToSigned<decltype(dd)> di;
  alignas(64) static constexpr uint64_t kTable[32] = {
      0x3ff0000000000000, 0x3fefd9b0d3158574, 0x3fefb5586cf9890f, 0x3fef9301d0125b51, 0x3fef72b83c7d517b,
      0x3fef54873168b9aa, 0x3fef387a6e756238, 0x3fef1e9df51fdee1, 0x3fef06fe0a31b715, 0x3feef1a7373aa9cb,
      0x3feedea64c123422, 0x3feece086061892d, 0x3feebfdad5362a27, 0x3feeb42b569d4f82, 0x3feeab07dd485429,
      0x3feea47eb03a5585, 0x3feea09e667f3bcd, 0x3fee9f75e8ec5f74, 0x3feea11473eb0187, 0x3feea589994cce13,
      0x3feeace5422aa0db, 0x3feeb737b0cdc5e5, 0x3feec49182a3f090, 0x3feed503b23e255d, 0x3feee89f995ad3ad,
      0x3feeff76f2fb5e47, 0x3fef199bdd85529c, 0x3fef3720dcef9069, 0x3fef5818dcfba487, 0x3fef7c97337b9b5f,
      0x3fefa4afa2a490da, 0x3fefd0765b6e4540};
  auto constant = [&](uint64_t bits) { return hn::BitCast(dd, hn::Set(du, bits)); };
  const auto invLn2N = constant(0x40471547652b82feull), shift = constant(0x4338000000000000ull);
  const auto c0 = constant(0x3ebc6af84b912394ull), c1 = constant(0x3f2ebfce50fac4f3ull);
  const auto c2 = constant(0x3f962e42ff0c52d6ull), one = hn::Set(dd, 1.0);
  // The shift addition leaves the rounded integer k in the low bits of kd0's pattern; subtracting
  // the shift again gives k as a double, and r is the fused remainder of the first product after
  // k.
  const auto kd0 = hn::MulAdd(invLn2N, xd, shift);
  const auto ki = hn::BitCast(du, kd0);
  const auto kd = hn::Sub(kd0, shift);
  const auto r = hn::MulSub(invLn2N, xd, kd);
  const auto index = hn::BitCast(di, hn::And(ki, hn::Set(du, 31)));
  // Adding ki shifted by 47 moves the bits of k above the five index bits onto bit 52, the
  // double's exponent field, scaling the table entry by that power of two.
  const auto t = hn::Add(hn::BitCast(du, hn::GatherIndex(di, reinterpret_cast<const int64_t*>(kTable), index)),
                         hn::ShiftLeft<47>(ki));
  const auto z = hn::MulAdd(r, c0, c1);
  const auto r2 = hn::Mul(r, r);
  // The cubic 1 + c2·r + r²·(c1 + c0·r), each step fused, then multiplied by the scaled table
  // entry.
  const auto y = hn::MulAdd(z, r2, hn::MulAdd(r, c2, one));
  return hn::Mul(y, hn::BitCast(dd, t));
}

// expf(-x) per lane for x in [0, 10).
HWY_INLINE V ExpOfNegative(V x) {
  const D d;
  const hn::Half<D> dh;
  const hn::Repartition<double, D> dd;
  // Doubles hold half as many lanes, so each half of the negated vector is promoted, evaluated,
  // demoted back to float, and the halves are recombined with the upper one last.
  const V neg = hn::Neg(x);
  const auto lo = hn::DemoteTo(dh, ExpHalf(hn::PromoteTo(dd, hn::LowerHalf(dh, neg))));
  const auto hi = hn::DemoteTo(dh, ExpHalf(hn::PromoteTo(dd, hn::UpperHalf(dh, neg))));
  return hn::Combine(d, hi, lo);
}
#else
// Without the batch form, Increase calls std::exp per lane and ExpOfNegativeImpl reports false.
#define KV_BATCH_EXPF 0
#endif

// IncreaseSaturation
HWY_INLINE void Increase(const ColourRowPlan& plan, V& r, V& g, V& b) {
  const D d;
  V h, s, l;
  ToHsl(r, g, b, h, s, l);
  const float factor = plan.increaseFactor;
  if (!plan.balanced) {
    const V fs = Mul(K(factor), s);
    // Unbalanced: saturation times the factor, capped at 1, with hue and lightness kept.
    FromHsl(h, Select(hn::Lt(fs, K(1.0f)), fs, K(1.0f)), l, r, g, b);
    return;
  }
  const V y0 = Luma(r, g, b);
  const V weak = Sub(K(1.0f), s);
  // Balanced: s2 = (1 − (1 − s)³)(f − 1) + s(2 − f), which is s when f is 1. Example: s 0.5, f 1.5
  // gives 0.875·0.5 + 0.25 = 0.6875.
  V s2 = Add(Mul(Sub(K(1.0f), Mul(Mul(weak, weak), weak)), K(factor - 1.0f)), Mul(s, K(2.0f - factor)));
  // Squared distance of the hue from 18° in units of 24°, hues above 180 measured against 378 to
  // cross the wrap. Example: 42° gives 1, 350° gives about 1.36; below 10 counts as near.
  V dist = Div(Select(hn::Gt(h, K(180.0f)), Sub(h, K(378.0f)), Sub(h, K(18.0f))), K(24.0f));
  dist = Mul(dist, dist);
  const auto skin = hn::Lt(dist, K(10.0f));
  // Skipped when no lane is near; near lanes get w = 0.7·e^(−dist), pulling s2 back toward s by
  // 70% at exactly 18°, while far lanes keep s2.
  if (!hn::AllFalse(d, skin)) {
#if KV_BATCH_EXPF
    const V w = Select(skin, Mul(K(0.7f), ExpOfNegative(dist)), K(0.0f));
#else
    // The exponential per lane through the maths library, as the one-pixel form calls it.
    HWY_ALIGN float lanes[HWY_MAX_BYTES / sizeof(float)];
    hn::Store(dist, d, lanes);
    const size_t count = hn::Lanes(d);
    for (size_t i = 0; i < count; ++i) lanes[i] = lanes[i] < 10.0f ? 0.7f * std::exp(-lanes[i]) : 0.0f;
    const V w = hn::Load(d, lanes);
#endif
    s2 = Select(skin, Add(Mul(s, w), Mul(s2, Sub(K(1.0f), w))), s2);
  }
  FromHsl(h, Select(hn::Lt(K(1.0f), s2), K(1.0f), s2), l, r, g, b);
  // The luma is set to the mean of the input luma and the new one, then each channel is clamped to
  // 0..1.
  SetLuma(r, g, b, Mul(Add(y0, Luma(r, g, b)), K(0.5f)));
  r = Clamp01(r);
  g = Clamp01(g);
  b = Clamp01(b);
}

// A channel of the shadow toning: x = 1 - c k, kept as x² with the sign of x.
HWY_INLINE V Shadow(V c, float k) {
  const V x = Sub(K(1.0f), Mul(c, K(k)));
  const V xx = Mul(x, x);
  return Select(hn::Ge(x, K(0.0f)), xx, hn::Neg(xx));
}

// BlackWhite::Apply
HWY_INLINE void Grey(const BlackWhiteTerms& t, V& r, V& g, V& b) {
  // The weighted grey, scaled by norm. Positive blackSat tones it through each channel's kB; zero
  // leaves plain grey; negative restores the input chroma scaled by −blackSat·√(y/cy), or grey
  // where either luma is not above 0.
  const V y = Mul(Add(Add(Mul(K(t.wR), r), Mul(K(t.wG), g)), Mul(K(t.wB), b)), K(t.norm));
  if (t.blackSat > 0.0f) {
    const V c = Select(hn::Ge(y, K(0.0f)), Sub(K(1.0f), hn::Sqrt(y)), Add(K(1.0f), hn::Sqrt(hn::Neg(y))));
    r = Shadow(c, t.kB[0]);
    g = Shadow(c, t.kB[1]);
    b = Shadow(c, t.kB[2]);
  } else if (t.blackSat == 0.0f) {
    r = g = b = y;
  } else {
    const V cy = Luma(r, g, b), cb = Cb(r, g, b), cr = Cr(r, g, b);
    const auto both = hn::And(hn::Gt(y, K(0.0f)), hn::Gt(cy, K(0.0f)));
    const V k = Mul(K(-t.blackSat), Select(both, hn::Sqrt(Div(y, cy)), K(0.0f)));
    ToRgb(y, Mul(cb, k), Mul(cr, k), r, g, b);
  }
  if (t.whiteSat > 0.0f) {
    r = Mul(MinOf(r, K(1.0f)), K(t.kW[0]));
    g = Mul(MinOf(g, K(1.0f)), K(t.kW[1]));
    b = Mul(MinOf(b, K(1.0f)), K(t.kW[2]));
  }
}

// The byte of a channel: 0 for anything not above 0 (NaN too), 255 from 255 on, else rounded
// to nearest with halves to even by the 2^23 addition of RoundFloat.
HWY_INLINE V ToByte(V x) {
  const V v = Mul(x, K(255.0f));
  // Adding and subtracting 2^23 drops the fraction for 0 < v < 255, rounding ties to even.
  // Example: x 0.5 gives 127.5, then 128. The result stays a float whole number for StoreBgr.
  const V rounded = Sub(Add(v, K(8388608.0f)), K(8388608.0f));
  return Select(hn::Gt(v, K(0.0f)), Select(hn::Ge(v, K(255.0f)), K(255.0f), rounded), K(0.0f));
}

}  // namespace

// Works on whole vectors only: the last step loads and stores a full vector from i, so the three
// rows need room for n rounded up to the lane count.
void FinishColourRowsImpl(const ColourRowPlan& plan, float* HWY_RESTRICT rs, float* HWY_RESTRICT gs,
                          float* HWY_RESTRICT bs, size_t n) {
  const D d;
  const size_t step = hn::Lanes(d);
  for (size_t i = 0; i < n; i += step) {
    V r = hn::LoadU(d, rs + i), g = hn::LoadU(d, gs + i), b = hn::LoadU(d, bs + i);
    // Saturation runs sectors, decrease, a clamp to 0..1, then increase; black and white runs only
    // when saturation is off, and with neither only the byte rounding applies.
    if (plan.saturation) {
      if (plan.setA || plan.setB) Sectors(plan, r, g, b);
      if (plan.decrease) Decrease(plan.decreaseFactor, r, g, b);
      r = Clamp01(r);
      g = Clamp01(g);
      b = Clamp01(b);
      if (plan.increase) Increase(plan, r, g, b);
    } else if (plan.bw) {
      Grey(plan.bwTerms, r, g, b);
    }
    hn::StoreU(ToByte(r), d, rs + i);
    hn::StoreU(ToByte(g), d, gs + i);
    hn::StoreU(ToByte(b), d, bs + i);
  }
}

// Expects whole numbers 0..255 such as ToByte gives; full vectors go out through interleaved
// stores in B, G, R byte order, the remaining pixels one at a time.
void StoreBgrImpl(const float* HWY_RESTRICT rs, const float* HWY_RESTRICT gs, const float* HWY_RESTRICT bs,
                  size_t count, uint8_t* HWY_RESTRICT bgr) {
  const D d;
  const hn::Rebind<int32_t, D> di;
  const hn::Rebind<uint8_t, D> d8;
  const size_t step = hn::Lanes(d);
  size_t i = 0;
  for (; i + step <= count; i += step) {
    // Whole numbers 0..255: the conversion is exact and the narrowing keeps them.
    const auto r = hn::DemoteTo(d8, hn::ConvertTo(di, hn::LoadU(d, rs + i)));
    const auto g = hn::DemoteTo(d8, hn::ConvertTo(di, hn::LoadU(d, gs + i)));
    const auto b = hn::DemoteTo(d8, hn::ConvertTo(di, hn::LoadU(d, bs + i)));
    hn::StoreInterleaved3(b, g, r, d8, bgr + 3 * i);
  }
  for (; i < count; ++i) {
    bgr[3 * i] = static_cast<uint8_t>(bs[i]);
    bgr[3 * i + 1] = static_cast<uint8_t>(gs[i]);
    bgr[3 * i + 2] = static_cast<uint8_t>(rs[i]);
  }
}

// Reads B, G, R bytes and looks each up in its channel's curve by gather, so each curve needs an
// entry for every index 0..255.
void CurveReadsImpl(const float* HWY_RESTRICT curveR, const float* HWY_RESTRICT curveG,
                    const float* HWY_RESTRICT curveB, const uint8_t* HWY_RESTRICT bgr, size_t count,
                    float* HWY_RESTRICT rs, float* HWY_RESTRICT gs, float* HWY_RESTRICT bs) {
  const D d;
  const hn::Rebind<int32_t, D> di;
  const hn::Rebind<uint8_t, D> d8;
  const size_t step = hn::Lanes(d);
  size_t i = 0;
  for (; i + step <= count; i += step) {
    hn::Vec<decltype(d8)> b, g, r;
    hn::LoadInterleaved3(d8, bgr + 3 * i, b, g, r);
    hn::StoreU(hn::GatherIndex(d, curveR, hn::PromoteTo(di, r)), d, rs + i);
    hn::StoreU(hn::GatherIndex(d, curveG, hn::PromoteTo(di, g)), d, gs + i);
    hn::StoreU(hn::GatherIndex(d, curveB, hn::PromoteTo(di, b)), d, bs + i);
  }
  for (; i < count; ++i) {
    rs[i] = curveR[bgr[3 * i + 2]];
    gs[i] = curveG[bgr[3 * i + 1]];
    bs[i] = curveB[bgr[3 * i]];
  }
}

// Looks each colour up in a hashed table of 2^bits slots: the multiplied colour cut to 24 bits
// gives the slot from its top bits and a mark from 0x80 and its low 24 − bits bits. A slot whose
// top byte equals the mark holds the replacement colour in its low 24 bits, written over the
// pixel.
size_t LookUpColoursImpl(uint8_t* HWY_RESTRICT bgr, size_t n, const uint32_t* HWY_RESTRICT slots, int bits,
                         uint32_t* HWY_RESTRICT misses) {
  const hn::ScalableTag<uint32_t> du;
  const hn::RebindToSigned<decltype(du)> di;
  const hn::Rebind<uint8_t, decltype(du)> d8;
  const size_t step = hn::Lanes(du);
  const int shift = 24 - bits;
  const auto golden = hn::Set(du, 0x9E3779B1u), low24 = hn::Set(du, 0xFFFFFFu);
  const auto tagBits = hn::Set(du, (1u << shift) - 1), valid = hn::Set(du, 0x80u);
  const auto markBits = hn::Set(du, 0xFF000000u), byte = hn::Set(du, 0xFFu);
  auto narrow = [&](hn::Vec<decltype(du)> v) { return hn::DemoteTo(d8, hn::BitCast(di, v)); };
  size_t count = 0, i = 0;
  for (; i + step <= n; i += step) {
    uint8_t* p = bgr + 3 * i;
    hn::Vec<decltype(d8)> b8, g8, r8;
    hn::LoadInterleaved3(d8, p, b8, g8, r8);
    const auto b = hn::PromoteTo(du, b8), g = hn::PromoteTo(du, g8), r = hn::PromoteTo(du, r8);
    const auto mixed = hn::And(hn::Mul(hn::Or(hn::Or(b, hn::ShiftLeft<8>(g)), hn::ShiftLeft<16>(r)), golden), low24);
    const auto mark = hn::ShiftLeft<24>(hn::Or(valid, hn::And(mixed, tagBits)));
    const auto slot = hn::GatherIndex(du, slots, hn::BitCast(di, hn::ShiftRightSame(mixed, shift)));
    const auto hit = hn::Eq(hn::And(slot, markBits), mark);
    // Pixels that miss keep their bytes, and the store is skipped when no lane hits.
    if (!hn::AllFalse(du, hit)) {
      const auto nb = hn::IfThenElse(hit, hn::And(slot, byte), b);
      const auto ng = hn::IfThenElse(hit, hn::And(hn::ShiftRight<8>(slot), byte), g);
      const auto nr = hn::IfThenElse(hit, hn::And(hn::ShiftRight<16>(slot), byte), r);
      hn::StoreInterleaved3(narrow(nb), narrow(ng), narrow(nr), d8, p);
    }
    const auto offsets = hn::Iota(du, static_cast<uint32_t>(i));
    // Iota numbers the lanes from i; the indices of missed pixels are appended in increasing order
    // and counted.
    count += hn::CompressStore(offsets, hn::Not(hit), du, misses + count);
  }
  for (; i < n; ++i) {
    uint8_t* p = bgr + 3 * i;
    const uint32_t mixed = ColourSlotMix(p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16));
    const uint32_t slot = slots[mixed >> shift];
    if ((slot & 0xFF000000u) != ColourSlotMark(mixed, bits)) {
      misses[count++] = static_cast<uint32_t>(i);
      continue;
    }
    p[0] = static_cast<uint8_t>(slot);
    p[1] = static_cast<uint8_t>(slot >> 8);
    p[2] = static_cast<uint8_t>(slot >> 16);
  }
  return count;
}

// expf(-x) as the batch stages compute it; false where they call the library.
bool ExpOfNegativeImpl(const float* HWY_RESTRICT x, size_t n, float* HWY_RESTRICT out) {
#if KV_BATCH_EXPF
  const D d;
  const size_t step = hn::Lanes(d);
  // Only whole vectors are written; the last n mod lanes entries of out are left untouched.
  for (size_t i = 0; i + step <= n; i += step) hn::StoreU(ExpOfNegative(hn::LoadU(d, x + i)), d, out + i);
  return true;
#else
  (void)x, (void)n, (void)out;
  return false;
#endif
}
#undef KV_BATCH_EXPF

int64_t ColourRowsTargetImpl() { return HWY_TARGET; }

}  // namespace HWY_NAMESPACE
}  // namespace kv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace kv {

// Each export builds a table of the per-target versions; HWY_DYNAMIC_DISPATCH below calls the best
// one the running processor supports.
HWY_EXPORT(FinishColourRowsImpl);
HWY_EXPORT(ColourRowsTargetImpl);
HWY_EXPORT(StoreBgrImpl);
HWY_EXPORT(CurveReadsImpl);
HWY_EXPORT(LookUpColoursImpl);
HWY_EXPORT(ExpOfNegativeImpl);

// Copies the flags and factors Sectors reads: red and turquoise pair on the sign of Cr, blueLilac
// and yellowGreen on Cb, orange and skyBlue, magenta and green on the turned axes.
void SetSectorTerms(ColourRowPlan& plan, const TRainbowSaturation& rainbow) {
  plan.setA = rainbow.SetA();
  plan.setB = rainbow.SetB();
  const auto f = rainbow.Factors();
  plan.red = f[0];
  plan.yellowGreen = f[1];
  plan.turquoise = f[2];
  plan.blueLilac = f[3];
  plan.orange = f[4];
  plan.green = f[5];
  plan.skyBlue = f[6];
  plan.magenta = f[7];
}

void FinishColourRows(const ColourRowPlan& plan, float* r, float* g, float* b, size_t n) {
  HWY_DYNAMIC_DISPATCH(FinishColourRowsImpl)(plan, r, g, b, n);
}

void StoreBgr(const float* r, const float* g, const float* b, size_t count, uint8_t* bgr) {
  HWY_DYNAMIC_DISPATCH(StoreBgrImpl)(r, g, b, count, bgr);
}

size_t LookUpColours(uint8_t* bgr, size_t n, const uint32_t* slots, int bits, uint32_t* misses) {
  return HWY_DYNAMIC_DISPATCH(LookUpColoursImpl)(bgr, n, slots, bits, misses);
}

void CurveReads(const float* curveR, const float* curveG, const float* curveB, const uint8_t* bgr, size_t count,
                float* r, float* g, float* b) {
  HWY_DYNAMIC_DISPATCH(CurveReadsImpl)(curveR, curveG, curveB, bgr, count, r, g, b);
}

// False tells the caller the batch exponential is not built for this target and the library must
// be used.
bool BatchExpOfNegative(const float* x, size_t n, float* out) {
  return HWY_DYNAMIC_DISPATCH(ExpOfNegativeImpl)(x, n, out);
}

const char* ColourRowsTarget() { return hwy::TargetName(HWY_DYNAMIC_DISPATCH(ColourRowsTargetImpl)()); }

}  // namespace kv
#endif  // HWY_ONCE
