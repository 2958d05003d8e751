// The tools that are drawn on the preview: their panels take the place of the control column,
// the view hands them its mouse events and keys, and committing applies their change to the
// working copy as a step of the change list.
#include <QApplication>
#include <QComboBox>
#include <QSplitter>

#include <algorithm>
#include <cmath>

#include "engine/Frame.h"
#include "geometry/CropRatios.h"
#include "ui/main/ControlColumn.h"
#include "ui/main/CropTool.h"
#include "ui/main/MainWindow.h"
#include "ui/main/PreviewView.h"
#include "ui/main/SharpenDialog.h"

namespace kv::ui {

void MainWindow::ShowToolPanel(QWidget* panel) {
  CloseToolPanel();
  toolPanel_ = panel;
  static_cast<QSplitter*>(centralWidget())->insertWidget(0, panel);
  if (column_) column_->hide();
  panel->show();
}

void MainWindow::CloseToolPanel() {
  if (!toolPanel_) return;
  if (auto closed = std::exchange(toolClosed_, nullptr)) closed();
  // The hooks belong to the tool of the panel.
  toolMouse = nullptr;
  toolKey = nullptr;
  toolPreview_ = nullptr;
  QWidget* panel = toolPanel_;
  toolPanel_ = nullptr;
  panel->hide();
  panel->deleteLater();  // its own button may be what closes it
  if (column_ && toolMode_ != 7) column_->show();
}

// "Beschneiden ...": the crop tool on the preview as it is shown.
TCropTool* MainWindow::OpenCropTool() {
  TDocument& d = *document_;
  if (!d.PictureLoaded || d.OrigBitmap.Empty() || view_->Image().isNull()) return nullptr;
  if (d.Params().FrameChecked) {
    Message(QStringLiteral("Bitte zum Beschneiden den Rahmen abschalten."), false);
    return nullptr;
  }
  SetToolMode(0);
  if (!cropMemory_) cropMemory_ = std::make_shared<CropToolMemory>();
  auto cameras = std::make_shared<CameraCropList>();
  cameras->SetStored(settings_.CameraCrops);
  TCropTool::Picture picture;
  picture.preview = view_->Image();
  picture.original = d.OrigBitmap;
  picture.fullWidth = d.OrigBitmap2.Width();
  picture.fullHeight = d.OrigBitmap2.Height();
  if (d.Picture && !d.NoOriginal) picture.exif = d.Picture->BuildExifReport();
  TCropTool::Callbacks callbacks;
  callbacks.show = [this](const QImage& image) { view_->SetOverride(image); };
  callbacks.cursor = [this](Qt::CursorShape shape) { view_->Picture()->setCursor(shape); };
  callbacks.message = [this](const QString& text) { Message(text, false); };
  callbacks.beep = [] { QApplication::beep(); };
  callbacks.cancel = [this] { SetToolMode(0); };
  callbacks.mode = [this](int mode) { SetToolMode(mode); };
  callbacks.commit = [this](std::unique_ptr<TFormCutting> cut) {
    toolPreview_ = nullptr;  // the cut picture is no longer the tool's
    if (!ApplyFormat(std::move(cut))) return false;
    commands_.SetAvailable("tool.cropLast", true);
    SetToolMode(0);
    RefreshMenus();
    return true;
  };
  callbacks.camerasChanged = [this, cameras] {
    settings_.CameraCrops = cameras->StoredLines();
    WriteSettings();
  };
  auto* tool = new TCropTool(std::move(picture), *cropMemory_, *cameras, std::move(callbacks));
  // The camera list lives as long as the panel.
  connect(tool, &QObject::destroyed, tool, [cameras] {});
  ShowToolPanel(tool);
  if (toolMode_ == 0) SetToolMode(1);
  QPointer<TCropTool> alive(tool);
  toolMouse = [alive](QEvent::Type type, Qt::MouseButton button, QPoint point) {
    if (alive) alive->Mouse(type, button, point);
  };
  toolKey = [alive](int key) {
    if (alive) alive->Key(key);
  };
  toolPreview_ = [alive](const QImage& image) {
    if (alive) alive->PreviewChanged(image);
  };
  tool->RatioBox()->setFocus();
  return tool;
}

// A press only arms the drag: a plain click (the measuring point, a look at the picture) must not
// open the tool's panel.
void MainWindow::CropDragPressed(QPoint point) {
  cropPress_ = point;
  cropFromFilterMode_ = nullptr;
}

bool MainWindow::CropDragMoved(QPoint point) {
  if (!cropPress_ || toolMode_ != 0) return false;
  constexpr int kDragStart = 3;  // pixels: a shaking hand is still a click
  if ((point - *cropPress_).manhattanLength() < kDragStart) return true;
  const QPoint press = *cropPress_;
  cropPress_.reset();
  TCropTool* tool = OpenCropTool();
  if (!tool || !toolMouse) return true;
  cropFromFilterMode_ = tool;
  cropDragFrom_ = press;
  toolMouse(QEvent::MouseButtonPress, Qt::LeftButton, press);
  toolMouse(QEvent::MouseMove, Qt::NoButton, point);
  return true;
}

void MainWindow::CropDragReleased(QPoint point) {
  if (cropPress_) {  // a click
    cropPress_.reset();
    TSharpenDialog* sharpen = controls_->SharpenDialog();
    TDocument& d = *document_;
    if (!sharpen || !sharpen->isVisible() || d.OrigBitmap.Empty()) return;
    const TFrameLayout frame = FrameLayoutFor(d.Params(), d.OrigBitmap.Width(), d.OrigBitmap.Height());
    const double scale = static_cast<double>(d.OrigBitmap2.Width()) / d.OrigBitmap.Width();
    const int x = std::clamp(point.x() - frame.ox, 0, d.OrigBitmap.Width() - 1);
    const int y = std::clamp(point.y() - frame.oy, 0, d.OrigBitmap.Height() - 1);
    sharpen->SetCropCentre(QPoint(static_cast<int>(std::lround(x * scale)), static_cast<int>(std::lround(y * scale))));
    return;
  }
  // A drag too small for a selection gives the picture back to filter mode.
  constexpr int kSmallest = 21;
  const QPoint extent = point - cropDragFrom_;
  if (cropFromFilterMode_ && (std::abs(extent.x()) < kSmallest || std::abs(extent.y()) < kSmallest)) SetToolMode(0);
  cropFromFilterMode_ = nullptr;
}

// "Beschneiden mit letzter Einstellung": the last cut again, when it lies inside this picture.
void MainWindow::CutWithLast() {
  TDocument& d = *document_;
  if (!d.PictureLoaded || !cropMemory_ || !cropMemory_->LastCut) {
    QApplication::beep();
    return;
  }
  const TQuad& last = *cropMemory_->LastCut;
  const Rect box = last.MeanRect();
  if (box.Width() < 20 || box.Height() < 20 || box.left < 0 || box.top < 0 || box.right > d.OrigBitmap2.Width() ||
      box.bottom > d.OrigBitmap2.Height()) {
    QApplication::beep();
    return;
  }
  auto cut = std::make_unique<TFormCutting>();
  cut->Quad = last;
  ApplyFormat(std::move(cut));
}

void MainWindow::BindGeometryTools() {
  BindCommand("tool.crop", [this] { OpenCropTool(); });
  BindCommand("tool.cropLast", [this] { CutWithLast(); });
  commands_.SetAvailable("tool.cropLast", false);  // until a cut was made
  BindAlignCommands();
  BindCommand("tool.gradient", [this] { OpenGradientTool(); });
}

}  // namespace kv::ui
