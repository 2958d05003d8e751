#pragma once
// A 24-bit picture: rows of pixels in the byte order blue, green, red. Plain value type; copying
// duplicates the pixels. Rows are padded to a multiple of 4 bytes so that a QImage
// (Format_BGR888) can wrap the buffer without a copy.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <vector>

#include "base/PixelAllocator.h"

namespace kv {

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

class Bitmap {
 public:
  Bitmap() = default;
  Bitmap(int width, int height) { Resize(width, height); }

  void Resize(int width, int height) {
    SetSize(width, height);
    pixels_.assign(stride_ * static_cast<size_t>(height_), 0);
  }
  // For a writer that sets every pixel (a decoder, a stage with a separate output): the pixels
  // are left as the allocator gives them; only the row padding is cleared, so that equal
  // pictures stay equal byte for byte.
  void ResizeForOverwrite(int width, int height) {
    SetSize(width, height);
    pixels_.clear();
    pixels_.resize(stride_ * static_cast<size_t>(height_));
    const size_t used = static_cast<size_t>(width_) * 3;
    if (used != stride_)
      for (int y = 0; y < height_; ++y)
        for (size_t i = used; i < stride_; ++i) pixels_[stride_ * static_cast<size_t>(y) + i] = 0;
  }
  static Bitmap ForOverwrite(int width, int height) {
    Bitmap b;
    b.ResizeForOverwrite(width, height);
    return b;
  }

  int Width() const { return width_; }
  int Height() const { return height_; }
  size_t Stride() const { return stride_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }
  size_t PixelCount() const { return static_cast<size_t>(width_) * static_cast<size_t>(height_); }
  Rect Bounds() const { return {0, 0, width_, height_}; }

  uint8_t* Row(int y) { return pixels_.data() + stride_ * static_cast<size_t>(y); }
  const uint8_t* Row(int y) const { return pixels_.data() + stride_ * static_cast<size_t>(y); }
  uint8_t* Data() { return pixels_.data(); }
  const uint8_t* Data() const { return pixels_.data(); }

  // Rows [0, last) will not be read again, and rows [0, first) were given back before: the
  // whole 2 MB blocks among the rows go back to the system, and read as zeros if read after all.
  // A save that hands rows on as they are made thus needs fresh memory only for a window of rows.
  void GiveBackRows(int first, int last) {
    if (first < 0 || last > height_ || first >= last) return;
    constexpr uintptr_t kBlock = PixelAllocator<uint8_t>::kHugePage;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(Data()) + kBlock - 1) & ~(kBlock - 1);
    const uintptr_t begin = std::max(start, reinterpret_cast<uintptr_t>(Row(first)) & ~(kBlock - 1));
    const uintptr_t end = reinterpret_cast<uintptr_t>(Row(last)) & ~(kBlock - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
  }

  // Pixel access for tests and read-outs; hot loops use Row().
  void SetPixel(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* p = Row(y) + 3 * x;
    p[0] = b; p[1] = g; p[2] = r;
  }
  struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
  };
  Rgb Pixel(int x, int y) const {
    const uint8_t* p = Row(y) + 3 * x;
    return {p[2], p[1], p[0]};
  }
  void Fill(uint8_t r, uint8_t g, uint8_t b) {
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) SetPixel(x, y, r, g, b);
  }

  bool operator==(const Bitmap&) const = default;

 private:
  void SetSize(int width, int height) {
    width_ = width > 0 ? width : 0;
    height_ = height > 0 ? height : 0;
    stride_ = (static_cast<size_t>(width_) * 3 + 3) & ~size_t{3};
  }

  int width_ = 0, height_ = 0;
  size_t stride_ = 0;
  std::vector<uint8_t, PixelAllocator<uint8_t>> pixels_;
};

}  // namespace kv
