#pragma once
// The colour models the engine computes in: YCbCr with the full-range JPEG matrices, a
// hue/chroma form of it, and HSL. Channel values are floats on the scale 0..1 unless stated.
// Inline because the pixel loop calls them per pixel.
#include <algorithm>
#include <cmath>

namespace kv {

inline float Luma(float r, float g, float b) { return 0.299f * r + 0.587f * g + 0.114f * b; }

struct YCbCr {
  float y, cb, cr;
};

inline YCbCr RGBToYCbCr(float r, float g, float b) {
  return {0.299f * r + 0.587f * g + 0.114f * b,
          -0.168736f * r - 0.331264f * g + 0.5f * b,
          0.5f * r - 0.418688f * g - 0.081312f * b};
}

inline void YCbCrToRGB(float y, float cb, float cr, float& r, float& g, float& b) {
  r = y + 1.402f * cr;
  g = y - 0.344136f * cb - 0.714136f * cr;
  b = y + 1.772f * cb;
}

// Gives the colour the luma yNew; the chroma follows the square root of the luma ratio.
inline void SetLuma(float& r, float& g, float& b, float yNew) {
  YCbCr c = RGBToYCbCr(r, g, b);
  float k = 1.0f;
  if (yNew <= 0.0f) k = 0.0f;
  else if (c.y > 0.0f) k = std::sqrt(yNew / c.y);
  YCbCrToRGB(yNew, c.cb * k, c.cr * k, r, g, b);
}

// Byte channels: keeps Cb and Cr, takes the luma yNew, rounds each channel (no clamping).
void ReplaceLuma(int r, int g, int b, double yNew, int& outR, int& outG, int& outB);

constexpr float kChromaScale = 1.873052025893071206f;
constexpr float kChromaUnscale = 0.533888f;
constexpr float kTwoPi = 6.283185307179586f;

struct HueChroma {
  float y, c, h;  // h in turns, -0.5..0.5
};

inline HueChroma RGBToHueChroma(float r, float g, float b) {
  const YCbCr ycc = RGBToYCbCr(r, g, b);
  const float h = (ycc.cb == 0.0f && ycc.cr == 0.0f) ? 0.0f : std::atan2(ycc.cb, ycc.cr) / kTwoPi;
  return {ycc.y, std::sqrt(ycc.cb * ycc.cb + ycc.cr * ycc.cr) * kChromaScale, h};
}

inline void HueChromaToRGB(const HueChroma& hc, float& r, float& g, float& b) {
  const float a = kTwoPi * hc.h;
  const float c = hc.c * kChromaUnscale;
  YCbCrToRGB(hc.y, c * std::sin(a), c * std::cos(a), r, g, b);
}

struct Hsl {
  float h, s, l;  // h in degrees 0..360
};

inline Hsl RGBToHSL(float r, float g, float b) {
  const float mx = std::max({r, g, b});
  const float mn = std::min({r, g, b});
  Hsl out{0.0f, 0.0f, (mx + mn) / 2.0f};
  const float d = mx - mn;
  if (d == 0.0f) return out;
  if (out.l <= 0.5f) out.s = d / (2.0f * out.l);
  else if (out.l >= 1.0f) out.s = 1.0f;
  else out.s = d / (2.0f - 2.0f * out.l);
  if (mx == r) {
    out.h = 60.0f * (g - b) / d;
    if (g < b) out.h += 360.0f;
  } else if (mx == g) {
    out.h = 120.0f + 60.0f * (b - r) / d;
  } else {
    out.h = 240.0f + 60.0f * (r - g) / d;
  }
  return out;
}

inline float HueToChannel(float p, float q, float t) {
  if (t < 0.0f) t += 1.0f;
  if (t > 1.0f) t -= 1.0f;
  if (t < 1.0f / 6.0f) return p + (q - p) * 6.0f * t;
  if (t < 0.5f) return q;
  if (t < 2.0f / 3.0f) return p + (q - p) * (2.0f / 3.0f - t) * 6.0f;
  return p;
}

inline void HSLToRGB(const Hsl& c, float& r, float& g, float& b) {
  if (c.s == 0.0f) {
    r = g = b = c.l;
    return;
  }
  const float q = c.l < 0.5f ? c.l * (1.0f + c.s) : c.l + c.s - c.l * c.s;
  const float p = 2.0f * c.l - q;
  const float h = c.h / 360.0f;
  r = HueToChannel(p, q, h + 1.0f / 3.0f);
  g = HueToChannel(p, q, h);
  b = HueToChannel(p, q, h - 1.0f / 3.0f);
}

// Scales the chroma by `factor`; with `protect`, a colour pushed above 1 in a channel is pulled
// back along its hue instead of being clipped into a different hue. Not clamped.
void ScaleSaturation(float& r, float& g, float& b, bool protect, float factor);

}  // namespace kv
