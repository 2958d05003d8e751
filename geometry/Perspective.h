#pragma once
// Operations around the perspective quad that are not members of TQuad: the automatic crop
// rectangle that avoids warped pixels without source, and the optical centre after a
// rectification.
#include "base/Bitmap.h"
#include "geometry/Quad.h"

namespace kv {

// The rectangle of height : width `ratio`, centred and as large as possible, whose corners and
// edge test points carry no marker colour. False (nothing to crop) when fewer than a hundredth
// of the border pixels are marked, or when no such rectangle exists.
bool FindClearRect(const Bitmap& bitmap, Rect& rect, double ratio);

// Where the point (centreX, centreY) of the source lies in a newWidth x newHeight picture
// rectified with `used` (the quad the warp was computed with). False when it lies outside five
// times the rectified rectangle in either direction.
bool CentreAfterRectify(const TQuad& used, int centreX, int centreY, int newWidth, int newHeight, int& newX,
                        int& newY);

}  // namespace kv
