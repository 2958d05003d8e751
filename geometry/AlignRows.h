#pragma once
// The alignment warp's mapping for a run of output pixels in explicit SIMD for the best
// instruction set of the processor, chosen at run time: from the keystone step through the
// rotation and the radial (pincushion, barrel, fish-eye, panorama) step to the source position
// as the cubic step reads it. Every lane does the double operations of the one-pixel form in
// Alignment.cpp in the same order, so the positions are the same to the bit.
#include <cstddef>
#include <cstdint>

#include "base/Bitmap.h"
#include "geometry/Resample.h"

namespace kv {

// Per-picture constants, each the value the one-pixel form computes with.
struct AlignRowPlan {
  double cos = 1, sin = 0;  // the rotation
  bool radial = false;      // a pincushion or barrel term at all
  double e = 0;             // the radius the distortion is measured in
  double dist = 0;          // its strength
  int boostCount = 0;       // fish-eye iterations
  bool panorama = false;    // x follows the panorama form instead of the radial one
  double n = 1;             // the panorama's scale of x
  double xShrink = 0;       // (n - 1) * xDist / 100
  double x0 = 0, dx = 0, y0 = 0, dy = 0;  // source position = (x0 + x) - dx, (y0 + y) - dy
};

// The per-column terms, one array each (after the projective step in x).
struct AlignColumns {
  const double* x;
  const double* xTanU;
  const double* xTanO;
  const double* right;  // x / W + 0.5
  const double* left;   // 0.5 - x / W
};

// The per-row terms (after the stretch and the projective step in y).
struct AlignRow {
  double y, yTanR, yTanL, below, above;  // below = y / He + 0.5, above = 0.5 - y / He
};

// Source positions of the first pixels of a row of n: xs[i], ys[i] for column i. Works in whole
// vectors and returns how many pixels it did; the caller maps the rest one by one.
size_t MapAlignRow(const AlignRowPlan& plan, const AlignRow& row, const AlignColumns& columns, size_t n, float* xs,
                   float* ys);

// The output bytes of the first pixels of a row of n from the source positions xs, ys: the
// cubic step of warp::CubicAt where a position lies inside (1 <= x <= W - 3, 1 <= y <= H - 3 of
// src), the marker elsewhere. Each pixel's sum is added up in the order of warp::CubicAt. Works
// where the instruction set reads a row of four taps at once and returns how many pixels it
// did (0 elsewhere); the caller does the rest.
size_t CubicAlignRow(const Bitmap& src, const float* xs, const float* ys, size_t n, uint8_t* out,
                     const CubicCell* cells);

// The instruction set chosen at run time (benchmarks and tests).
const char* AlignRowsTarget();

}  // namespace kv
