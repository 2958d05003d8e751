/*
 * Replays a negative inversion by putting the stored gains, aperture and gradation into a private
 * engine, running its pipeline over the whole picture up to the colour stage, and then mapping
 * every byte through a fixed 256-entry table. PrepareInversionEngine must load that engine first,
 * so that it starts from the default filter set and the picture's centre.
 */
#include "geometry/FormInvertNegative.h"

#include <algorithm>
#include <cmath>

#include "base/NumberText.h"
#include "base/Parallel.h"
#include "engine/Process.h"

namespace kv {

void TFormInvertNegative::WriteTo(IniFile& file, std::string_view section) const {
  WriteChangeType(file, section, ChangeType());
  file.Write(section, "R", FormatFloat(R));
  file.Write(section, "G", FormatFloat(G));
  file.Write(section, "B", FormatFloat(B));
  file.Write(section, "aperture", FormatFloat(Aperture));
  file.Write(section, "gradation", FormatFloat(Gradation));
  file.Write(section, "gradLightsDamp", FormatFloat(GradLightsDamp));
}

void TFormInvertNegative::ReadFrom(const ChangeKeys& keys) {
  // Each key falls back to the current value, so a missing key keeps the member default, for
  // example Gradation 4.1.
  R = static_cast<float>(keys.Float("R", R));
  G = static_cast<float>(keys.Float("G", G));
  B = static_cast<float>(keys.Float("B", B));
  Aperture = keys.Float("aperture", Aperture);
  Gradation = static_cast<float>(keys.Float("gradation", Gradation));
  GradLightsDamp = static_cast<float>(keys.Float("gradLightsDamp", GradLightsDamp));
}

void TFormInvertNegative::CopyParams(const TFormInvertNegative& from) {
  R = from.R;
  G = from.G;
  B = from.B;
  Aperture = from.Aperture;
  Gradation = from.Gradation;
  GradLightsDamp = from.GradLightsDamp;
}

const std::array<uint8_t, 256>& NegativeInversionTable() {
  // The table is built once, on the first call, even when several threads call this together.
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v) {
      // Traced: v = 0 gives 31 / 20, which is clamped to 1 and becomes 255; v = 255 gives 0, so
      // dark negative values become bright.
      const double x = std::clamp((std::pow(32.0, 1.0 - v / 255.0) - 1.0) / 20.0, 0.0, 1.0);
      t[v] = static_cast<uint8_t>(std::nearbyint(255.0 * x));
    }
    return t;
  }();
  return table;
}

void InvertWithTable(Bitmap& bitmap) {
  const auto& t = NegativeInversionTable();
  const size_t bytes = static_cast<size_t>(bitmap.Width()) * 3;
  ParallelRows(0, bitmap.Height(), [&](int first, int last) {
    for (int y = first; y < last; ++y) {
      uint8_t* row = bitmap.Row(y);
      // The same table maps all three channels, byte by byte.
      for (size_t i = 0; i < bytes; ++i) row[i] = t[row[i]];
    }
  });
}

int TFormInvertNegative::Apply(Bitmap& bitmap, TProcess& engine) {
  TProcessParams& p = engine.Params();
  p.Red = R;
  p.Green = G;
  p.Blue = B;
  p.Aperture = Aperture;
  p.Grad.Set(Gradation, GradLightsDamp);
  // The caches are dropped because the parameters have just changed.
  engine.ResetCaches();
  engine.Process(bitmap, bitmap.Bounds(), kStageColour);
  InvertWithTable(bitmap);
  return 0;
}

std::unique_ptr<TCustomFormChange> TFormInvertNegative::Clone() const {
  auto copy = std::make_unique<TFormInvertNegative>();
  copy->CopyParams(*this);
  return copy;
}

void PrepareInversionEngine(TProcess& engine, const TProcess& centreOf, int width, int height) {
  engine.LoadFromFilterSet(DefaultFilterSet());
  engine.ResetCaches();
  engine.SetCentre(width, height, 0, true);
  // Shifting by the engine's own centre minus the other centre leaves this engine's centre equal
  // to centreOf's.
  engine.ShiftCentre(engine.Centre().x - centreOf.Centre().x, engine.Centre().y - centreOf.Centre().y);
}

}  // namespace kv
