#pragma once
// One picture loader fed with bytes, as the editor, the batch and kelvano-cli load a file:
// decoding, metadata, resolution, orientation and the EXIF report.
#include <cstdint>

#include "files/PictureError.h"
#include "files/PictureFile.h"

namespace kv::fuzz {

inline int LoadPicture(const uint8_t* data, size_t size, TPictureKind kind) {
  TMyJpegImageEx picture(kind == pkJpeg ? "fuzz.jpg" : kind == pkPng ? "fuzz.png" : "fuzz.bmp");
  try {
    picture.LoadFromBytes(Bytes(data, data + size), kind);
  } catch (const PictureError&) {
    return 0;
  }
  (void)picture.BuildExifReport();
  return 0;
}

}  // namespace kv::fuzz
