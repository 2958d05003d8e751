// The readme's rich text as the help window shows it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "files/RtfText.h"

namespace kv {
namespace {

TEST(RtfText, TextStylesAndCharactersAsTheReadmeWriterStoresThem) {
  const struct {
    const char* rtf;
    const char* html;
  } cases[] = {
      {R"({\rtf1\ansi Hallo\par Welt})", "<p>Hallo</p>\n<p>Welt</p>"},
      {R"({\rtf1 {\b fett} und {\i kursiv\i0  gerade}})", "<p><b>fett</b> und <i>kursiv</i> gerade</p>"},
      {R"({\rtf1 Wei\'dfabgleich \'96 \'80})", "<p>Weißabgleich – €</p>"},
      {R"({\rtf1\uc1 Datei \u8594? Bild})", "<p>Datei → Bild</p>"},
      {R"({\rtf1 a\line b\tab c})", "<p>a<br>b&nbsp;&nbsp;&nbsp;&nbsp;c</p>"},
      {R"({\rtf1 \{x\} \\ <&>})", "<p>{x} \\ &lt;&amp;&gt;</p>"},
      // Fonts, colours, document information and unknown optional parts are not text.
      {R"({\rtf1{\fonttbl{\f0 Arial;}}{\colortbl;\red0\green0\blue0;}{\info{\title T}}{\*\generator W;}Text})",
       "<p>Text</p>"},
  };
  // The rtf text goes into the failure message so a failing case names itself.
  for (const auto& c : cases) EXPECT_EQ(RtfToHtml(c.rtf), c.html) << c.rtf;
}

// A damaged or hostile file shows what it can and never reads beyond its end.
TEST(RtfText, DamagedTextIsShownAsFarAsItGoes) {
  const struct {
    std::string rtf;
    const char* html;
  } cases[] = {
      {R"({\rtf1 offen)", "<p>offen</p>"},
      {R"(}}}{\rtf1 x})", "<p>x</p>"},
      {R"({\rtf1 x\')", "<p>x</p>"},
      {R"({\rtf1 x\'4)", "<p>x</p>"},
      {R"({\rtf1 x\)", "<p>x</p>"},
      {R"({\rtf1 x\u)", "<p>x</p>"},
      {R"({\rtf1 x\u99999999999999999999 ?y})", "<p>xy</p>"},
      {std::string(100000, '{') + "tief" + std::string(100000, '}') + "flach", "<p>flach</p>"},
  };
  // Only the first 40 characters go into the message, since the nesting case is 200000 braces
  // long.
  for (const auto& c : cases) EXPECT_EQ(RtfToHtml(c.rtf), c.html) << c.rtf.substr(0, 40);
}

TEST(RtfText, TheShippedReadmeReadsAsGermanText) {
  // KV_SOURCE_DIR comes from the build; the file is read byte for byte in binary mode.
  std::ifstream in(std::string(KV_SOURCE_DIR) + "/help/readme.rtf", std::ios::binary);
  ASSERT_TRUE(in);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string html = RtfToHtml(text.str());
  for (const char* part : {"<b>Kelvano – readme</b>", "Weißabgleich", "Datei → Öffnen... (Strg+O)", "Lupe ein und aus"})
    EXPECT_NE(html.find(part), std::string::npos) << part;
  // Neither a font name from the font table nor any control word backslash may reach the HTML.
  EXPECT_EQ(html.find("Arial"), std::string::npos);
  EXPECT_EQ(html.find('\\'), std::string::npos);
}

}  // namespace
}  // namespace kv
