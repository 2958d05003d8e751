/*
 * Converts RGB to grey with a user mix and tones the shadows and highlights. The constructor
 * derives the weights and toning factors once, and Apply uses them per pixel.
 */
#include "engine/BlackWhite.h"

#include <algorithm>
#include <cmath>

#include "engine/ColourModels.h"

namespace kv {

BlackWhite::BlackWhite(const BlackWhiteParams& p) {
  const double s = p.mixStrength;
  const double eR = p.mixRed / 0.299, eG = p.mixGreen / 0.587, eB = p.mixBlue / 0.114;
  const double m = (eR + eG + eB) / 3.0;
  // The strength blends each effective weight toward their mean. s = 1 keeps the mix values as
  // given, and s = 0 gives m × (0.299, 0.587, 0.114), the plain luma proportions.
  wR_ = static_cast<float>((m + (eR - m) * s) * 0.299);
  wG_ = static_cast<float>((m + (eG - m) * s) * 0.587);
  wB_ = static_cast<float>((m + (eB - m) * s) * 0.114);
  sum_ = wR_ + wG_ + wB_;
  // A sum of 0 or less gives norm 0 and makes Active false.
  norm_ = sum_ > 0.0f ? 1.0f / sum_ : 0.0f;

  blackSat_ = p.toneBlackSat;
  whiteSat_ = p.toneWhiteSat;
  if (blackSat_ > 0.0f) {
    // The complementary hue: the shadows are darkened by these factors.
    const float hue = static_cast<float>(static_cast<int>(std::nearbyint(p.toneBlackHue + 180.0f)) % 360);
    float r, g, b;
    HSLToRGB(Hsl{hue, blackSat_, 0.5f}, r, g, b);
    kB_[0] = 2 * r; kB_[1] = 2 * g; kB_[2] = 2 * b;
  }
  if (whiteSat_ > 0.0f) {
    float r, g, b;
    HSLToRGB(Hsl{p.toneWhiteHue, whiteSat_, 0.5f}, r, g, b);
    kW_[0] = 2 * r; kW_[1] = 2 * g; kW_[2] = 2 * b;
    const float largest = std::max({kW_[0], kW_[1], kW_[2]});
    // Scaled so the largest highlight factor is 1.
    if (largest > 1.0f)
      for (float& k : kW_) k /= largest;
  }
}

void BlackWhite::Apply(float& r, float& g, float& b) const {
  const float y = Grey(r, g, b);
  if (blackSat_ > 0.0f) {
    // With every factor at 1, x = √y and x² = y, so the grey passes unchanged. A factor above 1
    // darkens its channel, most where y is small.
    const float c = y >= 0.0f ? 1.0f - std::sqrt(y) : 1.0f + std::sqrt(-y);
    float* channels[3] = {&r, &g, &b};
    for (int i = 0; i < 3; ++i) {
      const float x = 1.0f - c * kB_[i];
      *channels[i] = x >= 0.0f ? x * x : -(x * x);
    }
  } else if (blackSat_ == 0.0f) {
    r = g = b = y;
  } else {
    // A negative black saturation keeps that share of the original colours at the grey's luma.
    YCbCr c = RGBToYCbCr(r, g, b);
    float k = -blackSat_;
    // The chroma is scaled by √(y / original luma).
    k *= (y > 0.0f && c.y > 0.0f) ? std::sqrt(y / c.y) : 0.0f;
    YCbCrToRGB(y, c.cb * k, c.cr * k, r, g, b);
  }
  if (whiteSat_ > 0.0f) {
    r = std::min(r, 1.0f) * kW_[0];
    g = std::min(g, 1.0f) * kW_[1];
    b = std::min(b, 1.0f) * kW_[2];
  }
}

}  // namespace kv
