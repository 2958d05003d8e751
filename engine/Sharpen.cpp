/*
 * Sharpens or blurs a Bitmap of three-byte pixels in place. UnsharpStream keeps a ring of luma
 * rows and sharpens rows from the top as Advance is called with growing row counts; UnsharpMask
 * drives it over the whole picture in one call. DiscBlurDirect averages over a disc in linear
 * light, using per-row prefix sums. DiscBlur, for large radii, first reduces the picture through
 * squared values, blurs it, and enlarges it again. SharpenPicture chooses between these by
 * strength and radius.
 */
#include "engine/Sharpen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "base/FastRound.h"
#include "base/Parallel.h"
#include "engine/GaussBlur.h"
#include "engine/SharpenRows.h"
#include "engine/SmoothRows.h"

namespace kv {

namespace {
// Taps on each side of the unsharp mask's kernel.
int UnsharpTaps(float sigma) { return static_cast<int>(std::lrint(1.4 * sigma + 1.2)); }
}  // namespace

// Returns 2n + 1 Gaussian weights normalised to sum to 1. For example, sigma 1 gives n =
// lrint(2.6) = 3, which is seven weights.
std::vector<float> UnsharpKernel(float sigma) {
  const int n = UnsharpTaps(sigma);
  std::vector<double> w(static_cast<size_t>(2 * n + 1));
  double sum = 0;
  for (int k = -n; k <= n; ++k) sum += w[static_cast<size_t>(k + n)] = std::exp(-double(k) * k / (2.0 * sigma * sigma));
  std::vector<float> kernel(w.size());
  for (size_t i = 0; i < w.size(); ++i) kernel[i] = static_cast<float>(w[i] / sum);
  return kernel;
}

namespace {
// Rows of luma taken per step; the ring holds a step and the kernel's reach on both sides.
constexpr int kUnsharpStep = 64;
// Rows a thread of a step takes at a time.
constexpr int kUnsharpChunk = 8;
}  // namespace

// If amount or sigma is not positive (NaN included), or the bitmap is empty, kernel_ stays empty
// and Advance only counts rows. The ring is capped at the picture's height.
UnsharpStream::UnsharpStream(const Bitmap& bitmap, float amount, float sigma, int threshold)
    : amount_(amount), threshold_(static_cast<float>(threshold)), width_(bitmap.Width()), height_(bitmap.Height()) {
  if (!(amount > 0) || !(sigma > 0) || bitmap.Empty()) return;
  kernel_ = UnsharpKernel(sigma);
  n_ = static_cast<int>(kernel_.size() / 2);
  ringRows_ = std::min(height_, kUnsharpStep + 2 * n_ + 1);
  luma_.resize(static_cast<size_t>(width_) * static_cast<size_t>(ringRows_));
}

// Returns the same count that becomes n_ for these arguments, or 0 when nothing would be
// sharpened.
int UnsharpStream::Reach(float amount, float sigma) {
  if (!(amount > 0) || !(sigma > 0)) return 0;
  return UnsharpTaps(sigma);
}

// Returns the number of rows from the top that are finished. With an empty kernel, every requested
// row counts as finished at once.
int UnsharpStream::Advance(Bitmap& bitmap, int rows) {
  rows = std::clamp(rows, 0, height_);
  if (kernel_.empty()) return sharpRows_ = std::max(sharpRows_, rows);
  // In steps, so that the luma of a row is overwritten in the ring only after every row that
  // reaches it is sharpened: the oldest row still needed is sharpRows_ - n.
  while (lumaRows_ < rows) Step(bitmap, std::min(rows, lumaRows_ + kUnsharpStep));
  return sharpRows_;
}

void UnsharpStream::Step(Bitmap& bitmap, int rows) {
  const int W = width_, H = height_, n = n_;
  // y % ringRows_ maps a picture row to its ring slot, so a row's luma lives in the ring only
  // until it is overwritten by the row ringRows_ further down.
  auto lumaRow = [&](int y) { return luma_.data() + static_cast<size_t>(y % ringRows_) * static_cast<size_t>(W); };
  // The blur always reads unsharpened luma: each row's luma is taken before the row is sharpened.
  // Both passes in small chunks handed out as the threads ask: a thread sharing its core with
  // the decoder or the encoder of a save takes fewer.
  ParallelChunks(lumaRows_, rows, kUnsharpChunk, [&](ChunkSource& chunks) {
    for (int first, last; chunks.Next(first, last);)
      for (int y = first; y < last; ++y) LumaRow(bitmap.Row(y), W, lumaRow(y));
  });
  lumaRows_ = rows;
  // A row within n of the luma frontier still reads luma that has not been taken yet, so it waits
  // unless every row has been read. For example, with H = 100, n = 4 and rows = 64, rows up to 60
  // are sharpened.
  const int target = rows == H ? H : std::max(sharpRows_, rows - n);
  const float T = threshold_, amount = amount_;
  const int taps = 2 * n + 1;
  ParallelChunks(sharpRows_, target, kUnsharpChunk, [&](ChunkSource& chunks) {
    std::vector<float> column(static_cast<size_t>(W + 2 * n));
    std::vector<float> blurredRow(static_cast<size_t>(W));
    std::vector<const float*> rowsOfKernel(static_cast<size_t>(taps));
    for (int first, last; chunks.Next(first, last);) {
      for (int y = first; y < last; ++y) {
        // c is offset by n so that c[-n] through c[W - 1 + n] all lie inside column.
        float* c = column.data() + n;
        // At the top and bottom edges the kernel repeats the edge row's luma.
        for (int k = -n; k <= n; ++k) rowsOfKernel[static_cast<size_t>(k + n)] = lumaRow(std::clamp(y + k, 0, H - 1));
        SumRowsWeighted(rowsOfKernel.data(), kernel_.data(), taps, c, static_cast<size_t>(W));
        // The vertically blurred row is padded with its edge values on both sides for the
        // horizontal pass.
        for (int k = 1; k <= n; ++k) {
          c[-k] = c[0];
          c[W - 1 + k] = c[W - 1];
        }
        // The horizontal pass reads from c − n, which covers the padded range of each output
        // pixel.
        SumShiftsWeighted(c - n, kernel_.data(), taps, blurredRow.data(), static_cast<size_t>(W));
        ApplyUnsharpRow(bitmap.Row(y), lumaRow(y), blurredRow.data(), amount, T, static_cast<size_t>(W));
      }
    }
  });
  // Taking the maximum keeps sharpRows_ from ever decreasing.
  sharpRows_ = std::max(sharpRows_, target);
}

void UnsharpMask(Bitmap& bitmap, float amount, float sigma, int threshold) {
  UnsharpStream(bitmap, amount, sigma, threshold).Advance(bitmap, bitmap.Height());
}

// ---- Disc blur -------------------------------------------------------------------------------

namespace {

constexpr double kGamma = 2.2;

struct LinearTables {
  std::array<uint16_t, 256> toLinear{};
  std::vector<uint8_t> fromLinear;  // 65536 entries
  // toLinear maps a byte to 16-bit linear light with gamma 2.2, with 255 mapping to 65535.
  // fromLinear is its inverse, capped at 255.
  LinearTables() : fromLinear(65536) {
    const double top = std::pow(255.0, kGamma);
    for (int v = 0; v < 256; ++v) toLinear[static_cast<size_t>(v)] = static_cast<uint16_t>(std::lrint(std::pow(v, kGamma) * 65535.0 / top));
    for (int u = 0; u < 65536; ++u)
      fromLinear[static_cast<size_t>(u)] = static_cast<uint8_t>(std::min(255L, std::lrint(std::pow(u * top / 65535.0, 1.0 / kGamma))));
  }
};

const LinearTables& Linear() {
  // The function-local static is built once, at first use; C++ makes that initialisation
  // thread-safe.
  static const LinearTables tables;  // immutable after construction
  return tables;
}

}  // namespace

// Returns the half-width of each row of a disc. The radius is widened by up to 0.2 when r is near
// a whole number. For example, r = 2 gives A = 2.2, R = 2 and K = {0, 1, 2, 1, 0}.
std::vector<int> DiscRows(double r) {
  const int n = static_cast<int>(std::trunc(r));
  const double A = r + 0.2 * (1.0 - (r - n));
  const int R = static_cast<int>(std::trunc(A));
  std::vector<int> K(static_cast<size_t>(2 * R + 1));
  for (int y = -R; y <= R; ++y) {
    const double q = A * A - double(y) * y;
    K[static_cast<size_t>(y + R)] = q < 0 ? 0 : std::min(R, static_cast<int>(std::trunc(std::sqrt(q))));
  }
  return K;
}

void DiscBlurDirect(Bitmap& bitmap, double r) {
  if (bitmap.Empty()) return;
  const int W = bitmap.Width(), H = bitmap.Height();
  // The radius is clamped to 0 through min(W / 2 − 1, 100). For widths below 4 this makes r = 0,
  // and K = {0} then returns unchanged.
  r = std::min(std::max(0.0, std::min(r, double(W / 2 - 1))), 100.0);
  const std::vector<int> K = DiscRows(r);
  const int R = static_cast<int>(K.size() / 2);
  if (R == 0 && K[0] == 0) return;
  // count is the number of pixels in the disc, 13 for r = 2, and serves as the divisor of each
  // average.
  int64_t count = 0;
  for (int k : K) count += 2 * k + 1;
  const LinearTables& lin = Linear();
  const Bitmap source = bitmap;
  const int P = W + 2 * R + 1;  // prefix entries per channel: padded row plus the leading zero
  ParallelRows(0, H, [&](int first, int last) {
    // Ring of prefix-summed, edge-padded rows in linear light: entry [row][c][i].
    const int ring = 2 * R + 1;
    std::vector<int64_t> prefix(static_cast<size_t>(ring) * 3 * P);
    std::vector<const int64_t*> hi(static_cast<size_t>(ring)), lo(static_cast<size_t>(ring));
    // Rows above the top are negative, so the modulo is made non-negative. For example, with ring
    // = 5, row −2 goes to slot 3.
    auto slot = [&](int sourceRow) { return ((sourceRow % ring) + ring) % ring; };
    auto fill = [&](int sourceRow) {
      const uint8_t* src = source.Row(std::clamp(sourceRow, 0, H - 1));
      int64_t* base = prefix.data() + static_cast<size_t>(slot(sourceRow)) * 3 * P;
      for (int c = 0; c < 3; ++c) {
        int64_t* p = base + static_cast<size_t>(c) * P;
        p[0] = 0;
        for (int i = 0; i < W + 2 * R; ++i) {
          const int x = std::clamp(i - R, 0, W - 1);
          // p[i + 1] holds the sum of padded entries 0 through i, so the sum of any run of entries
          // is the difference of two prefix values.
          p[i + 1] = p[i] + lin.toLinear[src[3 * x + c]];
        }
      }
    };
    // Filling 2R rows ahead, then one new row per y, keeps rows y − R through y + R in the ring.
    for (int sy = first - R; sy < first + R; ++sy) fill(sy);
    for (int y = first; y < last; ++y) {
      fill(y + R);
      uint8_t* out = bitmap.Row(y);
      for (int c = 0; c < 3; ++c) {
        // The padded index of column x + j is x + j + R; row dy covers j = -K..K.
        for (int dy = -R; dy <= R; ++dy) {
          const int64_t* p = prefix.data() + (static_cast<size_t>(slot(y + dy)) * 3 + c) * P;
          const int k = K[static_cast<size_t>(dy + R)];
          // hi[x] − lo[x] is the row's sum over columns x − k through x + k.
          hi[static_cast<size_t>(dy + R)] = p + R + k + 1;
          lo[static_cast<size_t>(dy + R)] = p + R - k;
        }
        for (int x = 0; x < W; ++x) {
          int64_t sum = 0;
          for (int i = 0; i < ring; ++i) sum += hi[static_cast<size_t>(i)][x] - lo[static_cast<size_t>(i)][x];
          // The mean is rounded by adding count / 2. The mean never exceeds 65535, so it always
          // indexes fromLinear.
          out[3 * x + c] = lin.fromLinear[static_cast<size_t>((sum + count / 2) / count)];
        }
      }
    }
  }, std::max(16, 2 * R));
}

namespace {

// Area average of squared byte values into `small` (sizes smaller than `big`).
void ReduceSquares(Bitmap& small, const Bitmap& big, const std::vector<uint8_t>& root) {
  const int W = big.Width(), H = big.Height(), w = small.Width(), h = small.Height();
  struct Span { int first, last; std::vector<float> weights; };
  // Weights are coverage divided by scale and add up to 1. For example, shrinking 10 to 4 gives
  // scale 2.5; output 1 spans 2.5 to 5, which covers sources 2 to 4 with weights 0.2, 0.4 and 0.4.
  auto spans = [](int from, int to) {
    std::vector<Span> s(static_cast<size_t>(to));
    const double scale = double(from) / to;
    for (int i = 0; i < to; ++i) {
      const double a = i * scale, b = (i + 1) * scale;
      Span& sp = s[static_cast<size_t>(i)];
      sp.first = static_cast<int>(std::floor(a));
      sp.last = std::min(from, static_cast<int>(std::ceil(b)));
      for (int k = sp.first; k < sp.last; ++k)
        sp.weights.push_back(static_cast<float>((std::min(b, k + 1.0) - std::max(a, double(k))) / scale));
    }
    return s;
  };
  const std::vector<Span> xs = spans(W, w), ys = spans(H, h);
  ParallelRows(0, h, [&](int first, int last) {
    std::vector<float> acc(static_cast<size_t>(W) * 3);
    for (int y = first; y < last; ++y) {
      std::fill(acc.begin(), acc.end(), 0.0f);
      const Span& sy = ys[static_cast<size_t>(y)];
      for (int k = sy.first; k < sy.last; ++k) {
        const float wy = sy.weights[static_cast<size_t>(k - sy.first)];
        const uint8_t* src = big.Row(k);
        for (int i = 0; i < 3 * W; ++i) acc[static_cast<size_t>(i)] += wy * float(src[i]) * float(src[i]);
      }
      uint8_t* out = small.Row(y);
      for (int x = 0; x < w; ++x) {
        const Span& sx = xs[static_cast<size_t>(x)];
        for (int c = 0; c < 3; ++c) {
          float s = 0;
          for (int k = sx.first; k < sx.last; ++k) s += sx.weights[static_cast<size_t>(k - sx.first)] * acc[static_cast<size_t>(3 * k + c)];
          // s is a mean square of at most 65025. The root table turns it back into a byte, giving
          // the root mean square.
          out[3 * x + c] = root[static_cast<size_t>(std::clamp(std::lrint(s), 0L, 65280L))];
        }
      }
    }
  });
}

// Bilinear enlargement of squared values with 8-bit fractional weights.
void EnlargeSquares(Bitmap& big, const Bitmap& small, const std::vector<uint8_t>& root) {
  const int W = big.Width(), H = big.Height(), w = small.Width(), h = small.Height();
  struct Tap { int a, b; uint32_t f; };
  auto taps = [](int to, int from) {
    std::vector<Tap> t(static_cast<size_t>(to));
    for (int i = 0; i < to; ++i) {
      // Maps the centre of each output pixel into source coordinates, clamped to the edge pixels,
      // and stores the fraction in 256ths. For example, enlarging 4 to 8, pixel 1 gets a = 0 and f
      // = 64.
      const double s = std::clamp((i + 0.5) * from / to - 0.5, 0.0, double(from - 1));
      const int a = static_cast<int>(s);
      t[static_cast<size_t>(i)] = {a, std::min(a + 1, from - 1), static_cast<uint32_t>(std::lrint((s - a) * 256))};
    }
    return t;
  };
  const std::vector<Tap> tx = taps(W, w), ty = taps(H, h);
  ParallelRows(0, H, [&](int first, int last) {
    std::vector<uint32_t> row(static_cast<size_t>(w) * 3);
    for (int y = first; y < last; ++y) {
      const Tap& t = ty[static_cast<size_t>(y)];
      const uint8_t* ra = small.Row(t.a);
      const uint8_t* rb = small.Row(t.b);
      // The vertical weights sum to 256. The largest value, 65025 × 256, fits in 32 bits.
      for (int i = 0; i < 3 * w; ++i)
        row[static_cast<size_t>(i)] = uint32_t(ra[i]) * ra[i] * (256 - t.f) + uint32_t(rb[i]) * rb[i] * t.f;
      uint8_t* out = big.Row(y);
      for (int x = 0; x < W; ++x) {
        const Tap& s = tx[static_cast<size_t>(x)];
        for (int c = 0; c < 3; ++c) {
          const uint64_t v = uint64_t(row[static_cast<size_t>(3 * s.a + c)]) * (256 - s.f) +
                             uint64_t(row[static_cast<size_t>(3 * s.b + c)]) * s.f;
          // After both passes the weights total 65536, so adding 32768 and shifting by 16 rounds
          // the result back to a squared byte value.
          out[3 * x + c] = root[static_cast<size_t>(std::min<uint64_t>((v + 32768) >> 16, 65280))];
        }
      }
    }
  });
}

}  // namespace

void DiscBlur(Bitmap& bitmap, double r) {
  if (bitmap.Empty()) return;
  // Radii up to 10 are blurred directly at full size.
  if (r <= 10) {
    DiscBlurDirect(bitmap, r);
    return;
  }
  // Each pass shrinks the scale by √2 and raises the bound by 2^0.25 until the scaled radius fits
  // under the bound. For example, r = 20 stops at q = 0.5, giving a half-size picture blurred with
  // radius 10.
  double q = 1, b = 10;
  while (r * q > b) {
    q /= std::sqrt(2.0);
    b *= std::pow(2.0, 0.25);
  }
  const int w = std::max(1, static_cast<int>(std::lrint(bitmap.Width() * q)));
  const int h = std::max(1, static_cast<int>(std::lrint(bitmap.Height() * q)));
  std::vector<uint8_t> root(65281);
  for (size_t i = 0; i < root.size(); ++i) root[i] = static_cast<uint8_t>(std::min(255L, std::lrint(std::sqrt(double(i)))));
  Bitmap small(w, h);
  ReduceSquares(small, bitmap, root);
  // The radius is scaled by q to match the reduced picture.
  DiscBlurDirect(small, r * q);
  EnlargeSquares(bitmap, small, root);
}

// Returns true only for a non-positive strength whose tenths round to −1 or −2 together with a
// positive radius. For example, strength −0.1 gives preset −1.
bool BlursByPreset(float strength, float radius) {
  if (strength > 0 || !(radius > 0)) return false;
  const long preset = std::lrint(strength * 10.0f);
  return preset == -1 || preset == -2;
}

void SharpenPicture(Bitmap& bitmap, float strength, float radius, int threshold) {
  if (strength > 0) {
    UnsharpMask(bitmap, strength, radius, threshold);
    return;
  }
  if (!BlursByPreset(strength, radius)) return;
  const long preset = std::lrint(strength * 10.0f);
  // The radius in tenths becomes the blur radius. For example, radius 1.5 gives 15, which takes
  // DiscBlur's reduced path.
  const double r = static_cast<double>(std::lrint(radius * 10.0f));  // the stored slider value
  // Preset −1 uses the disc blur; preset −2 uses the Gaussian blur over the whole bitmap.
  if (preset == -1) DiscBlur(bitmap, r);
  else GaussianBlur(bitmap, bitmap.Bounds(), r);
}

}  // namespace kv
