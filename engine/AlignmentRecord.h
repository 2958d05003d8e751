#pragma once
// The alignment parameters as a plain record. It lives in the engine layer because the engine
// object holds the current one (the alignment panel edits it, the warp reads it); the warp and
// its mappings are geometry (geometry/Alignment.h).
#include <cstdint>
#include <string>

namespace kv {

struct TEntzerrParameter {
  std::string Name;
  float Sin = 0, Cos = 1;
  float TanR = 0, TanL = 0, TanO = 0, TanU = 0;
  float Dist = 0;    // positive corrects pincushion, negative barrel
  float Expand = 0;  // extra canvas margin as a fraction of the picture size
  float MidX = 0.5f, MidY = 0.5f;
  bool AutoCut = true;
  int32_t FishEyeBoostCount = 0, FishEyeRadiusCorr = 0, FishEyeExtract = 100;
  int32_t yxCorr = 100;
  bool yDist = false;
  int32_t xDist = 0;
  float DistHorizon = 0.5f;
  bool PerspWithQuad = false;
  int16_t WWDist = 0;  // 0 off, 1 along the longer side, 2 radial, 3 both axes
  int32_t WWmmDist = 0;

  // Back to the initial values; the name stays.
  void Init() {
    std::string name = std::move(Name);
    *this = TEntzerrParameter{};
    Name = std::move(name);
  }
  bool operator==(const TEntzerrParameter&) const = default;
};

}  // namespace kv
