/*
 * Works out the frame's geometry and paints it, with band widths as fractions of the picture's
 * longer side. FrameLayoutFor sizes the grown canvas and places the picture for an outside frame.
 * DrawFrameOn either builds that canvas and copies the picture in, or paints three nested bands
 * over the edges. FillFrameRect blends each band rectangle through a per-channel table.
 */
#include "engine/Frame.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/Parallel.h"
#include "engine/Process.h"

namespace kv {
namespace {

int LongerSide(int width, int height) { return std::max(width, height); }
// Band i is FrameWidth[i] of the longer side, rounded: 0.02 on a 3000-pixel side gives 60.
int Band(const TProcessParams& p, int i, int L) { return static_cast<int>(std::lrint(L * double(p.FrameWidth[static_cast<size_t>(i)]))); }
// Position 0 puts the frame outside, growing the picture; any other value paints it over the
// edges.
bool Outside(const TProcessParams& p) { return p.FramePosition == 0; }

}  // namespace

int FrameBorderFor(const TProcessParams& p, int width, int height) {
  const int L = LongerSide(width, height);
  return Band(p, 0, L) + Band(p, 1, L) + Band(p, 2, L);
}

TFrameLayout FrameLayoutFor(const TProcessParams& p, int W, int H) {
  TFrameLayout f{0, 0, W, H, 0, 0};
  if (!p.FrameChecked || !Outside(p)) return f;
  const int b = FrameBorderFor(p, W, H);
  // Option 1 scales both sides by (L + 2b) / L: 3000×2000 with b = 60 becomes 3120×2080, with the
  // picture at (60, 40).
  if (p.FrameOptions == 1) {
    const int L = LongerSide(W, H), S = std::min(W, H);
    if (L <= 0) return f;
    const double k = double(L + 2 * b) / L;
    f.width = static_cast<int>(std::trunc(W * k));
    f.height = static_cast<int>(std::trunc(H * k));
    if (f.height < f.width) {
      f.ox = b;
      f.oy = static_cast<int>(std::trunc((f.height - S) / 2.0));
    } else {
      f.ox = static_cast<int>(std::trunc((f.width - S) / 2.0));
      f.oy = b;
    }
    return f;
  }
  f.width = W + 2 * b;
  f.height = H + 2 * b;
  f.ox = f.oy = b;
  const double r = p.FrameExtendRatio;
  // Option 2 widens or heightens the canvas to the ratio r and centres the picture: 1000×1000 with
  // r = 1.5 gets ex = 250 and width 1500.
  if (p.FrameOptions == 2 && r > 0 && f.height > 0) {
    const double ratio = double(f.width) / f.height;
    if (ratio < r) {
      f.ex = static_cast<int>(std::trunc((f.height * r - f.width) / 2));
      f.ox = b + f.ex;
      f.width = static_cast<int>(std::trunc(f.height * r));
    } else if (ratio > r) {
      f.ey = static_cast<int>(std::trunc((f.width / r - f.height) / 2));
      f.oy = b + f.ey;
      f.height = static_cast<int>(std::trunc(f.width / r));
    }
  }
  return f;
}

void FillFrameRect(Bitmap& bitmap, Rect rect, TColor colour, float t) {
  rect.left = std::max(rect.left, 0);
  rect.top = std::max(rect.top, 0);
  rect.right = std::min(rect.right, bitmap.Width());
  rect.bottom = std::min(rect.bottom, bitmap.Height());
  if (rect.Width() <= 0 || rect.Height() <= 0) return;
  // TColor keeps red in the low byte, so C follows the blue, green, red order of the pixel bytes.
  const std::array<int, 3> C{int((colour >> 16) & 0xFF), int((colour >> 8) & 0xFF), int(colour & 0xFF)};  // B, G, R
  // One table per channel: the blend of every byte value.
  std::array<std::array<uint8_t, 256>, 3> table{};
  // t = 0 gives the pure colour and t = 1 leaves the byte as it is; C = 200, v = 100, t = 0.25
  // gives 175.
  for (int c = 0; c < 3; ++c)
    for (int v = 0; v < 256; ++v)
      table[static_cast<size_t>(c)][static_cast<size_t>(v)] = static_cast<uint8_t>(
          std::clamp(C[static_cast<size_t>(c)] + static_cast<int>(std::nearbyint((v - C[static_cast<size_t>(c)]) * t)), 0, 255));
  ParallelRows(rect.top, rect.bottom, [&](int first, int last) {
    for (int y = first; y < last; ++y) {
      uint8_t* px = bitmap.Row(y) + 3 * rect.left;
      for (int x = rect.left; x < rect.right; ++x, px += 3)
        for (int c = 0; c < 3; ++c) px[c] = table[static_cast<size_t>(c)][px[c]];
    }
  }, 64);
}

void DrawFrameOn(Bitmap& bitmap, const TProcessParams& p) {
  if (!p.FrameChecked || bitmap.Empty()) return;
  const bool outside = Outside(p);
  const bool extend = outside && p.FrameOptions == 2;
  const int b = FrameBorderFor(p, bitmap.Width(), bitmap.Height());
  // Extension can change the canvas even with no border, so it does not return here.
  if (b <= 0 && !extend) return;
  const int L = LongerSide(bitmap.Width(), bitmap.Height());
  // s is the outer band and i3 the inner one; e = b - i3 is where the middle band ends.
  const int s = Band(p, 0, L), i3 = Band(p, 2, L), e = b - i3;
  std::array<float, 3> t{};
  // Bands outside stay at t = 0, so they are painted opaque.
  if (!outside) t = p.FrameTransp;
  if (outside) {
    const TFrameLayout f = FrameLayoutFor(p, bitmap.Width(), bitmap.Height());
    const int W = bitmap.Width(), H = bitmap.Height();
    Bitmap grown(f.width, f.height);
    if (extend) {
      // The whole canvas takes colour 1 first, so the space added for the ratio belongs to the
      // outer band; bands 2 and 3 are nested rectangles inside it.
      FillFrameRect(grown, grown.Bounds(), p.FrameColor[0], 0);
      const int g = b - s - i3;
      if (g > 0) FillFrameRect(grown, {f.ex + s, f.ey + s, W + f.ox + g + i3, H + f.oy + g + i3}, p.FrameColor[1], 0);
      if (i3 > 0) FillFrameRect(grown, {f.ex + s + g, f.ey + s + g, W + f.ox + i3, H + f.oy + i3}, p.FrameColor[2], 0);
    }
    // The picture at (ox, oy), clipped where option 1 cuts the longer sides.
    const int x0 = std::max(0, f.ox), x1 = std::min(f.width, f.ox + W);
    for (int y = std::max(0, f.oy); y < std::min(f.height, f.oy + H); ++y)
      if (x1 > x0) std::copy_n(bitmap.Row(y - f.oy) + 3 * (x0 - f.ox), 3 * (x1 - x0), grown.Row(y) + 3 * x0);
    bitmap = std::move(grown);
    if (extend) return;
  }
  const int W = bitmap.Width(), H = bitmap.Height();
  const std::array<TColor, 3>& C = p.FrameColor;
  // band 2
  FillFrameRect(bitmap, {s, s, W - s, e}, C[1], t[1]);
  FillFrameRect(bitmap, {s, H + i3 - b, W - s, H - s}, C[1], t[1]);
  FillFrameRect(bitmap, {s, e, e, H + i3 - b}, C[1], t[1]);
  FillFrameRect(bitmap, {W + i3 - b, e, W - s, H + i3 - b}, C[1], t[1]);
  // band 1, the outermost
  FillFrameRect(bitmap, {0, 0, W, s}, C[0], t[0]);
  FillFrameRect(bitmap, {0, H - s, W, H}, C[0], t[0]);
  FillFrameRect(bitmap, {0, s, s, H - s}, C[0], t[0]);
  FillFrameRect(bitmap, {W - s, s, W, H - s}, C[0], t[0]);
  // band 3, the innermost
  FillFrameRect(bitmap, {e, e, W + i3 - b, b}, C[2], t[2]);
  FillFrameRect(bitmap, {e, H - b, W + i3 - b, H + i3 - b}, C[2], t[2]);
  FillFrameRect(bitmap, {e, b, b, H - b}, C[2], t[2]);
  FillFrameRect(bitmap, {W - b, b, W + i3 - b, H - b}, C[2], t[2]);
}

int TProcess::FrameBorder(const Bitmap& bitmap) const { return FrameBorderFor(params_, bitmap.Width(), bitmap.Height()); }

TFrameLayout TProcess::FrameLayout(const Bitmap& bitmap) const {
  return FrameLayoutFor(params_, bitmap.Width(), bitmap.Height());
}

}  // namespace kv
