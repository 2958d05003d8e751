/*
 * Builds the controls' start positions from a standard set and holds the program-wide default set.
 * ResetPositions scales the standard's float values into control units with RoundHalfEven and
 * fills the rest with fixed positions. The default set is built from the built-in standard on
 * first access, and SetDefaultFilterSet can overwrite it.
 */
#include "filter/FilterSet.h"

#include <cmath>
#include <limits>

namespace kv {

int32_t RoundHalfEven(double value) {
  // NaN gives 0. Results at or beyond the int32_t limits saturate, because casting an out-of-range
  // double to int32_t is undefined.
  if (std::isnan(value)) return 0;
  const double rounded = std::nearbyint(value);  // the default rounding mode sends halves to even
  if (rounded >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (rounded <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(rounded);
}

TStandardSet BuiltInStandardSet() { return TStandardSet{}; }

TFilterSet ResetPositions(const TStandardSet& standard) {
  TFilterSet s;
  s.Aperture = 0;
  // With the built-in standard, Gradation 4.1f gives 40.99999… and rounds to 41, and
  // GradLightsDamp 0.5 gives exactly 5.
  s.Gradation = RoundHalfEven(standard.Gradation * 10.0);
  s.GradLightsDamp = RoundHalfEven(standard.GradLightsDamp * 10.0);
  s.Mids = 128;
  s.Threshold = 196;
  s.LocContWidth = 128;
  s.LocContPosition = 128;
  s.SpHue = 180;
  s.SpSat = 100;
  s.SpLight = 100;
  s.SpWidth = 36;
  s.FillLevel = 55;
  s.FillResolution = 20;
  s.FillSuppHalos = 30;
  s.LightsLevel = 50;
  // The built-in SharpRadius 1.0 gives 10, which StripNeutral later treats as the neutral radius.
  s.SharpRadius = RoundHalfEven(standard.SharpRadius * 10.0);
  s.SharpThreshold = standard.SharpThreshold;
  s.SmoothEmphasis = -1;
  s.MixStrength = 1000;
  s.ToneStrength = 100;
  s.VignettingProfile = 25;
  s.VertFilterY1 = 0;
  s.VertFilterY2 = 50;
  s.VertFilterY3 = 100;
  s.VignettingCenterNewX = 50;
  s.VignettingCenterNewY = 50;
  s.FrameColor1 = standard.FrameColor[0];
  s.FrameColor2 = standard.FrameColor[1];
  s.FrameColor3 = standard.FrameColor[2];
  // Built-in widths 0.0f, 0.1f and 0.002f give 0, 100 and 2 thousandths.
  s.FrameWidth1 = RoundHalfEven(standard.FrameWidth[0] * 1000.0);
  s.FrameWidth2 = RoundHalfEven(standard.FrameWidth[1] * 1000.0);
  s.FrameWidth3 = RoundHalfEven(standard.FrameWidth[2] * 1000.0);
  s.FramePosition = standard.FramePosition;
  s.FrameTransp1 = RoundHalfEven(standard.FrameTransp[0] * 100.0);
  s.FrameTransp2 = RoundHalfEven(standard.FrameTransp[1] * 100.0);
  s.FrameTransp3 = RoundHalfEven(standard.FrameTransp[2] * 100.0);
  s.FrameOptions = standard.FrameOptions;
  s.FrameExtendRatio = standard.FrameExtendRatio;
  s.NoiseRad = 18;
  s.TextOpac = standard.TextOpac;
  s.TextAngle = standard.TextAngle;
  s.TextFont = standard.TextFont;
  s.TextAlign = standard.TextAlign;
  s.TextShadow = standard.TextShadow;
  s.TextShOpac = standard.TextShOpac;
  s.TextShBlur = standard.TextShBlur;
  s.TextShDir = standard.TextShDir;
  s.TextPosX = standard.TextPosX;
  s.TextPosY = standard.TextPosY;
  s.TextPosFrameX = standard.TextPosFrameX;
  s.TextPosFrameY = standard.TextPosFrameY;
  s.TextAnkor = standard.TextAnkor;
  return s;
}

namespace {
TFilterSet& DefaultSetStorage() {
  // A function-local static, so it is built on the first call, and SetDefaultFilterSet edits this
  // same object.
  static TFilterSet set = ResetPositions(BuiltInStandardSet());
  return set;
}
}  // namespace

const TFilterSet& DefaultFilterSet() { return DefaultSetStorage(); }

void SetDefaultFilterSet(const TFilterSet& set) {
  TFilterSet& stored = DefaultSetStorage();
  stored = set;
  // Whatever flags, Complete or Name the captured set carried, the stored default keeps the form
  // that DefaultFilterSet promises.
  stored.Present.fill(false);
  stored.Complete = false;
  stored.Name.clear();
}

}  // namespace kv
