// What the picture view costs on a 24-megapixel picture, measured in the window under the
// offscreen platform: the zoom step's first frame (the cached preview stretched to the new size)
// and panning at 100 %, beside the floor of the same run: drawing the visible part of the picture
// once. bench/speed_table.sh turns them into ratios.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <memory>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "files/JpegCodec.h"
#include "geometry/Alignment.h"
#include "geometry/CropRatios.h"
#include "ui/main/AlignTool.h"
#include "ui/main/CropTool.h"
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

// The geometry tools follow the mouse on a 1600 x 1067 preview of a 24-megapixel picture: each
// mouse move redraws the tool's marks over the preview and hands the result to the view, which
// draws it (a frame at 60 frames per second has 16.7 ms).
constexpr int kToolW = 1600, kToolH = 1067;

QImage ToolPreview() {
  QImage preview(kToolW, kToolH, QImage::Format_RGB32);
  for (int y = 0; y < kToolH; ++y)
    for (int x = 0; x < kToolW; ++x) preview.setPixel(x, y, qRgb(x / 7, y / 5, (x + y) / 11));
  return preview;
}

struct ScreenSink {
  QImage screen{kToolW, kToolH, QImage::Format_RGB32};
  void operator()(const QImage& image) {
    QPainter p(&screen);
    p.drawImage(QPoint(0, 0), image);
  }
};

std::unique_ptr<ui::TCropTool> CropTool(ui::CropToolMemory& memory, CameraCropList& cameras, ScreenSink& sink) {
  ui::TCropTool::Picture picture;
  picture.preview = ToolPreview();
  picture.original = Bitmap(kToolW, kToolH);
  picture.original.Fill(90, 100, 110);
  picture.fullWidth = 6000;
  picture.fullHeight = 4000;
  ui::TCropTool::Callbacks callbacks;
  callbacks.show = [&sink](const QImage& image) { sink(image); };
  return std::make_unique<ui::TCropTool>(std::move(picture), memory, cameras, std::move(callbacks));
}

// The tool with what it keeps, drawing into the screen sink.
struct CropToolRig {
  ui::CropToolMemory memory;
  CameraCropList cameras;
  ScreenSink sink;
  std::unique_ptr<ui::TCropTool> tool = CropTool(memory, cameras, sink);
};

// Drawing a new rectangle.
void BM_CropRectangleFollowsMouse(benchmark::State& state) {
  CropToolRig rig;
  ui::TCropTool& tool = *rig.tool;
  tool.Mouse(QEvent::MouseButtonPress, Qt::LeftButton, QPoint(200, 150));
  int i = 0;
  for (auto _ : state) {
    tool.Mouse(QEvent::MouseMove, Qt::NoButton, QPoint(1200 + i % 40, 800 + i % 30));
    ++i;
  }
  tool.Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(1200, 800));
}

// A corner dragged: the rectangle is a free quadrilateral, shown with its rectification preview.
void BM_CropQuadCornerFollowsMouse(benchmark::State& state) {
  CropToolRig rig;
  ui::TCropTool& tool = *rig.tool;
  tool.Mouse(QEvent::MouseButtonPress, Qt::LeftButton, QPoint(200, 150));
  tool.Mouse(QEvent::MouseMove, Qt::NoButton, QPoint(1300, 900));
  tool.Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(1300, 900));
  tool.Mouse(QEvent::MouseButtonPress, Qt::LeftButton, QPoint(1300, 900));
  int i = 0;
  for (auto _ : state) {
    const int step = i % 20 < 10 ? -1 : 1;
    tool.Mouse(QEvent::MouseMove, Qt::NoButton, QPoint(1300 - (i % 10) * step, 900 - (i % 10) * step));
    ++i;
  }
  tool.Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(1300, 900));
}

// The alignment grid turned with the left button, in the given mode.
void AlignGridFollowsMouse(benchmark::State& state, int mode) {
  ui::AlignToolMemory memory;
  TEntzerrParameter record;
  ScreenSink sink;
  ui::TAlignTool::Callbacks callbacks;
  callbacks.show = [&sink](const QImage& image) { sink(image); };
  ui::TAlignTool tool(ui::TAlignTool::Picture{ToolPreview(), 6000, 4000}, memory, record, std::move(callbacks));
  tool.SetMode(mode);
  tool.Mouse(QEvent::MouseButtonPress, Qt::LeftButton, QPoint(1400, 300));
  int i = 0;
  for (auto _ : state) {
    tool.Mouse(QEvent::MouseMove, Qt::NoButton, QPoint(1400 + i % 30, 300 + i % 30));
    ++i;
  }
  tool.Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(1400, 300));
}
void BM_AlignGridFollowsMouse(benchmark::State& state) { AlignGridFollowsMouse(state, amNormal); }
void BM_AlignGridFishEyeFollowsMouse(benchmark::State& state) { AlignGridFollowsMouse(state, amFishEye); }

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
BENCHMARK(BM_CropRectangleFollowsMouse)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_CropQuadCornerFollowsMouse)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_AlignGridFollowsMouse)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_AlignGridFishEyeFollowsMouse)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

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
