#pragma once
// The filter set: every slider-driven adjustment of one picture, with one presence flag per
// group so that a set can describe only some groups (a partial set).
#include <array>
#include <cstdint>
#include <string>

namespace kv {

// 32-bit colour: red in the low byte, then green, then blue.
using TColor = uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;

constexpr int kFilterFlagCount = 91;

// Flag indices of the groups; each group's fields are listed beside it.
enum FilterFlag : int {
  ffAperture = 0,
  ffSaturation = 1,     // Saturation and the eight colour bands
  ffGradation = 2,      // Gradation, GradLightsDamp
  ffBlack = 3,          // BlackG, BlackR, BlackB
  ffRed = 4, ffGreen = 5, ffBlue = 6, ffMids = 7, ffBalance = 8, ffThreshold = 9,
  ffTonecontrol = 10,
  ffLocalContStrength = 11, ffLocContPosition = 12, ffLocContWidth = 13, ffContAdjustment = 14,
  ffYCbCr = 15,
  ffSpHue = 16, ffSpSat = 17, ffSpLight = 18, ffSpTrans = 19, ffSpWidth = 20, ffSpInvert = 21,
  ffFillLight = 22, ffFillLevel = 23, ffFillResolution = 24, ffFillSaturation = 25,
  ffFillSuppHalos = 26, ffFillMM = 27,
  ffLightsExposure = 28, ffLightsLevel = 29, ffLightsSaturation = 30,
  ffSharpStrength = 31, ffSharpRadius = 32, ffSharpThreshold = 33, ffSmoothStrength = 34,
  ffMixIndex = 35, ffMixStrength = 36, ffMixRed = 37, ffMixGreen = 38, ffMixBlue = 39,
  ffToneIndex = 40, ffToneStrength = 41, ffToneBlackHue = 42, ffToneWhiteHue = 43,
  ffToneBlackSat = 44, ffToneWhiteSat = 45,
  ffVignettingStrength = 46, ffVignettingProfile = 47, ffClarityStrength = 48,
  ffSaturationMode = 49,
  ffCARed = 50, ffCABlue = 51,
  ffFrameColor1 = 52, ffFrameColor2 = 53, ffFrameColor3 = 54,
  ffFrameWidth1 = 55, ffFrameWidth2 = 56, ffFrameWidth3 = 57, ffFramePosition = 58,
  ffFrameTransp1 = 59, ffFrameTransp2 = 60, ffFrameTransp3 = 61,
  ffFrameChecked = 62, ffFrameOptions = 63, ffFrameExtendRatio = 64,
  ffSmoothEmphasis = 65, ffSmoothLimit = 66,
  ffVignettingInvert = 67, ffVignettingDislocated = 68,
  ffVignettingCenterNewX = 69, ffVignettingCenterNewY = 70,
  ffUnused71 = 71,  // belongs to no field; only MarkAllPresent sets it
  ffVignettingVert = 72, ffVertFilter = 73,
  ffNoiseStrength = 74, ffNoiseRad = 75,
  ffTextChecked = 76,
  ffUnused77 = 77,  // belongs to no field; only MarkAllPresent sets it
  ffTextOpac = 78, ffTextAngle = 79, ffTextFont = 80, ffTextAlign = 81,
  ffTextShadow = 82, ffTextShOpac = 83, ffTextShBlur = 84, ffTextShDir = 85,
  ffTextPosX = 86, ffTextPosY = 87, ffTextString = 88,
  ffTextAnkor = 89,  // TextAnkor, TextPosFrameX, TextPosFrameY
  ffWatermark = 90,
};

// Values are stored in the integer units of the controls; files may carry any value. A plain
// TFilterSet{} is all zero: the start positions of the controls come from ResetPositions().
struct TFilterSet {
  std::string Name;
  std::array<bool, kFilterFlagCount> Present{};
  bool Complete{};
  bool RegionInvert{};

  int32_t Aperture{};  // tenths of a stop
  int32_t Saturation{}, SaturationR{}, SaturationY{}, SaturationG{}, SaturationB{},
          SaturationO{}, SaturationG2{}, SaturationS{}, SaturationM{};  // percent
  int32_t Gradation{}, GradLightsDamp{};  // tenths
  int32_t BlackG{}, BlackB{}, BlackR{};
  int32_t Red{}, Green{}, Blue{};  // hundredths
  int32_t Mids{};
  int32_t Balance{};
  int32_t Threshold{};
  int32_t LocalContStrength{};
  int32_t LocContWidth{};
  int32_t LocContPosition{};
  int32_t ContAdjustment{};
  bool Tonecontrol{};
  bool YCbCr{};
  bool SpInvert{};
  int32_t SpHue{}, SpSat{}, SpLight{}, SpWidth{}, SpTrans{};
  int32_t FillLight{}, FillLevel{}, FillSaturation{}, FillResolution{}, FillMM{},
          FillSuppHalos{};
  int32_t LightsExposure{}, LightsLevel{}, LightsSaturation{};
  int32_t SharpStrength{}, SharpRadius{}, SharpThreshold{};
  int32_t SmoothStrength{}, SmoothLimit{}, SmoothEmphasis{};
  int32_t MixIndex{}, MixRed{}, MixGreen{}, MixBlue{}, MixStrength{};
  int32_t ToneIndex{}, ToneStrength{}, ToneBlackHue{}, ToneWhiteHue{},
          ToneBlackSat{}, ToneWhiteSat{};
  int32_t VignettingStrength{}, VignettingProfile{};
  int32_t ClarityStrength{};
  bool VignettingVert{}, VignettingInvert{}, VignettingDislocated{};
  int32_t VertFilterY1{}, VertFilterY2{}, VertFilterY3{};
  int32_t VignettingCenterNewX{}, VignettingCenterNewY{};
  int32_t SaturationMode{};
  int32_t CARed{}, CABlue{};  // tenths
  TColor FrameColor1{}, FrameColor2{}, FrameColor3{};
  int32_t FrameWidth1{}, FrameWidth2{}, FrameWidth3{};  // thousandths
  int32_t FramePosition{};
  int32_t FrameTransp1{}, FrameTransp2{}, FrameTransp3{};  // percent
  bool FrameChecked{};
  uint8_t FrameOptions{};
  float FrameExtendRatio{};
  int32_t NoiseStrength{}, NoiseRad{};
  bool TextChecked{};
  int32_t TextOpac{}, TextAngle{};
  std::string TextFont{};
  std::string TextString{};
  uint8_t TextAlign{};
  int32_t TextShadow{}, TextShOpac{}, TextShBlur{}, TextShDir{};
  int32_t TextPosX{}, TextPosY{};
  int32_t TextPosFrameX{}, TextPosFrameY{};
  uint16_t TextAnkor{};
  std::string Watermark{};

  bool operator==(const TFilterSet&) const = default;
};

// The program's fixed frame tables; the standard set starts from them.
constexpr std::array<float, 3> kBuiltInFrameWidths{0.0f, 0.1f, 0.002f};
constexpr std::array<TColor, 3> kBuiltInFrameColors{clBlack, clWhite, clBlack};
constexpr std::array<float, 3> kBuiltInFrameTransps{0.0f, 0.0f, 0.0f};

// The user's standard values; one instance exists for the whole program.
struct TStandardSet {
  float SharpRadius = 1.0f;
  int32_t SharpThreshold = 6;
  float Gradation = 4.1f;
  float GradLightsDamp = 0.5f;
  std::array<float, 3> FrameWidth = kBuiltInFrameWidths;
  std::array<TColor, 3> FrameColor = kBuiltInFrameColors;
  int32_t FramePosition = 0;
  std::array<float, 3> FrameTransp = kBuiltInFrameTransps;
  uint8_t FrameOptions = 0;
  float FrameExtendRatio = 16.0f / 9.0f;
  int32_t CropRatioWidth = 18, CropRatioHeight = 13;
  int32_t CropFixedWidth = 1000, CropFixedHeight = 750;
  int32_t TextOpac = 100;
  int32_t TextAngle = 0;
  std::string TextFont = "Arial,20,0000,$00FFFF65";
  uint8_t TextAlign = 0;
  int32_t TextShadow = 10, TextShOpac = 70, TextShBlur = 30, TextShDir = -45;
  int32_t TextPosX = 40, TextPosY = 75;
  int32_t TextPosFrameX = 50, TextPosFrameY = 50;
  uint16_t TextAnkor = 4;

  bool operator==(const TStandardSet&) const = default;
};

TStandardSet BuiltInStandardSet();

// Every parameter at the start position of its control, with the standard values of `standard`
// where a parameter has one. This is the one source of the start positions: the window resets
// its controls to it, and the default set is this set until the window captures its own.
TFilterSet ResetPositions(const TStandardSet& standard);

// The program's default set (presence flags and Complete false, Name empty): the base of every
// complete set that is read and the zero point of applying a set with a strength below 100 %.
const TFilterSet& DefaultFilterSet();
// The main window replaces it by the set it captured from its reset controls.
void SetDefaultFilterSet(const TFilterSet& set);

// Rounds to the nearest integer with halves to even, as every conversion to the control units does.
int32_t RoundHalfEven(double value);

}  // namespace kv
