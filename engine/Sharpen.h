#pragma once
// Sharpening: an unsharp mask on luma, and for negative strengths the two blur presets
// "Unschärfe(Bokeh)" (a disc blur in linear light) and "Unschärfe(Gauß)".
#include <vector>

#include "base/Bitmap.h"

namespace kv {

// The whole sharpening stage: strength > 0 sharpens; round(strength * 10) = -1 blurs with a disc
// of radius radius * 10 pixels, -2 with a Gaussian of sigma radius * 10 pixels.
void SharpenPicture(Bitmap& bitmap, float strength, float radius, int threshold);
// Whether SharpenPicture blurs by one of the presets, which need the whole picture at once.
bool BlursByPreset(float strength, float radius);

// Unsharp mask on luma with amount a, Gaussian sigma and threshold t (luma steps).
void UnsharpMask(Bitmap& bitmap, float amount, float sigma, int threshold);

// The unsharp mask over a picture that is finished from the top down: rows are handed in as
// they become final, and a row is sharpened once every row its kernel reaches has come. Only a
// window of rows of luma is kept. UnsharpMask of a whole picture is this with all rows at once.
class UnsharpStream {
 public:
  UnsharpStream(const Bitmap& bitmap, float amount, float sigma, int threshold);
  // Rows [0, rows) of `bitmap` are final before sharpening; returns how many rows from the top
  // are sharpened now (all of them once rows is the height).
  int Advance(Bitmap& bitmap, int rows);
  // How many rows the sharpened rows lag behind the rows given, for these parameters.
  static int Reach(float amount, float sigma);

 private:
  void Step(Bitmap& bitmap, int rows);
  std::vector<float> kernel_;  // none: nothing to sharpen
  std::vector<float> luma_;    // a ring of ringRows_ rows of unsharpened luma
  int n_ = 0, ringRows_ = 0;
  float amount_, threshold_;
  int width_, height_;
  int lumaRows_ = 0, sharpRows_ = 0;
};

// The normalised kernel of the unsharp mask: 2n + 1 weights, n = round(1.4 sigma + 1.2).
std::vector<float> UnsharpKernel(float sigma);

// Mean under a disc of radius r, in linear light; large radii run on a reduced copy.
void DiscBlur(Bitmap& bitmap, double radius);
// The disc blur proper at full size (no reduction); r limited to width / 2 - 1 and 100.
void DiscBlurDirect(Bitmap& bitmap, double radius);
// Half-widths K(y) of the disc rows y = -R..R for radius r.
std::vector<int> DiscRows(double radius);

}  // namespace kv
