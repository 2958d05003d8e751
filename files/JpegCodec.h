#pragma once
// JPEG decoding and encoding through libjpeg-turbo, straight to and from the 24-bit BGR
// bitmap. Every libjpeg error, and a file that ends early, becomes a PictureError.
#include <cstdint>
#include <functional>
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
// The same, and the colour profile (empty when the file carries none).
JpegHeader ReadJpegHeader(const Bytes& file, Bytes& iccProfile);
DecodedJpeg DecodeJpeg(const Bytes& file);
// The same while another thread reads the picture: the pixels go into `picture`, which has its
// size before the first row is published on `rows`; rows are published as they are written. The
// result's own picture stays empty; the gate is left open for the caller to close.
//
// With a window, the decoder keeps within it.
DecodedJpeg DecodeJpeg(const Bytes& file, Bitmap& picture, RowGate& rows, RowWindow window = {});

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
// nothing when the gate closes before the last row. `taken`, when given, learns every few rows
// how many rows from the top the encoder has read and will not read again.
Bytes EncodeJpeg(const Bitmap& picture, const JpegEncodeOptions& options, RowGate& rows,
                 const std::function<void(int)>& taken = {});

// Luma of one BGR pixel, 0.299 R + 0.587 G + 0.114 B, rounded.
uint8_t LumaOf(const uint8_t* bgr);

}  // namespace kv
