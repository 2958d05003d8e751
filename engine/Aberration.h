#pragma once
// Lateral chromatic aberration: red and blue scaled about the optical centre with a radial
// cubic interpolation, and a view that shows remaining fringes.
#include <array>

#include "base/Bitmap.h"
#include "engine/Vignette.h"

namespace kv {

// The interpolation table: for sub-pixel offsets fx = i/64 + 1/128, fy = j/64 + 1/128 the 16
// weights of the 4 x 4 neighbours (row-major, offsets -1..2) and their sum.
struct AberrationWeights {
  std::array<float, 16> w;
  float sum;
};
const AberrationWeights& AberrationEntry(int i, int j);

// The cubic convolution kernel with parameter -0.3, applied to a distance.
double CubicKernel(double d);

// Scales red by 1 + caRed / 5000 and blue by 1 - caBlue / 5000 about the centre, over `rect`.
void CorrectAberrationIn(Bitmap& bitmap, const Rect& rect, float caRed, float caBlue, const OpticalCentre& centre);

// The view: grey 255 - green inside `rect` inset by 4, with the chosen channel inverted after
// its correction, so aligned channels give neutral grey.
void ShowAberrationIn(Bitmap& display, const Rect& rect, const Bitmap& source, float ca, bool red,
                      const OpticalCentre& centre);

}  // namespace kv
