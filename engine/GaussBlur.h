#pragma once
// The recursive Gaussian blur (Young and van Vliet): cost independent of sigma. Used by the blur
// preset, the gradient smoothing and the caption shadow.
#include <cstddef>
#include <cstdint>

#include "base/Bitmap.h"
#include "engine/MaskFunctions.h"

namespace kv {

// Blurs every channel of `rect` in place: first along every column, then along every row.
// Results are rounded and limited to 0..255; sigma <= 0 changes nothing.
void GaussianBlur(Bitmap& bitmap, const Rect& rect, double sigma);
void GaussianBlur(Plane8& plane, const Rect& rect, double sigma);

// The part of `source` blurred into a picture of the part's size, as a copy of the part blurred
// in place would be, without the copy.
Bitmap GaussianBlurred(const Bitmap& source, const Rect& part, double sigma);

// The same on raw interleaved bytes: `channels` bytes per pixel, `stride` bytes per row.
void GaussianBlur(uint8_t* data, size_t stride, int channels, const Rect& rect, double sigma);

}  // namespace kv
