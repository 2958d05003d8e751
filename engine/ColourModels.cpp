/*
 * Changes one property of a colour through full-range YCbCr while holding the others. ReplaceLuma
 * gives a byte colour a new luma and rounds each channel. ScaleSaturation multiplies both chroma
 * components; with protection on, a colour left above 1 in its largest channel moves to a new luma
 * and chroma, weighted by MiddleNearness, with Cb and Cr scaled together.
 */
#include "engine/ColourModels.h"

namespace kv {

void ReplaceLuma(int r, int g, int b, double yNew, int& outR, int& outG, int& outB) {
  const YCbCr c = RGBToYCbCr(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b));
  float fr, fg, fb;
  YCbCrToRGB(static_cast<float>(yNew), c.cb, c.cr, fr, fg, fb);
  outR = static_cast<int>(std::nearbyint(fr));
  outG = static_cast<int>(std::nearbyint(fg));
  outB = static_cast<int>(std::nearbyint(fb));
}

namespace {

// How far the middle channel lies from the extremes: 1 when it equals the largest or smallest,
// 0 when it lies half-way.
float MiddleNearness(float r, float g, float b, float mx, float mn) {
  // A grey colour has no middle channel, and returning 0 avoids dividing by zero. Example: r 1, g
  // 1, b 0 gives |1.5 − 2|·2/1 = 1.
  if (mx <= mn) return 0.0f;
  return std::fabs((mx + mn) * 1.5f - (r + g + b)) * 2.0f / (mx - mn);
}

}  // namespace

void ScaleSaturation(float& r, float& g, float& b, bool protect, float factor) {
  const YCbCr in = RGBToYCbCr(r, g, b);
  const float y = in.y, cb0 = in.cb, cr0 = in.cr;
  float cb1 = cb0, cr1 = cr0;
  if (factor != 1.0f) {
    cb1 = factor * cb0;
    cr1 = factor * cr0;
    YCbCrToRGB(y, cb1, cr1, r, g, b);
  }
  if (!protect || (r <= 1.0f && g <= 1.0f && b <= 1.0f)) return;

  const float mx = std::max({r, g, b});
  const float mn = std::min({r, g, b});
  const float n = MiddleNearness(r, g, b, mx, mn);
  if (r > 1.0f && r == mx) {
    // yNew blends the old luma with the luma at which r = y + 1.402·cr1 reaches exactly 1,
    // weighted by n: n 1 keeps y, n 0 takes their midpoint. Cb is scaled with Cr so their ratio
    // stays that of the input.
    const float yNew = ((1.0f - n) * (1.0f - 1.402f * cr1) + y * (1.0f + n)) / 2.0f;
    float cr = cr1, cb = cb1;
    if (cr0 != 0.0f) {
      cr = yNew >= 1.0f ? cr1 * n : cr1 * n + (1.0f - n) * (1.0f - yNew) / 1.402f;
      cb = cb0 * cr / cr0;
    }
    YCbCrToRGB(yNew, cb, cr, r, g, b);
  } else if (b > 1.0f && b == mx) {
    const float yNew = ((1.0f - n) * (1.0f - 1.772f * cb1) + y * (1.0f + n)) / 2.0f;
    float cr = cr1, cb = cb1;
    if (cb0 != 0.0f) {
      cb = yNew >= 1.0f ? cb1 * n : cb1 * n + (1.0f - n) * (1.0f - yNew) / 1.772f;
      cr = cr0 * cb / cb0;
    }
    YCbCrToRGB(yNew, cb, cr, r, g, b);
  } else if (g > 1.0f && g == mx) {
    const float yNew =
        (y * (1.0f + n) + (1.0f - n) * (1.0f + 0.344136f * cb1 + 0.714136f * cr1)) / 2.0f;
    const float p = 0.344136f * cb0 + 0.714136f * cr0;
    float cr = cr1, cb = cb1;
    if (p != 0.0f) {
      float q = factor * n;
      if (yNew < 1.0f) q += (1.0f - n) * (yNew - 1.0f) / p;
      cb = cb0 * q;
      cr = cr0 * q;
    }
    YCbCrToRGB(yNew, cb, cr, r, g, b);
  }
}

}  // namespace kv
