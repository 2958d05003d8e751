/*
 * Makes the loupe's pixels: placing and moving the shown part inside the picture, mapping view
 * points back to it, and enlarging the part by pixel replication. Render keeps a cached input
 * keyed by pixel buffer, size, generation and aberration parameters. It runs the colour stage on
 * the part plus its detail margin inside a full-size work bitmap, then smooths, sharpens and adds
 * grain by whole-picture coordinates. Parameters that need the whole picture go to RenderWhole,
 * which caches one full render together with the parameters, centre and histograms it came from.
 * SourceChanged bumps the generation so the next key differs; Shrink drops every cache.
 */
#include "controller/LoupeRender.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "engine/FullResolution.h"

namespace kv {

namespace {

Rect Clipped(const Rect& r, int width, int height) {
  // A rect lying wholly outside the picture comes out inverted; EmptyRect catches that because its
  // width or height is then at most zero.
  return {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, width), std::min(r.bottom, height)};
}

bool EmptyRect(const Rect& r) { return r.Width() <= 0 || r.Height() <= 0; }

// Copies `rect` of `from` to the same place in `to` (both of one size).
void CopyRows(const Bitmap& from, Bitmap& to, const Rect& rect) {
  // Three bytes per pixel.
  const size_t bytes = static_cast<size_t>(rect.Width()) * 3;
  for (int y = rect.top; y < rect.bottom; ++y)
    std::memcpy(to.Row(y) + 3 * static_cast<size_t>(rect.left), from.Row(y) + 3 * static_cast<size_t>(rect.left), bytes);
}

}  // namespace

LoupePlacement PlaceLoupeSource(int pictureWidth, int pictureHeight, int maxWidth, int maxHeight, int zoom, int cx,
                                int cy) {
  zoom = std::clamp(zoom, 1, 5);
  LoupePlacement p;
  p.viewWidth = std::max(0, std::min(pictureWidth, maxWidth));
  p.viewHeight = std::max(0, std::min(pictureHeight, maxHeight));
  // Example: a view 400 pixels wide at zoom 3 gives w = 133 and left = cx - 66, so the part is
  // roughly centred on cx.
  const int w = p.viewWidth / zoom, h = p.viewHeight / zoom;
  const int left = cx - p.viewWidth / (2 * zoom), top = cy - p.viewHeight / (2 * zoom);
  // A move by zero only pushes the part back inside the picture.
  p.source = MoveLoupeSource(Rect{left, top, left + w, top + h}, 0, 0, pictureWidth, pictureHeight);
  return p;
}

Rect MoveLoupeSource(const Rect& source, int dx, int dy, int pictureWidth, int pictureHeight) {
  const int w = source.Width(), h = source.Height();
  // The outer max comes last, so a part wider than the picture starts at 0.
  const int left = std::max(0, std::min(source.left + dx, pictureWidth - w));
  const int top = std::max(0, std::min(source.top + dy, pictureHeight - h));
  return {left, top, left + w, top + h};
}

LoupePoint LoupeViewToPicture(int viewX, int viewY, int zoom, const Rect& source) {
  zoom = std::max(zoom, 1);
  // nearbyint uses the current rounding mode, which by default rounds halves to even: viewX 5 at
  // zoom 2 gives 2.5, which becomes 2.
  const int x = static_cast<int>(std::nearbyint(double(viewX) / zoom)) + source.left;
  const int y = static_cast<int>(std::nearbyint(double(viewY) / zoom)) + source.top;
  // The view's last half pixel would round beyond the part shown.
  return {std::clamp(x, source.left, std::max(source.left, source.right - 1)),
          std::clamp(y, source.top, std::max(source.top, source.bottom - 1))};
}

int SteppedLoupeZoom(int zoom, int step) {
  // A zero step resets the zoom instead of keeping it.
  if (step == 0) return 1;
  return std::clamp(zoom + (step > 0 ? 1 : -1), 1, 5);
}

Bitmap CopyPart(const Bitmap& source, const Rect& rect) {
  const Rect r = Clipped(rect, source.Width(), source.Height());
  if (EmptyRect(r)) return Bitmap();
  Bitmap part = Bitmap::ForOverwrite(r.Width(), r.Height());
  const size_t bytes = static_cast<size_t>(r.Width()) * 3;
  for (int y = r.top; y < r.bottom; ++y)
    std::memcpy(part.Row(y - r.top), source.Row(y) + 3 * static_cast<size_t>(r.left), bytes);
  return part;
}

void MagnifyInto(const Bitmap& part, int zoom, Bitmap& view) {
  if (view.Empty()) return;
  if (part.Empty()) {
    // Nothing to show: the view is filled with mid grey.
    view.Fill(128, 128, 128);
    return;
  }
  zoom = std::max(zoom, 1);
  const int lastX = part.Width() - 1, lastY = part.Height() - 1;
  for (int y = 0; y < view.Height(); ++y) {
    // The min repeats the last part row where the view is taller than the part times the zoom.
    const uint8_t* in = part.Row(std::min(y / zoom, lastY));
    uint8_t* out = view.Row(y);
    for (int x = 0; x < view.Width(); ++x, out += 3) {
      const uint8_t* px = in + 3 * std::min(x / zoom, lastX);
      out[0] = px[0];
      out[1] = px[1];
      out[2] = px[2];
    }
  }
}

// --- The render ------------------------------------------------------------------------------------

void TLoupeRender::TakeParameters(const TProcess& preview, double scale, const OpticalCentre& fullCentre,
                                  double grainScale) {
  // The centre and grain scale are set after AssignFrom so they override what it took from the
  // preview.
  engine_.AssignFrom(preview, scale);
  engine_.SetOpticalCentre(fullCentre);
  engine_.Params().NoiseScale = grainScale;
}

void TLoupeRender::SourceChanged() { ++generation_; }

void TLoupeRender::Shrink() {
  corrected_ = work_ = whole_ = Bitmap();
  inputKey_ = wholeKey_ = InputKey{};
  // NoiseScale is read before ResetCaches and written back after it, so it survives the reset.
  const double noiseScale = engine_.Params().NoiseScale;
  engine_.ResetCaches();
  engine_.Params().NoiseScale = noiseScale;
}

int TLoupeRender::DetailMargin(const TProcessParams& p) {
  int margin = 0;
  // Despeckling, the 3 x 3 box and the 3 x 3 filter each read one pixel further.
  if (p.SmoothStrength > 0) margin += 3;
  // Example: SharpRadius 2 gives lrint(4.0) = 4; with smoothing on as well, the margin is 3 + 4 +
  // 2 = 9.
  if (p.SharpStrength > 0 && p.SharpRadius > 0) margin += static_cast<int>(std::lrint(1.4 * p.SharpRadius + 1.2));
  return margin > 0 ? margin + 2 : 0;
}

bool TLoupeRender::NeedsWholePicture(const TProcessParams& p) {
  return p.SmoothLimit > 0 || (p.SharpStrength < 0 && p.SharpRadius > 0);
}

TLoupeRender::InputKey TLoupeRender::KeyFor(const Bitmap& source) const {
  InputKey key;
  key.data = source.Data();
  key.width = source.Width();
  key.height = source.Height();
  key.generation = generation_;
  const TProcessParams& p = engine_.Params();
  // The aberration fields stay zero without correction, so a moved centre then does not invalidate
  // the cached input.
  if (p.CARed != 0 || p.CABlue != 0) {
    key.caRed = p.CARed;
    key.caBlue = p.CABlue;
    key.centreX = engine_.Centre().x;
    key.centreY = engine_.Centre().y;
    key.halfDiagonal = engine_.Centre().halfDiagonal;
  }
  return key;
}

const Bitmap& TLoupeRender::Input(const Bitmap& source) {
  const InputKey key = KeyFor(source);
  // Any difference in buffer, size, generation or correction parameters rebuilds the input and
  // resets the engine's caches.
  if (!(key == inputKey_)) {
    // The masks were built from the picture the pipeline read; a new one needs new masks.
    const double noiseScale = engine_.Params().NoiseScale;
    engine_.ResetCaches();
    engine_.Params().NoiseScale = noiseScale;
    if (key.caRed != 0 || key.caBlue != 0) {
      corrected_ = source;
      engine_.CorrectAberration(corrected_, corrected_.Bounds());
      ++corrections_;
    } else {
      corrected_ = Bitmap();
    }
    inputKey_ = key;
  }
  // Without correction the caller's own picture is read directly.
  return corrected_.Empty() ? source : corrected_;
}

Bitmap TLoupeRender::Render(const Bitmap& source, const Rect& wanted) {
  const Rect rect = Clipped(wanted, source.Width(), source.Height());
  if (EmptyRect(rect)) return Bitmap();
  if (NeedsWholePicture(engine_.Params())) return RenderWhole(source, rect);
  const Bitmap& input = Input(source);
  engine_.PrepareMasks(input, kStageColour);
  const int margin = DetailMargin(engine_.Params());
  const Rect outer = Clipped(Rect{rect.left - margin, rect.top - margin, rect.right + margin, rect.bottom + margin},
                             source.Width(), source.Height());
  // work_ is reallocated only when the size changes; pixels outside `outer` are left stale from
  // earlier renders.
  if (work_.Width() != source.Width() || work_.Height() != source.Height())
    work_ = Bitmap::ForOverwrite(source.Width(), source.Height());
  // Only the part and its margin are refreshed from the input before the colour stage processes
  // them.
  CopyRows(input, work_, outer);
  engine_.Process(work_, outer, kStageColour);
  if (margin > 0) {
    // Smoothing and sharpening see the part with its margin; at the picture's edges the part
    // ends where the picture does, so both treat those edges as they do on the whole picture.
    Bitmap part = CopyPart(work_, outer);
    engine_.Smooth(part);
    engine_.Sharpen(part);
    // Only `rect` is copied back; the margin pixels served only as context for smoothing and
    // sharpening.
    const size_t bytes = static_cast<size_t>(rect.Width()) * 3;
    for (int y = rect.top; y < rect.bottom; ++y)
      std::memcpy(work_.Row(y) + 3 * static_cast<size_t>(rect.left),
                  part.Row(y - outer.top) + 3 * static_cast<size_t>(rect.left - outer.left), bytes);
  }
  // Grain is placed by the position in the whole picture, whose size sets its radius.
  engine_.AddGrain(work_, rect);
  return CopyPart(work_, rect);
}

Bitmap TLoupeRender::RenderWhole(const Bitmap& source, const Rect& rect) {
  InputKey key = KeyFor(source);
  const OpticalCentre& c = engine_.Centre();
  // The cached whole render is reused only when input key, parameters, optical centre and
  // histograms all match.
  const bool same = !whole_.Empty() && key == wholeKey_ && engine_.Params() == wholeParams_ &&
                    c.x == wholeCentre_.x && c.y == wholeCentre_.y && c.halfDiagonal == wholeCentre_.halfDiagonal &&
                    engine_.Histograms() == wholeHistograms_;
  if (!same) {
    whole_ = source;
    TProcess scratch;
    // The whole render runs on a separate scratch engine assigned from engine_ at scale 1.0, not
    // on engine_ itself.
    scratch.AssignFrom(engine_, 1.0);
    const std::atomic<bool> running{false};
    RunFullResolutionOrder(scratch, whole_, TPictureInfo{}, kStageColour, running, false);
    wholeKey_ = key;
    wholeParams_ = engine_.Params();
    wholeCentre_ = c;
    wholeHistograms_ = engine_.Histograms();
    ++wholeRenders_;
  }
  return CopyPart(whole_, rect);
}

}  // namespace kv
