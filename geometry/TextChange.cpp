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

namespace {

struct Placed {
  QString text;
  int x, y;  // top-left of the line's cell, in area coordinates
};

// The lines in black on white: the coverage mask of the area.
Plane8 LineMask(int width, int height, const QFont& font, double degrees, const std::vector<Placed>& lines) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const int ascent = QFontMetrics(font).ascent();
    for (const Placed& l : lines) {
      painter.save();
      painter.translate(l.x, l.y);
      painter.rotate(-degrees);  // counter-clockwise on the screen for positive angles
      painter.drawText(0, ascent, l.text);
      painter.restore();
    }
  }
  Plane8 mask(width, height);
  for (int y = 0; y < height; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < width; ++x) mask.At(x, y) = static_cast<uint8_t>(qGreen(row[x]));
  }
  return mask;
}

void Smooth3x3(Plane8& mask, double sigma) {
  double w[3][3], sum = 0;
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i) sum += w[j + 1][i + 1] = std::exp(-(i * i + j * j) / (2 * sigma * sigma));
  const Plane8 src = mask;
  for (int y = 0; y < mask.height; ++y)
    for (int x = 0; x < mask.width; ++x) {
      double v = 0;
      for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i)
          v += w[j + 1][i + 1] * src.At(std::clamp(x + i, 0, mask.width - 1), std::clamp(y + j, 0, mask.height - 1));
      mask.At(x, y) = static_cast<uint8_t>(std::clamp(std::nearbyint(v / sum), 0.0, 255.0));
    }
}

}  // namespace

int TFormText::Apply(Bitmap& bitmap, TProcess&) {
  if (bitmap.Empty() || Text.empty()) return 0;
  const FontSpec spec = FontFromText(Font);
  const int s = spec.size;
  if (s <= 0) return 0;
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    throw std::runtime_error("Text drawing needs a QGuiApplication");
  const int W = bitmap.Width(), H = bitmap.Height();
  const int h = static_cast<int>(std::lrint(s * 4.0 / 3.0));  // pixels at 96 per inch
  QFont font(QString::fromStdString(spec.name));
  font.setPixelSize(std::max(1, h));
  font.setBold(spec.bold);
  font.setItalic(spec.italic);
  font.setUnderline(spec.underline);
  font.setStrikeOut(spec.strikeOut);
  font.setStyleStrategy(QFont::PreferAntialias);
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
    std::vector<Placed> out;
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
    Plane8 shadow = LineMask(aw, ah, font, degrees,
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
  Plane8 mask = LineMask(aw, ah, font, degrees, place(0, 0));
  const double sigma = std::sqrt(double(W) * W + double(H) * H) / 10000;
  if (sigma >= 0.22) Smooth3x3(mask, sigma);
  const int colour[3] = {int((spec.colour >> 16) & 0xFF), int((spec.colour >> 8) & 0xFF), int(spec.colour & 0xFF)};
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
