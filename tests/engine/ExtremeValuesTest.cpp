// Filter files are outside input: a field may hold a value at which the engine's formulas have
// no value (a division by zero). The engine takes the limit there instead of a non-finite number.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "engine/Process.h"

namespace kv {
namespace {

// Two values that turned a whole picture black: mids at the end of their range (k = 1/0), and an
// inverted vignette with a flat profile (0/0 at the centre).
TEST(ExtremeFieldValues, LimitsGiveAPictureNotBlack) {
  struct Row {
    const char* name;
    void (*set)(TFilterSet&);
  };
  for (const Row row : {Row{"Mids=255", [](TFilterSet& s) { s.Mids = 255; }},
                        Row{"VignettingProfile=0 inverted",
                            [](TFilterSet& s) {
                              s.VignettingProfile = 0;
                              s.VignettingStrength = 60;
                              s.VignettingInvert = true;
                            }}}) {
    SCOPED_TRACE(row.name);
    TFilterSet set = DefaultFilterSet();
    row.set(set);
    Bitmap picture(40, 30);
    picture.Fill(128, 128, 128);
    TProcess engine;
    engine.LoadFromFilterSet(set);
    engine.SetCentre(40, 30, 0, false);
    engine.CountHistograms(picture, true);
    engine.Process(picture, picture.Bounds(), kStageHistograms);
    EXPECT_GT(picture.Pixel(20, 15).g, 20) << "centre";
    EXPECT_GT(picture.Pixel(2, 2).g, 20) << "corner";
  }
}

}  // namespace
}  // namespace kv
