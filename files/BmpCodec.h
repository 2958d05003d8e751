#pragma once
// Windows bitmap files: reading 1, 4, 8, 16, 24 and 32 bits per pixel (uncompressed or with
// bit fields), writing 24-bit colour or 8-bit greyscale with a grey palette.
#include <cstdint>

#include "base/Bitmap.h"
#include "files/JpegCodec.h"  // Bytes

namespace kv {

struct DecodedBmp {
  Bitmap picture;
  int bitsPerPixel = 0;
};

DecodedBmp DecodeBmp(const Bytes& file);

struct BmpEncodeOptions {
  bool greyscale = false;
  uint32_t xPixelsPerMetre = 0, yPixelsPerMetre = 0;
};

Bytes EncodeBmp(const Bitmap& picture, const BmpEncodeOptions& options);

}  // namespace kv
