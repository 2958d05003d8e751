// The main window's measuring point and the clicks on the histogram. A left click on the picture
// sets the measuring point: its values before and after processing are shown beside the
// read-out, marked on the picture and drawn as two white lines into the histogram. A click into
// the histogram moves the white point, the highlight threshold or the local-contrast position
// to where the user points.
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>
#include <QTabWidget>
#include <cmath>

#include "engine/ViewDisplays.h"
#include "ui/main/ControlColumn.h"
#include "ui/main/MainWindow.h"
#include "ui/main/MouseTrackBar.h"
#include "ui/main/PreviewView.h"

namespace kv::ui {

namespace {

int Mean(const RgbReadout& v) { return (v.r + v.g + v.b + 1) / 3; }

// The histogram's horizontal scale: value 0 at x = 2, 255 at the box width − 3.
double HistogramX(int value, int width) { return 2 + value * (width - 5) / 255.0; }

}  // namespace

int HistogramWhitePoint(TProcess& engine) {
  // The luma curve up to the stage before the histograms; searching down from 255, the white
  // point is the lowest value from which on every input maps above 0.996.
  engine.BuildTables(kStageHistograms - 1);
  int white = 255;
  for (int v = 255; v >= 0; --v) {
    if (engine.LumaValue(0, v) <= 0.996f) break;
    white = v;
  }
  return white;
}

// Sees the presses on the histogram box.
class HistogramClicks : public QObject {
 public:
  explicit HistogramClicks(MainWindow* window) : QObject(window), window_(window) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonPress) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    window_->HistogramPressed(mouse->position().toPoint());
    return true;
  }

 private:
  MainWindow* window_;
};

void MainWindow::BindMeasuringPoint() {
  measureLabel_ = new QLabel(this);
  measureLabel_->setObjectName(QStringLiteral("MessLabel"));
  measureLabel_->setToolTip(QStringLiteral("Messpunkt: Werte vor und nach der Bearbeitung"));
  statusBar()->addPermanentWidget(measureLabel_);
  histogram_->installEventFilter(new HistogramClicks(this));
  histogram_->setCursor(Qt::PointingHandCursor);
  // A left click on the picture sets the point, whatever else the click does.
  connect(view_, &PreviewView::picturePressed, this,
          [this](Qt::MouseButton button, QPoint point, Qt::KeyboardModifiers, bool inside) {
            if (button == Qt::LeftButton && inside && document_->PictureLoaded) SetMeasuringPoint(point);
          });
}

void MainWindow::SetMeasuringPoint(std::optional<QPoint> point) {
  measurePoint_ = point;
  measureSize_ = document_->PreviewBitmap.Empty() ? QSize()
                                                  : QSize(document_->PreviewBitmap.Width(), document_->PreviewBitmap.Height());
  view_->SetMarker(point);
  ShowMeasuringPoint();
  if (document_->PictureLoaded) ShowHistogram();
}

void MainWindow::ShowMeasuringPoint() {
  const TDocument& d = *document_;
  // A new size (zoom, another picture, a geometry change) moves the content under the point.
  if (measurePoint_ && (d.PreviewBitmap.Empty() || QSize(d.PreviewBitmap.Width(), d.PreviewBitmap.Height()) != measureSize_)) {
    measurePoint_.reset();
    view_->SetMarker(std::nullopt);
  }
  if (!measurePoint_ || !d.PictureLoaded) {
    measured_.reset();
    measureLabel_->clear();
    measureLabel_->hide();
    return;
  }
  Measured m;
  m.before = ReadoutAt(d.OrigBitmap, measurePoint_->x(), measurePoint_->y());
  m.after = ReadoutAt(d.PreviewBitmap, measurePoint_->x(), measurePoint_->y());
  measured_ = m;
  measureLabel_->setText(QStringLiteral(" Messpunkt: %1 %2 %3 → %4 %5 %6 ")
                             .arg(m.before.r).arg(m.before.g).arg(m.before.b)
                             .arg(m.after.r).arg(m.after.g).arg(m.after.b));
  measureLabel_->show();
}

QString MainWindow::MeasuringText() const { return measureLabel_->text(); }

void MainWindow::PaintMeasuringPoint(QImage& histogram) const {
  if (!measured_) return;
  QPainter p(&histogram);
  p.setPen(Qt::white);
  const int w = histogram.width(), h = histogram.height();
  const int middle = h / 2 + 5;
  const int after = static_cast<int>(std::lround(HistogramX(Mean(measured_->after), w)));
  const int before = static_cast<int>(std::lround(HistogramX(Mean(measured_->before), w)));
  p.drawLine(QPoint(after, middle), QPoint(after, 0));
  p.drawLine(QPoint(before, middle), QPoint(before, h - 1));
}

void MainWindow::HistogramPressed(QPoint position) {
  TDocument& d = *document_;
  if (!d.PictureLoaded || toolMode_ != 0) return;
  const int w = histogram_->width(), h = histogram_->height();
  const double x = (position.x() - 2) * 255.0 / std::max(1, w - 5);
  const long rx = std::lround(x);
  // The box was designed 100 pixels high: its lower half starts below y = 49.
  const bool lower = position.y() > 49 * h / 100;
  QTabWidget* tabs = controls_->FirstTabs();
  const bool lightsPage = tabs->tabText(tabs->currentIndex()) == QStringLiteral("Lichter...");
  if (lightsPage && lower) {
    // The white point approaches the click: coarse steps first, then fine ones.
    TMouseTrackBar* balance = controls_->Binding().Slider("BalanceTrackBar");
    if (!balance) return;
    for (int step = 0; step < 15; ++step) {
      const int size = step < 11 ? 5 : 1;
      const int white = HistogramWhitePoint(d.PreviewProcess);
      balance->setValue(balance->value() + (white >= x ? size : -size));
    }
  } else if (lightsPage) {
    d.Params().Threshold = std::min<long>(254, rx < 2 ? 4 : rx + 2);
  } else if (position.y() <= 50 * h / 100) {
    TMouseTrackBar* slider = controls_->Binding().Slider("lokKontPosTrackBar");
    if (!slider) return;
    slider->setValue(static_cast<int>(std::clamp<long>(rx + 2, 1, 254)));
  } else {
    return;
  }
  d.PreviewDirty = true;
  d.UpdatePreview(true);
}

}  // namespace kv::ui
