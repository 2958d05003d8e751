// The main window's side of the loupe: F12 and Shift+F12, the middle click into the picture, the
// zoom keys while the loupe is visible, the settings dialog, the hand-over of the parameters
// after every preview cycle, and the pick modes of its painting tools.
#include <QCursor>
#include <QLabel>
#include <cmath>

#include "engine/Frame.h"
#include "ui/loupe/Loupe.h"
#include "ui/loupe/LoupeParamsDlg.h"
#include "ui/loupe/LoupeTools.h"
#include "ui/main/ControlColumn.h"
#include "ui/main/MainWindow.h"
#include "ui/main/MouseTrackBar.h"
#include "ui/main/PreviewView.h"

namespace kv::ui {

// Creates the loupe over the view on the full-resolution bitmap OrigBitmap2 and wires its
// callbacks into the control column's pick mode, the document and the window. The tools share that
// bitmap and the change list, and the three menu commands are bound last.
void MainWindow::BuildLoupe() {
  loupe_ = new TLoupe(view_);
  loupe_->SetSource(&document_->OrigBitmap2);
  loupe_->pickMode = [this] { return controls_->PickMode(); };
  loupe_->pipetteClick = [this](LoupePoint p) {
    // A pipette click picks at full-resolution coordinates, and only while a picture and its full
    // bitmap exist.
    if (document_->PictureLoaded && !document_->OrigBitmap2.Empty()) controls_->PickAt(p.x, p.y, true);
  };
  loupeTools_ = new TLoupeTools(*loupe_, document_->OrigBitmap2, document_->Changes);
  loupeTools_->pickMode = [this] { return controls_->PickMode(); };
  loupeTools_->setPickMode = [this](int mode) { controls_->SetPickMode(mode); };
  loupeTools_->userPresets = [this]() -> const TFilterList& { return settings_.Presets; };
  loupeTools_->inform = [this](const QString& text) { Message(text, false); };
  loupeTools_->rebuildPreview = [this] { RebuildFromPainted(); };
  loupe_->closed = [this] {
    TDocument& d = *document_;
    d.LoupeMaximized = false;
    ShowViewCaption();
    // Closing the loupe ends a clone or brush pick mode, and it rebuilds the preview only if
    // strokes or parameters changed meanwhile.
    if (IsPaintingPickMode(controls_->PickMode())) controls_->SetPickMode(0);
    if (loupe_->StrokesChanged || d.PreviewDirty) RebuildFromPainted();
  };
  loupe_->maximizedChanged = [this](bool on) {
    TDocument& d = *document_;
    d.LoupeMaximized = on;
    // Only leaving the maximized state with a picture does work: painted strokes need a full
    // rebuild, and otherwise the dirty preview is rendered as after a released control.
    if (on || !d.PictureLoaded) return;
    if (loupe_->StrokesChanged) {
      RebuildFromPainted();
    } else {
      d.PreviewDirty = true;
      d.ControlReleased();
    }
  };
  loupe_->zoomChanged = [this] { ShowViewCaption(); };
  loupe_->refresh = [this] { UpdateLoupe(nullptr); };
  loupe_->readout = [this](const Bitmap::Rgb* v) {
    // A null pixel clears the read-out.
    if (v) readout_->setText(QStringLiteral(" R: %1  G: %2  B: %3 ").arg(v->r).arg(v->g).arg(v->b));
    else readout_->clear();
  };
  BindCommand("loupe.toggle", [this] { ToggleLoupe(false); });
  BindCommand("loupe.maximize", [this] { ToggleLoupe(true); });
  BindCommand("loupe.settings", [this] { LoupeSettingsDialog(); });
}

void MainWindow::UpdateLoupe(const TProcess* held) {
  if (!loupe_ || !loupe_->isVisible()) return;
  TDocument& d = *document_;
  if (!d.PictureLoaded || d.OrigBitmap2.Empty()) {
    loupe_->CloseLoupe();  // a large picture is being saved
    return;
  }
  // A new full picture makes the loupe reload its source and the tools recheck their history, once
  // per version number.
  if (d.FullPictureVersion != loupePictureVersion_) {
    loupePictureVersion_ = d.FullPictureVersion;
    loupe_->SourceChanged();
    loupeTools_->CheckHistory();
  }
  // This is the full-to-preview width ratio: for example, 6000 over 1500 gives 4. The max(1, ...)
  // keeps an empty preview from dividing by zero.
  const double scale = static_cast<double>(d.OrigBitmap2.Width()) / std::max(1, d.OrigBitmap.Width());
  // A held process from a hold button replaces the live preview process, and the flag tells the
  // loupe so.
  loupe_->UpdateFromEngine(held ? *held : d.PreviewProcess, held != nullptr, d.FullResolutionGrainScale(), scale,
                           d.FullResolutionCentre());
}

// The point of the full picture under a point of the shown preview (a frame moves the picture
// inside it); false outside the picture.
bool MainWindow::FullPointOfPreview(QPoint previewPoint, QPoint* full) const {
  // Subtracts the frame's offset, then scales by the width ratio: with ox 10, oy 10 and ratio 4,
  // the preview point (110, 60) gives (400, 200). The point is written even when false is
  // returned.
  const TDocument& d = *document_;
  if (d.OrigBitmap.Empty() || d.OrigBitmap2.Empty()) return false;
  const TFrameLayout frame = FrameLayoutFor(d.PreviewProcess.Params(), d.OrigBitmap.Width(), d.OrigBitmap.Height());
  const double up = static_cast<double>(d.OrigBitmap2.Width()) / d.OrigBitmap.Width();
  const int x = static_cast<int>(std::lrint((previewPoint.x() - frame.ox) * up));
  const int y = static_cast<int>(std::lrint((previewPoint.y() - frame.oy) * up));
  *full = QPoint(x, y);
  return x > 0 && y > 0 && x < d.OrigBitmap2.Width() && y < d.OrigBitmap2.Height();
}

// Centres on the given full point, else on the picture's middle the first time, else on the
// previous source area. It then resyncs the version, the source and the engine state, because
// UpdateLoupe skips a hidden loupe.
void MainWindow::OpenLoupe(std::optional<QPoint> full, QPoint panelPoint, QPoint fallbackPanel) {
  TDocument& d = *document_;
  if (full) {
    loupe_->OpenAt(full->x(), full->y(), panelPoint);
  } else if (loupe_->PositionUnknown()) {
    loupe_->OpenAt(d.OrigBitmap2.Width() / 2, d.OrigBitmap2.Height() / 2, fallbackPanel);
  } else {
    // Where it was last.
    const Rect& r = loupe_->SourceRect();
    const QPoint centre = loupe_->geometry().center();
    loupe_->OpenAt((r.left + r.right) / 2, (r.top + r.bottom) / 2, centre);
  }
  // The picture may have changed while the loupe was closed.
  loupePictureVersion_ = d.FullPictureVersion;
  loupe_->SourceChanged();
  loupeTools_->CheckHistory();
  const double scale = static_cast<double>(d.OrigBitmap2.Width()) / std::max(1, d.OrigBitmap.Width());
  loupe_->UpdateFromEngine(d.PreviewProcess, false, d.FullResolutionGrainScale(), scale, d.FullResolutionCentre());
  loupe_->SetPositionKnown();
  // The step bar takes the keyboard only when it is enabled and has a non-negative maximum.
  if (loupe_->StepBar()->isEnabled() && loupe_->StepBar()->maximum() >= 0) loupe_->StepBar()->setFocus();
  ShowViewCaption();
}

void MainWindow::ToggleLoupe(bool maximize) {
  TDocument& d = *document_;
  if (!d.PictureLoaded || d.OrigBitmap2.Empty()) return;
  // With the loupe open, the plain command closes it and the maximize command toggles its
  // maximized state.
  if (loupe_->isVisible()) {
    if (maximize) loupe_->SetMaximized(!loupe_->IsMaximized());
    else loupe_->CloseLoupe();
    return;
  }
  std::optional<QPoint> full;
  QPoint previewPoint, at;
  const QPoint cursor = QCursor::pos();
  // Opens at the cursor when it lies over the picture. Otherwise it falls back to panel point (0,
  // 0) for a maximized loupe or (0, 550) for a normal one.
  if (view_->ToPicture(view_->Picture()->mapFromGlobal(cursor), &previewPoint) && FullPointOfPreview(previewPoint, &at))
    full = at;
  OpenLoupe(full, view_->mapFromGlobal(cursor), maximize ? QPoint(0, 0) : QPoint(0, 550));
  if (maximize) loupe_->SetMaximized(true);
}

void MainWindow::MiddleClickLoupe(QPoint previewPoint) {
  TDocument& d = *document_;
  if (!d.PictureLoaded || d.OrigBitmap2.Empty()) return;
  if (loupe_->isVisible()) {
    loupe_->CloseLoupe();
    return;
  }
  QPoint full;
  const bool inside = FullPointOfPreview(previewPoint, &full);
  // Clamping to the last pixel lets a click beside the picture still open the loupe at the nearest
  // edge.
  full.setX(std::clamp(full.x(), 0, d.OrigBitmap2.Width() - 1));
  full.setY(std::clamp(full.y(), 0, d.OrigBitmap2.Height() - 1));
  // The click as a point of the view panel, where the loupe is centred.
  const QImage& shown = view_->Image();
  QWidget* picture = view_->Picture();
  QPoint panel;
  // Scales the preview pixel to the picture widget's size, then maps it into view coordinates: an
  // 800-pixel image in a 400-pixel widget maps x 200 to 100. A null image leaves the panel point
  // at (0, 0).
  if (!shown.isNull() && shown.width() > 0 && shown.height() > 0)
    panel = picture->mapTo(view_, QPoint(previewPoint.x() * picture->width() / shown.width(),
                                         previewPoint.y() * picture->height() / shown.height()));
  (void)inside;
  OpenLoupe(full, panel, QPoint(0, 550));
}

// Returns true when the loupe used the command. Any other command, such as view.100, returns false
// so the picture handles it, after first closing a maximized loupe.
bool MainWindow::LoupeZoom(std::string_view command) {
  if (!loupe_ || !loupe_->isVisible()) return false;
  if (command == "view.larger") loupe_->ChangeZoom(+1);
  else if (command == "view.smaller") loupe_->ChangeZoom(-1);
  else if (command == "view.fit") loupe_->ChangeZoom(0);
  else {
    // A fixed percentage is for the picture: a maximized loupe makes room for it.
    if (loupe_->IsMaximized()) loupe_->CloseLoupe();
    return false;
  }
  return true;
}

void MainWindow::ShowViewCaption() {
  QAction* view = commands_.MenuAction("view");
  if (!view) return;
  // Zoom() times 100 gives the percentage, so a zoom of 2 reads "Lupe 200%". Without a visible
  // loupe, the caption is left to SetDocumentStatus.
  if (loupe_ && loupe_->isVisible()) view->setText(QStringLiteral(" &Ansicht: Lupe %1%").arg(loupe_->Zoom() * 100));
  else SetDocumentStatus(0, std::string());
}

void MainWindow::LoupeSettingsDialog() {
  TLoupeParamsDlg dialog(loupe_->ViewWidth(), loupe_->ViewHeight(), this);
  // A set runLoupeParamsDialog hook replaces the modal exec, and a cancelled dialog changes
  // nothing.
  const bool ok = runLoupeParamsDialog ? runLoupeParamsDialog(dialog) : dialog.exec() == QDialog::Accepted;
  if (!ok) return;
  // The loupe is closed before its view size changes, and the new size is stored in settings_.
  loupe_->CloseLoupe();
  loupe_->SetViewSize(dialog.ViewWidth(), dialog.ViewHeight());
  settings_.LoupeWidth = dialog.ViewWidth();
  settings_.LoupeHeight = dialog.ViewHeight();
}

void MainWindow::RebuildFromPainted() {
  TDocument& d = *document_;
  // The flag is cleared first, so the closed and maximized callbacks do not rebuild again for the
  // same strokes.
  loupe_->StrokesChanged = false;
  // The picture keeps its size: the optical centre is taken at full resolution and scaled to the
  // rebuilt preview again.
  if (d.PictureLoaded && !d.OrigBitmap2.Empty()) d.OrigBitmap2NeuAnzeigen(true);
}

// Modes 17 and 18 arm the clone stamp, 19 the preset brush; any other mode switches them off, and
// leaving them hands the painted picture to the preview.
void MainWindow::LoupePickModeChanged(int mode) {
  // The mode is recorded before the null check, so a later call still sees the right previous
  // mode.
  const int previous = armedPickMode_;
  armedPickMode_ = mode;
  if (!loupe_ || !loupeTools_) return;
  const LoupeTool active = loupeTools_->Model().Tool;
  if (IsPaintingPickMode(mode)) {
    const LoupeTool tool = mode == pmBrush ? LoupeTool::Brush : LoupeTool::Clone;
    if (active != tool) {
      // Another active tool is switched off before the matching one is activated, and a matching
      // tool that is already active is left alone.
      if (active != LoupeTool::None) loupe_->ToolsOff();
      loupe_->ActivateTool(static_cast<int>(tool));
    }
  } else {
    altPicksSource_ = false;
    if (active != LoupeTool::None) loupe_->ToolsOff();
    // The painted picture reaches the preview only when a painting mode is left, not on switches
    // between other modes.
    if (IsPaintingPickMode(previous)) loupeTools_->FlushPreview();
  }
  loupeTools_->PickModeChanged(mode);
}

void MainWindow::LoupeAltKey(bool down) {
  const int mode = controls_->PickMode();
  // Alt held in clone mode with the loupe visible switches to picking the clone source, and
  // altPicksSource_ marks that this Alt did it.
  if (down && mode == pmClone && loupe_ && loupe_->isVisible()) {
    controls_->SetPickMode(pmCloneSource);
    altPicksSource_ = true;
  } else if (!down && altPicksSource_) {
    altPicksSource_ = false;
    // On release, cloning returns only if the mode is still source picking and a source has been
    // set; otherwise the mode stays.
    if (mode == pmCloneSource && loupeTools_->Model().CloneSource) controls_->SetPickMode(pmClone);
  }
}

}  // namespace kv::ui
