// "Verlauf hinzufügen ..." in the window: the gradient tool's panel in place of the control
// column while the blend is drawn on the preview.
#include <QApplication>
#include <QComboBox>

#include "ui/main/ControlColumn.h"
#include "ui/main/GradientTool.h"
#include "ui/main/MainWindow.h"
#include "ui/main/PreviewView.h"

namespace kv::ui {

void MainWindow::OpenGradientTool() {
  TDocument& d = *document_;
  if (!d.PictureLoaded || d.OrigBitmap.Empty()) return;
  if (d.Params().FrameChecked) {
    Message(QStringLiteral("Bitte dazu den Rahmen abschalten."), false);
    return;
  }
  SetToolMode(0);
  // The tool works on the whole picture in the view.
  if (d.Faktor != d.AnpassenFaktor()) {
    d.Faktor = d.AnpassenFaktor();
    fitMode_ = true;
    d.OrigBitmap2NeuAnzeigen(true);
  }
  if (!gradientMemory_) gradientMemory_ = std::make_shared<GradientToolMemory>();
  TGradientTool::Callbacks callbacks;
  callbacks.show = [this](const QImage& image) { view_->SetOverride(image); };
  callbacks.cursor = [this](Qt::CursorShape shape) { view_->Picture()->setCursor(shape); };
  callbacks.cancel = [this] { SetToolMode(0); };
  callbacks.committed = [this] {
    controls_->ShowParameters();  // the active filters may have become part of the picture
    SetToolMode(0);
    RefreshMenus();
  };
  auto* tool = new TGradientTool(d, settings_.Presets, *gradientMemory_, std::move(callbacks));
  ShowToolPanel(tool);
  SetToolMode(8);
  QPointer<TGradientTool> alive(tool);
  toolMouse = [alive](QEvent::Type type, Qt::MouseButton button, QPoint point) {
    if (alive) alive->Mouse(type, button, point);
  };
  toolKey = [alive](int key) {
    if (alive && (key == Qt::Key_Return || key == Qt::Key_Enter)) alive->Commit();
  };
  toolPreview_ = [alive](const QImage& image) {
    if (alive) alive->PreviewShown(image);
  };
  toolClosed_ = [alive] {
    if (alive) alive->RestorePreview();
  };
  tool->PreviewShown(view_->Image());
  tool->PresetBox()->setFocus();
}

}  // namespace kv::ui
