#include "engine/Grain.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "base/FastRound.h"
#include "base/Parallel.h"
#include "engine/GrainRows.h"

namespace kv {

Plane8 MakeGrainTile(double sigma) {
  const int n = kGrainTileSize;
  const int r = static_cast<int>(std::trunc(2.5 * sigma + 0.999));
  const int c = r < 3 ? 2 : r;
  const int N = n + 2 * c;
  std::vector<float> noise(static_cast<size_t>(N) * N);
  auto at = [&](int x, int y) -> float& { return noise[static_cast<size_t>(y) * N + x]; };
  // Standard normal numbers from the polar method, pairs in neighbouring positions of the rows.
  GrainRandom random(0x386ba391u);
  bool havePending = false;
  float pending = 0;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      if (havePending) {
        at(x + c, y + c) = pending;
        havePending = false;
        continue;
      }
      double u, v, s;
      do {
        u = 2 * random.Next() - 1;
        v = 2 * random.Next() - 1;
        s = u * u + v * v;
      } while (s >= 1 || s == 0);
      const double f = std::sqrt(-2 * std::log(s) / s);
      at(x + c, y + c) = static_cast<float>(u * f);
      pending = static_cast<float>(v * f);
      havePending = true;
    }
  // Periodic: the margins repeat the opposite side, columns first, then rows.
  for (int y = c; y < c + n; ++y)
    for (int k = 0; k < c; ++k) {
      at(k, y) = at(k + n, y);
      at(c + n + k, y) = at(c + k, y);
    }
  for (int k = 0; k < c; ++k)
    for (int x = 0; x < N; ++x) {
      at(x, k) = at(x, k + n);
      at(x, c + n + k) = at(x, c + k);
    }
  // The Gaussian kernel is separable: rows, then columns, with normalised 1-D weights.
  std::vector<double> w(static_cast<size_t>(2 * r + 1), 1.0);
  if (r >= 1) {
    double sum = 0;
    for (int k = -r; k <= r; ++k) sum += w[static_cast<size_t>(k + r)] = std::exp(-double(k) * k / (2 * sigma * sigma));
    for (double& x : w) x /= sum;
  }
  // Each value is its own sum, so rows may be shared out among the threads. s[x] is the sum over
  // k of w[k] * row(k)[x], its terms added in the order of k; the sums of a row advance
  // together, term by term, in vector lanes.
  auto sumTaps = [&](double* s, auto row) {
    std::fill_n(s, n, 0.0);
    for (int k = -r; k <= r; ++k) AddWeightedRow(row(k), w[static_cast<size_t>(k + r)], static_cast<size_t>(n), s);
  };
  std::vector<double> across(static_cast<size_t>(n) * N);  // [y of N][x of n]
  ParallelRows(0, N, [&](int first, int last) {
    for (int y = first; y < last; ++y)
      sumTaps(across.data() + static_cast<size_t>(y) * n, [&](int k) { return &at(c + k, y); });
  });
  Plane8 tile(n, n);
  ParallelRows(0, n, [&](int first, int last) {
    std::vector<double> sums(static_cast<size_t>(n));
    for (int y = first; y < last; ++y) {
      sumTaps(sums.data(), [&](int k) { return across.data() + static_cast<size_t>(y + c + k) * n; });
      TileBytesRow(sums.data(), 115 * sigma, static_cast<size_t>(n), tile.Row(y));
    }
  });
  return tile;
}

namespace {

// Area-weighted reduction of the square tile to m x m: each source cell spreads over the one or
// two destination cells it overlaps. The pattern stays tileable because m divides the period.
Plane8 ShrinkTile(const Plane8& tile, int m) {
  const int n = tile.width;
  struct Part { int cell; double share; };
  std::vector<std::array<Part, 2>> parts(static_cast<size_t>(n));
  const double step = double(m) / n;  // width of a source cell in destination cells
  for (int i = 0; i < n; ++i) {
    const double a = i * step, b = (i + 1) * step;
    const int first = std::min(m - 1, static_cast<int>(std::floor(a)));
    const double split = std::min(b, first + 1.0);
    parts[static_cast<size_t>(i)] = {Part{first, (split - a) / step},
                                     Part{std::min(m - 1, first + 1), (b - split) / step}};
  }
  std::vector<double> sum(static_cast<size_t>(m) * m, 0.0), weight(sum.size(), 0.0);
  for (int y = 0; y < n; ++y)
    for (const Part& py : parts[static_cast<size_t>(y)])
      for (int x = 0; x < n; ++x)
        for (const Part& px : parts[static_cast<size_t>(x)]) {
          const double w = py.share * px.share;
          if (w <= 0) continue;
          const size_t k = static_cast<size_t>(py.cell) * m + px.cell;
          sum[k] += w * tile.At(x, y);
          weight[k] += w;
        }
  Plane8 out(m, m);
  for (size_t k = 0; k < sum.size(); ++k)
    out.values[k] = static_cast<uint8_t>(std::clamp(std::nearbyint(weight[k] > 0 ? sum[k] / weight[k] : 127.0), 0.0, 255.0));
  return out;
}

// The tile's row t repeated across the noise row from tile column tx on, less the middle grey:
// one period is converted, the rest are copies of it.
void NoiseRow(const uint8_t* t, int tw, int tx, std::vector<float>& noise) {
  const size_t n = noise.size(), period = std::min(n, static_cast<size_t>(tw));
  const size_t head = std::min(period, static_cast<size_t>(tw - tx));
  for (size_t x = 0; x < head; ++x) noise[x] = float(t[static_cast<size_t>(tx) + x]) - 127.0f;
  for (size_t x = head; x < period; ++x) noise[x] = float(t[x - head]) - 127.0f;
  for (size_t x = period; x < n; x += period) std::copy_n(noise.begin(), std::min(period, n - x), noise.begin() + static_cast<std::ptrdiff_t>(x));
}

}  // namespace

GrainGeometry GrainGeometryFor(double noiseRad, double noiseScale, int width, int height) {
  double b = noiseRad * noiseScale * std::sqrt(double(width) * width + double(height) * height) / 10000.0;
  double q = 1;
  if (b < 0.7) {
    q = b / 0.8;
    b = 0.8;
  }
  q = std::trunc(kGrainTileSize * q) / kGrainTileSize;
  return {b, q};
}

bool PrepareGrainTile(double strength, double noiseRad, double noiseScale, int width, int height, GrainTile& cache) {
  if (!(strength > 0) || !(noiseRad > 0) || !(noiseScale > 0) || width <= 0 || height <= 0) return false;
  const GrainGeometry g = GrainGeometryFor(noiseRad, noiseScale, width, height);
  if (!cache.Empty() && cache.radius == g.radius && cache.scale == g.scale) return false;
  Plane8 tile = MakeGrainTile(g.radius);
  if (g.scale < 1) tile = ShrinkTile(tile, std::max(1, static_cast<int>(std::trunc(kGrainTileSize * g.scale))));
  cache = GrainTile{std::move(tile), g.radius, g.scale};
  return true;
}

// Rows a thread of AddGrainTo takes at a time.
constexpr int kGrainChunk = 16;

bool AddGrainTo(Bitmap& bitmap, const Rect& rect, double strength, double noiseRad, double noiseScale,
                GrainTile& cache) {
  if (!(strength > 0) || !(noiseRad > 0) || !(noiseScale > 0) || bitmap.Empty()) return false;
  const bool built = PrepareGrainTile(strength, noiseRad, noiseScale, bitmap.Width(), bitmap.Height(), cache);
  std::array<float, 256> weight{};
  for (int v = 0; v < 256; ++v)
    weight[static_cast<size_t>(v)] = static_cast<float>(std::exp(-(v - 110.0) * (v - 110.0) / 14400.0) * strength / 127.0 *
                                                        std::sqrt(v / 128.0));
  const Rect r{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, bitmap.Width()),
               std::min(rect.bottom, bitmap.Height())};
  if (r.Width() <= 0 || r.Height() <= 0) return built;
  const Plane8& tile = cache.tile;
  const int tw = tile.width, th = tile.height;
  // Small chunks handed out as the threads ask: a thread sharing its core with the decoder or
  // the encoder of a save takes fewer.
  ParallelChunks(r.top, r.bottom, kGrainChunk, [&](ChunkSource& chunks) {
    std::vector<float> noise(static_cast<size_t>(r.Width()));
    for (int first, last; chunks.Next(first, last);) {
      for (int y = first; y < last; ++y) {
        const uint8_t* t = tile.Row(y % th);
        NoiseRow(t, tw, r.left % tw, noise);
        // Whole vectors first; the last few pixels one by one, by the same formulas.
        const int done = static_cast<int>(
            AddGrainToRow(bitmap.Row(y) + 3 * r.left, noise.data(), weight.data(), static_cast<size_t>(r.Width())));
        uint8_t* px = bitmap.Row(y) + 3 * (r.left + done);
        int tx = (r.left + done) % tw;
        for (int x = r.left + done; x < r.right; ++x, px += 3) {
          const float B = px[0], G = px[1], R = px[2];
          const float Y = 0.299f * R + 0.587f * G + 0.114f * B;
          const float cb = -0.168736f * R - 0.331264f * G + 0.5f * B;
          const float cr = 0.5f * R - 0.418688f * G - 0.081312f * B;
          const float yNew = Y + weight[static_cast<size_t>(RoundFloat(Y))] * (float(t[tx]) - 127.0f);
          const float k = yNew <= 0 ? 0.0f : Y > 0 ? std::sqrt(yNew / Y) : 1.0f;
          px[2] = RoundToByte(yNew + 1.402f * cr * k);
          px[1] = RoundToByte(yNew - (0.344136f * cb + 0.714136f * cr) * k);
          px[0] = RoundToByte(yNew + 1.772f * cb * k);
          if (++tx == tw) tx = 0;
        }
      }
    }
  });
  return built;
}

}  // namespace kv
