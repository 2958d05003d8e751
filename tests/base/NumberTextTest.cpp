/*
 * Fixes the number and text conversions. Integer parsing takes only a whole signed decimal within
 * 32 bits, and float parsing takes a comma or a point. Float formatting writes a point and up to
 * fifteen significant digits whatever the C locale says. The file also covers the UTF-8 check and
 * the Windows-1252 conversion.
 */
#include "base/NumberText.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <clocale>

#include "base/TextCodec.h"

namespace kv {
namespace {

TEST(NumberText, ParseIntAcceptsDecimalIntegersOnly) {
  struct Case { const char* text; std::optional<int32_t> value; };
  // Spaces around the number are allowed but spaces inside it are not. INT32_MIN parses, while one
  // past INT32_MAX gives no value instead of wrapping.
  const Case cases[] = {
      {"0", 0}, {"-45", -45}, {"+7", 7}, {" 12 ", 12}, {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN}, {"2147483648", std::nullopt}, {"", std::nullopt},
      {"1.5", std::nullopt}, {"12a", std::nullopt}, {"--1", std::nullopt}, {"+", std::nullopt},
      {"$10", std::nullopt}, {"1 2", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseInt(c.text), c.value) << c.text;
}

TEST(NumberText, ParseFloatTakesCommaOrPointAsSeparator) {
  struct Case { const char* text; std::optional<double> value; };
  // A comma may stand where the point goes, also before an exponent. A leading point parses but a
  // leading comma fails, and nan and inf are refused.
  const Case cases[] = {
      {"1.5", 1.5}, {"1,5", 1.5}, {"-0,25", -0.25}, {".5", 0.5}, {"2", 2.0}, {"1E3", 1000.0},
      {"1.5E-3", 0.0015}, {"1,5e2", 150.0}, {"", std::nullopt}, {"abc", std::nullopt},
      {"1.5.2", std::nullopt}, {",5", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseFloat(c.text), c.value) << c.text;
}

TEST(NumberText, FormatFloatUsesPointAndFifteenDigitsWhateverTheLocale) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = previous ? previous : "C";
  // A locale with a decimal comma; scripts/setup.sh generates it.
  ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr)
      << "locale de_DE.UTF-8 missing: run scripts/setup.sh as root (localedef -i de_DE -f UTF-8 de_DE.UTF-8)";
  char probe[16];
  // Makes sure the locale switch took effect, so the FormatFloat checks below really run under a
  // decimal comma.
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  EXPECT_STREQ(probe, "1,5") << "the locale does not write a decimal comma";
  EXPECT_EQ(FormatFloat(1.5), "1.5");
  EXPECT_EQ(FormatFloat(2.0), "2");
  // The float is widened before formatting, so the digits are those of the nearest single to 16/9,
  // not of 16/9 itself.
  EXPECT_EQ(FormatFloat(static_cast<float>(16.0 / 9.0)), "1.77777779102325");
  EXPECT_EQ(FormatFloat(1.0 / 3.0), "0.333333333333333");
  // Large values use an exponent with a capital E, with no plus sign and no leading zeros.
  EXPECT_EQ(FormatFloat(1e20), "1E20");
  EXPECT_EQ(FormatFloat(-0.0001), "-0.0001");
  EXPECT_EQ(ParseFloat("1.5"), 1.5);
  // Restores the saved locale so that later tests in the process run under it again.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(NumberText, WrittenFloatsReadBackEqualAsSingles) {
  // Fifteen digits are more than a single needs, so each float must come back exactly after a
  // write and a read.
  for (float f : {16.0f / 9.0f, 4.0f / 3.0f, 0.1f, 1e-7f, 123456.789f, -3.3f}) {
    const auto back = ParseFloat(FormatFloat(f));
    ASSERT_TRUE(back);
    EXPECT_EQ(static_cast<float>(*back), f);
  }
}

TEST(TextCodec, Utf8Validation) {
  EXPECT_TRUE(IsValidUtf8("plain"));
  EXPECT_TRUE(IsValidUtf8("\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80"));
  EXPECT_FALSE(IsValidUtf8("\xE4"));            // Windows-1252 ä
  EXPECT_FALSE(IsValidUtf8("\xC3"));            // cut short
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));        // overlong
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));    // surrogate
  EXPECT_EQ(Windows1252ToUtf8("\x80\x81\xFF"), "\xE2\x82\xAC\xEF\xBF\xBD\xC3\xBF");
}

}  // namespace
}  // namespace kv
