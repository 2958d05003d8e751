/*
 * Links filter sets and the engine: capturing a set from a live engine's parameters, rendering a
 * set onto a copy of a picture with a throwaway engine, and blending a processed picture back
 * towards its original.
 */
#include "engine/FilterSetRender.h"

#include <algorithm>
#include <cmath>

#include "base/Parallel.h"

namespace kv {

TFilterSet CaptureFilterSet(const TProcess& engine, int mixIndex, int toneIndex, const TFilterSet& into) {
  TFilterSet set = into;
  CaptureParams(engine.Params(), mixIndex, toneIndex, set);
  return set;
}

void RenderFilterSet(Bitmap& target, const Bitmap& source, const TFilterSet& set,
                     const TPictureInfo& info, bool complete) {
  TProcess engine;
  if (complete) engine.LoadFromFilterSet(set);
  else engine.LoadFromPartialFilterSet(set);
  // The centre and the input histograms come from the untouched source before any stage runs on
  // the copy; frame and caption follow grain, and only for a complete set.
  engine.ResetCaches();
  engine.SetCentre(source.Width(), source.Height(), 0, true);
  engine.CountHistograms(source, true);
  target = source;
  engine.CorrectAberration(target, target.Bounds());
  engine.Process(target, target.Bounds(), kStageHistograms);
  engine.Smooth(target);
  engine.Sharpen(target);
  engine.AddGrain(target, target.Bounds());
  if (complete) {
    engine.DrawFrame(target);
    engine.DrawCaption(target, info);
  }
}

void BlendByStrength(Bitmap& target, const Bitmap& processed, const Bitmap& original, int strength) {
  // Strength 100 or more, or differing sizes, take the processed picture as it is; a negative
  // strength clamps to 0 and yields the original.
  if (strength >= 100 || processed.Width() != original.Width() || processed.Height() != original.Height()) {
    target = processed;
    return;
  }
  const float s = std::clamp(strength / 100.0f, 0.0f, 1.0f);
  Bitmap result = Bitmap::ForOverwrite(original.Width(), original.Height());
  const size_t rowBytes = static_cast<size_t>(original.Width()) * 3;
  ParallelRows(0, original.Height(), [&](int first, int last) {
    for (int y = first; y < last; ++y) {
      const uint8_t* p = processed.Row(y);
      const uint8_t* o = original.Row(y);
      uint8_t* t = result.Row(y);
      // Each byte moves from o towards p by s: strength 25 with p = 200 and o = 100 gives 125.
      for (size_t i = 0; i < rowBytes; ++i)
        t[i] = static_cast<uint8_t>(std::lrint(s * (float(p[i]) - float(o[i])) + float(o[i])));
    }
  });
  target = std::move(result);
}

}  // namespace kv
