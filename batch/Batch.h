#pragma once
// The batch processor: stored edits (filter files beside the pictures, above all the batch
// files "*_todo.kvf") or the current settings applied to many pictures of a folder, each saved
// through the save path of the editor, with a log in job order. Restartable: a batch file is
// renamed only after its picture is completely on disk, so a run interrupted at any point is
// finished by running it again.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "files/PageOptions.h"
#include "files/SaveParams.h"
#include "batch/Shard.h"
#include "filter/FilterSet.h"

namespace kv {

class TFormChangeList;

enum class BatchFormat { Original = 0, Jpg, Bmp, Png, Web, WebMax };

struct TBatchOptions {
  int Mode = 0;  // 0 batch files, 1 filter files since a day, 2 all filter files, 3 current settings
  std::string SourceFolder, TargetFolder, MoveFolder;  // each ending with "/"
  bool MoveOriginals = false;
  std::string Suffix = "_kv";
  BatchFormat Format = BatchFormat::Original;
  std::filesystem::file_time_type Since{};  // mode 1: start of the chosen day
  bool WriteFilterFiles = false;            // mode 3: "kvf-Dateien erstellen"
  TSaveParams Save;
  PageOptions Page;                         // PlaceOnPage false unless chosen
  int Parallel = 1;                         // pictures processed at once
  std::chrono::milliseconds Timeout{300'000};
  TShard Shard;                             // only the jobs of this shard
};

// Mode 3: the editor's current settings and a copy of its change list.
struct TBatchCurrent {
  TFilterSet Set = DefaultFilterSet();
  const TFormChangeList* Changes = nullptr;
};

// What one job gave.
struct TJobOutcome {
  bool Success = false;
  bool Cancelled = false;  // the job stays in the list
  std::string Message;     // log text after "name: "
  std::string ResultText;  // the saver's result text
  std::string TargetName;  // file name of the saved picture
  std::string PicturePath;
};

struct TBatchProgress {
  int Done = 0, Total = 0;
  std::string Current;  // job name being finished
};

inline constexpr const char* kEmptySuffixRefusal = "Der Namenszusatz für das bearbeitete Bild darf nicht leer sein.";

class TBatchProcessor {
 public:
  explicit TBatchProcessor(TBatchOptions options, TBatchCurrent current = {});

  // Fills the jobs for the mode (mode 3: the given picture names, file names only).
  void BuildJobs(const std::vector<std::string>& pictures = {});
  const std::vector<std::string>& Jobs() const { return jobs_; }
  // "3 Bilder zu bearbeiten"
  std::string JobsLabel() const;
  // Empty when the run may start, else the information to show.
  std::string CheckStart() const;

  // Processes all jobs. `onLine` receives each finished log line; `onProgress` is called after
  // each job. Returns true when every job succeeded and nothing was cancelled.
  bool Run(const std::function<void(const std::string&)>& onLine = {},
           const std::function<void(const TBatchProgress&)>& onProgress = {});
  // From any thread: ends the run after the pictures being processed; a cancel before the run
  // starts ends that run at once.
  void Cancel();
  bool Cancelled() const { return cancelled_; }

  const std::vector<std::string>& Log() const { return log_; }
  int Succeeded() const { return succeeded_; }

  // One job; `name` is a filter-file name (modes 0-2) or a picture name (mode 3).
  TJobOutcome ProcessJob(const std::string& name) const;

 private:
  void AddLine(const std::string& line, const std::function<void(const std::string&)>& onLine);
  // Logs a finished job; for modes 0-2 first finishes its filter file (SavedJPEG, rename of a
  // batch file, the move mark), and a failure there fails the job.
  void Commit(const std::string& name, TJobOutcome& outcome, std::vector<std::string>& toMove,
              const std::function<void(const std::string&)>& onLine);
  // Empty on success, else the log message.
  std::string FinishFilterFile(const std::string& name, const TJobOutcome& outcome) const;
  // Whether a filter file of the source folder records `targetName` as saved from `pictureName`.
  bool IsOwnOutput(const std::string& pictureName, const std::string& targetName, const std::string& jobFile) const;
  bool MovingApplies() const;
  // Moves the processed originals and those left marked by an earlier run, with their filter
  // files; returns the number of pictures moved.
  int MoveOriginals(const std::vector<std::string>& processed, const std::function<void(const std::string&)>& onLine);

  TBatchOptions options_;
  TBatchCurrent current_;
  std::vector<std::string> jobs_;
  std::vector<std::string> log_;
  int succeeded_ = 0;
  std::atomic<bool> cancelled_{false};
  // The run's hand-out of jobs. A cancel is set under the lock and wakes every waiter, so that a
  // thread that has just found it unset and is about to wait cannot miss it.
  std::mutex runMutex_;
  std::condition_variable runReady_;
};

// "_todo.kvf" from the second character on.
bool IsBatchFile(const std::string& name);
// The plain name of a batch file: the five characters "_todo" removed.
std::string PlainFilterFileName(const std::string& batchName);

}  // namespace kv
