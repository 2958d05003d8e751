#include "engine/Process.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

#include "base/FastRound.h"
#include "base/Parallel.h"
#include "engine/Aberration.h"
#include "engine/BlackWhite.h"
#include "engine/ColourModels.h"
#include "engine/ColourRows.h"
#include "engine/Masks.h"
#include "engine/Saturation.h"
#include "engine/Sharpen.h"
#include "engine/Smooth.h"

namespace kv {

TProcess::TProcess() {
  tables_.curve.assign(kTableSize, 0.0f);
  tables_.exposure.assign(kTableSize, 0.0f);
  tables_.luma.assign(static_cast<size_t>(kLevels) * 256, 0.0f);
  ResetCaches();
}

void TProcess::ResetCaches() {
  contrastGain_.fill(1.0f);
  contrastGainKey_ = 0;
  params_.NoiseScale = 1.0;
  shadowMask_ = Plane16();
  haloMask_ = Plane8();
  maskResolution_ = maskMode_ = 0;
  maskRect_ = Rect{};
  clarityBase_ = clarityGain_ = Plane8();
  cachedClarityConstants_[0] = cachedClarityConstants_[1] = 0;
  clarityRect_ = Rect{};
  grain_ = GrainTile{};
}

namespace {
bool Inside(const Rect& inner, const Rect& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}
}  // namespace

void TProcess::LoadFromFilterSet(const TFilterSet& set) { LoadParams(params_, set); }

void TProcess::LoadFromPartialFilterSet(const TFilterSet& set) { LoadPartialParams(params_, set); }

void TProcess::AssignFrom(const TProcess& other, double f) {
  params_ = other.params_;
  centre_ = other.centre_;
  histograms_ = other.histograms_;
  alignment_ = other.alignment_;
  ScaleCentre(f);
}

void TProcess::SetCentre(int width, int height, int vertMode, bool resetDislocation) {
  centre_.x = width / 2;
  centre_.y = height / 2;
  centre_.halfDiagonal = std::sqrt(double(centre_.x) * centre_.x + double(centre_.y) * centre_.y);
  if (resetDislocation) {
    params_.VignettingDislocated = false;
    params_.VignettingCenterNewX = params_.VignettingCenterNewY = 0.5f;
  }
  if (vertMode == 0) {
    params_.VertFilterY1 = 0.0f;
    params_.VertFilterY2 = 0.5f;
    params_.VertFilterY3 = 1.0f;
  } else if (vertMode == 2) {
    const float y1 = params_.VertFilterY1, y2 = params_.VertFilterY2, y3 = params_.VertFilterY3;
    if (y3 != y1) {
      params_.VertFilterY1 = 0.0f;
      params_.VertFilterY2 = (y2 - y1) / (y3 - y1);
      params_.VertFilterY3 = 1.0f;
    }
  }
}

void TProcess::ScaleCentre(double f) {
  centre_.x = static_cast<int>(std::nearbyint(centre_.x * f));
  centre_.y = static_cast<int>(std::nearbyint(centre_.y * f));
  centre_.halfDiagonal = std::nearbyint(centre_.halfDiagonal * f);
}

void TProcess::TurnCentre(bool clockwise, int width, int height) {
  const int x = centre_.x, y = centre_.y;
  if (clockwise) {
    centre_.x = width - y;
    centre_.y = x;
  } else {
    centre_.x = y;
    centre_.y = height - x;
  }
}

void TProcess::ShiftCentre(int dx, int dy) {
  centre_.x -= dx;
  centre_.y -= dy;
}

void TProcess::MirrorCentre(bool leftRight, int width, int height) {
  if (leftRight) centre_.x = width - centre_.x;
  else centre_.y = height - centre_.y;
}

void TProcess::CountHistograms(const Bitmap& bitmap, bool input) {
  THistograms::Bins& sum = input ? histograms_.InSum : histograms_.OutSum;
  THistograms::Bins& hr = input ? histograms_.InR : histograms_.OutR;
  THistograms::Bins& hg = input ? histograms_.InG : histograms_.OutG;
  THistograms::Bins& hb = input ? histograms_.InB : histograms_.OutB;
  hr.fill(0);
  hg.fill(0);
  hb.fill(0);
  std::mutex merge;
  ParallelRows(0, bitmap.Height(), [&](int first, int last) {
    std::array<uint32_t, 256> r{}, g{}, b{};
    for (int y = first; y < last; ++y) {
      const uint8_t* p = bitmap.Row(y);
      for (int x = 0; x < bitmap.Width(); ++x, p += 3) {
        ++b[p[0]];
        ++g[p[1]];
        ++r[p[2]];
      }
    }
    std::lock_guard lock(merge);
    for (size_t i = 0; i < 256; ++i) {
      hr[i] += r[i];
      hg[i] += g[i];
      hb[i] += b[i];
    }
  }, 64);
  for (size_t i = 0; i < 256; ++i) sum[i] = hr[i] + hg[i] + hb[i];
  sum[256] = static_cast<uint32_t>(bitmap.PixelCount());
}

// --- Tables -----------------------------------------------------------------------------

std::array<float, 256> ContrastGains(const THistograms::Bins& inSum, double x) {
  const double n = inSum[256];
  std::array<double, 256> c{};
  const double s = n / 256.0;
  for (size_t i = 0; i < 256; ++i) {
    const double share = s > 0 ? inSum[i] / s : 1.0;
    c[i] = std::clamp((share - 1.0) * x + 1.0, 0.2, 5.0);
  }
  for (size_t i = 1; i < 256; ++i) c[i] = 7.0 / 8.0 * c[i - 1] + c[i] / 8.0;
  for (int i = 254; i >= 0; --i) c[size_t(i)] = 7.0 / 8.0 * c[size_t(i) + 1] + c[size_t(i)] / 8.0;
  double total = 0;
  for (double v : c) total += v;
  for (double& v : c) v = v * 256.0 / total;
  std::array<float, 256> gains{};
  gains[0] = 1.0f;
  double running = 0;
  for (size_t i = 1; i < 256; ++i) {
    running += c[i - 1];
    gains[i] = static_cast<float>(running / static_cast<double>(i));
  }
  return gains;
}

void TProcess::BuildContrastGainTable() { contrastGain_ = ContrastGains(histograms_.InSum, params_.ContAdjustment); }

namespace {

VignetteParams VignetteParamsOf(const TProcessParams& p) {
  VignetteParams v;
  v.strength = p.VignettingStrength;
  v.profile = p.VignettingProfile;
  v.invert = p.VignettingInvert;
  v.dislocated = p.VignettingDislocated;
  v.vertical = p.VignettingVert;
  v.centreNewX = p.VignettingCenterNewX;
  v.centreNewY = p.VignettingCenterNewY;
  v.vertY1 = p.VertFilterY1;
  v.vertY2 = p.VertFilterY2;
  v.vertY3 = p.VertFilterY3;
  return v;
}

// The mids exponent as the tables use it: a value from a file is held where the powers stay
// finite, and one so close to 0 that the curve's differences vanish counts as 0 (the limit).
double MidsExponent(double mids) {
  if (!(std::fabs(mids) >= 1e-9)) return 0.0;
  return std::clamp(mids, -40.0, 40.0);
}

bool MaskTablesNeeded(const TProcessParams& p, int stage) {
  return stage >= kStageMasks && (p.FillLight != 0 || p.FillSaturation != 0 ||
                                  p.LightsExposure != 0 || p.LightsSaturation != 0);
}

}  // namespace

void TProcess::BuildTables(int stage) {
  const TProcessParams& p = params_;
  levels_ = p.VignettingStrength != 0 ? kLevels : 1;
  const double black[3] = {-p.Grad.ToLinear(p.BlackR / 255.0), -p.Grad.ToLinear(p.BlackG / 255.0),
                           -p.Grad.ToLinear(p.BlackB / 255.0)};
  // The mids curve ((q + 0.015)^M - 0.015^M) / (1.015^M - 0.015^M); BuildLevel takes its
  // limit at M = 0, where k would be 1/0.
  const double mids = MidsExponent(p.Mids);
  const double k = mids == 0 ? 0.0 : 1.0 / (std::pow(1.015, mids) - std::pow(0.015, mids));
  const double o = -std::pow(0.015, mids) * k;
  if (p.ContAdjustment != contrastGainKey_) {
    BuildContrastGainTable();
    contrastGainKey_ = p.ContAdjustment;
  }
  if (MaskTablesNeeded(p, stage)) {
    for (auto* t : {&tables_.fill, &tables_.fillColour, &tables_.lights, &tables_.lightsColour})
      t->resize(kTableSize);
  }
  ParallelRows(0, levels_, [&](int first, int last) {
    for (int j = first; j < last; ++j) BuildLevel(stage, j, black, k, o);
  }, 4);
}

void TProcess::BuildLevel(int stage, int level, const double black[3], double k, double o) {
  const TProcessParams& p = params_;
  const Gradation& grad = p.Grad;
  const double offset = levels_ > 1 ? VignetteOffset(VignetteParamsOf(p), level) : 0.0;
  const double colour[3] = {p.Red, p.Green, p.Blue};
  const double fillGain = ExposureGain(p.FillLight);
  const double lightsGain = ExposureGain(p.LightsExposure);
  const bool maskTables = MaskTablesNeeded(p, stage);

  for (int c = 0; c < 3; ++c) {
    const double gain = ExposureGain(offset + p.Aperture + colour[c]);
    // The full curve after the admitted stages, made non-decreasing by the running maximum m.
    auto curve = [&](double pv, double q, double& m) {
      double y;
      if (stage <= 1) {
        y = grad.FromLinear(pv);
      } else if (stage <= 3) {
        y = grad.FromLinear(q);
      } else {
        if (p.Balance != 0) q = grad.HighlightBalance(gain, q, p.Balance, p.Threshold);
        const double mids = MidsExponent(p.Mids);
        y = grad.FromLinear(mids == 0 ? std::log((q + 0.015) / 0.015) / std::log(1.015 / 0.015)
                                      : k * std::pow(q + 0.015, mids) + o);
      }
      if (stage >= 5) {
        if (p.LocalContStrength != 0)
          y = ContrastCurve(y, p.LocalContStrength, p.LocContPosition, p.LocContWidth);
        y = std::max(y, 0.0);
      }
      if (m > y) y = m;
      else m = y;
      return y;
    };
    double m = -1e300, ml = -1e300;
    for (int i = 0; i < 256; ++i) {
      const double x = i / 255.0;
      const size_t at = Index(c, level, i);
      double e = x;
      if (stage >= 2) {
        double q = std::max(0.0, grad.ToLinear(x) + black[c]);
        if (stage >= 3) q *= gain;
        e = grad.FromLinear(q);
      }
      tables_.exposure[at] = static_cast<float>(e);
      double z = x, q = 0, pv = 0;
      if (stage != 0) {
        pv = grad.ToLinear(x * contrastGain_[static_cast<size_t>(i)]);
        q = std::max(0.0, pv + black[c]);
        if (stage >= 3) q *= gain;
        z = curve(pv, q, m);
      }
      if (maskTables) {
        if (stage >= 6) {
          tables_.fill[at] = static_cast<float>(grad.FromLinear(grad.ToLinear(z) * fillGain));
          tables_.fillColour[at] = static_cast<float>(grad.FromLinear(q * fillGain));
          tables_.lights[at] = static_cast<float>(curve(pv * lightsGain, q * lightsGain, ml));
          tables_.lightsColour[at] = static_cast<float>(grad.FromLinear(q * lightsGain));
        } else {
          tables_.fill[at] = tables_.fillColour[at] = tables_.lights[at] = tables_.lightsColour[at] =
              static_cast<float>(z);
        }
      }
      tables_.curve[at] = static_cast<float>(z);
    }
  }
  for (int i = 0; i < 256; ++i)
    tables_.luma[static_cast<size_t>(level * 256 + i)] =
        Luma(tables_.curve[Index(0, level, i)], tables_.curve[Index(1, level, i)],
             tables_.curve[Index(2, level, i)]);
}

// --- Pixel loop ---------------------------------------------------------------------------

namespace {

// Everything the pixel loop needs, decided once per Process call.
struct PixelPlan {
  const float* curve = nullptr;
  const float* exposure = nullptr;
  const float* luma = nullptr;
  std::optional<VignetteGeometry> vignette;  // set when the tables have 64 levels
  bool lumaNeeded = false, ycbcr = false, histograms = false;
  const SpectralSelection* spectral = nullptr;
  const ColourControl* colourControl = nullptr;
  const TRainbowSaturation* rainbow = nullptr;
  bool satOn = false, satLow = false, satHigh = false, protect = false, balanced = false;
  float satLowFactor = 1, satHighFactor = 1;
  const BlackWhite* bw = nullptr;
  bool colourStages = false;  // anything beyond the curves
  bool curvesFirstOnly = false;  // one level, and nothing but the curve reads before the saturation
  ColourRowPlan rows;         // the stages from the saturation on, for FinishColourRows

  // Fill light and lights from the shadow mask.
  bool masksOn = false, fillOn = false, lightsOn = false;
  const float* fill = nullptr;
  const float* fillColour = nullptr;
  const float* lights = nullptr;
  const float* lightsColour = nullptr;
  const Plane16* shadow = nullptr;
  const Plane8* halo = nullptr;
  float haloWeight = 0, fillLevel = 0, fillSaturation = 0, lightsLevel = 0, lightsSaturation = 0;
  // Clarity from its two planes.
  const Plane8* clarityBase = nullptr;
  const Plane8* clarityGain = nullptr;
  float clarityFactor = 0;

  bool PositionDependent() const { return vignette || masksOn || clarityBase; }
};

// A table read at the pixel's vignette level, interpolated between level k and k + 1.
struct LevelRead {
  int k = 0;
  float f = 0;
  float operator()(const float* table, int channel, int value) const {
    const float* t = table + (channel * TProcess::kLevels + k) * 256 + value;
    return f == 0.0f ? t[0] : (1.0f - f) * t[0] + f * t[256];
  }
  float LumaAt(const float* table, int i) const {
    const float* t = table + k * 256 + i;
    return f == 0.0f ? t[0] : (1.0f - f) * t[0] + f * t[256];
  }
  float Luma(const float* table, float y0) const {
    const int i0 = static_cast<int>(y0);
    const int i1 = static_cast<int>(y0 + 0.999f);
    const float* t = table + k * 256;
    auto at = [&](int i) { return f == 0.0f ? t[i] : (1.0f - f) * t[i] + f * t[256 + i]; };
    const float a = at(i0);
    return i1 == i0 ? a : a + (at(i1) - a) * (y0 - static_cast<float>(i0));
  }
};

inline uint8_t ToByte(float v) {
  v *= 255.0f;
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint8_t>(RoundFloat(v));
}

// Blends the pixel towards the fill or lights curve by weight w; in luma mode the curve gives
// only the luma and the exposure-only table the colour.
inline void BlendTowards(const PixelPlan& plan, const LevelRead& read, const float* curve,
                         const float* colourCurve, uint8_t R, uint8_t G, uint8_t B, float w,
                         float saturation, float& r, float& g, float& b) {
  float rf = read(curve, 0, R), gf = read(curve, 1, G), bf = read(curve, 2, B);
  if (plan.ycbcr) {
    const float y = Luma(rf, gf, bf);
    rf = read(colourCurve, 0, R);
    gf = read(colourCurve, 1, G);
    bf = read(colourCurve, 2, B);
    SetLuma(rf, gf, bf, y);
  }
  r = rf * w + r * (1.0f - w);
  g = gf * w + g * (1.0f - w);
  b = bf * w + b * (1.0f - w);
  if (saturation != 0.0f) ScaleSaturation(r, g, b, false, w * saturation + 1.0f);
}

inline void ApplyMasks(const PixelPlan& plan, const LevelRead& read, int x, int y, uint8_t R,
                       uint8_t G, uint8_t B, float yt, float& r, float& g, float& b) {
  const int m = plan.shadow->At(x, y);
  const int i = m / 256;
  float ym = read.LumaAt(plan.luma, i);
  if (i < 255) {
    const float f = static_cast<float>(m % 256) / 256.0f;
    ym = f * read.LumaAt(plan.luma, i + 1) + (1.0f - f) * ym;
  }
  if (plan.haloWeight > 0.0f) {
    // At edges the pixel's own luma counts, so a bright edge is not brightened as shadow.
    const float e = std::min(1.0f, plan.haloWeight * static_cast<float>(plan.halo->At(x, y)));
    ym = e * yt + (1.0f - e) * ym;
  }
  if (plan.fillOn) {
    const float t = 1.0f - ym / plan.fillLevel;
    if (t > 0.0f)
      BlendTowards(plan, read, plan.fill, plan.fillColour, R, G, B, t * t * (2.0f - t * t),
                   plan.fillSaturation, r, g, b);
  }
  if (!plan.fillOn && !plan.lightsOn) r = g = b = ym;  // the mask display
  if (plan.lightsOn) {
    float t = (ym - plan.lightsLevel) / (1.0f - plan.lightsLevel);
    if (t > 0.0f) {
      t = std::min(t, 1.0f);
      BlendTowards(plan, read, plan.lights, plan.lightsColour, R, G, B, t * t * (2.0f - t * t),
                   plan.lightsSaturation, r, g, b);
    }
  }
}

inline void ApplyClarity(const PixelPlan& plan, const LevelRead& read, int x, int y, float yt,
                         float& r, float& g, float& b) {
  const float lb = read.LumaAt(plan.luma, plan.clarityBase->At(x, y));
  const float e = static_cast<float>(plan.clarityGain->At(x, y)) * plan.clarityFactor;
  if (plan.ycbcr) {
    const float yNew = Luma(r, g, b) + e * (yt - lb);
    SetLuma(r, g, b, yNew);
  } else {
    const YCbCr c = RGBToYCbCr(r, g, b);
    const float k = 0.15f * e + 1.0f;
    YCbCrToRGB(c.y + e * (yt - lb), k * c.cb, k * c.cr, r, g, b);
  }
}

// The stages of one pixel up to the saturation: table reads, masks, clarity, spectral selection
// and colour control; the protected saturation decrease too, which branches per pixel. Reads only
// the pixel's bytes, its vignette level and its mask values, so that the result never depends on
// how rows are split. FinishColourRows does the rest on a batch.
inline void FrontStages(const PixelPlan& plan, const LevelRead& read, const uint8_t* px, int x, int y,
                        float& r, float& g, float& b) {
  const uint8_t B = px[0], G = px[1], R = px[2];
  r = read(plan.curve, 0, R);
  g = read(plan.curve, 1, G);
  b = read(plan.curve, 2, B);
  float yt = 0;
  if (plan.lumaNeeded) yt = read.Luma(plan.luma, Luma(R, G, B));
  if (plan.ycbcr) {
    const float yn = plan.bw ? yt : Luma(r, g, b);
    r = read(plan.exposure, 0, R);
    g = read(plan.exposure, 1, G);
    b = read(plan.exposure, 2, B);
    SetLuma(r, g, b, yn);
  }
  if (plan.masksOn) ApplyMasks(plan, read, x, y, R, G, B, yt, r, g, b);
  if (plan.clarityBase) ApplyClarity(plan, read, x, y, yt, r, g, b);
  if (plan.spectral) plan.spectral->Apply(r, g, b);
  if (plan.colourControl) plan.colourControl->Apply(R, G, B, r, g, b);
  if (plan.satOn && plan.protect) {
    if (plan.rainbow) plan.rainbow->Apply(r, g, b);
    ScaleSaturation(r, g, b, true, plan.satLowFactor);
  }
}

// Without vignette levels (and masks) a pixel's result is a function of its three bytes alone.
// Photographs repeat colours a lot, so a small direct-mapped cache of results per band saves
// most of the colour stages; the results are the same as without it.
class ColourCache {
 public:
  // Sized to the band: up to 2^18 slots (1 MB), fewer for small rectangles such as a probe, but
  // never fewer than a slot's mark can tell apart.
  explicit ColourCache(size_t pixels) {
    while (bits_ < kMaxBits && (size_t{1} << bits_) < pixels) ++bits_;
    slots_.assign(size_t{1} << bits_, 0);
  }
  // Looks up a row's pixels at once (LookUpColours); returns how many were not found.
  size_t LookUpRow(uint8_t* px, size_t n, uint32_t* misses) const {
    return LookUpColours(px, n, slots_.data(), bits_, misses);
  }
  // The slot of a colour and the mark that Store puts there with its result.
  void SlotOf(uint32_t colour, uint32_t*& slot, uint32_t& mark) {
    const uint32_t mixed = ColourSlotMix(colour);
    slot = &slots_[mixed >> (24 - bits_)];
    mark = ColourSlotMark(mixed, bits_);
  }
  static void Store(uint32_t* slot, uint32_t mark, const uint8_t* px) {
    *slot = mark | px[0] | (uint32_t{px[1]} << 8) | (uint32_t{px[2]} << 16);
  }

 private:
  static constexpr int kMaxBits = 18;
  int bits_ = kColourSlotMinBits;
  std::vector<uint32_t> slots_;
};

// Adds a row's pixels to the output histograms.
void CountRow(const uint8_t* px, int n, std::array<uint32_t, 256>* outR, std::array<uint32_t, 256>* outG,
              std::array<uint32_t, 256>* outB) {
  for (int i = 0; i < n; ++i, px += 3) {
    ++(*outR)[px[2]];
    ++(*outG)[px[1]];
    ++(*outB)[px[0]];
  }
}

// Only the curves, one level: each channel is a byte-to-byte table.
void RunCurvesOnly(const PixelPlan& plan, Bitmap& bitmap, const Rect& rect, int first, int last,
                   std::array<uint32_t, 256>* outR, std::array<uint32_t, 256>* outG,
                   std::array<uint32_t, 256>* outB) {
  std::array<std::array<uint8_t, 256>, 3> lut;
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) lut[size_t(c)][size_t(i)] = ToByte(plan.curve[c * TProcess::kLevels * 256 + i]);
  for (int y = first; y < last; ++y) {
    uint8_t* px = bitmap.Row(y) + 3 * rect.left;
    for (int x = rect.left; x < rect.right; ++x, px += 3) {
      px[0] = lut[2][px[0]];
      px[1] = lut[1][px[1]];
      px[2] = lut[0][px[2]];
      if (outR) {
        ++(*outR)[px[2]];
        ++(*outG)[px[1]];
        ++(*outB)[px[0]];
      }
    }
  }
}

// A row's pixels that need the colour stages wait as three float planes; the last stages then
// run on the whole batch at once (FinishColourRows) and the bytes go back to their pixels.
class PixelBatch {
 public:
  static constexpr size_t kSize = 4 * kColourBatchAlign;

  PixelBatch() : r_(kSize, 0.0f), g_(kSize, 0.0f), b_(kSize, 0.0f), where_(kSize), slots_(kSize), marks_(kSize) {}
  bool Full() const { return n_ == kSize; }
  // The pixel's floats are written through the references; `slot` (may be null) is its cache slot.
  void Add(uint8_t* px, uint32_t* slot, uint32_t mark, float*& r, float*& g, float*& b) {
    where_[n_] = px;
    slots_[n_] = slot;
    marks_[n_] = mark;
    r = &r_[n_];
    g = &g_[n_];
    b = &b_[n_];
    ++n_;
  }
  // The lanes past n hold values of an earlier batch: computed and not used.
  void Flush(const ColourRowPlan& plan) {
    if (n_ == 0) return;
    const size_t padded = (n_ + kColourBatchAlign - 1) / kColourBatchAlign * kColourBatchAlign;
    FinishColourRows(plan, r_.data(), g_.data(), b_.data(), padded);
    for (size_t i = 0; i < n_; ++i) {
      uint8_t* px = where_[i];
      px[0] = static_cast<uint8_t>(b_[i]);
      px[1] = static_cast<uint8_t>(g_[i]);
      px[2] = static_cast<uint8_t>(r_[i]);
      if (slots_[i]) ColourCache::Store(slots_[i], marks_[i], px);
    }
    n_ = 0;
  }

 private:
  std::vector<float> r_, g_, b_;
  std::vector<uint8_t*> where_;
  std::vector<uint32_t*> slots_;
  std::vector<uint32_t> marks_;
  size_t n_ = 0;
};

inline uint32_t Colour(const uint8_t* px) { return px[0] | (uint32_t{px[1]} << 8) | (uint32_t{px[2]} << 16); }

// Rows of a picture whose result per pixel depends on its bytes alone, through the colour cache;
// returns how many of the pixels it found there.
size_t RunCached(const PixelPlan& plan, Bitmap& bitmap, const Rect& rect, int first, int last, ColourCache& cache,
                 std::array<uint32_t, 256>* outR, std::array<uint32_t, 256>* outG,
                 std::array<uint32_t, 256>* outB) {
  size_t hits = 0;
  PixelBatch batch;
  const size_t width = static_cast<size_t>(rect.Width());
  std::vector<uint32_t> misses(width + 64);
  for (int y = first; y < last; ++y) {
    uint8_t* row = bitmap.Row(y) + 3 * rect.left;
    // The row's hits at once; the misses one by one. A colour that misses twice in a row is
    // made twice rather than looked up again: that is rarer than one pixel in 300.
    const size_t missCount = cache.LookUpRow(row, width, misses.data());
    hits += width - missCount;
    for (size_t m = 0; m < missCount; ++m) {
      const int x = rect.left + static_cast<int>(misses[m]);
      uint8_t* px = row + 3 * static_cast<size_t>(misses[m]);
      uint32_t* slot = nullptr;
      uint32_t mark = 0;
      cache.SlotOf(Colour(px), slot, mark);
      float *r, *g, *b;
      batch.Add(px, slot, mark, r, g, b);
      FrontStages(plan, LevelRead{}, px, x, y, *r, *g, *b);
      if (batch.Full()) batch.Flush(plan.rows);
    }
    batch.Flush(plan.rows);
    if (outR) CountRow(row, rect.Width(), outR, outG, outB);
  }
  return hits;
}

// The vignette level of a pixel as the tables are read at it.
inline LevelRead LevelAt(const PixelPlan& plan, int x, int y) {
  LevelRead read;
  const float v = plan.vignette->Level(x, y);
  read.k = static_cast<int>(v);
  read.f = v - static_cast<float>(read.k);
  if (read.k >= TProcess::kLevels - 1) {
    read.k = TProcess::kLevels - 2;
    read.f = 1.0f;
  }
  return read;
}

// A row in chunks held as three float planes: the front stages fill them pixel by pixel (only
// the three curve reads when nothing else comes before the saturation), FinishColourRows runs on
// the whole chunk, and the bytes go back in place.
class ChunkRows {
 public:
  static constexpr int kChunk = static_cast<int>(4 * kColourBatchAlign);

  ChunkRows() : r_(kChunk, 0.0f), g_(kChunk, 0.0f), b_(kChunk, 0.0f) {}

  // The lanes past n hold values of an earlier chunk: computed and not used.
  void Run(const PixelPlan& plan, uint8_t* px, int x0, int y, int n) {
    float* r = r_.data();
    float* g = g_.data();
    float* b = b_.data();
    if (plan.curvesFirstOnly) {
      CurveReads(plan.curve, plan.curve + TProcess::kLevels * 256, plan.curve + 2 * TProcess::kLevels * 256, px,
                 static_cast<size_t>(n), r, g, b);
    } else {
      const uint8_t* p = px;
      for (int i = 0; i < n; ++i, p += 3) {
        const LevelRead read = plan.vignette ? LevelAt(plan, x0 + i, y) : LevelRead{};
        FrontStages(plan, read, p, x0 + i, y, r[i], g[i], b[i]);
      }
    }
    const size_t padded = (static_cast<size_t>(n) + kColourBatchAlign - 1) / kColourBatchAlign * kColourBatchAlign;
    FinishColourRows(plan.rows, r, g, b, padded);
    StoreBgr(r, g, b, static_cast<size_t>(n), px);
  }

 private:
  std::vector<float> r_, g_, b_;
};

constexpr int kProbeRows = 16;
// Rows a thread of a Process call takes at a time.
constexpr int kRowsChunk = 32;

// The rows one thread of a Process call takes, chunk by chunk. Its colour cache lives for the
// whole call, so that a chunk finds the colours of the thread's earlier chunks.
class RowsRunner {
 public:
  RowsRunner(const PixelPlan& plan, Bitmap& bitmap, const Rect& rect) : plan_(plan), bitmap_(bitmap), rect_(rect) {}

  void Run(int first, int last, std::array<uint32_t, 256>* outR, std::array<uint32_t, 256>* outG,
           std::array<uint32_t, 256>* outB) {
    if (!plan_.PositionDependent() && !plan_.colourStages) {
      RunCurvesOnly(plan_, bitmap_, rect_, first, last, outR, outG, outB);
      return;
    }
    int y = first;
    if (!plan_.PositionDependent()) {
      // The colour cache pays where the stages before the saturation are costly per pixel, or
      // where colours repeat a lot (an enlarged picture); after plain curve reads the vector
      // stages take less time than a look-up that misses. The first rows tell which it is.
      if (!cache_) cache_.emplace(static_cast<size_t>(rect_.Height()) * static_cast<size_t>(rect_.Width()));
      if (!plan_.curvesFirstOnly || cached_ == Use::Yes) {
        RunCached(plan_, bitmap_, rect_, first, last, *cache_, outR, outG, outB);
        return;
      }
      if (cached_ == Use::Unknown) {
        y = std::min(last, first + kProbeRows);
        const size_t probed = static_cast<size_t>(y - first) * static_cast<size_t>(rect_.Width());
        cached_ = RunCached(plan_, bitmap_, rect_, first, y, *cache_, outR, outG, outB) >= probed / 2 ? Use::Yes : Use::No;
        if (cached_ == Use::Yes) {
          RunCached(plan_, bitmap_, rect_, y, last, *cache_, outR, outG, outB);
          return;
        }
      }
    }
    for (; y < last; ++y) {
      uint8_t* row = bitmap_.Row(y) + 3 * rect_.left;
      for (int x0 = rect_.left; x0 < rect_.right; x0 += ChunkRows::kChunk) {
        const int n = std::min(ChunkRows::kChunk, rect_.right - x0);
        chunks_.Run(plan_, row + 3 * (x0 - rect_.left), x0, y, n);
      }
      if (outR) CountRow(row, rect_.Width(), outR, outG, outB);
    }
  }

 private:
  enum class Use { Unknown, Yes, No };
  const PixelPlan& plan_;
  Bitmap& bitmap_;
  const Rect& rect_;
  std::optional<ColourCache> cache_;
  Use cached_ = Use::Unknown;
  ChunkRows chunks_;
};

}  // namespace

TProcess::MaskUse TProcess::MasksNeeded(int s) const {
  const TProcessParams& p = params_;
  MaskUse use;
  use.clarityOn = s >= kStageClarity && p.ClarityStrength != 0;
  use.haloWeight = p.FillSuppHalos / 127.5f;
  if (s > kStageContrastCurve) {
    use.fillOn = p.FillLevel > 0 && (p.FillLight != 0 || p.FillSaturation != 0);
    use.lightsOn = p.LightsLevel < 1 && (p.LightsExposure != 0 || p.LightsSaturation != 0);
    use.masksOn = use.fillOn || use.lightsOn;
    if (p.FillLevel < 0) {  // the mask display
      use.fillOn = use.lightsOn = false;
      use.masksOn = true;
      use.haloWeight = 0;
      use.clarityOn = false;
    }
  }
  return use;
}

void TProcess::BuildMasks(const Bitmap& bitmap, const Rect& rect, const MaskUse& use) {
  const TProcessParams& p = params_;
  if (use.clarityOn && (cachedClarityConstants_[0] != clarityConstants_[0] ||
                        cachedClarityConstants_[1] != clarityConstants_[1] || !Inside(rect, clarityRect_) ||
                        clarityBase_.Empty() || clarityBase_.width != bitmap.Width() ||
                        clarityBase_.height != bitmap.Height())) {
    BuildClarityPlanes(bitmap, rect, clarityBase_, clarityGain_);
    cachedClarityConstants_[0] = clarityConstants_[0];
    cachedClarityConstants_[1] = clarityConstants_[1];
    clarityRect_ = rect;
    ++clarityBuilds_;
  }
  if (use.masksOn && (p.FillResolution != maskResolution_ || p.FillMM != maskMode_ || !Inside(rect, maskRect_) ||
                      shadowMask_.Empty() || shadowMask_.width != bitmap.Width() ||
                      shadowMask_.height != bitmap.Height())) {
    BuildShadowMasks(bitmap, rect, p.FillResolution, p.FillMM, shadowMask_, haloMask_, maskScratch_);
    maskResolution_ = p.FillResolution;
    maskMode_ = p.FillMM;
    maskRect_ = rect;
    ++maskBuilds_;
  }
}

bool TProcess::NeedsWholePictureFirst(int lastStage) const {
  const MaskUse use = MasksNeeded(std::clamp(lastStage, 0, 10));
  return use.masksOn || use.clarityOn || params_.CARed != 0 || params_.CABlue != 0 || params_.ContAdjustment != 0;
}

void TProcess::PrepareMasks(const Bitmap& bitmap, int lastStage) {
  BuildMasks(bitmap, bitmap.Bounds(), MasksNeeded(std::clamp(lastStage, 0, 10)));
}

void TProcess::Process(Bitmap& bitmap, Rect rect, int lastStage, bool addToHistograms) {
  rect.left = std::max(rect.left, 0);
  rect.top = std::max(rect.top, 0);
  rect.right = std::min(rect.right, bitmap.Width());
  rect.bottom = std::min(rect.bottom, bitmap.Height());
  const int s = std::clamp(lastStage, 0, 10);
  const TProcessParams& p = params_;

  BuildTables(s);
  PixelPlan plan;
  plan.curve = tables_.curve.data();
  plan.exposure = tables_.exposure.data();
  plan.luma = tables_.luma.data();
  if (levels_ > 1) plan.vignette.emplace(VignetteParamsOf(p), centre_, bitmap.Width(), bitmap.Height());

  // Clarity and the shadow masks are computed from the picture as it is now, before the loop.
  const MaskUse use = MasksNeeded(s);
  const bool clarityOn = use.clarityOn, fillOn = use.fillOn, lightsOn = use.lightsOn, masksOn = use.masksOn;
  const float haloWeight = use.haloWeight;
  BuildMasks(bitmap, rect, use);
  if (masksOn) {
    plan.masksOn = true;
    plan.fillOn = fillOn;
    plan.lightsOn = lightsOn;
    plan.shadow = &shadowMask_;
    plan.halo = &haloMask_;
    plan.haloWeight = haloWeight;
    plan.fillLevel = p.FillLevel;
    plan.fillSaturation = p.FillSaturation;
    plan.lightsLevel = p.LightsLevel;
    plan.lightsSaturation = p.LightsSaturation;
    const bool tables = tables_.fill.size() == static_cast<size_t>(kTableSize);
    plan.fill = tables ? tables_.fill.data() : tables_.curve.data();
    plan.fillColour = tables ? tables_.fillColour.data() : tables_.exposure.data();
    plan.lights = tables ? tables_.lights.data() : tables_.curve.data();
    plan.lightsColour = tables ? tables_.lightsColour.data() : tables_.exposure.data();
  }
  if (clarityOn) {
    plan.clarityBase = &clarityBase_;
    plan.clarityGain = &clarityGain_;
    plan.clarityFactor = p.ClarityStrength / 255.0f;
  }

  const bool histogramsOn = s == kStageHistograms;
  if (histogramsOn && !addToHistograms) {
    for (auto* bins : {&histograms_.OutSum, &histograms_.OutR, &histograms_.OutG, &histograms_.OutB})
      std::fill(bins->begin(), bins->begin() + 256, 0u);
  }

  std::optional<SpectralSelection> spectral;
  if (s >= kStageSpectral && (p.SpWidth > 0 || p.SpInvert) &&
      (p.SpSat != 1 || p.SpLight != 1 || p.SpTrans != 0 || p.SpShowSelection)) {
    SpectralParams sp{p.SpHue, p.SpWidth, p.SpTrans, p.SpSat, p.SpLight, p.SpInvert, p.SpShowSelection};
    spectral.emplace(sp, hueWeights_);
    plan.spectral = &*spectral;
  }

  const BlackWhite bw(BlackWhiteParams{p.MixRed, p.MixGreen, p.MixBlue, p.MixStrength, p.ToneBlackHue,
                                       p.ToneWhiteHue, p.ToneBlackSat, p.ToneWhiteSat});
  const bool bwOn = s >= kStageColour && bw.Active();
  if (bwOn) plan.bw = &bw;

  std::optional<TRainbowSaturation> rainbow;
  if (s >= kStageColour && !bwOn) {
    const auto& sat = p.Saturation;
    const bool lowMode = p.SaturationMode < 2;
    plan.satLow = (sat[0] < 1 && lowMode) || p.Tonecontrol;
    plan.satLowFactor = (sat[0] < 1 && lowMode) ? static_cast<float>(sat[0]) : 1.0f;
    plan.protect = p.Tonecontrol;
    plan.satHigh = sat[0] > 1 && lowMode;
    plan.satHighFactor = static_cast<float>(sat[0]);
    plan.balanced = p.SaturationMode == 1;
    auto f = [&](size_t i) { return static_cast<float>(sat[i]); };
    if (p.SaturationMode == 2 && (sat[1] != 1 || sat[2] != 1 || sat[3] != 1 || sat[4] != 1))
      rainbow.emplace(f(1), f(2), f(3), f(4), 1.0f, 1.0f, 1.0f, 1.0f);
    else if (p.SaturationMode == 3 && (sat[5] != 1 || sat[6] != 1 || sat[7] != 1 || sat[8] != 1))
      rainbow.emplace(1.0f, 1.0f, 1.0f, 1.0f, f(5), f(6), f(7), f(8));
    if (rainbow) plan.rainbow = &*rainbow;
    plan.satOn = plan.satLow || plan.satHigh || plan.rainbow;
  }
  if (plan.satOn) {
    // The protected decrease (and the sectors before it) stay per pixel in FrontStages.
    plan.rows.saturation = true;
    if (!plan.protect) {
      if (plan.rainbow) SetSectorTerms(plan.rows, *plan.rainbow);
      plan.rows.decrease = plan.satLow && plan.satLowFactor != 1.0f;
      plan.rows.decreaseFactor = plan.satLowFactor;
    }
    plan.rows.increase = plan.satHigh;
    plan.rows.balanced = plan.balanced;
    plan.rows.increaseFactor = plan.satHighFactor;
  } else if (plan.bw) {
    plan.rows.bw = true;
    plan.rows.bwTerms = bw.Terms();
  }

  plan.ycbcr = p.YCbCr;
  plan.lumaNeeded = clarityOn || masksOn || (p.YCbCr && bwOn);
  const ColourControl colourControl{p.Red, p.Green, p.Blue};
  if (s >= kStageColour && p.Tonecontrol && (p.Red != p.Green || p.Green != p.Blue))
    plan.colourControl = &colourControl;

  plan.colourStages = plan.masksOn || plan.clarityBase || plan.ycbcr || plan.spectral || plan.colourControl || plan.satOn || plan.bw;
  plan.curvesFirstOnly = !plan.PositionDependent() && !plan.ycbcr && !plan.spectral && !plan.colourControl &&
                         !(plan.satOn && plan.protect);
  if (rect.Width() <= 0 || rect.Height() <= 0) return;
  std::mutex merge;
  // Small chunks handed out as the threads ask: a thread that shares its core with the decoder
  // or the encoder of a save takes fewer, instead of holding up the others at the end.
  ParallelChunks(rect.top, rect.bottom, kRowsChunk, [&](ChunkSource& chunks) {
    RowsRunner runner(plan, bitmap, rect);
    std::array<uint32_t, 256> r{}, g{}, b{};
    for (int first, last; chunks.Next(first, last);) {
      if (histogramsOn) runner.Run(first, last, &r, &g, &b);
      else runner.Run(first, last, nullptr, nullptr, nullptr);
    }
    if (!histogramsOn) return;
    std::lock_guard lock(merge);
    for (size_t i = 0; i < 256; ++i) {
      histograms_.OutR[i] += r[i];
      histograms_.OutG[i] += g[i];
      histograms_.OutB[i] += b[i];
    }
  });
  if (histogramsOn)
    for (size_t i = 0; i < 256; ++i)
      histograms_.OutSum[i] = histograms_.OutR[i] + histograms_.OutG[i] + histograms_.OutB[i];
}

std::array<double, 3> TProcess::ProbePixel(Bitmap& bitmap, int lastStage, int x, int y) {
  if (x < 2 || y < 2 || bitmap.Width() < 5 || bitmap.Height() < 5) return {0, 0, 0};
  x = std::min(x, bitmap.Width() - 3);
  y = std::min(y, bitmap.Height() - 3);
  const Rect block{x - 2, y - 2, x + 3, y + 3};
  std::array<uint8_t, 75> saved{};
  for (int row = 0; row < 5; ++row)
    std::copy_n(bitmap.Row(block.top + row) + 3 * block.left, 15, saved.begin() + row * 15);
  if (lastStage != 0) Process(bitmap, block, lastStage);
  std::array<double, 3> sums{};
  for (int row = 0; row < 5; ++row) {
    const uint8_t* px = bitmap.Row(block.top + row) + 3 * block.left;
    for (int col = 0; col < 5; ++col, px += 3)
      for (int c = 0; c < 3; ++c) sums[static_cast<size_t>(c)] += double(px[2 - c]) * px[2 - c];
  }
  for (int row = 0; row < 5; ++row)
    std::copy_n(saved.begin() + row * 15, 15, bitmap.Row(block.top + row) + 3 * block.left);
  return {std::sqrt(sums[0] / 25.0), std::sqrt(sums[1] / 25.0), std::sqrt(sums[2] / 25.0)};
}

void TProcess::CorrectAberration(Bitmap& bitmap, Rect rect) {
  CorrectAberrationIn(bitmap, rect, params_.CARed, params_.CABlue, centre_);
}
void TProcess::Smooth(Bitmap& bitmap) {
  SmoothGradients(bitmap, params_.SmoothLimit, params_.SmoothEmphasis);
  SmoothSurfaces(bitmap, params_.SmoothStrength);
}
void TProcess::Sharpen(Bitmap& bitmap) {
  SharpenPicture(bitmap, params_.SharpStrength, params_.SharpRadius, params_.SharpThreshold);
}

void TProcess::PrepareGrain(int width, int height) {
  if (PrepareGrainTile(params_.NoiseStrength, params_.NoiseRad, params_.NoiseScale, width, height, grain_)) ++grainBuilds_;
}

void TProcess::AddGrain(Bitmap& bitmap, Rect rect) {
  if (AddGrainTo(bitmap, rect, params_.NoiseStrength, params_.NoiseRad, params_.NoiseScale, grain_)) ++grainBuilds_;
}
void TProcess::DrawFrame(Bitmap& bitmap) { DrawFrameOn(bitmap, params_); }

}  // namespace kv
