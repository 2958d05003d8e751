#pragma once
#include <QDialog>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "batch/Batch.h"
#include "files/PageOptions.h"
#include "files/SaveParams.h"
#include "filter/FilterSet.h"
#include "geometry/FormChangeList.h"

class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace kv {
class TDocument;
}

namespace kv::ui {

class TTodoProcessDlg;

// "Stapel-Bearbeitung": chooses the jobs (batch files, filter files since a day, all filter
// files, or the current settings over chosen pictures), the output and what happens to the
// originals, and runs the batch processor of kelvano-cli on a worker thread with one job per
// core. The progress window shows how far it got; the log stays in this dialog.
class TTodoDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TTodoDlg(QWidget* parent = nullptr);
  ~TTodoDlg() override;  // a running batch is cancelled and waited for

  // Before showing: the folders, the editor's current settings and its change list (its picture
  // size already stored), the save options and the program's page options. Clears the log and
  // selects mode 0.
  void Prepare(const std::string& sourceFolder, const std::string& targetFolder, const TFormChangeList& changes,
               const TFilterSet& currentSet, const TSaveParams& save, const PageOptions& page = {});

  int Mode() const;
  void SelectMode(int mode);  // rebuilds the jobs; mode 3 asks for the pictures
  const std::vector<std::string>& Jobs() const { return jobs_; }
  QString JobsLabel() const;
  QString SourceFolder() const { return QString::fromStdString(source_); }
  QString TargetLabel() const;
  QStringList Log() const;

  // "Bearbeitung starten": false when nothing was started (no jobs, refused).
  bool Start();
  bool Running() const { return worker_.joinable(); }
  // "Abbrechen" in the progress window.
  void Cancel();
  TTodoProcessDlg* ProgressWindow() const { return progress_; }
  PageOptions Page() const;
  TBatchOptions Options() const;

  // Tests answer the folder and picture choosers and the message instead of the user.
  std::function<QString(const QString& title, const QString& start)> chooseFolder;
  std::function<QStringList(const QString& start)> choosePictures;
  std::function<void(const QString&)> showInformation;

 signals:
  void runFinished(bool allSucceeded);

 protected:
  void showEvent(QShowEvent* event) override;
  void reject() override;  // not while a batch runs

 private:
  void BuildJobs();
  void ChoosePictures();
  void ChooseSource();
  void ChooseTarget();
  void ChooseMoveFolder();
  void EditPage();
  void ShowFolders();
  void UpdateControls();
  void Information(const QString& text);
  QString AskFolder(const QString& title, const std::string& start);
  void JobFinished(const TBatchProgress& progress);
  void RunEnded(bool ok);

  std::string source_, target_, move_;
  TFormChangeList changes_;
  TFilterSet currentSet_ = DefaultFilterSet();
  TSaveParams save_;
  PageOptions page_;
  std::vector<std::string> jobs_;
  std::vector<std::string> pictures_;  // mode 3

  std::unique_ptr<TBatchProcessor> processor_;
  std::thread worker_;
  std::atomic<bool> cancelRequested_{false};
  std::chrono::steady_clock::time_point started_;

  QButtonGroup* mode_ = nullptr;
  QDateEdit* since_ = nullptr;
  QPushButton* picturesButton_ = nullptr;
  QLabel* jobsLabel_ = nullptr;
  QLabel* sourceLabel_ = nullptr;
  QLabel* targetLabel_ = nullptr;
  QLabel* moveLabel_ = nullptr;
  QLineEdit* suffix_ = nullptr;
  QButtonGroup* format_ = nullptr;
  QButtonGroup* originals_ = nullptr;
  QButtonGroup* placement_ = nullptr;
  QCheckBox* writeFilterFiles_ = nullptr;
  QListWidget* log_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* close_ = nullptr;
  TTodoProcessDlg* progress_ = nullptr;
};

// "Stapel-Bearbeitung ...": the dialog prepared from the editor's document, shown modally.
void ShowTodoDialog(QWidget* parent, TDocument& document);

}  // namespace kv::ui
