#pragma once
// The engine's calling order on a full-resolution picture, shared by saving, the batch and the
// command line: aberration, the pixel pipeline, smoothing, sharpening, grain, frame, caption.
#include <atomic>

#include "base/Bitmap.h"
#include "base/RowGate.h"
#include "engine/PictureInfo.h"
#include "engine/Process.h"

namespace kv {

// Returns false when it stopped early because `terminated` was set. With `finishing` false the
// frame and the caption are left out (a partial set was loaded). The output histograms are not
// counted (a full-size result is saved or printed; the window shows those of its preview), so
// `stage` beyond the colour stages changes nothing.
//
// With `finished`, rows are published there as they become final, so that an encoder can work
// on the top of the picture while the rest is made; the picture keeps its size from the first
// published row on. When a stage needs the whole picture after the pixel pipeline (smoothing,
// the blur presets, frame, caption), everything is published at the end. The bytes are the same
// either way.
//
// With `arriving`, the picture is still being decoded into `picture` by another thread, which
// publishes its rows there and closes the gate at the end: each band is processed once its rows
// have arrived, or the whole picture once all have when a stage needs it whole first. Returns
// false when the gate closed before the last row (the decoder failed; it reports why).
bool RunFullResolutionOrder(TProcess& engine, Bitmap& picture, const TPictureInfo& info, int stage,
                            const std::atomic<bool>& terminated, bool finishing = true,
                            RowGate* finished = nullptr, RowGate* arriving = nullptr);

}  // namespace kv
