#pragma once
// Font text: name, size in points, four style digits (bold, italic, underline, strike-out)
// and a colour text, separated by commas, as in "Arial,20,0000,$00FFFF65".
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "filter/FilterSet.h"

namespace kv {

struct FontSpec {
  std::string name;
  int size = 0;
  bool bold = false, italic = false, underline = false, strikeOut = false;
  TColor colour = 0;

  bool operator==(const FontSpec&) const = default;
};

class FontTextError : public std::runtime_error {
 public:
  FontTextError() : std::runtime_error("Invalid string to font conversion") {}
};

inline constexpr int kMaxFontSize = 1000;

// Throws FontTextError when the text is not a font text (or its size is beyond ±kMaxFontSize).
FontSpec FontFromText(std::string_view text);
std::string FontToText(const FontSpec& font);

// Caption lines are joined by the four characters "\CR\" in one value.
std::string JoinCaptionLines(const std::vector<std::string>& lines);
std::vector<std::string> SplitCaptionLines(std::string_view text);

}  // namespace kv
