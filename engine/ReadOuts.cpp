/*
 * Reads the engine's current parameters through engine.Params() and turns them into flags and
 * proportions for the main window. ActiveGroups compares each group with its neutral values.
 * LumaCurveAt asks the engine for one point of the luma curve. The capture functions return the
 * current offsets from neutral, or fixed proportions when those offsets are close to neutral.
 */
#include "engine/ReadOuts.h"

#include <algorithm>
#include <cmath>

namespace kv {

// Flag 9 is built from flags 0, 1 and 5 and is skipped in the final loop, so the result depends on
// the other thirteen flags only. Any of them being set returns false.
bool ActiveGroups(const TProcess& engine, int mixIndex, std::array<bool, kActiveGroupCount>& flags) {
  const TProcessParams& p = engine.Params();
  // The fill and lights levels are compared after rounding to tenths. For example, FillLevel 0.62
  // becomes 6 and still counts as neutral.
  const auto round10 = [](double v) { return std::lrint(10.0 * v); };
  flags.fill(false);
  flags[0] = p.Aperture != 0;
  flags[1] = p.BlackR != 0 || p.BlackG != 0 || p.BlackB != 0 || p.Mids != 1 || p.Balance != 0 ||
             p.FillLight != 0 || round10(p.FillLevel) != 6 || p.FillResolution != 20 ||
             p.FillSaturation != 0 || round10(p.FillSuppHalos) != 3 || p.FillMM != 0 ||
             p.LightsExposure != 0 || round10(p.LightsLevel) != 5 || p.LightsSaturation != 0;
  flags[2] = p.LocalContStrength != 0 || p.ContAdjustment != 0 || p.ClarityStrength != 0;
  flags[3] = p.SpSat != 1 || p.SpLight != 1 || p.SpTrans != 0;
  flags[4] = p.YCbCr;
  const auto& s = p.Saturation;
  flags[5] = (p.SaturationMode < 2 && s[0] != 1) ||
             (p.SaturationMode == 2 && (s[1] != 1 || s[2] != 1 || s[3] != 1 || s[4] != 1)) ||
             (p.SaturationMode == 3 && (s[5] != 1 || s[6] != 1 || s[7] != 1 || s[8] != 1)) ||
             p.Red != 0 || p.Green != 0 || p.Blue != 0 || p.Tonecontrol;
  // The black-and-white group is active for any mix index above 0, whatever the parameters hold.
  flags[6] = mixIndex > 0;
  flags[7] = p.SharpStrength > 0 || p.SmoothStrength > 0 || p.SmoothLimit > 0 || p.CARed != 0 ||
             p.CABlue != 0;
  flags[8] = p.VignettingStrength != 0;
  flags[9] = flags[0] || flags[1] || flags[5];
  flags[10] = p.CARed != 0 || p.CABlue != 0;
  flags[11] = p.FrameChecked;
  flags[12] = p.NoiseStrength != 0;
  flags[13] = p.TextChecked;
  for (int i = 0; i < kActiveGroupCount; ++i)
    if (i != 9 && flags[size_t(i)]) return false;
  return true;
}

// v is clamped first, so 300 reads the point for 255 and -5 reads the point for 0.
float LumaCurveAt(const TProcess& engine, int v) { return engine.LumaValue(0, std::clamp(v, 0, 255)); }

std::array<double, 3> LinearBlacks(const TProcess& engine) {
  const TProcessParams& p = engine.Params();
  // The floor of 0.0001 keeps each value positive even when the black level is 0 or converts to a
  // negative value.
  auto linear = [&](double black) { return std::max(p.Grad.ToLinear(black / 255.0), 0.0001); };
  return {linear(p.BlackR), linear(p.BlackG), linear(p.BlackB)};
}

std::array<double, 3> ColourCaptures(const TProcess& engine) {
  const TProcessParams& p = engine.Params();
  const double values[3] = {p.Red, p.Green, p.Blue};
  // When all three corrections lie within 0.02 of zero, the fixed proportions are returned.
  // Otherwise an exact zero becomes 0.001, so that no proportion is zero.
  if (std::all_of(values, values + 3, [](double v) { return std::fabs(v) <= 0.02; }))
    return {5.0, 0.001, -5.0};  // warmer or colder from the neutral position
  std::array<double, 3> out{};
  for (size_t i = 0; i < 3; ++i) out[i] = values[i] == 0 ? 0.001 : values[i];
  return out;
}

namespace {
// first selects four consecutive entries of Saturation. Each output is that band's offset from 1,
// with an exact zero replaced by 0.0001. The fallback is returned only when all four bands lie
// within 0.02 of 1; for example, factors 1.01, 1, 1, 1 give the fallback.
std::array<double, 4> SectorCaptures(const TProcessParams& p, size_t first,
                                     const std::array<double, 4>& fallback) {
  std::array<double, 4> out{};
  bool nearNeutral = true;
  for (size_t i = 0; i < 4; ++i) {
    const double factor = p.Saturation[first + i];
    nearNeutral = nearNeutral && std::fabs(factor - 1.0) <= 0.02;
    out[i] = factor - 1.0 == 0 ? 0.0001 : factor - 1.0;
  }
  return nearNeutral ? fallback : out;
}
}  // namespace

std::array<double, 4> SectorCapturesA(const TProcess& engine) {
  // Entries 1 to 4 are the bands R, Y, G and B.
  return SectorCaptures(engine.Params(), 1, {30, 30, 100, 100});
}

std::array<double, 4> SectorCapturesB(const TProcess& engine) {
  // Entries 5 to 8 are the bands O, G2, S and M.
  return SectorCaptures(engine.Params(), 5, {40, 75, 100, 40});
}

}  // namespace kv
