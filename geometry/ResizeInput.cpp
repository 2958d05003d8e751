/*
 * Turns the sizes typed into the resize panel into pixel counts and a scaling change. ParseAmount
 * reads a text as a number with a unit, and both LinkedSideText and ComputeResize build on it.
 * PrepareResize checks the two texts, calls ComputeResize and fills a ResizeResult, which
 * ScalingFor then copies into a new TFormScaling. The long and short texts always refer to the
 * longer and shorter side of the picture, whichever of width and height that is.
 */
#include "geometry/ResizeInput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/NumberText.h"

namespace kv {

namespace {

enum class Unit { Pixel, Percent, Centimetre };

struct Amount {
  double value;
  Unit unit;
};

bool StartsWithDigit(std::string_view t) { return !t.empty() && t[0] >= '0' && t[0] <= '9'; }

// A number with "," or "." as decimal separator, then nothing, "%" or a "c" (as in "cm").
std::optional<Amount> ParseAmount(std::string_view text) {
  text = TrimBlanks(text);
  // A leading sign or separator is refused, so "-5" and ".5" both give nothing.
  if (!StartsWithDigit(text)) return std::nullopt;
  size_t end = 0;
  while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == ',' || text[end] == '.')) ++end;
  std::string number(text.substr(0, end));
  std::replace(number.begin(), number.end(), ',', '.');
  // After the comma is turned into a point, "1.234,5" holds two points and is refused, so grouped
  // thousands are not read.
  if (std::count(number.begin(), number.end(), '.') > 1) return std::nullopt;
  const auto value = ParseFloat(number);
  if (!value) return std::nullopt;
  const std::string_view suffix = TrimBlanks(text.substr(end));
  if (suffix.empty()) return Amount{*value, Unit::Pixel};
  if (suffix == "%") return Amount{*value, Unit::Percent};
  // Only the first character of the suffix is looked at, so any suffix beginning with "c" counts
  // as centimetres.
  if (suffix[0] == 'c' || suffix[0] == 'C') return Amount{*value, Unit::Centimetre};
  return std::nullopt;
}

std::string TwoDecimals(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", v);
  return text;
}

}  // namespace

std::optional<std::string> LinkedSideText(std::string_view edited, int thisSide, int otherSide) {
  const auto amount = ParseAmount(edited);
  // A side of zero or less is refused before it can be used as a divisor.
  if (!amount || thisSide <= 0) return std::nullopt;
  switch (amount->unit) {
    case Unit::Percent: return std::string(TrimBlanks(edited));
    case Unit::Pixel:
      // The typed pixels are rounded before scaling: "200" with thisSide 400 and otherSide 300
      // gives 200 * 300 / 400 = 150.
      return std::to_string(static_cast<long long>(std::nearbyint(std::nearbyint(amount->value) * otherSide / thisSide)));
    case Unit::Centimetre: return TwoDecimals(amount->value * otherSide / thisSide) + "cm";
  }
  return std::nullopt;
}

std::optional<ResizeSize> ComputeResize(std::string_view longText, std::string_view shortText, int dpi, int width,
                                        int height) {
  if (dpi < 20 || width <= 0 || height <= 0) return std::nullopt;
  const int longSide = std::max(width, height), shortSide = std::min(width, height);
  const auto pixels = [&](std::string_view text, int side) -> std::optional<double> {
    const auto amount = ParseAmount(text);
    if (!amount) return std::nullopt;
    double v = amount->value;
    if (amount->unit == Unit::Percent) v = v * side / 100.0;
    else if (amount->unit == Unit::Centimetre) v = v / 2.54 * dpi;
    v = std::nearbyint(v);
    // Written as a negation so that a NaN result is refused as well.
    if (!(v > 9) || v > 1e6) return std::nullopt;
    return v;
  };
  const auto newLong = pixels(longText, longSide), newShort = pixels(shortText, shortSide);
  if (!newLong || !newShort) return std::nullopt;
  const int l = static_cast<int>(*newLong), s = static_cast<int>(*newShort);
  // A square or landscape picture takes the long value as its width; a portrait one takes it as
  // its height.
  return width >= height ? ResizeSize{l, s} : ResizeSize{s, l};
}

ResizeResult PrepareResize(const ResizeRequest& request, int width, int height) {
  ResizeResult result;
  if (TrimBlanks(request.longText).empty() || TrimBlanks(request.shortText).empty()) {
    result.error = kResizeEmptyField;
    return result;
  }
  const auto size = ComputeResize(request.longText, request.shortText, request.dpi, width, height);
  if (!size) {
    result.error = kResizeBadInput;
    return result;
  }
  result.size = TFormScaling::Size{size->width, size->height};
  result.Length = std::max(size->width, size->height);
  result.Width = std::min(size->width, size->height);
  result.Proportional = request.proportional;
  // Set only when the computed size equals the current one.
  result.OnlyDpi = size->width == width && size->height == height;
  // Zero stands for "no dpi given" whenever the panel's dpi field is not in use.
  result.Dpi = request.dpiGiven ? request.dpi : 0;
  return result;
}

std::unique_ptr<TFormScaling> ScalingFor(const ResizeResult& result) {
  auto s = std::make_unique<TFormScaling>();
  s->Length = result.Length;
  s->Width = result.Width;
  s->Proportional = result.Proportional;
  s->OnlyDpi = result.OnlyDpi;
  // Clamped so that the conversion to 16 bits cannot wrap.
  s->Dpi = static_cast<uint16_t>(std::clamp(result.Dpi, 0, 65535));
  return s;
}

int CheckedResizeDpi(int dpi, std::string* message) {
  if (dpi >= kMinResizeDpi) return dpi;
  if (message) *message = "Der dpi-Wert darf nicht kleiner als " + std::to_string(kMinResizeDpi) + " sein.";
  return kMinResizeDpi;
}

}  // namespace kv
