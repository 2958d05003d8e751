/*
 * Draws a caption of text lines, or a PNG watermark instead, onto a BGR bitmap. CaptionLayout
 * fills placeholders from the picture info, measures the lines with Qt font metrics and places the
 * block against an anchor from CaptionAnchor and CaptionBlockOffset. DrawCaptionOn then picks a
 * working area around that anchor and passes CompositeText a function that places each rotated
 * line. CompositeText copies the area, darkens the copy through an optional blurred shadow mask,
 * tints it through the smoothed text mask, and blends the result into the bitmap at the text
 * opacity, using 256×256 byte tables. Drawing text needs a QGuiApplication.
 */
#include "engine/Caption.h"

#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "base/FastRound.h"
#include "base/Parallel.h"
#include "engine/GaussBlur.h"
#include "engine/Process.h"
#include "filter/FontText.h"

namespace kv {

// Margins are percentages of the longer side. TextAnkor % 9 picks a point on a 3×3 grid, and 4,
// the centre, uses TextPosX/Y as percentages of width and height instead. Example: W=1000, H=800,
// TextPosFrameX=5 gives mx=50, and anchor 2 gives x=950.
CaptionPoint CaptionAnchor(const TProcessParams& p, int W, int H) {
  const int a = std::max(W, H);
  const int mx = static_cast<int>(std::lrint(a * double(p.TextPosFrameX) / 100));
  const int my = static_cast<int>(std::lrint(a * double(p.TextPosFrameY) / 100));
  CaptionPoint pt;
  switch (p.TextAnkor % 9) {
    case 0: pt = {mx, my}; break;
    case 1: pt = {W / 2 + mx, my}; break;
    case 2: pt = {W - mx, my}; break;
    case 3: pt = {mx, H / 2 + my}; break;
    case 5: pt = {W - mx, H / 2 + my}; break;
    case 6: pt = {mx, H - my}; break;
    case 7: pt = {W / 2 + mx, H - my}; break;
    case 8: pt = {W - mx, H - my}; break;
    default:
      pt = {static_cast<int>(std::lrint(W * double(p.TextPosX) / 100)), static_cast<int>(std::lrint(H * double(p.TextPosY) / 100))};
  }
  // Values 9..17 keep the grid point of value % 9 and then make the side margin equal to the
  // vertical one. For 15 (grid 6, {mx, H-my}), x becomes H-(H-my)=my. For 17, x becomes W-my.
  // Value 13 keeps the centre as it is.
  switch (p.TextAnkor) {  // "symm.": equal margins
    case 9: pt.x = pt.y; break;
    case 10: case 16: pt.x = W / 2; break;
    case 11: pt.x = W - pt.y; break;
    case 12: case 14: pt.y = H / 2; break;
    case 15: pt.x = H - pt.y; break;
    case 17: pt.x = W + pt.y - H; break;
    default: break;
  }
  return pt;
}

// Offset from the anchor to the block's top-left corner, chosen so that grid point k meets the
// matching corner or edge of a bw×bh block: k=8 gives (-bw,-bh). alpha is in tenths of a degree.
// Beyond +45° or -45° the corners are reassigned, so k=0 gives (-bw,0) when steep positive.
CaptionPoint CaptionBlockOffset(int k, int alpha, int bw, int bh) {
  const int w2 = bw / 2, h2 = bh / 2;
  if (alpha >= 451) {  // steep positive
    switch (k) {
      case 0: return {-bw, 0};
      case 1: return {-bw, -h2};
      case 2: return {-bw, -bh};
      case 3: return {-w2, 0};
      case 5: return {-w2, -bh};
      case 6: return {0, 0};
      case 7: return {0, -h2};
      case 8: return {0, -bh};
      default: return {-w2, -h2};
    }
  }
  if (alpha < -450) {  // steep negative
    switch (k) {
      case 0: return {0, -bh};
      case 1: return {0, -h2};
      case 2: return {0, 0};
      case 3: return {-w2, -bh};
      case 5: return {-w2, 0};
      case 6: return {-bw, -bh};
      case 7: return {-bw, -h2};
      case 8: return {-bw, 0};
      default: return {-w2, -h2};
    }
  }
  switch (k) {
    case 0: return {0, 0};
    case 1: return {-w2, 0};
    case 2: return {-bw, 0};
    case 3: return {0, -h2};
    case 5: return {-bw, -h2};
    case 6: return {0, -bh};
    case 7: return {-w2, -bh};
    case 8: return {-bw, -bh};
    default: return {-w2, -h2};
  }
}

// Only the first occurrence of each placeholder in a line is replaced. The focal length gets the
// 35 mm value appended after a space when that value is set.
std::vector<std::string> CaptionLines(const std::string& text, const TPictureInfo& info) {
  const std::string focal = info.FocalLength35.empty() ? info.FocalLength : info.FocalLength + " " + info.FocalLength35;
  const std::pair<const char*, const std::string*> fields[] = {
      {"[Filename]", &info.FileName},   {"[RecDateTime]", &info.RecDateTime},
      {"[FocalLength]", &focal},        {"[Aperture]", &info.Aperture},
      {"[Shutterspeed]", &info.Shutterspeed}, {"[ISO]", &info.ISO},
      {"[Model]", &info.Model}};
  std::vector<std::string> lines = SplitCaptionLines(text);
  for (std::string& line : lines)
    for (const auto& [name, value] : fields) {
      const size_t at = line.find(name);
      if (at != std::string::npos) line.replace(at, std::char_traits<char>::length(name), *value);
    }
  return lines;
}

namespace {

int Percent(int value) { return std::clamp(value, 0, 100); }

// f(a, b) for every pair of bytes, at [a * 256 + b]; f's results lie within 0..255.
template <typename F>
std::vector<uint8_t> ByteTable(F f) {
  std::vector<uint8_t> table(256 * 256);
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) table[static_cast<size_t>(a * 256 + b)] = static_cast<uint8_t>(f(a, b));
  return table;
}

// The blend of the picture's byte with the drawn one at an opacity in percent.
std::vector<uint8_t> OpacityTable(int opacity) {
  // Example: opacity 30, picture 100, drawn 200 gives (70·100+30·200)/100 = 130.
  return ByteTable([opacity](int pic, int v) { return std::lrint(((100 - opacity) * pic + opacity * v) / 100.0); });
}

}  // namespace

void RequireGuiForText() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    throw std::runtime_error("Text drawing needs a QGuiApplication");
}

QFont CaptionFont(const FontSpec& fontSpec, int pixelSize) {
  QFont font(QString::fromStdString(fontSpec.name));
  font.setPixelSize(std::max(1, pixelSize));
  font.setBold(fontSpec.bold);
  font.setItalic(fontSpec.italic);
  font.setUnderline(fontSpec.underline);
  font.setStrikeOut(fontSpec.strikeOut);
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

// Black text is drawn on white, so 255 means no text and 0 means full coverage. The picture is
// grey, so green alone gives the value. Each line is translated to its place, rotated about that
// point, and drawn with its baseline one ascent down.
Plane8 TextCoverageMask(int width, int height, const QFont& font, double angle, const std::vector<LinePlacement>& lines) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    // The painter lives in its own scope so that drawing is finished before the pixels are read.
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const int ascent = QFontMetrics(font).ascent();
    for (const LinePlacement& l : lines) {
      painter.save();
      painter.translate(l.x, l.y);
      painter.rotate(-angle);  // counter-clockwise on the screen for positive angles
      painter.drawText(0, ascent, l.text);
      painter.restore();
    }
  }
  Plane8 mask(width, height);
  ParallelRows(0, height, [&](int first, int last) {
    for (int y = first; y < last; ++y) {
      const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      uint8_t* out = mask.Row(y);
      for (int x = 0; x < width; ++x) out[x] = static_cast<uint8_t>(qGreen(row[x]));
    }
  });
  return mask;
}

// Normalised 3×3 Gaussian, with the edges repeating the border pixels.
void SmoothMask3x3(Plane8& mask, double sigma) {
  double w[3][3], sum = 0;
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i) sum += w[j + 1][i + 1] = std::exp(-(i * i + j * j) / (2 * sigma * sigma));
  // Reads come from this copy so that smoothed pixels never feed their neighbours.
  const Plane8 src = mask;
  const int W = mask.width, H = mask.height;
  ParallelRows(0, H, [&](int first, int last) {
    for (int y = first; y < last; ++y) {
      const uint8_t* rows[3] = {src.Row(std::max(y - 1, 0)), src.Row(y), src.Row(std::min(y + 1, H - 1))};
      uint8_t* out = mask.Row(y);
      for (int x = 0; x < W; ++x) {
        const int xs[3] = {std::max(x - 1, 0), x, std::min(x + 1, W - 1)};
        const uint8_t centre = rows[1][x];
        // Nine equal values give that value: the weighted sum divided by the sum of the weights
        // differs from it by far less than half a step. Most of the mask is plain background.
        bool uniform = true;
        for (int j = 0; j < 3 && uniform; ++j)
          uniform = rows[j][xs[0]] == centre && rows[j][xs[1]] == centre && rows[j][xs[2]] == centre;
        if (uniform) {
          out[x] = centre;
          continue;
        }
        double v = 0;
        for (int j = 0; j < 3; ++j)
          for (int i = 0; i < 3; ++i) v += w[j][i] * rows[j][xs[i]];
        out[x] = static_cast<uint8_t>(std::clamp(RoundDouble(v / sum), 0.0, 255.0));
      }
    }
  });
}

// Example: longer side 3000, font size 20 gives pointSize 60 and lineHeight 80. With pointSize ≤ 0
// the block comes back unmeasured.
CaptionBlock CaptionLayout(const TProcessParams& p, const TPictureInfo& info, int W, int H) {
  const FontSpec fontSpec = FontFromText(p.TextFont);
  CaptionBlock b;
  const int a = std::max(W, H);
  b.pointSize = static_cast<int>(std::lrint(a * double(fontSpec.size) / 1000));
  b.lineHeight = static_cast<int>(std::lrint(b.pointSize * 4.0 / 3.0));  // pixels at 96 per inch
  b.lines = CaptionLines(p.TextString, info);
  b.anchor = CaptionAnchor(p, W, H);
  if (b.pointSize <= 0) return b;
  RequireGuiForText();
  // The font is sized in pixels by lineHeight, not by pointSize.
  const QFontMetrics metrics(CaptionFont(fontSpec, b.lineHeight));
  std::vector<int> widths;
  for (const std::string& line : b.lines) {
    widths.push_back(metrics.horizontalAdvance(QString::fromStdString(line)));
    b.bw = std::max(b.bw, widths.back());
  }
  const int n = static_cast<int>(b.lines.size());
  // The last line drops its leading: three lines give 3·80−20 = 220.
  b.bh = n * b.lineHeight - (b.lineHeight - b.pointSize);
  for (int w : widths)
    b.lineX.push_back(p.TextAlign == 1 ? b.bw - w : p.TextAlign == 2 ? (b.bw - w) / 2 : 0);
  b.offset = CaptionBlockOffset(p.TextAnkor % 9, 10 * p.TextAngle, b.bw, b.bh);
  return b;
}

// A watermark path takes precedence over the text.
void DrawCaptionOn(Bitmap& bitmap, const TProcessParams& p, const TPictureInfo& info) {
  if (!p.TextChecked || bitmap.Empty()) return;
  if (!p.Watermark.empty()) {
    DrawWatermark(bitmap, p);
    return;
  }
  const int W = bitmap.Width(), H = bitmap.Height();
  const FontSpec fontSpec = FontFromText(p.TextFont);
  const CaptionBlock b = CaptionLayout(p, info, W, H);
  if (b.pointSize <= 0 || b.lines.empty() || b.bw <= 0) return;
  const int s = b.pointSize, h = b.lineHeight;
  // Shadow offset and blur are percentages of the point size.
  const int o = static_cast<int>(std::lrint(s * double(p.TextShadow) / 100));
  const double shadowSigma = s * double(p.TextShBlur) / 100;
  const int textOpac = Percent(p.TextOpac), shadowOpac = Percent(p.TextShOpac);
  // The working area around the anchor, large enough for the block at any angle.
  const int m = static_cast<int>(std::lrint(1.2 * std::max(b.bw, b.bh)));
  // The reach grows by the shadow offset, and the area is clipped to the bitmap.
  const int reach = m + std::abs(o);
  const Rect area{std::max(0, b.anchor.x - reach), std::max(0, b.anchor.y - reach), std::min(W, b.anchor.x + reach),
                  std::min(H, b.anchor.y + reach)};
  if (area.Width() < 10 || area.Height() < 10) return;
  const int alpha = 10 * p.TextAngle;
  // Radians from tenths of a degree, negated.
  const double phi = -alpha * M_PI / 1800;
  const QFont font = CaptionFont(fontSpec, h);
  // Each line's block-local position (alignment, block offset, shift du/dv) is rotated by phi
  // about the anchor and made relative to the area's corner.
  auto place = [&](int du, int dv) {
    std::vector<LinePlacement> out;
    for (size_t i = 0; i < b.lines.size(); ++i) {
      const double u = b.lineX[i] + b.offset.x + du;
      const double v = static_cast<int>(i) * h - (h - s) + b.offset.y + dv;
      out.push_back({QString::fromStdString(b.lines[i]),
                     b.anchor.x + static_cast<int>(std::lrint(std::cos(phi) * u - std::sin(phi) * v)) - area.left,
                     b.anchor.y + static_cast<int>(std::lrint(std::sin(phi) * u + std::cos(phi) * v)) - area.top});
    }
    return out;
  };
  CompositeText(bitmap, area, font,
                TextComposite{static_cast<double>(p.TextAngle), static_cast<double>(p.TextShDir), o, shadowSigma,
                              shadowOpac, textOpac, fontSpec.colour},
                place);
}

// The shadow pass changes only the copy. The final pass writes the bitmap wherever the text mask
// or the shadowed copy differs from the picture.
void CompositeText(Bitmap& bitmap, const Rect& area, const QFont& font, const TextComposite& c,
                   const std::function<std::vector<LinePlacement>(int du, int dv)>& place) {
  const int W = bitmap.Width(), H = bitmap.Height();
  const int aw = area.Width(), ah = area.Height();
  // copy: the area as the text makes it, before the overall opacity.
  std::vector<uint8_t, PixelAllocator<uint8_t>> copy(static_cast<size_t>(aw) * ah * 3);  // every byte is set
  ParallelRows(0, ah, [&](int first, int last) {
    for (int y = first; y < last; ++y)
      std::copy_n(bitmap.Row(area.top + y) + 3 * area.left, 3 * aw, copy.data() + static_cast<size_t>(y) * aw * 3);
  });
  // The mixes of two bytes as tables, each entry the rounded value of its formula.
  if (c.shadowOpacity > 0) {
    // A mask of 255 (no shadow) leaves the byte as it is, and 0 makes it black.
    const std::vector<uint8_t> darken = ByteTable([](int mv, int v) { return std::lrint(mv * v / 255.0); });
    // place rotates (du, dv) by the text angle, so the angle is subtracted here. dv is negated
    // because rows grow downward.
    const double beta = (c.shadowDirection - c.angle) * M_PI / 180;
    Plane8 shadow = TextCoverageMask(aw, ah, font, c.angle,
                                     place(static_cast<int>(std::lrint(std::cos(beta) * c.shadowOffset)),
                                           -static_cast<int>(std::lrint(std::sin(beta) * c.shadowOffset))));
    // Blurs the whole mask in place.
    if (c.shadowSigma > 0) GaussianBlur(shadow, {0, 0, aw, ah}, c.shadowSigma);
    const std::vector<uint8_t> blend = OpacityTable(c.shadowOpacity);
    ParallelRows(0, ah, [&](int first, int last) {
      for (int y = first; y < last; ++y) {
        const uint8_t* pic = bitmap.Row(area.top + y) + 3 * area.left;
        uint8_t* cp = copy.data() + static_cast<size_t>(y) * aw * 3;
        const uint8_t* m = shadow.Row(y);
        for (int x = 0; x < aw; ++x) {
          const int mv = m[x];
          if (mv == 255) continue;  // no shadow here: the mix of a byte with itself is that byte
          for (int k = 0; k < 3; ++k) {
            const int v = darken[static_cast<size_t>(mv) * 256 + cp[3 * x + k]];
            // The copy becomes the picture darkened at the shadow opacity.
            cp[3 * x + k] = blend[static_cast<size_t>(pic[3 * x + k]) * 256 + static_cast<size_t>(v)];
          }
        }
      }
    });
  }
  Plane8 text = TextCoverageMask(aw, ah, font, c.angle, place(0, 0));
  // Smoothing scales with the diagonal: 3000×2000 gives about 0.36 and is smoothed. A diagonal
  // under 2200 gives less than 0.22 and is not.
  const double sigma = std::sqrt(double(W) * W + double(H) * H) / 10000;
  if (sigma >= 0.22) SmoothMask3x3(text, sigma);
  // The channels are split in the pixel's byte order, as the trailing comment gives.
  const int colour[3] = {int((c.colour >> 16) & 0xFF), int((c.colour >> 8) & 0xFF), int(c.colour & 0xFF)};  // B, G, R
  std::vector<uint8_t> tint[3];
  for (int k = 0; k < 3; ++k) {
    const int col = colour[k];
    // Full coverage (mv 0) gives the colour, and 255 leaves v. Example: mv 128, v 200, colour 0
    // gives 100.
    tint[k] = ByteTable([col](int mv, int v) { return std::lrint((mv * v + (255 - mv) * col) / 255.0); });
  }
  const std::vector<uint8_t> blend = OpacityTable(c.textOpacity);
  ParallelRows(0, ah, [&](int first, int last) {
    for (int y = first; y < last; ++y) {
      uint8_t* pic = bitmap.Row(area.top + y) + 3 * area.left;
      const uint8_t* cp = copy.data() + static_cast<size_t>(y) * aw * 3;
      const uint8_t* m = text.Row(y);
      for (int x = 0; x < aw; ++x) {
        const int mv = m[x];
        // Neither text nor shadow here: the picture stays as it is.
        if (mv == 255 && cp[3 * x] == pic[3 * x] && cp[3 * x + 1] == pic[3 * x + 1] && cp[3 * x + 2] == pic[3 * x + 2]) continue;
        for (int k = 0; k < 3; ++k) {
          int v = cp[3 * x + k];
          if (mv < 255) v = tint[k][static_cast<size_t>(mv) * 256 + static_cast<size_t>(v)];
          // The shadowed copy also passes through the text opacity, so shadow-only pixels fade
          // with it.
          pic[3 * x + k] = blend[static_cast<size_t>(pic[3 * x + k]) * 256 + static_cast<size_t>(v)];
        }
      }
    }
  });
}

// ---- Watermark -------------------------------------------------------------------------------

namespace {

// colourType stays -1 when the data is no PNG.
struct PngFacts {
  int colourType = -1;
  bool colourKey = false;  // an RGB or grey picture whose transparency is one colour (tRNS)
};

uint32_t BigEndian(const QByteArray& d, qsizetype at) {
  return (uint32_t(uint8_t(d[at])) << 24) | (uint32_t(uint8_t(d[at + 1])) << 16) | (uint32_t(uint8_t(d[at + 2])) << 8) |
         uint32_t(uint8_t(d[at + 3]));
}

// The colour type from IHDR and whether a tRNS chunk comes before the image data.
PngFacts ReadPngFacts(const QByteArray& d) {
  PngFacts f;
  // 33 bytes cover the signature and the whole IHDR chunk. Byte 25 is IHDR's colour type.
  if (d.size() < 33 || !d.startsWith("\x89PNG\r\n\x1a\n")) return f;
  f.colourType = uint8_t(d[25]);
  // Each chunk takes 12 bytes plus its length. The walk stops at the image data, at the end chunk,
  // or at a length larger than the data.
  for (qsizetype at = 8; at + 8 <= d.size();) {
    const uint32_t length = BigEndian(d, at);
    const QByteArray type = d.mid(at + 4, 4);
    if (type == "IDAT" || type == "IEND") break;
    if (type == "tRNS" && (f.colourType == 0 || f.colourType == 2)) f.colourKey = true;
    if (length > uint32_t(d.size())) break;
    at += 12 + qsizetype(length);
  }
  return f;
}

// Turns the picture counter-clockwise by `degrees` about its centre onto a canvas that is zero
// at first; each canvas pixel interpolates its source along the rows, then between them.
QImage TurnWatermark(const QImage& src, double degrees, bool hasAlpha) {
  const double a = degrees * M_PI / 180;
  const int w = src.width(), h = src.height();
  // The bounding box of the turned rectangle, plus one. Example: 100×50 at 90° gives 51×101.
  const int cwid = static_cast<int>(std::trunc(w * std::fabs(std::cos(a)) + h * std::fabs(std::sin(a)))) + 1;
  const int chei = static_cast<int>(std::trunc(w * std::fabs(std::sin(a)) + h * std::fabs(std::cos(a)))) + 1;
  QImage out(cwid, chei, QImage::Format_ARGB32);
  out.fill(hasAlpha ? 0x00000000u : 0xFF000000u);
  const int cw = cwid / 2, ch = chei / 2;
  const int shiftX = (cwid - w) / 2, shiftY = (chei - h) / 2;
  const double ca = std::cos(a), sa = std::sin(a);
  for (int j = 0; j < chei; ++j) {
    QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(j));
    for (int i = 0; i < cwid; ++i) {
      // Half-pixel units centred on the canvas, turned back into source coordinates t, u.
      const double o = 2.0 * (i - cw) + 1, v = 2.0 * (j - ch) + 1;
      const double t = (o * ca - v * sa - 1) / 2 + cw - shiftX;
      const double u = (o * sa + v * ca - 1) / 2 + ch - shiftY;
      // Pixels whose rounded source lies outside keep the canvas fill. The next column and row are
      // clamped to the last ones.
      const long p = std::lrint(t), q = std::lrint(u);
      if (p < 0 || p >= w || q < 0 || q >= h) continue;
      const int p1 = std::min<int>(static_cast<int>(p) + 1, w - 1), q1 = std::min<int>(static_cast<int>(q) + 1, h - 1);
      const QRgb* r0 = reinterpret_cast<const QRgb*>(src.constScanLine(static_cast<int>(q)));
      const QRgb* r1 = reinterpret_cast<const QRgb*>(src.constScanLine(q1));
      const double fx = t - p, fy = u - q;
      int channel[4];
      // Each of the four bytes of the QRgb word is interpolated alone and repacked in the same
      // order.
      for (int c = 0; c < 4; ++c) {
        const int sh = 8 * c;
        auto at = [&](const QRgb* r, int x) { return double((r[x] >> sh) & 0xFF); };
        const double A = at(r0, static_cast<int>(p)) + (at(r0, p1) - at(r0, static_cast<int>(p))) * fx;
        const double B = at(r1, static_cast<int>(p)) + (at(r1, p1) - at(r1, static_cast<int>(p))) * fx;
        channel[c] = static_cast<int>(std::clamp(std::nearbyint(A + (B - A) * fy), 0.0, 255.0));
      }
      if (!hasAlpha) channel[3] = 255;
      row[i] = (uint32_t(channel[3]) << 24) | (uint32_t(channel[2]) << 16) | (uint32_t(channel[1]) << 8) | uint32_t(channel[0]);
    }
  }
  return out;
}

}  // namespace

// The watermark's diagonal becomes the font size in percent of the longer side. Example: size 20,
// side 3000, a 500×300 PNG (diagonal 583) gives f≈1.029 and 515×309. Unreadable files throw.
void DrawWatermark(Bitmap& bitmap, const TProcessParams& p) {
  std::error_code ec;
  if (p.Watermark.empty() || !std::filesystem::is_regular_file(p.Watermark, ec) || bitmap.Empty()) return;
  const FontSpec fontSpec = FontFromText(p.TextFont);
  QFile file(QString::fromStdString(p.Watermark));
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("Das Wasserzeichen kann nicht gelesen werden: " + p.Watermark);
  const QByteArray data = file.readAll();
  QImage loaded;
  if (!loaded.loadFromData(data, "PNG") || loaded.isNull())
    throw std::runtime_error("Das Wasserzeichen kann nicht gelesen werden: " + p.Watermark);
  const PngFacts facts = ReadPngFacts(data);
  // Only colour types 2 and 6 may be turned; any other type throws when the angle is non-zero.
  const bool rgb = facts.colourType == 2 || facts.colourType == 6;
  const bool hasAlpha = facts.colourType == 6 || facts.colourType == 4 || loaded.hasAlphaChannel();
  const int w0 = loaded.width(), h0 = loaded.height();
  const double dg = std::sqrt(double(w0) * w0 + double(h0) * h0);
  QImage picture = loaded.convertToFormat(QImage::Format_ARGB32);
  if (p.TextAngle != 0) {
    if (!rgb) throw std::runtime_error("Only COLOR_RGBALPHA and COLOR_RGB formats are supported");
    picture = TurnWatermark(picture, p.TextAngle, hasAlpha);
  }
  const int a = std::max(bitmap.Width(), bitmap.Height());
  const double roundedDg = std::nearbyint(dg);
  if (roundedDg <= 0) return;
  const double f = fontSpec.size * double(a) / 100 / roundedDg;
  // The turned canvas is scaled, not the loaded size.
  const int tw = static_cast<int>(std::lrint(picture.width() * f)), th = static_cast<int>(std::lrint(picture.height() * f));
  if (tw <= 0 || th <= 0) return;
  const CaptionPoint anchor = CaptionAnchor(p, bitmap.Width(), bitmap.Height());
  // Angle 0 here, because the turn is already in the picture.
  const CaptionPoint offset = CaptionBlockOffset(p.TextAnkor % 9, 0, tw, th);
  // Colour-keyed pictures keep their alpha untouched.
  if (!facts.colourKey) {
    const double opacity = Percent(p.TextOpac) / 100.0;
    for (int y = 0; y < picture.height(); ++y) {
      QRgb* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
      for (int x = 0; x < picture.width(); ++x)
        row[x] = (row[x] & 0x00FFFFFFu) | (uint32_t(std::lrint(qAlpha(row[x]) * opacity)) << 24);
    }
  }
  // Wraps the bitmap's own memory, so the painter draws straight into it.
  QImage target(bitmap.Data(), bitmap.Width(), bitmap.Height(), static_cast<qsizetype>(bitmap.Stride()), QImage::Format_BGR888);
  QPainter painter(&target);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRect(anchor.x + offset.x, anchor.y + offset.y, tw, th), picture);
}

void TProcess::DrawCaption(Bitmap& bitmap, const TPictureInfo& info) const { DrawCaptionOn(bitmap, params_, info); }

}  // namespace kv
