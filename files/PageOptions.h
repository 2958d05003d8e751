#pragma once
// Placing the finished picture on a page of a chosen ratio and colour, with a border that is a
// fraction of the page's shorter side. The last step of rendering an output picture; off by
// default.
#include <cstdint>

#include "base/Bitmap.h"

namespace kv {

struct PageOptions {
  bool PlaceOnPage = false;
  float PageRatio = 1.5f;     // page width / page height
  float PageBorder = 0.05f;   // fraction of the page's shorter side
  int RatioWidth = 3, RatioHeight = 2;
  uint32_t PageColor = 0xFFFFFF;  // 0x00BBGGRR
  int PicturePosition = 0;        // 0 centred, 1 right, 2 bottom, 3 left, 4 top, 5 crop
  bool ScaleToSize = false;
  int LongSidePixels = 3000;
};

// Does nothing unless PlaceOnPage; otherwise replaces the bitmap by the page.
void PlacePictureOnPage(Bitmap& bitmap, const PageOptions& options);

}  // namespace kv
