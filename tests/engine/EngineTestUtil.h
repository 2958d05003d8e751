#pragma once
#include "base/Bitmap.h"
#include "engine/Process.h"
#include "filter/FilterSet.h"
#include "filter/FilterSetOps.h"

namespace kv::test {

// Every byte value in every channel, in varied combinations.
inline Bitmap AllValuesPicture(int width = 256, int height = 256) {
  Bitmap b(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      b.SetPixel(x, y, static_cast<uint8_t>(x), static_cast<uint8_t>(y),
                 static_cast<uint8_t>((x * 7 + y * 13) & 255));
  return b;
}

inline TFilterSet CompleteDefault() {
  TFilterSet s = DefaultFilterSet();
  MarkAllPresent(s);
  return s;
}

// An engine loaded with `set` and centred on a picture of the given size, as saving does.
inline TProcess LoadedEngine(const TFilterSet& set, const Bitmap& picture) {
  TProcess e;
  e.LoadFromFilterSet(set);
  e.ResetCaches();
  e.SetCentre(picture.Width(), picture.Height(), 0, true);
  e.CountHistograms(picture, true);
  return e;
}

inline Bitmap Processed(const TFilterSet& set, const Bitmap& picture, int stage = kStageHistograms) {
  TProcess e = LoadedEngine(set, picture);
  Bitmap out = picture;
  e.Process(out, out.Bounds(), stage);
  return out;
}

// The typical brightening of a photograph, over whatever else the set holds.
inline void ApplyTypical(TFilterSet& s) {
  s.Aperture = 8;
  s.Gradation = 45;
  s.BlackR = s.BlackG = s.BlackB = 6;
  s.Red = 10;
  s.Blue = -10;
  s.Mids = 118;
  s.Saturation = 20;
  s.SaturationMode = 1;
}

inline Bitmap Uniform(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  Bitmap bm(w, h);
  bm.Fill(r, g, b);
  return bm;
}

}  // namespace kv::test
