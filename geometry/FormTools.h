#pragma once
// The local tools of the change list: clone stamp (code 7), preset brush stroke (code 9), text
// (code 11) and gradient (code 12). Clone and text apply themselves; a preset stroke and a
// gradient need the effect picture of their preset, which the list (or the tool) renders, and
// are painted with PaintStroke and BlendGradient. Painting and blending: RegionChanges.cpp,
// text: TextChange.cpp.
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
  // The stamp, in place: where source and destination overlap, pixels written earlier in the
  // same stamp serve again as source.
  int Apply(Bitmap& bitmap, TProcess& engine) override;
  std::unique_ptr<TCustomFormChange> Clone() const override;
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
  // Refuses: the stroke needs its effect picture (PaintStroke), which the list prepares.
  int Apply(Bitmap& bitmap, TProcess& engine) override;
  std::unique_ptr<TCustomFormChange> Clone() const override;
  // Mixes the effect picture into the bitmap within the stroke's disc (both clipped).
  void PaintStroke(Bitmap& bitmap, const Bitmap& effect) const;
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
  // Draws the lines with the caption's compositing; the font size is used as stored. Needs a
  // QGuiApplication (std::runtime_error otherwise); FontTextError for a malformed font text.
  int Apply(Bitmap& bitmap, TProcess& engine) override;
  std::unique_ptr<TCustomFormChange> Clone() const override;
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
  // Refuses: the gradient needs its effect picture (BlendGradient), which the list prepares.
  int Apply(Bitmap& bitmap, TProcess& engine) override;
  std::unique_ptr<TCustomFormChange> Clone() const override;

  // Blends the effect picture (same size as the bitmap) along the gradient. A gradient whose
  // two points coincide at this size (no direction, or equal radii) changes nothing.
  void BlendGradient(Bitmap& bitmap, const Bitmap& effect);

  // ---- geometry for the gradient tool, in pixels of a W x H picture ----
  struct Pt {
    int x = 0, y = 0;
    bool operator==(const Pt&) const = default;
  };
  struct Geometry {
    double X0 = 0.5, Y0 = 0.5, X1 = 0.5, Y1 = 0.25, ex = 1.3;
    bool rad = false;
    bool operator==(const Geometry&) const = default;
  };
  void SetSize(int width, int height) { W = width, H = height; }
  int Width() const { return W; }
  int Height() const { return H; }
  void ResetGeometry(int width, int height);
  Pt P0() const;
  Pt P1() const;
  Pt Mid() const;
  Pt Centre() const;
  double CentreX() const;  // unrounded
  double CentreY() const;
  int HandleSize() const;  // e
  void MoveMid(int x, int y);
  void MoveCentre(int x, int y);
  void DragStart(int x, int y);
  void DragEnd(int x, int y);
  void StartAt(int x, int y);
  // Turns both points about the pivot by the angle between the directions to the two mouse
  // positions; false when the angle rounds to zero steps.
  bool Rotate(Pt previous, Pt current);
  void MakeHorizontal();
  void MakeVertical();
  void Reverse();
  bool HitStart(int x, int y) const;
  bool HitEnd(int x, int y) const;
  bool HitMid(int x, int y) const;
  bool HitCentre(int x, int y) const;
  Geometry SaveGeometry() const { return {X0, Y0, X1, Y1, ex, rad}; }
  void RestoreGeometry(const Geometry& g) { X0 = g.X0, Y0 = g.Y0, X1 = g.X1, Y1 = g.Y1, ex = g.ex, rad = g.rad; }

 private:
  void SetP0(double x, double y) { X0 = x / W, Y0 = y / H; }
  void SetP1(double x, double y) { X1 = x / W, Y1 = y / H; }
  int W = 1, H = 1;  // the size the gradient is evaluated for; not stored
};

// Hardness exponent k of the brush for hardness 1..9 (values outside are clamped).
double HardnessExponent(int hardness);
// The brush weight at distance d from the centre of a disc of radius r; negative outside.
float BrushWeight(float d, float r, double k, float opacity);

}  // namespace kv
