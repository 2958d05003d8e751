#pragma once
// Small displays of the picture view: the clipping warning and the read-out under the cursor.
#include "base/Bitmap.h"

namespace kv {

// Marks on `shown` the pixels whose bytes in `source` are clipped (same size): a pixel with a
// channel at 255 becomes red, a pixel black in all three channels becomes blue. `source` may be
// `shown` itself (the result's own clipping).
void MarkClipped(Bitmap& shown, const Bitmap& source);

struct RgbReadout {
  int r = 0, g = 0, b = 0;
};
// The red, green and blue values at (x, y) as the root mean square over a 5 x 5 neighbourhood
// (clipped to the picture). A point outside gives zeros.
RgbReadout ReadoutAt(const Bitmap& picture, int x, int y);

}  // namespace kv
