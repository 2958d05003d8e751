/*
 * Places a rendered picture on a page of ratio R with a border B, as a fraction of the page's
 * shorter side. InnerRatio gives the shape of the area inside the border. FitInside sizes a page
 * around the whole picture, while CropToFill sizes it around the picture's shorter fit and lets
 * the rest overflow. Compose paints the page and copies the picture on, and PlacePictureOnPage may
 * then rescale the result.
 */
#include "files/PageOptions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "geometry/Resample.h"

namespace kv {
namespace {

int Round(double v) { return static_cast<int>(std::nearbyint(v)); }

struct Placement {
  int pageWidth, pageHeight;
  int x, y;  // the picture's top-left corner on the page; may be negative when cropping
};

// With the shorter side taken as 1, the inner area is (R − 2B) by (1 − 2B) for a wide page, or 1 −
// 2B by 1/R − 2B otherwise; R = 1.5, B = 0.05 gives 1.4 / 0.9 ≈ 1.556.
double InnerRatio(double R, double B) {
  return R > 1 ? (R - 2 * B) / (1 - 2 * B) : (1 - 2 * B) / (1 / R - 2 * B);
}

// Positions 0 to 4: the page grows around the whole picture.
Placement FitInside(int w, int h, double R, double B, int position) {
  const double P = static_cast<double>(w) / h;
  // A picture wider than the inner area touches the side borders, so only positions 2 and 4 move
  // it, and 1 and 3 centre it; a narrower one is the reverse.
  const bool fillsWidth = P >= InnerRatio(R, B);
  int L, H, e;
  if (R > 1) {
    // For example, w = 3000, h = 1000, R = 1.5 and B = 0.05 give a 3214 × 2143 page with e = 107,
    // x = 107 and a centred y = 571.
    L = fillsWidth ? Round(w * R / (R - 2 * B)) : Round(R * h / (1 - 2 * B));
    H = fillsWidth ? Round(w / (R - 2 * B)) : Round(h / (1 - 2 * B));
    e = Round(H * B);
  } else {
    L = fillsWidth ? Round(w / (1 - 2 * B)) : Round(h / (1 / R - 2 * B));
    H = fillsWidth ? Round(w / (R - 2 * B * R)) : Round(h / (1 - 2 * B * R));
    e = Round(L * B);
  }
  Placement p{L, H, 0, 0};
  if (fillsWidth) {
    p.x = e;
    p.y = position == 2 ? H - e - h : position == 4 ? e : (H - h) / 2;
  } else {
    p.x = position == 1 ? L - e - w : position == 3 ? e : (L - w) / 2;
    p.y = e;
  }
  return p;
}

// Position 5: the page keeps its ratio exactly; the picture loses two opposite edges.
Placement CropToFill(int w, int h, double R, double B, int& border, int& innerW, int& innerH) {
  const double Ri = InnerRatio(R, B);
  const double P = static_cast<double>(w) / h;
  Placement p{};
  // The same 3000 × 1000 picture gives innerW = 1556, border = 56 and a 1668 × 1112 page with x =
  // −666; Compose clips the overflow.
  if (P >= Ri) {
    innerW = Round(h * Ri);
    innerH = h;
    border = R > 1 ? Round(B * h / (1 - 2 * B)) : Round(B * h / (1 / R - 2 * B));
    p = {innerW + 2 * border, h + 2 * border, Round((innerW + 2 * border - w) / 2.0), border};
  } else {
    innerW = w;
    innerH = Round(w / Ri);
    border = R > 1 ? Round(B * w / (R - 2 * B)) : Round(B * w / (1 - 2 * B));
    p = {w + 2 * border, innerH + 2 * border, border, Round((innerH + 2 * border - h) / 2.0)};
  }
  return p;
}

// A page of the given colour with the picture copied on at (x, y), clipped to the page.
Bitmap Compose(const Bitmap& picture, const Placement& p, uint32_t color) {
  // The colour is stored as 0x00BBGGRR, so the low byte is red.
  Bitmap page(std::max(1, p.pageWidth), std::max(1, p.pageHeight));
  page.Fill(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
  const int left = std::max(0, p.x), right = std::min(page.Width(), p.x + picture.Width());
  if (right <= left) return page;
  for (int y = std::max(0, p.y); y < std::min(page.Height(), p.y + picture.Height()); ++y)
    std::memcpy(page.Row(y) + 3 * left, picture.Row(y - p.y) + 3 * (left - p.x),
                static_cast<size_t>(right - left) * 3);
  return page;
}

void FillRect(Bitmap& b, int left, int top, int right, int bottom, uint32_t color) {
  for (int y = std::max(0, top); y < std::min(b.Height(), bottom); ++y)
    for (int x = std::max(0, left); x < std::min(b.Width(), right); ++x)
      b.SetPixel(x, y, color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

}  // namespace

void PlacePictureOnPage(Bitmap& bitmap, const PageOptions& options) {
  if (!options.PlaceOnPage || bitmap.Empty()) return;
  const double R = options.PageRatio > 0 ? options.PageRatio : 1.5;
  // A border of half the shorter side or more leaves no room for the picture.
  const double B = std::clamp(static_cast<double>(options.PageBorder), 0.0, 0.3);
  const int w = bitmap.Width(), h = bitmap.Height();
  if (options.PicturePosition == 5) {
    int border = 0, innerW = 0, innerH = 0;
    const Placement p = CropToFill(w, h, R, B, border, innerW, innerH);
    Bitmap page = Compose(bitmap, p, options.PageColor);
    // The overflowing picture was copied over the border strips, so they are painted again.
    if (border > 0) {
      FillRect(page, 0, 0, border, page.Height(), options.PageColor);
      FillRect(page, 0, 0, page.Width(), border, options.PageColor);
      FillRect(page, border + innerW, 0, page.Width(), page.Height(), options.PageColor);
      FillRect(page, 0, border + innerH, page.Width(), page.Height(), options.PageColor);
    }
    bitmap = std::move(page);
  } else {
    bitmap = Compose(bitmap, FitInside(w, h, R, B, options.PicturePosition), options.PageColor);
  }
  if (options.ScaleToSize && options.LongSidePixels > 0) {
    // A 3214-pixel long side with LongSidePixels = 3000 gives a divisor of about 1.07.
    const double divisor = static_cast<double>(std::max(bitmap.Width(), bitmap.Height())) / options.LongSidePixels;
    Resample(bitmap, 1.0, divisor);
  }
}

}  // namespace kv
