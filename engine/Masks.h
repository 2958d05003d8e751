#pragma once
// The image-wide masks the pixel loop blends by: the shadow mask (a smoothed luma) with its halo
// mask for fill light and lights, and the two clarity planes. All are built from the picture
// before processing, sized to the whole bitmap and filled over a rectangle.
#include "base/Bitmap.h"
#include "engine/MaskFunctions.h"

namespace kv {

// Working planes of the shadow masks, kept by the owner between builds: fresh memory for them
// would cost more than the build (the system clears every new page).
struct MaskScratch {
  Plane16 work, coarse;
  BandBuffers buffers;
};

// mode 0 "Neutral", 1 "Schatten" (the darker of a fine and a coarse mask), 2 "Lichter" (the
// brighter one). Planes of the right size are filled in place; outside `rect` they are 0.
void BuildShadowMasks(const Bitmap& bitmap, const Rect& rect, int resolution, int mode,
                      Plane16& shadow, Plane8& halo, MaskScratch& scratch);
void BuildShadowMasks(const Bitmap& bitmap, const Rect& rect, int resolution, int mode,
                      Plane16& shadow, Plane8& halo);

// base: the smoothed luma of the surroundings; gain: how much local contrast a pixel may get.
void BuildClarityPlanes(const Bitmap& bitmap, const Rect& rect, Plane8& base, Plane8& gain);

// The clarity gain of a blurred texture value: none on flat areas and strong edges.
int ClarityGain(int texture);

}  // namespace kv
