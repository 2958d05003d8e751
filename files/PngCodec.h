#pragma once
// PNG decoding and encoding through libpng; any libpng error becomes a PictureError.
#include <cstdint>

#include "base/Bitmap.h"
#include "files/JpegCodec.h"  // Bytes

namespace kv {

struct DecodedPng {
  Bitmap picture;
  // The physical-pixel chunk; unitIsMetre false when it is absent or has no unit.
  bool unitIsMetre = false;
  uint32_t xPixelsPerUnit = 0, yPixelsPerUnit = 0;
};

DecodedPng DecodePng(const Bytes& file);

struct PngEncodeOptions {
  int compressionLevel = 3;  // zlib level 0..9
  bool greyscale = false;
  uint32_t xPixelsPerMetre = 0, yPixelsPerMetre = 0;  // written only when both are non-zero
};

Bytes EncodePng(const Bitmap& picture, const PngEncodeOptions& options);

}  // namespace kv
