// The window's format commands: quarter turns, mirrors and the resize panel. Each changes the
// working copy at once and becomes a step of the change list.
#include <QApplication>
#include <QComboBox>
#include <QMenu>

#include "geometry/FormRotation.h"
#include "geometry/FormScaling.h"
#include "ui/main/ChangeListTexts.h"
#include "ui/loupe/Loupe.h"
#include "ui/loupe/LoupeTools.h"
#include "ui/main/MainWindow.h"
#include "ui/main/ResizePanel.h"

namespace kv::ui {

bool MainWindow::ApplyFormat(std::unique_ptr<TCustomFormChange> change) {
  if (loupe_) loupe_->CloseLoupe();  // the full picture changes its shape
  if (!document_->ApplyFormatChange(std::move(change))) return false;
  if (loupeTools_) loupeTools_->ClearStrokes(true);  // its history belongs to the picture before
  fitMode_ = true;  // the picture has a new shape: show it whole
  RefreshMenus();
  return true;
}

void MainWindow::OpenResizePanel() {
  TDocument& d = *document_;
  if (!d.PictureLoaded || d.OrigBitmap2.Empty()) return;
  int dpi = d.Changes.LastDpi();
  if (dpi <= 0 && d.Picture) dpi = std::max(0, d.Picture->Related.DpiX());
  ResizePanel::Callbacks callbacks;
  callbacks.message = [this](const QString& text) { Message(text, false); };
  callbacks.resize = [this](std::unique_ptr<TFormScaling> scaling) {
    const LastResize last{scaling->Length, scaling->Width, scaling->Proportional, scaling->Dpi};
    const bool onlyDpi = scaling->OnlyDpi;
    if (!ApplyFormat(std::move(scaling))) return false;
    if (!onlyDpi) {
      lastResize_ = last;
      commands_.Action("tool.resizeLast")->setVisible(true);
    }
    return true;
  };
  auto* panel = new ResizePanel(d.OrigBitmap2.Width(), d.OrigBitmap2.Height(), dpi, std::move(callbacks), this);
  panel->setAttribute(Qt::WA_DeleteOnClose);
  // Its sizes belong to this picture: no other picture opens while it is open.
  panel->setWindowModality(Qt::WindowModal);
  panel->setObjectName(QStringLiteral("resizePanel"));
  panel->show();
  panel->LongSide()->setFocus();
}

// "Bildgröße": the last resize's long side on the current picture, the short side proportional
// or as it was given.
void MainWindow::RepeatResize() {
  if (!lastResize_ || !document_->PictureLoaded) return;
  auto scaling = std::make_unique<TFormScaling>();
  scaling->Length = lastResize_->Length;
  scaling->Width = lastResize_->Width;
  scaling->Proportional = lastResize_->Proportional;
  scaling->Dpi = static_cast<uint16_t>(lastResize_->Dpi);
  ApplyFormat(std::move(scaling));
}

void MainWindow::BindGeometryCommands() {
  const auto format = [this](std::unique_ptr<TCustomFormChange> change) { ApplyFormat(std::move(change)); };
  BindCommand("geometry.rotateRight", [format] { format(std::make_unique<TFormRotation>(true)); });
  BindCommand("geometry.rotateLeft", [format] { format(std::make_unique<TFormRotation>(false)); });
  BindCommand("geometry.mirrorHorizontal", [format] { format(std::make_unique<TFormMirror>(true)); });
  BindCommand("geometry.mirrorVertical", [format] { format(std::make_unique<TFormMirror>(false)); });
  BindCommand("tool.resize", [this] { OpenResizePanel(); });
  BindCommand("tool.resizeLast", [this] { RepeatResize(); });
  // Offered once a resize was made.
  commands_.Action("tool.resizeLast")->setVisible(false);
  BindGeometryTools();
  // Tools that end outside a command (the film pipette) change the list too: the menu reads it
  // when it opens.
  connect(commands_.Menu("image"), &QMenu::aboutToShow, this, [this] {
    commands_.Action("changes.undo")->setText(UndoCommandText(document_->Changes));
    commands_.Action("changes.reset")->setText(ResetCommandText(document_->Changes));
  });
}

}  // namespace kv::ui
