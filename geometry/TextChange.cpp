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
  if (bitmap.Empty() || Text.empty()) return 0;
  const FontSpec fontSpec = FontFromText(Font);
  const int s = fontSpec.size;
  if (s <= 0) return 0;
  RequireGuiForText();
  const int W = bitmap.Width(), H = bitmap.Height();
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
  const int bh = n * h - (h - s);
  const CaptionPoint offset = CaptionBlockOffset(((Ankor % 9) + 9) % 9, Angle, bw, bh);
  const int o = static_cast<int>(std::lrint(s * double(Shadow) / 100));
  const double shadowSigma = s * double(ShadowBlur) / 100;
  const int textOpac = std::clamp(Opacity, 0, 100), shadowOpac = std::clamp(ShadowOpacity, 0, 100);
  const int m = static_cast<int>(std::lrint(1.2 * std::max(bw, bh)));
  const int reach = m + std::abs(o);
  const Rect area{std::max(0, TextLeft - reach), std::max(0, TextTop - reach), std::min(W, TextLeft + reach),
                  std::min(H, TextTop + reach)};
  if (area.Width() < 10 || area.Height() < 10) return 0;
  const double degrees = Angle / 10.0;
  const double phi = -Angle * M_PI / 1800;
  auto place = [&](int du, int dv) {
    std::vector<LinePlacement> out;
    for (int i = 0; i < n; ++i) {
      const int lineX = Alignment == 1 ? bw - widths[size_t(i)] : Alignment == 2 ? (bw - widths[size_t(i)]) / 2 : 0;
      const double u = lineX + offset.x + du;
      const double v = i * h - (h - s) + offset.y + dv;
      out.push_back({QString::fromStdString(Text[size_t(i)]),
                     TextLeft + static_cast<int>(std::lrint(std::cos(phi) * u - std::sin(phi) * v)) - area.left,
                     TextTop + static_cast<int>(std::lrint(std::sin(phi) * u + std::cos(phi) * v)) - area.top});
    }
    return out;
  };
  const int aw = area.Width(), ah = area.Height();
  std::vector<uint8_t> copy(static_cast<size_t>(aw) * ah * 3);
  for (int y = 0; y < ah; ++y)
    std::copy_n(bitmap.Row(area.top + y) + 3 * area.left, 3 * aw, copy.data() + static_cast<size_t>(y) * aw * 3);
  if (shadowOpac > 0) {
    const double beta = (ShadowDir - degrees) * M_PI / 180;
    Plane8 shadow = TextCoverageMask(aw, ah, font, degrees,
                             place(static_cast<int>(std::lrint(std::cos(beta) * o)),
                                   -static_cast<int>(std::lrint(std::sin(beta) * o))));
    if (shadowSigma > 0) GaussianBlur(shadow, {0, 0, aw, ah}, shadowSigma);
    for (int y = 0; y < ah; ++y) {
      const uint8_t* pic = bitmap.Row(area.top + y) + 3 * area.left;
      uint8_t* c = copy.data() + static_cast<size_t>(y) * aw * 3;
      for (int x = 0; x < aw; ++x) {
        const int mv = shadow.At(x, y);
        for (int k = 0; k < 3; ++k) {
          int v = c[3 * x + k];
          if (mv < 255) v = static_cast<int>(std::lrint(mv * v / 255.0));
          c[3 * x + k] = static_cast<uint8_t>(std::lrint(((100 - shadowOpac) * pic[3 * x + k] + shadowOpac * v) / 100.0));
        }
      }
    }
  }
  Plane8 mask = TextCoverageMask(aw, ah, font, degrees, place(0, 0));
  const double sigma = std::sqrt(double(W) * W + double(H) * H) / 10000;
  if (sigma >= 0.22) SmoothMask3x3(mask, sigma);
  const int colour[3] = {int((fontSpec.colour >> 16) & 0xFF), int((fontSpec.colour >> 8) & 0xFF), int(fontSpec.colour & 0xFF)};
  for (int y = 0; y < ah; ++y) {
    uint8_t* pic = bitmap.Row(area.top + y) + 3 * area.left;
    const uint8_t* c = copy.data() + static_cast<size_t>(y) * aw * 3;
    for (int x = 0; x < aw; ++x) {
      const int mv = mask.At(x, y);
      for (int k = 0; k < 3; ++k) {
        int v = c[3 * x + k];
        if (mv < 255) v = static_cast<int>(std::lrint((mv * v + (255 - mv) * colour[k]) / 255.0));
        pic[3 * x + k] = static_cast<uint8_t>(std::lrint(((100 - textOpac) * pic[3 * x + k] + textOpac * v) / 100.0));
      }
    }
  }
  return 0;
}

}  // namespace kv
