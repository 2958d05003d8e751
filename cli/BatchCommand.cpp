// kelvano-cli batch: the batch processor without a window.
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <ctime>
#include <iostream>
#include <thread>

#include "batch/Batch.h"
#include "cli/Command.h"
#include "files/Settings.h"

namespace kv::cli {
namespace {


// The start of the given day (JJJJ-MM-TT) in local time.
std::filesystem::file_time_type StartOfDay(const std::string& text) {
  // Parses a date given as year-month-day. The trailing %c catches anything after the day, so
  // "2024-05-01x" yields four fields and is refused, as is any input with fewer than three
  // numbers. Only the month (1 to 12) and the day (1 to 31) are range-checked here.
  std::tm tm{};
  int y = 0, m = 0, d = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3 || m < 1 || m > 12 || d < 1 || d > 31)
    throw UsageError("--since erwartet ein Datum JJJJ-MM-TT: " + text);
  tm.tm_year = y - 1900;
  tm.tm_mon = m - 1;
  tm.tm_mday = d;
  // A negative tm_isdst lets mktime decide whether daylight saving applies on that date, so the
  // result is local midnight in either season.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == -1) throw UsageError("--since: ungültiges Datum " + text);
  // The file clock need not share system_clock's epoch, so the instant is carried over as its
  // offset from now on each clock. A date two days back becomes fileNow minus about 48 hours.
  const auto system = std::chrono::system_clock::from_time_t(t);
  const auto fileNow = std::filesystem::file_time_type::clock::now();
  const auto systemNow = std::chrono::system_clock::now();
  return fileNow + std::chrono::duration_cast<std::filesystem::file_time_type::duration>(system - systemNow);
}

BatchFormat ParseFormat(const std::string& text) {
  if (text == "original") return BatchFormat::Original;
  if (text == "jpg") return BatchFormat::Jpg;
  if (text == "bmp") return BatchFormat::Bmp;
  if (text == "png") return BatchFormat::Png;
  if (text == "web") return BatchFormat::Web;
  if (text == "webmax") return BatchFormat::WebMax;
  throw UsageError("--format erwartet original, jpg, bmp, png, web oder webmax: " + text);
}

// Rounds to whole seconds and prints minutes:seconds without wrapping into hours: 125.6 gives
// "2:06", and 3725 gives "62:05".
std::string Duration(double seconds) {
  const long s = static_cast<long>(seconds + 0.5);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%ld:%02ld", s / 60, s % 60);
  return buffer;
}

// The user's save options (qualities, web limits, metadata, file time) from the settings file,
// when there is one; it is only read.
TSaveParams UserSaveParams() {
  // A default-constructed TSettings supplies the save options whenever no settings file exists or
  // reading one throws.
  TSettings settings;
  try {
    const auto where = DefaultSettingsLocation();
    std::error_code ec;
    auto path = where.ProgramFolder / kSettingsFileName;
    // The program folder's file takes precedence, and the app-data folder is checked only when it
    // has none. Problems collected while applying the file are not reported.
    if (!std::filesystem::is_regular_file(path, ec)) path = where.AppDataFolder / kSettingsFileName;
    if (std::filesystem::is_regular_file(path, ec)) {
      std::vector<std::string> problems;
      ApplySettings(IniFile::Load(path), settings, problems);
    }
  } catch (const std::exception&) {
  }
  return settings.Save;
}

}  // namespace

int RunBatch(const std::vector<std::string>& args) {
  TBatchOptions options;
  std::string folder, since;
  int mode = -1;
  // hardware_concurrency may return 0, so the default is at least one job.
  options.Parallel = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A mode of -1 means --mode was not given; the since checks below rely on that.
    if (a == "--mode") mode = ParseIntOption(OptionValue(args, i), "--mode", 0, 2);
    else if (a == "--since") since = OptionValue(args, i);
    else if (a == "--suffix") options.Suffix = OptionValue(args, i);
    else if (a == "--format") options.Format = ParseFormat(OptionValue(args, i));
    else if (a == "--target") options.TargetFolder = OptionValue(args, i);
    else if (a == "--move-to") options.MoveFolder = OptionValue(args, i), options.MoveOriginals = true;
    else if (a == "--jobs") options.Parallel = ParseIntOption(OptionValue(args, i), "--jobs", 1, 256);
    else if (a == "--shard") {
      try {
        // ParseShard reports bad text as invalid_argument. Rethrowing it as UsageError gives exit
        // code 2 and the --help hint.
        options.Shard = ParseShard(OptionValue(args, i));
      } catch (const std::invalid_argument& e) {
        throw UsageError(e.what());
      }
    } else if (a.starts_with("-")) throw UsageError("unbekannte Option " + a);
    else if (folder.empty()) folder = a;
    else throw UsageError("mehr als ein Ordner angegeben");
  }
  if (folder.empty()) throw UsageError("kein Ordner angegeben");
  // --since implies mode 1 and conflicts with an explicit 0 or 2. Mode 1 without --since is
  // refused, because it has no date to compare against.
  if (!since.empty()) {
    if (mode != -1 && mode != 1) throw UsageError("--since gilt nur mit --mode 1");
    mode = 1;
    options.Since = StartOfDay(since);
  } else if (mode == 1) {
    throw UsageError("--mode 1 braucht --since DATUM");
  }
  // Mode 0 is the default when neither option chose one.
  options.Mode = mode < 0 ? 0 : mode;
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) throw CommandError("Ordner nicht gefunden: " + folder);
  // The source, target and move folders are stored as absolute paths. The error code from absolute
  // is not checked.
  options.SourceFolder = std::filesystem::absolute(folder, ec).string();
  if (!options.TargetFolder.empty()) options.TargetFolder = std::filesystem::absolute(options.TargetFolder, ec).string();
  if (!options.MoveFolder.empty()) options.MoveFolder = std::filesystem::absolute(options.MoveFolder, ec).string();
  // The save options come from the user's settings file rather than from the command line.
  options.Save = UserSaveParams();

  TBatchProcessor processor(options);
  // CheckStart reports a reason to refuse as text. An empty string means the run may start.
  if (const std::string refusal = processor.CheckStart(); !refusal.empty()) throw CommandError(refusal);
  processor.BuildJobs();

  // Ctrl+C and kill end the run after the pictures being processed.
  sigset_t stopSignals;
  // SIGINT and SIGTERM are blocked in this thread before the watcher starts, so the watcher
  // inherits the mask, and so does any thread started later from this one. The signals then stay
  // pending until sigtimedwait collects them, instead of killing the process.
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::atomic<bool> finished{false};
  std::thread watcher([&] {
    // The 100 ms timeout lets the watcher see the finished flag and exit shortly after the run
    // ends.
    const timespec wait{0, 100'000'000};
    while (!finished) {
      // Each signal that arrives calls Cancel, so a second Ctrl+C asks for cancellation again
      // rather than ending the process.
      if (sigtimedwait(&stopSignals, nullptr, &wait) > 0) processor.Cancel();
    }
  });

  // The progress line is only drawn when standard error is a terminal. A log line still reaches
  // standard output either way.
  const bool terminal = ::isatty(STDERR_FILENO) == 1;
  const auto start = std::chrono::steady_clock::now();
  auto clearProgress = [&] {
    // \r returns to the start of the line and ESC[K erases to its end, so a log line never lands
    // on top of a half-drawn progress line.
    if (terminal) std::cerr << "\r\033[K" << std::flush;
  };
  const bool ok = processor.Run(
      [&](const std::string& line) {
        clearProgress();
        std::cout << line << "\n" << std::flush;
      },
      [&](const TBatchProgress& p) {
        if (!terminal) return;
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The remaining time is extrapolated from the average so far. For example, 30 s for 10 of
        // 40 pictures gives 30/10*30 = 90 s, shown as "1:30". It is 0 before the first picture is
        // done.
        const double left = p.Done > 0 ? elapsed / p.Done * (p.Total - p.Done) : 0.0;
        std::cerr << "\r\033[K[" << p.Done << "/" << p.Total << "] " << p.Current << ", noch ca. " << Duration(left)
                  << std::flush;
      });
  // The watcher captures processor and stopSignals by reference, so it is stopped and joined
  // before they go out of scope.
  clearProgress();
  finished = true;
  watcher.join();
  return ok ? 0 : 1;
}

}  // namespace kv::cli
