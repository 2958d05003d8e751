/*
 * Paints clipping marks over a picture and reads the colour under the cursor; both walk rows of B,
 * G, R bytes.
 */
#include "engine/ViewDisplays.h"

#include <algorithm>
#include <cmath>

namespace kv {

void MarkClipped(Bitmap& shown, const Bitmap& source) {
  if (shown.Width() != source.Width() || shown.Height() != source.Height()) return;
  for (int y = 0; y < shown.Height(); ++y) {
    const uint8_t* s = source.Row(y);
    uint8_t* d = shown.Row(y);
    for (int x = 0; x < shown.Width(); ++x, s += 3, d += 3) {
      // Bytes are blue, green, red.
      if (s[0] == 255 || s[1] == 255 || s[2] == 255) {
        d[0] = 0, d[1] = 0, d[2] = 255;
      } else if ((s[0] | s[1] | s[2]) == 0) {
        d[0] = 255, d[1] = 0, d[2] = 0;
      }
    }
  }
}

RgbReadout ReadoutAt(const Bitmap& picture, int x, int y) {
  RgbReadout out;
  if (x < 0 || y < 0 || x >= picture.Width() || y >= picture.Height()) return out;
  double sum[3] = {0, 0, 0};
  int count = 0;
  // Inside the picture the window always holds the pixel itself, so count is at least 1; at a
  // corner it is at most 3 x 3.
  for (int yy = std::max(0, y - 2); yy <= std::min(picture.Height() - 1, y + 2); ++yy) {
    const uint8_t* row = picture.Row(yy);
    for (int xx = std::max(0, x - 2); xx <= std::min(picture.Width() - 1, x + 2); ++xx, ++count)
      for (int c = 0; c < 3; ++c) sum[c] += double(row[3 * xx + c]) * row[3 * xx + c];
  }
  out.b = static_cast<int>(std::lrint(std::sqrt(sum[0] / count)));
  out.g = static_cast<int>(std::lrint(std::sqrt(sum[1] / count)));
  out.r = static_cast<int>(std::lrint(std::sqrt(sum[2] / count)));
  return out;
}

}  // namespace kv
