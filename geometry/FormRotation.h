#pragma once
// Quarter turn (code 4, "90 Grad") and mirror (code 5, "Spiegelung").
#include "geometry/FormChange.h"

namespace kv {

class TFormRotation : public TCustomFormChange {
 public:
  TFormRotation() : TCustomFormChange(fcRotation, false, "90 Grad") {}
  explicit TFormRotation(bool clockwise) : TFormRotation() { Direction = clockwise; }

  bool Direction = true;  // true clockwise ("90° rechts drehen"), false counter-clockwise

  void WriteTo(IniFile& file, std::string_view section) const override;
  void ReadFrom(const ChangeKeys& keys) override;
  int Apply(Bitmap& bitmap, TProcess& engine) override;
  std::unique_ptr<TCustomFormChange> Clone() const override;
};

class TFormMirror : public TCustomFormChange {
 public:
  TFormMirror() : TCustomFormChange(fcMirror, false, "Spiegelung") {}
  explicit TFormMirror(bool leftRight) : TFormMirror() { Direction = leftRight; }

  bool Direction = true;  // true left and right exchanged, false top and bottom exchanged

  void WriteTo(IniFile& file, std::string_view section) const override;
  void ReadFrom(const ChangeKeys& keys) override;
  int Apply(Bitmap& bitmap, TProcess& engine) override;
  std::unique_ptr<TCustomFormChange> Clone() const override;
};

// The pixel operations, also used by the window's commands on the preview.
void TurnQuarter(Bitmap& bitmap, bool clockwise);
void MirrorBitmap(Bitmap& bitmap, bool leftRight);

}  // namespace kv
