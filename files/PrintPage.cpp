/*
 * Works out how a picture lands on printer paper and prepares its pixels. Driver metrics in device
 * pixels become a TPrinterPage in tenths of a millimetre, which TurnPage can rotate for landscape.
 * PlanPage combines page, layout and picture size into orientation, scale and placement. The
 * caption, the cut-off test and the printed rectangle are derived from that plan plus the fine
 * offset. RenderForPrint renders the picture, corrects brightness, scales it to one pixel per
 * tenth of a millimetre and cuts it to the visible part, and PrintPosition says where that cut
 * goes on the paper.
 */
#include "files/PrintPage.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>

#include "engine/Caption.h"
#include "engine/FullResolution.h"
#include "files/PageOptions.h"
#include "geometry/Resample.h"

namespace kv {
namespace {

int Round(double v) { return static_cast<int>(std::nearbyint(v)); }
// Pixels / dpi gives inches, and × 254 gives tenths of a millimetre. Example: 2480 px at 300 dpi =
// 2099.7, rounded to 2100. An unknown dpi gives 0.
int ToTenths(double devicePixels, double dpi) { return dpi > 0 ? Round(devicePixels / dpi * 254) : 0; }

}  // namespace

// A case-sensitive substring test against a fixed word list.
bool PaperNameSaysBorderless(const std::string& name) {
  for (const char* word : {"randlos", "Randlos", "ohne Rand", "borderless", "Borderless"})
    if (name.find(word) != std::string::npos) return true;
  return false;
}

TPrinterPage PrinterPage(const TPrinterMetrics& m) {
  TPrinterPage page;
  page.PaperWidth = ToTenths(m.PhysicalWidth, m.DpiX);
  page.PaperHeight = ToTenths(m.PhysicalHeight, m.DpiY);
  page.MarginLeft = ToTenths(m.OffsetX, m.DpiX);
  page.MarginTop = ToTenths(m.OffsetY, m.DpiY);
  page.MarginRight = ToTenths(m.PhysicalWidth - m.PrintableWidth - m.OffsetX, m.DpiX);
  page.MarginBottom = ToTenths(m.PhysicalHeight - m.PrintableHeight - m.OffsetY, m.DpiY);
  // Any non-zero margin means mode 0, or mode 2 when the paper name claims borderless; all margins
  // zero means mode 1 below.
  if (page.MarginLeft || page.MarginTop || page.MarginRight || page.MarginBottom) {
    page.PrintMode = PaperNameSaysBorderless(m.PaperName) ? 2 : 0;
    return page;
  }
  page.PrintMode = 1;
  // A borderless driver may report a physical page larger than the paper: the overhang lies
  // outside the paper on both sides.
  if (m.NominalWidth > 0 && m.NominalWidth < page.PaperWidth) {
    page.MarginLeft = page.MarginRight = (page.PaperWidth - m.NominalWidth) / 2;
    if (page.MarginLeft > 0) page.PrintMode = 2;
  }
  if (m.NominalHeight > 0 && m.NominalHeight < page.PaperHeight) {
    page.MarginTop = page.MarginBottom = (page.PaperHeight - m.NominalHeight) / 2;
    if (page.MarginTop > 0) page.PrintMode = 2;
  }
  return page;
}

TPrinterPage TurnPage(const TPrinterPage& p) {
  // Landscape is portrait turned a quarter counter-clockwise: the top edge comes to the left.
  TPrinterPage t = p;
  t.PaperWidth = p.PaperHeight;
  t.PaperHeight = p.PaperWidth;
  // Each margin moves one edge on: the new left was the top, the new top the right, and so on
  // round.
  t.MarginLeft = p.MarginTop;
  t.MarginTop = p.MarginRight;
  t.MarginRight = p.MarginBottom;
  t.MarginBottom = p.MarginLeft;
  return t;
}

// The border is in millimetres and × 10 gives tenths. It is reduced one millimetre at a time until
// both borders together take at most 90% of each paper side. Example: 100 mm on 2100 wide: 2000 >
// 1890, so it stops at 94 (1880).
int FitBorderMm(int borderMm, int paperWidth, int paperHeight) {
  while (borderMm > 0 && (2.0 * borderMm * 10 > 0.9 * paperWidth || 2.0 * borderMm * 10 > 0.9 * paperHeight))
    --borderMm;
  return std::max(borderMm, 0);
}

double ScaleFactor(int mode, int w, int h, double dpi, int longSide, int areaHeight, int areaWidth) {
  if (w <= 0 || h <= 0) return 1;
  const bool wider = static_cast<double>(areaWidth) / std::max(areaHeight, 1) <= static_cast<double>(w) / h;
  switch (mode) {
    case 0:
    case 1:
      return wider ? static_cast<double>(areaWidth) / w : static_cast<double>(areaHeight) / h;
    case 2:
      return wider ? static_cast<double>(areaHeight) / h : static_cast<double>(areaWidth) / w;
    case 3:
      return 254.0 / (dpi > 0 ? dpi : 300.0);
    default:
      return static_cast<double>(longSide) / std::max(w, h);
  }
}

// `a` and `b` are the picture's size on paper in tenths. Visible is the part inside the border
// frame, relative to the picture's top-left. Example: a filled picture with X = -200 and Border 50
// gives Visible.left = 250.
TPlacement PlacePicture(const TPrinterLayout& l, int paperWidth, int paperHeight, int w, int h, double mm) {
  const double a = w * mm, b = h * mm;
  TPlacement p;
  const bool centred = l.InfixStyle == 1 || l.InfixStyle == 2 || l.InfixStyle == 3 || (l.InfixStyle == 4 && l.Center);
  if (l.InfixStyle == 0) {
    p.X = p.Y = l.Border;
  } else if (centred) {
    p.X = Round((paperWidth - a) / 2);
    p.Y = Round((paperHeight - b) / 2);
  } else {
    p.X = l.OriginX;
    p.Y = l.OriginY;
  }
  p.Visible.left = std::max(l.Border - p.X, 0);
  p.Visible.top = std::max(l.Border - p.Y, 0);
  p.Visible.right = std::min(Round(a), paperWidth - l.Border - p.X);
  p.Visible.bottom = std::min(Round(b), paperHeight - l.Border - p.Y);
  return p;
}

TOffset PaperOffset(const TPrinterLayout& l, int orientation) {
  // The offsets are given for portrait paper; for landscape, x and y trade places.
  return orientation == 0 ? TOffset{l.OffsetX, l.OffsetY} : TOffset{l.OffsetY, l.OffsetX};
}

// The page is turned only with AutoOrientation when picture and paper disagree. A square picture
// counts as landscape because w < h is false. The scale uses the paper minus the border on each
// side.
TPagePlan PlanPage(const TPrinterLayout& l, const TPrinterPage& page, int orientation, int w, int h, double dpi) {
  TPagePlan plan;
  plan.Orientation = orientation;
  plan.Page = page;
  const bool picturePortrait = w < h, paperPortrait = page.PaperWidth < page.PaperHeight;
  if (l.AutoOrientation && picturePortrait != paperPortrait) {
    plan.Page = TurnPage(page);
    plan.Orientation = 1 - orientation;
  }
  plan.PaperWidth = plan.Page.PaperWidth;
  plan.PaperHeight = plan.Page.PaperHeight;
  plan.MmPerPixel = ScaleFactor(l.InfixStyle, w, h, dpi, l.LongSide, plan.PaperHeight - 2 * l.Border,
                                plan.PaperWidth - 2 * l.Border);
  plan.Placement = PlacePicture(l, plan.PaperWidth, plan.PaperHeight, w, h, plan.MmPerPixel);
  return plan;
}

std::vector<std::string> PrintCaptionLines(const std::string& text, const TPictureInfo& info) {
  auto lines = CaptionLines(text, info);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

double CaptionFontHeight(int paperWidth, int paperHeight, int fontSize) {
  // Font size is per mille of the paper's longer side: 2970 × 18 / 1000 ≈ 53.5 tenths.
  return static_cast<double>(std::max(paperWidth, paperHeight)) * fontSize / 1000.0;
}

TCaptionOut PlaceCaption(const std::vector<std::string>& lines, double fontHeight, int align,
                         const TPlacement& placement, const TPrinterPage& page, const TOffset& offset,
                         const std::function<double(const std::string&)>& measure) {
  TCaptionOut out;
  out.FontHeight = fontHeight;
  // No lines or no height gives an empty caption that keeps only the height.
  if (lines.empty() || fontHeight <= 0) return out;
  std::vector<double> widths;
  double widest = 0;
  for (const auto& line : lines) {
    widths.push_back(measure(line));
    widest = std::max(widest, widths.back());
  }
  // The limits follow the visible picture on the paper, kept within the printable area.
  const double left = std::max<double>(placement.X + placement.Visible.left + offset.dx, page.MarginLeft);
  const double right =
      std::min<double>(placement.X + placement.Visible.right + offset.dx, page.PaperWidth - page.MarginRight);
  // The caption starts a tenth of the font height below the visible bottom, and lines are 1.2 font
  // heights apart.
  const double top = placement.Y + placement.Visible.bottom + offset.dy + fontHeight / 10;
  double blockLeft = left;
  if (align == 1) blockLeft = right - widest;
  else if (align == 2) blockLeft = left + (right - left - widest) / 2;
  out.Left = blockLeft;
  out.Top = top;
  out.Width = widest;
  out.Height = static_cast<double>(lines.size()) * fontHeight * 1.2;
  for (size_t i = 0; i < lines.size(); ++i) {
    double x = blockLeft;
    if (align == 1) x = right - widths[i];
    else if (align == 2) x = left + (right - left - widths[i]) / 2;
    out.Lines.push_back({lines[i], x, top + static_cast<double>(i) * fontHeight * 1.2, widths[i]});
  }
  return out;
}

// Subtracting the offset puts the printable area in the same unshifted terms as the placement.
Rect PrintableLimits(const TPrinterPage& page, const TOffset& o) {
  return {page.MarginLeft - o.dx, page.MarginTop - o.dy, page.PaperWidth - page.MarginRight - o.dx,
          page.PaperHeight - page.MarginBottom - o.dy};
}

bool PrinterCutsOff(const TPrinterPage& page, const TOffset& o, const TPlacement& p, double captionBottom) {
  // Mode 1 (all reported margins zero) never counts as cut off.
  if (page.PrintMode == 1) return false;
  const Rect lim = PrintableLimits(page, o);
  const int l = p.X + p.Visible.left, t = p.Y + p.Visible.top, r = p.X + p.Visible.right, b = p.Y + p.Visible.bottom;
  // The caption was laid out with the offset included; the limits are in unshifted terms.
  return l < lim.left || t < lim.top || r > lim.right || b > lim.bottom || captionBottom - o.dy > lim.bottom;
}

Rect PrintedRect(const TPrinterPage& page, const TOffset& o, const TPlacement& p) {
  Rect r{p.X + p.Visible.left, p.Y + p.Visible.top, p.X + p.Visible.right, p.Y + p.Visible.bottom};
  // Only modes with a printable area are clipped to it.
  if (page.PrintMode != 1) {
    const Rect lim = PrintableLimits(page, o);
    r.left = std::max(r.left, lim.left);
    r.top = std::max(r.top, lim.top);
    r.right = std::min(r.right, lim.right);
    r.bottom = std::min(r.bottom, lim.bottom);
  }
  // A picture clipped away entirely gets zero width or height rather than a negative one.
  r.right = std::max(r.right, r.left);
  r.bottom = std::max(r.bottom, r.top);
  return r;
}

void CorrectBrightness(Bitmap& bitmap, float deltaGamma) {
  if (deltaGamma == 0) return;
  // Positive deltaGamma brightens: the exponent drops below 1. The stored range ±15/127 keeps e
  // between about 0.53 and 1.47. Example: 10/127 gives e ≈ 0.685, and 128 maps to 159.
  const double e = 1 - 4.0 * deltaGamma;
  std::array<uint8_t, 256> table{};
  for (int v = 0; v < 256; ++v)
    table[static_cast<size_t>(v)] = static_cast<uint8_t>(std::clamp(Round(255 * std::pow(v / 255.0, e)), 0, 255));
  for (int y = 0; y < bitmap.Height(); ++y) {
    uint8_t* row = bitmap.Row(y);
    // Three bytes per pixel, each channel through the same table.
    for (int i = 0; i < bitmap.Width() * 3; ++i) row[i] = table[row[i]];
  }
}

Bitmap RenderForPrint(const TPrintParameters& p, const TPictureInfo& info) {
  Bitmap picture = *p.Source;
  TProcess engine;
  engine.AssignFrom(*p.Engine, p.Scale);
  // A flag that is never set, so this render is never stopped.
  const std::atomic<bool> never{false};
  RunFullResolutionOrder(engine, picture, info, kStageHistograms, never, true);
  PlacePictureOnPage(picture, PageOptions{});
  CorrectBrightness(picture, p.DeltaGamma);
  // The cut below treats Visible, measured in tenths, as pixel coordinates, so the picture is
  // scaled to one pixel per tenth of a millimetre.
  if (p.MmPerPixel > 0) Resample(picture, 1.0, 1.0 / p.MmPerPixel);
  // Cut to the visible part (the rounding of the resampler may differ by a pixel from that of
  // the placement, so the rectangle is bounded by the picture).
  Rect v = p.Placement.Visible;
  v.left = std::clamp(v.left, 0, picture.Width());
  v.top = std::clamp(v.top, 0, picture.Height());
  v.right = std::clamp(v.right, v.left, picture.Width());
  v.bottom = std::clamp(v.bottom, v.top, picture.Height());
  // Nothing to cut: the whole picture is visible.
  if (v == picture.Bounds()) return picture;
  Bitmap cut(v.Width(), v.Height());
  for (int y = 0; y < cut.Height(); ++y)
    std::memcpy(cut.Row(y), picture.Row(v.top + y) + 3 * static_cast<size_t>(v.left), 3 * static_cast<size_t>(cut.Width()));
  return cut;
}

TPoint PrintPosition(const TPrintParameters& p) {
  // The offsets swap for landscape as in PaperOffset, and the result is the top-left corner of the
  // cut picture on the paper in tenths.
  const int dx = p.Orientation == 0 ? p.OffsetX : p.OffsetY;
  const int dy = p.Orientation == 0 ? p.OffsetY : p.OffsetX;
  return {p.Placement.X + p.Placement.Visible.left + dx, p.Placement.Y + p.Placement.Visible.top + dy};
}

}  // namespace kv
