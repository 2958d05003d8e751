#pragma once
// The local tools of the change list: clone stamp (code 7), preset brush stroke (code 9), text
// (code 11) and gradient (code 12). Their fields and text forms are kept faithfully; painting
// and blending come with the loupe and the gradient tool, and until then a replay that meets
// one refuses with a clear message (or skips it when told to skip tools).
#include <string>
#include <vector>

#include "geometry/FormChange.h"

namespace kv {

class TFormClone : public TCustomFormChange {
 public:
  TFormClone() : TCustomFormChange(fcClone, true, "Kopierstempel") {}

  int X = 20, Y = 20;    // centre of the stamped disc
  int r = 10;            // radius
  int sX = 20, sY = 20;  // centre of the source disc
  int ri = 6;            // hardness 1..9
  float cv = 1.0f;       // opacity; the file holds round(cv * 100)

  void WriteTo(IniFile& file, std::string_view section) const override;
  void ReadFrom(const ChangeKeys& keys) override;
  int Apply(Bitmap& bitmap, TProcess& engine) override;
  std::unique_ptr<TCustomFormChange> Clone() const override;
  bool Replayable() const override { return false; }
};

class TFormPresetTool : public TCustomFormChange {
 public:
  TFormPresetTool() : TCustomFormChange(fcPresetTool, true, "Presetpinsel") {}

  int Nr = 0;  // index into the list's Presets
  int X = 20, Y = 20;
  int r = 10;
  int ri = 6;
  int st = 100;     // strength, percent
  bool ns = false;  // re-blend although the preset is the previous stroke's

  void WriteTo(IniFile& file, std::string_view section) const override;
  void ReadFrom(const ChangeKeys& keys) override;
  int Apply(Bitmap& bitmap, TProcess& engine) override;
  std::unique_ptr<TCustomFormChange> Clone() const override;
  bool Replayable() const override { return false; }
};

class TFormText : public TCustomFormChange {
 public:
  TFormText() : TCustomFormChange(fcText, true, "Text") {}

  static const std::string& DefaultFont();  // Arial, 8 points (height -10), red

  int TextLeft = 0, TextTop = 0;
  std::string Font = DefaultFont();  // font text, checked when the text is drawn
  int Angle = 0;                     // tenths of degrees
  std::vector<std::string> Text;
  int Opacity = 100;
  int Alignment = 0;  // 0 left, 1 right, 2 centred
  int Shadow = 0, ShadowOpacity = 100, ShadowBlur = 0, ShadowDir = -45;
  int Ankor = 0;

  void WriteTo(IniFile& file, std::string_view section) const override;
  void ReadFrom(const ChangeKeys& keys) override;
  int Apply(Bitmap& bitmap, TProcess& engine) override;
  std::unique_ptr<TCustomFormChange> Clone() const override;
  bool Replayable() const override { return false; }
};

class TFormGradient : public TCustomFormChange {
 public:
  TFormGradient() : TCustomFormChange(fcGradient, true, "Verlauf") {}

  int Nr = 0;  // index into the list's Presets
  double X0 = 0.5, Y0 = 0.5, X1 = 0.5, Y1 = 0.25;  // fractions of width and height
  double ex = 1.3;
  int st = 100;  // opacity percent; -1 "Filter anwenden", -2 the same inverted
  bool rad = false;

  void WriteTo(IniFile& file, std::string_view section) const override;
  void ReadFrom(const ChangeKeys& keys) override;
  int Apply(Bitmap& bitmap, TProcess& engine) override;
  std::unique_ptr<TCustomFormChange> Clone() const override;
  bool Replayable() const override { return false; }
};

}  // namespace kv
