#include "engine/GaussBlur.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/FastRound.h"
#include "base/Parallel.h"
#include "engine/BlurLanes.h"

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

BlurTerms TermsOf(const Coefficients& k) { return {k.b0, k.b1, k.b2, k.b3, k.B}; }

}  // namespace

// Rows in blocks: every (row, channel) of a block is one lane with its own recursion, so that the
// independent lanes fill the vector units while each lane computes exactly the operations of a
// single line in the same order. A block's samples are kBlurLanes floats apart whatever its
// number of lanes; unused lanes hold finite leftovers. The lanes never mix, so neither the cut
// into blocks nor the place of a row in its block changes a byte.
GaussianRowBlur::GaussianRowBlur(int width, int channels, double sigma)
    : width_(width), channels_(channels), rowsPerBlock_(std::max(1, kBlurLanes / channels)) {
  const Coefficients k = MakeCoefficients(sigma);
  terms_ = TermsOf(k);
  total_ = width + k.extension;
  buffer_.resize(static_cast<size_t>(total_) * kBlurLanes + 4);
  line_.resize(static_cast<size_t>(width) * static_cast<size_t>(channels));
  tail_.resize(kBlurLanes);
}

void GaussianRowBlur::Rows(const uint8_t* in, size_t inStride, uint8_t* out, size_t outStride, int count) {
  for (int y0 = 0; y0 < count; y0 += rowsPerBlock_)
    Block(in + inStride * static_cast<size_t>(y0), inStride, out + outStride * static_cast<size_t>(y0), outStride,
          std::min(rowsPerBlock_, count - y0));
}

void GaussianRowBlur::Block(const uint8_t* in, size_t inStride, uint8_t* out, size_t outStride, int rows) {
  if (BlurByteRows(in, inStride, out, outStride, channels_, rows, width_, total_, buffer_.data(), terms_)) return;
  constexpr size_t kLanes = kBlurLanes;
  const int n = width_, channels = channels_;
  float* b = buffer_.data();
  auto laneOf = [&](int r, int c) { return static_cast<size_t>(c * rows + r); };
  for (int i = 0; i < n; ++i) {
    float* sample = b + static_cast<size_t>(i) * kLanes;
    for (int r = 0; r < rows; ++r) {
      const uint8_t* px = in + inStride * static_cast<size_t>(r) + static_cast<size_t>(i * channels);
      for (int c = 0; c < channels; ++c) sample[laneOf(r, c)] = px[c];
    }
  }
  // The samples past the end repeat the last one, so that the backward pass starts settled.
  std::copy_n(b + static_cast<size_t>(n - 1) * kLanes, kLanes, tail_.data());
  RecurseLanes(b, n, total_, tail_.data(), terms_);
  for (int r = 0; r < rows; ++r) {
    float* line = line_.data();
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < channels; ++c) line[i * channels + c] = b[static_cast<size_t>(i) * kLanes + laneOf(r, c)];
    RoundToBytes(line, n * channels, out + outStride * static_cast<size_t>(r));
  }
}

namespace {

void FilterRows(uint8_t* data, size_t stride, int channels, size_t firstByte, int n, int top, int bottom, double sigma) {
  const int rowsPerBlock = std::max(1, kBlurLanes / channels);
  ParallelChunks(top, bottom, rowsPerBlock, [&](ChunkSource& blocks) {
    GaussianRowBlur blur(n, channels, sigma);
    for (int y0, yEnd; blocks.Next(y0, yEnd);) {
      uint8_t* block = data + stride * static_cast<size_t>(y0) + firstByte;
      blur.Rows(block, stride, block, stride, yEnd - y0);
    }
  });
}

// Columns in blocks of neighbouring byte columns, so that each row read touches one cache line:
// whole blocks of kBlurLanes in vectors, the rest one byte column per lane. The n rows of `bytes`
// bytes are read from `source` and written to `out` (which may be `source`).
void FilterColumns(const uint8_t* source, size_t sourceStride, uint8_t* out, size_t outStride, int bytes, int n,
                   const Coefficients& k) {
  constexpr int kBlock = kBlurLanes;
  const int blocks = (bytes + kBlock - 1) / kBlock;
  // Neighbouring blocks share a cache line in every row (a block is one and a half lines): given
  // to different threads at the same time, the line would pass back and forth between the cores
  // at each row. A thread therefore takes a few neighbouring blocks at once, while the chunks
  // stay small enough that a thread held up by another program leaves its share to the others.
  const int chunk = std::clamp(blocks / (4 * ThreadCount()), 1, 8);
  ParallelChunks(0, blocks, chunk, [&](ChunkSource& blockSource) {
    const int total = n + k.extension;
    std::vector<float> work(static_cast<size_t>(total) * kBlock);
    float h1[kBlock], h2[kBlock], h3[kBlock];
    for (int firstBlock, lastBlock; blockSource.Next(firstBlock, lastBlock);)
      for (int block = firstBlock; block < lastBlock; ++block) {
        const int b0 = block * kBlock;
        const int width = std::min(kBlock, bytes - b0);
        auto at = [&](int row) { return source + sourceStride * static_cast<size_t>(row) + b0; };
        auto to = [&](int row) { return out + outStride * static_cast<size_t>(row) + b0; };
        if (width == kBlock) {
          BlurByteColumns(at(0), sourceStride, to(0), outStride, n, total, work.data(), TermsOf(k));
          continue;
        }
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
          float result[kBlock];
          for (int c = 0; c < width; ++c) {
            const float v = k.B * w[c] + (k.b1 * h1[c] + k.b2 * h2[c] + k.b3 * h3[c]) / k.b0;
            result[c] = v;
            h3[c] = h2[c]; h2[c] = h1[c]; h1[c] = v;
          }
          if (i < n) RoundToBytes(result, width, to(i));
        }
      }
  });
}

}  // namespace

void GaussianBlur(uint8_t* data, size_t stride, int channels, const Rect& rect, double sigma) {
  if (!(sigma > 0) || rect.Width() <= 0 || rect.Height() <= 0) return;
  const Coefficients k = MakeCoefficients(sigma);
  uint8_t* first = data + stride * static_cast<size_t>(rect.top) + static_cast<size_t>(rect.left * channels);
  FilterColumns(first, stride, first, stride, rect.Width() * channels, rect.Height(), k);
  FilterRows(data, stride, channels, static_cast<size_t>(rect.left * channels), rect.Width(), rect.top, rect.bottom, sigma);
}

void GaussianBlur(Bitmap& bitmap, const Rect& rect, double sigma) {
  GaussianBlur(bitmap.Data(), bitmap.Stride(), 3, rect, sigma);
}

void GaussianBlur(Plane8& plane, const Rect& rect, double sigma) {
  GaussianBlur(plane.values.data(), static_cast<size_t>(plane.width), 1, rect, sigma);
}

Bitmap GaussianBlurredColumns(const Bitmap& source, const Rect& part, double sigma) {
  Bitmap out = Bitmap::ForOverwrite(part.Width(), part.Height());  // every byte is written below
  if (out.Empty()) return out;
  const uint8_t* first = source.Row(part.top) + 3 * static_cast<size_t>(part.left);
  if (!(sigma > 0)) {
    for (int y = 0; y < out.Height(); ++y) std::copy_n(first + source.Stride() * static_cast<size_t>(y), 3 * static_cast<size_t>(out.Width()), out.Row(y));
    return out;
  }
  FilterColumns(first, source.Stride(), out.Data(), out.Stride(), 3 * out.Width(), out.Height(), MakeCoefficients(sigma));
  return out;
}

Bitmap GaussianBlurred(const Bitmap& source, const Rect& part, double sigma) {
  Bitmap out = GaussianBlurredColumns(source, part, sigma);
  if (!out.Empty() && sigma > 0) FilterRows(out.Data(), out.Stride(), 3, 0, out.Width(), 0, out.Height(), sigma);
  return out;
}

}  // namespace kv
