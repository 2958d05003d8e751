#pragma once
// The pixels of the loupe: a part of the full-resolution working picture processed exactly as the
// save processes the whole picture, its enlargement to the view, and the placing of the part.
//
// The save runs aberration correction, the pixel pipeline, smoothing, sharpening and grain over
// the whole picture. The loupe gets the same pixels from a part: the masks and the aberration
// correction are taken from the whole picture (cached until the picture or their parameters
// change), the pipeline runs on the part plus the margin that smoothing and sharpening read, and
// grain is placed by full-resolution coordinates. Gradient smoothing and the blur presets reach
// across the whole picture; with them the whole picture is rendered once per parameter set.
#include "base/Bitmap.h"
#include "controller/LoupePoint.h"
#include "engine/Process.h"

namespace kv {

// --- Placing -----------------------------------------------------------------------------------

struct LoupePlacement {
  int viewWidth = 0, viewHeight = 0;  // the shown bitmap, in screen pixels
  Rect source;                        // the part of the picture shown, full-resolution pixels
};

// The view takes at most `maxWidth` x `maxHeight` screen pixels and never more than the picture;
// the part shown is that size divided by `zoom`, centred on (cx, cy) and then moved (keeping its
// size) until it lies inside the picture.
LoupePlacement PlaceLoupeSource(int pictureWidth, int pictureHeight, int maxWidth, int maxHeight, int zoom,
                                int cx, int cy);

// The part moved by (dx, dy) picture pixels, kept inside the picture with its size unchanged.
Rect MoveLoupeSource(const Rect& source, int dx, int dy, int pictureWidth, int pictureHeight);

// A point of the view (screen pixels) as a full-resolution point: round(x / zoom) + left, with
// halves to even.
LoupePoint LoupeViewToPicture(int viewX, int viewY, int zoom, const Rect& source);

// The zoom after a step: +1 up to 5, -1 down to 1, 0 back to 1.
int SteppedLoupeZoom(int zoom, int step);

// --- Pixels --------------------------------------------------------------------------------------

// `rect` of `source` as a bitmap of its size (clipped to the picture).
Bitmap CopyPart(const Bitmap& source, const Rect& rect);

// `part` enlarged by pixel replication into `view` (its size stays): view pixel (x, y) shows
// part pixel (x / zoom, y / zoom), the last row and column repeated where the view is wider.
void MagnifyInto(const Bitmap& part, int zoom, Bitmap& view);

class TLoupeRender {
 public:
  // The loupe's own engine (its parameters, masks and grain tile).
  TProcess& Engine() { return engine_; }
  const TProcess& Engine() const { return engine_; }

  // Takes the parameters of `preview` as the save does: the optical centre at full resolution,
  // the grain scaled like the uncut scene.
  void TakeParameters(const TProcess& preview, double scale, const OpticalCentre& fullCentre, double grainScale);

  // The picture was painted or replaced: what was cached from it is dropped.
  void SourceChanged();

  // `rect` of `source` (clipped to it) processed as the saved picture has it there.
  Bitmap Render(const Bitmap& source, const Rect& rect);

  // Drops the full-size copies (the loupe is closed).
  void Shrink();

  // How many screen pixels around the part smoothing and sharpening read.
  static int DetailMargin(const TProcessParams& p);
  // Whether the parameters hold a stage that reads the whole picture (gradient smoothing, the
  // blur presets), so that a part cannot be rendered alone.
  static bool NeedsWholePicture(const TProcessParams& p);

  // For tests and the benchmark: how often the whole-picture caches were built.
  int WholeRenders() const { return wholeRenders_; }
  int Corrections() const { return corrections_; }

 private:
  struct InputKey {
    const void* data = nullptr;
    int width = 0, height = 0;
    long generation = -1;
    float caRed = 0, caBlue = 0;
    int centreX = 0, centreY = 0;
    double halfDiagonal = 0;
    bool operator==(const InputKey&) const = default;
  };
  InputKey KeyFor(const Bitmap& source) const;
  // The picture the pipeline reads: `source`, or its aberration-corrected copy.
  const Bitmap& Input(const Bitmap& source);
  Bitmap RenderWhole(const Bitmap& source, const Rect& rect);

  TProcess engine_;
  long generation_ = 0;
  InputKey inputKey_;
  Bitmap corrected_;  // the whole picture after aberration correction
  Bitmap work_;       // full size; only the part being rendered is filled
  // The whole picture rendered, for parameters that need it, with what it was rendered from.
  Bitmap whole_;
  InputKey wholeKey_;
  TProcessParams wholeParams_;
  OpticalCentre wholeCentre_;
  THistograms wholeHistograms_;
  int wholeRenders_ = 0, corrections_ = 0;
};

}  // namespace kv
