/*
 * Builds the batch dialog and drives one batch run. The controls set the folders, the mode, the
 * output format and what happens to the originals, and Options gathers them into a TBatchOptions.
 * BuildJobs runs a throwaway TBatchProcessor over those options only to list the jobs and the
 * label, so each control that changes the selection calls it again. Start makes the real
 * processor, runs it on worker_, and posts every log line, progress step and the end back to the
 * dialog's thread with queued invocations. RunEnded joins the thread and drops the processor;
 * while worker_ is joinable the dialog counts as running, refuses to close and does not rebuild.
 */
#include "ui/batch/TodoDialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "controller/Document.h"
#include "ui/batch/TodoProcessDialog.h"
#include "ui/print/PageOptionsDialog.h"

namespace kv::ui {
namespace {

namespace fs = std::filesystem;

// Appends '/' only when it is missing, so "a/b" and "a/b/" compare equal in the later folder
// checks; an empty folder stays empty.
std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// The start of a day in local time, on the clock of file times.
fs::file_time_type StartOfDay(const QDate& day) {
  // Midnight of the chosen day in local time, taken as whole seconds since the epoch.
  const QDateTime start(day, QTime(0, 0));
  const auto system = std::chrono::system_clock::time_point(std::chrono::seconds(start.toSecsSinceEpoch()));
  // The file clock has no portable conversion from system_clock, so the distance from now to the
  // wanted moment on the system clock is added to now on the file clock. For example, a day that
  // started 3600 s ago gives file-clock now minus 3600 s.
  return fs::file_time_type::clock::now() +
         std::chrono::duration_cast<fs::file_time_type::duration>(system - std::chrono::system_clock::now());
}

// A folder shown in a label of limited width: the end of the path matters most.
void ShowShortened(QLabel* label, const QString& text) {
  // The full path stays reachable in the tooltip, and TargetLabel reads it back from there.
  label->setToolTip(text);
  // Before layout the label's width can still be small, so at least 120 pixels are used; the
  // middle of the path is cut away.
  label->setText(label->fontMetrics().elidedText(text, Qt::ElideMiddle, std::max(120, label->width())));
}

// All three folder choices use this button; the hint serves as both tooltip and accessible name.
QPushButton* FolderButton(const QString& hint) {
  auto* button = new QPushButton;
  button->setIcon(QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon));
  button->setToolTip(hint);
  button->setAccessibleName(hint);
  return button;
}

// Indexed by the format group's ids 0 to 5, which Options casts straight to BatchFormat, so their
// order has to follow that enum.
const char* const kFormats[] = {"wie Original", "als JPG", "als BMP", "als PNG", "fürs Web speichern (JPG)",
                                "fürs Web speichern, max. Größe (JPG)"};

}  // namespace

TTodoDlg::TTodoDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Stapel-Bearbeitung"));
  auto* layout = new QVBoxLayout(this);

  auto* sourceRow = new QHBoxLayout;
  auto* chooseSource = FolderButton(QStringLiteral("Quellverzeichnis wählen"));
  sourceLabel_ = new QLabel;
  sourceLabel_->setMinimumWidth(360);
  sourceRow->addWidget(new QLabel(QStringLiteral("Quellverzeichnis:")));
  sourceRow->addWidget(sourceLabel_, 1);
  sourceRow->addWidget(chooseSource);
  layout->addLayout(sourceRow);

  auto* choice = new QGroupBox(QStringLiteral("Bilder auswählen"));
  auto* choiceLayout = new QGridLayout(choice);
  mode_ = new QButtonGroup(this);
  const QString modes[] = {QStringLiteral("Alle unbearbeiteten kvf-Dateien  (\"..._todo.kvf\")"),
                           QStringLiteral("Alle kvf-Dateien ab Datum"), QStringLiteral("Alle kvf-Dateien"),
                           QStringLiteral("Bearbeitung mit den aktuellen Bildeinstellungen")};
  // Ids 0 to 3 are the mode numbers used everywhere below; id 3 is the mode that works on chosen
  // pictures.
  for (int i = 0; i < 4; ++i) {
    auto* radio = new QRadioButton(modes[i]);
    mode_->addButton(radio, i);
    choiceLayout->addWidget(radio, i, 0);
  }
  mode_->button(3)->setToolTip(QStringLiteral("sowohl Filtereinstellungen wie Formatänderungen"));
  since_ = new QDateEdit(QDate::currentDate());
  since_->setCalendarPopup(true);
  since_->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  // The date sits in row 1 beside mode 1's radio, and the pictures button sits in row 3 beside
  // mode 3's radio.
  choiceLayout->addWidget(since_, 1, 1);
  picturesButton_ = new QPushButton(QStringLiteral("Bilder ..."));
  picturesButton_->setToolTip(QStringLiteral("Markiere die gewünschten Bilder"));
  choiceLayout->addWidget(picturesButton_, 3, 1);
  jobsLabel_ = new QLabel;
  choiceLayout->addWidget(jobsLabel_, 4, 0, 1, 2);
  layout->addWidget(choice);

  auto* output = new QGroupBox(QStringLiteral("Bearbeitete Bilder speichern"));
  auto* outputLayout = new QGridLayout(output);
  outputLayout->addWidget(new QLabel(QStringLiteral("Namenszusatz:")), 0, 0);
  suffix_ = new QLineEdit(QStringLiteral("_kv"));
  suffix_->setObjectName(QStringLiteral("Namenszusatz"));
  outputLayout->addWidget(suffix_, 0, 1);
  format_ = new QButtonGroup(this);
  for (int i = 0; i < 6; ++i) {
    auto* radio = new QRadioButton(QString::fromUtf8(kFormats[i]));
    format_->addButton(radio, i);
    // Two formats per row fill rows 1 to 3; the target row follows in row 4.
    outputLayout->addWidget(radio, 1 + i / 2, i % 2);
  }
  format_->button(0)->setChecked(true);
  auto* targetRow = new QHBoxLayout;
  targetRow->addWidget(new QLabel(QStringLiteral("Zielverzeichnis:")));
  targetLabel_ = new QLabel;
  targetLabel_->setMinimumWidth(300);
  targetRow->addWidget(targetLabel_, 1);
  auto* chooseTarget = FolderButton(QStringLiteral("Zielverzeichnis wählen"));
  targetRow->addWidget(chooseTarget);
  outputLayout->addLayout(targetRow, 4, 0, 1, 2);
  layout->addWidget(output);

  auto* originals = new QGroupBox(QStringLiteral("Originaldatei und zugehörige kvf-Dateien"));
  auto* originalsLayout = new QGridLayout(originals);
  originals_ = new QButtonGroup(this);
  auto* keep = new QRadioButton(QStringLiteral("im Quellverzeichnis belassen"));
  auto* moveRadio = new QRadioButton(QStringLiteral("verschieben in das Verzeichnis"));
  originals_->addButton(keep, 0);
  originals_->addButton(moveRadio, 1);
  keep->setChecked(true);
  originalsLayout->addWidget(keep, 0, 0);
  originalsLayout->addWidget(moveRadio, 1, 0);
  moveLabel_ = new QLabel;
  moveLabel_->setMinimumWidth(200);
  originalsLayout->addWidget(moveLabel_, 1, 1);
  auto* chooseMove = FolderButton(QStringLiteral("Verzeichnis wählen"));
  originalsLayout->addWidget(chooseMove, 1, 2);
  layout->addWidget(originals);

  auto* page = new QGroupBox(QStringLiteral("Ausgabeseite"));
  auto* pageLayout = new QHBoxLayout(page);
  placement_ = new QButtonGroup(this);
  auto* noPlace = new QRadioButton(QStringLiteral("Bild nicht platzieren (Standard)"));
  auto* place = new QRadioButton(QStringLiteral("Bild auf Seite platzieren"));
  placement_->addButton(noPlace, 0);
  placement_->addButton(place, 1);
  noPlace->setChecked(true);
  auto* pageSettings = new QPushButton(QStringLiteral("Einstellungen"));
  pageLayout->addWidget(noPlace);
  pageLayout->addWidget(place);
  pageLayout->addWidget(pageSettings);
  pageLayout->addStretch(1);
  layout->addWidget(page);

  writeFilterFiles_ = new QCheckBox(QStringLiteral("kvf-Dateien erstellen"));
  writeFilterFiles_->setToolTip(QStringLiteral("Das empfiehlt sich, wenn man Bilder später weiter bearbeiten möchte."));
  layout->addWidget(writeFilterFiles_);

  log_ = new QListWidget;
  log_->setMinimumHeight(160);
  log_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  layout->addWidget(log_, 1);

  auto* buttons = new QHBoxLayout;
  start_ = new QPushButton(QStringLiteral("Bearbeitung starten"));
  start_->setToolTip(QStringLiteral("Wähle Dateien aus, um dann die Berechnung zu starten."));
  close_ = new QPushButton(QStringLiteral("Schließen"));
  buttons->addStretch(1);
  buttons->addWidget(start_);
  buttons->addWidget(close_);
  layout->addLayout(buttons);

  // Created once and reused for every run. It is window-modal, and its cancel reaches Cancel
  // through the signal.
  progress_ = new TTodoProcessDlg(this);
  progress_->setWindowModality(Qt::WindowModal);
  connect(progress_, &TTodoProcessDlg::cancelRequested, this, &TTodoDlg::Cancel);

  // Clicking mode 3 opens the picture chooser, which rebuilds the jobs itself; the other modes
  // rebuild directly.
  connect(mode_, &QButtonGroup::idClicked, this, [this](int id) {
    if (id == 3) ChoosePictures();
    else BuildJobs();
  });
  // Changing the date implies the date mode, so that radio is checked before the rebuild.
  connect(since_, &QDateEdit::dateChanged, this, [this] {
    mode_->button(1)->setChecked(true);
    BuildJobs();
  });
  connect(picturesButton_, &QPushButton::clicked, this, [this] { ChoosePictures(); });
  connect(chooseSource, &QPushButton::clicked, this, [this] { ChooseSource(); });
  connect(chooseTarget, &QPushButton::clicked, this, [this] { ChooseTarget(); });
  connect(chooseMove, &QPushButton::clicked, this, [this] { ChooseMoveFolder(); });
  connect(pageSettings, &QPushButton::clicked, this, [this] { EditPage(); });
  connect(start_, &QPushButton::clicked, this, [this] { Start(); });
  // Close goes through the reject override, which does nothing while a batch runs.
  connect(close_, &QPushButton::clicked, this, &TTodoDlg::reject);
  move(250, 100);
}

// The worker's lambdas use this, so the thread has to end before the members are destroyed.
// Setting the flag as well as calling the processor's cancel also stops a run that has not yet
// reached a callback.
TTodoDlg::~TTodoDlg() {
  if (worker_.joinable()) {
    cancelRequested_ = true;
    if (processor_) processor_->Cancel();
    worker_.join();
  }
}

void TTodoDlg::Prepare(const std::string& sourceFolder, const std::string& targetFolder, const TFormChangeList& changes,
                       const TFilterSet& currentSet, const TSaveParams& save, const PageOptions& page) {
  // An empty target falls back to the source. The move folder starts as the source, so "keep" and
  // "move" point to the same place until a folder is chosen.
  source_ = WithSlash(sourceFolder);
  target_ = WithSlash(targetFolder.empty() ? sourceFolder : targetFolder);
  move_ = source_;
  changes_.Assign(changes);
  currentSet_ = currentSet;
  save_ = save;
  page_ = page;
  // Placement starts switched off each time, but the other page values are kept for when the user
  // chooses to place the picture.
  page_.PlaceOnPage = false;
  placement_->button(0)->setChecked(true);
  pictures_.clear();
  log_->clear();
  // Checking a radio from code emits no idClicked, so the jobs are rebuilt explicitly below.
  mode_->button(0)->setChecked(true);
  ShowFolders();
  BuildJobs();
}

// checkedId is -1 when no radio is checked; that case counts as mode 0.
int TTodoDlg::Mode() const { return std::max(0, mode_->checkedId()); }

void TTodoDlg::SelectMode(int mode) {
  // Values out of range check the nearest mode's radio, but only exactly 3 opens the chooser.
  mode_->button(std::clamp(mode, 0, 3))->setChecked(true);
  if (mode == 3) ChoosePictures();
  else BuildJobs();
}

TBatchOptions TTodoDlg::Options() const {
  TBatchOptions o;
  o.Mode = Mode();
  o.SourceFolder = source_;
  o.TargetFolder = target_;
  o.MoveFolder = move_;
  o.MoveOriginals = originals_->checkedId() == 1;
  o.Suffix = suffix_->text().toStdString();
  // Falls back to format 0 when no format radio is checked.
  o.Format = static_cast<BatchFormat>(std::max(0, format_->checkedId()));
  // Midnight local time of the chosen day, on the file clock so it can be compared with file
  // times.
  o.Since = StartOfDay(since_->date());
  // Filter files are written only in mode 3, whatever the checkbox shows while it is disabled.
  o.WriteFilterFiles = o.Mode == 3 && writeFilterFiles_->isChecked();
  o.Save = save_;
  o.Page = Page();
  // At least one job at a time, whatever idealThreadCount reports.
  o.Parallel = std::max(1, QThread::idealThreadCount());
  return o;
}

PageOptions TTodoDlg::Page() const {
  PageOptions p = page_;
  // page_ holds what the settings dialog returned; only the radio decides PlaceOnPage.
  p.PlaceOnPage = placement_->checkedId() == 1;
  return p;
}

void TTodoDlg::BuildJobs() {
  // While a run is on, jobs_ mirrors the live processor and must not be replaced.
  if (Running()) return;
  TBatchCurrent current;
  // A processor with an empty TBatchCurrent serves only to list the jobs and the label; Start
  // makes its own processor with the editor's settings.
  TBatchProcessor processor(Options(), current);
  processor.BuildJobs(pictures_);
  jobs_ = processor.Jobs();
  jobsLabel_->setText(QString::fromStdString(processor.JobsLabel()));
  UpdateControls();
}

QString TTodoDlg::JobsLabel() const { return jobsLabel_->text(); }

QString TTodoDlg::TargetLabel() const { return targetLabel_->toolTip(); }

QStringList TTodoDlg::Log() const {
  QStringList lines;
  for (int i = 0; i < log_->count(); ++i) lines << log_->item(i)->text();
  return lines;
}

void TTodoDlg::UpdateControls() {
  const bool idle = !Running();
  writeFilterFiles_->setEnabled(Mode() == 3);
  // Start needs an idle dialog and at least one job; the checkbox applies only to mode 3.
  start_->setEnabled(idle && !jobs_.empty());
}

void TTodoDlg::ShowFolders() {
  ShowShortened(sourceLabel_, QString::fromStdString(source_));
  // The folders are compared as paths, and the target label shows a placeholder when the target
  // equals the source.
  const bool same = fs::path(target_) == fs::path(source_);
  ShowShortened(targetLabel_, same ? QStringLiteral("<wie Quellverzeichnis>") : QString::fromStdString(target_));
  ShowShortened(moveLabel_, QString::fromStdString(move_));
}

QString TTodoDlg::AskFolder(const QString& title, const std::string& start) {
  // When the chooseFolder hook is set it answers instead of the file dialog. An empty answer means
  // the choice was cancelled, and every caller then returns.
  if (chooseFolder) return chooseFolder(title, QString::fromStdString(start));
  return QFileDialog::getExistingDirectory(this, title, QString::fromStdString(start));
}

void TTodoDlg::ChooseSource() {
  const QString chosen = AskFolder(QStringLiteral("Quellverzeichnis auswählen"), source_);
  if (chosen.isEmpty()) return;
  const std::string folder = WithSlash(chosen.toStdString());
  // A new source resets the target to it as well. Only a changed source forgets the picked
  // pictures and rebuilds; choosing the same folder again keeps them.
  const bool changed = folder != source_;
  source_ = target_ = folder;
  ShowFolders();
  if (changed) {
    pictures_.clear();
    BuildJobs();
  }
}

void TTodoDlg::ChooseTarget() {
  const QString chosen = AskFolder(QStringLiteral("Zielverzeichnis auswählen"), target_);
  if (chosen.isEmpty()) return;
  target_ = WithSlash(chosen.toStdString());
  ShowFolders();
}

void TTodoDlg::ChooseMoveFolder() {
  const QString chosen = AskFolder(QStringLiteral("Verzeichnis zum Verschieben auswählen"), move_);
  if (chosen.isEmpty()) return;
  const std::string folder = WithSlash(chosen.toStdString());
  // Picking a folder other than the current move folder implies moving the originals, and picking
  // the same one checks "keep". For example, with move_ equal to the source, choosing another
  // folder checks radio 1.
  originals_->button(folder != move_ ? 1 : 0)->setChecked(true);
  move_ = folder;
  ShowFolders();
}

void TTodoDlg::ChoosePictures() {
  // Also reached from code (SelectMode), so the mode radio is set here.
  mode_->button(3)->setChecked(true);
  QStringList files;
  if (choosePictures) {
    files = choosePictures(QString::fromStdString(source_));
  } else {
    files = QFileDialog::getOpenFileNames(
        this, QStringLiteral("Markiere die gewünschten Bilder"), QString::fromStdString(source_),
        QStringLiteral("alle unterstützten Formate (*.jpg, *.jpeg, *.bmp, *.png) (*.jpg *.jpeg *.bmp *.png);;"
                       "JPEG (*.jpg *.jpeg);;Bitmap (*.bmp);;PNG (*.png)"));
  }
  // A cancelled chooser keeps the previous pictures; the jobs are rebuilt either way.
  if (!files.isEmpty()) {
    pictures_.clear();
    // Only the file names are kept. Their folder, taken from the first file, becomes the source
    // and the target when it differs.
    for (const QString& f : files) pictures_.push_back(QFileInfo(f).fileName().toStdString());
    const std::string folder = WithSlash(QFileInfo(files.front()).absolutePath().toStdString());
    if (folder != source_) {
      source_ = target_ = folder;
      ShowFolders();
    }
  }
  BuildJobs();
}

void TTodoDlg::EditPage() {
  TPageOptionsDlg dialog(page_, this);
  if (dialog.exec() != QDialog::Accepted) return;
  page_ = dialog.Options();
  // Accepting the settings implies placing the picture, so that radio is checked.
  placement_->button(1)->setChecked(true);
}

void TTodoDlg::Information(const QString& text) {
  if (showInformation) showInformation(text);
  else QMessageBox::information(this, windowTitle(), text);
}

void TTodoDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Labels are shortened to their laid-out width, which is known only once the dialog is shown.
  // Mode 3's list comes from the picked pictures and is not rebuilt here.
  ShowFolders();
  if (Mode() != 3) BuildJobs();
}

void TTodoDlg::reject() {
  if (Running()) return;
  QDialog::reject();
}

bool TTodoDlg::Start() {
  // Returns false and changes nothing while running or when there are no jobs.
  if (Running() || jobs_.empty()) return false;
  const TBatchOptions options = Options();
  TBatchCurrent current;
  current.Set = currentSet_;
  current.Changes = &changes_;
  // current carries the editor's filter set and a pointer to changes_, a member that lives as long
  // as the dialog.
  processor_ = std::make_unique<TBatchProcessor>(options, current);
  // A non-empty refusal text is shown and the processor is dropped; nothing has started yet.
  if (const std::string refusal = processor_->CheckStart(); !refusal.empty()) {
    processor_.reset();
    Information(QString::fromStdString(refusal));
    return false;
  }
  // The job list is rebuilt by this processor and replaces jobs_, whose size sets the progress
  // range.
  processor_->BuildJobs(pictures_);
  jobs_ = processor_->Jobs();
  start_->setEnabled(false);
  log_->clear();
  cancelRequested_ = false;
  started_ = std::chrono::steady_clock::now();
  progress_->Begin(static_cast<int>(jobs_.size()));
  progress_->move(pos() + QPoint(400, 100));
  progress_->open();

  // The processor calls back on the worker thread; everything it reports is handed to this
  // window's thread, which stays free for the user.
  TBatchProcessor* processor = processor_.get();
  // The thread uses only this and the raw processor; processor_ keeps that processor alive until
  // RunEnded.
  worker_ = std::thread([this, processor] {
    const bool ok = processor->Run(
        [this, processor](const std::string& line) {
          // A cancel that came before the run had started is not lost.
          if (cancelRequested_) processor->Cancel();
          // The text is copied into the lambda, so the log line outlives the callback's argument.
          QMetaObject::invokeMethod(
              this, [this, text = QString::fromStdString(line)] { log_->addItem(text); }, Qt::QueuedConnection);
        },
        [this, processor](const TBatchProgress& p) {
          // Same check as for log lines, so a cancel reaches the processor at its next progress
          // report too.
          if (cancelRequested_) processor->Cancel();
          QMetaObject::invokeMethod(this, [this, p] { JobFinished(p); }, Qt::QueuedConnection);
        });
    // Posted after all log and progress calls, so those calls are handled before RunEnded.
    QMetaObject::invokeMethod(this, [this, ok] { RunEnded(ok); }, Qt::QueuedConnection);
  });
  UpdateControls();
  return true;
}

void TTodoDlg::Cancel() {
  // The flag also reaches a run whose processor has not yet seen this cancel, through the
  // callbacks' checks.
  cancelRequested_ = true;
  if (processor_) processor_->Cancel();
}

void TTodoDlg::JobFinished(const TBatchProgress& p) {
  const int remaining = p.Total - p.Done;
  jobsLabel_->setText(QString::number(remaining) + (remaining == 1 ? QStringLiteral(" Bild") : QStringLiteral(" Bilder")) +
                      QStringLiteral(" zu bearbeiten"));
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  // Time left is the mean time per finished job multiplied by the jobs remaining. For example, 30
  // s after 3 of 10 jobs gives 30 / 3 * 7 = 70 s. With no job finished it is -1, which the
  // progress window shows as still being determined.
  const double left = p.Done > 0 ? elapsed / p.Done * remaining : -1.0;
  progress_->Advance(p.Done, p.Total, QString::fromStdString(p.Current), left);
}

void TTodoDlg::RunEnded(bool ok) {
  // Posting RunEnded was the thread's last act, so the join returns promptly.
  if (worker_.joinable()) worker_.join();
  // The processor's final list becomes jobs_ before the processor is dropped.
  jobs_ = processor_->Jobs();
  processor_.reset();
  // In mode 3 what was cancelled stays to be done; finished pictures are not offered again.
  if (Mode() == 3) pictures_ = jobs_;
  progress_->End();
  // Scrolls to the last log line.
  if (log_->count() > 0) log_->setCurrentRow(log_->count() - 1);
  // Other modes list the jobs from the folder again; mode 3 shows only the count of what is left.
  if (Mode() != 3) BuildJobs();
  else jobsLabel_->setText(QString::number(jobs_.size()) + (jobs_.size() == 1 ? QStringLiteral(" Bild") : QStringLiteral(" Bilder")) +
                           QStringLiteral(" zu bearbeiten"));
  UpdateControls();
  emit runFinished(ok);
}

void ShowTodoDialog(QWidget* parent, TDocument& document) {
  // Mode 3 replays the current change list on other pictures: it carries the size of the picture
  // it was made for, so that a cut made for another size is not applied.
  TFormChangeList changes;
  changes.Assign(document.Changes);
  if (document.Picture) {
    changes.RelatedWidth = document.Picture->PictureWidth;
    changes.RelatedHeight = document.Picture->PictureHeight;
  }
  // Empty folders fall back to the user's home folder; an empty target first falls back to the
  // source.
  const std::string source = document.SourceFolder.string();
  const std::string target = document.TargetFolder.empty() ? source : document.TargetFolder.string();
  TTodoDlg dialog(parent);
  // No page options are passed, so the defaults apply.
  dialog.Prepare(source.empty() ? QDir::homePath().toStdString() : source, target.empty() ? QDir::homePath().toStdString() : target,
                 changes, document.CaptureFilterSet(), document.SaveOptions);
  dialog.exec();
}

}  // namespace kv::ui
