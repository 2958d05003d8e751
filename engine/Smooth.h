#pragma once
// Smoothing after the pipeline: the gradient smoothing "Tonwertübergänge" against banding, built
// on a pyramid of blurred colour and local-contrast maps, and the surface smoothing
// "Feine Störungen" (despeckle plus an edge-preserving 3 x 3 filter).
#include <array>
#include <cstdint>
#include <vector>

#include "base/Bitmap.h"
#include "engine/MaskFunctions.h"

namespace kv {

// Bilinear read of a map 2^shift times smaller at full-resolution coordinates: per coordinate
// the nearer sample and its neighbour on the far side, with the weight |f|.
struct InterpolTap {
  int a, b;
  float f;  // weight of b
};
InterpolTap MakeInterpolTap(int coordinate, int shift, int size);

// The pyramid of one picture part (SmoothMaps): per level a colour map (Gaussian sigma 4) and a
// contrast map (0 = smooth surroundings), read at full-resolution coordinates of the part.
class TSmoothMaps {
 public:
  // The blur of the colour maps.
  static constexpr double kColourSigma = 4.0;
  // How level 0's colour map is kept: blurred, or blurred along the columns only, for a caller
  // that blurs the rows it reads just before it reads them (GaussianRowBlur with kColourSigma);
  // ColourAt(0) then reads the unfinished map.
  enum class Level0 { Blurred, ColumnsOnly };
  TSmoothMaps(const Bitmap& source, const Rect& part, int step, Level0 level0 = Level0::Blurred);

  int LevelCount() const { return static_cast<int>(colour_.size()); }
  // The current position, in coordinates of the source; outside the part they throw
  // std::out_of_range "x coordinate out of image part" / "y coordinate out of image part".
  void SetX(int x);
  void SetY(int y);
  std::array<float, 3> ColourAt(int level) const;  // R, G, B
  float ContrastAt(int level) const;

  // The stored maps (level 0 colour at full size, contrast level i at 2^(i+1) smaller).
  const Bitmap& ColourMap(int level) const { return colour_[static_cast<size_t>(level)]; }
  const Plane8& ContrastMap(int level) const { return contrast_[static_cast<size_t>(level)]; }
  const Rect& Part() const { return part_; }

 private:
  Rect part_;
  int x_ = 0, y_ = 0;  // relative to the part
  std::vector<Bitmap> colour_;
  std::vector<Plane8> contrast_;
};

// Number of pyramid levels for a part of w x h pixels.
int SmoothLevelCount(int width, int height);

// |v - blur(v)| scaled by a tolerance of the local tone, blurred again; small means smooth.
Plane8 ContrastMapOf(const Plane8& picture, int step, double sigma);

// Gradient smoothing over the whole picture; limit <= 0 does nothing.
void SmoothGradients(Bitmap& bitmap, int limit, int emphasis);
// Surface smoothing; strength <= 0 does nothing, below 0.2 it only despeckles.
void SmoothSurfaces(Bitmap& bitmap, float strength);

}  // namespace kv
