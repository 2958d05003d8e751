/*
 * Quarter turns and mirrors of a picture with three bytes per pixel, each followed by the matching
 * move of the engine's optical centre. A turn builds a new picture of swapped size, while a mirror
 * swaps pixels or rows in place. Both changes store only Direction.
 */
#include "geometry/FormRotation.h"

#include <algorithm>
#include <cstring>

#include "base/Parallel.h"
#include "engine/Process.h"

namespace kv {

void TurnQuarter(Bitmap& bitmap, bool clockwise) {
  const int w = bitmap.Width(), h = bitmap.Height();
  // The size is swapped: a w x h picture becomes h wide and w tall.
  Bitmap result(h, w);
  // Each result row gathers one source column.
  ParallelRows(0, result.Height(), [&](int first, int last) {
    for (int ry = first; ry < last; ++ry) {
      uint8_t* out = result.Row(ry);
      for (int rx = 0; rx < h; ++rx) {
        // clockwise: (x, y) -> (h - 1 - y, x); counter-clockwise: (x, y) -> (y, w - 1 - x)
        const int x = clockwise ? ry : w - 1 - ry;
        // Example with w = 4, h = 3: turning clockwise, result pixel (0, 0) takes source (0, 2),
        // the bottom-left pixel; turning counter-clockwise, it takes source (3, 0), the top-right
        // pixel.
        const int y = clockwise ? h - 1 - rx : rx;
        const uint8_t* in = bitmap.Row(y) + 3 * static_cast<size_t>(x);
        out[3 * rx] = in[0];
        out[3 * rx + 1] = in[1];
        out[3 * rx + 2] = in[2];
      }
    }
  });
  bitmap = std::move(result);
}

void MirrorBitmap(Bitmap& bitmap, bool leftRight) {
  const int w = bitmap.Width(), h = bitmap.Height();
  if (leftRight) {
    ParallelRows(0, h, [&](int first, int last) {
      for (int y = first; y < last; ++y) {
        uint8_t* row = bitmap.Row(y);
        // x and m meet in the middle; with an odd width the centre pixel stays where it is.
        for (int x = 0, m = w - 1; x < m; ++x, --m)
          for (int c = 0; c < 3; ++c) std::swap(row[3 * x + c], row[3 * m + c]);
      }
    });
  } else {
    const size_t bytes = static_cast<size_t>(w) * 3;
    // Only the top half of the rows is walked, each row swapped with its mirror row: h = 5 swaps
    // rows 0 and 4 and rows 1 and 3, and row 2 stays. Each chunk has its own line buffer.
    ParallelRows(0, h / 2, [&](int first, int last) {
      std::vector<uint8_t> line(bytes);
      for (int y = first; y < last; ++y) {
        uint8_t* a = bitmap.Row(y);
        uint8_t* b = bitmap.Row(h - 1 - y);
        std::memcpy(line.data(), a, bytes);
        std::memcpy(a, b, bytes);
        std::memcpy(b, line.data(), bytes);
      }
    });
  }
}

void TFormRotation::WriteTo(IniFile& file, std::string_view section) const {
  WriteChangeType(file, section, ChangeType());
  file.Write(section, "Direction", BoolText(Direction));
}

// A missing Direction key reads as true.
void TFormRotation::ReadFrom(const ChangeKeys& keys) { Direction = keys.NotFalse("Direction", true); }

int TFormRotation::Apply(Bitmap& bitmap, TProcess& engine) {
  TurnQuarter(bitmap, Direction);
  // TurnCentre receives the picture's size after the turn.
  engine.TurnCentre(Direction, bitmap.Width(), bitmap.Height());
  return 0;
}

std::unique_ptr<TCustomFormChange> TFormRotation::Clone() const {
  return std::make_unique<TFormRotation>(Direction);
}

void TFormMirror::WriteTo(IniFile& file, std::string_view section) const {
  WriteChangeType(file, section, ChangeType());
  file.Write(section, "Direction", BoolText(Direction));
}

void TFormMirror::ReadFrom(const ChangeKeys& keys) { Direction = keys.NotFalse("Direction", true); }

int TFormMirror::Apply(Bitmap& bitmap, TProcess& engine) {
  MirrorBitmap(bitmap, Direction);
  engine.MirrorCentre(Direction, bitmap.Width(), bitmap.Height());
  return 0;
}

std::unique_ptr<TCustomFormChange> TFormMirror::Clone() const { return std::make_unique<TFormMirror>(Direction); }

}  // namespace kv
