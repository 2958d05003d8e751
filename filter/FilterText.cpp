#include "filter/FilterText.h"

#include <cmath>
#include <optional>

#include "base/NumberText.h"
#include "filter/ColourText.h"
#include "filter/FilterFields.h"
#include "filter/FontText.h"

namespace kv {

FilterConversionError::FilterConversionError(std::string key, std::string value)
    : std::runtime_error("Ungültiger Wert \"" + ShortEcho(value) + "\" für " + key),
      key_(std::move(key)),
      value_(std::move(value)) {}

void WriteFilterSet(const TFilterSet& set, IniFile& file, std::string_view section, bool withName) {
  if (withName) file.Write(section, "Name", set.Name);
  file.Write(section, "Complete", set.Complete ? "true" : "false");
  file.Write(section, "RegionInvert", set.RegionInvert ? "true" : "false");
  for (const auto& field : FilterFields())
    if (set.Present[static_cast<size_t>(field.flag)])
      file.Write(section, field.key, FieldToText(field, set));
}

namespace {

// Every number of a filter set is held to what is physically sensible, far beyond what the
// controls set (the largest slider reaches 2000), so that the engine's arithmetic on it never
// overflows; sizes that drive an allocation or a loop are held closer.
constexpr int32_t kMaxFilterInteger = 10'000;
constexpr double kMaxFilterFloat = 1'000;
// The frame may be extended to a panorama's side ratio, not to a line.
constexpr double kMaxFrameExtendRatio = 20;
struct KeyLimit {
  const char* key;
  int32_t low, high;
};
constexpr KeyLimit kKeyLimits[] = {
    {"LastFrameWidth1", -1000, 1000}, {"LastFrameWidth2", -1000, 1000}, {"LastFrameWidth3", -1000, 1000},
    {"LastTextShBlur", -400, 400},    {"LastTextShadow", -1000, 1000},  {"LastNoiseRad", -300, 300},
    {"LastSharpRadius", -1000, 1000}, {"LastFillResolution", -2000, 2000},
};
// A caption longer than this is no caption.
constexpr size_t kMaxCaptionBytes = 10'000;

int32_t LimitOf(std::string_view key, bool low) {
  for (const auto& l : kKeyLimits)
    if (EqualsIgnoreCase(l.key, key)) return low ? l.low : l.high;
  return low ? -kMaxFilterInteger : kMaxFilterInteger;
}

// Reads one section's lines in the order of the reading steps; older keys come before the
// newer keys that override them.
class SectionReader {
 public:
  SectionReader(const std::vector<IniLine>& lines, TFilterSet& set) : lines_(lines), set_(set) {}

  // The value of the first line with the key; a line with an empty value counts as absent.
  std::optional<std::string> Value(std::string_view key) const {
    const IniLine* line = Line(key);
    if (!line || line->value.empty()) return std::nullopt;
    return line->value;
  }
  const IniLine* Line(std::string_view key) const {
    for (const auto& line : lines_)
      if (EqualsIgnoreCase(line.key, key)) return &line;
    return nullptr;
  }

  int32_t Integer(std::string_view key, const std::string& value) const {
    const auto number = ParseInt(value);
    if (!number || *number < LimitOf(key, true) || *number > LimitOf(key, false))
      throw FilterConversionError(std::string(key), value);
    return *number;
  }

  void Mark(int flag) { set_.Present[static_cast<size_t>(flag)] = true; }

  // Reads a table field when its key is present and marks its group.
  void ReadField(const FilterField& field) {
    const auto value = Value(field.key);
    if (!value) return;
    std::visit([&](auto member) { Assign(set_.*member, field, *value); }, field.member);
    Mark(field.flag);
  }

  // Reads every table field of the groups first..last except those read by a special step.
  void ReadGroups(int first, int last) {
    for (const auto& field : FilterFields())
      if (field.flag >= first && field.flag <= last && !ReadSpecially(field.flag)) ReadField(field);
  }

  TFilterSet& set() { return set_; }

 private:
  static bool ReadSpecially(int flag) {
    switch (flag) {
      case ffSaturation: case ffGradation: case ffBlack: case ffLocalContStrength:
      case ffFrameOptions: case ffVignettingDislocated: case ffVignettingCenterNewX:
      case ffVignettingCenterNewY: case ffTextString: case ffWatermark:
        return true;
      default:
        return false;
    }
  }

  void Assign(int32_t& target, const FilterField& field, const std::string& value) {
    target = Integer(field.key, value);
  }
  // Only the low bits of these are kept, so any 32-bit number is harmless.
  static int32_t AnyInteger(const FilterField& field, const std::string& value) {
    const auto number = ParseInt(value);
    if (!number) throw FilterConversionError(field.key, value);
    return *number;
  }
  void Assign(uint8_t& target, const FilterField& field, const std::string& value) {
    target = static_cast<uint8_t>(AnyInteger(field, value) & 0xFF);
  }
  void Assign(uint16_t& target, const FilterField& field, const std::string& value) {
    target = static_cast<uint16_t>(AnyInteger(field, value) & 0xFFFF);
  }
  void Assign(bool& target, const FilterField& field, const std::string& value) {
    target = value == (field.encoding == Encoding::OnOff ? "on" : "true");
  }
  void Assign(float& target, const FilterField& field, const std::string& value) {
    const auto number = ParseFloat(value);
    const double limit = EqualsIgnoreCase(field.key, "LastFrameExtendRatio") ? kMaxFrameExtendRatio : kMaxFilterFloat;
    if (!number || !std::isfinite(*number) || std::abs(*number) > limit)
      throw FilterConversionError(field.key, value);
    target = static_cast<float>(*number);
  }
  void Assign(TColor& target, const FilterField& field, const std::string& value) {
    const auto colour = ColourFromText(value);
    if (!colour) throw FilterConversionError(field.key, value);
    target = *colour;
  }
  void Assign(std::string& target, const FilterField& field, const std::string& value) {
    // A font text is checked here, so that a file that reads is one that renders.
    if (field.encoding == Encoding::Text && EqualsIgnoreCase(field.key, "LastTextFont")) {
      try {
        (void)FontFromText(value);
      } catch (const FontTextError&) {
        throw FilterConversionError(field.key, value);
      }
    }
    target = value;
  }

  const std::vector<IniLine>& lines_;
  TFilterSet& set_;
};

void ReadSaturation(SectionReader& r) {
  TFilterSet& s = r.set();
  s.Saturation = s.SaturationR = s.SaturationY = s.SaturationG = s.SaturationB = 0;
  s.SaturationO = s.SaturationG2 = s.SaturationS = s.SaturationM = 0;
  const auto older = r.Value("LastSaturationG");
  if (!r.Value("LastSaturation") && older) {
    // The older form had a single saturation, stored under the key that now means green.
    s.Saturation = r.Integer("LastSaturationG", *older);
    r.Mark(ffSaturation);
    return;
  }
  for (const auto& field : FilterFields())
    if (field.flag == ffSaturation) r.ReadField(field);
}

void ReadGradationAndBlack(SectionReader& r) {
  TFilterSet& s = r.set();
  bool gradationRead = false;
  if (const auto g = r.Value("LastGradation")) {
    s.Gradation = r.Integer("LastGradation", *g);
    const auto damp = r.Value("LastGradLightsDamp");
    s.GradLightsDamp = damp ? r.Integer("LastGradLightsDamp", *damp) : 0;
    r.Mark(ffGradation);
    gradationRead = true;
  }
  if (const auto older = r.Value("LastBlack")) {
    int32_t b = r.Integer("LastBlack", *older);
    if (b < 0) {
      // Older files stored a negative black point on the gradation curve; convert it to the
      // linear scale. A gradation of 0 or below is meaningless and taken as the standard 4.1,
      // as the engine does, instead of dividing by ln 1.
      const double gradation = gradationRead ? (s.Gradation > 0 ? s.Gradation / 10.0 : 4.1) : 5.0;
      const double gamma = std::pow(2.0, gradation);
      b = RoundHalfEven(255.0 * std::log(2.0 - std::pow(gamma, b / 255.0)) / std::log(gamma));
    }
    s.BlackG = s.BlackR = s.BlackB = b;
    r.Mark(ffBlack);
  }
  for (const auto& field : FilterFields())
    if (field.flag == ffBlack) r.ReadField(field);
}

void ReadLocalContrast(SectionReader& r) {
  if (const auto older = r.Value("LastLocContStrength")) {
    r.set().LocalContStrength = 2 * r.Integer("LastLocContStrength", *older);
    r.Mark(ffLocalContStrength);
  }
  if (const auto value = r.Value("LastLocalContStrength")) {
    r.set().LocalContStrength = r.Integer("LastLocalContStrength", *value);
    r.Mark(ffLocalContStrength);
  }
}

void ReadFrameOptions(SectionReader& r) {
  if (const auto older = r.Value("LastFrameLikePic")) {
    r.set().FrameOptions = *older == "true" ? 1 : 0;
    if (*older == "true") r.Mark(ffFrameOptions);
  }
  if (const auto value = r.Value("LastFrameOptions")) {
    r.set().FrameOptions = *value == "1" ? 1 : *value == "2" ? 2 : 0;
    r.Mark(ffFrameOptions);
  }
}

void ReadOlderSharpness(SectionReader& r) {
  if (const auto value = r.Value("LastSharpness"); value && *value == "off") {
    TFilterSet& s = r.set();
    s.SharpStrength = s.SmoothStrength = s.SmoothLimit = s.CARed = s.CABlue = 0;
  }
}

void ReadVignetteCentre(SectionReader& r) {
  TFilterSet& s = r.set();
  if (const auto value = r.Value("LastVignettingDislocated")) {
    s.VignettingDislocated = *value == "on";
    for (int flag : {ffVignettingInvert, ffVignettingDislocated, ffVignettingCenterNewX,
                     ffVignettingCenterNewY})
      r.Mark(flag);
  }
  const auto x = r.Value("LastVignettingCenterNewX");
  s.VignettingCenterNewX = x ? r.Integer("LastVignettingCenterNewX", *x) : 50;
  const auto y = r.Value("LastVignettingCenterNewY");
  s.VignettingCenterNewY = y ? r.Integer("LastVignettingCenterNewY", *y) : 50;
}

void ReadCaptionAndWatermark(SectionReader& r) {
  if (!r.Line("LastTextString") && !r.Line("LastWatermark")) return;
  TFilterSet& s = r.set();
  s.TextString.clear();
  s.Watermark.clear();
  r.Mark(ffTextString);
  r.Mark(ffWatermark);
  if (const auto text = r.Value("LastTextString")) {
    if (text->size() > kMaxCaptionBytes) throw FilterConversionError("LastTextString", *text);
    s.TextString = *text;
  }
  if (const auto file = r.Value("LastWatermark")) s.Watermark = *file;
}

}  // namespace

void ReadFilterSet(const std::vector<IniLine>& lines, TFilterSet& set, const TFilterSet& defaults) {
  SectionReader r(lines, set);
  set.Present.fill(false);
  const auto complete = r.Value("Complete");
  set.Complete = !(complete && *complete == "false");
  if (set.Complete) {
    set = defaults;
    set.Present.fill(false);
    set.Complete = true;
  }
  set.Name = r.Value("Name").value_or("");
  const auto regionInvert = r.Value("RegionInvert");
  set.RegionInvert = regionInvert && *regionInvert == "true";

  r.ReadGroups(ffAperture, ffAperture);
  ReadSaturation(r);
  ReadGradationAndBlack(r);
  r.ReadGroups(ffRed, ffTonecontrol);
  ReadLocalContrast(r);
  r.ReadGroups(ffLocContPosition, ffFrameChecked);
  ReadFrameOptions(r);
  r.ReadGroups(ffFrameExtendRatio, ffSmoothLimit);
  ReadOlderSharpness(r);
  r.ReadGroups(ffVignettingInvert, ffVignettingInvert);
  ReadVignetteCentre(r);
  r.ReadGroups(ffVignettingVert, ffTextPosY);
  ReadCaptionAndWatermark(r);
  r.ReadGroups(ffTextAnkor, ffTextAnkor);
}

void ReadFilterSet(const std::vector<IniLine>& lines, TFilterSet& set) {
  ReadFilterSet(lines, set, DefaultFilterSet());
}

}  // namespace kv
