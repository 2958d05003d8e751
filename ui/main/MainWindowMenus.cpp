// The main window's menus: built from the menu table, each command bound to its handler.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <filesystem>

#include "files/Clipboard.h"
#include "ui/main/ChangeListTexts.h"
#include "ui/main/MainWindow.h"
#include "ui/main/ScanImport.h"
#include "ui/batch/TodoDialog.h"
#include "ui/presets/PresetCommands.h"
#include <QGuiApplication>
#include "ui/main/SaveParamsDialog.h"

namespace kv::ui {

// Registers the handler with commands_ under the command id. The stored wrapper runs the handler
// first and then calls RefreshMenus, so every action's availability reflects the state the handler
// left behind.
void MainWindow::BindCommand(std::string_view command, std::function<void()> handler) {
  // Every command may change what the others offer (a picture opened, a save started).
  commands_.Bind(command, [this, handler = std::move(handler)] {
    handler();
    RefreshMenus();
  });
}

// Collects the flags that commands_.Refresh uses to enable or disable actions. A picture without
// an original (NoOriginal) counts as having no file, so both navigation flags are false for it
// even when the file list could move.
MenuState MainWindow::CurrentMenuState() const {
  const TDocument& d = *document_;
  MenuState s;
  s.PictureLoaded = d.PictureLoaded;
  s.HasFile = d.PictureLoaded && !d.NoOriginal;
  // Filter commands are offered only in tool mode 0.
  s.FilterMode = toolMode_ == 0;
  const NavState nav = d.Files.State();
  s.CanGoBack = !d.NoOriginal && nav.CanGoBack;
  s.CanGoForward = !d.NoOriginal && nav.CanGoForward;
  s.SaveRunning = d.SaveRunning();
  s.ChangesNotEmpty = !d.Changes.Empty();
  s.ClipboardPicture = clipboardPicture_;
  s.LastSavedChanges = !lastSavedChanges_.Empty();
  return s;
}

// Re-applies availability first, then sets the undo and reset captions from the change list and
// the caption of the position menu.
void MainWindow::RefreshMenus() {
  commands_.Refresh(CurrentMenuState());
  commands_.Action("changes.undo")->setText(UndoCommandText(document_->Changes));
  commands_.Action("changes.reset")->setText(ResetCommandText(document_->Changes));
  const NavState nav = document_->Files.State();
  // The position menu shows the list caption only for a loaded picture with an original and a
  // non-empty caption; otherwise it shows the ".../..." placeholder.
  if (QAction* position = commands_.MenuAction("position"))
    position->setText(document_->PictureLoaded && !document_->NoOriginal && !nav.Caption.empty()
                          ? QString::fromStdString(nav.Caption)
                          : QStringLiteral(".../..."));
}

// The menu bar is built from the menu and row tables before anything else, because every later
// BindCommand, Action and Menu lookup needs those actions to exist.
void MainWindow::BuildMenus() {
  commands_.Build(menuBar(), this, MainMenus(), MainMenuRows());

  // --- Datei
  BindCommand("file.open", [this] { OpenDialog(); });
  BindCommand("file.save", [this] { SaveRemembering(SaveCommand::Save); });
  BindCommand("file.saveAs", [this] { SaveAsDialog(); });
  // Pictures without a file (pasted, scanned) are saved through the dialog.
  BindCommand("file.saveNext",
              [this] { document_->NoOriginal ? SaveAsDialog() : SaveRemembering(SaveCommand::SaveNext); });
  BindCommand("file.savePrevious",
              [this] { document_->NoOriginal ? SaveAsDialog() : SaveRemembering(SaveCommand::SavePrevious); });
  BindCommand("file.saveWeb", [this] { SaveWebDialog(false); });
  BindCommand("file.saveWebMax", [this] { SaveWebDialog(true); });
  BindCommand("file.batchSettings", [this] { document_->SaveBatchSettings(); });
  BindCommand("file.quit", [this] { close(); });
  BindCommand("print.dialog", [this] { PrintDialog(); });
  // Scanning through the helper program; the scan opens as "Scan.jpg".
  scanImport_ = new ScanImport(
      this,
      [this](HandedOverScan scan) {
        // The handed-over scan becomes a new picture that keeps its horizontal and vertical
        // resolution in pixels per metre.
        return document_->OpenNewPicture("Scan.jpg", std::move(scan.picture), scan.xPixelsPerMetre,
                                         scan.yPixelsPerMetre);
      },
      [this](const QString& text) { Message(text, true); });
  // scanImport_ is created above, before this handler can first run and call Start on it.
  BindCommand("scanner.scanAndPaste", [this] { scanImport_->Start(); });
  BindCommand("batch.dialog", [this] { ShowTodoDialog(this, *document_); });
  BindCommand("filterfile.load", [this] { presets_->LoadFilterFile(); });
  BindCommand("filterfile.save", [this] { presets_->SaveFilterFile(); });
  BindCommand("presets.new", [this] { presets_->CreatePreset(); });
  BindCommand("presets.manage", [this] { presets_->ManagePresets(); });
  // Shift held while choosing it bakes the negative.
  BindCommand("presets.secondPass", [this] {
    presets_->ApplyForSecondPass(QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier));
  });
  // The preset list is attached only when the table produced a "filter" menu.
  if (QMenu* filter = commands_.Menu("filter")) presets_->AttachPresetList(filter);
  // Binds the ids "recent.1" to "recent.N", with N = kLastPicsShown. The 1-based id maps to a
  // 0-based index, so "recent.3" opens entry 2.
  for (int i = 1; i <= kLastPicsShown; ++i)
    BindCommand("recent." + std::to_string(i), [this, i] { OpenRecent(i - 1); });
  QMenu* file = commands_.Menu("file");
  // The captions carry the current limits and the batch file's name.
  connect(file, &QMenu::aboutToShow, this, [this] {
    const TSaveParams& p = document_->SaveOptions;
    // With WebMaxSize set, for example 500 KB and 1024 by 768, the caption reads "max. 500KB;
    // 1024x768px"; without it, only the size in KB is shown.
    commands_.Action("file.saveWebMax")
        ->setText(p.WebMaxSize ? QStringLiteral("Fürs Web speichern (max. %1KB; %2x%3px) ...")
                                     .arg(p.JPEGWebMaxKB).arg(p.WebMaxX).arg(p.WebMaxY)
                               : QStringLiteral("Fürs Web speichern (max. %1KB) ...").arg(p.JPEGWebMaxKB));
    // For a current file "Foto.jpg" the stem is "Foto", and the caption names "Foto_todo.kvf".
    const QString stem = QString::fromStdString(document_->CurrentFile().stem().string());
    commands_.Action("file.batchSettings")
        ->setText(QStringLiteral("Einstellungen speichern für Stapel-Verarbeitung \"%1_todo.kvf\"").arg(stem));
    // While SavedJPEG is non-empty, the save caption names it in parentheses.
    const std::string saved = document_->Changes.SavedJPEG;
    commands_.Action("file.save")->setText(saved.empty() ? QStringLiteral("Speichern")
                                                         : QStringLiteral("Speichern (%1)").arg(QString::fromStdString(saved)));
    RefreshMenus();
  });

  // --- Optionen
  BindCommand("options.saveParams", [this] {
    // The dialog starts from the current save options, which are replaced only if it is accepted.
    TSaveParamsDlg dialog(document_->SaveOptions, this);
    // When the runSaveParamsDialog hook is set, it decides acceptance in place of the modal exec.
    const bool accepted = runSaveParamsDialog ? runSaveParamsDialog(dialog) : dialog.exec() == QDialog::Accepted;
    if (!accepted) return;
    // Compared before the assignment below, which would otherwise erase the difference.
    const bool skipChanged = dialog.Params().WithoutProc != document_->SaveOptions.WithoutProc;
    document_->SaveOptions = dialog.Params();
    // Skipping saved pictures changes which pictures the folder list holds.
    if (skipChanged && document_->PictureLoaded && !document_->NoOriginal) RefreshList();
  });

  // --- Bild
  BindCommand("image.copy", [this] { document_->CopyToClipboard(); });
  BindCommand("image.paste", [this] { document_->PasteAsNewPicture(); });
  // Pasting is offered while the clipboard holds a picture.
  auto* clipboardTimer = new QTimer(this);
  // Polls the clipboard, and refreshes the menus only when the picture flag actually changes, not
  // on every tick.
  connect(clipboardTimer, &QTimer::timeout, this, [this] {
    const bool has = ClipboardHasPicture();
    if (has == clipboardPicture_) return;
    clipboardPicture_ = has;
    RefreshMenus();
  });
  // Checks once per second (1000 ms).
  clipboardTimer->start(1000);
  // Read once now, so the first menus are right before the timer's first timeout.
  clipboardPicture_ = ClipboardHasPicture();

  // --- Position and navigation
  BindCommand("nav.next", [this] { document_->Next(); });
  BindCommand("nav.previous", [this] { document_->Previous(); });
  BindCommand("nav.forward10", [this] { document_->Forward10(); });
  BindCommand("nav.back10", [this] { document_->Back10(); });
  BindCommand("nav.first", [this] { document_->First(); });
  BindCommand("nav.last", [this] { document_->Last(); });
  // The nav.bar commands run the same document steps as nav.next and nav.previous, under their own
  // ids.
  BindCommand("nav.barNext", [this] { document_->Next(); });
  BindCommand("nav.barPrevious", [this] { document_->Previous(); });

  // --- Filter
  BindCommand("filter.reset", [this] {
    // The current set is kept as LastActiveSet only when a picture is loaded and the filter state
    // is neither a filter file nor neutral, so that filter.lastActive can return to it after the
    // reset.
    if (document_->PictureLoaded && document_->FilterState != fsFilterFile && document_->FilterState != fsNeutral)
      document_->LastActiveSet = document_->CaptureFilterSet();
    document_->ResetAllControls();
    document_->UpdatePreview(true);
  });
  // Each stored set is applied with the filter state that names its origin.
  BindCommand("filter.lastSaved", [this] { ApplyStoredSet(document_->LastSavedSet, fsLastSaved); });
  BindCommand("filter.lastActive", [this] { ApplyStoredSet(document_->LastActiveSet, fsLastActive); });

  // The remaining command groups are bound after the tables and handlers above. UpdateRecentMenu
  // fills the recent captions, and the final RefreshMenus sets the first availability.
  BindViewCommands();
  BindGeometryCommands();
  BindFileCommands();
  BindFilterFileCommands();
  UpdateRecentMenu();
  RefreshMenus();
}

// Applies a stored filter set, records the caller's state (fsLastSaved or fsLastActive) and forces
// a full preview update.
void MainWindow::ApplyStoredSet(const TFilterSet& set, int state) {
  const TFilterSet copy = set;  // the set may be replaced while it is applied
  document_->ApplyFilterSet(copy, true, 1.0f);
  document_->FilterState = state;
  // Marks the preview dirty so that the UpdatePreview call renders it again.
  document_->PreviewDirty = true;
  document_->UpdatePreview(true);
}

// Reads the first kLastPicsShown items from MenuItems, so that list must hold at least that many.
// A disabled entry is both hidden and marked unavailable in commands_.
void MainWindow::UpdateRecentMenu() {
  const auto items = settings_.LastPictures.MenuItems();
  for (int i = 0; i < kLastPicsShown; ++i) {
    const std::string id = "recent." + std::to_string(i + 1);
    commands_.Action(id)->setText(QString::fromStdString(items[size_t(i)].Caption));
    commands_.Action(id)->setVisible(items[size_t(i)].Enabled);
    commands_.SetAvailable(id, items[size_t(i)].Enabled);
  }
  RefreshMenus();
}

// A recent entry is taken out of the list; it returns to the top when it opens.
void MainWindow::OpenRecent(int index) {
  // Take removes the entry from the list. An empty result means there is nothing to open.
  const std::string entry = settings_.LastPictures.Take(index);
  if (entry.empty()) return;
  const std::filesystem::path path(entry);
  std::error_code ec;
  // Only paths with an extension are checked for existence. The error_code overload does not
  // throw; when it reports an error, exists returns false and the entry counts as missing. A
  // missing entry stays removed, the menu is rebuilt and the message is shown.
  if (path.has_extension() && !std::filesystem::exists(path, ec)) {
    UpdateRecentMenu();
    Message(QString::fromStdString(entry) + QStringLiteral(" existiert nicht mehr."), true);
    return;
  }
  // If opening fails, the menu is rebuilt without the removed entry.
  if (!OpenPath(QString::fromStdString(entry))) UpdateRecentMenu();
}

}  // namespace kv::ui
