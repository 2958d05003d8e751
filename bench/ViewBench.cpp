// What the picture view costs on a 24-megapixel picture, measured in the window under the
// offscreen platform: the zoom step's first frame (the cached preview stretched to the new size)
// and panning at 100 %, beside the floor of the same run: drawing the visible part of the picture
// once. bench/speed_table.sh turns them into ratios.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "files/JpegCodec.h"
#include "ui/main/MainWindow.h"
#include "ui/main/PreviewView.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// The picture: $KV_BENCH_PICTURE (the speed table's 24-megapixel photo), else a generated one
// in a folder of this run.
std::string Picture() {
  if (const char* given = std::getenv("KV_BENCH_PICTURE")) return given;
  static const std::string made = [] {
    std::string pattern = (fs::temp_directory_path() / "kv-bench-view-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    const fs::path picture = fs::path(pattern) / "a.jpg";
    Bitmap b(6000, 4000);
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) b.SetPixel(x, y, uint8_t(x), uint8_t(y), uint8_t(x + y));
    JpegEncodeOptions options;
    options.quality = 90;
    const Bytes bytes = EncodeJpeg(b, options);
    std::FILE* f = std::fopen(picture.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return picture.string();
  }();
  return made;
}

ui::MainWindow& Window() {
  static ui::MainWindow* window = [] {
    auto* w = new ui::MainWindow;
    w->answerQuestion = [](const QString&) { return true; };
    w->resize(1600, 1000);
    w->show();
    QApplication::processEvents();
    if (!w->OpenPath(QString::fromStdString(Picture()))) std::abort();
    QApplication::processEvents();
    return w;
  }();
  return *window;
}

// The zoom step as the user sees it: the control takes the new size and the cached preview is
// painted into it stretched.
void BM_ZoomStepFirstFrame(benchmark::State& state) {
  ui::MainWindow& w = Window();
  ui::PreviewView* view = w.View();
  const QSize fitted = view->Picture()->size();
  bool large = false;
  for (auto _ : state) {
    large = !large;
    view->StretchTo(large ? QSize(6000, 4000) / view->devicePixelRatioF() : fitted);
    view->repaint();
  }
  view->StretchTo(fitted);
}

// Panning at 100 %: the picture is rendered at full size once; each step scrolls and repaints.
void BM_PanAt100Percent(benchmark::State& state) {
  ui::MainWindow& w = Window();
  w.Zoom("view.100");
  ui::PreviewView* view = w.View();
  int step = 0;
  for (auto _ : state) {
    view->ScrollBy(QPoint((step++ % 20) < 10 ? 7 : -7, 3));
    view->repaint();
  }
  w.Zoom("view.fit");
}

// The floor as a benchmark of its own, so that the table takes it from the same run.
void BM_FloorDrawVisiblePart(benchmark::State& state) {
  QImage picture(6000, 4000, QImage::Format_BGR888);
  picture.fill(Qt::gray);
  QImage target(1400, 900, QImage::Format_RGB32);
  int i = 0;
  for (auto _ : state) {
    QPainter p(&target);
    p.drawImage(QPoint(0, 0), picture, QRect(2000 + (i++ % 20), 1500, 1400, 900));
  }
}

BENCHMARK(BM_FloorDrawVisiblePart)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_ZoomStepFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_PanAt100Percent)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace
}  // namespace kv

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
