// The alignment in the window: "Ausrichten ..." opens the panel over the unchanged preview,
// "Ausrichten mit letzter Einstellung" repeats the last alignment, and an undone alignment puts
// its settings back into the panel.
#include <QApplication>

#include "ui/main/AlignTool.h"
#include "ui/main/MainWindow.h"
#include "ui/main/MouseTrackBar.h"
#include "ui/main/PreviewView.h"
#include "ui/presets/AlignPresetCommands.h"

namespace kv::ui {

AlignToolMemory& MainWindow::AlignMemory() {
  if (!alignMemory_) alignMemory_ = std::make_shared<AlignToolMemory>();
  // Another picture starts from neutral settings.
  if (alignMemory_->Picture != document_->Picture.get()) {
    alignMemory_->Picture = document_->Picture.get();
    alignMemory_->ResetPending = true;
  }
  return *alignMemory_;
}

bool MainWindow::CommitAlignment(std::unique_ptr<TFormAligning> alignment) {
  toolPreview_ = nullptr;  // the warped picture is no longer the tool's
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool applied = ApplyFormat(std::move(alignment));
  QApplication::restoreOverrideCursor();
  if (!applied) return false;
  commands_.SetAvailable("tool.alignLast", true);
  SetToolMode(0);
  RefreshMenus();
  return true;
}

void MainWindow::OpenAlignTool() {
  TDocument& d = *document_;
  if (!d.PictureLoaded || d.OrigBitmap.Empty() || view_->Image().isNull()) return;
  if (d.Params().FrameChecked) {
    Message(QString::fromUtf8(kAlignFrameNotice), false);
    return;
  }
  SetToolMode(0);
  AlignToolMemory& memory = AlignMemory();
  TAlignTool::Picture picture;
  picture.preview = view_->Image();
  picture.fullWidth = d.OrigBitmap2.Width();
  picture.fullHeight = d.OrigBitmap2.Height();
  TAlignTool::Callbacks callbacks;
  callbacks.show = [this](const QImage& image) { view_->SetOverride(image); };
  callbacks.message = [this](const QString& text) { Message(text, false); };
  callbacks.cancel = [this] { SetToolMode(0); };
  callbacks.mode = [this](int mode) { SetToolMode(mode); };
  callbacks.commit = [this](std::unique_ptr<TFormAligning> alignment) { return CommitAlignment(std::move(alignment)); };
  callbacks.presetNames = [this] { return alignPresets_->Names(); };
  callbacks.preset = [this](int index) -> const TFormAligning* {
    const TFormAligningList& list = alignPresets_->Presets();
    return index >= 0 && index < list.Count() ? &list.At(index) : nullptr;
  };
  callbacks.createPreset = [this](const TEntzerrParameter& record, const TQuad& quad) {
    return alignPresets_->Create(record, quad);
  };
  callbacks.managePresets = [this] { alignPresets_->Manage(); };
  auto* tool = new TAlignTool(std::move(picture), memory, d.PreviewProcess.AlignmentRecord(), std::move(callbacks));
  ShowToolPanel(tool);
  SetToolMode(memory.Controls.Mode == amPerspective ? 4 : 3);
  QPointer<TAlignTool> alive(tool);
  toolMouse = [alive](QEvent::Type type, Qt::MouseButton button, QPoint point) {
    if (alive) alive->Mouse(type, button, point);
  };
  toolPreview_ = [alive](const QImage& image) {
    if (alive) alive->PreviewChanged(image);
  };
  if (TMouseTrackBar* rotation = tool->Slider("AusrichtenTrackBar")) rotation->setFocus();
}

// "Ausrichten mit letzter Einstellung": the last committed alignment on the picture as it is now.
void MainWindow::AlignWithLast() {
  TDocument& d = *document_;
  if (!d.PictureLoaded || !alignMemory_ || !alignMemory_->Last) {
    QApplication::beep();
    return;
  }
  if (d.Params().FrameChecked) {
    Message(QString::fromUtf8(kAlignFrameNotice), false);
    return;
  }
  AlignToolMemory& memory = *alignMemory_;
  auto alignment = std::make_unique<TFormAligning>();
  alignment->Params = *memory.Last;
  if (memory.Last->PerspWithQuad) {
    TQuad q = memory.LastQuad;
    q.Scale(static_cast<double>(d.OrigBitmap2.Width()) / std::max(1, d.OrigBitmap.Width()));
    alignment->Quad.Assign(q);
    alignment->Quad.Expand = true;
  }
  d.PreviewProcess.AlignmentRecord() = *memory.Last;
  memory.Quad = memory.LastQuad;
  if (CommitAlignment(std::move(alignment))) memory.ResetPending = true;
}

// After the working copy was reloaded from the original (undo, reset): the panel keeps its
// settings, and an undone alignment puts its own back, with its quad in the perspective mode.
void MainWindow::AlignmentAfterReload(std::unique_ptr<TFormAligning> undone) {
  AlignToolMemory& memory = AlignMemory();
  memory.ResetPending = false;
  if (!undone) return;
  TDocument& d = *document_;
  d.PreviewProcess.AlignmentRecord() = undone->Params;
  memory.Controls = ControlsFromAlignment(undone->Params, memory.Controls, undone->Quad.HorzPercent,
                                          undone->Quad.VertPercent);
  if (!undone->Params.PerspWithQuad) return;
  TQuad q;
  q.Assign(undone->Quad);
  q.Scale(static_cast<double>(d.OrigBitmap.Width()) / std::max(1, d.OrigBitmap2.Width()));
  q.UpdateCorners();
  memory.Quad = q;
  OpenAlignTool();
}

void MainWindow::BindAlignCommands() {
  BindCommand("tool.align", [this] { OpenAlignTool(); });
  BindCommand("tool.alignLast", [this] { AlignWithLast(); });
  commands_.SetAvailable("tool.alignLast", false);  // until an alignment was made
}

}  // namespace kv::ui
