#include "engine/Masks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "base/FastRound.h"
#include "base/Parallel.h"
#include "engine/ColourModels.h"
#include "engine/MaskRows.h"

namespace kv {

namespace {

// A plane of the right size keeps its storage; when only a part is built, the rest is cleared as
// a fresh plane would be.
template <typename T>
void PreparePlane(Plane<T>& plane, int w, int h, const Rect& rect) {
  if (plane.width != w || plane.height != h) {
    plane = Plane<T>(w, h);
  } else if (rect.left > 0 || rect.top > 0 || rect.right < w || rect.bottom < h) {
    std::fill(plane.values.begin(), plane.values.end(), T{0});
  }
}

// The edge row y (EdgePlane): inside the rectangle the four neighbour differences, its border
// rows and columns copies of their inner neighbours, all zero when it is narrower than 3.
void EdgeRow(const Plane16& plane, const Rect& rect, int y, uint16_t* out) {
  if (rect.Width() < 3 || rect.Height() < 3) {
    std::fill(out + rect.left, out + rect.right, uint16_t{0});
    return;
  }
  const int yy = std::clamp(y, rect.top + 1, rect.bottom - 2);
  EdgeRow16(plane.Row(yy - 1) + rect.left + 1, plane.Row(yy) + rect.left + 1, plane.Row(yy + 1) + rect.left + 1,
            static_cast<size_t>(rect.Width() - 2), out + rect.left + 1);
  out[rect.left] = out[rect.left + 1];
  out[rect.right - 1] = out[rect.right - 2];
}

}  // namespace

// The steps are those of BlurPlane, SharpenPlane16 and EdgePlane one after the other; the work of
// rows is joined into as few passes as the columns allow, the chunks of each pass going to
// whichever thread is free.
void BuildShadowMasks(const Bitmap& bitmap, const Rect& rect, int resolution, int mode,
                      Plane16& shadow, Plane8& halo, MaskScratch& scratch) {
  const int w = bitmap.Width(), h = bitmap.Height();
  const int fine = mode == 0 ? resolution : resolution / 2;
  PreparePlane(shadow, w, h, rect);
  Plane16& work = scratch.work;
  Plane16* coarse = mode == 0 ? nullptr : &scratch.coarse;
  SizePlane(work, w, h);
  if (coarse) SizePlane(*coarse, w, h);
  PreparePlane(halo, w, h, rect);
  if (rect.Width() <= 0 || rect.Height() <= 0) return;
  const size_t width = static_cast<size_t>(rect.Width());
  BandBuffers& buffers = scratch.buffers;
  if (buffers.size() < static_cast<size_t>(ThreadCount())) buffers.resize(static_cast<size_t>(ThreadCount()));
  const float scale = static_cast<float>(double(w + h) / (560.0 * std::max(resolution, 1)));
  Plane16& edge = work;
  const int blocks = ColumnBlockCount(rect);
  // Every pass on threads started once; each pass waits for all rows or columns of the one before.
  const auto rows = [&](std::function<void(int, int, BlurBuffers&)> body) {
    return ParallelStep{rect.top, rect.bottom, kBlurRowChunk,
                        [&buffers, body](int first, int last, int thread) {
                          body(first, last, buffers[static_cast<size_t>(thread)]);
                        }};
  };
  const auto columns = [&](Plane16& plane, int x) {
    return ParallelStep{0, blocks, 1, [&buffers, &plane, &rect, x](int first, int last, int thread) {
                          BlurPlaneColumnBlocks(plane, rect, x, first, last, buffers[static_cast<size_t>(thread)]);
                        }};
  };
  std::vector<ParallelStep> steps;
  // The coarse mask smooths the luma rows before the fine one does so in place.
  steps.push_back(rows([&](int first, int last, BlurBuffers& own) {
    for (int y = first; y < last; ++y) ShadowLumaRow(bitmap.Row(y) + 3 * rect.left, width, shadow.Row(y) + rect.left);
    if (coarse) BlurPlaneRows(shadow, *coarse, rect, 2 * resolution, first, last, own);
    BlurPlaneRows(shadow, shadow, rect, fine, first, last, own);
  }));
  steps.push_back(columns(shadow, fine));
  if (coarse) steps.push_back(columns(*coarse, 2 * resolution));
  // The sharpening's blurred copy.
  steps.push_back(rows([&](int first, int last, BlurBuffers& own) {
    BlurPlaneRows(shadow, work, rect, fine, first, last, own);
  }));
  // Its columns sharpen the mask as they come out.
  steps.push_back(ParallelStep{0, blocks, 1, [&](int first, int last, int thread) {
    SharpenByColumnBlocks(work, rect, fine, shadow, coarse, mode == 1, first, last,
                          buffers[static_cast<size_t>(thread)]);
  }});
  // The edges of the finished mask, smoothed into the halo.
  steps.push_back(rows([&](int first, int last, BlurBuffers& own) {
    for (int y = first; y < last; ++y) EdgeRow(shadow, rect, y, edge.Row(y));
    BlurPlaneRows(edge, edge, rect, 2 * resolution, first, last, own);
  }));
  // edge * scale is never negative, so RoundFloat is the plain addition of 2^23.
  steps.push_back(ParallelStep{0, blocks, 1, [&](int first, int last, int thread) {
    HaloByColumnBlocks(edge, rect, 2 * resolution, halo, scale, first, last, buffers[static_cast<size_t>(thread)]);
  }});
  ParallelSteps(steps);
}

void BuildShadowMasks(const Bitmap& bitmap, const Rect& rect, int resolution, int mode,
                      Plane16& shadow, Plane8& halo) {
  MaskScratch scratch;
  BuildShadowMasks(bitmap, rect, resolution, mode, shadow, halo, scratch);
}

int ClarityGain(int t) {
  if (t <= 2) return 0;
  if (t <= 23) return 12 * t - 24;
  if (t <= 60) return 255;
  if (t <= 145) return 435 - 3 * t;
  return 0;
}

namespace {

// The luma of the bytes smoothed over 3 x 3 with Gaussian weights of sigma (W + H) / 6000.
Plane8 SmoothedLuma(const Bitmap& bitmap, const Rect& rect) {
  const int w = bitmap.Width(), h = bitmap.Height();
  const double sigma = (w + h) / 6000.0;
  double weights[3][3];
  double total = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      double v = sigma < 0.3 ? (dx == 0 && dy == 0 ? 1.0 : 0.0) : std::exp(-(dx * dx + dy * dy) / (sigma * sigma));
      weights[dy + 1][dx + 1] = v;
      total += v;
    }
  for (auto& row : weights)
    for (double& v : row) v /= total;
  // Beyond the left and right edges the edge pixel repeats; above the first row the first row
  // itself, below the last row the row above it.
  auto rowAt = [&](int y) {
    if (y < 0) return 0;
    if (y >= h) return std::max(h - 2, 0);
    return y;
  };
  Plane8 luma(w, h);
  ParallelRows(rect.top, rect.bottom, [&](int first, int last) {
    for (int y = first; y < last; ++y) {
      for (int x = rect.left; x < rect.right; ++x) {
        double sum = 0;
        for (int dy = -1; dy <= 1; ++dy) {
          const uint8_t* row = bitmap.Row(rowAt(y + dy));
          for (int dx = -1; dx <= 1; ++dx) {
            const int xx = std::clamp(x + dx, 0, w - 1);
            const uint8_t* px = row + 3 * xx;
            sum += weights[dy + 1][dx + 1] * Luma(px[2], px[1], px[0]);
          }
        }
        luma.At(x, y) = static_cast<uint8_t>(std::clamp(std::nearbyint(sum), 0.0, 255.0));
      }
    }
  });
  return luma;
}

}  // namespace

void BuildClarityPlanes(const Bitmap& bitmap, const Rect& rect, Plane8& base, Plane8& gain) {
  Plane8 luma = SmoothedLuma(bitmap, rect);
  base = CopyPlane(luma, rect);
  BlurPlane(base, rect, 120);
  Plane8 texture(luma.width, luma.height);
  ParallelRows(rect.top, rect.bottom, [&](int first, int last) {
    for (int y = first; y < last; ++y)
      for (int x = rect.left; x < rect.right; ++x) {
        const int b = base.At(x, y), l = luma.At(x, y);
        int e = b < 128 ? 36 - (b * 20) / 128 : 16;
        e = e * 7 * std::abs(l - b);
        texture.At(x, y) = static_cast<uint8_t>(e < 4096 ? e / 16 : 255);
      }
  });
  BlurPlane(texture, rect, 120);
  gain = Plane8(luma.width, luma.height);
  for (int y = rect.top; y < rect.bottom; ++y)
    for (int x = rect.left; x < rect.right; ++x)
      gain.At(x, y) = static_cast<uint8_t>(ClarityGain(texture.At(x, y)));
  Plane8 edge = EdgePlane(gain, rect);
  BlurPlane(edge, rect, 120);
  BlurPlane(luma, rect, 240);
  // Near changes of the gain the less smoothed luma is used: no halos at the border of texture.
  ParallelRows(rect.top, rect.bottom, [&](int first, int last) {
    for (int y = first; y < last; ++y)
      for (int x = rect.left; x < rect.right; ++x) {
        const int m = std::min(5 * edge.At(x, y) + 1, 256);
        base.At(x, y) = static_cast<uint8_t>(((256 - m) * base.At(x, y) + m * luma.At(x, y)) / 256);
      }
  });
}

}  // namespace kv
