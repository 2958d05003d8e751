#include "engine/GaussBlur.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/FastRound.h"
#include "base/Parallel.h"

namespace kv {
namespace {

struct Coefficients {
  float b0, b1, b2, b3, B;
  int extension;  // extra samples equal to the last one, so the backward pass starts settled
};

Coefficients MakeCoefficients(double sigma) {
  const double q = std::max(sigma - 1.0, sigma / 2.0);
  const double q2 = q * q, q3 = q2 * q;
  const double b0 = 1.57825 + 2.44413 * q + 1.4281 * q2 + 0.422205 * q3;
  const double b1 = 2.44413 * q + 2.85619 * q2 + 1.26661 * q3;
  const double b2 = -(1.4281 * q2 + 1.26661 * q3);
  const double b3 = 0.422205 * q3;
  return {static_cast<float>(b0), static_cast<float>(b1), static_cast<float>(b2), static_cast<float>(b3),
          static_cast<float>(1.0 - (b1 + b2 + b3) / b0), static_cast<int>(std::lrint(4.0 * sigma))};
}

// Rows in blocks: every (row, channel) of a block is one lane with its own recursion, so that the
// independent lanes fill the vector units while each lane computes exactly the operations of a
// single line in the same order (the division stays a division).
void FilterRows(uint8_t* data, size_t stride, int channels, size_t firstByte, int n, int top, int bottom,
                const Coefficients& k) {
  constexpr int kMaxLanes = 48;
  const int rowsPerBlock = std::max(1, kMaxLanes / channels);
  ParallelRows(top, bottom, [&](int first, int last) {
    const int total = n + k.extension;
    std::vector<float> buffer(static_cast<size_t>(total) * kMaxLanes);
    std::vector<float> lineBuffer(static_cast<size_t>(n) * static_cast<size_t>(channels));
    float h1[kMaxLanes], h2[kMaxLanes], h3[kMaxLanes], tail[kMaxLanes];
    for (int y0 = first; y0 < last; y0 += rowsPerBlock) {
      const int rows = std::min(rowsPerBlock, last - y0);
      const size_t L = static_cast<size_t>(rows * channels);
      float* b = buffer.data();
      for (int r = 0; r < rows; ++r) {
        const uint8_t* row = data + stride * static_cast<size_t>(y0 + r) + firstByte;
        float* lane = b + static_cast<size_t>(r * channels);
        for (int i = 0; i < n; ++i)
          for (int c = 0; c < channels; ++c) lane[static_cast<size_t>(i) * L + static_cast<size_t>(c)] = row[i * channels + c];
      }
      // The samples past the end repeat the last one, so that the backward pass starts settled.
      for (size_t l = 0; l < L; ++l) {
        h1[l] = h2[l] = h3[l] = b[l];
        tail[l] = b[static_cast<size_t>(n - 1) * L + l];
      }
      for (int i = 0; i < total; ++i) {
        float* w = b + static_cast<size_t>(i) * L;
        const float* x = i < n ? w : tail;
        for (size_t l = 0; l < L; ++l) {
          const float v = k.B * x[l] + (k.b1 * h1[l] + k.b2 * h2[l] + k.b3 * h3[l]) / k.b0;
          w[l] = v;
          h3[l] = h2[l]; h2[l] = h1[l]; h1[l] = v;
        }
      }
      const float* end = b + static_cast<size_t>(total - 1) * L;
      for (size_t l = 0; l < L; ++l) h1[l] = h2[l] = h3[l] = end[l];
      for (int i = total - 1; i >= 0; --i) {
        float* w = b + static_cast<size_t>(i) * L;
        for (size_t l = 0; l < L; ++l) {
          const float v = k.B * w[l] + (k.b1 * h1[l] + k.b2 * h2[l] + k.b3 * h3[l]) / k.b0;
          w[l] = v;
          h3[l] = h2[l]; h2[l] = h1[l]; h1[l] = v;
        }
      }
      for (int r = 0; r < rows; ++r) {
        uint8_t* row = data + stride * static_cast<size_t>(y0 + r) + firstByte;
        const float* lane = b + static_cast<size_t>(r * channels);
        float* line = lineBuffer.data();
        for (int i = 0; i < n; ++i)
          for (int c = 0; c < channels; ++c)
            line[i * channels + c] = lane[static_cast<size_t>(i) * L + static_cast<size_t>(c)];
        RoundToBytes(line, n * channels, row);
      }
    }
  });
}

// Columns in blocks of neighbouring byte columns, so that each row read touches one cache line.
void FilterColumns(uint8_t* data, size_t stride, int firstByte, int lastByte, int top, int bottom,
                   const Coefficients& k) {
  constexpr int kBlock = 48;
  const int n = bottom - top;
  const int blocks = (lastByte - firstByte + kBlock - 1) / kBlock;
  ParallelRows(0, blocks, [&](int firstBlock, int lastBlock) {
    const int total = n + k.extension;
    std::vector<float> work(static_cast<size_t>(total) * kBlock);
    float h1[kBlock], h2[kBlock], h3[kBlock];
    for (int block = firstBlock; block < lastBlock; ++block) {
      const int b0 = firstByte + block * kBlock;
      const int width = std::min(kBlock, lastByte - b0);
      auto at = [&](int row) { return data + stride * static_cast<size_t>(top + row) + b0; };
      for (int c = 0; c < width; ++c) h1[c] = h2[c] = h3[c] = at(0)[c];
      for (int i = 0; i < total; ++i) {
        const uint8_t* src = at(std::min(i, n - 1));
        float* w = work.data() + static_cast<size_t>(i) * kBlock;
        for (int c = 0; c < width; ++c) {
          const float v = k.B * src[c] + (k.b1 * h1[c] + k.b2 * h2[c] + k.b3 * h3[c]) / k.b0;
          w[c] = v;
          h3[c] = h2[c]; h2[c] = h1[c]; h1[c] = v;
        }
      }
      const float* last = work.data() + static_cast<size_t>(total - 1) * kBlock;
      for (int c = 0; c < width; ++c) h1[c] = h2[c] = h3[c] = last[c];
      for (int i = total - 1; i >= 0; --i) {
        const float* w = work.data() + static_cast<size_t>(i) * kBlock;
        float out[kBlock];
        for (int c = 0; c < width; ++c) {
          const float v = k.B * w[c] + (k.b1 * h1[c] + k.b2 * h2[c] + k.b3 * h3[c]) / k.b0;
          out[c] = v;
          h3[c] = h2[c]; h2[c] = h1[c]; h1[c] = v;
        }
        if (i < n) RoundToBytes(out, width, at(i));
      }
    }
  }, 1);
}

}  // namespace

void GaussianBlur(uint8_t* data, size_t stride, int channels, const Rect& rect, double sigma) {
  if (!(sigma > 0) || rect.Width() <= 0 || rect.Height() <= 0) return;
  const Coefficients k = MakeCoefficients(sigma);
  FilterColumns(data, stride, rect.left * channels, rect.right * channels, rect.top, rect.bottom, k);
  FilterRows(data, stride, channels, static_cast<size_t>(rect.left * channels), rect.Width(), rect.top, rect.bottom, k);
}

void GaussianBlur(Bitmap& bitmap, const Rect& rect, double sigma) {
  GaussianBlur(bitmap.Data(), bitmap.Stride(), 3, rect, sigma);
}

void GaussianBlur(Plane8& plane, const Rect& rect, double sigma) {
  GaussianBlur(plane.values.data(), static_cast<size_t>(plane.width), 1, rect, sigma);
}

}  // namespace kv
