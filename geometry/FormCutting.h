#pragma once
// Cut (code 2, "Beschneiden"): to the rectangle of its quad, or, when the quad has corner
// offsets, a perspective rectification of the quad.
#include "geometry/FormChange.h"
#include "geometry/Quad.h"

namespace kv {

class TFormCutting : public TCustomFormChange {
 public:
  TFormCutting() : TCustomFormChange(fcCutting, false, "Beschneiden") {}

  TQuad Quad;

  void WriteTo(IniFile& file, std::string_view section) const override;
  void ReadFrom(const ChangeKeys& keys) override;
  // A rectangle is copied unchanged and the centre moves by -left, -top. A rectangle reaching
  // past the picture (a list made for another size) is clipped to it; one that misses the
  // picture entirely is refused. A quad is rectified and the centre follows its content.
  int Apply(Bitmap& bitmap, TProcess& engine) override;
  std::unique_ptr<TCustomFormChange> Clone() const override;
};

// Rectifies the picture with the quad and moves the engine's optical centre onto the same
// content; FormChangeApplyError when the quad gives no usable picture.
void RectifyWithCentre(const TQuad& quad, Bitmap& bitmap, TProcess& engine);

// The pixels of `rect` (clipped to the picture) as a new picture.
Bitmap CutRect(const Bitmap& bitmap, Rect rect);

}  // namespace kv
