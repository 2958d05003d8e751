// The tools that are drawn on the preview: their panels take the place of the control column,
// the view hands them its mouse events and keys, and committing applies their change to the
// working copy as a step of the change list.
#include <QApplication>
#include <QComboBox>
#include <QSplitter>

#include "geometry/CropRatios.h"
#include "ui/main/ControlColumn.h"
#include "ui/main/CropTool.h"
#include "ui/main/MainWindow.h"
#include "ui/main/PreviewView.h"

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
void MainWindow::OpenCropTool() {
  TDocument& d = *document_;
  if (!d.PictureLoaded || d.OrigBitmap.Empty() || view_->Image().isNull()) return;
  if (d.Params().FrameChecked) {
    Message(QStringLiteral("Bitte zum Beschneiden den Rahmen abschalten."), false);
    return;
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
