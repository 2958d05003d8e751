#pragma once
// Resize (code 1, "Bildgröße"): a new length of the longer side, optionally a new length of the
// shorter side, and a resolution to record in the saved file.
#include <cstdint>

#include "geometry/FormChange.h"

namespace kv {

class TFormScaling : public TCustomFormChange {
 public:
  TFormScaling() : TCustomFormChange(fcScaling, false, "Bildgröße") {}

  int Length = 0;             // new longer side, pixels
  int Width = 0;              // new shorter side, pixels (when not proportional)
  bool Proportional = true;
  bool OnlyDpi = false;       // only the resolution changes; the pixels stay
  uint16_t Dpi = 0;           // 0 = leave the resolution

  void WriteTo(IniFile& file, std::string_view section) const override;
  void ReadFrom(const ChangeKeys& keys) override;
  // Resamples (area reducer when shrinking, Lanczos when enlarging) and scales the centre.
  // A Length (or, not proportional, a Width) below 1 cannot come from the program: it is
  // refused with FormChangeApplyError instead of dividing by zero.
  int Apply(Bitmap& bitmap, TProcess& engine) override;
  std::unique_ptr<TCustomFormChange> Clone() const override;

  // The size Apply gives a width x height picture.
  struct Size {
    int width, height;
  };
  Size NewSize(int width, int height) const;
};

}  // namespace kv
