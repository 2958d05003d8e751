#pragma once
// The engine's calling order on a full-resolution picture, shared by saving, the batch and the
// command line: aberration, the pixel pipeline, smoothing, sharpening, grain, frame, caption.
#include <atomic>
#include <functional>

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

// Whether the order with `finished` and `arriving` gates processes rows as they arrive, rather
// than waiting for the whole picture first.
bool ProcessesRowsAsTheyArrive(const TProcess& engine, int stage, bool finishing);

// Puts the rows of the picture into it on a second thread (a decoder, a copy): sizes the picture
// before it publishes the first row on `arriving`, writes a row only within `window` of what the
// readers of the finished rows have taken, and may stop early once `orderEnded` is set.
using RowWriter =
    std::function<void(RowGate& arriving, const RowWindow& window, const std::atomic<bool>& orderEnded)>;

// The order on rows that `write` puts into `picture` while the order works, for an order that
// processes rows as they arrive (ProcessesRowsAsTheyArrive). The writer stays a window of rows
// ahead of the readers of `finished`, which may give back the rows they have taken, so that the
// picture never needs fresh memory for all of its rows. Returns as RunFullResolutionOrder.
bool RunFullResolutionOrderWhileWriting(TProcess& engine, Bitmap& picture, const TPictureInfo& info, int stage,
                                        const std::atomic<bool>& terminated, bool finishing, RowGate& finished,
                                        const RowWriter& write);

// The same with a copy of `source` as the rows.
bool RunFullResolutionOrderOnCopy(TProcess& engine, const Bitmap& source, Bitmap& picture, const TPictureInfo& info,
                                  int stage, const std::atomic<bool>& terminated, bool finishing, RowGate& finished);

}  // namespace kv
