/*
 * Maps a hue range given in HSL degrees onto the turn scale of the hue/chroma model, fills the
 * shared weight table over that scale, and changes lightness, saturation and hue of each pixel by
 * its weight. The object keeps only a reference to the table, so the table must outlive it.
 */
#include "engine/SpectralSelection.h"

#include <algorithm>
#include <cmath>

#include "engine/ColourModels.h"

namespace kv {
namespace {

double WrapTurns(double c) {
  if (c > 0.5) c -= 1.0;
  if (c < -0.5) c += 1.0;
  return c;
}

int RoundedDegrees(double value) { return static_cast<int>(std::nearbyint(value)); }
int Modulo360(int value) { return ((value % 360) + 360) % 360; }

}  // namespace

double HueTurnsOfHslHue(double hue) {
  float r, g, b;
  HSLToRGB(Hsl{static_cast<float>(hue), 1.0f, 0.5f}, r, g, b);
  return RGBToHueChroma(r, g, b).h;
}

SpectralSelection::SpectralSelection(const SpectralParams& p, WeightTable& table) : table_(table) {
  // Range ends rounded to whole degrees and brought into 0..359: hue 180 and width 36 give lo 162
  // and hi 198.
  int lo = Modulo360(RoundedDegrees(p.hue - p.width / 2.0) + 360);
  int hi = Modulo360(RoundedDegrees(p.hue + p.width / 2.0));
  // z: the HSL hue where the turn scale of the hue/chroma model wraps from 0.5 to -0.5.
  float zr, zg, zb;
  HueChromaToRGB(HueChroma{0.5f, 0.5f, -0.5f}, zr, zg, zb);
  const double z = RGBToHSL(zr, zg, zb).h;
  if (hi < lo) hi += 360;
  // When the arc from lo to hi contains z, hi's turn value is moved by a whole turn so both ends
  // lie on one side of the wrap and their mean and distance measure this arc.
  const bool crossesWrap = (lo <= z && hi > z) || (lo <= z + 360 && hi > z + 360);
  const double wrapOffset = crossesWrap ? -1.0 : 0.0;
  if (hi > 360) hi -= 360;
  const double loTurns = HueTurnsOfHslHue(lo);
  const double hiTurns = HueTurnsOfHslHue(hi) + wrapOffset;
  centre_ = (loTurns + hiTurns) / 2.0;
  halfWidth_ = std::fabs(hiTurns - loTurns) / 2.0;

  if (p.shift != 0) {
    float r, g, b;
    HueChromaToRGB(HueChroma{0.5f, 0.5f, static_cast<float>(centre_)}, r, g, b);
    Hsl hsl = RGBToHSL(r, g, b);
    hsl.h = static_cast<float>(Modulo360(RoundedDegrees(hsl.h + p.shift + 360.0)));
    HSLToRGB(hsl, r, g, b);
    shift_ = WrapTurns(RGBToHueChroma(r, g, b).h - centre_);
  }

  const double e = halfWidth_;
  for (int i = 0; i < kTableSize; ++i) {
    const double c = WrapTurns(i / 10000.0 - 0.5 - centre_);
    double weight = 0.0;
    if (e > 0.0) {
      // The weight exp(-|c/e|^(20e + 1.2)) is 1 at the centre, about 0.37 at c = e, and 0 once t
      // reaches 20. A zero half width gives 0 everywhere before inversion.
      const double t = std::pow(std::fabs(c / e), 20.0 * e + 1.2);
      if (t < 20.0) weight = std::exp(-t);
    }
    table[static_cast<size_t>(i)] = static_cast<float>(p.invert ? 1.0 - weight : weight);
  }
  lightChange_ = p.light - 1.0f;
  satChange_ = p.sat - 1.0f;
  show_ = p.showSelection;
}

float SpectralSelection::Weight(float hueTurns) const {
  // Entry i holds the hue i / 10000 - 0.5 turns, so a hue of 0 reads entry 5000.
  const long index = std::lrint((hueTurns + 0.5f) * 10000.0f);
  return table_[static_cast<size_t>(std::clamp(index, 0L, static_cast<long>(kTableSize - 1)))];
}

void SpectralSelection::Apply(float& r, float& g, float& b) const {
  HueChroma hc = RGBToHueChroma(r, g, b);
  const float w = Weight(hc.h);
  if (show_) {
    if (w < 0.998f) {
      hc.y *= w;
      hc.c *= w;
    }
  } else if (w <= 0.002f) {
    return;  // outside the selection nothing changes: skip the round trip through hue and chroma
  } else {
    if (lightChange_ != 0.0f) {
      const float mx = std::max({r, g, b});
      const float e = mx != 0.0f ? hc.c / mx : hc.c;  // greys keep their brightness
      const float yNew = (w * lightChange_ * e + 1.0f) * hc.y;
      // Chroma follows luma by the square root of their ratio and drops to 0 when the new luma is
      // not positive.
      if (hc.y > 0.0f) hc.c = yNew <= 0.0f ? 0.0f : hc.c * std::sqrt(yNew / hc.y);
      hc.y = yNew;
    }
    hc.c *= w * satChange_ + 1.0f;
    hc.h += w * static_cast<float>(shift_);
  }
  HueChromaToRGB(hc, r, g, b);
}

}  // namespace kv
