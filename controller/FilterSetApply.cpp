#include "controller/FilterSetApply.h"

#include <cmath>
#include <initializer_list>

#include "filter/MixToneTables.h"

namespace kv {

namespace {

constexpr int kToneOriginalColour = 2;
constexpr int kFrameInside = 1;

// Groups a preset never changes: the picture's basic look and the frame's layout belong to the
// picture, not to a style.
constexpr int kCompleteOnly[] = {ffGradation,       ffTonecontrol,   ffYCbCr,         ffFillMM,
                                 ffSharpRadius,     ffSharpThreshold, ffVignettingProfile,
                                 ffSaturationMode,  ffFramePosition, ffFrameChecked,  ffFrameOptions,
                                 ffVignettingVert,  ffVignettingInvert};

int32_t Blend(int32_t stored, int32_t neutral, double strength) {
  return RoundHalfEven(neutral + (static_cast<double>(stored) - neutral) * strength);
}

}  // namespace

TFilterSet PrepareFilterSetForApply(const TFilterSet& stored, bool complete, float strengthIn,
                                    const TFilterSet& neutral, const TFilterSet& current) {
  TFilterSet s = stored;
  if (!complete)
    for (int flag : kCompleteOnly) s.Present[static_cast<size_t>(flag)] = false;

  // A partial set switches the black-and-white entries only to "Individuell"; otherwise the
  // entries in force stay with their own weights and hues.
  if (!complete && s.MixIndex != kMixIndividual) {
    s.MixIndex = current.MixIndex;
    s.MixRed = current.MixRed;
    s.MixGreen = current.MixGreen;
    s.MixBlue = current.MixBlue;
  }
  if (!complete && s.ToneIndex != kToneIndividual) {
    s.ToneIndex = current.ToneIndex;
    s.ToneBlackHue = current.ToneBlackHue;
    s.ToneWhiteHue = current.ToneWhiteHue;
    s.ToneBlackSat = current.ToneBlackSat;
    s.ToneWhiteSat = current.ToneWhiteSat;
  }

  const double strength = strengthIn;
  if (strength == 1.0) return s;

  auto blend = [&](int32_t TFilterSet::*field, int32_t zero) { s.*field = Blend(s.*field, zero, strength); };
  auto blendToNeutral = [&](std::initializer_list<int32_t TFilterSet::*> fields) {
    for (auto field : fields) blend(field, neutral.*field);
  };
  blendToNeutral({&TFilterSet::Aperture, &TFilterSet::Saturation, &TFilterSet::SaturationR,
                  &TFilterSet::SaturationY, &TFilterSet::SaturationG, &TFilterSet::SaturationB,
                  &TFilterSet::SaturationO, &TFilterSet::SaturationG2, &TFilterSet::SaturationS,
                  &TFilterSet::SaturationM, &TFilterSet::BlackG, &TFilterSet::BlackR, &TFilterSet::BlackB,
                  &TFilterSet::Red, &TFilterSet::Green, &TFilterSet::Blue, &TFilterSet::Mids,
                  &TFilterSet::Balance, &TFilterSet::LocalContStrength, &TFilterSet::SpSat,
                  &TFilterSet::SpLight, &TFilterSet::SpTrans, &TFilterSet::FillLight,
                  &TFilterSet::FillSaturation, &TFilterSet::LightsExposure, &TFilterSet::LightsSaturation,
                  &TFilterSet::SharpStrength, &TFilterSet::SmoothStrength, &TFilterSet::VignettingStrength,
                  &TFilterSet::ClarityStrength, &TFilterSet::CARed, &TFilterSet::CABlue,
                  &TFilterSet::FrameTransp1, &TFilterSet::FrameTransp2, &TFilterSet::FrameTransp3});
  // The contrast adjustment is the square of its slider position: blend the value, not the position.
  if (s.ContAdjustment != neutral.ContAdjustment) {
    const double value = std::pow(s.ContAdjustment / 25.0, 2);
    const double zero = std::pow(neutral.ContAdjustment / 25.0, 2);
    s.ContAdjustment = RoundHalfEven(std::sqrt(std::max(0.0, zero + (value - zero) * strength)) * 25.0);
  }
  blend(&TFilterSet::MixStrength, 0);
  blend(&TFilterSet::NoiseStrength, 0);
  if (s.MixIndex == kMixIndividual)
    blendToNeutral({&TFilterSet::MixRed, &TFilterSet::MixGreen, &TFilterSet::MixBlue});
  blend(&TFilterSet::ToneStrength, s.ToneIndex == kToneOriginalColour ? neutral.ToneStrength : 0);
  if (s.ToneIndex == kToneIndividual) blendToNeutral({&TFilterSet::ToneBlackSat, &TFilterSet::ToneWhiteSat});
  // An inside frame covers the picture's edge by its width: a weaker preset keeps the frame as
  // it is. An outside frame grows from nothing.
  const int framePosition =
      complete && s.Present[ffFramePosition] ? s.FramePosition : current.FramePosition;
  if (framePosition != kFrameInside) {
    blend(&TFilterSet::FrameWidth1, 0);
    blend(&TFilterSet::FrameWidth2, 0);
    blend(&TFilterSet::FrameWidth3, 0);
  }
  s.SmoothLimit = RoundHalfEven(s.SmoothLimit * std::pow(std::max(0.0, strength), 0.7));
  return s;
}

}  // namespace kv
