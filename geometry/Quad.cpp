/*
 * Copies, compares, scales and saves the stored fields of a quad: the pixel rectangle, the eight
 * corner offsets and the rectification settings. None of these methods touches the derived state
 * that Prepare computes. IsRectangular decides both MeanRect's shortcut and whether WriteTo writes
 * the perspective keys. ReadFrom starts from Reset, so a section written for a rectangular quad
 * reads back with zero offsets and default settings.
 */
#include "geometry/Quad.h"

#include "base/FastRound.h"

#include <cmath>
#include <string>

#include "base/NumberText.h"
#include "geometry/FormChange.h"

namespace kv {

namespace {
int RoundInt(double v) { return RoundToInt(v); }
}  // namespace

// The offsets are compared exactly with zero, so an offset of 0.001 already makes the quad
// non-rectangular; Ratio and the other settings play no part.
bool TQuad::IsRectangular() const {
  return dC1x == 0 && dC1y == 0 && dC2x == 0 && dC2y == 0 && dC3x == 0 && dC3y == 0 && dC4x == 0 &&
         dC4y == 0;
}

// Corners, vanishing points and the other derived fields are not copied, so the target needs
// Prepare again before MapPoint or InverseMap.
void TQuad::Assign(const TQuad& o) {
  Left = o.Left, Top = o.Top, Right = o.Right, Bottom = o.Bottom;
  dC1x = o.dC1x, dC1y = o.dC1y, dC2x = o.dC2x, dC2y = o.dC2y;
  dC3x = o.dC3x, dC3y = o.dC3y, dC4x = o.dC4x, dC4y = o.dC4y;
  Ratio = o.Ratio, FixWidth = o.FixWidth, FixHeight = o.FixHeight, FocalLength = o.FocalLength;
  Expand = o.Expand, BarrelDist = o.BarrelDist, VertPercent = o.VertPercent, HorzPercent = o.HorzPercent;
}

bool TQuad::operator==(const TQuad& o) const {
  return Left == o.Left && Top == o.Top && Right == o.Right && Bottom == o.Bottom && dC1x == o.dC1x &&
         dC1y == o.dC1y && dC2x == o.dC2x && dC2y == o.dC2y && dC3x == o.dC3x && dC3y == o.dC3y &&
         dC4x == o.dC4x && dC4y == o.dC4y && Ratio == o.Ratio && FixWidth == o.FixWidth &&
         FixHeight == o.FixHeight && FocalLength == o.FocalLength && Expand == o.Expand &&
         BarrelDist == o.BarrelDist && VertPercent == o.VertPercent && HorzPercent == o.HorzPercent;
}

// Each corner is rounded before the mean is taken: with Left 0 and Right 100, dC1x 4 and dC2x -2
// give C1.x 4 and C2.x -2, so the left side becomes (4 + -2) / 2 = 1.
Rect TQuad::MeanRect() const {
  if (IsRectangular()) return Rectangle();
  const int c1x = RoundInt(Left + dC1x), c1y = RoundInt(Top + dC1y);
  const int c2x = RoundInt(Left + dC2x), c2y = RoundInt(Bottom + dC2y);
  const int c3x = RoundInt(Right + dC3x), c3y = RoundInt(Bottom + dC3y);
  const int c4x = RoundInt(Right + dC4x), c4y = RoundInt(Top + dC4y);
  // div truncates towards zero, as the integer division of the corner sums does.
  return {(c1x + c2x) / 2, (c1y + c4y) / 2, (c4x + c3x) / 2, (c2y + c3y) / 2};
}

// Small offsets can vanish: with f = 0.5, dC1x 0.8 becomes nearbyint(0.4) = 0, so a nearly
// rectangular quad may turn rectangular after scaling.
void TQuad::Scale(double f) {
  Left = RoundInt(Left * f);
  Top = RoundInt(Top * f);
  Right = RoundInt(Right * f);
  Bottom = RoundInt(Bottom * f);
  for (double* d : {&dC1x, &dC1y, &dC2x, &dC2y, &dC3x, &dC3y, &dC4x, &dC4y}) *d = std::nearbyint(*d * f);
}

// Offsets are written rounded to integers, so an offset of 2.6 reads back as 3.
void TQuad::WriteTo(IniFile& file, std::string_view section) const {
  file.Write(section, "Top", std::to_string(Top));
  file.Write(section, "Left", std::to_string(Left));
  file.Write(section, "Right", std::to_string(Right));
  file.Write(section, "Bottom", std::to_string(Bottom));
  // This return also skips Ratio, FixWidth, FocalLength and the other settings, so a rectangular
  // quad reads back with their defaults even when they were set.
  if (IsRectangular()) return;
  const std::pair<const char*, double> offsets[] = {{"dC1x", dC1x}, {"dC1y", dC1y}, {"dC2x", dC2x}, {"dC2y", dC2y},
                                                    {"dC3x", dC3x}, {"dC3y", dC3y}, {"dC4x", dC4x}, {"dC4y", dC4y}};
  for (const auto& [key, value] : offsets) file.Write(section, key, std::to_string(RoundInt(value)));
  file.Write(section, "Ratio", FormatFloat(Ratio));
  file.Write(section, "FixWidth", std::to_string(FixWidth));
  file.Write(section, "FixHeight", std::to_string(FixHeight));
  file.Write(section, "FocalLength", FormatFloat(FocalLength));
  file.Write(section, "Expand", BoolText(Expand));
  file.Write(section, "BarrelDist", FormatFloat(BarrelDist));
  file.Write(section, "VertPercent", std::to_string(VertPercent));
  file.Write(section, "HorzPercent", std::to_string(HorzPercent));
}

void TQuad::ReadFrom(const ChangeKeys& keys) {
  // Resetting first keeps the defaults (VertPercent and HorzPercent 100, everything else 0) for
  // any key the section lacks.
  Reset();
  Top = keys.Int("Top", Top);
  Left = keys.Int("Left", Left);
  Right = keys.Int("Right", Right);
  Bottom = keys.Int("Bottom", Bottom);
  // Offsets are written as integers; other programs may write fractions, which are kept.
  const std::pair<const char*, double*> offsets[] = {{"dC1x", &dC1x}, {"dC1y", &dC1y}, {"dC2x", &dC2x}, {"dC2y", &dC2y},
                                                     {"dC3x", &dC3x}, {"dC3y", &dC3y}, {"dC4x", &dC4x}, {"dC4y", &dC4y}};
  for (const auto& [key, field] : offsets) *field = keys.Float(key, *field);
  // The value is read as a double and narrowed to the float field.
  Ratio = static_cast<float>(keys.Float("Ratio", Ratio));
  FixWidth = keys.Int("FixWidth", FixWidth);
  FixHeight = keys.Int("FixHeight", FixHeight);
  FocalLength = static_cast<float>(keys.Float("FocalLength", FocalLength));
  Expand = keys.IsTrue("Expand", Expand);
  BarrelDist = static_cast<float>(keys.Float("BarrelDist", BarrelDist));
  VertPercent = keys.Int("VertPercent", VertPercent);
  HorzPercent = keys.Int("HorzPercent", HorzPercent);
}

}  // namespace kv
