#pragma once
// The quadrilateral of a cut and of a perspective alignment: a rectangle in pixels with eight
// corner offsets. With all offsets 0 it is a plain rectangle; otherwise it is the perspective
// image of a rectangle, rectified by the perspective tools.
#include <string_view>

#include "base/Bitmap.h"
#include "base/IniFile.h"

namespace kv {

class ChangeKeys;

struct TQuad {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;  // right and bottom exclusive
  // C1 = (Left + dC1x, Top + dC1y) top-left, C2 = (Left + dC2x, Bottom + dC2y) bottom-left,
  // C3 = (Right + dC3x, Bottom + dC3y) bottom-right, C4 = (Right + dC4x, Top + dC4y) top-right.
  double dC1x = 0, dC1y = 0, dC2x = 0, dC2y = 0, dC3x = 0, dC3y = 0, dC4x = 0, dC4y = 0;
  float Ratio = 0;  // > 0 height : width; 0 free; -1 fixed size; -2 from FocalLength; -3 automatic
  int FixWidth = 0, FixHeight = 0;
  float FocalLength = 0;
  bool Expand = false;
  float BarrelDist = 0;
  int VertPercent = 100, HorzPercent = 100;

  void Reset() { *this = TQuad{}; }
  bool IsRectangular() const;
  Rect Rectangle() const { return {Left, Top, Right, Bottom}; }
  // The rectangle itself when rectangular, otherwise the mean of the corners' sides.
  Rect MeanRect() const;
  // Multiplies the rectangle and the offsets by f, each rounded to an integer.
  void Scale(double f);

  // Top, Left, Right, Bottom; the perspective keys only when not rectangular.
  void WriteTo(IniFile& file, std::string_view section) const;
  // Starts from Reset; absent keys keep the reset values.
  void ReadFrom(const ChangeKeys& keys);

  bool operator==(const TQuad&) const = default;
};

}  // namespace kv
