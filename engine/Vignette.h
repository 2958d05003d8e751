#pragma once
// Vignette and graduated filter: exposure offsets in 64 levels of the tone curves, and the
// level position of every pixel.
namespace kv {

constexpr int kVignetteLevels = 64;

struct VignetteParams {
  float strength = 0, profile = 2.5f;
  bool invert = false, dislocated = false, vertical = false;
  float centreNewX = 0.5f, centreNewY = 0.5f;
  float vertY1 = 0, vertY2 = 0.5f, vertY3 = 1;
};

struct OpticalCentre {
  int x = 0, y = 0;
  double halfDiagonal = 0;
};

// The exposure offset of level j (0..63), in the units of Aperture.
double VignetteOffset(const VignetteParams& p, int level);

// The geometry of one bitmap: where each pixel sits between level 0 and 63.
class VignetteGeometry {
 public:
  VignetteGeometry(const VignetteParams& p, const OpticalCentre& centre, int width, int height);
  // The level position, held within 0..63: rows outside the graduated band and the outermost
  // corners of the radial mode get the full effect.
  float Level(int x, int y) const;

 private:
  bool vertical_, upperBand_, lensCorrection_, moved_, invert_;
  int y1_ = 0, y2_ = 0, y3_ = 0;
  double cx_ = 0, cy_ = 0, radius_ = 1, mx_ = 0, my_ = 0;
};

}  // namespace kv
