#pragma once
// Alignment with lens corrections (code 3, "Ausrichten"). Its parameters and text form are
// kept faithfully; the warp itself comes with the alignment tool, and until then a replay that
// meets an alignment refuses with a clear message.
#include <cstdint>
#include <string>

#include "geometry/FormChange.h"
#include "geometry/Quad.h"

namespace kv {

// The alignment parameters (also the engine's current alignment while the tool is open).
struct TEntzerrParameter {
  std::string Name;
  float Sin = 0, Cos = 1;
  float TanR = 0, TanL = 0, TanO = 0, TanU = 0;
  float Dist = 0;
  float Expand = 0;
  float MidX = 0.5f, MidY = 0.5f;
  bool AutoCut = true;
  int32_t FishEyeBoostCount = 0, FishEyeRadiusCorr = 0, FishEyeExtract = 100;
  int32_t yxCorr = 100;
  bool yDist = false;
  int32_t xDist = 0;
  float DistHorizon = 0.5f;
  bool PerspWithQuad = false;
  int16_t WWDist = 0;
  int32_t WWmmDist = 0;

  // Back to the initial values; the name stays.
  void Init() {
    std::string name = std::move(Name);
    *this = TEntzerrParameter{};
    Name = std::move(name);
  }
  bool operator==(const TEntzerrParameter&) const = default;
};

class TFormAligning : public TCustomFormChange {
 public:
  TFormAligning() : TCustomFormChange(fcAligning, false, "Ausrichten") { Quad.Expand = true; }

  TEntzerrParameter Params;
  TQuad Quad;  // its Expand is always true
  bool NewVersionSince459 = true;

  void WriteTo(IniFile& file, std::string_view section) const override;
  void ReadFrom(const ChangeKeys& keys) override;
  int Apply(Bitmap& bitmap, TProcess& engine) override;  // throws FormChangeApplyError
  std::unique_ptr<TCustomFormChange> Clone() const override;
  bool Replayable() const override { return false; }
};

}  // namespace kv
