#include "files/Orientation.h"

#include "base/Parallel.h"

namespace kv {
namespace {

// The source position of output pixel (X, Y) is x = ax X + bx Y + cx, y = ay X + by Y + cy.
struct Mapping {
  int ax, bx, cx, ay, by, cy;
  bool swapsSides;
};

Mapping MappingFor(int orientation, int w, int h) {
  switch (orientation) {
    case 2: return {-1, 0, w - 1, 0, 1, 0, false};       // mirrored left-right
    case 3: return {-1, 0, w - 1, 0, -1, h - 1, false};  // upside down
    case 4: return {1, 0, 0, 0, -1, h - 1, false};       // mirrored top-bottom
    case 5: return {0, 1, 0, 1, 0, 0, true};             // mirrored along the main diagonal
    case 6: return {0, 1, 0, -1, 0, h - 1, true};        // needs a quarter turn clockwise
    case 7: return {0, -1, w - 1, -1, 0, h - 1, true};   // mirrored along the other diagonal
    case 8: return {0, -1, w - 1, 1, 0, 0, true};        // needs a quarter turn counter-clockwise
    default: return {1, 0, 0, 0, 1, 0, false};
  }
}

}  // namespace

void ApplyOrientation(Bitmap& picture, int orientation) {
  if (orientation < 2 || orientation > 8 || picture.Empty()) return;
  const int w = picture.Width(), h = picture.Height();
  const Mapping m = MappingFor(orientation, w, h);
  Bitmap result(m.swapsSides ? h : w, m.swapsSides ? w : h);
  const auto stride = static_cast<std::ptrdiff_t>(picture.Stride());
  const std::ptrdiff_t step = m.ay * stride + 3 * m.ax;  // source bytes per output pixel
  const uint8_t* base = picture.Data();
  ParallelRows(0, result.Height(), [&](int first, int last) {
    for (int Y = first; Y < last; ++Y) {
      const uint8_t* src = base + (m.by * Y + m.cy) * stride + 3 * (m.bx * Y + m.cx);
      uint8_t* dst = result.Row(Y);
      for (int X = 0; X < result.Width(); ++X, src += step, dst += 3) {
        dst[0] = src[0]; dst[1] = src[1]; dst[2] = src[2];
      }
    }
  });
  picture = std::move(result);
}

}  // namespace kv
