#include <gtest/gtest.h>

#include "filter/ColourText.h"
#include "filter/FontText.h"

namespace kv {
namespace {

TEST(ColourText, NamesWhereTheValueHasOneElseHex) {
  struct Case { TColor colour; const char* text; };
  // Each pair must convert both ways. A value with a name gives the name; any other value gives a
  // dollar sign and eight upper-case hex digits, so 0x00FFFF65 prints as $00FFFF65. The low byte
  // is red, as clRed 0x0000FF and clBlue 0xFF0000 show.
  const Case cases[] = {
      {0x000000, "clBlack"}, {0xFFFFFF, "clWhite"}, {0x0000FF, "clRed"}, {0xFF0000, "clBlue"},
      {0xA4A0A0, "clMedGray"}, {0xF0CAA6, "clSkyBlue"}, {0x00FFFF65, "$00FFFF65"},
      {0x00000001, "$00000001"}, {0x1FFFFFFF, "$1FFFFFFF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ColourToText(c.colour), c.text);
    EXPECT_EQ(ColourFromText(c.text), c.colour) << c.text;
  }
}

TEST(ColourText, ReadsNamesNumbersAndSystemColours) {
  EXPECT_EQ(ColourFromText("CLRED"), 0x0000FFu);
  EXPECT_EQ(ColourFromText("$ff"), 0xFFu);
  EXPECT_EQ(ColourFromText("16777215"), 0xFFFFFFu);
  EXPECT_EQ(ColourFromText("clBtnFace"), 0xFF00000Fu);
  EXPECT_EQ(ColourFromText("clNone"), 0x1FFFFFFFu);
  // A negative decimal is taken as its 32-bit two's complement: 2^32 - 16777201 = 0xFF00000F, the
  // same value clBtnFace gives.
  EXPECT_EQ(ColourFromText("-16777201"), 0xFF00000Fu);
  // Each of these texts must give a result that tests false: empty text, a bare dollar, nine hex
  // digits, a non-hex digit, an unknown cl name, a fraction, and a name without the cl prefix.
  for (const char* bad : {"", "$", "$123456789", "$12G", "clPink", "12.5", "red"})
    EXPECT_FALSE(ColourFromText(bad)) << bad;
}

TEST(FontText, ReadsAndWritesTheStandardFont) {
  const FontSpec f = FontFromText("Arial,20,0000,$00FFFF65");
  EXPECT_EQ(f.name, "Arial");
  EXPECT_EQ(f.size, 20);
  EXPECT_FALSE(f.bold || f.italic || f.underline || f.strikeOut);
  EXPECT_EQ(f.colour, 0x00FFFF65u);
  EXPECT_EQ(FontToText(f), "Arial,20,0000,$00FFFF65");

  // The style digits are bold, italic, underline and strike-out in that order. Any character but 1
  // counts as unset, so 1x01 writes back as 1001.
  const FontSpec styled = FontFromText("DejaVu Sans,12,1x01,clRed");
  EXPECT_TRUE(styled.bold);
  EXPECT_FALSE(styled.italic) << "only 1 counts as set";
  EXPECT_FALSE(styled.underline);
  EXPECT_TRUE(styled.strikeOut);
  EXPECT_EQ(FontToText(styled), "DejaVu Sans,12,1001,clRed");
}

TEST(FontText, MalformedTextsGiveTheFontConversionError) {
  // Each case raises FontTextError with the same fixed message: fewer than four parts, three or
  // five style digits, a non-numeric size, or an unknown colour.
  for (const char* bad : {"Arial", "Arial,20", "Arial,20,000,clRed", "Arial,20,00000,clRed",
                          "Arial,zwanzig,0000,clRed", "Arial,20,0000,kein"}) {
    try {
      FontFromText(bad);
      ADD_FAILURE() << bad;
    } catch (const FontTextError& e) {
      EXPECT_STREQ(e.what(), "Invalid string to font conversion");
    }
  }
}

TEST(CaptionText, LinesJoinAndSplitAtCR) {
  EXPECT_EQ(JoinCaptionLines({"Urlaub", "2026"}), "Urlaub\\CR\\2026");
  EXPECT_EQ(JoinCaptionLines({"eins"}), "eins");
  EXPECT_EQ(SplitCaptionLines("Urlaub\\CR\\2026"), (std::vector<std::string>{"Urlaub", "2026"}));
  // A trailing marker adds no empty line, but two markers in a row give an empty line between
  // them.
  EXPECT_EQ(SplitCaptionLines("a\\CR\\"), std::vector<std::string>{"a"});
  EXPECT_EQ(SplitCaptionLines("a\\CR\\\\CR\\b"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_TRUE(SplitCaptionLines("").empty());
}

}  // namespace
}  // namespace kv
