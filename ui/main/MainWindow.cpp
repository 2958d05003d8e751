/*
 * Connects a TDocument to the Qt widgets that show and drive it. The constructor fills a
 * DocumentView with callbacks through which the document reaches back for previews, status text,
 * messages, questions and queued tasks, then moves it into the document before building the
 * controls, splitter, status bar, menus and loupe. Rendered bitmaps go from the ShowPreview
 * callback into a copied QImage for the view, then to the measuring point, the histogram and the
 * control column. Settings are read in the constructor after every widget exists and written on
 * close, after printing and through the preset callbacks. When test hooks such as answerQuestion
 * or chooseOpenFiles are set, they answer in place of the modal dialogs.
 */
#include "ui/loupe/Loupe.h"
#include "ui/loupe/LoupeToolOptions.h"
#include "ui/loupe/LoupeTools.h"
#include "ui/main/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "engine/Displays.h"
#include "files/Clipboard.h"
#include "files/PictureKind.h"
#include "ui/main/ControlColumn.h"
#include "ui/batch/TodoDialog.h"
#include "ui/main/MouseTrackBar.h"
#include "ui/main/PickMarker.h"
#include "ui/main/PreviewView.h"
#include "ui/main/SaveParamsDialog.h"
#include "ui/print/PrintPreviewDialog.h"
#include "ui/main/ScanImport.h"
#include "ui/presets/AlignPresetCommands.h"
#include "ui/presets/PresetCommands.h"
#include <QInputDialog>

namespace kv::ui {

namespace {

}  // namespace

// The order matters: ReadSettings near the end touches the recent menu, the preset menu and the
// loupe tools, so everything it reaches must already be built.
MainWindow::MainWindow(TSettingsFile* settingsFile, QWidget* parent)
    : QMainWindow(parent), settingsFile_(settingsFile) {
  setWindowTitle(QStringLiteral("Kelvano"));
  setAcceptDrops(true);
  resize(1024, 675);

  DocumentView view;
  view.ShowPreview = [this](const Bitmap& b) { ShowPreview(b); };
  // Qt stacks override cursors, so each true call needs a matching false call to restore the
  // normal cursor.
  view.SetWaitCursor = [](bool wait) {
    if (wait) QApplication::setOverrideCursor(Qt::WaitCursor);
    else QApplication::restoreOverrideCursor();
  };
  view.SetStatus = [this](int panel, const std::string& text) { SetDocumentStatus(panel, text); };
  view.ShowFilterText = [this](const std::string& text) {
    filterEdit_->setText(QString::fromStdString(text));
    if (presets_) presets_->FilterStateShown();
  };
  view.Beep = [] { QApplication::beep(); };
  view.ShowError = [this](const std::string& text) { Message(QString::fromStdString(text), true); };
  view.ShowInformation = [this](const std::string& text) { Message(QString::fromStdString(text), false); };
  view.AskYesNo = [this](const std::string& text) {
    // Line breaks in the document's texts may be '\r'; they become '\n' so the box breaks lines.
    const QString question = QString::fromStdString(text).replace('\r', '\n');
    // A test hook answers instead of the box; in the box, Cancel counts as no.
    if (answerQuestion) return answerQuestion(question);
    return QMessageBox::warning(this, QStringLiteral("Kelvano"), question, QMessageBox::Yes | QMessageBox::Cancel) ==
           QMessageBox::Yes;
  };
  view.ParametersReplaced = [this] { ReadParametersIntoControls(); };
  view.ChooseFilterFile = [this](const std::vector<std::string>& files) { return ChooseBelongingFilterFile(files); };
  // The queued invocation runs the task later on this window's thread, after the current event has
  // been handled, so the document can post from other threads.
  view.PostToWindowThread = [this](std::function<void()> task) {
    QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
  };
  view.CloseNow = [this] {
    // Setting the flag first makes closeEvent accept without asking the document again.
    closeAllowed_ = true;
    close();
  };
  view.PreviewRendered = [this] {
    // While a hold button is down the loupe shows the switched-off state from there.
    if (!controls_ || !controls_->Holding()) UpdateLoupe(nullptr);
  };
  document_ = std::make_unique<TDocument>(std::move(view));
  // settings_ is declared before document_, so it is destroyed after the document and this pointer
  // stays valid for the document's whole life.
  document_->Standard = &settings_.Standard;
  presets_ = new TPresetCommands(this, *document_, settings_, [this] { WriteSettings(true); });
  alignPresets_ = new TAlignPresetCommands(this, [this] { WriteSettings(true); });

  view_ = new PreviewView(this);
  // The picture follows the window's size once the user has stopped resizing.
  auto* refit = new QTimer(this);
  // Each resize restarts the 150 ms single shot, so FormResize runs once, 150 ms after the last
  // resize, while SetViewSize gets every size at once.
  refit->setSingleShot(true);
  refit->setInterval(150);
  connect(refit, &QTimer::timeout, this, [this] { FormResize(); });
  connect(view_, &PreviewView::resized, this, [this, refit](int w, int h) {
    document_->SetViewSize(w, h);
    refit->start();
  });
  auto* scroll = new QScrollArea(this);
  // BuildControls creates controls_, which the status bar, menus and loupe bindings built below
  // may use.
  scroll->setWidget(BuildControls());
  scroll->setWidgetResizable(true);
  // The column scrolls only vertically; the splitter keeps it as wide as its widest page.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setCentralWidget(BuildSplitter(scroll, view_));
  BuildStatusBar();
  BindMeasuringPoint();
  BuildMenus();
  BuildLoupe();
  // The print dialog prints added pictures with the parameters of the window's first activation.
  QTimer::singleShot(0, this, [this] {
    if (!printDialog_) {
      printDialog_ = new PrintPreviewDialog(this);
      printDialog_->TakeSnapshot(document_->PreviewProcess);
    }
  });
  ReadSettings();
  // The loupe exists from BuildLoupe, and its size comes from the settings just read.
  loupe_->SetViewSize(settings_.LoupeWidth, settings_.LoupeHeight);
  ReadParametersIntoControls();
}

MainWindow::~MainWindow() {
  // The loupe's tools paint into the document: they go before it.
  delete loupe_;
  // The pointers are cleared so nothing reached during the rest of the destruction finds a deleted
  // loupe; the tools go with it.
  loupe_ = nullptr;
  loupeTools_ = nullptr;
}

// --- Controls -----------------------------------------------------------------------------------

QWidget* MainWindow::BuildControls() {
  // The scroll area takes this column over through setWidget in the constructor.
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  // The placeholder text stays until the document reports a filter state through ShowFilterText.
  filterEdit_ = new QLineEdit(QStringLiteral("Filter: Aus"));
  filterEdit_->setReadOnly(true);
  layout->addWidget(filterEdit_);
  // presets_ must exist here, which is why the constructor creates it before building the
  // controls.
  layout->addWidget(presets_->StrengthPanel());
  histogram_ = new QLabel;
  histogram_->setFixedHeight(120);
  histogram_->setMinimumWidth(200);
  histogram_->setToolTip(QStringLiteral("oben: Bearbeitung, unten: Original"));
  layout->addWidget(histogram_);
  controls_ = new TControlColumn(*document_, settings_.Standard, column);
  controls_->histogramModeChanged = [this] {
    // Without a loaded picture there is nothing to draw, so the histogram keeps its old image.
    if (document_->PictureLoaded) ShowHistogram();
  };
  controls_->showPreview = [this] { ShowPreview(document_->PreviewBitmap); };
  controls_->pickModeChanged = [this](int mode) {
    // The painting tools work in the loupe; the picture keeps the normal cursor meanwhile.
    if (toolMode_ == 0)
      view_->Picture()->setCursor(mode == 0 ? QCursor(Qt::CrossCursor) : mode > pmSmoothEmphasis ? QCursor() : PipetteCursor());
    LoupePickModeChanged(mode);
  };
  controls_->holdShown = [this](const TProcess* off) {
    // A hidden loupe ignores hold buttons; otherwise a non-null process stashes the loupe's view
    // and shows that process, and null brings the stashed view back.
    if (!loupe_ || !loupe_->isVisible()) return;
    if (off) {
      loupe_->StashView();
      UpdateLoupe(off);
    } else {
      loupe_->RestoreView();
    }
  };
  endPick = [this] { return controls_->EndPick(); };
  rearmLastPick = [this] {
    // The painting tools are armed again only while the loupe shows.
    const int last = controls_->LastPickMode();
    if (IsPaintingPickMode(last)) {
      // A painting mode is re-armed only with the loupe visible and a picture loaded: the brush
      // stays the brush, any other painting mode becomes the loupe tools' current clone mode.
      if (loupe_ && loupe_->isVisible() && document_->PictureLoaded)
        controls_->SetPickMode(last == pmBrush ? pmBrush : loupeTools_->CloneMode());
      return;
    }
    // Pipette modes are re-armed by the control column itself.
    controls_->RearmLastPick();
  };
  layout->addWidget(BuildLayoutButtons());
  // The stretch factor 1 gives the control column all the height left over below the fixed
  // widgets.
  layout->addWidget(controls_, 1);
  return column;
}

void MainWindow::ReadParametersIntoControls() { controls_->ParametersReplaced(); }

// The first row whose caption or name matches and which has a bound slider wins; a matching row
// without a slider lets the search go on, and null means no match.
TMouseTrackBar* MainWindow::Slider(const QString& caption) const {
  for (const ControlRow& row : ControlRows())
    if (QString::fromUtf8(row.caption) == caption || QString::fromUtf8(row.name) == caption)
      if (TMouseTrackBar* slider = controls_->Binding().Slider(row.name)) return slider;
  return nullptr;
}

QString MainWindow::FilterText() const { return filterEdit_->text(); }

// --- Pictures ------------------------------------------------------------------------------------

void MainWindow::ShowPreview(const Bitmap& bitmap) {
  // The view keeps its own copy: the document's bitmap changes with the next render.
  const QImage wrapped(bitmap.Data(), bitmap.Width(), bitmap.Height(), static_cast<qsizetype>(bitmap.Stride()),
                       QImage::Format_BGR888);
  QImage shown = wrapped.copy();
  // With a ratio of 2 a 1000-pixel-wide image is drawn 500 logical pixels wide, so one image pixel
  // meets one screen pixel.
  shown.setDevicePixelRatio(view_->devicePixelRatioF());
  view_->SetImage(std::move(shown));
  // The tool hook gets the view's own image after SetImage, not the short-lived wrapper.
  if (toolPreview_) toolPreview_(view_->Image());
  ShowMeasuringPoint();
  // ShowHistogram also paints the measuring point into the histogram and calls PictureShown, so it
  // comes after the measuring point is updated.
  ShowHistogram();
  controls_->PreviewShown();
}

void MainWindow::ShowHistogram() {
  // The image takes the label's current size each time, so the histogram is redrawn at whatever
  // size the label has.
  QImage histogram(histogram_->size(), QImage::Format_RGB32);
  PaintHistogram(document_->PreviewProcess, histogram, controls_->ThreeChannelHistogram(),
                 controls_->EmphasisedHistogram());
  controls_->PaintHistogramMarkers(histogram);
  // Drawn last, the measuring point sits on top of the curves and the control markers.
  PaintMeasuringPoint(histogram);
  histogram_->setPixmap(QPixmap::fromImage(histogram));
  PictureShown();
}

bool MainWindow::OpenPath(const QString& path) {
  const std::filesystem::path target = path.toStdString();
  std::error_code ec;
  // The error_code overload does not throw; on an error it returns false and the path is treated
  // as a file.
  if (std::filesystem::is_directory(target, ec)) return OpenFolderPath(target);
  const bool opened = document_->OpenFromCommandLine(target, listType_);
  // Only a successful open enters the recent list.
  if (opened) {
    settings_.LastPictures.AddTop(document_->CurrentFile().string());
    UpdateRecentMenu();
  }
  return opened;
}

// The filters of "Bild öffnen" in the order of the list types 1 to 4, then the filter files.
const QStringList& OpenDialogFilters() {
  // Built once; index i is list type i + 1 for the first four entries, and index 4 is the filter
  // files.
  static const QStringList filters = {
      QStringLiteral("alle unterstützten Formate (*.jpg *.jpeg *.bmp *.png)"),
      QStringLiteral("JPEG-Grafikdatei (*.jpg *.jpeg)"), QStringLiteral("Bitmap (*.bmp)"), QStringLiteral("PNG (*.png)"),
      QStringLiteral("Filter-Dateien (*.kvf)")};
  return filters;
}

// Several chosen pictures become the list as they are; one chosen picture lists its folder with
// the chosen filter's type. The filter stays chosen for the folder lists of later entry points.
void MainWindow::OpenDialog() {
  TDocument& d = *document_;
  const QString start = QString::fromStdString(d.SourceFolder.empty() ? settings_.LastDirectory : d.SourceFolder.string());
  const QStringList& filters = OpenDialogFilters();
  // List type 1 preselects filter 0; an index out of range makes value() below return an empty
  // string.
  int filter = static_cast<int>(listType_) - 1;
  QStringList files;
  if (chooseOpenFiles) {
    files = chooseOpenFiles(start, filters, filter);
  } else {
    QString selected = filters.value(filter);
    files = QFileDialog::getOpenFileNames(this, QStringLiteral("Bild öffnen"), start, filters.join(QStringLiteral(";;")),
                                          &selected);
    // indexOf gives -1 for a filter text not in the list, which leaves listType_ unchanged below.
    filter = static_cast<int>(filters.indexOf(selected));
  }
  if (files.isEmpty()) return;
  // Only the four picture filters change the list type; the filter-file entry and -1 keep it.
  if (filter >= 0 && filter < 4) listType_ = static_cast<ListType>(filter + 1);
  // Only the first chosen file is checked; when it is a filter file it opens alone and the other
  // files are ignored.
  if (files.front().endsWith(QStringLiteral(".kvf"), Qt::CaseInsensitive)) {
    OpenPath(files.front());
    return;
  }
  const std::filesystem::path first = files.front().toStdString();
  const std::filesystem::path folder = first.parent_path();
  // A new folder also becomes the target and drops the rename folder; the same folder keeps a
  // target chosen earlier.
  if (folder != d.SourceFolder) {
    d.TargetFolder = folder;
    renameFolder_.clear();
  }
  d.SourceFolder = folder;
  if (files.size() == 1) {
    // One file: the list is built from its folder with the current list type; several files:
    // exactly those names form the list.
    d.Files.BuildFromFolder(first.string(), listType_, d.SaveOptions.WithoutProc);
  } else {
    std::vector<std::string> names;
    for (const QString& f : files) names.push_back(f.toStdString());
    d.Files.Assign(names);
  }
  settings_.LastPictures.AddTop(first.string());
  UpdateRecentMenu();
  d.Next();
}

void MainWindow::SaveAsDialog() {
  if (!document_->PictureLoaded) return;
  const QString proposed = QString::fromStdString(document_->ProposedTarget().string());
  QString selected;
  const QString file = QFileDialog::getSaveFileName(
      this, QStringLiteral("Speichern unter"), proposed,
      QStringLiteral("JPEG (*.jpg);;Bitmap (*.bmp);;PNG (*.png);;Graustufen 8 bit (*.jpg);;Graustufen 8 bit (*.bmp)"),
      &selected, QFileDialog::DontConfirmOverwrite);
  if (file.isEmpty()) return;
  // The greyscale entries share .jpg and .bmp with the colour ones, so only the selected filter
  // text tells them apart.
  SaveRemembering(SaveCommand::SaveAs, file.toStdString(), selected.startsWith(QStringLiteral("Graustufen")));
}

void MainWindow::SaveWebDialog(bool maxSize) {
  if (!document_->PictureLoaded) return;
  const TSaveParams& p = document_->SaveOptions;
  // Three titles: without maxSize the quality is shown; with maxSize and WebMaxSize the KB and
  // pixel limits; with maxSize alone only the KB limit.
  const QString title =
      !maxSize ? QStringLiteral("Fürs Web Speichern unter  (jpeg-Qualität: %1%)").arg(p.JPEGCompressionWeb)
      : p.WebMaxSize ? QStringLiteral("Fürs Web Speichern unter  (max. jpeg-Größe %1KB; max. Pixelmaße %2/%3)")
                           .arg(p.JPEGWebMaxKB).arg(p.WebMaxX).arg(p.WebMaxY)
                     : QStringLiteral("Fürs Web Speichern unter  (max. jpeg-Größe %1KB)").arg(p.JPEGWebMaxKB);
  const QString file = QFileDialog::getSaveFileName(this, title, QString::fromStdString(document_->ProposedWebTarget().string()),
                                                    QStringLiteral("JPEG (*.jpg)"), nullptr, QFileDialog::DontConfirmOverwrite);
  if (file.isEmpty()) return;
  SaveRemembering(maxSize ? SaveCommand::WebMaxSize : SaveCommand::Web, file.toStdString());
}

void MainWindow::Message(const QString& text, bool error) {
  // The text is kept even when a test suppresses the box, so tests can read it.
  lastMessage = text;
  if (answerQuestion) return;  // a test is driving the window
  if (error) QMessageBox::critical(this, QStringLiteral("Kelvano"), text);
  else QMessageBox::information(this, QStringLiteral("Kelvano"), text);
}

// --- Settings and closing -------------------------------------------------------------------------

void MainWindow::PrintDialog() {
  // A beep without a loaded picture or with an empty OrigBitmap2.
  if (!document_->PictureLoaded || document_->OrigBitmap2.Empty()) {
    QApplication::beep();
    return;
  }
  if (!printDialog_) {
    printDialog_ = new PrintPreviewDialog(this);
    printDialog_->TakeSnapshot(document_->PreviewProcess);
  }
  printDialog_->DefaultLayout = settings_.PrintDefault;
  printDialog_->Layouts = settings_.PrintLayouts;
  // The resolution of the last scaling, else the file's, else 300 dpi.
  double dpi = document_->Changes.LastDpi();
  // Picture may be null, and then the file's resolution is skipped.
  if (dpi <= 0 && document_->Picture) dpi = document_->Picture->Related.DpiX();
  if (dpi <= 0) dpi = 300;
  const auto file = document_->CurrentFile();
  printDialog_->Prepare(document_->SourceFolder, file.filename().string(), document_->CaptionInfo(), dpi,
                        &document_->OrigBitmap2, &document_->OrigBitmap, &document_->PreviewProcess);
  printDialog_->Run();
  // The layouts edited in the dialog are copied back after Run returns and then written.
  settings_.PrintDefault = printDialog_->DefaultLayout;
  settings_.PrintLayouts = printDialog_->Layouts;
  WriteSettings();
}

void MainWindow::ReadSettings() {
  if (!settingsFile_) return;
  const SettingsReadReport report = settingsFile_->Read(settings_);
  document_->SaveOptions = settings_.Save;
  // An empty stored target leaves the document's target folder as it is.
  if (!settings_.LastTargetDir.empty()) document_->TargetFolder = settings_.LastTargetDir;
  RestoreWindow();
  ReadStoredChanges();
  UpdateRecentMenu();
  presets_->RebuildPresetMenu();
  alignPresets_->Read(settingsFile_->Ini());
  if (loupeTools_) loupeTools_->Options().LoadSettings(settings_);
  // The question waits for a zero timer so it comes after construction; q is captured by value
  // because the report is local.
  if (report.Damaged) QTimer::singleShot(0, this, [this, q = report.Question()] { AskResetSettings(QString::fromStdString(q)); });
}

// After a damaged read the file is kept as it is unless the user agrees to start afresh; then it
// moves to the backup name and the settings are written again from now on.
void MainWindow::AskResetSettings(const QString& question) {
  // Set before asking, so a test hook or a later reader sees the question.
  lastMessage = question;
  bool reset = false;
  if (answerQuestion) {
    reset = answerQuestion(question);
  } else {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Kelvano"), question, QMessageBox::Yes | QMessageBox::No, this);
    // No is the default button, so pressing Enter keeps the damaged file.
    box.setDefaultButton(QMessageBox::No);
    reset = box.exec() == QMessageBox::Yes;
  }
  // Only an agreed reset is attempted; when it fails, the file's path goes into the error message.
  if (reset && settingsFile_ && !settingsFile_->AcceptReset())
    Message(QStringLiteral("Die Einstellungsdatei kann nicht zurückgesetzt werden: ") +
                QString::fromStdString(settingsFile_->Path().string()),
            true);
}

void MainWindow::WriteSettings(bool withPresets) {
  if (!settingsFile_) return;
  // The document's state is gathered into settings_ first, because the file writes only settings_.
  settings_.Save = document_->SaveOptions;
  settings_.LastActive = document_->LastActiveSet;
  settings_.LastSaved = document_->LastSavedSet;
  // Empty folders leave the stored ones in place.
  if (!document_->SourceFolder.empty()) settings_.LastDirectory = document_->SourceFolder.string();
  if (!document_->TargetFolder.empty()) settings_.LastTargetDir = document_->TargetFolder.string();
  StoreWindow();
  StoreChanges();
  if (loupeTools_) loupeTools_->Options().StoreSettings(settings_);
  alignPresets_->Write(settingsFile_->Ini(), settings_);
  try {
    // An exception from writing becomes an error message instead of leaving the caller, closeEvent
    // included.
    settingsFile_->Write(settings_, withPresets, withPresets);
  } catch (const std::exception& e) {
    Message(QString::fromStdString(e.what()), true);
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A close triggered by CloseNow skips asking the document again.
  if (!closeAllowed_ && !document_->RequestClose()) {
    event->ignore();  // closes by itself when the running save or load ends
    return;
  }
  // Settings are written on every accepted close, before the window goes.
  WriteSettings();
  event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Drags without URLs are not accepted, so Qt never delivers a drop for them.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  QStringList names;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) names << url.toLocalFile();
  DropFiles(names);
}

}  // namespace kv::ui
