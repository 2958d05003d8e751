#pragma once
// The caption: text lines at an anchor, turned, with a soft shadow and an opacity, or a PNG
// watermark in their place. Drawn with QPainter; needs a QGuiApplication for the fonts.
#include <functional>
#include <string>
#include <vector>

#include <QFont>
#include <QString>

#include "base/Bitmap.h"
#include "engine/MaskFunctions.h"
#include "engine/PictureInfo.h"
#include "engine/ProcessParams.h"
#include "filter/FontText.h"

namespace kv {

struct CaptionPoint {
  int x = 0, y = 0;
  bool operator==(const CaptionPoint&) const = default;
};

// The anchor point of the caption on a W x H picture (TextAnkor 0..17 with the margins or the
// free position).
CaptionPoint CaptionAnchor(const TProcessParams& p, int width, int height);

// Where the top-left corner of a bw x bh block lies relative to the anchor, for anchor k (0..8)
// and the angle in tenths of degrees.
CaptionPoint CaptionBlockOffset(int k, int angleTenths, int bw, int bh);

// The caption lines of `text` ("\CR\" separated), each with the first occurrence of every
// placeholder replaced.
std::vector<std::string> CaptionLines(const std::string& text, const TPictureInfo& info);

// The placement of a caption text: font size (points), line pitch, block size and offsets.
struct CaptionBlock {
  int pointSize = 0, lineHeight = 0;  // s and h (pixels)
  int bw = 0, bh = 0;
  CaptionPoint anchor, offset;
  std::vector<std::string> lines;
  std::vector<int> lineX;  // alignment offset of each line
};
// Throws FontTextError for a malformed font text.
CaptionBlock CaptionLayout(const TProcessParams& p, const TPictureInfo& info, int width, int height);

// Text drawing shared by the caption and the text change of the change list.
// Throws std::runtime_error when no QGuiApplication exists (fonts need one).
void RequireGuiForText();
QFont CaptionFont(const FontSpec& fontSpec, int pixelSize);
struct LinePlacement {
  QString text;
  int x, y;  // top-left of the line's cell, in area coordinates
};
// The coverage mask of the area: the lines in black on white, turned by `angle` degrees.
Plane8 TextCoverageMask(int width, int height, const QFont& font, double angle,
                        const std::vector<LinePlacement>& lines);
// 3 x 3 Gaussian with the given sigma, edges repeated.
void SmoothMask3x3(Plane8& mask, double sigma);

// How text is laid onto a picture: a soft shadow, a smoothed coverage mask in the font colour,
// and an overall opacity. Angles in degrees; opacities in percent.
struct TextComposite {
  double angle = 0, shadowDirection = 0;
  int shadowOffset = 0;
  double shadowSigma = 0;
  int shadowOpacity = 0, textOpacity = 100;
  TColor colour = 0;
};
// Draws the lines that `place(du, dv)` puts into `area` (area coordinates, shifted by du, dv for
// the shadow) onto the bitmap.
void CompositeText(Bitmap& bitmap, const Rect& area, const QFont& font, const TextComposite& c,
                   const std::function<std::vector<LinePlacement>(int du, int dv)>& place);

// The caption stage: nothing unless TextChecked.
void DrawCaptionOn(Bitmap& bitmap, const TProcessParams& p, const TPictureInfo& info);

// The watermark alone (p.Watermark names a PNG file; nothing when it does not exist).
void DrawWatermark(Bitmap& bitmap, const TProcessParams& p);

}  // namespace kv
