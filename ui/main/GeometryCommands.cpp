// The window's format commands: quarter turns and mirrors. Each changes the working copy at once
// and becomes a step of the change list.
#include "geometry/FormRotation.h"
#include "ui/main/MainWindow.h"

namespace kv::ui {

void MainWindow::BindGeometryCommands() {
  const auto format = [this](std::unique_ptr<TCustomFormChange> change) {
    if (!document_->ApplyFormatChange(std::move(change))) return;
    fitMode_ = true;  // the picture has a new shape: show it whole
  };
  BindCommand("geometry.rotateRight", [format] { format(std::make_unique<TFormRotation>(true)); });
  BindCommand("geometry.rotateLeft", [format] { format(std::make_unique<TFormRotation>(false)); });
  BindCommand("geometry.mirrorHorizontal", [format] { format(std::make_unique<TFormMirror>(true)); });
  BindCommand("geometry.mirrorVertical", [format] { format(std::make_unique<TFormMirror>(false)); });
}

}  // namespace kv::ui
