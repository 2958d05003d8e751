/*
 * Changes the saturation of float RGB pixels in place. TRainbowSaturation scales each half of the
 * Cr and Cb axes by its own factor, and then does the same on axes turned by 45 degrees.
 * IncreaseSaturation works in HSL and, in balanced mode, blends towards the original for skin hues
 * and halves the luma change. ColourControl lowers saturation only where the original bytes were
 * near clipping, scaling by how far the colour corrections spread.
 */
#include "engine/Saturation.h"

#include <algorithm>
#include <cmath>

#include "engine/ColourModels.h"

namespace kv {

namespace {
constexpr float kSin45 = 0.70710678118654752f;
constexpr float kCos45 = 0.70710678118654752f;
}  // namespace

// setA_ and setB_ are worked out once here, so that Apply skips a set whose four factors are all
// exactly 1.
TRainbowSaturation::TRainbowSaturation(float red, float yellowGreen, float turquoise,
                                       float blueLilac, float orange, float green, float skyBlue,
                                       float magenta)
    : red_(red), yellowGreen_(yellowGreen), turquoise_(turquoise), blueLilac_(blueLilac),
      orange_(orange), green_(green), skyBlue_(skyBlue), magenta_(magenta),
      setA_(red != 1 || yellowGreen != 1 || turquoise != 1 || blueLilac != 1),
      setB_(orange != 1 || green != 1 || skyBlue != 1 || magenta != 1) {}

void TRainbowSaturation::Apply(float& r, float& g, float& b) const {
  YCbCr c = RGBToYCbCr(r, g, b);
  if (setA_) {
    // A positive Cr is scaled by red and a negative Cr by turquoise. Likewise, a positive Cb is
    // scaled by blueLilac and a negative Cb by yellowGreen.
    c.cr *= c.cr > 0.0f ? red_ : turquoise_;
    c.cb *= c.cb > 0.0f ? blueLilac_ : yellowGreen_;
  }
  if (setB_) {
    // The pair is turned by 45 degrees, its halves are scaled, and it is then turned back by the
    // inverse rotation. With all four factors at 1, Cr and Cb come back unchanged.
    float u = c.cr * kCos45 - c.cb * kSin45;
    float v = c.cr * kSin45 + c.cb * kCos45;
    u *= u > 0.0f ? orange_ : skyBlue_;
    v *= v > 0.0f ? magenta_ : green_;
    c.cr = u * kCos45 + v * kSin45;
    c.cb = v * kCos45 - u * kSin45;
  }
  YCbCrToRGB(c.y, c.cb, c.cr, r, g, b);
}

void IncreaseSaturation(float& r, float& g, float& b, float factor, bool balanced) {
  Hsl hsl = RGBToHSL(r, g, b);
  if (!balanced) {
    hsl.s = std::min(1.0f, factor * hsl.s);
    HSLToRGB(hsl, r, g, b);
    return;
  }
  const float y0 = Luma(r, g, b);
  const float s = hsl.s;
  const float weak = 1.0f - s;
  // At s = 0 this gives 0 and at s = 1 it gives 1, so grey stays grey and full colour stays full.
  // For example, s = 0.5 and factor 1.5 give 0.6875, whereas mode 0 would give 0.75.
  float s2 = (1.0f - weak * weak * weak) * (factor - 1.0f) + s * (2.0f - factor);
  // d is the hue's distance from 18 degrees in units of 24 degrees. Hues above 180 are measured
  // against 378, which is 18 plus 360, so the distance wraps around. After squaring, d < 10 limits
  // the blend to hues within about 76 degrees.
  float d = hsl.h > 180.0f ? (hsl.h - 378.0f) / 24.0f : (hsl.h - 18.0f) / 24.0f;
  d = d * d;
  if (d < 10.0f) {
    const float w = 0.7f * std::exp(-d);  // skin hues near 18 degrees keep most of their saturation
    s2 = s * w + s2 * (1.0f - w);
  }
  hsl.s = std::min(s2, 1.0f);
  HSLToRGB(hsl, r, g, b);
  // Setting luma to the mean of the old and new luma undoes half of the luma shift that the HSL
  // change caused.
  SetLuma(r, g, b, (y0 + Luma(r, g, b)) / 2.0f);
  r = std::clamp(r, 0.0f, 1.0f);
  g = std::clamp(g, 0.0f, 1.0f);
  b = std::clamp(b, 0.0f, 1.0f);
}

void ColourControl::Apply(uint8_t origR, uint8_t origG, uint8_t origB, float& r, float& g,
                          float& b) const {
  const int hi = std::max({origR, origG, origB});
  // A pixel whose brightest original byte is below 225 is left unchanged.
  if (hi < 225) return;
  const int lo = std::min({origR, origG, origB});
  const int mid = origR + origG + origB - hi - lo;
  const float cmax = std::max({red, green, blue});
  const float spread = cmax - std::min({red, green, blue});
  if (spread <= 0.0f) return;
  // The effect grows with the spread of the corrections. For example, a spread of 0.4 gives w =
  // 0.5 and start = 0.75 × hi, and the middle byte must exceed start for anything to happen.
  const float w = std::min(1.0f, 1.25f * spread);
  const float start = (1.0f - w / 2.0f) * static_cast<float>(hi);
  if (static_cast<float>(mid) <= start) return;
  // nearness is 0 below 225 and then rises by 1/29 for each step above 224.
  auto nearness = [](int byte) { return byte >= 225 ? static_cast<float>(byte - 224) / 29.0f : 0.0f; };
  const float d = std::min(1.0f, w * ((cmax - red) * nearness(origR) + (cmax - green) * nearness(origG) +
                                      (cmax - blue) * nearness(origB)) / spread);
  if (d <= 0.0f) return;
  // k rises as mid approaches hi, and it is scaled down by lo / start when the weakest byte lies
  // below start. Saturation is then scaled by 1 − k.
  float k = d * (static_cast<float>(mid) - start) / (static_cast<float>(hi) - start);
  if (static_cast<float>(lo) < start) k = k * static_cast<float>(lo) / start;
  ScaleSaturation(r, g, b, false, 1.0f - k);
}

}  // namespace kv
