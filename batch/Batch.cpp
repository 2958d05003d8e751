#include "batch/Batch.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "base/IniFile.h"
#include "engine/FullResolution.h"
#include "engine/Process.h"
#include "files/CaptionInfo.h"
#include "files/FileList.h"
#include "files/FilterFile.h"
#include "files/PictureFile.h"
#include "files/PictureKind.h"
#include "files/PictureSaver.h"
#include "files/SaveThread.h"
#include "filter/FilterSetOps.h"
#include "filter/FilterText.h"
#include "geometry/FormChange.h"
#include "geometry/FormChangeList.h"

namespace kv {
namespace fs = std::filesystem;

namespace {

bool EndsWithIgnoreCase(const std::string& text, std::string_view tail) {
  return text.size() >= tail.size() && EqualsIgnoreCase(std::string_view(text).substr(text.size() - tail.size()), tail);
}

// A name without its extension when that is a picture extension.
std::string WithoutPictureExtension(const std::string& name) {
  const fs::path p(name);
  return PictureKindOf(name) != pkNone ? p.stem().string() : name;
}

std::string WithoutExtension(const std::string& name) { return fs::path(name).stem().string(); }

void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Temporary files of saves that a killed run left behind (".NAME.XXXXXX" beside the target).
// With several shards on shared storage the age allows for other machines' clocks and slow saves.
void RemoveStaleTemporaries(const fs::path& folder, std::chrono::minutes staleAfter) {
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() < 9 || name[0] != '.' || name[name.size() - 7] != '.') continue;
    if (!IsPictureFile(name.substr(1, name.size() - 8))) continue;
    // (A save on this machine also removes the leftovers of its own target that no running save
    // holds; see WriteFileAtomically.)
    const auto age = now - entry.last_write_time(ec);
    if (!ec && age > staleAfter) fs::remove(entry.path(), ec);
  }
}

// Keys the batch keeps in [Info] of a job's filter file. BatchTarget: the name the job saves
// under, written before the save, so that a later run knows that file as its own output.
// MovePending: the picture was processed by a run that moves its originals; the next such run
// finishes the move when this one could not.
constexpr const char* kBatchTargetKey = "BatchTarget";
constexpr const char* kMovePendingKey = "MovePending";

// Adds or changes [Info] keys of an existing filter file. Throws with the reason.
void WriteInfoKeys(const fs::path& kvf, const std::vector<std::pair<std::string, std::string>>& keys) {
  std::error_code ec;
  if (!fs::is_regular_file(kvf, ec))
    throw std::runtime_error("Die Filter-Datei " + kvf.filename().string() + " ist nicht mehr vorhanden");
  IniFile file = IniFile::Load(kvf);
  for (const auto& [key, value] : keys) file.Write("Info", key, value);
  file.Save(kvf);
}

void SharpenWith(Bitmap& b, double strength, double radius, int threshold) {
  TProcess sharpener;
  sharpener.Params().SharpStrength = static_cast<float>(strength);
  sharpener.Params().SharpRadius = static_cast<float>(radius);
  sharpener.Params().SharpThreshold = threshold;
  sharpener.Sharpen(b);
}

}  // namespace

bool IsBatchFile(const std::string& name) { return IsBatchFilterFile(name); }

std::string PlainFilterFileName(const std::string& batchName) {
  std::string plain = batchName;
  const auto at = plain.find("_todo.kvf", 1);
  if (at != std::string::npos) plain.erase(at, 5);
  return plain;
}

TBatchProcessor::TBatchProcessor(TBatchOptions options, TBatchCurrent current)
    : options_(std::move(options)), current_(std::move(current)) {
  options_.SourceFolder = WithSeparator(options_.SourceFolder);
  options_.TargetFolder = WithSeparator(options_.TargetFolder.empty() ? options_.SourceFolder : options_.TargetFolder);
  options_.MoveFolder = WithSeparator(options_.MoveFolder.empty() ? options_.SourceFolder : options_.MoveFolder);
  options_.Parallel = std::max(options_.Parallel, 1);
}

void TBatchProcessor::BuildJobs(const std::vector<std::string>& pictures) {
  jobs_.clear();
  if (options_.Mode == 3) {
    for (const auto& p : pictures) {
      const std::string name = fs::path(p).filename().string();
      if (ShardOfName(name, options_.Shard.Count) == options_.Shard.Index) jobs_.push_back(name);
    }
    return;
  }
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(options_.SourceFolder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name[0] == '.' || !entry.is_regular_file(ec)) continue;
    bool take = false;
    switch (options_.Mode) {
      case 0: take = EndsWithIgnoreCase(name, "_todo.kvf"); break;
      case 1: take = EndsWithIgnoreCase(name, ".kvf") && entry.last_write_time(ec) > options_.Since; break;
      default: take = EndsWithIgnoreCase(name, ".kvf"); break;
    }
    if (take && (options_.Shard.Count <= 1 || ShardOfFilterFile(entry.path(), options_.Shard.Count) == options_.Shard.Index))
      jobs_.push_back(name);
  }
  // A fixed order, so that a log can be compared with the last one.
  std::sort(jobs_.begin(), jobs_.end());
}

std::string TBatchProcessor::JobsLabel() const {
  return std::to_string(jobs_.size()) + (jobs_.size() == 1 ? " Bild" : " Bilder") + " zu bearbeiten";
}

std::string TBatchProcessor::CheckStart() const {
  if (!options_.MoveOriginals && options_.Suffix.empty()) return kEmptySuffixRefusal;
  return {};
}

TJobOutcome TBatchProcessor::ProcessJob(const std::string& name) const {
  TJobOutcome out;
  const bool mode3 = options_.Mode == 3;
  TFilterSet set = DefaultFilterSet();
  TFormChangeList changes;
  std::string savedJPEG, pictureName, filterFileName;
  try {
    if (mode3) {
      pictureName = name;
      set = current_.Set;
      if (current_.Changes) changes.Assign(*current_.Changes);
      changes.RelatedJPEG = name;
      filterFileName =
          FilterFileName(WithoutPictureExtension(name) + options_.Suffix, fs::path(name), false).filename().string();
    } else {
      FilterFileContent content = ReadFilterFile(options_.SourceFolder + name);
      set = content.Set;
      changes = std::move(content.Changes);
      pictureName = changes.RelatedJPEG;
      savedJPEG = changes.SavedJPEG;
    }
  } catch (const std::exception& e) {
    out.Message = e.what();
    return out;
  }
  out.PicturePath = options_.SourceFolder + pictureName;
  std::error_code ec;
  if (pictureName.empty() || !fs::is_regular_file(out.PicturePath, ec)) {
    out.Message = "Original nicht vorhanden";
    return out;
  }

  try {
    TMyJpegImageEx picture(out.PicturePath);
    picture.Load();
    if (cancelled_) {
      out.Cancelled = true;
      out.Message = "abgebrochen";
      return out;
    }

    // Target kind and name.
    TPictureKind kind = picture.SourceKind;
    const bool web = options_.Format == BatchFormat::Web || options_.Format == BatchFormat::WebMax;
    switch (options_.Format) {
      case BatchFormat::Original: break;
      case BatchFormat::Jpg: case BatchFormat::Web: case BatchFormat::WebMax: kind = pkJpeg; break;
      case BatchFormat::Bmp: kind = pkBmp; break;
      case BatchFormat::Png: kind = pkPng; break;
    }
    if (kind == pkNone) {
      out.Message = "Unbekannter Dateityp";
      return out;
    }
    std::string base, suffix = options_.Suffix;
    if (mode3) {
      base = WithoutExtension(filterFileName);
      suffix = options_.Suffix == "_kv" ? "_kv" : "";
    } else if (!savedJPEG.empty()) {
      base = WithoutPictureExtension(savedJPEG);
      if (const auto kv = base.find("_kv"); kv != std::string::npos) base.erase(kv, 3);
    } else {
      base = WithoutExtension(PlainFilterFileName(name));
    }
    std::string stem = base + suffix;
    if (web) stem = WebSafeName(stem);
    out.TargetName = stem + ExtensionOfKind(kind);
    const fs::path target = options_.TargetFolder + out.TargetName;
    if (const auto status = fs::symlink_status(target, ec); fs::exists(status)) {
      if (fs::equivalent(target, out.PicturePath, ec)) {
        out.Message = "Das Original wird nicht überschrieben";
        return out;
      }
      // Only an earlier result of this very picture is replaced; any other file of that name
      // (another photograph, a folder, a link) stays as it is.
      if (!fs::is_regular_file(status) || !IsOwnOutput(pictureName, out.TargetName, mode3 ? "" : name)) {
        out.Message = "Die Zieldatei " + out.TargetName +
                      " ist vorhanden und kein früheres Ergebnis dieses Bilds; sie wird nicht ersetzt";
        return out;
      }
    }
    if (!mode3) {
      // Best effort: without the record a later run only refuses to replace this output.
      try {
        WriteInfoKeys(options_.SourceFolder + name, {{kBatchTargetKey, out.TargetName}});
      } catch (const std::exception&) {
      }
    }

    const bool keep = web ? options_.Save.SaveExifWeb : options_.Save.SaveExif;
    const int metadataMode = MetadataModeFor(keep, picture.SourceKind, !picture.Metadata.Empty());

    Bitmap bitmap = picture.TakeOriginal();
    const int width = bitmap.Width(), height = bitmap.Height();
    TProcess engine;
    engine.LoadFromFilterSet(set);
    engine.SetCentre(width, height, 0, true);
    TRelatedFields related = picture.Related;
    // The time-out covers the replay of the change list as well as the save; both stop at a cancel.
    const auto deadline = std::chrono::steady_clock::now() + options_.Timeout;
    if (!changes.Empty()) {
      if (changes.FitsPicture(width, height)) {
        const bool namesThisPicture = changes.RelatedJPEG == pictureName;
        const TPictureInfo info = PictureInfoFromReport(picture.BuildExifReport(), pictureName);
        changes.Interrupted = [this, deadline] { return cancelled_ || std::chrono::steady_clock::now() > deadline; };
        int dpi = 0;
        try {
          dpi = changes.Apply(bitmap, engine, info, false, !namesThisPicture, DefaultFilterSet());
        } catch (const FormChangeInterrupted&) {
          out.Cancelled = cancelled_;
          out.Message = cancelled_ ? "abgebrochen" : "Bearbeitung abgebrochen";
          return out;
        }
        changes.Interrupted = nullptr;
        if (dpi > 0) related.SetDpi(dpi, dpi);
      } else {
        // Dropped entirely: neither replayed nor carried into the grain scale or a filter file.
        out.Message = "ohne Bildformatierung";
        changes.Clear();
      }
    }

    if (mode3 && options_.WriteFilterFiles) {
      changes.SavedJPEG = out.TargetName;
      WriteFilterFile(options_.SourceFolder + filterFileName, out.PicturePath, set, height, width, true, changes);
    }
    if (cancelled_) {
      out.Cancelled = true;
      out.Message = "abgebrochen";
      return out;
    }

    engine.ResetCaches();
    engine.CountHistograms(bitmap, true);
    engine.Params().NoiseScale = changes.Empty() ? 1.0 : changes.CropMagnification(width, height);

    SaveJob job;
    job.FileName = target;
    job.Picture = std::move(bitmap);
    job.Related = related;
    job.Metadata = picture.Metadata;
    job.IccProfile = picture.IccProfile;
    job.Report = picture.BuildExifReport();
    job.Page = options_.Page;
    job.MetadataMode = metadataMode;
    job.FileTimeOption = options_.Save.SubstFiletime;
    job.PNGCompressionLevel = options_.Save.PNGCompressionLevel;
    job.Quality = web ? options_.Save.JPEGCompressionWeb : options_.Save.JPEGCompression;
    job.SearchSize = options_.Format == BatchFormat::WebMax;
    job.Reduce = options_.Save.WebMaxSize;
    job.WebMaxX = options_.Save.WebMaxX;
    job.WebMaxY = options_.Save.WebMaxY;
    job.JPEGWebMaxKB = options_.Save.JPEGWebMaxKB;
    job.Sharpening = WebSharpenRow(options_.Save.WebMaxSharpenIndex);
    SaveSteps steps;
    const TPictureInfo captionInfo = PictureInfoFromReport(job.Report, pictureName);
    steps.Render = [&engine, &captionInfo](Bitmap& b, const TExifReport&, const std::atomic<bool>& terminated,
                                           RowGate* finished) {
      return RunFullResolutionOrder(engine, b, captionInfo, kStageHistograms, terminated, true, finished);
    };
    steps.Sharpen = SharpenWith;

    TSaveThread thread(std::move(job), steps);
    thread.Start(false);
    bool terminateSent = false, timedOut = false;
    while (!thread.Finished()) {
      if (cancelled_ && !terminateSent) thread.Terminate(), terminateSent = true;
      if (!timedOut && std::chrono::steady_clock::now() > deadline) {
        thread.Terminate();
        timedOut = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    thread.Wait();
    const SaveResult& result = thread.Result();
    if (timedOut && !result.Succeeded) {
      out.Message = "Bearbeitung abgebrochen";
      return out;
    }
    if (result.Terminated || (!result.Succeeded && result.ErrorText.empty() && cancelled_)) {
      out.Cancelled = true;
      out.Message = "abgebrochen";
      return out;
    }
    out.Success = result.Succeeded;
    out.ResultText = result.ResultText;
    if (!result.Succeeded) out.Message = result.ErrorText;
  } catch (const std::bad_alloc&) {
    out.Success = false;
    out.Message = "Nicht genug Speicher für diese Aktion";
  } catch (const std::exception& e) {
    out.Success = false;
    out.Message = e.what();
  }
  return out;
}

void TBatchProcessor::AddLine(const std::string& line, const std::function<void(const std::string&)>& onLine) {
  log_.push_back(line);
  if (onLine) onLine(line);
}

bool TBatchProcessor::IsOwnOutput(const std::string& pictureName, const std::string& targetName,
                                  const std::string& jobFile) const {
  auto records = [&](const IniFile& file) {
    return file.ReadString("Info", "SavedJPEG", "") == targetName ||
           file.ReadString("Info", kBatchTargetKey, "") == targetName;
  };
  // Usually the job's own filter file knows; only otherwise the folder's others are asked.
  if (!jobFile.empty()) {
    try {
      const IniFile own = IniFile::Load(options_.SourceFolder + jobFile);
      if (own.ReadString("Info", "RelatedJPEG", "") == pictureName && records(own)) return true;
    } catch (const std::exception&) {
    }
  }
  for (const auto& kvf : ScanFilterFiles(options_.SourceFolder)) {
    if (kvf.Related() != pictureName) continue;
    if (kvf.File.ReadString("Info", "SavedJPEG", "") == targetName ||
        kvf.File.ReadString("Info", kBatchTargetKey, "") == targetName)
      return true;
  }
  return false;
}

bool TBatchProcessor::MovingApplies() const {
  std::error_code ec;
  return options_.MoveOriginals && options_.MoveFolder != options_.SourceFolder &&
         !(fs::exists(options_.MoveFolder, ec) && fs::equivalent(options_.MoveFolder, options_.SourceFolder, ec));
}

std::string TBatchProcessor::FinishFilterFile(const std::string& name, const TJobOutcome& outcome) const {
  const bool batch = IsBatchFile(name);
  const bool moving = MovingApplies();
  if (!batch && !moving) return {};
  const fs::path file = options_.SourceFolder + name;
  // The picture must be on disk before its batch file stops being a job.
  SyncFolder(options_.TargetFolder);
  const std::string saved = "; das Bild ist als " + outcome.TargetName + " gespeichert";
  std::vector<std::pair<std::string, std::string>> keys;
  if (batch) keys.emplace_back("SavedJPEG", outcome.TargetName);
  if (moving) keys.emplace_back(kMovePendingKey, "true");
  try {
    WriteInfoKeys(file, keys);
  } catch (const std::exception& e) {
    return std::string(batch ? "Fehler beim Umbenennen: " : "Fehler beim Schreiben der Filter-Datei: ") + e.what() + saved;
  }
  if (!batch) return {};
  const fs::path plain = options_.SourceFolder + PlainFilterFileName(name);
  std::error_code ec;
  fs::rename(file, plain, ec);  // replaces an older plain file in one step
  if (ec)
    return "Fehler beim Umbenennen: " + name + " kann nicht in " + plain.filename().string() +
           " umbenannt werden: " + ec.message() + saved;
  SyncFolder(options_.SourceFolder);
  return {};
}

void TBatchProcessor::Commit(const std::string& name, TJobOutcome& outcome, std::vector<std::string>& toMove,
                             const std::function<void(const std::string&)>& onLine) {
  if (outcome.Success && options_.Mode != 3) {
    // A job whose filter file cannot be finished failed: a rerun must see it again.
    if (std::string failure = FinishFilterFile(name, outcome); !failure.empty()) {
      outcome.Success = false;
      outcome.Message = std::move(failure);
    }
  }
  const std::string message =
      outcome.Success && outcome.Message.empty() ? "OK " + outcome.ResultText : outcome.Message;
  AddLine(name + ": " + message, onLine);
  if (outcome.Success) ++succeeded_;
  if (outcome.Success && MovingApplies() &&
      std::find(toMove.begin(), toMove.end(), outcome.PicturePath) == toMove.end())
    toMove.push_back(outcome.PicturePath);
}

int TBatchProcessor::MoveOriginals(const std::vector<std::string>& processed,
                                   const std::function<void(const std::string&)>& onLine) {
  // This run's pictures, then those an earlier run processed but could not move (killed, or
  // a move that failed); their filter files carry the mark.
  std::vector<ScannedFilterFile> kvfs = ScanFilterFiles(options_.SourceFolder);
  std::vector<std::string> pictures;
  for (const auto& path : processed) pictures.push_back(fs::path(path).filename().string());
  for (const auto& kvf : kvfs) {
    const std::string related = kvf.Related();
    if (kvf.File.ReadString("Info", kMovePendingKey, "") == "true" && IsPlainFileName(related) &&
        std::find(pictures.begin(), pictures.end(), related) == pictures.end())
      pictures.push_back(related);
  }
  if (pictures.empty()) return 0;
  AddLine("", onLine);
  AddLine("Dateien verschieben:", onLine);
  std::error_code ec;
  const fs::path from(options_.SourceFolder), into(options_.MoveFolder);
  fs::create_directories(into, ec);
  int moved = 0;
  for (const auto& picture : pictures) {
    if (fs::exists(from / picture, ec)) {
      // An existing file of that name in the move folder is never replaced.
      const bool ok = !fs::exists(into / picture, ec) && MoveFile(from / picture, into / picture);
      AddLine(picture + (ok ? ": OK" : ": Fehler beim Verschieben"), onLine);
      if (!ok) continue;
      ++moved;
    } else if (!fs::exists(into / picture, ec)) {
      continue;  // gone: nothing to finish
    }
    for (const auto& kvf : kvfs) {
      if (!BelongsToPicture(kvf.Name, kvf.Related(), picture) || !fs::exists(from / kvf.Name, ec)) continue;
      bool ok = !fs::exists(into / kvf.Name, ec);
      if (ok && kvf.File.Read("Info", kMovePendingKey)) {
        try {
          IniFile current = IniFile::Load(from / kvf.Name);
          current.EraseKey("Info", kMovePendingKey);
          current.Save(from / kvf.Name);
        } catch (const std::exception&) {
          ok = false;
        }
      }
      ok = ok && MoveFile(from / kvf.Name, into / kvf.Name);
      AddLine(kvf.Name + (ok ? ": OK" : ": Fehler beim Verschieben"), onLine);
    }
  }
  return moved;
}

void TBatchProcessor::Cancel() {
  {
    std::lock_guard lock(runMutex_);
    cancelled_ = true;
  }
  runReady_.notify_all();
}

bool TBatchProcessor::Run(const std::function<void(const std::string&)>& onLine,
                          const std::function<void(const TBatchProgress&)>& onProgress) {
  log_.clear();
  succeeded_ = 0;
  // A cancel that came before the run started (Ctrl+C right after the start) ends it at once.
  AddLine("Stapel-Bearbeitung ausführen:", onLine);
  AddLine(std::string(28, '-'), onLine);
  const int initial = static_cast<int>(jobs_.size());
  std::error_code ec;
  fs::create_directories(options_.TargetFolder, ec);
  RemoveStaleTemporaries(options_.TargetFolder, std::chrono::minutes(options_.Shard.Count > 1 ? 60 : 1));

  // Workers take jobs in order; results are committed (logged, batch files renamed) strictly in
  // job order on this thread.
  const std::vector<std::string> jobs = jobs_;
  std::vector<std::optional<TJobOutcome>> results(jobs.size());
  std::mutex& mutex = runMutex_;
  std::condition_variable& ready = runReady_;
  size_t next = 0, committed = 0;
  const size_t workerCount = std::min<size_t>(static_cast<size_t>(options_.Parallel), std::max<size_t>(jobs.size(), 1));
  std::vector<std::thread> workers;
  for (size_t w = 0; w < workerCount; ++w)
    workers.emplace_back([&] {
      for (;;) {
        size_t index;
        {
          // At most Parallel jobs between being taken and being committed, so that with one
          // job at a time a cancel ends the run right after the current picture.
          std::unique_lock lock(mutex);
          ready.wait(lock, [&] { return next >= jobs.size() || cancelled_ || next < committed + workerCount; });
          if (next >= jobs.size() || cancelled_) return;
          index = next++;
        }
        TJobOutcome outcome = ProcessJob(jobs[index]);
        {
          std::lock_guard lock(mutex);
          results[index] = std::move(outcome);
        }
        ready.notify_all();
      }
    });

  std::vector<std::string> toMove;
  std::set<std::string> done;
  bool anyFailed = false;
  for (size_t i = 0; i < jobs.size(); ++i) {
    TJobOutcome outcome;
    {
      std::unique_lock lock(mutex);
      // A job that no worker took because of a cancel stays in the list unlogged.
      ready.wait(lock, [&] { return results[i].has_value() || (cancelled_ && i >= next); });
      if (!results[i]) break;
      outcome = std::move(*results[i]);
    }
    Commit(jobs[i], outcome, toMove, onLine);
    if (!outcome.Success) anyFailed = true;
    if (!outcome.Cancelled) done.insert(jobs[i]);
    // The progress is reported before the next job is released, so that a cancel from the
    // progress handler ends the run right after this picture.
    if (onProgress) onProgress({static_cast<int>(i + 1), initial, jobs[i]});
    {
      std::lock_guard lock(mutex);
      committed = i + 1;
    }
    ready.notify_all();
  }
  for (auto& t : workers) t.join();
  std::erase_if(jobs_, [&](const std::string& j) { return done.count(j) > 0; });

  const int moved = MovingApplies() ? MoveOriginals(toMove, onLine) : 0;

  AddLine(std::string(27, '-'), onLine);
  const bool cancelled = cancelled_.exchange(false);  // consumed: a later run starts afresh
  AddLine(cancelled ? "Stapel-Bearbeitung abgebrochen:" : "Stapel-Bearbeitung beendet:", onLine);
  AddLine(std::to_string(succeeded_) + " von " + std::to_string(initial) + " Bilder erfolgreich bearbeitet", onLine);
  if (options_.MoveOriginals)
    AddLine(moved == 0 ? "kein Bild verschoben" : moved == 1 ? "1 Bild verschoben" : std::to_string(moved) + " Bilder verschoben",
            onLine);
  if (options_.Mode != 3) BuildJobs();
  return !anyFailed && !cancelled;
}

}  // namespace kv
