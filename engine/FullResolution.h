#pragma once
// The engine's calling order on a full-resolution picture, shared by saving, the batch and the
// command line: aberration, the pixel pipeline, smoothing, sharpening, grain, frame, caption.
#include <atomic>

#include "base/Bitmap.h"
#include "engine/PictureInfo.h"
#include "engine/Process.h"

namespace kv {

// Returns false when it stopped early because `terminated` was set. With `finishing` false the
// frame and the caption are left out (a partial set was loaded).
bool RunFullResolutionOrder(TProcess& engine, Bitmap& picture, const TPictureInfo& info, int stage,
                            const std::atomic<bool>& terminated, bool finishing = true);

}  // namespace kv
