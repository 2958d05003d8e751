#pragma once
// Operations on image-sized planes of 16-bit or 8-bit values: the building blocks of the shadow,
// halo and clarity masks. Each works on a rectangle of the plane.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/Bitmap.h"

namespace kv {

template <typename T>
struct Plane {
  int width = 0, height = 0;
  std::vector<T> values;

  Plane() = default;
  Plane(int w, int h) : width(w), height(h), values(static_cast<size_t>(w) * static_cast<size_t>(h), 0) {}
  T* Row(int y) { return values.data() + static_cast<size_t>(y) * static_cast<size_t>(width); }
  const T* Row(int y) const { return values.data() + static_cast<size_t>(y) * static_cast<size_t>(width); }
  T& At(int x, int y) { return Row(y)[x]; }
  T At(int x, int y) const { return Row(y)[x]; }
  bool Empty() const { return values.empty(); }
  bool operator==(const Plane&) const = default;
};

using Plane16 = Plane<uint16_t>;
using Plane8 = Plane<uint8_t>;

// Exponential smoothing forward and back along every row, then every column, of `rect`. The time
// constant is (W + H) / (4x) pixels of the plane's full size, so the same x smooths the same
// share of the picture at every resolution; 4x >= W + H leaves the plane as it is.
void BlurPlane(Plane16& plane, const Rect& rect, int x);
void BlurPlane(Plane8& plane, const Rect& rect, int x);

// Working memory of one thread's share of a 16-bit blur, kept between calls: fresh memory would
// cost more than the blur (the system clears every new page).
struct BlurBuffers {
  std::vector<uint16_t> lines;
  std::vector<float> forward;
};
using BandBuffers = std::vector<BlurBuffers>;

// ParallelRows with one of `buffers` for each band, grown to the number of threads if needed.
void ParallelRowsWithBuffers(int begin, int end, BandBuffers& buffers,
                             const std::function<void(int first, int last, BlurBuffers& own)>& body,
                             int minRowsPerBand = 16);

// The two halves of BlurPlane, for callers that do row work of their own in the same pass: the
// rows [first, last) of `rect` in `source` smoothed into the same rows of `plane` (which may be
// `source`, else sized like it; bands of any size give the values of the whole), then after all
// rows every column.
void BlurPlaneRows(const Plane16& source, Plane16& plane, const Rect& rect, int x, int first, int last,
                   BlurBuffers& buffers);
void BlurPlaneColumns(Plane16& plane, const Rect& rect, int x, BandBuffers& buffers);
// The columns of `rect` in the blocks that BlurPlaneColumns shares out, for callers that share
// them out themselves: the number of blocks, and the blocks [first, last).
int ColumnBlockCount(const Rect& rect);
void BlurPlaneColumnBlocks(Plane16& plane, const Rect& rect, int x, int first, int last, BlurBuffers& buffers);
// BlurPlaneColumnBlocks of `plane` left as it is, its smoothed values taken instead as the soft
// plane that sharpens `sharp` (SharpenPlane16; then with `coarse` the lesser (darker) or the
// greater of it and coarse), or into `halo` as min(255, RoundFloat(v * scale)) for scale > 0.
// A blur that leaves the plane as it is takes its values as they are.
void SharpenByColumnBlocks(const Plane16& plane, const Rect& rect, int x, Plane16& sharp, const Plane16* coarse,
                           bool darker, int first, int last, BlurBuffers& buffers);
void HaloByColumnBlocks(const Plane16& plane, const Rect& rect, int x, Plane8& halo, float scale, int first, int last,
                        BlurBuffers& buffers);
// The rows a thread best takes at a time from the row passes (a whole block of turned rows).
inline constexpr int kBlurRowChunk = 64;

// v += (v - blurred v) / 2, clamped to 0..65535. The second form blurs in `scratch`, whose
// storage is kept for the next call.
void SharpenPlane16(Plane16& plane, const Rect& rect, int x);
void SharpenPlane16(Plane16& plane, const Rect& rect, int x, Plane16& scratch);

// The sum of the four absolute neighbour differences, limited to the type's maximum; the border
// rows and columns of the rectangle copy their inner neighbours.
Plane16 EdgePlane(const Plane16& plane, const Rect& rect);
Plane8 EdgePlane(const Plane8& plane, const Rect& rect);
// The same into `edge`, sized like `plane`; only its values inside `rect` are set.
void EdgePlaneInto(const Plane16& plane, const Rect& rect, Plane16& edge);

// `plane` sized w x h: kept as it is when it has that size (its values stay), else all zeros.
template <typename T>
void SizePlane(Plane<T>& plane, int w, int h) {
  if (plane.width != w || plane.height != h) plane = Plane<T>(w, h);
}

// The rectangle of `plane` copied into `copy`, sized like `plane`; outside the rectangle `copy`
// keeps what it held.
template <typename T>
void CopyPlaneInto(const Plane<T>& plane, const Rect& rect, Plane<T>& copy) {
  SizePlane(copy, plane.width, plane.height);
  for (int y = rect.top; y < rect.bottom; ++y)
    std::copy(plane.Row(y) + rect.left, plane.Row(y) + rect.right, copy.Row(y) + rect.left);
}

template <typename T>
Plane<T> CopyPlane(const Plane<T>& plane, const Rect& rect) {
  Plane<T> copy(plane.width, plane.height);
  for (int y = rect.top; y < rect.bottom; ++y)
    std::copy(plane.Row(y) + rect.left, plane.Row(y) + rect.right, copy.Row(y) + rect.left);
  return copy;
}

}  // namespace kv
