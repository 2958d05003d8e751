/*
 * Carries out cuts: a rectangular quad is copied out of the clipped picture and the optical centre
 * moves by the clipped left and top; any other quad is rectified in perspective, with the centre
 * following its content.
 */
#include "geometry/FormCutting.h"

#include <algorithm>
#include <cstring>

#include "base/Parallel.h"
#include "engine/Process.h"
#include "geometry/Perspective.h"

namespace kv {

void TFormCutting::WriteTo(IniFile& file, std::string_view section) const {
  WriteChangeType(file, section, ChangeType());
  Quad.WriteTo(file, section);
}

void TFormCutting::ReadFrom(const ChangeKeys& keys) { Quad.ReadFrom(keys); }

Bitmap CutRect(const Bitmap& bitmap, Rect rect) {
  // Clipping example: (-10, 5, 120, 80) on a 100 x 60 picture gives (0, 5, 100, 60), a 100 x 55
  // result; a rectangle that misses the picture gives an empty Bitmap.
  rect.left = std::max(rect.left, 0);
  rect.top = std::max(rect.top, 0);
  rect.right = std::min(rect.right, bitmap.Width());
  rect.bottom = std::min(rect.bottom, bitmap.Height());
  if (rect.Width() <= 0 || rect.Height() <= 0) return Bitmap{};
  Bitmap result = Bitmap::ForOverwrite(rect.Width(), rect.Height());
  // Rows are copied whole at three bytes per pixel, each copy starting 3 * left bytes into its
  // source row.
  const size_t bytes = static_cast<size_t>(rect.Width()) * 3;
  ParallelRows(0, result.Height(), [&](int first, int last) {
    for (int y = first; y < last; ++y)
      std::memcpy(result.Row(y), bitmap.Row(y + rect.top) + 3 * static_cast<size_t>(rect.left), bytes);
  });
  return result;
}

void RectifyWithCentre(const TQuad& quad, Bitmap& bitmap, TProcess& engine) {
  TQuad used;
  try {
    quad.Rectify(bitmap, &used);
  } catch (const std::length_error& error) {
    // A failed rectification surfaces as FormChangeApplyError, like the other changes that cannot
    // be replayed.
    throw FormChangeApplyError(error.what());
  }
  int x = 0, y = 0;
  const OpticalCentre& c = engine.Centre();
  // The centre stays put unless CentreAfterRectify finds its new place x, y from the quad actually
  // used.
  if (CentreAfterRectify(used, c.x, c.y, bitmap.Width(), bitmap.Height(), x, y)) engine.ShiftCentre(c.x - x, c.y - y);
}

int TFormCutting::Apply(Bitmap& bitmap, TProcess& engine) {
  if (!Quad.IsRectangular()) {
    RectifyWithCentre(Quad, bitmap, engine);
    return 0;
  }
  const Rect r = Quad.Rectangle();
  Bitmap result = CutRect(bitmap, r);
  if (result.Empty())
    throw FormChangeApplyError("Der Beschnitt (" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
                               std::to_string(r.right) + ", " + std::to_string(r.bottom) +
                               ") liegt außerhalb des Bilds (" + std::to_string(bitmap.Width()) + " x " +
                               std::to_string(bitmap.Height()) + ").");
  // Clamped the same way as CutRect's left and top; clipping at the right or bottom moves no
  // content, so it shifts nothing.
  engine.ShiftCentre(std::max(r.left, 0), std::max(r.top, 0));
  bitmap = std::move(result);
  return 0;
}

std::unique_ptr<TCustomFormChange> TFormCutting::Clone() const {
  auto copy = std::make_unique<TFormCutting>();
  copy->Quad = Quad;
  return copy;
}

}  // namespace kv
