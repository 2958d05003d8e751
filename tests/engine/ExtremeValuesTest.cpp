// Filter files are outside input: a field may hold a value at which the engine's formulas have
// no value (a division by zero). The engine takes the limit there instead of a non-finite number.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>
#include <utility>

#include "EngineTestUtil.h"
#include "engine/Process.h"
#include "filter/FilterFields.h"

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

// What a file can put into a number field: any 32-bit integer, any byte, and floats up to a
// thousand either way. With every switch off and with every switch on (so that the field is
// used), no table of the engine holds a non-finite value afterwards.
std::vector<double> ValuesAFileCanHold(const FieldMember& member) {
  constexpr double lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  if (std::holds_alternative<int32_t TFilterSet::*>(member)) return {lo, -100000, -1, 0, 1, 255, 100000, hi};
  if (std::holds_alternative<float TFilterSet::*>(member)) return {-1000, -1, -1e-6, 0, 1e-6, 1, 1000};
  if (std::holds_alternative<uint8_t TFilterSet::*>(member)) return {0, 1, 255};
  if (std::holds_alternative<uint16_t TFilterSet::*>(member)) return {0, 1, 65535};
  return {};
}

void SetNumber(TFilterSet& set, const FieldMember& member, double value) {
  std::visit(
      [&](auto m) {
        using T = std::remove_reference_t<decltype(set.*m)>;
        if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) set.*m = static_cast<T>(value);
      },
      member);
}

void SwitchAllOn(TFilterSet& set) {
  for (const FilterField& field : FilterFields())
    if (auto* flag = std::get_if<bool TFilterSet::*>(&field.member)) set.**flag = true;
}

std::string FirstNonFiniteTable(const TProcess& engine) {
  for (int level = 0; level < 64; ++level)
    for (int v = 0; v < 256; ++v) {
      if (!std::isfinite(engine.LumaValue(level, v))) return "luma";
      for (int c = 0; c < 3; ++c) {
        if (!std::isfinite(engine.CurveValue(c, level, v))) return "curve";
        if (!std::isfinite(engine.ExposureValue(c, level, v))) return "exposure";
      }
    }
  for (float g : engine.ContrastGainTable())
    if (!std::isfinite(g)) return "contrast gain";
  return {};
}

TEST(ExtremeFieldValues, NoNumberAFileCanHoldPutsANonFiniteValueIntoATable) {
  Bitmap picture = test::AllValuesPicture(24, 16);
  for (const bool allOn : {false, true}) {
    for (const FilterField& field : FilterFields()) {
      for (const double value : ValuesAFileCanHold(field.member)) {
        TFilterSet set = test::CompleteDefault();
        set.TextChecked = false;  // the caption needs fonts; it draws, it has no tables
        if (allOn) SwitchAllOn(set), set.TextChecked = false;
        SetNumber(set, field.member, value);
        Bitmap work = picture;
        TProcess engine;
        engine.LoadFromFilterSet(set);
        engine.SetCentre(work.Width(), work.Height(), 0, true);
        engine.CountHistograms(work, true);
        engine.Process(work, work.Bounds(), kStageHistograms);
        const std::string table = FirstNonFiniteTable(engine);
        EXPECT_TRUE(table.empty()) << field.key << "=" << value << (allOn ? " (all on)" : "") << ": " << table;
      }
    }
  }
}

}  // namespace
}  // namespace kv
