#include "engine/FullResolution.h"

namespace kv {

bool RunFullResolutionOrder(TProcess& engine, Bitmap& picture, const TPictureInfo& info, int stage,
                            const std::atomic<bool>& terminated, bool finishing) {
  engine.CorrectAberration(picture, picture.Bounds());
  engine.Process(picture, picture.Bounds(), stage);
  // The masks are no longer needed; the grain scale that the owner set survives the reset.
  const double noiseScale = engine.Params().NoiseScale;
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
  return true;
}

}  // namespace kv
