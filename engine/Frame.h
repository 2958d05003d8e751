#pragma once
// The frame: up to three coloured bands around the picture (which grows) or inside it.
#include "base/Bitmap.h"
#include "engine/ProcessParams.h"

namespace kv {

// Picture offset, new size and extension towards a ratio (option 2).
struct TFrameLayout {
  int ox = 0, oy = 0;
  int width = 0, height = 0;
  int ex = 0, ey = 0;
  bool operator==(const TFrameLayout&) const = default;
};

// Sum of the three band widths in pixels for a picture of this size.
int FrameBorderFor(const TProcessParams& p, int width, int height);
TFrameLayout FrameLayoutFor(const TProcessParams& p, int width, int height);

// Fills `rect` (clipped to the picture) with colour c (0x00BBGGRR) at transparency t:
// each channel becomes C + round((pixel - C) * t).
void FillFrameRect(Bitmap& bitmap, Rect rect, TColor colour, float transparency);

// The frame stage: grows or paints the bitmap; nothing unless the frame is on.
void DrawFrameOn(Bitmap& bitmap, const TProcessParams& p);

}  // namespace kv
