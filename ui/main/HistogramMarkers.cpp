// The markers over the histogram: on the page "Kontrast" the band of the local contrast, on the
// other pages the white point of the tone curve and, while the highlights are compressed, the
// threshold with its value.
#include <QPainter>
#include <QPolygon>
#include <QTabWidget>

#include "engine/ReadOuts.h"
#include "ui/main/ControlColumn.h"

namespace kv::ui {

namespace {

// Horizontal place of a tone value in a histogram box of width w.
double Column(double value, int w) { return 2 + value * (w - 5) / 255.0; }

// A small wedge pointing into the box from its top edge.
void Wedge(QPainter& painter, double x, const QColor& colour) {
  const int cx = static_cast<int>(std::lround(x));
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawPolygon(QPolygon({QPoint(cx - 5, 0), QPoint(cx + 5, 0), QPoint(cx, 8)}));
  painter.setPen(colour);
  painter.drawLine(cx, 0, cx, 20);
}

}  // namespace

// The lowest input value from which every value up to 255 comes out above 0.996; 255 when 255
// itself does not.
int WhitePointOf(const TProcess& engine) {
  int white = 255;
  for (int v = 255; v >= 0 && LumaCurveAt(engine, v) > 0.996f; --v) white = v;
  return white;
}

void TControlColumn::PaintHistogramMarkers(QImage& box) {
  whitePointMarker_ = thresholdMarker_ = -1;
  contrastBand_ = {-1, -1};
  if (!document_.PictureLoaded || document_.Renders == 0 || box.isNull()) return;
  const TProcessParams& p = document_.Params();
  const int w = box.width(), h = box.height();
  QPainter painter(&box);
  if (tabs1_->currentIndex() == tabs1_->indexOf(contrastPage_)) {
    // The band the local contrast acts on, as tone values.
    const double from = std::clamp((p.LocContPosition - p.LocContWidth) * 256.0, 0.0, 255.0);
    const double to = std::clamp((p.LocContPosition + p.LocContWidth) * 256.0, 0.0, 255.0);
    contrastBand_ = {static_cast<int>(std::lround(from)), static_cast<int>(std::lround(to))};
    const double x0 = Column(from, w), x1 = Column(to, w);
    painter.fillRect(QRectF(x0, 0, std::max(1.0, x1 - x0), h / 2.0 + 5), QColor(255, 200, 0, 70));
    painter.setPen(QColor(200, 120, 0));
    painter.drawLine(QPointF(x0, 0), QPointF(x0, h / 2.0 + 5));
    painter.drawLine(QPointF(x1, 0), QPointF(x1, h / 2.0 + 5));
    return;
  }
  whitePointMarker_ = WhitePointOf(document_.PreviewProcess);
  Wedge(painter, Column(whitePointMarker_, w), Qt::white);
  if (p.Balance != 0 && p.Threshold < 254) {
    thresholdMarker_ = static_cast<int>(std::lround(p.Threshold));
    const QColor fuchsia(255, 0, 255);
    Wedge(painter, Column(thresholdMarker_, w), fuchsia);
    painter.setPen(fuchsia);
    painter.drawText(QPoint(88, 5 + painter.fontMetrics().ascent()), QString::number(thresholdMarker_));
  }
}

}  // namespace kv::ui
