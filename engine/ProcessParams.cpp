/*
 * Translates between a filter set, whose fields are scaled integers flagged per group, and the
 * engine's floating-point parameters. NeutralParams supplies the starting values. LoadGroup
 * converts the fields of one flag group. LoadParams runs every group, ApplyGroups only the groups
 * the set marks present, and LoadPartialParams does the latter on top of neutral values.
 * CaptureParams goes the other way, undoing LoadGroup's scalings with rounding so that values
 * survive a round trip.
 */
#include "engine/ProcessParams.h"

#include <algorithm>

#include <cmath>

#include "filter/MixToneTables.h"

namespace kv {

// Fields set here differ from a default-constructed TProcessParams; they match what LoadGroup
// yields for a neutral set. Saturation 1.0 is what a stored 0 becomes, and Mids 1.0 is what a
// stored 128 becomes: (255 - 128) / 127 = 1. LocContPosition 0.5 is 128 / 256.
TProcessParams NeutralParams() {
  TProcessParams p;
  p.Saturation.fill(1.0);
  p.Grad.Set(4.1f, 0.5f);
  p.Mids = 1.0;
  p.Threshold = 196;
  p.LocContPosition = 0.5;
  p.LocContWidth = 0.5;
  p.SpHue = 180;
  p.SpSat = p.SpLight = 1.0f;
  p.SpWidth = 36;
  p.FillLevel = 0.55f;
  p.FillSuppHalos = 0.3f;
  p.FillResolution = 20;
  p.LightsLevel = 0.5f;
  p.SharpRadius = 1.0f;
  p.SharpThreshold = 6;
  p.SmoothEmphasis = -1;
  // The neutral mix strength is the first mix table row's strength, the same row MixRowOf falls
  // back to.
  p.MixStrength = static_cast<float>(kMixTable[0].strength);
  p.ToneStrength = 1.0f;
  p.VignettingProfile = 2.5f;
  p.VignettingCenterNewX = p.VignettingCenterNewY = 0.5f;
  p.VertFilterY2 = 0.5f;
  p.VertFilterY3 = 1.0f;
  p.NoiseRad = 1.8;
  return p;
}

namespace {

// An index outside the table selects row 0, so a bad MixIndex read from a file never indexes past
// the table.
const MixRow& MixRowOf(int index) {
  return kMixTable[static_cast<size_t>(index >= 0 && index < int(kMixTable.size()) ? index : 0)];
}
// Same fallback as MixRowOf: an out-of-range ToneIndex selects the first tone row.
const ToneRow& ToneRowOf(int index) {
  return kToneTable[static_cast<size_t>(index >= 0 && index < int(kToneTable.size()) ? index : 0)];
}

// The engine's parameters of one group (by presence flag) from a filter set.
void LoadGroup(TProcessParams& p, const TFilterSet& s, int flag) {
  // Each case writes only the parameters of its own group, and unlisted flags do nothing. Flags of
  // the mix, tone and frame groups share a case because their values are converted together, so
  // any one of them reloads the whole group.
  switch (flag) {
    case ffAperture: p.Aperture = s.Aperture / 10.0; break;
    case ffSaturation: {
      const int32_t values[9] = {s.Saturation, s.SaturationR, s.SaturationY, s.SaturationG, s.SaturationB,
                                 s.SaturationO, s.SaturationG2, s.SaturationS, s.SaturationM};
      // Percent offset to factor: 0 gives 1.0 (unchanged), -100 gives 0, 50 gives 1.5.
      for (size_t i = 0; i < 9; ++i) p.Saturation[i] = values[i] / 100.0 + 1.0;
      break;
    }
    case ffGradation: p.Grad.Set(s.Gradation / 10.0f, s.GradLightsDamp / 10.0f); break;
    case ffBlack: p.BlackR = s.BlackR; p.BlackG = s.BlackG; p.BlackB = s.BlackB; break;
    case ffRed: p.Red = s.Red / 100.0f; break;
    case ffGreen: p.Green = s.Green / 100.0f; break;
    case ffBlue: p.Blue = s.Blue / 100.0f; break;
    // Inverted and centred on 128: stored 255 gives 0, 128 gives 1.0, 0 gives about 2.008.
    case ffMids: p.Mids = (255.0 - s.Mids) / 127.0; break;
    case ffBalance: p.Balance = s.Balance / 50.0; break;
    case ffThreshold: p.Threshold = s.Threshold; break;
    case ffTonecontrol: p.Tonecontrol = s.Tonecontrol; break;
    case ffLocalContStrength: p.LocalContStrength = s.LocalContStrength / 20.0; break;
    // Fraction of 256, so 128 gives 0.5 and 64 gives 0.25.
    case ffLocContPosition: p.LocContPosition = s.LocContPosition / 256.0; break;
    case ffLocContWidth: p.LocContWidth = s.LocContWidth / 256.0; break;
    // Squared after dividing by 25: 25 gives 1.0, 50 gives 4.0; CaptureParams takes the square
    // root to get back.
    case ffContAdjustment: p.ContAdjustment = std::pow(s.ContAdjustment / 25.0, 2); break;
    case ffYCbCr: p.YCbCr = s.YCbCr; break;
    case ffSpHue: p.SpHue = static_cast<float>(s.SpHue); break;
    case ffSpSat: p.SpSat = s.SpSat / 100.0f; break;
    case ffSpLight: p.SpLight = s.SpLight / 100.0f; break;
    case ffSpTrans: p.SpTrans = s.SpTrans; break;
    case ffSpWidth: p.SpWidth = s.SpWidth; break;
    case ffSpInvert: p.SpInvert = s.SpInvert; break;
    case ffFillLight: p.FillLight = s.FillLight / 100.0f; break;
    case ffFillLevel: p.FillLevel = s.FillLevel / 100.0f; break;
    case ffFillResolution: p.FillResolution = s.FillResolution; break;
    case ffFillSaturation: p.FillSaturation = s.FillSaturation / 100.0f; break;
    case ffFillSuppHalos: p.FillSuppHalos = s.FillSuppHalos / 100.0f; break;
    case ffFillMM: p.FillMM = static_cast<uint8_t>(s.FillMM); break;
    case ffLightsExposure: p.LightsExposure = s.LightsExposure / 100.0f; break;
    case ffLightsLevel: p.LightsLevel = s.LightsLevel / 100.0f; break;
    case ffLightsSaturation: p.LightsSaturation = s.LightsSaturation / 100.0f; break;
    case ffSharpStrength: p.SharpStrength = s.SharpStrength / 10.0f; break;
    case ffSharpRadius: p.SharpRadius = s.SharpRadius / 10.0f; break;
    case ffSharpThreshold: p.SharpThreshold = s.SharpThreshold; break;
    case ffSmoothStrength: p.SmoothStrength = s.SmoothStrength / 10.0f; break;
    case ffMixIndex: case ffMixRed: case ffMixGreen: case ffMixBlue:
      // An individual mix takes the three weights from the set in thousandths (500 gives 0.5); a
      // preset index takes them from its table row, and the set's own MixRed, MixGreen and MixBlue
      // are not read.
      if (s.MixIndex == kMixIndividual) {
        p.MixRed = s.MixRed / 1000.0f;
        p.MixGreen = s.MixGreen / 1000.0f;
        p.MixBlue = s.MixBlue / 1000.0f;
      } else {
        const MixRow& row = MixRowOf(s.MixIndex);
        p.MixRed = static_cast<float>(row.red);
        p.MixGreen = static_cast<float>(row.green);
        p.MixBlue = static_cast<float>(row.blue);
      }
      break;
    case ffMixStrength: p.MixStrength = s.MixStrength / 1000.0f; break;
    case ffToneIndex: case ffToneStrength: case ffToneBlackHue: case ffToneWhiteHue:
    case ffToneBlackSat: case ffToneWhiteSat:
      // Strength is loaded in both branches. For a preset, the row's saturations are also
      // multiplied by it: a row saturation of 0.4 at strength 50 gives 0.2. Individual saturations
      // are taken unscaled.
      p.ToneStrength = s.ToneStrength / 100.0f;
      if (s.ToneIndex == kToneIndividual) {
        p.ToneBlackHue = static_cast<float>(s.ToneBlackHue);
        p.ToneWhiteHue = static_cast<float>(s.ToneWhiteHue);
        p.ToneBlackSat = s.ToneBlackSat / 100.0f;
        p.ToneWhiteSat = s.ToneWhiteSat / 100.0f;
      } else {
        const ToneRow& row = ToneRowOf(s.ToneIndex);
        p.ToneBlackHue = static_cast<float>(row.blackHue);
        p.ToneWhiteHue = static_cast<float>(row.whiteHue);
        p.ToneBlackSat = static_cast<float>(row.blackSat * s.ToneStrength / 100.0);
        p.ToneWhiteSat = static_cast<float>(row.whiteSat * s.ToneStrength / 100.0);
      }
      break;
    case ffVignettingStrength: p.VignettingStrength = s.VignettingStrength / 100.0f; break;
    case ffVignettingProfile: p.VignettingProfile = s.VignettingProfile / 10.0f; break;
    case ffClarityStrength: p.ClarityStrength = s.ClarityStrength / 100.0f; break;
    case ffSaturationMode: p.SaturationMode = static_cast<uint8_t>(s.SaturationMode); break;
    case ffCARed: p.CARed = s.CARed / 10.0f; break;
    case ffCABlue: p.CABlue = s.CABlue / 10.0f; break;
    case ffFrameColor1: case ffFrameColor2: case ffFrameColor3:
      // The three frame colours are copied as stored, with no scaling.
      p.FrameColor = {s.FrameColor1, s.FrameColor2, s.FrameColor3};
      break;
    case ffFrameWidth1: case ffFrameWidth2: case ffFrameWidth3:
      // The sliders end at 200 thousandths; a wider band from a file is cut to that.
      p.FrameWidth = {std::clamp(s.FrameWidth1, 0, 200) / 1000.0f, std::clamp(s.FrameWidth2, 0, 200) / 1000.0f,
                      std::clamp(s.FrameWidth3, 0, 200) / 1000.0f};
      break;
    case ffFramePosition: p.FramePosition = s.FramePosition; break;
    case ffFrameTransp1: case ffFrameTransp2: case ffFrameTransp3:
      // Transparencies are percent, so 100 gives 1.0.
      p.FrameTransp = {s.FrameTransp1 / 100.0f, s.FrameTransp2 / 100.0f, s.FrameTransp3 / 100.0f};
      break;
    case ffFrameChecked: p.FrameChecked = s.FrameChecked; break;
    case ffFrameOptions: p.FrameOptions = s.FrameOptions; break;
    case ffFrameExtendRatio: p.FrameExtendRatio = s.FrameExtendRatio; break;
    case ffSmoothEmphasis: p.SmoothEmphasis = s.SmoothEmphasis; break;
    case ffSmoothLimit: p.SmoothLimit = s.SmoothLimit; break;
    case ffVignettingInvert: p.VignettingInvert = s.VignettingInvert; break;
    case ffVignettingDislocated: p.VignettingDislocated = s.VignettingDislocated; break;
    case ffVignettingCenterNewX: p.VignettingCenterNewX = s.VignettingCenterNewX / 100.0f; break;
    case ffVignettingCenterNewY: p.VignettingCenterNewY = s.VignettingCenterNewY / 100.0f; break;
    case ffVignettingVert: p.VignettingVert = s.VignettingVert; break;
    case ffVertFilter:
      // The three graduated-filter values are percent; the neutral ones are 0, 0.5 and 1.0.
      p.VertFilterY1 = s.VertFilterY1 / 100.0f;
      p.VertFilterY2 = s.VertFilterY2 / 100.0f;
      p.VertFilterY3 = s.VertFilterY3 / 100.0f;
      break;
    case ffNoiseStrength: p.NoiseStrength = s.NoiseStrength; break;
    case ffNoiseRad: p.NoiseRad = s.NoiseRad / 10.0; break;
    case ffTextChecked: p.TextChecked = s.TextChecked; break;
    case ffTextOpac: p.TextOpac = s.TextOpac; break;
    case ffTextAngle: p.TextAngle = s.TextAngle; break;
    case ffTextFont: p.TextFont = s.TextFont; break;
    case ffTextAlign: p.TextAlign = s.TextAlign; break;
    case ffTextShadow: p.TextShadow = s.TextShadow; break;
    case ffTextShOpac: p.TextShOpac = s.TextShOpac; break;
    case ffTextShBlur: p.TextShBlur = s.TextShBlur; break;
    case ffTextShDir: p.TextShDir = s.TextShDir; break;
    case ffTextPosX: p.TextPosX = s.TextPosX; break;
    case ffTextPosY: p.TextPosY = s.TextPosY; break;
    case ffTextString: p.TextString = s.TextString; break;
    case ffTextAnkor:
      // The anchor is loaded together with the frame-relative caption position it refers to.
      p.TextAnkor = s.TextAnkor;
      p.TextPosFrameX = s.TextPosFrameX;
      p.TextPosFrameY = s.TextPosFrameY;
      break;
    case ffWatermark: p.Watermark = s.Watermark; break;
    default: break;
  }
}

}  // namespace

// Runs every group whatever the set's presence flags say, so each field LoadGroup maps is taken
// from the set. Fields it never writes, such as SpShowSelection and NoiseScale, keep their values
// in p.
void LoadParams(TProcessParams& p, const TFilterSet& set) {
  for (int flag = 0; flag < kFilterFlagCount; ++flag) LoadGroup(p, set, flag);
}

// Only groups flagged present are converted; every other field keeps what p already held.
void ApplyGroups(TProcessParams& p, const TFilterSet& set) {
  for (int flag = 0; flag < kFilterFlagCount; ++flag)
    if (set.Present[static_cast<size_t>(flag)]) LoadGroup(p, set, flag);
}

// Starts from neutral values, so a group missing from the set falls back to its default instead of
// the previous set's value, and then overlays the groups the set carries.
void LoadPartialParams(TProcessParams& p, const TFilterSet& set) {
  // Saved before p is replaced, because LoadGroup never sets these two and they would otherwise
  // reset.
  const bool showSelection = p.SpShowSelection;
  const double noiseScale = p.NoiseScale;
  TProcessParams neutral = NeutralParams();
  // Frame and caption parameters that the set does not carry keep their values: they are
  // never used, because a partial load switches both off.
  neutral.FrameExtendRatio = p.FrameExtendRatio;
  neutral.FrameWidth = p.FrameWidth;
  neutral.FrameColor = p.FrameColor;
  neutral.FramePosition = p.FramePosition;
  neutral.FrameTransp = p.FrameTransp;
  neutral.TextOpac = p.TextOpac; neutral.TextAngle = p.TextAngle; neutral.TextShadow = p.TextShadow;
  neutral.TextShOpac = p.TextShOpac; neutral.TextShBlur = p.TextShBlur; neutral.TextShDir = p.TextShDir;
  neutral.TextPosX = p.TextPosX; neutral.TextPosY = p.TextPosY;
  neutral.TextPosFrameX = p.TextPosFrameX; neutral.TextPosFrameY = p.TextPosFrameY;
  neutral.TextAlign = p.TextAlign; neutral.TextAnkor = p.TextAnkor;
  neutral.TextFont = p.TextFont; neutral.TextString = p.TextString; neutral.Watermark = p.Watermark;
  // The whole struct is replaced at once; the frame and caption fields copied into neutral above
  // are the ones that carry over.
  p = neutral;
  p.SpShowSelection = showSelection;
  p.NoiseScale = noiseScale;
  ApplyGroups(p, set);
  // Set after ApplyGroups so that a set flagging FrameChecked or TextChecked as present cannot
  // switch frame or caption back on.
  p.FrameChecked = false;
  p.TextChecked = false;
}

// Writes every field of s, inverting each LoadGroup scaling and rounding through RoundHalfEven.
// The mix and tone indices come from the caller because the parameters hold only resolved weights.
// For a preset tone, the saturations written are the strength-scaled ones LoadGroup stored.
void CaptureParams(const TProcessParams& p, int mixIndex, int toneIndex, TFilterSet& s) {
  auto r = [](double v) { return RoundHalfEven(v); };
  s.Aperture = r(p.Aperture * 10);
  int32_t* saturation[9] = {&s.Saturation, &s.SaturationR, &s.SaturationY, &s.SaturationG, &s.SaturationB,
                            &s.SaturationO, &s.SaturationG2, &s.SaturationS, &s.SaturationM};
  for (size_t i = 0; i < 9; ++i) *saturation[i] = r((p.Saturation[i] - 1.0) * 100);
  // Gradation and lights damping are read back through Grad's accessors; LoadGroup stored them in
  // tenths with Set.
  s.Gradation = r(p.Grad.GradationValue() * 10.0);
  s.GradLightsDamp = r(p.Grad.LightsDamp() * 10.0);
  s.BlackR = r(p.BlackR); s.BlackG = r(p.BlackG); s.BlackB = r(p.BlackB);
  s.Red = r(p.Red * 100.0); s.Green = r(p.Green * 100.0); s.Blue = r(p.Blue * 100.0);
  // Inverse of the Mids mapping: 1.0 gives 255 - 127 = 128.
  s.Mids = r(255.0 - p.Mids * 127.0);
  s.Balance = r(p.Balance * 50);
  s.Threshold = r(p.Threshold);
  s.Tonecontrol = p.Tonecontrol;
  s.YCbCr = p.YCbCr;
  s.LocalContStrength = r(p.LocalContStrength * 20);
  s.LocContPosition = r(p.LocContPosition * 256);
  s.LocContWidth = r(p.LocContWidth * 256);
  // Inverse of the squaring in LoadGroup: 1.0 gives 25, 4.0 gives 50.
  s.ContAdjustment = r(std::sqrt(p.ContAdjustment) * 25);
  s.SpHue = r(p.SpHue); s.SpSat = r(p.SpSat * 100.0); s.SpLight = r(p.SpLight * 100.0);
  s.SpWidth = p.SpWidth; s.SpTrans = p.SpTrans; s.SpInvert = p.SpInvert;
  s.FillLight = r(p.FillLight * 100.0); s.FillLevel = r(p.FillLevel * 100.0);
  s.FillSaturation = r(p.FillSaturation * 100.0); s.FillSuppHalos = r(p.FillSuppHalos * 100.0);
  s.FillResolution = p.FillResolution; s.FillMM = p.FillMM;
  s.LightsExposure = r(p.LightsExposure * 100.0); s.LightsLevel = r(p.LightsLevel * 100.0);
  s.LightsSaturation = r(p.LightsSaturation * 100.0);
  s.SharpStrength = r(p.SharpStrength * 10.0); s.SharpRadius = r(p.SharpRadius * 10.0);
  s.SharpThreshold = p.SharpThreshold;
  s.SmoothStrength = r(p.SmoothStrength * 10.0);
  s.SmoothLimit = p.SmoothLimit; s.SmoothEmphasis = p.SmoothEmphasis;
  s.CARed = r(p.CARed * 10.0); s.CABlue = r(p.CABlue * 10.0);
  // Stored as given even when it is out of range; MixRowOf handles that on the next load.
  s.MixIndex = mixIndex;
  s.MixRed = r(p.MixRed * 1000.0); s.MixGreen = r(p.MixGreen * 1000.0); s.MixBlue = r(p.MixBlue * 1000.0);
  s.MixStrength = r(p.MixStrength * 1000.0);
  s.ToneIndex = toneIndex;
  s.ToneStrength = r(p.ToneStrength * 100.0);
  s.ToneBlackHue = r(p.ToneBlackHue); s.ToneWhiteHue = r(p.ToneWhiteHue);
  s.ToneBlackSat = r(p.ToneBlackSat * 100.0); s.ToneWhiteSat = r(p.ToneWhiteSat * 100.0);
  s.VignettingStrength = r(p.VignettingStrength * 100.0);
  s.VignettingProfile = r(p.VignettingProfile * 10.0);
  s.ClarityStrength = r(p.ClarityStrength * 100.0);
  s.VignettingVert = p.VignettingVert; s.VignettingInvert = p.VignettingInvert;
  s.VignettingDislocated = p.VignettingDislocated;
  s.VertFilterY1 = r(p.VertFilterY1 * 100.0); s.VertFilterY2 = r(p.VertFilterY2 * 100.0);
  s.VertFilterY3 = r(p.VertFilterY3 * 100.0);
  s.VignettingCenterNewX = r(p.VignettingCenterNewX * 100.0);
  s.VignettingCenterNewY = r(p.VignettingCenterNewY * 100.0);
  s.SaturationMode = p.SaturationMode;
  s.FrameColor1 = p.FrameColor[0]; s.FrameColor2 = p.FrameColor[1]; s.FrameColor3 = p.FrameColor[2];
  // Back to thousandths: 0.2 gives 200, the largest width LoadGroup accepts.
  s.FrameWidth1 = r(p.FrameWidth[0] * 1000.0); s.FrameWidth2 = r(p.FrameWidth[1] * 1000.0);
  s.FrameWidth3 = r(p.FrameWidth[2] * 1000.0);
  s.FramePosition = p.FramePosition;
  s.FrameTransp1 = r(p.FrameTransp[0] * 100.0); s.FrameTransp2 = r(p.FrameTransp[1] * 100.0);
  s.FrameTransp3 = r(p.FrameTransp[2] * 100.0);
  s.FrameChecked = p.FrameChecked; s.FrameOptions = p.FrameOptions;
  s.FrameExtendRatio = p.FrameExtendRatio;
  // NoiseStrength is rounded without scaling; the radius is kept in tenths, so the neutral 1.8
  // gives 18.
  s.NoiseStrength = r(p.NoiseStrength); s.NoiseRad = r(p.NoiseRad * 10.0);
  s.TextChecked = p.TextChecked;
  s.TextOpac = p.TextOpac; s.TextAngle = p.TextAngle; s.TextFont = p.TextFont;
  s.TextString = p.TextString; s.TextAlign = p.TextAlign;
  s.TextShadow = p.TextShadow; s.TextShOpac = p.TextShOpac; s.TextShBlur = p.TextShBlur;
  s.TextShDir = p.TextShDir; s.TextPosX = p.TextPosX; s.TextPosY = p.TextPosY;
  s.TextPosFrameX = p.TextPosFrameX; s.TextPosFrameY = p.TextPosFrameY; s.TextAnkor = p.TextAnkor;
  s.Watermark = p.Watermark;
}

}  // namespace kv
