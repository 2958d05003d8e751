/*
 * Converts colours to and from the text stored in settings and filter files. ColourToText writes a
 * name from the written-names table where one matches, else "$" with eight hex digits.
 * ColourFromText accepts any name from both tables, then "$" hex, then a decimal number.
 */
#include "filter/ColourText.h"

#include <array>
#include <charconv>
#include <cstdio>

#include "base/IniFile.h"
#include "base/NumberText.h"

namespace kv {
namespace {

struct NamedColour {
  const char* name;
  TColor value;
};

// The colours this program writes by name, in the order a lookup prefers them.
constexpr std::array<NamedColour, 20> kWrittenNames{{
    {"clBlack", 0x000000}, {"clMaroon", 0x000080}, {"clGreen", 0x008000},
    {"clOlive", 0x008080}, {"clNavy", 0x800000},   {"clPurple", 0x800080},
    {"clTeal", 0x808000},  {"clGray", 0x808080},   {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},   {"clLime", 0x00FF00},   {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},  {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF}, {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF}, {"clMedGray", 0xA4A0A0},
}};

// Names that files written elsewhere may carry but this program never writes: the system
// colours (high byte FF, the low byte the system colour index), clNone and clDefault.
constexpr std::array<NamedColour, 32> kReadOnlyNames{{
    {"clScrollBar", 0xFF000000}, {"clBackground", 0xFF000001},
    {"clActiveCaption", 0xFF000002}, {"clInactiveCaption", 0xFF000003},
    {"clMenu", 0xFF000004}, {"clWindow", 0xFF000005}, {"clWindowFrame", 0xFF000006},
    {"clMenuText", 0xFF000007}, {"clWindowText", 0xFF000008}, {"clCaptionText", 0xFF000009},
    {"clActiveBorder", 0xFF00000A}, {"clInactiveBorder", 0xFF00000B},
    {"clAppWorkSpace", 0xFF00000C}, {"clHighlight", 0xFF00000D},
    {"clHighlightText", 0xFF00000E}, {"clBtnFace", 0xFF00000F}, {"clBtnShadow", 0xFF000010},
    {"clGrayText", 0xFF000011}, {"clBtnText", 0xFF000012},
    {"clInactiveCaptionText", 0xFF000013}, {"clBtnHighlight", 0xFF000014},
    {"cl3DDkShadow", 0xFF000015}, {"cl3DLight", 0xFF000016}, {"clInfoText", 0xFF000017},
    {"clInfoBk", 0xFF000018}, {"clHotLight", 0xFF00001A},
    {"clGradientActiveCaption", 0xFF00001B}, {"clGradientInactiveCaption", 0xFF00001C},
    {"clMenuHighlight", 0xFF00001D}, {"clMenuBar", 0xFF00001E},
    {"clNone", 0x1FFFFFFF}, {"clDefault", 0x20000000},
}};

}  // namespace

// The first table entry with an equal value wins. Any other value, system colours included,
// becomes hex: 0x404040 gives "$00404040" and 0xFF000005 gives "$FF000005".
std::string ColourToText(TColor colour) {
  for (const auto& named : kWrittenNames)
    if (named.value == colour) return named.name;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "$%08X", static_cast<unsigned>(colour));
  return buffer;
}

std::optional<TColor> ColourFromText(std::string_view text) {
  text = TrimBlanks(text);
  // After trimming blanks, written names are searched before read-only ones, ignoring case; the
  // count is picked by which table the pointer is.
  for (const auto* table : {kWrittenNames.data(), kReadOnlyNames.data()}) {
    const size_t count = table == kWrittenNames.data() ? kWrittenNames.size() : kReadOnlyNames.size();
    for (size_t i = 0; i < count; ++i)
      if (EqualsIgnoreCase(table[i].name, text)) return table[i].value;
  }
  if (!text.empty() && text.front() == '$') {
    const auto digits = text.substr(1);
    // One to eight digits, so the value fits in 32 bits: "$" alone or nine digits give nullopt.
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    uint32_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    // Every digit must be consumed, so "$12G4" or a sign after the "$" is rejected.
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
  }
  // Otherwise ParseInt reads the text as a decimal, which is converted to TColor; anything else
  // gives nullopt.
  if (const auto number = ParseInt(text)) return static_cast<TColor>(*number);
  return std::nullopt;
}

}  // namespace kv
