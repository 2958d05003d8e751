// The main window's file commands: rename and move with the filter files, the trash, the folder
// commands, the external program, the picture list panel, the options that live in the settings
// file, help and the picture-format commands of the change list.
#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QSplitter>
#include <QUrl>
#include <filesystem>

#include "files/CaptionInfo.h"
#include "files/Clipboard.h"
#include "files/FileList.h"
#include "files/PictureKind.h"
#include "files/Trash.h"
#include "geometry/FormAligning.h"
#include "geometry/FormInvertNegative.h"
#include "ui/main/ControlColumn.h"
#include "ui/loupe/Loupe.h"
#include "ui/loupe/LoupeTools.h"
#include "ui/main/MainWindow.h"
#include "ui/main/HelpWindows.h"
#include "ui/main/PictureListPanel.h"
#include "ui/main/PreviewView.h"
#include "ui/main/StatusPanels.h"

namespace kv::ui {

namespace fs = std::filesystem;

namespace {

// Converts through path::string(), whose bytes QString::fromStdString reads as UTF-8.
QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

// Picks the save-dialog filter from the picture's kind. BMP and PNG get their own filter; every
// other kind, including one PictureKindOf does not know, falls to the JPEG filter.
QString FilterOfKind(const fs::path& picture) {
  switch (PictureKindOf(picture.string())) {
    case pkBmp: return QStringLiteral("Bitmap (*.bmp)");
    case pkPng: return QStringLiteral("PNG (*.png)");
    default: return QStringLiteral("JPEG-Grafikdatei (*.jpg *.jpeg)");
  }
}

}  // namespace

// When the chooseFile callback is set, it answers in place of the dialog with the same title,
// start and filter. Qt's own overwrite prompt is switched off.
QString MainWindow::ChooseSaveFile(const QString& title, const QString& start, const QString& filter) {
  if (chooseFile) return chooseFile(title, start, filter);
  return QFileDialog::getSaveFileName(this, title, start, filter, nullptr, QFileDialog::DontConfirmOverwrite);
}

// Goes through the same chooseFile callback as file choices, with an empty filter.
QString MainWindow::ChooseFolder(const QString& title, const QString& start) {
  if (chooseFile) return chooseFile(title, start, QString());
  return QFileDialog::getExistingDirectory(this, title, start);
}

// The message box defaults to No. Only an explicit Yes, or a true answer from the answerQuestion
// callback, confirms.
bool MainWindow::Confirm(const QString& text) {
  if (answerQuestion) return answerQuestion(text);
  return QMessageBox::question(this, QStringLiteral("Kelvano"), text, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

// --- Rename, trash, properties -----------------------------------------------------------------------

void MainWindow::RenameOriginal() {
  TDocument& d = *document_;
  // Needs a loaded picture that has an original file; with NoOriginal set there is nothing on disk
  // to rename.
  if (!d.PictureLoaded || d.NoOriginal || !d.Picture) return;
  const fs::path picture = d.CurrentFile();
  std::error_code ec;
  // The error_code overload does not throw; an error reads as false and is reported as a missing
  // file.
  if (!fs::exists(picture, ec)) {
    Message(QStringLiteral("Die Datei existiert nicht mehr."), false);
    return;
  }
  // Starts in the folder of the last rename, or in the picture's own folder when there was none
  // since the folder was last set. The start name is the stem without extension: /pics/a.jpg
  // proposes /pics/a with the JPEG filter.
  const fs::path folder = renameFolder_.empty() ? picture.parent_path() : renameFolder_;
  const QString chosen = ChooseSaveFile(QStringLiteral("Umbenennen / Verschieben des Bilds mit zugehörigen Filter-Dateien"),
                                        Q(folder / picture.stem()), FilterOfKind(picture));
  if (chosen.isEmpty()) return;
  // The folder is remembered as soon as a name is chosen, even if the move then fails.
  renameFolder_ = fs::path(chosen.toStdString()).parent_path();
  std::vector<std::string> notes;
  // An empty result means failure. Otherwise it is the new path, and notes collects remarks that
  // are shown only after a success.
  const std::string moved = RenameWithFilterFiles(picture, chosen.toStdString(), &notes);
  if (moved.empty()) {
    Message(QStringLiteral("Die Aktion ist fehlgeschlagen."), false);
    return;
  }
  // The recent list, the picture, the file list entry and the title are all moved to the new path,
  // so later commands act on the renamed file.
  settings_.LastPictures.RenamePath(picture.string(), moved);
  d.Picture->FileName = moved;
  d.Files.ReplaceCurrent(moved);
  UpdateRecentMenu();
  shownFile_ = moved;
  RefreshTitle();
  if (!notes.empty()) {
    QString text;
    // Notes are joined one per line, and trimmed() drops the final newline.
    for (const auto& n : notes) text += QString::fromStdString(n) + QLatin1Char('\n');
    Message(text.trimmed(), false);
  }
}

void MainWindow::TrashOriginal() {
  TDocument& d = *document_;
  if (!d.PictureLoaded || d.NoOriginal) return;
  const fs::path picture = d.CurrentFile();
  // Asks first, naming only the file name, not the folder.
  if (!Confirm(QStringLiteral("Soll die Datei \"%1\" in den Papierkorb verschoben werden?").arg(Q(picture.filename()))))
    return;
  // RecycleOriginal gets the recent list and the file list, so both are handed over to it along
  // with the picture.
  if (!RecycleOriginal(picture, settings_.LastPictures, d.Files)) {
    Message(QStringLiteral("Die Datei \"%1\" konnte nicht in den Papierkorb verschoben werden.").arg(Q(picture)), true);
    return;
  }
  UpdateRecentMenu();
  // Chooses what to show next. The following entry is shown when there is one. With fewer than two
  // entries the window is emptied. Otherwise the previous entry is shown; for example, the third
  // of three entries leads to the second.
  const NavState nav = d.Files.State();
  if (nav.CanGoForward) {
    d.Next();
  } else if (d.Files.Count() < 2) {
    ShowEmpty(QStringLiteral(" gelöscht"));
  } else {
    d.Previous();
  }
  RefreshMenus();
}

// The window without a picture: everything reset, the caption says why.
void MainWindow::ShowEmpty(const QString& why) {
  TDocument& d = *document_;
  // The caption is read before the reset so that `why` is appended to it, for example "...
  // gelöscht".
  const QString caption = windowTitle();
  d.ResetAllControls();
  d.PictureLoaded = false;
  // An empty list replaces the old one, so navigation has nothing left to open.
  d.Files = TFileList();
  view_->SetImage(QImage());
  // Status cells 1 to 10 are cleared. Cell 0 keeps only its label.
  for (int i = 1; i < 11; ++i) statusRow_->SetText(i, QString());
  statusRow_->SetText(0, QStringLiteral(" Exif-Daten: "));
  panels_[0]->setStyleSheet(QString());
  shownPicture_ = nullptr;
  shownFile_.clear();
  setWindowTitle(caption + why);
  RefreshMenus();
}

void MainWindow::ShowProperties() {
  const fs::path picture = document_->CurrentFile();
  // QFileInfo is used here, rather than std::filesystem, because it also supplies size, folder and
  // modification time for the text.
  const QFileInfo info(Q(picture));
  if (!info.exists()) {
    Message(QStringLiteral("Die Datei existiert nicht mehr."), false);
    return;
  }
  const TDocument& d = *document_;
  // The size is rounded to the nearest KB: 1535 bytes give 1 and 1536 give 2. The dimensions read
  // 0 when no picture object exists.
  const QString text = QStringLiteral("Datei: %1\nOrdner: %2\nGröße: %3 KB\nGeändert: %4\nBild: %5 x %6 Pixel")
                           .arg(info.fileName(), info.absolutePath())
                           .arg((info.size() + 512) / 1024)
                           .arg(QLocale().toString(info.lastModified(), QLocale::LongFormat))
                           .arg(d.Picture ? d.Picture->PictureWidth : 0)
                           .arg(d.Picture ? d.Picture->PictureHeight : 0);
  // With the answerQuestion callback set, the text goes to lastMessage and no dialog opens.
  if (answerQuestion) {
    lastMessage = text;
    return;
  }
  QMessageBox::information(this, QStringLiteral("Eigenschaften"), text);
}

// --- External program ------------------------------------------------------------------------------

bool MainWindow::ChooseExternalProgram() {
  // The file dialog starts in /usr/bin; the chooseFile callback gets no start path.
  const QString chosen = chooseFile ? chooseFile(QStringLiteral("Programm zur weiteren Bildbearbeitung auswählen"),
                                                 QString(), QString())
                                    : QFileDialog::getOpenFileName(this, QStringLiteral("Programm zur weiteren Bildbearbeitung auswählen"),
                                                                   QStringLiteral("/usr/bin"));
  // Cancelling keeps the previous program setting.
  if (chosen.isEmpty()) return false;
  // The choice is stored in the settings, and the menu caption shows its file name.
  settings_.ExtProg = chosen.toStdString();
  ShowExternalProgram();
  return true;
}

void MainWindow::ShowExternalProgram() {
  // Only the file name of the program appears in the menu; with none chosen the caption ends in
  // "...".
  commands_.Action("options.externalProgram")
      ->setText(settings_.ExtProg.empty()
                    ? QStringLiteral("Externes Programm: ...")
                    : QStringLiteral("Externes Programm: ") + Q(fs::path(settings_.ExtProg).filename()));
}

// The program gets the file as one argument of its own: no shell reads the name.
bool MainWindow::OpenWithExternalProgram(const fs::path& file) {
  // With no program set, the user is asked first; cancelling that choice ends here without a
  // message.
  if (settings_.ExtProg.empty() && !ChooseExternalProgram()) return false;
  // startDetached runs the program independently of this process and returns false when it cannot
  // be started.
  if (QProcess::startDetached(QString::fromStdString(settings_.ExtProg), {Q(file)})) return true;
  Message(QStringLiteral("Das Programm %1 konnte nicht gestartet werden.").arg(QString::fromStdString(settings_.ExtProg)), true);
  return false;
}

void MainWindow::SaveAndOpenExternally() {
  TDocument& d = *document_;
  // The target is taken before the save, and it is the path the timer later opens.
  fs::path target = d.ProposedTarget();
  // A picture without an original goes to the Save As dialog and is not opened externally.
  if (d.NoOriginal) {
    SaveAsDialog();
    return;
  }
  if (!d.Save(SaveCommand::Save)) return;
  // The saved file is opened once the save thread has ended.
  auto* poll = new QTimer(this);
  // Polls every 500 ms. Each call makes its own timer, which deletes itself once the save has
  // ended.
  poll->setInterval(500);
  connect(poll, &QTimer::timeout, this, [this, poll, target] {
    if (document_->SaveRunning()) return;
    poll->deleteLater();
    poll->stop();
    OpenWithExternalProgram(target);
  });
  poll->start();
}

bool MainWindow::OpenFolderPath(const fs::path& folder) {
  TDocument& d = *document_;
  // Source and target both become the folder. The web target is set only when it is still empty.
  d.SourceFolder = d.TargetFolder = folder;
  if (d.WebTargetFolder.empty()) d.WebTargetFolder = folder;
  // Clearing the rename folder makes the next rename start in the picture's own folder.
  renameFolder_.clear();
  settings_.LastPictures.AddTop(WithSeparator(folder.string()));
  UpdateRecentMenu();
  // Unlike ChooseSourceFolder, this builds the list with the third argument false rather than from
  // SaveOptions.WithoutProc.
  d.Files.BuildFromFolder(WithSeparator(folder.string()), listType_, false);
  // Index -1 makes Next open the first entry. The result is true only when that entry opened.
  d.Files.CurrentIndex = -1;
  return d.Next() == NavResult::Opened;
}

void MainWindow::DropFiles(const QStringList& names) {
  if (names.isEmpty()) return;
  // The first name alone decides how the whole drop is handled.
  const fs::path first = names.front().toStdString();
  std::error_code ec;
  // A folder opens as the new source; the other names are ignored.
  if (fs::is_directory(first, ec)) {
    OpenFolderPath(first);
    return;
  }
  // The comparison is case-insensitive: "X.JPG" is accepted as ".jpg".
  const QString ext = QString::fromStdString(first.extension().string()).toLower();
  static const QStringList kAccepted = {QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".bmp"),
                                        QStringLiteral(".kvf"), QStringLiteral(".png")};
  // Other extensions only beep.
  if (!kAccepted.contains(ext)) {
    QApplication::beep();
    return;
  }
  if (ext == QStringLiteral(".kvf")) {
    OpenFilterFileFromOutside(names.front());
    return;
  }
  if (names.size() == 1) {
    OpenPath(names.front());
    return;
  }
  // Several pictures become the list, in the order they were dropped.
  TDocument& d = *document_;
  std::vector<std::string> list;
  for (const QString& n : names) list.push_back(n.toStdString());
  d.Files.BuildFromNames(list);
  // The folders are taken from the first name. The picture goes into the recent list only if it
  // actually opened.
  d.SourceFolder = d.TargetFolder = first.parent_path();
  if (d.WebTargetFolder.empty()) d.WebTargetFolder = d.SourceFolder;
  renameFolder_.clear();
  if (d.Next() == NavResult::Opened) {
    settings_.LastPictures.AddTop(d.CurrentFile().string());
    UpdateRecentMenu();
  }
}

void MainWindow::HandOver(const std::vector<std::string>& args) {
  // Only the first argument is used. No arguments just bring the window forward.
  HandOver(args.empty() ? QString() : QString::fromStdString(args.front()));
}

void MainWindow::HandOver(const QString& path) {
  // The window is brought forward even when there is no path to open.
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
  if (path.isEmpty()) return;
  const TPictureKind kind = PictureKindOf(path.toStdString());
  // Opens picture kinds and .kvf names (in any letter case); anything else is ignored.
  if (kind != pkNone || path.endsWith(QStringLiteral(".kvf"), Qt::CaseInsensitive)) OpenPath(path);
}

// --- Folders -------------------------------------------------------------------------------------------

void MainWindow::ChooseSourceFolder() {
  TDocument& d = *document_;
  const QString chosen = ChooseFolder(QStringLiteral("Verzeichnis für Quelle und Ziel auswählen"), Q(d.SourceFolder));
  if (chosen.isEmpty()) return;
  // Unlike OpenFolderPath, this leaves the web target and the rename folder unchanged and stores
  // the name without an added separator.
  d.SourceFolder = d.TargetFolder = chosen.toStdString();
  settings_.LastPictures.AddTop(chosen.toStdString());
  UpdateRecentMenu();
  d.Files.BuildFromFolder(WithSeparator(chosen.toStdString()), listType_, d.SaveOptions.WithoutProc);
  d.Files.CurrentIndex = -1;
  d.Next();
}

// Both targets share this dialog. The conditional expression chooses which member the answer is
// assigned to.
void MainWindow::ChooseTargetFolder(bool web) {
  TDocument& d = *document_;
  const QString chosen = ChooseFolder(web ? QStringLiteral("Zielverzeichnis (fürs Web) auswählen")
                                          : QStringLiteral("Zielverzeichnis auswählen"),
                                      Q(web ? d.WebTargetFolder : d.TargetFolder));
  if (chosen.isEmpty()) return;
  (web ? d.WebTargetFolder : d.TargetFolder) = chosen.toStdString();
}

void MainWindow::OpenFolder(const fs::path& folder) {
  // An empty folder does nothing. Otherwise the system's file manager is asked to show it.
  if (folder.empty()) return;
  QDesktopServices::openUrl(QUrl::fromLocalFile(Q(folder)));
}

// --- Picture list panel -----------------------------------------------------------------------------------

void MainWindow::ShowPictureList() {
  // The panel is created on first use only. It becomes the first widget of the central widget,
  // which is cast to a QSplitter.
  if (!listPanel_) {
    listPanel_ = new TPictureListPanel;
    static_cast<QSplitter*>(centralWidget())->insertWidget(0, listPanel_);
    listPanel_->hide();
    connect(listPanel_, &TPictureListPanel::closeRequested, this, [this] { SetToolMode(0); });
    connect(listPanel_, &TPictureListPanel::openRequested, this, [this](int row) {
      TDocument& d = *document_;
      // Beeps on a negative row, a row past the end, or the row already shown.
      if (row < 0 || row == d.Files.CurrentIndex || row >= d.Files.Count()) {
        QApplication::beep();
        return;
      }
      SetToolMode(0);
      // Index row-1 makes Next land on the row: row 4 sets 3, and Next opens 4.
      d.Files.CurrentIndex = row - 1;
      d.Next();
    });
    connect(listPanel_, &TPictureListPanel::refreshRequested, this, [this] {
      RefreshList();
      listPanel_->Fill(document_->Files);
    });
    connect(listPanel_, &TPictureListPanel::removeRequested, this, [this](bool toTrash) {
      TDocument& d = *document_;
      std::vector<std::string> removed;
      // When nothing can be removed, the panel's selection goes back to the current entry.
      if (!d.Files.RemoveSelected(listPanel_->Selected(), &removed)) {
        QApplication::beep();
        listPanel_->Select({d.Files.CurrentIndex});
        return;
      }
      // Only when moving to the trash are the files themselves moved and removed from the recent
      // list. Otherwise they only leave the list.
      if (toTrash)
        for (const auto& path : removed) {
          MoveToTrash(path);
          settings_.LastPictures.RemovePath(path);
        }
      listPanel_->Fill(d.Files);
      UpdateRecentMenu();
    });
    connect(listPanel_, &TPictureListPanel::markRequested, this,
            [this](bool edited) { listPanel_->Select(document_->Files.MarkEdited(edited)); });
  }
  // Every call refills the panel before tool mode 7 is set.
  listPanel_->Fill(document_->Files);
  SetToolMode(7);
}

void MainWindow::RefreshList() {
  TDocument& d = *document_;
  // Without a source folder there is no list to rebuild.
  if (d.SourceFolder.empty()) return;
  // The current file is taken before the rebuild resets the index.
  const fs::path current = d.CurrentFile();
  d.Files.BuildFromFolder(WithSeparator(d.SourceFolder.string()), listType_, d.SaveOptions.WithoutProc);
  d.Files.CurrentIndex = -1;
  std::error_code ec;
  // weakly_canonical lets differently written forms of the same folder compare equal.
  const fs::path source = fs::weakly_canonical(d.SourceFolder, ec);
  const bool inSource = d.PictureLoaded && !d.NoOriginal && fs::weakly_canonical(current.parent_path(), ec) == source;
  // A clipboard picture only gets a warning; the index stays at -1.
  if (d.PictureLoaded && d.NoOriginal) {
    Message(QStringLiteral("Vorsicht: Das aktuell angezeigte Bild ist von der Zwischenablage und nicht aus dem Quellverzeichnis."), false);
  } else if (inSource) {
    // When the shown picture is not in the new list, the message says whether it still exists. The
    // first entry opens if the list has any.
    if (d.Files.Locate(current.string()) < 0) {
      Message(fs::exists(current, ec)
                  ? QStringLiteral("Vorsicht: Das aktuell angezeigte Bild ist nicht in der aktualisierten Dateiliste.")
                  : QStringLiteral("Vorsicht: Das aktuell angezeigte Bild existiert im Quell-Verzeichnis nicht mehr."),
              false);
      d.Files.CurrentIndex = -1;
      if (d.Files.Count() > 0) d.Next();
    }
  } else {
    // With no picture, or one from another folder, the first entry of the new list opens.
    d.Next();
  }
  d.Files.CurrentDeleted = false;
  RefreshMenus();
}

// --- Options kept in the settings file ------------------------------------------------------------------

void MainWindow::SetIniLocation(bool programFolder) {
  // Keeps the two checkable items opposite each other and in step with the setting.
  settings_.IniToProgramfolder = programFolder;
  commands_.Action("options.iniAppData")->setChecked(!programFolder);
  commands_.Action("options.iniProgramFolder")->setChecked(programFolder);
}

// Copies the stored settings into the menu checks, the gradation panel and the external program
// caption.
void MainWindow::ShowStoredOptions() {
  commands_.Action("options.oneInstance")->setChecked(settings_.OneInstance);
  commands_.Action("options.gradation")->setChecked(settings_.GradationVisable);
  controls_->SetGradationPanelVisible(settings_.GradationVisable);
  SetIniLocation(settings_.IniToProgramfolder);
  ShowExternalProgram();
}

// --- Help -----------------------------------------------------------------------------------------------

void MainWindow::OpenHelpFile(const char* name) {
  // An empty path means the file was not found, and the message names the file that is missing.
  const fs::path file = FindHelpFile(name);
  if (file.empty()) {
    Message(QStringLiteral("Die Datei %1 fehlt im Programmordner.").arg(QString::fromUtf8(name)), false);
    return;
  }
  // An .rtf file opens in its own window owned by the main window. Other files, such as the PDF
  // manual, open in the system's default program.
  if (fs::path(name).extension() == ".rtf") {
    auto* window = new ReadmeWindow(file, this);
    window->show();
    return;
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(Q(file)));
}

// --- Pasting over the picture while keeping its metadata -----------------------------------------------

void MainWindow::PasteKeepingMetadata() {
  TDocument& d = *document_;
  if (!d.PictureLoaded || !d.Picture) return;
  // The question is asked only for a JPEG with an original file, whose metadata is kept.
  if (d.Picture->SourceKind == pkJpeg && !d.NoOriginal) {
    const QString question =
        QStringLiteral("Bild aus Zwischenablage einfügen:  Vorhandene Exif- und Metadaten des aktuellen Bilds bleiben "
                       "erhalten.\n\nDie Filtereinstellungen des aktuellen Bilds gehen verloren.\nSoll das Bild aus der "
                       "Zwischenablage wirklich die Meta-Daten des aktuellen Bilds \"%1\" erhalten?")
            .arg(Q(d.CurrentFile().filename()));
    if (!Confirm(question)) return;
  }
  std::optional<ClipboardPicture> pasted = ReadClipboardPicture();
  // An empty or unreadable clipboard only beeps and changes nothing.
  if (!pasted) {
    QApplication::beep();
    return;
  }
  // Another size makes the change list meaningless for these pixels.
  if (pasted->picture.Width() != d.OrigBitmap2.Width() || pasted->picture.Height() != d.OrigBitmap2.Height())
    d.Changes.Clear();
  // Original is assigned before the move, because the move empties pasted->picture.
  d.Picture->Original = pasted->picture;
  d.OrigBitmap2 = std::move(pasted->picture);
  // Errors while reapplying the change list are swallowed, so the pasted pixels stay as they are.
  if (!d.Changes.Empty()) {
    try {
      ResetToOriginal(d.Changes, *d.Picture->Original, d.OrigBitmap2, d.PreviewProcess);
    } catch (const std::exception&) {
    }
  }
  // The current filter set is kept for later unless it came from a filter file or is neutral.
  if (d.FilterState != fsFilterFile && d.FilterState != fsNeutral) d.LastActiveSet = d.CaptureFilterSet();
  d.ResetAllControls();
  // Recentres on the new size and switches to fit mode before redrawing.
  d.PreviewProcess.SetCentre(d.OrigBitmap2.Width(), d.OrigBitmap2.Height(), 0, true);
  d.Faktor = d.AnpassenFaktor();
  fitMode_ = true;
  d.OrigBitmap2NeuAnzeigen(false);
}

// --- Picture-format commands of the change list ----------------------------------------------------------

void MainWindow::ChangeListCommand(const char* command) {
  TDocument& d = *document_;
  // Needs a loaded picture with a non-empty working bitmap.
  if (!d.PictureLoaded || !d.Picture || d.OrigBitmap2.Empty()) return;
  const std::string_view c = command;
  // Exif data and the file path feed the steps that replay the change list.
  const TPictureInfo info = PictureInfoFromReport(d.Picture->BuildExifReport(), d.CurrentFile().string());
  // Receives an alignment removed by the undo; AlignmentAfterReload gets it at the end.
  std::unique_ptr<TFormAligning> undoneAlignment;
  try {
    const Bitmap& original = d.Picture->GetOriginal();
    if (c == "changes.undo") {
      // A false result stops here, with no redraw.
      if (!UndoAndReplay(d.Changes, original, d.OrigBitmap2, d.PreviewProcess, info, DefaultFilterSet(),
                         &undoneAlignment))
        return;
    } else if (c == "changes.reset" || c == "changes.original") {
      if (c == "changes.original") {
        // Resetting to the original keeps the active filter set for later, unless it is neutral.
        if (d.FilterState != fsNeutral) d.LastActiveSet = d.CaptureFilterSet();
        d.ResetAllControls();
      } else if (TFormInvertNegative inversion; d.Changes.FindInversion(inversion)) {
        // Without the inversion the negative shows again, with the exposure it was picked with.
        d.ResetAllControls();
        // The aperture and gradation stored with the inversion are put back into the parameters
        // and shown in the controls.
        d.Params().Aperture = inversion.Aperture;
        d.Params().Grad.Set(inversion.Gradation, inversion.GradLightsDamp);
        controls_->ShowParameters();
      }
      ResetToOriginal(d.Changes, original, d.OrigBitmap2, d.PreviewProcess);
    } else if (c == "changes.applyLastSaved") {
      std::string message;
      // On failure the message's carriage returns become line breaks for the message box.
      if (!ApplyLastSaved(d.Changes, lastSavedChanges_, original, d.OrigBitmap2, d.PreviewProcess, info,
                          DefaultFilterSet(), &message)) {
        QApplication::beep();
        Message(QString::fromStdString(message).replace(QLatin1Char('\r'), QLatin1Char('\n')), false);
        return;
      }
    }
  } catch (const std::exception& e) {
    // After an error the picture is still redrawn below, as are unknown commands.
    Message(QString::fromStdString(e.what()), true);
  }
  if (loupeTools_) loupeTools_->ClearStrokes(true);  // the loupe's strokes may have been undone
  d.Faktor = d.AnpassenFaktor();
  fitMode_ = true;
  d.OrigBitmap2NeuAnzeigen(false);
  AlignmentAfterReload(std::move(undoneAlignment));
}

// The change list of the last saved picture, remembered when a save starts.
void MainWindow::SaveRemembering(SaveCommand command, const fs::path& target, bool greyscale) {
  // The snapshot is taken before Save starts.
  TFormChangeList snapshot;
  snapshot.Assign(document_->Changes);
  // A failed save keeps the previously remembered list.
  if (!document_->Save(command, target, greyscale)) return;
  // A large picture went to the save thread: nothing is left to show in the loupe.
  if (document_->OrigBitmap2.Empty() && loupe_) loupe_->CloseLoupe();
  // An empty change list never replaces the remembered one.
  if (!snapshot.Empty()) lastSavedChanges_ = std::move(snapshot);
}

void MainWindow::ReadStoredChanges() {
  // Without a settings file, nothing is read and the options are not shown either.
  if (!settingsFile_) return;
  try {
    ReadSettingsChangeList(settingsFile_->Ini(), lastSavedChanges_);
  } catch (const std::exception&) {
    lastSavedChanges_.Clear();  // a damaged list is not offered
  }
  ShowStoredOptions();
}

void MainWindow::StoreChanges() {
  // Writes the remembered list back only when a settings file exists.
  if (settingsFile_) WriteSettingsChangeList(settingsFile_->Ini(), lastSavedChanges_);
}

// --- Binding ---------------------------------------------------------------------------------------------

void MainWindow::BindFileCommands() {
  BindCommand("file.rename", [this] { RenameOriginal(); });
  BindCommand("file.trash", [this] { TrashOriginal(); });
  BindCommand("file.properties", [this] { ShowProperties(); });
  BindCommand("file.openExternal", [this] { OpenWithExternalProgram(document_->CurrentFile()); });
  BindCommand("file.saveExternal", [this] { SaveAndOpenExternally(); });
  BindCommand("options.externalProgram", [this] { ChooseExternalProgram(); });
  BindCommand("folder.source", [this] { ChooseSourceFolder(); });
  BindCommand("folder.target", [this] { ChooseTargetFolder(false); });
  BindCommand("folder.web", [this] { ChooseTargetFolder(true); });
  BindCommand("folder.openSource", [this] { OpenFolder(document_->SourceFolder); });
  BindCommand("folder.openTarget", [this] { OpenFolder(document_->TargetFolder); });
  BindCommand("folder.openWeb", [this] { OpenFolder(document_->WebTargetFolder); });
  BindCommand("list.show", [this] { ShowPictureList(); });
  BindCommand("list.refresh", [this] { RefreshList(); });
  BindCommand("image.pasteKeepMetadata", [this] { PasteKeepingMetadata(); });
  // The four change-list commands share one handler. Each captures a pointer to its literal, which
  // stays valid for the whole program.
  for (const char* c : {"changes.undo", "changes.reset", "changes.original", "changes.applyLastSaved"})
    BindCommand(c, [this, c] { ChangeListCommand(c); });
  BindCommand("options.oneInstance", [this] {
    // This choice is written to the settings at once; the gradation choice below is not.
    settings_.OneInstance = commands_.Action("options.oneInstance")->isChecked();
    WriteSettings();
  });
  BindCommand("options.gradation", [this] {
    settings_.GradationVisable = commands_.Action("options.gradation")->isChecked();
    controls_->SetGradationPanelVisible(settings_.GradationVisable);
  });
  // The item's caption carries the gradation pair as the sliders set it.
  controls_->gradationCaptionChanged = [this] {
    commands_.Action("options.gradation")->setText(controls_->GradationMenuCaption());
  };
  commands_.Action("options.gradation")->setText(controls_->GradationMenuCaption());
  BindCommand("options.iniAppData", [this] { SetIniLocation(false); });
  BindCommand("options.iniProgramFolder", [this] { SetIniLocation(true); });
  BindCommand("help.readme", [this] { OpenHelpFile("readme.rtf"); });
  BindCommand("help.manual", [this] { OpenHelpFile("Handbuch.pdf"); });
  BindCommand("help.about", [this] {
    QMessageBox::about(this, QStringLiteral("Über Kelvano"),
                       QStringLiteral("Kelvano %1\n\nAufhellen und Weißabgleich von Fotos.").arg(QCoreApplication::applicationVersion()));
  });
  // The folder items show the folders they change.
  connect(commands_.Menu("position"), &QMenu::aboutToShow, this, [this] {
    const TDocument& d = *document_;
    commands_.Action("folder.source")->setText(QStringLiteral("Quelle: ") + Q(d.SourceFolder));
    commands_.Action("folder.target")->setText(QStringLiteral("     Ziel: ") + Q(d.TargetFolder));
    commands_.Action("folder.web")->setText(QStringLiteral("fürs Web: ") + Q(d.WebTargetFolder));
  });
  // Shows the stored options once the commands are bound.
  ShowStoredOptions();
}

}  // namespace kv::ui
