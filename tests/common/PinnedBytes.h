#pragma once
// Pinned results: a stage's output on a fixed test picture reduced to a 64-bit FNV-1a hash and
// compared with the value recorded from the straightforward form of the stage. A faster form
// must give the very same bytes; any changed byte, also in the row padding, changes the hash.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

#include "base/Bitmap.h"
#include "engine/MaskFunctions.h"
#include "ThreadCounts.h"

namespace kv::test {

class PinHash {
 public:
  PinHash& Add(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) value_ = (value_ ^ data[i]) * 0x100000001b3ull;
    return *this;
  }
  PinHash& Add(int64_t v) {
    for (int i = 0; i < 8; ++i) {
      const uint8_t byte = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
      Add(&byte, 1);
    }
    return *this;
  }
  // Size, stride and every byte of every row, padding included.
  PinHash& Add(const Bitmap& b) {
    Add(b.Width()).Add(b.Height()).Add(static_cast<int64_t>(b.Stride()));
    for (int y = 0; y < b.Height(); ++y) Add(b.Row(y), b.Stride());
    return *this;
  }
  PinHash& Add(const Plane8& p) { return Add(p.width).Add(p.height).Add(p.values.data(), p.values.size()); }
  // Every value low byte first, so that the hash does not depend on the machine's byte order.
  PinHash& Add(const Plane16& p) {
    Add(p.width).Add(p.height);
    for (const uint16_t v : p.values) {
      const uint8_t bytes[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
      Add(bytes, 2);
    }
    return *this;
  }
  uint64_t Value() const { return value_; }

 private:
  uint64_t value_ = 0xcbf29ce484222325ull;
};

inline uint64_t HashOf(const Bitmap& b) { return PinHash().Add(b).Value(); }

inline std::string Hex(uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(v));
  return text;
}

// A picture with what the stages react to: smooth gradients in steps of one level (banding), a
// bright disc with a hard edge, a noisy band, highlights above the surface smoothing's knee,
// lone bright and dark specks and a dark corner. Integer arithmetic only, so that it is the same
// everywhere. Odd widths leave padding at the end of each row.
inline Bitmap PinPicture(int w, int h) {
  Bitmap b(w, h);
  auto mix = [](uint32_t v) {
    v ^= v >> 16;
    v *= 0x7feb352du;
    v ^= v >> 15;
    v *= 0x846ca68bu;
    v ^= v >> 16;
    return v;
  };
  auto clamp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int r = 40 + 150 * x / w, g = 60 + 120 * y / h, b2 = 90 + 80 * (x + y) / (w + h);
      const int dx = x - w / 3, dy = y - h / 2, radius = h / 4;
      if (dx * dx + dy * dy < radius * radius) r += 90, g += 70, b2 += 40;
      const uint32_t noise = mix(static_cast<uint32_t>(y * 65537 + x));
      if (x > 2 * w / 3) {
        const int n = static_cast<int>(noise % 41) - 20;
        r += n, g += n / 2, b2 -= n;
      }
      if (y < h / 5 && x > w / 2) r = 225 + static_cast<int>(noise % 25), g = 228, b2 = 232;
      if (x < w / 6 && y > 4 * h / 5) r = 8, g = 12 + static_cast<int>(noise % 5), b2 = 20;
      if (noise % 613 == 0) r = g = b2 = 255;
      if (noise % 617 == 1) r = g = b2 = 0;
      b.SetPixel(x, y, clamp(r), clamp(g), clamp(b2));
    }
  return b;
}

// Compares the hashes of a table of cases with their pins, and checks that the pins can tell the
// cases apart: each case's result differs from the input and from every other case's.
class PinCheck {
 public:
  // An input picture's hash: no case may give it back unchanged.
  void Input(uint64_t inputHash) { seen_.insert(inputHash); }
  void Expect(const std::string& name, uint64_t pinned, uint64_t actual) {
    EXPECT_EQ(Hex(actual), Hex(pinned)) << name;
    EXPECT_TRUE(seen_.insert(actual).second) << name << " gives the input's or another case's bytes";
  }
  // `run` makes a case's result from scratch and returns its hash: on one thread it is compared as
  // above, on three it must give the same bytes.
  template <class Run>
  void ExpectOnThreads(const std::string& name, uint64_t pinned, Run run) {
    ThreadCountScope threads(1);
    Expect(name, pinned, run());
    threads.Set(3);
    EXPECT_EQ(Hex(run()), Hex(pinned)) << name << ", 3 threads";
  }

 private:
  std::set<uint64_t> seen_;
};

}  // namespace kv::test
