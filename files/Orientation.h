#pragma once
// Turns and mirrors a picture stored with an EXIF orientation (1..8) into its upright form.
#include "base/Bitmap.h"

namespace kv {

// Any other value leaves the picture as it is.
void ApplyOrientation(Bitmap& picture, int orientation);

}  // namespace kv
