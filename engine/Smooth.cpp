#include "engine/Smooth.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cmath>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "base/FastRound.h"
#include "base/Parallel.h"
#include "engine/ColourModels.h"
#include "engine/GaussBlur.h"
#include "engine/Grain.h"
#include "engine/SmoothRows.h"

namespace kv {

InterpolTap MakeInterpolTap(int c, int shift, int size) {
  const int scale = 1 << shift;
  const int p = c >> shift;
  const float f = (c - p * scale + 0.5f) / scale - 0.5f;
  const int q = f >= 0 ? p + 1 : std::max(p - 1, 0);
  return {std::clamp(p, 0, size - 1), std::clamp(q, 0, size - 1), std::fabs(f)};
}

int SmoothLevelCount(int width, int height) {
  const double diagonal = std::sqrt(double(width) * width + double(height) * height);
  int count = 1;
  for (double d = 4; 0.0125 * diagonal > d; d *= 2) ++count;
  return count;
}

namespace {

// 2 x 2 box mean with rounding of the part r of p; an odd last row or column is dropped.
Bitmap Halve(const Bitmap& p, const Rect& r) {
  if (r.Width() < 2 || r.Height() < 2) return Bitmap(std::max(1, r.Width() / 2), std::max(1, r.Height() / 2));
  Bitmap h = Bitmap::ForOverwrite(r.Width() / 2, r.Height() / 2);
  ParallelRows(0, h.Height(), [&](int first, int last) {
    for (int y = first; y < last; ++y) {
      const uint8_t* a = p.Row(r.top + 2 * y) + 3 * static_cast<size_t>(r.left);
      const uint8_t* b = p.Row(r.top + 2 * y + 1) + 3 * static_cast<size_t>(r.left);
      HalveRow(a, b, h.Width(), h.Row(y));
    }
  });
  return h;
}

Plane8 Halve(const Plane8& p) {
  Plane8 h(std::max(1, p.width / 2), std::max(1, p.height / 2));
  if (p.width < 2 || p.height < 2) return h;
  ParallelRows(0, h.height, [&](int first, int last) {
    for (int y = first; y < last; ++y) {
      const uint8_t* a = p.Row(2 * y);
      const uint8_t* b = p.Row(2 * y + 1);
      uint8_t* out = h.Row(y);
      for (int x = 0; x < h.width; ++x)
        out[x] = static_cast<uint8_t>((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) / 4);
    }
  });
  return h;
}

}  // namespace

Plane8 ContrastMapOf(const Plane8& picture, int step, double sigma) {
  std::array<int, 256> k{};
  for (int v = 0; v < 256; ++v)
    k[static_cast<size_t>(v)] = static_cast<int>(std::lrint(std::sqrt(128.0 / std::clamp(v, 40, 160)) * step));
  // The contrast replaces the blurred value it is made from, in the same plane.
  Plane8 out = picture;
  GaussianBlur(out, {0, 0, picture.width, picture.height}, sigma);
  ParallelRows(0, out.height, [&](int first, int last) {
    for (int y = first; y < last; ++y) {
      const uint8_t* p = picture.Row(y);
      uint8_t* o = out.Row(y);
      for (int x = 0; x < out.width; ++x)
        o[x] = static_cast<uint8_t>(std::min(255, std::abs(int(p[x]) - int(o[x])) * k[o[x]]));
    }
  });
  GaussianBlur(out, {0, 0, out.width, out.height}, sigma);
  return out;
}

TSmoothMaps::TSmoothMaps(const Bitmap& source, const Rect& part, int step, Level0 level0) : part_(part) {
  const int count = SmoothLevelCount(part.Width(), part.Height());
  Bitmap P;  // the level's picture, from level 1 on
  Plane8 Q;
  for (int i = 0; i < count; ++i) {
    // The level's picture becomes its colour map once the next level is halved from it; level 0
    // is the part itself, blurred into a map of its own and halved from the source.
    const bool halve = i < count - 1 || i == 0;
    if (i == 0) {
      P = Halve(source, part);
      colour_.push_back(level0 == Level0::Blurred ? GaussianBlurred(source, part, kColourSigma)
                                                  : GaussianBlurredColumns(source, part, kColourSigma));
    } else {
      Bitmap next = halve ? Halve(P, P.Bounds()) : Bitmap{};
      GaussianBlur(P, P.Bounds(), kColourSigma);
      colour_.push_back(std::move(P));
      if (halve) P = std::move(next);
    }
    if (i == 0) {
      Q = Plane8(P.Width(), P.Height());
      // The luma lies within 0..255, where rounding by the shift equals lrint's halves to even.
      // The luma 0.299 R + 0.587 G + 0.114 B, its products and sums in that order, by LumaRow.
      ParallelRows(0, P.Height(), [&](int first, int last) {
        std::vector<float> luma(static_cast<size_t>(P.Width()));
        for (int y = first; y < last; ++y) {
          LumaRow(P.Row(y), P.Width(), luma.data());
          uint8_t* q = Q.Row(y);
          for (int x = 0; x < P.Width(); ++x) q[x] = static_cast<uint8_t>(RoundFloat(luma[static_cast<size_t>(x)]));
        }
      });
    } else {
      Q = Halve(Q);
    }
    contrast_.push_back(ContrastMapOf(Q, step, 2.0));
  }
}

void TSmoothMaps::SetX(int x) {
  if (x < part_.left || x >= part_.right) throw std::out_of_range("x coordinate out of image part");
  x_ = x - part_.left;
}

void TSmoothMaps::SetY(int y) {
  if (y < part_.top || y >= part_.bottom) throw std::out_of_range("y coordinate out of image part");
  y_ = y - part_.top;
}

std::array<float, 3> TSmoothMaps::ColourAt(int level) const {
  const Bitmap& m = colour_[static_cast<size_t>(level)];
  const InterpolTap tx = MakeInterpolTap(x_, level, m.Width()), ty = MakeInterpolTap(y_, level, m.Height());
  std::array<float, 3> out{};
  for (int c = 0; c < 3; ++c) {
    auto v = [&](int x, int y) { return float(m.Row(y)[3 * x + 2 - c]); };
    const float top = v(tx.a, ty.a) * (1 - tx.f) + v(tx.b, ty.a) * tx.f;
    const float bottom = v(tx.a, ty.b) * (1 - tx.f) + v(tx.b, ty.b) * tx.f;
    out[static_cast<size_t>(c)] = top * (1 - ty.f) + bottom * ty.f;
  }
  return out;
}

float TSmoothMaps::ContrastAt(int level) const {
  const Plane8& m = contrast_[static_cast<size_t>(level)];
  const InterpolTap tx = MakeInterpolTap(x_, level + 1, m.width), ty = MakeInterpolTap(y_, level + 1, m.height);
  const float top = m.At(tx.a, ty.a) * (1 - tx.f) + m.At(tx.b, ty.a) * tx.f;
  const float bottom = m.At(tx.a, ty.b) * (1 - tx.f) + m.At(tx.b, ty.b) * tx.f;
  return top * (1 - ty.f) + bottom * ty.f;
}

namespace {

// The horizontal taps of a level at every x of the picture, as arrays.
struct LevelTaps {
  std::vector<int32_t> a, b;
  std::vector<float> f, keep;
  int size;
  LevelTaps(int width, int shift, int size) : size(size) {
    for (int x = 0; x < width; ++x) {
      const InterpolTap t = MakeInterpolTap(x, shift, size);
      a.push_back(t.a), b.push_back(t.b), f.push_back(t.f), keep.push_back(1 - t.f);
    }
  }
  RowTaps Taps() const { return {a.data(), b.data(), f.data(), keep.data(), size}; }
};

// The rows of the smaller maps interpolated horizontally to the picture's width, kept while the
// rows below need them: the rows a band reads from a level are consecutive, at most three at a
// time, so three per level, keyed by row, are enough. Each is made once per band instead of once
// per picture row.
class LevelRows {
 public:
  LevelRows(const TSmoothMaps& maps, const std::vector<LevelTaps>& colourX, const std::vector<LevelTaps>& contrastX)
      : maps_(maps), colourX_(colourX), contrastX_(contrastX), width_(maps.ColourMap(0).Width()) {
    const size_t levels = static_cast<size_t>(maps.LevelCount());
    contrast_.resize(levels);
    colour_.resize(levels);
    for (size_t n = 0; n < levels; ++n) {
      contrast_[n].values.resize(3 * static_cast<size_t>(width_));
      if (n > 0) colour_[n].values.resize(9 * static_cast<size_t>(width_));
    }
    source_.resize(3 * static_cast<size_t>(maps.ColourMap(std::min(1, maps.LevelCount() - 1)).Width()));
  }

  // Row r of contrast level n at every x.
  const float* Contrast(int n, int r) {
    Ring& ring = contrast_[static_cast<size_t>(n)];
    float* out = ring.values.data() + static_cast<size_t>(r % 3) * static_cast<size_t>(width_);
    if (ring.rows[r % 3] != r) {
      const Plane8& m = maps_.ContrastMap(n);
      FloatsRow(m.Row(r), m.width, source_.data());
      InterpolateRow(source_.data(), contrastX_[static_cast<size_t>(n)].Taps(), width_, out);
      ring.rows[r % 3] = r;
    }
    return out;
  }

  // Row r of colour level n (n >= 1) at every x: the planes R, G, B, each of the picture's width.
  const float* Colour(int n, int r) {
    Ring& ring = colour_[static_cast<size_t>(n)];
    float* out = ring.values.data() + static_cast<size_t>(r % 3) * 3 * static_cast<size_t>(width_);
    if (ring.rows[r % 3] != r) {
      const Bitmap& m = maps_.ColourMap(n);
      const size_t w = static_cast<size_t>(m.Width());
      RgbPlanesRow(m.Row(r), m.Width(), source_.data(), source_.data() + w, source_.data() + 2 * w);
      for (size_t c = 0; c < 3; ++c)
        InterpolateRow(source_.data() + c * w, colourX_[static_cast<size_t>(n)].Taps(), width_, out + c * static_cast<size_t>(width_));
      ring.rows[r % 3] = r;
    }
    return out;
  }

 private:
  struct Ring {
    std::vector<float> values;
    int rows[3] = {-1, -1, -1};
  };
  const TSmoothMaps& maps_;
  const std::vector<LevelTaps>& colourX_;
  const std::vector<LevelTaps>& contrastX_;
  int width_;
  std::vector<Ring> contrast_, colour_;
  std::vector<float> source_;  // a row of a level as floats (planes R, G, B for colour)
};

}  // namespace

void SmoothGradients(Bitmap& bitmap, int limit, int emphasis) {
  if (limit <= 0 || bitmap.Empty()) return;
  std::array<float, 256> tolerance{}, gain{};
  for (int v = 0; v < 256; ++v) {
    const double e = std::sqrt(std::clamp(v, 40, 160) / 128.0) * limit;
    if (emphasis < 0) {
      tolerance[static_cast<size_t>(v)] = static_cast<float>(1 / e);
      gain[static_cast<size_t>(v)] = 1.5f;
    } else {
      const double g = std::exp(-double(emphasis - v) * (emphasis - v) / 2048.0);
      tolerance[static_cast<size_t>(v)] = static_cast<float>(1 / ((g + 0.33) * e));
      gain[static_cast<size_t>(v)] = static_cast<float>(0.6 * g + 1);
    }
  }
  const int W = bitmap.Width(), H = bitmap.Height();
  const TSmoothMaps maps(bitmap, bitmap.Bounds(), static_cast<int>(std::lrint(600.0 / std::max(limit, 5))),
                         TSmoothMaps::Level0::ColumnsOnly);
  const int count = maps.LevelCount();
  constexpr int kDitherPeriod = 96601;
  std::vector<float> dither(96603);
  GrainRandom random(0x217f9940u);
  for (float& d : dither) d = static_cast<float>((random.Next() - 0.5) * 1.99999);
  // Horizontal taps of every level, shared by all rows.
  std::vector<LevelTaps> colourX, contrastX;
  for (int n = 0; n < count; ++n) {
    colourX.emplace_back(W, n, maps.ColourMap(n).Width());
    contrastX.emplace_back(W, n + 1, maps.ContrastMap(n).width);
  }
  // The result is written in place: a pixel's new value depends only on its own old value and
  // on the maps, which were built above.
  // The dither index advances only at the pixels that are smoothed, in reading order. Rows are
  // worked on in items of kItemRows, handed out in order to whichever thread is free. A thread
  // smooths an item's rows into a buffer of its own, keeping each smoothed pixel's unrounded
  // value and each row's count of them, and publishes the item's count. An item's first dither
  // index follows from the counts of all items above it; once they are known the thread adds
  // the dither and rounds, while the item's rows are still in its cache. Until then it goes on
  // with further items, holding up to kPending of them. The bytes do not depend on the number of
  // threads nor on which thread takes which item. Level 0's colour map holds only the column
  // pass of its blur: the thread blurs an item's rows of it first, into a buffer that stays in
  // its cache, instead of a pass of its own over the whole map. An item is as many rows as the
  // row blur fills its vector lanes with.
  constexpr int kItemRows = kBlurLanes / 3;
  constexpr size_t kPending = 16;
  const size_t rowValues = static_cast<size_t>(W) * 3;
  const int itemCount = (H + kItemRows - 1) / kItemRows;
  auto itemSmoothed = std::make_unique<std::atomic<int64_t>[]>(static_cast<size_t>(itemCount));
  for (int m = 0; m < itemCount; ++m) itemSmoothed[static_cast<size_t>(m)].store(-1, std::memory_order_relaxed);
  // itemStart[m] (the smoothed pixels above item m) holds once m <= known.
  std::vector<int64_t> itemStart(static_cast<size_t>(itemCount) + 1, 0);
  std::atomic<int> known{0};
  std::mutex advancing;
  auto advance = [&] {
    const std::lock_guard<std::mutex> lock(advancing);
    int m = known.load(std::memory_order_relaxed);
    for (; m < itemCount; ++m) {
      const int64_t count = itemSmoothed[static_cast<size_t>(m)].load(std::memory_order_acquire);
      if (count < 0) break;
      itemStart[static_cast<size_t>(m) + 1] = itemStart[static_cast<size_t>(m)] + count;
    }
    known.store(m, std::memory_order_release);
  };
  std::atomic<bool> failed{false};
  auto smoothItems = [&](ChunkSource& items) {
    LevelRows levels(maps, colourX, contrastX);
    GaussianRowBlur rowBlur(W, 3, TSmoothMaps::kColourSigma);
    std::vector<uint8_t> level0Rows(rowValues * kItemRows);
    int level0First = 0;  // the picture row of level0Rows' first
    // The interpolated maps of a chunk of the row: per level the contrast turned into its
    // smoothness factor, and the colour planes R, G, B.
    constexpr size_t K = kGradientChunk;
    const size_t L = static_cast<size_t>(count);
    std::vector<float> smooth(L * K), colour(L * 3 * K), weights(L * K), walked(K);
    std::vector<uint8_t> ends(L * K), pixels(3 * K);
    std::vector<int32_t> starts(K), links(K), indices(static_cast<size_t>(W));
    std::vector<InterpolTap> contrastY(L), colourY(L);
    GradientChunk chunk{count, 0, smooth.data(), colour.data(), pixels.data(), tolerance.data(), gain.data(),
                        ends.data(), starts.data(), links.data(), weights.data(), walked.data(), nullptr, nullptr};
    // Row y smoothed into mixRow and flags; returns its number of smoothed pixels.
    auto smoothRow = [&](int y, float* mixRow, uint8_t* flags) {
      const uint8_t* in = bitmap.Row(y);
      const uint8_t* level0 = level0Rows.data() + rowValues * static_cast<size_t>(y - level0First);
      int64_t smoothedInRow = 0;
      for (int n = 0; n < count; ++n) {
        contrastY[static_cast<size_t>(n)] = MakeInterpolTap(y, n + 1, maps.ContrastMap(n).height);
        colourY[static_cast<size_t>(n)] = MakeInterpolTap(y, n, maps.ColourMap(n).Height());
      }
      int j = count - 1;
      for (int x0 = 0; x0 < W; x0 += static_cast<int>(K)) {
        const int n0 = std::min(static_cast<int>(K), W - x0);
        for (int n = 0; n < count; ++n) {
          const InterpolTap& ty = contrastY[static_cast<size_t>(n)];
          SmoothnessRow(levels.Contrast(n, ty.a) + x0, levels.Contrast(n, ty.b) + x0, ty.f, n0, smooth.data() + static_cast<size_t>(n) * K);
        }
        // A whole chunk is read in place; the row's last, shorter one from a copy with room.
        if (n0 == static_cast<int>(K)) chunk.pixels = in + 3 * x0;
        else chunk.pixels = pixels.data(), std::copy_n(in + 3 * x0, 3 * n0, pixels.data());
        // The results go straight into the item's rows; the last vector may write up to a
        // vector's pixels past the chunk, into the next row's room (set later) or the slack.
        chunk.mixed = mixRow + 3 * x0;
        chunk.smoothed = flags + x0;
        chunk.size = n0;
        GradientLevels range;
        GradientWalk(chunk, j, range);
        // The colour of the levels the walk blends. Level 0 has the picture's own size: its
        // taps have the weight 0 on the neighbour, and v * 1 + w * 0 is v, so the
        // interpolation gives the stored value itself.
        if (range.finest == 0) RgbPlanesRow(level0 + 3 * x0, n0, colour.data(), colour.data() + K, colour.data() + 2 * K);
        for (int n = std::max(range.finest, 1); n <= range.coarsest; ++n) {
          const InterpolTap& ty = colourY[static_cast<size_t>(n)];
          const float* top = levels.Colour(n, ty.a);
          const float* bottom = levels.Colour(n, ty.b);
          for (size_t c = 0; c < 3; ++c)
            LerpRow(top + c * static_cast<size_t>(W) + x0, bottom + c * static_cast<size_t>(W) + x0, ty.f, n0,
                    colour.data() + (static_cast<size_t>(n) * 3 + c) * K);
        }
        smoothedInRow += GradientResult(chunk, range);
      }
      return smoothedInRow;
    };
    struct Item {
      int number = 0, first = 0, last = 0;
      std::vector<float, PixelAllocator<float>> mixed;  // set before it is read
      std::vector<uint8_t> flags;
      std::array<int64_t, kItemRows> rowSmoothed{};
    };
    std::deque<Item> pending;
    std::vector<Item> spare;
    auto ditherItem = [&](Item& item) {
      int64_t n = itemStart[static_cast<size_t>(item.number)];
      for (int y = item.first; y < item.last; ++y) {
        const size_t r = static_cast<size_t>(y - item.first);
        // The entry 3 n mod the period for the n-th smoothed pixel, advanced by 3 per smoothed
        // pixel: the first smoothed pixel reads entry 3.
        DitherRow(item.mixed.data() + rowValues * r, item.flags.data() + static_cast<size_t>(W) * r, W,
                  static_cast<int>(3 * n % kDitherPeriod), dither.data(), kDitherPeriod, indices.data(), bitmap.Row(y));
        n += item.rowSmoothed[r];
      }
    };
    // Dithers the held items whose start is known, in order; with `wait`, the first in any case.
    auto finish = [&](bool wait) {
      while (!pending.empty()) {
        if (pending.front().number > known.load(std::memory_order_acquire)) {
          if (!wait) return;
          while (pending.front().number > known.load(std::memory_order_acquire)) {
            if (failed.load()) return;
            std::this_thread::yield();
          }
        }
        ditherItem(pending.front());
        spare.push_back(std::move(pending.front()));
        pending.pop_front();
        wait = false;
      }
    };
    int first, last, number;
    while (!failed.load() && items.Next(first, last, &number)) {
      if (spare.empty()) {
        spare.emplace_back();
        spare.back().mixed.resize(rowValues * kItemRows + 3 * K);
        spare.back().flags.resize(static_cast<size_t>(W) * kItemRows + K);
      }
      Item item = std::move(spare.back());
      spare.pop_back();
      item.number = number, item.first = first, item.last = last;
      const Bitmap& columns = maps.ColourMap(0);
      rowBlur.Rows(columns.Row(first), columns.Stride(), level0Rows.data(), rowValues, last - first);
      level0First = first;
      int64_t total = 0;
      for (int y = first; y < last; ++y) {
        const size_t r = static_cast<size_t>(y - first);
        item.rowSmoothed[r] = smoothRow(y, item.mixed.data() + rowValues * r, item.flags.data() + static_cast<size_t>(W) * r);
        total += item.rowSmoothed[r];
      }
      itemSmoothed[static_cast<size_t>(number)].store(total, std::memory_order_release);
      advance();
      pending.push_back(std::move(item));
      finish(pending.size() >= kPending);
    }
    while (!pending.empty() && !failed.load()) finish(true);
  };
  // A thread that fails (out of memory) publishes no more counts: the others stop waiting for
  // them, and the failure reaches the caller.
  ParallelChunks(0, H, kItemRows, [&](ChunkSource& items) {
    try {
      smoothItems(items);
    } catch (...) {
      failed.store(true);
      throw;
    }
  });
}

namespace {

// The despeckling of single rows against the luma of the unchanged picture: a pixel whose luma
// lies more than 5 above the largest (below the smallest) of its eight neighbours' gets that
// luma. The luma of three rows is kept, keyed by row, as consecutive rows share two of them.
class Despeckler {
 public:
  explicit Despeckler(const Bitmap& original)
      : original_(original), width_(original.Width()), luma_(static_cast<size_t>(3) * width_),
        xs_(static_cast<size_t>(width_)), targets_(static_cast<size_t>(width_)) {}

  // Row y (1 .. height - 2) of the despeckled picture into out, from the rows y - 1 .. y + 1.
  void Row(int y, uint8_t* out) {
    const uint8_t* in = original_.Row(y);
    std::copy_n(in, static_cast<size_t>(3) * width_, out);
    const int count = DespeckleCandidates(Luma(y - 1), Luma(y), Luma(y + 1), width_, xs_.data(), targets_.data());
    for (int k = 0; k < count; ++k) {
      const int x = xs_[static_cast<size_t>(k)];
      const uint8_t* px = in + 3 * x;
      int r, g, b;
      ReplaceLuma(px[2], px[1], px[0], targets_[static_cast<size_t>(k)], r, g, b);
      out[3 * x + 2] = static_cast<uint8_t>(std::clamp(r, 0, 255));
      out[3 * x + 1] = static_cast<uint8_t>(std::clamp(g, 0, 255));
      out[3 * x] = static_cast<uint8_t>(std::clamp(b, 0, 255));
    }
  }

 private:
  const float* Luma(int y) {
    const size_t slot = static_cast<size_t>(y % 3);
    float* l = luma_.data() + slot * static_cast<size_t>(width_);
    if (lumaRow_[slot] != y) {
      LumaRow(original_.Row(y), width_, l);
      lumaRow_[slot] = y;
    }
    return l;
  }

  const Bitmap& original_;
  int width_;
  std::vector<float> luma_;
  int lumaRow_[3] = {-1, -1, -1};
  std::vector<int> xs_;
  std::vector<float> targets_;
};

}  // namespace

void SmoothSurfaces(Bitmap& bitmap, float Z) {
  if (!(Z > 0) || bitmap.Width() < 3 || bitmap.Height() < 3) return;
  const int W = bitmap.Width(), H = bitmap.Height();
  const bool filter = !(Z < 0.2f);
  // Two steps: the despeckling against the luma of the unchanged picture (D), then, from 0.2 on,
  // the edge-preserving 3 x 3 filter on D. Neither touches the border, so D's border is the
  // picture's. The result is written in place, band by band, without a picture-sized D: each band
  // makes the rows of D it needs as it moves down and writes a row once no later row of D it
  // makes reads that row of the picture. The rows of D near a band's ends read rows of the
  // neighbouring bands, which those overwrite: they are made before any band writes.
  int spatial[3][3];
  const double corner = std::exp(-2.0 / (5.0 * Z * Z));
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i)
      spatial[j + 1][i + 1] = static_cast<int>(std::lrint(3 * std::exp(-(i * i + j * j) / (5.0 * Z * Z)) / corner));
  const size_t rowBytes = static_cast<size_t>(3) * W;
  const int bands = std::clamp((H - 2) / 16, 1, ThreadCount());
  auto bandStart = [&](int band) { return 1 + static_cast<int>(static_cast<int64_t>(H - 2) * band / bands); };
  // Rows 0 and H - 1 of D are the picture's, which no band writes.
  auto isKept = [&](int r, int first, int last) { return r == 0 || r == H - 1 || (r >= first && r < last); };
  auto madeEarly = [&](int r, int first, int last) {
    return r >= 1 && r <= H - 2 && !(isKept(r - 1, first, last) && isKept(r, first, last) && isKept(r + 1, first, last));
  };
  struct EarlyRows {
    std::vector<int> rows;
    std::vector<uint8_t> values;
  };
  std::vector<EarlyRows> early(static_cast<size_t>(bands));
  ParallelRows(0, bands, [&](int firstBand, int lastBand) {
    Despeckler despeckle(bitmap);
    for (int band = firstBand; band < lastBand; ++band) {
      const int first = bandStart(band), last = bandStart(band + 1);
      EarlyRows& e = early[static_cast<size_t>(band)];
      for (int r = std::max(first - 2, 0); r <= std::min(last + 1, H - 1); ++r)
        if (madeEarly(r, first, last)) e.rows.push_back(r);
      e.values.resize(rowBytes * e.rows.size());
      for (size_t k = 0; k < e.rows.size(); ++k) despeckle.Row(e.rows[k], e.values.data() + rowBytes * k);
    }
  }, 1);
  const int64_t sCentre = spatial[1][1], sEdge = spatial[0][1], sCorner = spatial[0][0];
  ParallelRows(0, bands, [&](int firstBand, int lastBand) {
    Despeckler despeckle(bitmap);
    std::vector<uint8_t> ring(4 * rowBytes);  // rows of D, at r mod 4
    std::vector<float> luma(static_cast<size_t>(W));
    std::vector<uint8_t> boxRows(3 * rowBytes);  // box means, at r mod 3
    std::vector<float> strength(rowBytes);
    for (int band = firstBand; band < lastBand; ++band) {
      const int first = bandStart(band), last = bandStart(band + 1);
      const EarlyRows& e = early[static_cast<size_t>(band)];
      int ringRow[4] = {-1, -1, -1, -1};
      // Rows of D are asked for in increasing order, at most four at a time.
      auto despeckled = [&](int r) -> const uint8_t* {
        if (r == 0 || r == H - 1) return bitmap.Row(r);
        for (size_t k = 0; k < e.rows.size(); ++k)
          if (e.rows[k] == r) return e.values.data() + rowBytes * k;
        uint8_t* slot = ring.data() + rowBytes * static_cast<size_t>(r % 4);
        if (ringRow[r % 4] != r) {
          despeckle.Row(r, slot);
          ringRow[r % 4] = r;
        }
        return slot;
      };
      if (!filter) {
        for (int y = first; y < last; ++y) {
          despeckled(y + 1);
          std::copy_n(despeckled(y), rowBytes, bitmap.Row(y));
        }
        continue;
      }
      auto boxRow = [&](int y) { return boxRows.data() + static_cast<size_t>(y % 3) * rowBytes; };
      auto makeBox = [&](int y) {
        const uint8_t* a = despeckled(std::max(y - 1, 0));
        const uint8_t* b = despeckled(y);
        const uint8_t* c = despeckled(std::min(y + 1, H - 1));
        BoxMeanRow(a, b, c, W, boxRow(y));
      };
      makeBox(first - 1);
      makeBox(first);
      for (int y = first; y < last; ++y) {
        makeBox(y + 1);
        SurfaceFilterRows rows{{boxRow(y - 1), boxRow(y), boxRow(y + 1)},
                               {despeckled(y - 1), despeckled(y), despeckled(y + 1)},
                               strength.data(), double(sCentre), double(sEdge), double(sCorner)};
        LumaRow(rows.pixels[1], W, luma.data());
        SurfaceStrengthRow(luma.data(), W, Z, strength.data());
        FilterSurfaceRow(rows, 3, 3 * W - 3, bitmap.Row(y));
      }
    }
  }, 1);
}

}  // namespace kv
