#include "engine/FullResolution.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <thread>

#include "engine/Sharpen.h"

namespace kv {
namespace {

// Rows per step of the banded order: small enough that the encoder starts early, large enough
// that each step keeps both cores busy and the colour cache of a band warms up.
constexpr int kBandRows = 256;

// Whether every stage after the pixel pipeline works row by row (grain) or on a window of rows
// (the unsharp mask), so that the picture can be finished in bands from the top.
bool FinishesInBands(const TProcess& engine, bool finishing) {
  const TProcessParams& p = engine.Params();
  const bool smoothing = p.SmoothLimit > 0 || p.SmoothStrength > 0;
  return !smoothing && !BlursByPreset(p.SharpStrength, p.SharpRadius) && !(finishing && (p.FrameChecked || p.TextChecked));
}

// Masks and clarity planes come from the whole picture before any band is processed, as a
// Process of the whole picture takes them.
bool RunInBands(TProcess& engine, Bitmap& picture, int stage, const std::atomic<bool>& terminated,
                RowGate& finished, RowGate* arriving) {
  const int H = picture.Height();
  // The grain tile is built beside the first bands instead of holding up the first one that
  // gets grain; the encoder waits for that band.
  std::future<void> grainTile;
  if (engine.Params().NoiseStrength > 0)
    grainTile = std::async(std::launch::async, [&] { engine.PrepareGrain(picture.Width(), H); });
  engine.PrepareMasks(picture, stage);
  const TProcessParams& p = engine.Params();
  UnsharpStream sharpen(picture, p.SharpStrength, p.SharpRadius, p.SharpThreshold);
  int sharpened = 0;
  for (int top = 0; top < H; top += kBandRows) {
    if (terminated) return false;
    const int bottom = std::min(H, top + kBandRows);
    if (arriving && arriving->WaitFor(bottom) < bottom) return false;
    engine.Process(picture, Rect{0, top, picture.Width(), bottom}, stage, top > 0);
    const int done = sharpen.Advance(picture, bottom);
    if (grainTile.valid()) grainTile.get();
    engine.AddGrain(picture, Rect{0, sharpened, picture.Width(), done});
    sharpened = done;
    finished.Publish(done);
  }
  return true;
}

// The most rows between the rows the banded order waits for and the rows it has finished, with
// a band to write ahead: a writer may stay that far ahead of the readers of the finished rows
// without stalling the order.
int RowsAheadOfFinished(const TProcess& engine) {
  const TProcessParams& p = engine.Params();
  const int sharpening = UnsharpStream::Reach(p.SharpStrength, p.SharpRadius);
  return 2 * kBandRows + sharpening + 64;
}

}  // namespace

bool ProcessesRowsAsTheyArrive(const TProcess& engine, int stage, bool finishing) {
  return FinishesInBands(engine, finishing) && !engine.NeedsWholePictureFirst(stage);
}

bool RunFullResolutionOrder(TProcess& engine, Bitmap& picture, const TPictureInfo& info, int stage,
                            const std::atomic<bool>& terminated, bool finishing, RowGate* finished,
                            RowGate* arriving) {
  // Counting the output histograms would cost a pass over every row for figures nobody reads.
  stage = std::min(stage, static_cast<int>(kStageColour));
  const bool inBands = finished && FinishesInBands(engine, finishing);
  if (arriving) {
    // The size is known with the first row; a picture without rows has failed to decode.
    if (arriving->WaitFor(1) < 1) return false;
    const bool asTheyArrive = finished && ProcessesRowsAsTheyArrive(engine, stage, finishing);
    if (!asTheyArrive) {
      // Every row is needed before the first is finished: the decoder must not wait for room.
      if (finished) finished->StopTaking();
      if (arriving->WaitFor(picture.Height()) < picture.Height()) return false;
      arriving = nullptr;
    }
  }
  engine.CorrectAberration(picture, picture.Bounds());
  const double noiseScale = engine.Params().NoiseScale;
  if (inBands) {
    if (!RunInBands(engine, picture, stage, terminated, *finished, arriving)) return false;
    engine.ResetCaches();
    engine.Params().NoiseScale = noiseScale;
    return true;
  }
  engine.Process(picture, picture.Bounds(), stage);
  // The masks are no longer needed; the grain scale that the owner set survives the reset.
  engine.ResetCaches();
  engine.Params().NoiseScale = noiseScale;
  if (terminated) return false;
  engine.Smooth(picture);
  engine.Sharpen(picture);
  if (terminated) return false;
  engine.AddGrain(picture, picture.Bounds());
  if (finishing) {
    engine.DrawFrame(picture);
    engine.DrawCaption(picture, info);
  }
  if (finished) finished->Publish(picture.Height());
  return true;
}

bool RunFullResolutionOrderWhileWriting(TProcess& engine, Bitmap& picture, const TPictureInfo& info, int stage,
                                        const std::atomic<bool>& terminated, bool finishing, RowGate& finished,
                                        const RowWriter& write) {
  const RowWindow window{&finished, RowsAheadOfFinished(engine)};
  RowGate arriving;
  std::atomic<bool> orderEnded{false};
  bool rendered = false;
  {
    std::jthread writer([&] {
      write(arriving, window, orderEnded);
      arriving.Close();
    });
    rendered = RunFullResolutionOrder(engine, picture, info, stage, terminated, finishing, &finished, &arriving);
    // An order that ended early takes no more rows: the writer must not wait for room.
    orderEnded = true;
    finished.StopTaking();
  }
  return rendered;
}

bool RunFullResolutionOrderOnCopy(TProcess& engine, const Bitmap& source, Bitmap& picture, const TPictureInfo& info,
                                  int stage, const std::atomic<bool>& terminated, bool finishing, RowGate& finished) {
  constexpr int kCopyRows = 16;
  picture.ResizeForOverwrite(source.Width(), source.Height());
  auto copy = [&](RowGate& arriving, const RowWindow& window, const std::atomic<bool>& orderEnded) {
    for (int top = 0; top < source.Height() && !orderEnded; top += kCopyRows) {
      const int bottom = std::min(source.Height(), top + kCopyRows);
      window.taken->WaitTaken(bottom - window.rows);
      std::memcpy(picture.Row(top), source.Row(top), source.Stride() * static_cast<size_t>(bottom - top));
      arriving.Publish(bottom);
    }
  };
  return RunFullResolutionOrderWhileWriting(engine, picture, info, stage, terminated, finishing, finished, copy);
}

}  // namespace kv
