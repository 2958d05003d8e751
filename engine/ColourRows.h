#pragma once
// The last colour stages of the pixel loop on a batch of pixels held as three planes: the sector
// saturation, the saturation decrease and increase (plain and balanced), or the black-and-white
// conversion with its toning, then the rounding to bytes. Explicit SIMD for the best instruction
// set of the processor, chosen at run time; every lane computes the very operations of the
// one-pixel forms in Saturation.cpp, ColourModels.h and BlackWhite.cpp, in the same order, so the
// bytes are the same on every instruction set.
#include <cstddef>
#include <cstdint>

#include "engine/BlackWhite.h"
#include "engine/Saturation.h"

namespace kv {

// Batches are processed in whole vectors: callers pad the planes to a multiple of this.
inline constexpr size_t kColourBatchAlign = 64;

struct ColourRowPlan {
  // The saturation branch: sector bands, then a decrease, then the clamp, then an increase.
  bool saturation = false;
  bool setA = false, setB = false;
  float red = 1, yellowGreen = 1, turquoise = 1, blueLilac = 1;
  float orange = 1, green = 1, skyBlue = 1, magenta = 1;
  bool decrease = false;  // the unprotected decrease; the protected one stays per pixel
  float decreaseFactor = 1;
  bool increase = false, balanced = false;
  float increaseFactor = 1;
  // The black-and-white branch (when the saturation branch is off).
  bool bw = false;
  BlackWhiteTerms bwTerms;
};

// Sets the sector terms of `plan` from `rainbow`.
void SetSectorTerms(ColourRowPlan& plan, const TRainbowSaturation& rainbow);

// r, g and b hold n values each (n a multiple of kColourBatchAlign) after the stages before
// saturation; on return they hold the output bytes 0..255 as whole floats.
void FinishColourRows(const ColourRowPlan& plan, float* r, float* g, float* b, size_t n);

// The three curve tables read at count blue-green-red pixels into three planes.
void CurveReads(const float* curveR, const float* curveG, const float* curveB, const uint8_t* bgr, size_t count,
                float* r, float* g, float* b);

// The whole-number results of FinishColourRows as pixels: count pixels of blue, green and red
// bytes.
void StoreBgr(const float* r, const float* g, const float* b, size_t count, uint8_t* bgr);

// expf(-x[i]) for x[i] in [0, 10) as the balanced increase computes it on this processor, n a
// multiple of kColourBatchAlign; false when it calls the maths library there (for the tests).
bool BatchExpOfNegative(const float* x, size_t n, float* out);

// The instruction set FinishColourRows runs on, for the benchmark and test logs.
const char* ColourRowsTarget();

}  // namespace kv
