#pragma once
// The arithmetic of a printed page, without printer or window: the page and margins a printer
// reports, the printed size of one picture pixel, where the picture lies on the paper and which
// part of it is visible, the caption lines under it, and the picture rendered at full
// resolution onto the grid of a tenth of a millimetre. All lengths in tenths of a millimetre.
#include <functional>
#include <string>
#include <vector>

#include "base/Bitmap.h"
#include "engine/PictureInfo.h"
#include "engine/Process.h"
#include "files/PrintLayout.h"

namespace kv {

// What the print service reports about the selected printer, in its own device pixels, and the
// nominal size of the selected paper in tenths of a millimetre in the current orientation
// (0 when unknown).
struct TPrinterMetrics {
  double DpiX = 300, DpiY = 300;
  double PhysicalWidth = 0, PhysicalHeight = 0;
  double OffsetX = 0, OffsetY = 0;
  double PrintableWidth = 0, PrintableHeight = 0;
  std::string PaperName;
  int NominalWidth = 0, NominalHeight = 0;
};

// 0 normal margins; 1 borderless without margins; 2 borderless, the margins lie outside the paper.
struct TPrinterPage {
  int PaperWidth = 2100, PaperHeight = 2970;
  int MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;
  int PrintMode = 1;
  bool operator==(const TPrinterPage&) const = default;
};

TPrinterPage PrinterPage(const TPrinterMetrics& m);
bool PaperNameSaysBorderless(const std::string& paperName);

// The border lowered in whole millimetres until twice it is at most 90 % of either paper side.
int FitBorderMm(int borderMm, int paperWidth, int paperHeight);

// Tenths of a millimetre per picture pixel for scaling mode 0..4 on an area of the given size.
double ScaleFactor(int mode, int w, int h, double dpi, int longSide, int areaHeight, int areaWidth);

struct TPlacement {
  int X = 0, Y = 0;  // the picture's top-left corner on the paper
  Rect Visible;      // the part inside the paper minus the border, from the picture's top-left
  bool operator==(const TPlacement&) const = default;
};
TPlacement PlacePicture(const TPrinterLayout& layout, int paperWidth, int paperHeight, int w, int h,
                        double mmPerPixel);

// The fine offset in paper terms: the layout's offsets refer to the paper in portrait.
struct TOffset {
  int dx = 0, dy = 0;
};
TOffset PaperOffset(const TPrinterLayout& layout, int orientation);

// One picture of the print list made ready for the page: the paper turned to the picture when
// the layout asks for it, the scale and the placement.
struct TPagePlan {
  int Orientation = 0;
  int PaperWidth = 0, PaperHeight = 0;
  TPrinterPage Page;  // with width, height and margins turned with the orientation
  double MmPerPixel = 1;
  TPlacement Placement;
};
// `page` is the printer's page in `orientation`; `dpi` the picture's resolution.
TPagePlan PlanPage(const TPrinterLayout& layout, const TPrinterPage& page, int orientation, int w, int h,
                   double dpi);
// The page of the other orientation: width and height and the margins turned a quarter.
TPrinterPage TurnPage(const TPrinterPage& page);

// The caption under the picture.
struct TCaptionLineOut {
  std::string Text;
  double X = 0, Y = 0;  // top-left of the line
  double Width = 0;
};
struct TCaptionOut {
  double FontHeight = 0;  // tenths of a millimetre
  double Left = 0, Top = 0, Width = 0, Height = 0;  // the block (widest line x lines x 1.2 heights)
  std::vector<TCaptionLineOut> Lines;
  bool Empty() const { return Lines.empty(); }
};
// The lines of a caption text with placeholders replaced and empty lines at the end dropped.
std::vector<std::string> PrintCaptionLines(const std::string& text, const TPictureInfo& info);
// The font height of the caption: the paper's longer side x the font size / 1000.
double CaptionFontHeight(int paperWidth, int paperHeight, int fontSize);
// Lays the lines out under the visible picture; `measure` gives a line's width in tenths of a
// millimetre at `fontHeight`.
TCaptionOut PlaceCaption(const std::vector<std::string>& lines, double fontHeight, int align,
                         const TPlacement& placement, const TPrinterPage& page, const TOffset& offset,
                         const std::function<double(const std::string&)>& measure);

// The printable limits (left, top, right, bottom on the paper) with the fine offset taken back.
Rect PrintableLimits(const TPrinterPage& page, const TOffset& offset);
// Whether the printer cuts something off the visible picture or the caption.
bool PrinterCutsOff(const TPrinterPage& page, const TOffset& offset, const TPlacement& placement,
                    double captionBottom);
// The visible rectangle cut by the printable limits (for the size label), in paper terms.
Rect PrintedRect(const TPrinterPage& page, const TOffset& offset, const TPlacement& placement);

// Every byte v becomes round(255 (v / 255)^e) with e = 1 - 4 deltaGamma.
void CorrectBrightness(Bitmap& bitmap, float deltaGamma);

// What the print routine needs for one picture.
struct TPrintParameters {
  const Bitmap* Source = nullptr;
  const TProcess* Engine = nullptr;
  double Scale = 1;  // preview to source
  float DeltaGamma = 0;
  int Orientation = 0;
  int Copies = 1;
  TPrinterPage Page;
  std::string Title;
  int OffsetX = 0, OffsetY = 0;
  double MmPerPixel = 1;
  std::string CaptionText, CaptionFont;
  int CaptionAlign = 0;
  bool CaptionOn = false;
  TPlacement Placement;
};

// The processed picture at full resolution in the saving order, brightness-corrected, resampled
// so that one pixel covers a tenth of a millimetre, and cut to the visible rectangle.
Bitmap RenderForPrint(const TPrintParameters& p, const TPictureInfo& info);

// The top-left corner of the rendered picture on the paper, fine offset included.
struct TPoint {
  int x = 0, y = 0;
  bool operator==(const TPoint&) const = default;
};
TPoint PrintPosition(const TPrintParameters& p);

}  // namespace kv
