#pragma once
// Inversion of a scanned film negative (code 6, "Negativ-Invertierung"): colour gains that
// neutralise the film base, exposure and gradation, then an exponential inversion table.
#include <array>
#include <cstdint>

#include "filter/FilterSet.h"
#include "geometry/FormChange.h"

namespace kv {

class TFormInvertNegative : public TCustomFormChange {
 public:
  TFormInvertNegative() : TCustomFormChange(fcInvertNegative, false, "Negativ-Invertierung") {}

  float R = 0, G = 0, B = 0;  // engine Red, Green, Blue
  double Aperture = 0;        // engine Aperture, stops
  float Gradation = 4.1f;
  float GradLightsDamp = 0.5f;

  void WriteTo(IniFile& file, std::string_view section) const override;
  void ReadFrom(const ChangeKeys& keys) override;
  // `engine` must be a private engine prepared with PrepareInversionEngine: its parameters are
  // overwritten and its pipeline runs over the whole picture (stage 9) before the inversion
  // table. The centre does not move.
  int Apply(Bitmap& bitmap, TProcess& engine) override;
  std::unique_ptr<TCustomFormChange> Clone() const override;
  void CopyParams(const TFormInvertNegative& from);
};

// T(v) = round(255 * clamp((32^(1 - v/255) - 1) / 20, 0, 1)).
const std::array<uint8_t, 256>& NegativeInversionTable();
void InvertWithTable(Bitmap& bitmap);

// Loads the private engine of a replayed inversion for a picture of width x height whose
// optical centre is `centreOf`'s. The engine starts from the reset controls, as when the
// inversion was made, not from the picture's final filter set: the final sliders act after the
// inversion and would otherwise count twice.
void PrepareInversionEngine(TProcess& engine, const TProcess& centreOf, int width, int height);

}  // namespace kv
