/*
 * Holds the one table that describes each value field of a filter set, with three helpers that
 * work on a field through its member pointer. Each entry joins a group flag, an ini key, a pointer
 * to the TFilterSet member, an encoding and an optional neutral value. Callers walk FilterFields()
 * in table order to write, read, compare or strip. FieldToText, FieldsEqual and FieldNumber all
 * dispatch with std::visit on the member pointer's alternative, so each works for whatever member
 * type an entry names.
 */
#include "filter/FilterFields.h"

#include <array>

#include "base/NumberText.h"
#include "filter/ColourText.h"

namespace kv {
namespace {

using E = Encoding;
using S = TFilterSet;
// A named std::nullopt keeps the neutral column readable beside the numeric ones.
constexpr std::nullopt_t kNever = std::nullopt;

// Entries that share a flag form one group and sit next to each other. For example, ffSaturation
// covers LastSaturation and its eight colour variants, and ffTextAnkor covers the anchor and both
// frame positions. This order is the writing order. The neutral column gives each field's neutral
// value, e.g. 41 for LastGradation and 128 for LastMids. The type of each &S:: pointer selects the
// FieldMember alternative, so a member of a type outside the variant would not compile.
// std::to_array fixes the array size from the entries.
const std::array kFields = std::to_array<FilterField>({
    {ffAperture, "LastAperture", &S::Aperture, E::Integer, 0},
    {ffSaturation, "LastSaturation", &S::Saturation, E::Integer, 0},
    {ffSaturation, "LastSaturationR", &S::SaturationR, E::Integer, 0},
    {ffSaturation, "LastSaturationY", &S::SaturationY, E::Integer, 0},
    {ffSaturation, "LastSaturationG", &S::SaturationG, E::Integer, 0},
    {ffSaturation, "LastSaturationB", &S::SaturationB, E::Integer, 0},
    {ffSaturation, "LastSaturationO", &S::SaturationO, E::Integer, 0},
    {ffSaturation, "LastSaturationG2", &S::SaturationG2, E::Integer, 0},
    {ffSaturation, "LastSaturationS", &S::SaturationS, E::Integer, 0},
    {ffSaturation, "LastSaturationM", &S::SaturationM, E::Integer, 0},
    {ffGradation, "LastGradation", &S::Gradation, E::Integer, 41},
    {ffGradation, "LastGradLightsDamp", &S::GradLightsDamp, E::Integer, 5},
    {ffBlack, "LastBlackG", &S::BlackG, E::Integer, 0},
    {ffBlack, "LastBlackR", &S::BlackR, E::Integer, 0},
    {ffBlack, "LastBlackB", &S::BlackB, E::Integer, 0},
    {ffRed, "LastRed", &S::Red, E::Integer, 0},
    {ffGreen, "LastGreen", &S::Green, E::Integer, 0},
    {ffBlue, "LastBlue", &S::Blue, E::Integer, 0},
    {ffMids, "LastMids", &S::Mids, E::Integer, 128},
    {ffBalance, "LastBalance", &S::Balance, E::Integer, 0},
    {ffThreshold, "LastThreshold", &S::Threshold, E::Integer, 196},
    {ffTonecontrol, "LastTonecontrol", &S::Tonecontrol, E::OnOff, 0},
    {ffLocalContStrength, "LastLocalContStrength", &S::LocalContStrength, E::Integer, 0},
    {ffLocContPosition, "LastLocContPosition", &S::LocContPosition, E::Integer, 128},
    {ffLocContWidth, "LastLocContWidth", &S::LocContWidth, E::Integer, 128},
    {ffContAdjustment, "LastContAdjustment", &S::ContAdjustment, E::Integer, 0},
    {ffYCbCr, "LastYCbCr", &S::YCbCr, E::TrueFalse, 0},
    {ffSpHue, "LastSpHue", &S::SpHue, E::Integer, 180},
    {ffSpSat, "LastSpSat", &S::SpSat, E::Integer, 100},
    {ffSpLight, "LastSpLight", &S::SpLight, E::Integer, 100},
    {ffSpTrans, "LastSpTrans", &S::SpTrans, E::Integer, 0},
    {ffSpWidth, "LastSpWidth", &S::SpWidth, E::Integer, 36},
    {ffSpInvert, "LastSpInvert", &S::SpInvert, E::TrueFalse, 0},
    {ffFillLight, "LastFillLight", &S::FillLight, E::Integer, 0},
    {ffFillLevel, "LastFillLevel", &S::FillLevel, E::Integer, 55},
    {ffFillResolution, "LastFillResolution", &S::FillResolution, E::Integer, 20},
    {ffFillSaturation, "LastFillSaturation", &S::FillSaturation, E::Integer, 0},
    {ffFillSuppHalos, "LastFillSuppHalos", &S::FillSuppHalos, E::Integer, 30},
    {ffFillMM, "LastFillMM", &S::FillMM, E::Integer, 0},
    {ffLightsExposure, "LastLightsExposure", &S::LightsExposure, E::Integer, 0},
    {ffLightsLevel, "LastLightsLevel", &S::LightsLevel, E::Integer, 50},
    {ffLightsSaturation, "LastLightsSaturation", &S::LightsSaturation, E::Integer, 0},
    {ffSharpStrength, "LastSharpStrength", &S::SharpStrength, E::Integer, kNever},
    {ffSharpRadius, "LastSharpRadius", &S::SharpRadius, E::Integer, kNever},  // standard
    {ffSharpThreshold, "LastSharpThreshold", &S::SharpThreshold, E::Integer, kNever},  // standard
    {ffSmoothStrength, "LastSmoothStrength", &S::SmoothStrength, E::Integer, 0},
    {ffMixIndex, "LastMixIndex", &S::MixIndex, E::Integer, 0},
    {ffMixStrength, "LastMixStrength", &S::MixStrength, E::Integer, 0},
    {ffMixRed, "LastMixRed", &S::MixRed, E::Integer, kNever},      // with MixIndex 1 only
    {ffMixGreen, "LastMixGreen", &S::MixGreen, E::Integer, kNever},
    {ffMixBlue, "LastMixBlue", &S::MixBlue, E::Integer, kNever},
    {ffToneIndex, "LastToneIndex", &S::ToneIndex, E::Integer, kNever},  // strips 40 to 45
    {ffToneStrength, "LastToneStrength", &S::ToneStrength, E::Integer, kNever},
    {ffToneBlackHue, "LastToneBlackHue", &S::ToneBlackHue, E::Integer, kNever},
    {ffToneWhiteHue, "LastToneWhiteHue", &S::ToneWhiteHue, E::Integer, kNever},
    {ffToneBlackSat, "LastToneBlackSat", &S::ToneBlackSat, E::Integer, kNever},
    {ffToneWhiteSat, "LastToneWhiteSat", &S::ToneWhiteSat, E::Integer, kNever},
    {ffVignettingStrength, "LastVignettingStrength", &S::VignettingStrength, E::Integer, 0},
    {ffVignettingProfile, "LastVignettingProfile", &S::VignettingProfile, E::Integer, 25},
    {ffClarityStrength, "LastClarityStrength", &S::ClarityStrength, E::Integer, 0},
    {ffSaturationMode, "LastSaturationMode", &S::SaturationMode, E::Integer, 0},
    {ffCARed, "LastCARed", &S::CARed, E::Integer, 0},
    {ffCABlue, "LastCABlue", &S::CABlue, E::Integer, 0},
    {ffFrameColor1, "LastFrameColor1", &S::FrameColor1, E::Colour, kNever},
    {ffFrameColor2, "LastFrameColor2", &S::FrameColor2, E::Colour, kNever},
    {ffFrameColor3, "LastFrameColor3", &S::FrameColor3, E::Colour, kNever},
    {ffFrameWidth1, "LastFrameWidth1", &S::FrameWidth1, E::Integer, kNever},
    {ffFrameWidth2, "LastFrameWidth2", &S::FrameWidth2, E::Integer, kNever},
    {ffFrameWidth3, "LastFrameWidth3", &S::FrameWidth3, E::Integer, kNever},
    {ffFramePosition, "LastFramePosition", &S::FramePosition, E::Integer, kNever},
    {ffFrameTransp1, "LastFrameTransp1", &S::FrameTransp1, E::Integer, kNever},  // built-in table
    {ffFrameTransp2, "LastFrameTransp2", &S::FrameTransp2, E::Integer, kNever},
    {ffFrameTransp3, "LastFrameTransp3", &S::FrameTransp3, E::Integer, kNever},
    {ffFrameChecked, "LastFrameChecked", &S::FrameChecked, E::TrueFalse, kNever},
    {ffFrameOptions, "LastFrameOptions", &S::FrameOptions, E::LowByte, kNever},
    {ffFrameExtendRatio, "LastFrameExtendRatio", &S::FrameExtendRatio, E::Float, kNever},
    {ffSmoothEmphasis, "LastSmoothEmphasis", &S::SmoothEmphasis, E::Integer, -1},
    {ffSmoothLimit, "LastSmoothLimit", &S::SmoothLimit, E::Integer, 0},
    {ffVignettingInvert, "LastVignettingInvert", &S::VignettingInvert, E::TrueFalse, 0},
    {ffVignettingDislocated, "LastVignettingDislocated", &S::VignettingDislocated, E::OnOff, kNever},
    {ffVignettingCenterNewX, "LastVignettingCenterNewX", &S::VignettingCenterNewX, E::Integer, kNever},
    {ffVignettingCenterNewY, "LastVignettingCenterNewY", &S::VignettingCenterNewY, E::Integer, kNever},
    {ffVignettingVert, "LastVignettingVert", &S::VignettingVert, E::TrueFalse, kNever},
    {ffVertFilter, "LastVertFilterY1", &S::VertFilterY1, E::Integer, kNever},
    {ffVertFilter, "LastVertFilterY2", &S::VertFilterY2, E::Integer, kNever},
    {ffVertFilter, "LastVertFilterY3", &S::VertFilterY3, E::Integer, kNever},
    {ffNoiseStrength, "LastNoiseStrength", &S::NoiseStrength, E::Integer, kNever},
    {ffNoiseRad, "LastNoiseRad", &S::NoiseRad, E::Integer, kNever},
    {ffTextChecked, "LastTextChecked", &S::TextChecked, E::TrueFalse, kNever},
    {ffTextOpac, "LastTextOpac", &S::TextOpac, E::Integer, kNever},
    {ffTextAngle, "LastTextAngle", &S::TextAngle, E::Integer, kNever},
    {ffTextFont, "LastTextFont", &S::TextFont, E::Text, kNever},
    {ffTextAlign, "LastTextAlign", &S::TextAlign, E::LowByte, kNever},
    {ffTextShadow, "LastTextShadow", &S::TextShadow, E::Integer, kNever},
    {ffTextShOpac, "LastTextShOpac", &S::TextShOpac, E::Integer, kNever},
    {ffTextShBlur, "LastTextShBlur", &S::TextShBlur, E::Integer, kNever},
    {ffTextShDir, "LastTextShDir", &S::TextShDir, E::Integer, kNever},
    {ffTextPosX, "LastTextPosX", &S::TextPosX, E::Integer, kNever},
    {ffTextPosY, "LastTextPosY", &S::TextPosY, E::Integer, kNever},
    {ffTextString, "LastTextString", &S::TextString, E::Text, kNever},
    {ffTextAnkor, "LastTextAnkor", &S::TextAnkor, E::Low16, kNever},
    {ffTextAnkor, "LastTextPosFrameX", &S::TextPosFrameX, E::Integer, kNever},
    {ffTextAnkor, "LastTextPosFrameY", &S::TextPosFrameY, E::Integer, kNever},
    {ffWatermark, "LastWatermark", &S::Watermark, E::Text, kNever},
});

}  // namespace

// The span views the static table, so it stays valid for the whole run and no entry is copied.
std::span<const FilterField> FilterFields() { return kFields; }

// The text follows the member's C++ type: strings as stored, bool as "on"/"off" for OnOff and
// "true"/"false" for every other encoding, float through FormatFloat, TColor through ColourToText,
// and the remaining integers in decimal. The encoding column is consulted only for bool, so a
// LowByte or Low16 field is written as its member's decimal value.
std::string FieldToText(const FilterField& field, const TFilterSet& set) {
  return std::visit(
      [&](auto member) -> std::string {
        const auto& value = set.*member;
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return value;
        } else if constexpr (std::is_same_v<T, bool>) {
          if (field.encoding == Encoding::OnOff) return value ? "on" : "off";
          return value ? "true" : "false";
        } else if constexpr (std::is_same_v<T, float>) {
          return FormatFloat(value);
        } else if constexpr (std::is_same_v<T, TColor>) {
          return ColourToText(value);
        } else {
          // std::to_string promotes uint8_t and uint16_t to int, so such fields are written as
          // numbers, e.g. 7 as "7", never as characters.
          return std::to_string(value);
        }
      },
      field.member);
}

// Compares one field of two sets with the member type's ==, so floats must match exactly and
// strings byte for byte.
bool FieldsEqual(const FilterField& field, const TFilterSet& a, const TFilterSet& b) {
  return std::visit([&](auto member) { return a.*member == b.*member; }, field.member);
}

// Gives bool as 0 or 1, integers and colours as their value, and floats widened, e.g. a
// FrameExtendRatio of 1.5f gives 1.5.
double FieldNumber(const FilterField& field, const TFilterSet& set) {
  return std::visit(
      [&](auto member) -> double {
        const auto& value = set.*member;
        // A string field has no number; the if constexpr keeps the static_cast from being compiled
        // for it.
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>) return 0;
        else return static_cast<double>(value);
      },
      field.member);
}

}  // namespace kv
