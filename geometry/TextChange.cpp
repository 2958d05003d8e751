// The text change: lines drawn onto the picture with the caption's compositing (a soft shadow,
// a smoothed coverage mask in the font colour, an overall opacity), at a stored anchor point
// and with the font size as stored.
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/Caption.h"
#include "engine/GaussBlur.h"
#include "filter/FontText.h"
#include "geometry/FormTools.h"

namespace kv {

int TFormText::Apply(Bitmap& bitmap, TProcess&) {
  // An empty picture or a change without lines leaves the bitmap untouched.
  if (bitmap.Empty() || Text.empty()) return 0;
  const FontSpec fontSpec = FontFromText(Font);
  const int s = fontSpec.size;
  if (s <= 0) return 0;
  RequireGuiForText();
  const int W = bitmap.Width(), H = bitmap.Height();
  // The font size counts points; at 96 pixels per inch a 12-point font gives a line height of 16.
  const int h = static_cast<int>(std::lrint(s * 4.0 / 3.0));  // pixels at 96 per inch
  const QFont font = CaptionFont(fontSpec, h);
  const QFontMetrics metrics(font);
  std::vector<int> widths;
  int bw = 0;
  for (const std::string& line : Text) {
    widths.push_back(metrics.horizontalAdvance(QString::fromStdString(line)));
    bw = std::max(bw, widths.back());
  }
  if (bw <= 0) return 0;
  const int n = static_cast<int>(Text.size());
  // The last line's leading is left out: three lines at s = 12, h = 16 give 3 * 16 - 4 = 44.
  const int bh = n * h - (h - s);
  // Brings the anchor into 0..8 even for negative values, so -1 becomes 8.
  const CaptionPoint offset = CaptionBlockOffset(((Ankor % 9) + 9) % 9, Angle, bw, bh);
  // The shadow offset is a percentage of the font size, rounded to whole pixels.
  const int o = static_cast<int>(std::lrint(s * double(Shadow) / 100));
  const double shadowSigma = s * double(ShadowBlur) / 100;
  const int textOpac = std::clamp(Opacity, 0, 100), shadowOpac = std::clamp(ShadowOpacity, 0, 100);
  const int m = static_cast<int>(std::lrint(1.2 * std::max(bw, bh)));
  const int reach = m + std::abs(o);
  // The drawing area is a square around the anchor, large enough for the block turned at any angle
  // plus the shadow, clipped to the picture.
  const Rect area{std::max(0, TextLeft - reach), std::max(0, TextTop - reach), std::min(W, TextLeft + reach),
                  std::min(H, TextTop + reach)};
  if (area.Width() < 10 || area.Height() < 10) return 0;
  const double degrees = Angle / 10.0;
  // Angle counts tenths of a degree; its sign is flipped for the rotation of the line positions.
  const double phi = -Angle * M_PI / 1800;
  auto place = [&](int du, int dv) {
    std::vector<LinePlacement> out;
    for (int i = 0; i < n; ++i) {
      // Alignment 1 aligns the lines to the right, 2 centres them, and any other value aligns them
      // to the left.
      const int lineX = Alignment == 1 ? bw - widths[size_t(i)] : Alignment == 2 ? (bw - widths[size_t(i)]) / 2 : 0;
      const double u = lineX + offset.x + du;
      const double v = i * h - (h - s) + offset.y + dv;
      // Each line's corner is turned by phi around the anchor and then made relative to the area's
      // top left corner.
      out.push_back({QString::fromStdString(Text[size_t(i)]),
                     TextLeft + static_cast<int>(std::lrint(std::cos(phi) * u - std::sin(phi) * v)) - area.left,
                     TextTop + static_cast<int>(std::lrint(std::sin(phi) * u + std::cos(phi) * v)) - area.top});
    }
    return out;
  };
  CompositeText(bitmap, area, font,
                TextComposite{degrees, static_cast<double>(ShadowDir), o, shadowSigma, shadowOpac, textOpac, fontSpec.colour},
                place);
  return 0;
}

}  // namespace kv
