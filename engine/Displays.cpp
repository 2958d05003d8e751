/*
 * Draws the histogram and the two hue strips with QPainter into an image the caller owns. Three
 * local helpers do the rounding, the end-exclusive lines and the fully saturated HSL colours.
 * PaintHistogram scales each bin by its share of the input total. It draws the original downwards
 * and the result upwards from a midline, or the result as three channel lines. Both strips spread
 * 161 hue steps, two degrees apart, across the width, so the centre column shows the chosen hue.
 */
#include "engine/Displays.h"

#include <QPainter>
#include <QPen>
#include <cmath>

#include "engine/ColourModels.h"

namespace kv {
namespace {

int Round(double v) { return static_cast<int>(std::lrint(v)); }

// A vertical or horizontal line that leaves out its end point, as the displays were designed for.
void Line(QPainter& p, int x0, int y0, int x1, int y1) {
  if (x0 == x1 && y0 == y1) return;
  // The end point is pulled back one pixel towards the start, so Line(p, 5, 10, 5, 14) paints rows
  // 10 to 13 and a zero-length line paints nothing.
  const int dx = (x1 > x0) - (x1 < x0), dy = (y1 > y0) - (y1 < y0);
  p.drawLine(x0, y0, x1 - dx, y1 - dy);
}

QColor HslColour(int hue, float lightness) {
  // Wraps by a single turn: -20 becomes 340 and 370 becomes 10.
  if (hue < 0) hue += 360;
  if (hue > 359) hue -= 360;
  float r, g, b;
  HSLToRGB(Hsl{static_cast<float>(hue), 1.0f, lightness}, r, g, b);
  return QColor(Round(255 * r), Round(255 * g), Round(255 * b));
}

}  // namespace

void PaintHistogram(const TProcess& engine, QImage& box, bool threeChannel, bool boost) {
  const THistograms& h = engine.Histograms();
  const int w = box.width(), height = box.height();
  // The entry after the 256 bins serves as the normaliser; it is at least 1, so an empty histogram
  // never divides by zero.
  const double n = std::max<double>(h.InSum[256], 1.0);
  auto bar = [&](const THistograms::Bins& bins, int b, double m) {
    // Bins outside 0..255 count as empty, which lets the neighbour tests below look two bins past
    // either end.
    if (b < 0 || b > 255) return 0;
    const double count = bins[size_t(b)];
    // A bin holding 1% of n at m = 1 stands 10 pixels high; with boost it stands round(sqrt(230))
    // = 15.
    return boost ? Round(std::sqrt(m * 23.0 * 1000.0 / n * count)) : Round(m * 1000.0 / n * count);
  };
  QPainter p(&box);
  p.fillRect(QRect(-1, -1, w + 2, height + 2), QColor(195, 195, 195));
  const int y0 = height / 2 + 5;
  // Pixels per bin over the usable width; column k + 2 shows bin round(k / x), so with w = 260
  // each column is one bin.
  const double x = (w - 5) / 255.0;
  for (int k = 0; k <= w - 5; ++k) {
    const int b = Round(k / x);
    const int column = k + 2;
    const int in = bar(h.InSum, b, 1);
    p.setPen(QColor(160, 160, 164));
    Line(p, column, y0, column, y0 + in);
    p.setPen(Qt::white);
    p.drawPoint(column, y0 + in);
    if (threeChannel) continue;
    const int out = bar(h.OutSum, b, 1);
    p.setPen(Qt::black);
    Line(p, column, y0, column, y0 - out);
    if (b == 0 || b == 255) {
      // The clipping that processing added at either end, in red.
      const int excess = std::max(0, out - in);
      // The second red column lies outward: left of bin 0, right of bin 255.
      const int s = b == 0 ? -1 : 1;
      p.setPen(Qt::red);
      Line(p, column, y0, column, y0 - excess);
      Line(p, column + s, y0, column + s, y0 - excess);
    }
  }
  if (threeChannel) {
    struct Channel { const THistograms::Bins* bins; QColor colour; int startX; bool green; };
    const Channel channels[] = {{&h.OutB, QColor(0, 0, 255), 2, false},
                                {&h.OutR, QColor(255, 0, 0), 1, false},
                                {&h.OutG, QColor(0, 187, 0), 2, true}};
    for (const auto& c : channels) {
      p.setPen(QPen(c.colour, 2));
      // Each kept point joins the previous kept one, so skipped bins are bridged by one straight
      // segment.
      QPointF last(c.startX, y0 - bar(*c.bins, 0, 3));
      for (int k = 1; k <= w - 5; ++k) {
        const int b = Round(k / x);
        const int v = bar(*c.bins, b, 3);
        const bool endBin = c.green ? (b == 0 || b == 1 || b == 253 || b == 254)
                                    : (b == 1 || b == 254 || b == 255);
        // An empty bin between filled ones is skipped rather than pulling the line down.
        const bool drawn = v != 0 || (bar(*c.bins, b - 1, 3) <= 3 && bar(*c.bins, b - 2, 3) <= 3) ||
                           (bar(*c.bins, b + 1, 3) <= 3 && bar(*c.bins, b + 2, 3) <= 3) || endBin;
        // A zero bin is dropped only when each side has a bar above 3 pixels among its two nearest
        // bins and it is not an end bin.
        if (!drawn) continue;
        const QPointF next(k + 2, y0 - v);
        p.drawLine(last, next);
        last = next;
      }
    }
    p.setPen(QPen(Qt::black, 1));
  }
  p.setPen(Qt::black);
  p.drawText(QRect(10, 2, w, height), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Bearbeitung"));
  p.drawText(QRect(10, height - 15, w, 15), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Original"));
}

void PaintSpectrumStrip(QImage& box, bool spInvert, int spWidth, int spTrans, float spHue) {
  const int w = box.width(), h = box.height();
  const float u = static_cast<float>(w) / 160.0f;
  const int hue = Round(spHue);
  const int a = spWidth / 4;
  QPainter p(&box);
  for (int i = 0; i <= w; ++i) {
    const int step = Round(i / u);
    p.setPen(HslColour(hue + 2 * step - 160, 0.5f));
    Line(p, i, 0, i, (h - 1) / 2);
    // a steps either side of the centre step 80: spWidth 40 selects steps 70 to 89, shown shifted
    // by spTrans, the rest grey, or the other way round with spInvert.
    const bool inside = step >= 80 - a && step <= 79 + a;
    p.setPen(inside != spInvert ? HslColour(hue + 2 * step + spTrans - 160, 0.5f) : QColor(128, 128, 128));
    Line(p, i, (h - 1) / 2, i, h - 1);
  }
  p.setPen(Qt::black);
  // Black wedges just outside each band edge mark its limits, their lines shortening away from the
  // edge.
  for (int k = 1; k <= 8; ++k) {
    const int column = Round(u * (80 + a)) + k;
    Line(p, column, k + 2, column, h / 2);
  }
  for (int k = -8; k <= -1; ++k) {
    const int column = Round(u * (80 - a)) + k;
    Line(p, column, 2 - k, column, h / 2);
  }
  Line(p, w / 2, 0, w / 2, h - 1);
  p.setPen(QColor(128, 128, 128));
  Line(p, 0, h / 2, w, h / 2);
}

void PaintToningStrip(QImage& box, int spTrans, float toneWhiteHue, float toneBlackHue) {
  const int w = box.width(), h = box.height();
  const float u = static_cast<float>(w) / 160.0f;
  QPainter p(&box);
  for (int i = 0; i <= w; ++i) {
    const int step = Round(i / u);
    p.setPen(HslColour(Round(toneWhiteHue) + 2 * step - 160, 0.8f));
    Line(p, i, 0, i, h / 2 - 1);
    p.setPen(HslColour(Round(toneBlackHue) + 2 * step + spTrans - 160, 0.35f));
    Line(p, i, (h - 1) / 2, i, h - 1);
  }
  // Small white and black triangles at the top and bottom mark the centre column.
  for (int k = -4; k <= 4; ++k) {
    p.setPen(Qt::white);
    Line(p, w / 2 + k, 0, w / 2 + k, 6 - std::abs(k));
    p.setPen(Qt::black);
    Line(p, w / 2 + k, h - 1, w / 2 + k, h - 8 + std::abs(k));
  }
  p.setPen(QColor(128, 128, 128));
  Line(p, 0, h / 2, w, h / 2);
}

}  // namespace kv
