// Every key of the filter set with the extreme values a damaged or hostile file may hold: each
// is read and rendered (held to its range), or refused with a message naming the key; nothing
// may overflow, allocate without bound or hang (the sanitizers watch).
#include <gtest/gtest.h>

#include <set>

#include "EngineTestUtil.h"
#include "base/IniFile.h"
#include "engine/FilterSetRender.h"
#include "filter/FilterFields.h"
#include "filter/FilterText.h"

namespace kv {
namespace {

std::vector<std::string> ExtremeValues() {
  return {"2147483647", "-2147483648", "2147483648", "-2147483649", "10000", "-10000", "1e308", "-1e308",
          "nan", "inf", "-inf", "", std::string(100'000, '7'), std::string(100'000, 'x')};
}

// Keys read by special steps (older forms) beside the table's keys.
std::vector<std::string> AllKeys() {
  std::vector<std::string> keys;
  for (const auto& f : FilterFields()) keys.emplace_back(f.key);
  for (const char* k : {"LastLocContStrength", "LastBlack", "LastSaturationG", "LastSharpness", "Complete",
                        "RegionInvert", "Name"})
    keys.emplace_back(k);
  return keys;
}

TEST(FilterKeyExtremes, EveryFilterKeyIsHeldToItsRangeOrRefusedByName) {
  const Bitmap picture = test::AllValuesPicture(40, 30);
  int rendered = 0, refused = 0;
  for (const std::string& key : AllKeys()) {
    for (const std::string& value : ExtremeValues()) {
      // The caption and the frame are switched on, so that their sizes are used.
      const IniFile ini = IniFile::FromText("[Settings]\nComplete=true\nLastTextChecked=true\nLastFrameChecked=true\n"
                                            "LastFrameWidth1=50\nLastTextString=Kelvano\n" +
                                            key + "=" + value + "\n");
      TFilterSet set = DefaultFilterSet();
      try {
        ReadFilterSet(ini.SectionLines("Settings"), set);
      } catch (const FilterConversionError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(key), std::string::npos) << message;
        EXPECT_LT(message.size(), 200u) << key;
        ++refused;
        continue;
      }
      Bitmap out;
      try {
        RenderFilterSet(out, picture, set, {}, true);
      } catch (const std::exception& e) {
        ADD_FAILURE() << key << "=" << value.substr(0, 20) << " was read but does not render: " << e.what();
      }
      EXPECT_FALSE(out.Empty()) << key;
      EXPECT_LE(int64_t{out.Width()} * out.Height(), int64_t{40} * 30 * 64) << key << "=" << value.substr(0, 20);
      ++rendered;
    }
  }
  EXPECT_GT(rendered, 0);
  EXPECT_GT(refused, 0);
}

TEST(FilterKeyExtremes, OutOfRangeNumbersNameTheirKeyAndAreCut) {
  for (const char* text : {"LastTextAngle=2147483647", "LastLocContStrength=-2147483648", "LastFrameWidth1=20000",
                           "LastTextShBlur=100000", "LastFrameExtendRatio=1e308", "LastFrameExtendRatio=nan",
                           "LastTextFont=Arial,2000000000,0000,clRed"}) {
    TFilterSet set = DefaultFilterSet();
    try {
      ReadFilterSet(IniFile::FromText(std::string("[S]\n") + text).SectionLines("S"), set);
      ADD_FAILURE() << text << " was read";
    } catch (const FilterConversionError& e) {
      const std::string key = std::string(text).substr(0, std::string(text).find('='));
      EXPECT_NE(std::string(e.what()).find(key), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace kv
