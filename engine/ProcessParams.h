#pragma once
// Every filter parameter of the engine in engine units, as one plain value. The conversions from
// the control units of a filter set are in ProcessParams.cpp beside their inverses.
#include <array>
#include <cstdint>
#include <string>

#include "engine/Gradation.h"
#include "filter/FilterSet.h"

namespace kv {

struct TProcessParams {
  double Aperture = 0;
  std::array<double, 9> Saturation{};  // overall, then the bands R, Y, G, B, O, G2, S, M
  Gradation Grad;                       // Gradation and GradLightsDamp with the derived constants
  double BlackR = 0, BlackG = 0, BlackB = 0;
  float Red = 0, Green = 0, Blue = 0;
  double Mids = 0, Balance = 0, Threshold = 0;
  bool Tonecontrol = false, YCbCr = false;
  double LocalContStrength = 0, LocContPosition = 0, LocContWidth = 0, ContAdjustment = 0;
  float SpHue = 0, SpSat = 0, SpLight = 0;
  int32_t SpWidth = 0, SpTrans = 0;
  bool SpInvert = false;
  float FillLight = 0, FillLevel = 0, FillSaturation = 0, FillSuppHalos = 0;
  int32_t FillResolution = 0;
  uint8_t FillMM = 0;
  float LightsExposure = 0, LightsLevel = 0, LightsSaturation = 0;
  float SharpStrength = 0, SharpRadius = 0;
  int32_t SharpThreshold = 0;
  float SmoothStrength = 0;
  int32_t SmoothLimit = 0, SmoothEmphasis = 0;
  float CARed = 0, CABlue = 0;
  float MixRed = 0, MixGreen = 0, MixBlue = 0, MixStrength = 0;
  float ToneBlackHue = 0, ToneWhiteHue = 0, ToneBlackSat = 0, ToneWhiteSat = 0, ToneStrength = 0;
  float VignettingStrength = 0, VignettingProfile = 0;
  bool VignettingVert = false, VignettingInvert = false, VignettingDislocated = false;
  float VignettingCenterNewX = 0, VignettingCenterNewY = 0;
  float VertFilterY1 = 0, VertFilterY2 = 0, VertFilterY3 = 0;
  float ClarityStrength = 0;
  uint8_t SaturationMode = 0;
  double NoiseStrength = 0, NoiseRad = 0;
  bool FrameChecked = false;
  uint8_t FrameOptions = 0;
  float FrameExtendRatio = 0;
  std::array<float, 3> FrameWidth{};
  std::array<TColor, 3> FrameColor{};
  int32_t FramePosition = 0;
  std::array<float, 3> FrameTransp{};
  bool TextChecked = false;
  int32_t TextOpac = 0, TextAngle = 0, TextShadow = 0, TextShOpac = 0, TextShBlur = 0,
          TextShDir = 0, TextPosX = 0, TextPosY = 0, TextPosFrameX = 0, TextPosFrameY = 0;
  uint8_t TextAlign = 0;
  uint16_t TextAnkor = 0;
  std::string TextFont = "Arial,20,0000,$00FFFF65";
  std::string TextString, Watermark;

  // Set by the main window while the user holds the button that shows the selection.
  bool SpShowSelection = false;
  // The grain scale: the change list's crop magnification, set by the owners before AddGrain.
  double NoiseScale = 1.0;

  bool operator==(const TProcessParams&) const = default;
};

// All parameters at the values that change nothing.
TProcessParams NeutralParams();

// Every parameter from the filter set, converted to engine units.
void LoadParams(TProcessParams& p, const TFilterSet& set);
// Only the groups the set marks present; everything else stays as it is.
void ApplyGroups(TProcessParams& p, const TFilterSet& set);
// Neutral values, then only the groups the set marks present; frame and caption off.
void LoadPartialParams(TProcessParams& p, const TFilterSet& set);
// The inverse of LoadParams; Name, Present, Complete and RegionInvert of `set` stay as they were.
void CaptureParams(const TProcessParams& p, int mixIndex, int toneIndex, TFilterSet& set);

}  // namespace kv
