#include "engine/MaskFunctions.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

#include "base/FastRound.h"
#include "base/Parallel.h"
#include "engine/LineBlur16.h"

namespace kv {
namespace {

// Four floats as one value of the vector unit (GCC's vector extension: SSE on x86-64, NEON on
// ARM). The recursions below run four lanes per operation; every lane does the very float
// operations of the one-line form, in the same order.
using F4 = float __attribute__((vector_size(16)));

inline F4 Load4(const float* p) {
  F4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void Store4(float* p, F4 v) { std::memcpy(p, &v, sizeof v); }
inline F4 Splat4(float v) { return F4{v, v, v, v}; }

// The value RoundTo gives each lane: RoundFloat held within 0..top. A lane below 0 rounds to 0
// or below and so gives 0 (as -0 gives 0 when converted); a lane from 0 on rounds by the plain
// addition of 2^23. So the lanes are first held at 0 from below, then rounded, then held at top:
// the same numbers without the branches.
inline F4 RoundClamped4(F4 g, F4 top) {
  const F4 shift = Splat4(8388608.0f), zero = Splat4(0.0f);  // 2^23, as in RoundFloat
#if defined(__SSE2__)
  return _mm_min_ps(_mm_max_ps(g, zero) + shift - shift, top);
#else
  const F4 held = g > zero ? g : zero;
  const F4 rounded = (held + shift) - shift;
  return rounded < top ? rounded : top;
#endif
}

// Each line is one recursion forward and back whose every step waits for the one before. Rows
// are therefore smoothed in blocks of kRowLanes rows side by side: the block is transposed into
// a buffer where step i of all its rows lies together, so that the independent recursions run
// as vector lanes.
constexpr int kRowLanes = 16;
constexpr int kRowVectors = kRowLanes / 4;
// Columns are smoothed in blocks so that each thread walks rows of a narrow band: the forward
// values of a block stay in a small buffer and the reads stay in the cache.
constexpr int kColumnBlock = 64;
constexpr int kColumnVectors = kColumnBlock / 4;

template <typename T>
void BlurRowBlocks(Plane<T>& plane, const Rect& rect, float c, float d, int first, int last) {
  const int n = rect.Width();
  const F4 c4 = Splat4(c), d4 = Splat4(d), top = Splat4(static_cast<float>(std::numeric_limits<T>::max()));
  std::vector<float> buffer(static_cast<size_t>(n) * kRowLanes);
  for (int y0 = first; y0 < last; y0 += kRowLanes) {
    const int rows = std::min(kRowLanes, last - y0);
    // A short block repeats its last row in the spare lanes; their results are not written.
    T* row[kRowLanes];
    for (int r = 0; r < kRowLanes; ++r) row[r] = plane.Row(y0 + std::min(r, rows - 1)) + rect.left;
    for (int i = 0; i < n; ++i) {
      float* t = buffer.data() + static_cast<size_t>(i) * kRowLanes;
      for (int r = 0; r < kRowLanes; ++r) t[r] = row[r][i];
    }
    F4 g[kRowVectors];
    for (int v = 0; v < kRowVectors; ++v) g[v] = Load4(buffer.data() + 4 * v);
    for (int i = 0; i < n; ++i) {
      float* t = buffer.data() + static_cast<size_t>(i) * kRowLanes;
      for (int v = 0; v < kRowVectors; ++v) {
        g[v] = c4 * Load4(t + 4 * v) + d4 * g[v];
        Store4(t + 4 * v, g[v]);
      }
    }
    for (int i = n - 1; i >= 0; --i) {
      float* t = buffer.data() + static_cast<size_t>(i) * kRowLanes;
      for (int v = 0; v < kRowVectors; ++v) {
        g[v] = c4 * Load4(t + 4 * v) + d4 * g[v];
        Store4(t + 4 * v, RoundClamped4(g[v], top));
      }
    }
    // Back step by step as well, so that the buffer is read in order and each row written in order.
    for (int i = 0; i < n; ++i) {
      const float* t = buffer.data() + static_cast<size_t>(i) * kRowLanes;
      for (int r = 0; r < rows; ++r) row[r][i] = static_cast<T>(t[r]);
    }
  }
}

constexpr int kPrefetchRows = 6;

inline void Prefetch(const void* p, size_t bytes, bool forWriting) {
  const char* c = static_cast<const char*>(p);
  for (size_t i = 0; i < bytes; i += 64) {
    if (forWriting) __builtin_prefetch(c + i, 1);
    else __builtin_prefetch(c + i, 0);
  }
}

template <typename T>
void BlurColumnBlocks(Plane<T>& plane, const Rect& rect, float c, float d, int firstBlock, int lastBlock) {
  const F4 c4 = Splat4(c), d4 = Splat4(d), top = Splat4(static_cast<float>(std::numeric_limits<T>::max()));
  std::vector<float> forward(static_cast<size_t>(rect.Height()) * kColumnBlock);
  alignas(16) float x[kColumnBlock];
  F4 g[kColumnVectors];
  for (int block = firstBlock; block < lastBlock; ++block) {
    const int x0 = rect.left + block * kColumnBlock;
    const int n = std::min(kColumnBlock, rect.right - x0);
    // The lanes past the rectangle's right edge compute on zeros and are not written.
    std::fill(std::begin(x), std::end(x), 0.0f);
    const T* top0 = plane.Row(rect.top) + x0;
    for (int k = 0; k < n; ++k) x[k] = top0[k];
    for (int v = 0; v < kColumnVectors; ++v) g[v] = Load4(x + 4 * v);
    for (int y = rect.top; y < rect.bottom; ++y) {
      const T* row = plane.Row(y) + x0;
      // The block's bytes of a row a few rows ahead, asked for now: the walk down the column
      // strides a whole row each step, which the hardware does not foresee far enough.
      if (y + kPrefetchRows < rect.bottom) Prefetch(plane.Row(y + kPrefetchRows) + x0, n * sizeof(T), false);
      for (int k = 0; k < n; ++k) x[k] = row[k];
      float* f = forward.data() + static_cast<size_t>(y - rect.top) * kColumnBlock;
      for (int v = 0; v < kColumnVectors; ++v) {
        g[v] = c4 * Load4(x + 4 * v) + d4 * g[v];
        Store4(f + 4 * v, g[v]);
      }
    }
    for (int y = rect.bottom - 1; y >= rect.top; --y) {
      const float* f = forward.data() + static_cast<size_t>(y - rect.top) * kColumnBlock;
      for (int v = 0; v < kColumnVectors; ++v) {
        g[v] = c4 * Load4(f + 4 * v) + d4 * g[v];
        Store4(x + 4 * v, RoundClamped4(g[v], top));
      }
      T* row = plane.Row(y) + x0;
      if (y - kPrefetchRows >= rect.top) Prefetch(plane.Row(y - kPrefetchRows) + x0, n * sizeof(T), true);
      for (int k = 0; k < n; ++k) row[k] = static_cast<T>(x[k]);
    }
  }
}

// Rows of 16-bit planes are smoothed in blocks of kLineRows rows: the block is turned by tiles of
// 8 x 8 values into a buffer where step i of all its rows lies together, smoothed there as the
// lanes of SmoothLines16 and turned back. Columns need no turning: blocks of kLineColumns
// neighbouring columns are the lanes.
constexpr int kLineRows = kBlurRowChunk;
constexpr int kLineColumns = 128;
// The lanes of a short block of rows are padded to a whole number of vectors on every
// instruction set, with copies of its last row whose results are not written.
constexpr int kLanePad = 16;

// The 8 x 8 values in[r * inStride + k] turned into out[k * outStride + r].
__attribute__((always_inline)) inline void TurnTile(const uint16_t* in, size_t inStride, uint16_t* out,
                                                    size_t outStride) {
#if defined(__SSE2__)
  __m128i a[8];
  for (int r = 0; r < 8; ++r) a[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + r * inStride));
  const __m128i b0 = _mm_unpacklo_epi16(a[0], a[1]), b1 = _mm_unpackhi_epi16(a[0], a[1]);
  const __m128i b2 = _mm_unpacklo_epi16(a[2], a[3]), b3 = _mm_unpackhi_epi16(a[2], a[3]);
  const __m128i b4 = _mm_unpacklo_epi16(a[4], a[5]), b5 = _mm_unpackhi_epi16(a[4], a[5]);
  const __m128i b6 = _mm_unpacklo_epi16(a[6], a[7]), b7 = _mm_unpackhi_epi16(a[6], a[7]);
  const __m128i c0 = _mm_unpacklo_epi32(b0, b2), c1 = _mm_unpackhi_epi32(b0, b2);
  const __m128i c2 = _mm_unpacklo_epi32(b1, b3), c3 = _mm_unpackhi_epi32(b1, b3);
  const __m128i c4 = _mm_unpacklo_epi32(b4, b6), c5 = _mm_unpackhi_epi32(b4, b6);
  const __m128i c6 = _mm_unpacklo_epi32(b5, b7), c7 = _mm_unpackhi_epi32(b5, b7);
  const __m128i turned[8] = {_mm_unpacklo_epi64(c0, c4), _mm_unpackhi_epi64(c0, c4), _mm_unpacklo_epi64(c1, c5),
                             _mm_unpackhi_epi64(c1, c5), _mm_unpacklo_epi64(c2, c6), _mm_unpackhi_epi64(c2, c6),
                             _mm_unpacklo_epi64(c3, c7), _mm_unpackhi_epi64(c3, c7)};
  for (int k = 0; k < 8; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k * outStride), turned[k]);
#else
  for (int k = 0; k < 8; ++k)
    for (int r = 0; r < 8; ++r) out[k * outStride + r] = in[r * inStride + k];
#endif
}

void BlurRowBlocks16(const Plane16& source, Plane16& plane, const Rect& rect, float c, float d, int first, int last,
                     BlurBuffers& buffers) {
  const int n = rect.Width();
  const size_t stride = kLineRows, width = static_cast<size_t>(plane.width);
  // The lanes past a short block's rows hold whatever the buffer held: their results are not used.
  buffers.lines.resize(static_cast<size_t>(n) * stride);
  buffers.forward.resize(static_cast<size_t>(n) * stride);
  uint16_t* lines = buffers.lines.data();
  for (int y0 = first; y0 < last; y0 += kLineRows) {
    const int rows = std::min(kLineRows, last - y0);
    const int lanes = std::min(kLineRows, (rows + kLanePad - 1) / kLanePad * kLanePad);
    // Whole tiles column by column, so that each step's lanes are written (and read back) whole
    // while the block's rows are walked side by side.
    const int tiled = rows / 8 * 8;
    const uint16_t* in = source.Row(y0) + rect.left;
    int i = 0;
    for (; i + 8 <= n; i += 8)
      for (int t = 0; t < tiled; t += 8)
        TurnTile(in + t * width + i, width, lines + static_cast<size_t>(i) * stride + t, stride);
    for (int r = 0; r < rows; ++r)
      for (int k = r < tiled ? i : 0; k < n; ++k) lines[static_cast<size_t>(k) * stride + r] = in[r * width + k];
    SmoothLines16(lines, stride, lines, stride, static_cast<size_t>(lanes), static_cast<size_t>(n), c, d,
                  buffers.forward.data());
    uint16_t* out = plane.Row(y0) + rect.left;
    for (i = 0; i + 8 <= n; i += 8)
      for (int t = 0; t < tiled; t += 8)
        TurnTile(lines + static_cast<size_t>(i) * stride + t, stride, out + t * width + i, width);
    for (int r = 0; r < rows; ++r)
      for (int k = r < tiled ? i : 0; k < n; ++k) out[r * width + k] = lines[static_cast<size_t>(k) * stride + r];
  }
}

void BlurColumnBlocks16(Plane16& plane, const Rect& rect, float c, float d, int firstBlock, int lastBlock,
                        BlurBuffers& buffers) {
  const size_t width = static_cast<size_t>(plane.width);
  buffers.forward.resize(static_cast<size_t>(rect.Height()) * kLineColumns);
  for (int block = firstBlock; block < lastBlock; ++block) {
    const int x0 = rect.left + block * kLineColumns;
    const int lanes = std::min(kLineColumns, rect.right - x0);
    uint16_t* top = plane.Row(rect.top) + x0;
    SmoothLines16(top, width, top, width, static_cast<size_t>(lanes), static_cast<size_t>(rect.Height()), c, d,
                  buffers.forward.data());
  }
}

// The smoothing factors of x on this plane; false when x leaves the plane as it is.
template <typename T>
bool BlurFactors(const Plane<T>& plane, const Rect& rect, int x, float& c, float& d) {
  if (rect.Width() <= 0 || rect.Height() <= 0) return false;
  c = 4.0f * static_cast<float>(x) / static_cast<float>(plane.width + plane.height);
  d = 1.0f - c;
  return c < 1.0f;
}

void BlurPlaneT(Plane8& plane, const Rect& rect, int x) {
  float c, d;
  if (!BlurFactors(plane, rect, x, c, d)) return;
  ParallelRows(rect.top, rect.bottom, [&](int first, int last) { BlurRowBlocks(plane, rect, c, d, first, last); });
  const int blocks = (rect.Width() + kColumnBlock - 1) / kColumnBlock;
  ParallelRows(0, blocks, [&](int first, int last) { BlurColumnBlocks(plane, rect, c, d, first, last); }, 1);
}

void BlurColumns16(Plane16& plane, const Rect& rect, float c, float d, BandBuffers& buffers) {
  const int blocks = (rect.Width() + kLineColumns - 1) / kLineColumns;
  ParallelRowsWithBuffers(0, blocks, buffers, [&](int first, int last, BlurBuffers& own) {
    BlurColumnBlocks16(plane, rect, c, d, first, last, own);
  }, 1);
}

void BlurPlaneT(Plane16& plane, const Rect& rect, int x) {
  float c, d;
  if (!BlurFactors(plane, rect, x, c, d)) return;
  BandBuffers buffers;
  ParallelRowsWithBuffers(rect.top, rect.bottom, buffers, [&](int first, int last, BlurBuffers& own) {
    BlurRowBlocks16(plane, plane, rect, c, d, first, last, own);
  });
  BlurColumns16(plane, rect, c, d, buffers);
}

template <typename T>
void EdgePlaneIntoT(const Plane<T>& plane, const Rect& rect, Plane<T>& edge) {
  if (rect.Width() < 3 || rect.Height() < 3) {
    for (int y = rect.top; y < rect.bottom; ++y) std::fill(edge.Row(y) + rect.left, edge.Row(y) + rect.right, T{0});
    return;
  }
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
}

template <typename T>
Plane<T> EdgePlaneT(const Plane<T>& plane, const Rect& rect) {
  Plane<T> edge(plane.width, plane.height);
  EdgePlaneIntoT(plane, rect, edge);
  return edge;
}

}  // namespace

void BlurPlane(Plane16& plane, const Rect& rect, int x) { BlurPlaneT(plane, rect, x); }
void BlurPlane(Plane8& plane, const Rect& rect, int x) { BlurPlaneT(plane, rect, x); }

void ParallelRowsWithBuffers(int begin, int end, BandBuffers& buffers,
                             const std::function<void(int, int, BlurBuffers&)>& body, int minRowsPerBand) {
  if (buffers.size() < static_cast<size_t>(ThreadCount())) buffers.resize(static_cast<size_t>(ThreadCount()));
  std::atomic<size_t> next{0};
  ParallelRows(begin, end, [&](int first, int last) { body(first, last, buffers[next++]); }, minRowsPerBand);
}

void BlurPlaneRows(const Plane16& source, Plane16& plane, const Rect& rect, int x, int first, int last,
                   BlurBuffers& buffers) {
  float c, d;
  if (BlurFactors(plane, rect, x, c, d)) {
    BlurRowBlocks16(source, plane, rect, c, d, first, last, buffers);
  } else if (&source != &plane) {
    for (int y = first; y < last; ++y)
      std::copy(source.Row(y) + rect.left, source.Row(y) + rect.right, plane.Row(y) + rect.left);
  }
}

int ColumnBlockCount(const Rect& rect) { return (std::max(rect.Width(), 0) + kLineColumns - 1) / kLineColumns; }

void BlurPlaneColumnBlocks(Plane16& plane, const Rect& rect, int x, int first, int last, BlurBuffers& buffers) {
  float c, d;
  if (BlurFactors(plane, rect, x, c, d)) BlurColumnBlocks16(plane, rect, c, d, first, last, buffers);
}

namespace {

// The factors of BlurPlaneColumnBlocks for the fused forms: c = 1, d = 0 keeps every value as it
// is (g = x + 0 exactly), as the blur does when it has nothing to do.
void FusedFactors(const Plane16& plane, const Rect& rect, int x, float& c, float& d) {
  if (!BlurFactors(plane, rect, x, c, d)) c = 1.0f, d = 0.0f;
}

// Calls each(x0, lanes) for the column blocks [first, last), with the buffers sized.
template <class Each>
void ForColumnBlocks(const Rect& rect, int first, int last, BlurBuffers& buffers, const Each& each) {
  buffers.forward.resize(static_cast<size_t>(std::max(rect.Height(), 0)) * kLineColumns);
  for (int block = first; block < last; ++block) {
    const int x0 = rect.left + block * kLineColumns;
    each(x0, std::min(kLineColumns, rect.right - x0));
  }
}

}  // namespace

void SharpenByColumnBlocks(const Plane16& plane, const Rect& rect, int x, Plane16& sharp, const Plane16* coarse,
                           bool darker, int first, int last, BlurBuffers& buffers) {
  if (rect.Width() <= 0 || rect.Height() <= 0) return;
  float c, d;
  FusedFactors(plane, rect, x, c, d);
  const size_t width = static_cast<size_t>(plane.width);
  ForColumnBlocks(rect, first, last, buffers, [&](int x0, int lanes) {
    SmoothLines16Sharpen(plane.Row(rect.top) + x0, width, sharp.Row(rect.top) + x0,
                         coarse ? coarse->Row(rect.top) + x0 : nullptr, darker, width, static_cast<size_t>(lanes),
                         static_cast<size_t>(rect.Height()), c, d, buffers.forward.data());
  });
}

void HaloByColumnBlocks(const Plane16& plane, const Rect& rect, int x, Plane8& halo, float scale, int first, int last,
                        BlurBuffers& buffers) {
  if (rect.Width() <= 0 || rect.Height() <= 0) return;
  float c, d;
  FusedFactors(plane, rect, x, c, d);
  const size_t width = static_cast<size_t>(plane.width);
  ForColumnBlocks(rect, first, last, buffers, [&](int x0, int lanes) {
    SmoothLines16Halo(plane.Row(rect.top) + x0, width, halo.Row(rect.top) + x0, scale, width,
                      static_cast<size_t>(lanes), static_cast<size_t>(rect.Height()), c, d, buffers.forward.data());
  });
}

void BlurPlaneColumns(Plane16& plane, const Rect& rect, int x, BandBuffers& buffers) {
  float c, d;
  if (BlurFactors(plane, rect, x, c, d)) BlurColumns16(plane, rect, c, d, buffers);
}

void SharpenPlane16(Plane16& plane, const Rect& rect, int x, Plane16& blurred) {
  CopyPlaneInto(plane, rect, blurred);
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

void SharpenPlane16(Plane16& plane, const Rect& rect, int x) {
  Plane16 blurred;
  SharpenPlane16(plane, rect, x, blurred);
}

Plane16 EdgePlane(const Plane16& plane, const Rect& rect) { return EdgePlaneT(plane, rect); }
Plane8 EdgePlane(const Plane8& plane, const Rect& rect) { return EdgePlaneT(plane, rect); }
void EdgePlaneInto(const Plane16& plane, const Rect& rect, Plane16& edge) { EdgePlaneIntoT(plane, rect, edge); }

}  // namespace kv
