#include "geometry/Resample.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "base/Parallel.h"
#include "geometry/AreaRows.h"

namespace kv {
namespace {

uint8_t ClampRound(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint8_t>(std::nearbyint(v));  // default rounding mode: halves to even
}

// ---- cubic weights ----

std::vector<CubicCell> BuildCubicTable() {
  std::vector<CubicCell> table(kCubicSteps * kCubicSteps);
  for (int i = 0; i < kCubicSteps; ++i) {
    const float a = static_cast<float>(i) / 64.0f + 1.0f / 128.0f;
    const float rowDist2[4] = {(a + 1) * (a + 1), a * a, (1 - a) * (1 - a), (2 - a) * (2 - a)};
    for (int j = 0; j < kCubicSteps; ++j) {
      const float e = static_cast<float>(j) / 64.0f + 1.0f / 128.0f;
      const float colDist2[4] = {(e + 1) * (e + 1), e * e, (1 - e) * (1 - e), (2 - e) * (2 - e)};
      CubicCell& cell = table[static_cast<size_t>(i * kCubicSteps + j)];
      float sum = 0.0f;
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
          const float w = CubicKernel(std::sqrt(rowDist2[r] + colDist2[c]));
          cell[static_cast<size_t>(1 + r * 4 + c)] = w;
          sum += w;
        }
      cell[0] = sum;
    }
  }
  return table;
}

// ---- area reduction ----

using Span = AreaSpan;

std::vector<Span> AreaSpans(int srcCount, int dstCount) {
  std::vector<Span> spans(static_cast<size_t>(srcCount));
  const double f = static_cast<double>(dstCount) / srcCount;
  int n = 0;  // destination lines completed so far
  for (int c = 0; c < srcCount; ++c) {
    const double pos = f * (c + 1);
    Span s{std::min(n, dstCount - 1), 1.0f, 0.0f};
    if (pos >= n + 1 - 1e-9) {
      const double part = std::clamp(1.0 - (pos - n - 1) / f, 0.0, 1.0);
      s.weightFirst = static_cast<float>(part);
      s.weightNext = n + 1 < dstCount ? static_cast<float>(1.0 - part) : 0.0f;
      ++n;
    }
    spans[static_cast<size_t>(c)] = s;
  }
  return spans;
}

// Source rows' squared values summed into the destination columns, N rows side by side: their
// sums are independent chains of additions, which the processor overlaps. Columns that lie
// wholly inside one destination column (most of them when reducing strongly) need no multiply.
template <int N>
void AccumulateRows(const uint8_t* const (&source)[N], int width, const std::vector<Span>& columns,
                    const float* squares, float* const (&row)[N], size_t rowSize) {
  for (int k = 0; k < N; ++k) std::fill(row[k], row[k] + rowSize, 0.0f);
  // The sums of the current destination column stay in registers until the column changes;
  // adding straight into memory would chain every pixel on the previous store. The additions
  // of each row happen in the same order either way.
  int current = columns.empty() ? 0 : columns[0].first;
  float a[N][3] = {};
  for (int x = 0; x < width; ++x) {
    const Span& s = columns[static_cast<size_t>(x)];
    if (s.first != current) {
      for (int k = 0; k < N; ++k) {
        float* done = row[k] + static_cast<size_t>(current) * 3;
        const float* carried = row[k] + static_cast<size_t>(s.first) * 3;
        for (int c = 0; c < 3; ++c) {
          done[c] = a[k][c];
          a[k][c] = carried[c];
        }
      }
      current = s.first;
    }
    if (s.weightNext == 0 && s.weightFirst == 1.0f) {
      for (int k = 0; k < N; ++k) {
        const uint8_t* p = source[k] + 3 * static_cast<size_t>(x);
        for (int c = 0; c < 3; ++c) a[k][c] += squares[p[c]];
      }
      continue;
    }
    for (int k = 0; k < N; ++k) {
      const uint8_t* p = source[k] + 3 * static_cast<size_t>(x);
      for (int c = 0; c < 3; ++c) a[k][c] += squares[p[c]] * s.weightFirst;
      if (s.weightNext > 0) {
        float* next = row[k] + static_cast<size_t>(current + 1) * 3;
        for (int c = 0; c < 3; ++c) next[c] += squares[p[c]] * s.weightNext;
      }
    }
  }
  if (width > 0)
    for (int k = 0; k < N; ++k)
      for (int c = 0; c < 3; ++c) row[k][static_cast<size_t>(current) * 3 + static_cast<size_t>(c)] = a[k][c];
}

void AccumulateRow(const uint8_t* p, int width, const std::vector<Span>& columns, const float* squares,
                   std::vector<float>& row) {
  const uint8_t* const source[1] = {p};
  float* const rows[1] = {row.data()};
  AccumulateRows<1>(source, width, columns, squares, rows, row.size());
}

// Per destination row, the source rows that reach it and with what weight.
std::vector<std::vector<std::pair<int, float>>> RowContributions(const std::vector<Span>& rows,
                                                                 int dstHeight) {
  std::vector<std::vector<std::pair<int, float>>> byDest(static_cast<size_t>(dstHeight));
  for (size_t r = 0; r < rows.size(); ++r) {
    const Span& s = rows[r];
    if (s.weightFirst > 0) byDest[static_cast<size_t>(s.first)].emplace_back(static_cast<int>(r), s.weightFirst);
    if (s.weightNext > 0) byDest[static_cast<size_t>(s.first + 1)].emplace_back(static_cast<int>(r), s.weightNext);
  }
  return byDest;
}

// ---- Lanczos ----

constexpr int kLanczosHalf = 1024;

const std::vector<float>& LanczosTable() {
  static const std::vector<float> table = [] {
    std::vector<float> t(2 * kLanczosHalf + 1);
    for (int k = -kLanczosHalf; k <= kLanczosHalf; ++k) {
      const double x = k * 3.0 / 1024.0;
      double v = 1.0;
      if (k != 0) {
        const double px = std::numbers::pi * x;
        v = std::abs(x) < 3.0 ? std::sin(px) * std::sin(px / 3.0) / (px * px / 3.0) : 0.0;
      }
      t[static_cast<size_t>(k + kLanczosHalf)] = static_cast<float>(v);
    }
    return t;
  }();
  return table;
}

// The six source indices and kernel weights of one destination position.
struct Taps {
  int index[6];
  float weight[6];
};

Taps LanczosTaps(double position, int srcCount) {
  const auto& table = LanczosTable();
  const int base = static_cast<int>(std::floor(position));
  const double fraction = position - base;
  Taps t{};
  for (int k = -2; k <= 3; ++k) {
    const int entry = static_cast<int>(std::nearbyint((fraction - k) * (1024.0 / 3.0))) + kLanczosHalf;
    t.weight[k + 2] = table[static_cast<size_t>(std::clamp(entry, 0, 2 * kLanczosHalf))];
    t.index[k + 2] = std::clamp(base + k, 0, srcCount - 1);
  }
  return t;
}

// Step factors shrunk until the last sample lies inside the source. A side of one pixel has
// no inside to reach: it samples its only pixel.
void LanczosSteps(const Bitmap& src, const Bitmap& dst, double& sx, double& sy) {
  sx = static_cast<double>(src.Width()) / dst.Width();
  sy = static_cast<double>(src.Height()) / dst.Height();
  auto fitsX = [&] { return src.Width() < 2 || src.Width() - dst.Width() * sx > 1; };
  auto fitsY = [&] { return src.Height() < 2 || src.Height() - dst.Height() * sy > 1; };
  while (!(fitsX() && fitsY())) {
    sx *= 0.9998;
    sy *= 0.9998;
  }
  if (src.Width() < 2) sx = 0;
  if (src.Height() < 2) sy = 0;
}

}  // namespace

float CubicKernel(float t) {
  if (t <= 1.0f) return 1.7f * t * t * t - 2.7f * t * t + 1.0f;
  if (t < 2.0f) return -0.3f * t * t * t + 1.5f * t * t - 2.4f * t + 1.2f;
  return 0.0f;
}

const CubicCell& CubicWeights(int fy, int fx) {
  static const std::vector<CubicCell> table = BuildCubicTable();
  return table[static_cast<size_t>(fy * kCubicSteps + fx)];
}

std::optional<Bitmap::Rgb> InterpolateCubic(const Bitmap& src, float x, float y) {
  if (!(std::isfinite(x) && std::isfinite(y))) return std::nullopt;
  if (std::abs(x) > 1e9f || std::abs(y) > 1e9f) return std::nullopt;
  const int xi = static_cast<int>(x), yi = static_cast<int>(y);
  if (!(0 < xi && xi < src.Width() - 3 && 0 < yi && yi < src.Height() - 3)) return std::nullopt;
  const int fy = std::min(kCubicSteps - 1, static_cast<int>((y - yi) * kCubicSteps));
  const int fx = std::min(kCubicSteps - 1, static_cast<int>((x - xi) * kCubicSteps));
  const CubicCell& cell = CubicWeights(fy, fx);
  float sum[3] = {0, 0, 0};
  for (int r = 0; r < 4; ++r) {
    const uint8_t* p = src.Row(yi - 1 + r) + 3 * (xi - 1);
    for (int c = 0; c < 4; ++c, p += 3) {
      const float w = cell[static_cast<size_t>(1 + r * 4 + c)];
      sum[0] += w * p[0];
      sum[1] += w * p[1];
      sum[2] += w * p[2];
    }
  }
  return Bitmap::Rgb{ClampRound(sum[2] / cell[0]), ClampRound(sum[1] / cell[0]), ClampRound(sum[0] / cell[0])};
}

namespace {

float AreaFactor(int dw, int dh, int sw, int sh) {
  return static_cast<float>(static_cast<double>(dw) / sw * (static_cast<double>(dh) / sh));
}

std::array<float, 256> Squares() {
  std::array<float, 256> squares;
  for (int v = 0; v < 256; ++v) squares[static_cast<size_t>(v)] = static_cast<float>(v * v);
  return squares;
}

// sums += w * row, value by value.
void AddWeighted(std::vector<float>& sums, const std::vector<float>& row, float w) {
  for (size_t i = 0; i < sums.size(); ++i) sums[i] += w * row[i];
}

// Pointers to the rows of `rows`, as the lane accumulation takes them.
std::array<float*, kAreaLaneRows> LanePointers(std::vector<std::vector<float>>& rows) {
  std::array<float*, kAreaLaneRows> lanes{};
  for (size_t k = 0; k < lanes.size(); ++k) lanes[k] = rows[k].data();
  return lanes;
}

// A destination row from its sums of squares.
void StoreRoots(const std::vector<float>& sums, uint8_t* out) { StoreAreaRoots(sums.data(), sums.size(), out); }

}  // namespace

void ReduceArea(Bitmap& dst, const Bitmap& src) {
  if (dst.Empty() || src.Empty()) return;
  const int dw = dst.Width(), dh = dst.Height(), sw = src.Width();
  const float area = AreaFactor(dw, dh, sw, src.Height());
  const auto columns = AreaSpans(sw, dw);
  const auto rowsByDest = RowContributions(AreaSpans(src.Height(), dh), dh);
  const std::array<float, 256> squaresTable = Squares();
  const float* squares = squaresTable.data();

  ParallelRows(0, dh, [&](int first, int last) {
    std::vector<float> sums(static_cast<size_t>(dw) * 3);
    // The source rows are summed in batches as the destination rows come to them, a vector's
    // lanes' worth at a time where that many are needed; a source row on the border of two
    // destination rows is summed once.
    std::vector<std::vector<float>> batch(kAreaLaneRows, std::vector<float>(sums.size()));
    const auto lanes = LanePointers(batch);
    const int lastNeeded = rowsByDest[static_cast<size_t>(last - 1)].empty()
                               ? -1
                               : rowsByDest[static_cast<size_t>(last - 1)].back().first;
    int batchFirst = 0, batchCount = 0;
    auto rowOf = [&](int r) -> const std::vector<float>& {
      if (r < batchFirst || r >= batchFirst + batchCount) {
        batchFirst = r;
        batchCount = std::clamp(lastNeeded - r + 1, 1, kAreaLaneRows);
        if (batchCount == kAreaLaneRows && sw >= 2) {
          AccumulateLaneRows(src.Row(r), src.Stride(), sw, columns.data(), dw, lanes.data());
        } else {
          for (int k = 0; k < batchCount; ++k) AccumulateRow(src.Row(r + k), sw, columns, squares, batch[static_cast<size_t>(k)]);
        }
      }
      return batch[static_cast<size_t>(r - batchFirst)];
    };
    for (int y = first; y < last; ++y) {
      std::fill(sums.begin(), sums.end(), 0.0f);
      for (const auto& [sourceRow, rowWeight] : rowsByDest[static_cast<size_t>(y)]) {
        AddWeighted(sums, rowOf(sourceRow), rowWeight * area);
      }
      StoreRoots(sums, dst.Row(y));
    }
  }, 4);
}

AreaReducer::AreaReducer(Bitmap& dst, int srcWidth, int srcHeight)
    : dst_(dst),
      columns_(AreaSpans(srcWidth, dst.Width())),
      rows_(AreaSpans(srcHeight, dst.Height())),
      squares_(Squares()),
      area_(AreaFactor(dst.Width(), dst.Height(), srcWidth, srcHeight)),
      srcWidth_(srcWidth),
      srcHeight_(srcHeight),
      row_(static_cast<size_t>(dst.Width()) * 3),
      nextRow_(row_.size()),
      sums_{std::vector<float>(row_.size(), 0.0f), std::vector<float>(row_.size(), 0.0f)},
      laneRows_(kAreaLaneRows, std::vector<float>(row_.size())) {}

void AreaReducer::Take(const Bitmap& src, int rows) {
  rows = std::min(rows, srcHeight_);
  const int dh = dst_.Height();
  // Row r adds to destination rows first and first + 1 only, and `first` never falls, so every
  // destination row before `first` is complete: two sums are open at a time, as ReduceArea adds
  // a destination row's source rows in the same order.
  auto addRow = [&](int r, const std::vector<float>& row) {
    const Span& s = rows_[static_cast<size_t>(r)];
    while (stored_ < s.first) StoreNext();
    if (s.weightFirst > 0) AddWeighted(sums_[static_cast<size_t>(s.first - stored_)], row, s.weightFirst * area_);
    if (s.weightNext > 0 && s.first + 1 < dh) AddWeighted(sums_[static_cast<size_t>(s.first + 1 - stored_)], row, s.weightNext * area_);
  };
  // Many rows at a time in vector lanes where they have come, then two side by side.
  if (srcWidth_ >= 2) {
    const auto lanes = LanePointers(laneRows_);
    for (; taken_ + kAreaLaneRows <= rows; taken_ += kAreaLaneRows) {
      AccumulateLaneRows(src.Row(taken_), src.Stride(), srcWidth_, columns_.data(), dst_.Width(), lanes.data());
      for (int k = 0; k < kAreaLaneRows; ++k) addRow(taken_ + k, laneRows_[static_cast<size_t>(k)]);
    }
  }
  // Two rows at a time where two have come: their sums are summed side by side.
  for (; taken_ + 1 < rows; taken_ += 2) {
    const uint8_t* const source[2] = {src.Row(taken_), src.Row(taken_ + 1)};
    float* const sums[2] = {row_.data(), nextRow_.data()};
    AccumulateRows<2>(source, srcWidth_, columns_, squares_.data(), sums, row_.size());
    addRow(taken_, row_);
    addRow(taken_ + 1, nextRow_);
  }
  for (; taken_ < rows; ++taken_) {
    AccumulateRow(src.Row(taken_), srcWidth_, columns_, squares_.data(), row_);
    addRow(taken_, row_);
  }
  if (taken_ == srcHeight_)
    while (stored_ < dh) StoreNext();
}

void AreaReducer::StoreNext() {
  StoreRoots(sums_[0], dst_.Row(stored_));
  ++stored_;
  std::swap(sums_[0], sums_[1]);
  std::fill(sums_[1].begin(), sums_[1].end(), 0.0f);
}

void EnlargeLanczos(Bitmap& dst, const Bitmap& src) {
  if (dst.Empty() || src.Empty()) return;
  double sx, sy;
  LanczosSteps(src, dst, sx, sy);
  std::vector<Taps> columns(static_cast<size_t>(dst.Width()));
  for (int x = 0; x < dst.Width(); ++x) columns[static_cast<size_t>(x)] = LanczosTaps(x * sx, src.Width());

  ParallelRows(0, dst.Height(), [&](int first, int last) {
    for (int y = first; y < last; ++y) {
      const Taps rows = LanczosTaps(y * sy, src.Height());
      uint8_t* out = dst.Row(y);
      for (int x = 0; x < dst.Width(); ++x, out += 3) {
        const Taps& cols = columns[static_cast<size_t>(x)];
        float sum[3] = {0, 0, 0};
        for (int j = 0; j < 6; ++j) {
          const uint8_t* line = src.Row(rows.index[j]);
          for (int i = 0; i < 6; ++i) {
            const float w = rows.weight[j] * cols.weight[i];
            const uint8_t* p = line + 3 * cols.index[i];
            sum[0] += w * p[0]; sum[1] += w * p[1]; sum[2] += w * p[2];
          }
        }
        out[0] = ClampRound(sum[0]); out[1] = ClampRound(sum[1]); out[2] = ClampRound(sum[2]);
      }
    }
  }, 4);
}

void ResizeTo(Bitmap& bitmap, int width, int height) {
  width = std::max(1, width);
  height = std::max(1, height);
  if (bitmap.Empty() || (width == bitmap.Width() && height == bitmap.Height())) return;
  Bitmap result(width, height);
  if (width <= bitmap.Width() && height <= bitmap.Height()) ReduceArea(result, bitmap);
  else EnlargeLanczos(result, bitmap);
  bitmap = std::move(result);
}

void Resample(Bitmap& bitmap, double divisorShort, double divisorLong) {
  if (divisorShort == 1.0 && divisorLong == 1.0) return;
  if (!(divisorShort > 0 && divisorLong > 0) || bitmap.Empty()) return;
  const double d = divisorShort, c = divisorLong;
  const bool portrait = bitmap.Width() < bitmap.Height();
  const int width = static_cast<int>(std::nearbyint(bitmap.Width() / (portrait ? c * d : c)));
  const int height = static_cast<int>(std::nearbyint(bitmap.Height() / (portrait ? c : c * d)));
  Bitmap result(std::max(1, width), std::max(1, height));
  // The reducer cannot grow a side; a divisor below 1 on one side goes to the enlarger.
  if (c > 1 && result.Width() <= bitmap.Width() && result.Height() <= bitmap.Height())
    ReduceArea(result, bitmap);
  else
    EnlargeLanczos(result, bitmap);
  bitmap = std::move(result);
}

}  // namespace kv
