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

// The colour cache's table: 2^bits slots of 32 bits, bits in kColourSlotMinBits..24. A pixel's
// colour c (blue in the low byte, red in the third) mixes to h = c * 0x9E3779B1 mod 2^24, a
// bijection of the colours; the top `bits` bits of h pick the slot, and the bits below them,
// under a valid bit, make the slot's top byte (its mark). The three bytes below the mark hold
// the result in the pixel's order, so a slot tells exactly which colour it holds.
inline constexpr int kColourSlotMinBits = 17;
inline uint32_t ColourSlotMix(uint32_t colour) { return (colour * 0x9E3779B1u) & 0xFFFFFFu; }
inline uint32_t ColourSlotMark(uint32_t mixed, int bits) {
  return (0x80u | (mixed & ((1u << (24 - bits)) - 1))) << 24;
}

// Looks the n pixels of a row (blue, green, red bytes) up in the table: a pixel whose slot
// carries its mark takes the slot's bytes; the offsets of the others go to `misses` in order
// (room for n plus 64). Returns their number.
size_t LookUpColours(uint8_t* bgr, size_t n, const uint32_t* slots, int bits, uint32_t* misses);

// expf(-x[i]) for x[i] in [0, 10) as the balanced increase computes it on this processor, n a
// multiple of kColourBatchAlign; false when it calls the maths library there (for the tests).
bool BatchExpOfNegative(const float* x, size_t n, float* out);

// The instruction set FinishColourRows runs on, for the benchmark and test logs.
const char* ColourRowsTarget();

}  // namespace kv
