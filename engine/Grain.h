#pragma once
// Film grain from a tileable 997 x 997 noise pattern, added to luma (most in the mid-tones).
#include <cstdint>

#include "base/Bitmap.h"
#include "engine/MaskFunctions.h"

namespace kv {

constexpr int kGrainTileSize = 997;

// The fixed-seed generator: seed <- seed * 134775813 + 1, value = seed / 2^32.
class GrainRandom {
 public:
  explicit GrainRandom(uint32_t seed) : seed_(seed) {}
  double Next() {
    seed_ = seed_ * 134775813u + 1u;
    return seed_ / 4294967296.0;
  }

 private:
  uint32_t seed_;
};

// The grain tile with the radius and scale it was made for.
struct GrainTile {
  Plane8 tile;
  double radius = 0;
  double scale = 1.0;
  bool Empty() const { return tile.Empty(); }
};

// The tile of size 997 for grain radius sigma (before any shrinking).
Plane8 MakeGrainTile(double sigma);

// Grain radius b and tile scale q for a picture of the given size.
struct GrainGeometry {
  double radius, scale;
};
GrainGeometry GrainGeometryFor(double noiseRad, double noiseScale, int width, int height);

// Builds `cache` for a picture of the given size when its radius or scale differ; returns true
// when it did. Does nothing unless strength, noiseRad and noiseScale are all > 0.
bool PrepareGrainTile(double strength, double noiseRad, double noiseScale, int width, int height, GrainTile& cache);

// Adds grain to `rect`; rebuilds `cache` when its radius or scale differ. Returns true when the
// tile was (re)built. Does nothing unless strength, noiseRad and noiseScale are all > 0.
bool AddGrainTo(Bitmap& bitmap, const Rect& rect, double strength, double noiseRad, double noiseScale,
                GrainTile& cache);

}  // namespace kv
