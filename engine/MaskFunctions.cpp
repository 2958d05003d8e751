#include "engine/MaskFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/FastRound.h"
#include "base/Parallel.h"

namespace kv {
namespace {

template <typename T>
T RoundTo(float g) {
  const float rounded = RoundFloat(g);
  return static_cast<T>(std::clamp(rounded, 0.0f, static_cast<float>(std::numeric_limits<T>::max())));
}

// Columns are smoothed in blocks so that each thread walks rows of a narrow band: the forward
// values of a block stay in a small buffer and the reads stay in the cache.
constexpr int kColumnBlock = 64;

template <typename T>
void BlurPlaneT(Plane<T>& plane, const Rect& rect, int x) {
  if (rect.Width() <= 0 || rect.Height() <= 0) return;
  const float c = 4.0f * static_cast<float>(x) / static_cast<float>(plane.width + plane.height);
  if (c >= 1.0f) return;
  const float d = 1.0f - c;
  ParallelRows(rect.top, rect.bottom, [&](int first, int last) {
    std::vector<float> forward(static_cast<size_t>(rect.Width()));
    for (int y = first; y < last; ++y) {
      T* row = plane.Row(y) + rect.left;
      float g = row[0];
      for (int i = 0; i < rect.Width(); ++i) forward[size_t(i)] = g = c * row[i] + d * g;
      for (int i = rect.Width() - 1; i >= 0; --i) {
        g = c * forward[size_t(i)] + d * g;
        row[i] = RoundTo<T>(g);
      }
    }
  });
  const int blocks = (rect.Width() + kColumnBlock - 1) / kColumnBlock;
  ParallelRows(0, blocks, [&](int firstBlock, int lastBlock) {
    std::vector<float> forward(static_cast<size_t>(rect.Height()) * kColumnBlock);
    std::vector<float> g(kColumnBlock);
    for (int block = firstBlock; block < lastBlock; ++block) {
      const int x0 = rect.left + block * kColumnBlock;
      const int n = std::min(kColumnBlock, rect.right - x0);
      const T* top = plane.Row(rect.top) + x0;
      for (int k = 0; k < n; ++k) g[size_t(k)] = top[k];
      for (int y = rect.top; y < rect.bottom; ++y) {
        const T* row = plane.Row(y) + x0;
        float* f = forward.data() + static_cast<size_t>(y - rect.top) * kColumnBlock;
        for (int k = 0; k < n; ++k) f[k] = g[size_t(k)] = c * row[k] + d * g[size_t(k)];
      }
      for (int y = rect.bottom - 1; y >= rect.top; --y) {
        T* row = plane.Row(y) + x0;
        const float* f = forward.data() + static_cast<size_t>(y - rect.top) * kColumnBlock;
        for (int k = 0; k < n; ++k) {
          g[size_t(k)] = c * f[k] + d * g[size_t(k)];
          row[k] = RoundTo<T>(g[size_t(k)]);
        }
      }
    }
  }, 1);
}

template <typename T>
Plane<T> EdgePlaneT(const Plane<T>& plane, const Rect& rect) {
  Plane<T> edge(plane.width, plane.height);
  if (rect.Width() < 3 || rect.Height() < 3) return edge;
  const int limit = std::numeric_limits<T>::max();
  ParallelRows(rect.top + 1, rect.bottom - 1, [&](int first, int last) {
    for (int y = first; y < last; ++y) {
      const T* above = plane.Row(y - 1);
      const T* row = plane.Row(y);
      const T* below = plane.Row(y + 1);
      T* out = edge.Row(y);
      for (int x = rect.left + 1; x < rect.right - 1; ++x) {
        const int v = row[x];
        const int e = std::abs(row[x + 1] - v) + std::abs(v - row[x - 1]) + std::abs(below[x] - v) +
                      std::abs(v - above[x]);
        out[x] = static_cast<T>(std::min(e, limit));
      }
      out[rect.left] = out[rect.left + 1];
      out[rect.right - 1] = out[rect.right - 2];
    }
  });
  std::copy(edge.Row(rect.top + 1) + rect.left, edge.Row(rect.top + 1) + rect.right, edge.Row(rect.top) + rect.left);
  std::copy(edge.Row(rect.bottom - 2) + rect.left, edge.Row(rect.bottom - 2) + rect.right,
            edge.Row(rect.bottom - 1) + rect.left);
  return edge;
}

}  // namespace

void BlurPlane(Plane16& plane, const Rect& rect, int x) { BlurPlaneT(plane, rect, x); }
void BlurPlane(Plane8& plane, const Rect& rect, int x) { BlurPlaneT(plane, rect, x); }

void SharpenPlane16(Plane16& plane, const Rect& rect, int x) {
  Plane16 blurred = CopyPlane(plane, rect);
  BlurPlane(blurred, rect, x);
  ParallelRows(rect.top, rect.bottom, [&](int first, int last) {
    for (int y = first; y < last; ++y) {
      uint16_t* row = plane.Row(y);
      const uint16_t* soft = blurred.Row(y);
      for (int i = rect.left; i < rect.right; ++i) {
        const int v = row[i];
        row[i] = static_cast<uint16_t>(std::clamp(v + (v - soft[i]) / 2, 0, 65535));
      }
    }
  });
}

Plane16 EdgePlane(const Plane16& plane, const Rect& rect) { return EdgePlaneT(plane, rect); }
Plane8 EdgePlane(const Plane8& plane, const Rect& rect) { return EdgePlaneT(plane, rect); }

}  // namespace kv
