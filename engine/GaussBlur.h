#pragma once
// The recursive Gaussian blur (Young and van Vliet): cost independent of sigma. Used by the blur
// preset, the gradient smoothing and the caption shadow.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Bitmap.h"
#include "engine/BlurLanes.h"
#include "engine/MaskFunctions.h"

namespace kv {

// Blurs every channel of `rect` in place: first along every column, then along every row.
// Results are rounded and limited to 0..255; sigma <= 0 changes nothing.
void GaussianBlur(Bitmap& bitmap, const Rect& rect, double sigma);
void GaussianBlur(Plane8& plane, const Rect& rect, double sigma);

// The part of `source` blurred into a picture of the part's size, as a copy of the part blurred
// in place would be, without the copy.
Bitmap GaussianBlurred(const Bitmap& source, const Rect& part, double sigma);

// GaussianBlurred's first pass alone: the part blurred along its columns. The rows can then be
// blurred where and when they are needed (GaussianRowBlur); the two give GaussianBlurred's bytes.
Bitmap GaussianBlurredColumns(const Bitmap& source, const Rect& part, double sigma);

// The row pass of the blur (sigma > 0) on the calling thread, for rows of `width` pixels of
// `channels` bytes, with its working memory kept from call to call.
class GaussianRowBlur {
 public:
  GaussianRowBlur(int width, int channels, double sigma);
  // `count` rows `inStride` apart from `in` blurred into the rows `outStride` apart from `out`
  // (which may be `in`).
  void Rows(const uint8_t* in, size_t inStride, uint8_t* out, size_t outStride, int count);

 private:
  void Block(const uint8_t* in, size_t inStride, uint8_t* out, size_t outStride, int rows);
  int width_, channels_, rowsPerBlock_, total_ = 0;
  BlurTerms terms_{};
  std::vector<float> buffer_, line_, tail_;
};

// The same on raw interleaved bytes: `channels` bytes per pixel, `stride` bytes per row.
void GaussianBlur(uint8_t* data, size_t stride, int channels, const Rect& rect, double sigma);

}  // namespace kv
