#pragma once
// Row kernels of the smoothing stages in explicit SIMD for the best instruction set of the
// processor, chosen at run time. Every lane makes the operations of the one-pixel form in the
// same order, and the integer-valued sums are exact, so the bytes are the same on every
// instruction set.
#include <cstdint>

namespace kv {

// One row of the surface smoothing's edge-preserving 3 x 3 filter. Rows hold B, G, R bytes; a
// value's neighbours are 3 apart. The range weight of a neighbour is
// round(3 (dc + 2) / (d + 2)) (halves to even), d its box mean's distance from the centre's and
// dc that of the upper left neighbour; the spatial weights are one per group (centre, the four
// edge neighbours, the four corners).
struct SurfaceFilterRows {
  const uint8_t* box[3];     // 3 x 3 box means of the rows above, at and below
  const uint8_t* pixels[3];  // the despeckled rows above, at and below
  const float* strength;     // per value: how far the value moves to the weighted mean
  double centre, edge, corner;
};

// Writes the values [begin, end) of the filtered row into out; the rows must hold the values
// begin - 3 .. end + 2.
void FilterSurfaceRow(const SurfaceFilterRows& rows, int begin, int end, uint8_t* out);

// The luma 0.299 R + 0.587 G + 0.114 B of each of the width pixels of a row.
void LumaRow(const uint8_t* pixels, int width, float* luma);

// The surface smoothing's strength of each value of a row from its pixel's luma: z, and above a
// luma of 155 falling to 0 at 255.
void SurfaceStrengthRow(const float* luma, int width, float z, float* strength);

// The pixels 1 .. width - 2 of a row whose luma lies more than 5 above the largest or below the
// smallest of its eight neighbours' (luma rows above, at and below): their x in order, and the
// luma each gets. Returns their number.
int DespeckleCandidates(const float* up, const float* mid, const float* down, int width, int* xs, float* targets);

// The 3 x 3 box means (edges repeated, rounded) of a row of width pixels from the rows above, at
// and below.
void BoxMeanRow(const uint8_t* above, const uint8_t* at, const uint8_t* below, int width, uint8_t* out);

// Linear interpolation between two rows of n floats: top (1 - f) + bottom f.
void LerpRow(const float* top, const float* bottom, float f, int n, float* out);

// The gradient smoothing's smoothness min(1, ((1 - c / 255) 1.1)^2) of the contrast c
// interpolated between two rows as LerpRow does.
void SmoothnessRow(const float* top, const float* bottom, float f, int n, float* out);

// A row of n values read at taps between the `size` values of a smaller row:
// out[x] = values[a[x]] (1 - f[x]) + values[b[x]] f[x], with keep[x] = 1 - f[x]. The taps are
// those of MakeInterpolTap: a rises with x, and b lies within one of a.
struct RowTaps {
  const int32_t* a;
  const int32_t* b;
  const float* f;
  const float* keep;
  int size;
};
void InterpolateRow(const float* values, const RowTaps& taps, int n, float* out);

// n pixels of B, G, R bytes, each the rounded mean (sum + 2) / 4 of two neighbouring pixels of
// the row a and the two below them in the row b.
void HalveRow(const uint8_t* a, const uint8_t* b, int n, uint8_t* out);

// n bytes as floats.
void FloatsRow(const uint8_t* bytes, int n, float* out);

// The n pixels of a B, G, R row as floats, in three planes R, G, B.
void RgbPlanesRow(const uint8_t* pixels, int n, float* r, float* g, float* b);

// A chunk of a row of the gradient smoothing: the level walk of each pixel, which blends the
// colour maps from the coarsest level it starts at towards the finer ones while their
// surroundings are smooth, then the smoothed value where the pixel lies close enough to it.
// Arrays of one value per pixel hold kGradientChunk values.
inline constexpr int kGradientChunk = 256;
struct GradientChunk {
  int levels;                // of the pyramid
  int size;                  // pixels in the chunk, at most kGradientChunk
  const float* smoothness;   // per level (0 = finest)
  const float* colour;       // per level the planes R, G, B; only the levels the walk uses are read
  const uint8_t* pixels;     // B, G, R, kGradientChunk pixels readable
  const float* tolerance;    // 256 each, by the tone of the blended colour
  const float* gain;
  uint8_t* ends;             // room: per level
  int32_t* starts;           // room
  int32_t* links;            // room
  float* weights;            // room: per level
  float* walked;             // room
  float* mixed;              // out: R, G, B per smoothed pixel
  uint8_t* smoothed;         // out: 1 where the pixel is smoothed, else 0
};

// The levels whose colour the chunk's pixels blend.
struct GradientLevels {
  int finest, coarsest;
};

// The walk over the chunk's pixels; `level` is the level the first pixel starts at (the
// coarsest at the start of a row) and becomes the one the pixel after the chunk starts at.
void GradientWalk(const GradientChunk& chunk, int& level, GradientLevels& range);

// After the walk, with the colour planes of the levels in `range`: the blended colour and the
// result of each pixel. Returns the number of smoothed pixels.
int GradientResult(const GradientChunk& chunk, const GradientLevels& range);

// The second pass of the gradient smoothing over a row of width pixels: each smoothed pixel
// (smoothed[x] != 0) gets its mixed value (R, G, B) plus the next entries of the dither table,
// rounded; the others keep their bytes. `index` is the dither index before the row's first
// smoothed pixel; each smoothed pixel advances it by 3 within the period. `indices` is room for
// width values.
void DitherRow(const float* mixed, const uint8_t* smoothed, int width, int index, const float* dither, int period,
               int32_t* indices, uint8_t* out);

const char* SmoothRowsTarget();

}  // namespace kv
