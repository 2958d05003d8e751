#pragma once
// JPEG decoding and encoding through libjpeg-turbo, straight to and from the 24-bit BGR
// bitmap. Every libjpeg error, and a file that ends early, becomes a PictureError.
#include <cstdint>
#include <string>
#include <vector>

#include "base/Bitmap.h"
#include "base/RowGate.h"

namespace kv {

using Bytes = std::vector<uint8_t>;

struct JpegHeader {
  int width = 0, height = 0;
  int components = 0;
  bool greyscale = false;
};

struct DecodedJpeg {
  Bitmap picture;
  bool greyscale = false;
  Bytes iccProfile;  // empty when the file carries none
};

JpegHeader ReadJpegHeader(const Bytes& file);
DecodedJpeg DecodeJpeg(const Bytes& file);

struct JpegEncodeOptions {
  int quality = 97;
  bool greyscale = false;    // one channel holding the rounded luma
  uint8_t densityUnit = 1;   // JFIF: 0 none, 1 dots per inch, 2 dots per cm
  uint16_t xDensity = 0, yDensity = 0;
  Bytes iccProfile;
};

Bytes EncodeJpeg(const Bitmap& picture, const JpegEncodeOptions& options);
// The same while another thread still makes the picture: each row is read only once `rows` says
// it is final, and nothing of the picture (not even its size) before the first row is. Returns
// nothing when the gate closes before the last row.
Bytes EncodeJpeg(const Bitmap& picture, const JpegEncodeOptions& options, RowGate& rows);

// Luma of one BGR pixel, 0.299 R + 0.587 G + 0.114 B, rounded.
uint8_t LumaOf(const uint8_t* bgr);

}  // namespace kv
