#pragma once
// The quadrilateral of a cut and of a perspective alignment: a rectangle in pixels with eight
// corner offsets. With all offsets 0 it is a plain rectangle; otherwise it is the perspective
// image of a rectangle, rectified by the perspective tools.
#include <string_view>

#include "base/Bitmap.h"
#include "base/IniFile.h"

namespace kv {

class ChangeKeys;

struct QuadPoint {
  double x = 0, y = 0;
};

// The marker colour of warped pixels that receive no source: blue 0, green 1, red 2. The
// automatic crop looks for it.
inline constexpr uint8_t kMarkerB = 0, kMarkerG = 1, kMarkerR = 2;
inline bool IsMarker(const uint8_t* bgr) { return bgr[0] == kMarkerB && bgr[1] == kMarkerG && bgr[2] == kMarkerR; }
inline void PutMarker(uint8_t* bgr) { bgr[0] = kMarkerB, bgr[1] = kMarkerG, bgr[2] = kMarkerR; }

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

  // Derived state, recomputed by Prepare (not part of the text form, Assign or equality).
  QuadPoint C1, C2, C3, C4;  // the corners
  double v = 0, w = 0;       // line parameters of the vanishing points
  QuadPoint V1, V2;          // where the left and right edges meet; where top and bottom meet
  int CentreX = 0, CentreY = 0;
  double R = 0;              // half the longer side of the picture
  float ShapeRatio = 0;      // the computed height : width ratio
  float EstimatedFocal = 0;  // 35 mm-equivalent mm, 0 when unknown
  bool EstimateFailed = false;  // the last estimate found no shape (ShapeRatio 0.101)
  QuadPoint Ref1, Ref2, Ref4;  // reference corners (rounded) of the expansion
  int PictureWidth = 0, PictureHeight = 0;

  void Reset() { *this = TQuad{}; }
  // Copies the stored fields, not the derived state.
  void Assign(const TQuad& other);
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

  // Stored fields only.
  bool operator==(const TQuad& o) const;

  // ---- Perspective geometry (Perspective.cpp) ----
  // Computes the derived state for a width x height picture; required before MapPoint.
  void Prepare(int width, int height);
  // Corners from the rectangle and the offsets, without the rest of Prepare.
  void UpdateCorners();
  // Stores the corners C1..C4 back as offsets.
  void StoreCorners();
  // The picture point of the rectified position with vertical fraction a and horizontal
  // fraction b (values outside 0..1 extrapolate). hit: 1, 2 or 4 when the point lies within 3
  // pixels of the reference corner C1, C2 or C4, else 0.
  QuadPoint MapPoint(double a, double b, int* hit = nullptr) const;
  // The radial correction of BarrelDist; identity when it is 0.
  QuadPoint Distort(QuadPoint p) const;
  // Size of the rectified picture.
  void OutputSize(int& width, int& height) const;
  // The height : width ratio of the rectangle the quad shows, seen through the vanishing point
  // of its 45 degree diagonals; with focal length (mm, 35 mm equivalent) > 0 the eye distance
  // follows from it, otherwise it is estimated and EstimatedFocal set (0.101 on failure).
  double EstimateRatio(double focalLength);
  // Straightens converging horizontals and verticals only by HorzPercent and VertPercent.
  void ApplyPartialRectification();
  // Pushes the sides outward until their midpoints leave the picture.
  void ExpandToBorders();
  // Moves one edge (0 left, 1 top, 2 right, 3 bottom) by d pixels (negative = outward for
  // left and top, positive for right and bottom), keeping the perspective.
  void MoveEdge(int edge, double d);
  // Adds (dx, dy) to the offset of corner 1..4.
  void MoveCorner(int corner, double dx, double dy);
  bool Contains(double x, double y) const;
  // The corner 1..4 within `tolerance` pixels of (x, y) in both axes, else 0.
  int CornerHit(double x, double y, double tolerance) const;
  // The edge (0 left, 1 top, 2 right, 3 bottom) within `tolerance` pixels of (x, y), else -1.
  int EdgeHit(double x, double y, double tolerance) const;
  // Whether all four corner cross products are below -0.2 (a convex quad in screen order).
  bool IsConvex() const;
  // The quad of a perspective alignment on a w x h preview.
  void InitPerspective(int w, int h);
  bool NeedsInit(int w, int h) const;

  // Replaces the bitmap by the rectified picture. Throws std::length_error when the rectified
  // picture would be absurdly large or smaller than 2 x 2 pixels. `used` receives the quad the
  // warp was computed with (after partial rectification and expansion).
  void Rectify(Bitmap& bitmap, TQuad* used = nullptr) const;
  // The normalised position (vertical a, horizontal b) whose image is (x, y); false when the
  // point lies on the horizon. Requires Prepare.
  bool InverseMap(double x, double y, double& a, double& b) const;
};

}  // namespace kv
