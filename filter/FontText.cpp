/*
 * Converts a font between its comma-separated text form and a FontSpec, and joins or splits
 * caption lines at a fixed break marker. FontFromText checks the layout, size and colour and
 * throws FontTextError on any fault; FontToText writes the same fields in the same order.
 */
#include "filter/FontText.h"

#include <vector>

#include "base/NumberText.h"
#include "filter/ColourText.h"

namespace kv {

FontSpec FontFromText(std::string_view text) {
  const auto first = text.find(',');
  if (first == std::string_view::npos) throw FontTextError();
  const auto second = text.find(',', first + 1);
  if (second == std::string_view::npos) throw FontTextError();
  const auto third = text.find(',', second + 1);
  // The name ends at the first comma and the size at the second, and exactly four style characters
  // must follow. In "Arial,20,0000,$00FFFF65" the commas sit at 5, 8 and 13, and 13 - 8 - 1 = 4;
  // everything after the third comma goes to ColourFromText.
  if (third == std::string_view::npos || third - second - 1 != 4) throw FontTextError();
  FontSpec font;
  font.name = std::string(text.substr(0, first));
  const auto size = ParseInt(text.substr(first + 1, second - first - 1));
  // Points; anything beyond a poster's letters is damage and would make huge text masks.
  if (!size || *size < -kMaxFontSize || *size > kMaxFontSize) throw FontTextError();
  font.size = *size;
  const auto styles = text.substr(second + 1, 4);
  // Only the character '1' sets a style; any other character in its place leaves it off.
  font.bold = styles[0] == '1';
  font.italic = styles[1] == '1';
  font.underline = styles[2] == '1';
  font.strikeOut = styles[3] == '1';
  const auto colour = ColourFromText(text.substr(third + 1));
  if (!colour) throw FontTextError();
  font.colour = *colour;
  return font;
}

std::string FontToText(const FontSpec& font) {
  std::string styles;
  // The styles are written in the order FontFromText reads them.
  for (bool set : {font.bold, font.italic, font.underline, font.strikeOut}) styles += set ? '1' : '0';
  return font.name + "," + std::to_string(font.size) + "," + styles + "," + ColourToText(font.colour);
}

namespace {
constexpr std::string_view kLineBreak = "\\CR\\";
}

std::string JoinCaptionLines(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += kLineBreak;
    text += lines[i];
  }
  return text;
}

std::vector<std::string> SplitCaptionLines(std::string_view text) {
  std::vector<std::string> lines;
  // An empty text gives no lines, and a break at the very end adds no empty last line.
  while (!text.empty()) {
    const auto at = text.find(kLineBreak);
    if (at == std::string_view::npos) {
      lines.emplace_back(text);
      break;
    }
    lines.emplace_back(text.substr(0, at));
    text.remove_prefix(at + kLineBreak.size());
  }
  return lines;
}

}  // namespace kv
