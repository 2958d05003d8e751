// The batch processor on real pictures and filter files in a temporary folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "base/IniFile.h"
#include "batch/Batch.h"
#include "files/FilterFile.h"
#include "files/PictureFile.h"
#include "geometry/FormChangeList.h"
#include "geometry/FormCutting.h"
#include "geometry/FormRotation.h"
#include "tests/common/Corpus.h"
#include "tests/files/Fixtures.h"

namespace kv {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

// Red rises across and green rises down, with blue fixed. No channel reaches 0 or 255 (red stays
// below 190), so a brightening filter has room to show.
Bitmap Gradient(int w, int h) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.SetPixel(x, y, static_cast<uint8_t>(40 + x * 150 / w), static_cast<uint8_t>(60 + y * 120 / h), 90);
  return b;
}

// The default 96x64 matches the size WriteKvf records and the pixel that Brightness samples.
void WritePicture(const fs::path& p, int w = 96, int h = 64) { test::WriteBytes(p, test::JpegOf(Gradient(w, h))); }

TFilterSet Brighter() {
  // The default set with Aperture raised to 10; the tests below expect this to make the sampled
  // pixel more than 20 levels brighter.
  TFilterSet set = DefaultFilterSet();
  set.Aperture = 10;
  return set;
}

// A filter file as the editor writes it for a picture of the folder.
void WriteKvf(const fs::path& kvf, const fs::path& picture, const std::string& saved = "") {
  // An empty change list, so no geometry. SavedJPEG stays empty unless a saved name is given.
  TFormChangeList list;
  list.SavedJPEG = saved;
  // 64 and 96 are the picture's height and width as the filter file records them, matching
  // WritePicture's default size.
  WriteFilterFile(kvf, picture, Brighter(), 64, 96, false, list);
}

TBatchOptions Options(const TempDir& dir) {
  // Only the source folder is set. Every other option keeps its default, which the first test
  // shows takes only "_todo" batch files and writes "_kv" JPEGs.
  TBatchOptions o;
  o.SourceFolder = dir.Path().string();
  return o;
}

int Brightness(const fs::path& picture) {
  // Decodes the picture and sums R, G and B at (48, 32), the centre of a 96x64 picture, giving 0
  // to 765.
  TMyJpegImageEx p(picture);
  p.Load();
  const auto px = p.GetOriginal().Pixel(48, 32);
  return px.r + px.g + px.b;
}

bool Contains(const std::vector<std::string>& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

TEST(Batch, BatchFileGivesThePictureAndBecomesThePlainFilterFile) {
  TempDir dir;
  WritePicture(dir / "IMG_1.jpg");
  WriteKvf(dir / "IMG_1_todo.kvf", dir / "IMG_1.jpg", "IMG_1_kv");
  // A plain filter file is already there. The default mode must skip it, and the batch file must
  // take its place once its job is done.
  WriteFileAtomically(dir / "IMG_1.kvf", "[Info]\nRelatedJPEG=IMG_1.jpg\nSavedJPEG=alt.jpg\n");
  TBatchProcessor batch(Options(dir));
  batch.BuildJobs();
  // In the default mode only the "_todo" batch file is a job.
  ASSERT_EQ(batch.Jobs(), std::vector<std::string>{"IMG_1_todo.kvf"});
  EXPECT_EQ(batch.JobsLabel(), "1 Bild zu bearbeiten");
  EXPECT_TRUE(batch.Run());
  EXPECT_TRUE(fs::exists(dir / "IMG_1_kv.jpg"));
  EXPECT_FALSE(fs::exists(dir / "IMG_1_todo.kvf"));
  // The batch file became IMG_1.kvf, replacing the earlier one, and records the file just written
  // with its extension.
  EXPECT_EQ(IniFile::Load(dir / "IMG_1.kvf").Read("Info", "SavedJPEG"), "IMG_1_kv.jpg");
  EXPECT_EQ(IniFile::Load(dir / "IMG_1.kvf").Read("Info", "RelatedJPEG"), "IMG_1.jpg");
  EXPECT_GT(Brightness(dir / "IMG_1_kv.jpg"), Brightness(dir / "IMG_1.jpg") + 20);
  const auto& log = batch.Log();
  ASSERT_GE(log.size(), 6u);
  EXPECT_EQ(log[0], "Stapel-Bearbeitung ausführen:");
  EXPECT_EQ(log[1], std::string(28, '-'));
  // A successful job is logged as its file name, "OK" and a trailing space.
  EXPECT_EQ(log[2], "IMG_1_todo.kvf: OK ");
  EXPECT_EQ(log[3], std::string(27, '-'));
  EXPECT_EQ(log[4], "Stapel-Bearbeitung beendet:");
  EXPECT_EQ(log[5], "1 von 1 Bilder erfolgreich bearbeitet");
  // A finished run removes its done jobs from the list, and the label follows.
  EXPECT_TRUE(batch.Jobs().empty());
  EXPECT_EQ(batch.JobsLabel(), "0 Bilder zu bearbeiten");
}

TEST(Batch, MissingPictureIsLoggedAndTheRunGoesOn) {
  TempDir dir;
  WritePicture(dir / "A.jpg");
  WriteKvf(dir / "A_todo.kvf", dir / "A.jpg");
  WriteKvf(dir / "B_todo.kvf", dir / "B.jpg");  // B.jpg was deleted
  WritePicture(dir / "C.jpg");
  WriteKvf(dir / "C_todo.kvf", dir / "C.jpg");
  TBatchProcessor batch(Options(dir));
  batch.BuildJobs();
  // Run returns false when any job failed, yet it goes on with the jobs after the failure.
  EXPECT_FALSE(batch.Run());
  EXPECT_TRUE(Contains(batch.Log(), "A_todo.kvf: OK "));
  EXPECT_TRUE(Contains(batch.Log(), "B_todo.kvf: Original nicht vorhanden"));
  EXPECT_TRUE(Contains(batch.Log(), "C_todo.kvf: OK "));
  EXPECT_TRUE(Contains(batch.Log(), "2 von 3 Bilder erfolgreich bearbeitet"));
  EXPECT_TRUE(fs::exists(dir / "A_kv.jpg"));
  EXPECT_TRUE(fs::exists(dir / "C_kv.jpg"));
  EXPECT_TRUE(fs::exists(dir / "B_todo.kvf"));  // a failed job keeps its batch file
  EXPECT_EQ(batch.Jobs(), std::vector<std::string>{"B_todo.kvf"});
}

TEST(Batch, ModesChooseTheirFilterFiles) {
  TempDir dir;
  for (const char* n : {"A.jpg", "B.jpg"}) WritePicture(dir / n);
  WriteKvf(dir / "A_todo.kvf", dir / "A.jpg");
  WriteKvf(dir / "B.kvf", dir / "B.jpg");
  // B.kvf is made ten days old, so mode 1 with a Since of two days leaves it out while mode 2
  // takes it.
  fs::last_write_time(dir / "B.kvf", fs::file_time_type::clock::now() - std::chrono::hours(24 * 10));
  auto o = Options(dir);
  o.Mode = 2;
  TBatchProcessor all(o);
  all.BuildJobs();
  EXPECT_EQ(all.Jobs(), (std::vector<std::string>{"A_todo.kvf", "B.kvf"}));
  o.Mode = 1;
  o.Since = fs::file_time_type::clock::now() - std::chrono::hours(24 * 2);
  TBatchProcessor recent(o);
  recent.BuildJobs();
  EXPECT_EQ(recent.Jobs(), std::vector<std::string>{"A_todo.kvf"});
  // A plain filter file with a saved name: the saved name without "_kv", then the suffix.
  WriteKvf(dir / "B.kvf", dir / "B.jpg", "B_kv_sw.jpg");
  o.Mode = 2;
  o.Format = BatchFormat::Png;
  TBatchProcessor plain(o);
  plain.BuildJobs();
  EXPECT_TRUE(plain.Run());
  // B_kv_sw.jpg loses its "_kv" and becomes B_sw; then the suffix and the PNG extension are added.
  EXPECT_TRUE(fs::exists(dir / "B_sw_kv.png"));
  EXPECT_TRUE(fs::exists(dir / "A_kv.png"));
  EXPECT_TRUE(fs::exists(dir / "B.kvf"));  // plain files are not renamed
}

TEST(Batch, CurrentSettingsWithSuffixAndFilterFiles) {
  TempDir dir;
  WritePicture(dir / "IMG_1.jpg");
  auto o = Options(dir);
  o.Mode = 3;
  o.Suffix = "_neu";
  o.WriteFilterFiles = true;
  // Mode 3 takes the pictures named to BuildJobs and applies the settings given here instead of a
  // filter file's. The null change list means no geometry.
  TBatchProcessor neu(o, TBatchCurrent{Brighter(), nullptr});
  // A full path here; the second run below passes a bare name, which is found in the source
  // folder.
  neu.BuildJobs({(dir / "IMG_1.jpg").string()});
  EXPECT_TRUE(neu.Run());
  EXPECT_TRUE(fs::exists(dir / "IMG_1_neu.jpg"));
  // With a suffix other than "_kv", the written filter file takes the result's name and records it
  // as SavedJPEG.
  ASSERT_TRUE(fs::exists(dir / "IMG_1_neu.kvf"));
  EXPECT_EQ(IniFile::Load(dir / "IMG_1_neu.kvf").Read("Info", "SavedJPEG"), "IMG_1_neu.jpg");
  EXPECT_TRUE(Contains(neu.Log(), "IMG_1.jpg: OK "));

  o.Suffix = "_kv";
  TBatchProcessor kv(o, TBatchCurrent{Brighter(), nullptr});
  kv.BuildJobs({"IMG_1.jpg"});
  EXPECT_TRUE(kv.Run());
  EXPECT_TRUE(fs::exists(dir / "IMG_1_kv.jpg"));
  // With the suffix "_kv", the filter file is named after the picture, IMG_1.kvf, not after the
  // result.
  EXPECT_TRUE(fs::exists(dir / "IMG_1.kvf"));
}

TEST(Batch, EmptySuffixIsRefusedUnlessOriginalsAreMoved) {
  TempDir dir;
  auto o = Options(dir);
  o.Suffix = "";
  // An empty suffix would give the result the original's name, so the start check refuses it with
  // this message.
  EXPECT_EQ(TBatchProcessor(o).CheckStart(), "Der Namenszusatz für das bearbeitete Bild darf nicht leer sein.");
  o.MoveOriginals = true;
  o.MoveFolder = (dir / "fertig").string();
  // With the originals moved away the names no longer meet, and the empty string means the run may
  // start.
  EXPECT_EQ(TBatchProcessor(o).CheckStart(), "");
}

TEST(Batch, OriginalsMoveWithTheirFilterFilesButNotIntoTheirOwnFolder) {
  TempDir dir;
  WritePicture(dir / "IMG_1.jpg");
  WriteKvf(dir / "IMG_1_todo.kvf", dir / "IMG_1.jpg");
  auto o = Options(dir);
  o.MoveOriginals = true;
  // The move folder is the source folder itself, and the run must treat that as nothing to move.
  o.MoveFolder = dir.Path().string();
  {
    TBatchProcessor same(o);
    same.BuildJobs();
    EXPECT_TRUE(same.Run());
    EXPECT_TRUE(fs::exists(dir / "IMG_1.jpg"));
    // The last log line reports the moves, here none.
    EXPECT_EQ(same.Log().back(), "kein Bild verschoben");
  }
  WriteKvf(dir / "IMG_1_todo.kvf", dir / "IMG_1.jpg");
  o.MoveFolder = (dir / "fertig").string();
  // Results go to a separate target folder, while the original and its filter file go to the move
  // folder.
  o.TargetFolder = (dir / "ziel").string();
  TBatchProcessor moving(o);
  moving.BuildJobs();
  EXPECT_TRUE(moving.Run());
  EXPECT_TRUE(fs::exists(dir / "ziel" / "IMG_1_kv.jpg"));
  EXPECT_TRUE(fs::exists(dir / "fertig" / "IMG_1.jpg"));
  // The filter file moves with the picture under its plain name, so the batch file was renamed
  // before the move.
  EXPECT_TRUE(fs::exists(dir / "fertig" / "IMG_1.kvf"));
  EXPECT_FALSE(fs::exists(dir / "IMG_1.jpg"));
  const auto& log = moving.Log();
  EXPECT_TRUE(Contains(log, "Dateien verschieben:"));
  EXPECT_TRUE(Contains(log, "IMG_1.jpg: OK"));
  EXPECT_TRUE(Contains(log, "IMG_1.kvf: OK"));
  EXPECT_EQ(log.back(), "1 Bild verschoben");
}

// Pictures P1.jpg ... Pn.jpg, each with its batch filter file.
void WriteJobs(const TempDir& dir, int count) {
  for (int i = 1; i <= count; ++i) {
    const std::string n = "P" + std::to_string(i);
    WritePicture(dir / (n + ".jpg"));
    WriteKvf(dir / (n + "_todo.kvf"), dir / (n + ".jpg"));
  }
}

TEST(Batch, CancelledRunKeepsTheRestAndARerunFinishesIt) {
  TempDir dir;
  WriteJobs(dir, 4);
  TBatchProcessor batch(Options(dir));
  batch.BuildJobs();
  EXPECT_FALSE(batch.Run({}, [&](const TBatchProgress& p) {
    // Cancels from the progress callback once the first picture is done; the three other jobs must
    // stay.
    if (p.Done == 1) batch.Cancel();
  }));
  const auto& log = batch.Log();
  EXPECT_TRUE(Contains(log, "P1_todo.kvf: OK "));
  EXPECT_TRUE(Contains(log, "Stapel-Bearbeitung abgebrochen:"));
  EXPECT_TRUE(Contains(log, "1 von 4 Bilder erfolgreich bearbeitet"));
  // The done job left the list and its batch file was renamed, while the three others keep their
  // "_todo" files.
  EXPECT_EQ(batch.Jobs().size(), 3u);
  EXPECT_TRUE(fs::exists(dir / "P2_todo.kvf"));

  // A new processor over the same folder finds only the three batch files that are left.
  TBatchProcessor again(Options(dir));
  again.BuildJobs();
  EXPECT_TRUE(again.Run());
  for (int i = 1; i <= 4; ++i) {
    const std::string n = "P" + std::to_string(i);
    EXPECT_TRUE(fs::exists(dir / (n + "_kv.jpg"))) << n;
    EXPECT_TRUE(fs::exists(dir / (n + ".kvf"))) << n;
    EXPECT_FALSE(fs::exists(dir / (n + "_todo.kvf"))) << n;
  }
}

// Ctrl+C in the instant between the start of the signal watcher and the start of the run is not
// lost: the run ends at once and keeps every job; the cancel is used up, so the next run works.
TEST(Batch, CancelBeforeTheRunStartsEndsItAtOnceAndIsUsedUp) {
  TempDir dir;
  WriteJobs(dir, 3);
  TBatchProcessor batch(Options(dir));
  batch.BuildJobs();
  // Cancel comes before Run. The request is kept, and Run must see it at once instead of losing it
  // when it starts.
  batch.Cancel();
  EXPECT_FALSE(batch.Run());
  EXPECT_TRUE(Contains(batch.Log(), "Stapel-Bearbeitung abgebrochen:"));
  EXPECT_TRUE(Contains(batch.Log(), "0 von 3 Bilder erfolgreich bearbeitet"));
  EXPECT_EQ(batch.Jobs().size(), 3u);
  EXPECT_FALSE(fs::exists(dir / "P1_kv.jpg"));
  // The same processor runs again. The first run used up the cancel, so all three jobs finish.
  EXPECT_TRUE(batch.Run());
  EXPECT_EQ(batch.Succeeded(), 3);
  EXPECT_TRUE(batch.Jobs().empty());
}

// A cancel from another thread (the dialog's button, the command line's signal watcher) at any
// moment ends the run: no thread of the run keeps waiting for a wake-up that never comes. A
// hang fails through the test's time-out.
TEST(Batch, CancelFromAnotherThreadAtAnyMomentEndsTheRun) {
  TempDir dir;
  for (int i = 1; i <= 6; ++i) WritePicture(dir / ("P" + std::to_string(i) + ".jpg"), 32, 24);
  // Sixty rounds wait round x 97 modulo 4000 microseconds before cancelling, so the cancel lands
  // at many moments of a run; round 1 waits 97 µs, round 42 waits 74 µs.
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    for (int i = 1; i <= 6; ++i) {
      const std::string n = "P" + std::to_string(i);
      std::error_code ec;
      // Each round restores the starting state: the plain filter file of a finished job is
      // removed, and every batch file is written again.
      fs::remove(dir / (n + ".kvf"), ec);
      WriteKvf(dir / (n + "_todo.kvf"), dir / (n + ".jpg"));
    }
    TBatchOptions o = Options(dir);
    // Two jobs at a time, so the cancel can meet more than one thread of the run.
    o.Parallel = 2;
    TBatchProcessor batch(o);
    batch.BuildJobs();
    std::thread canceller([&] {
      std::this_thread::sleep_for(std::chrono::microseconds(round * 97 % 4000));
      batch.Cancel();
    });
    const bool finished = batch.Run();
    canceller.join();
    // Every job either was done or stays in the list for the next run.
    EXPECT_EQ(batch.Succeeded() + static_cast<int>(batch.Jobs().size()), 6);
    if (!finished) {
      EXPECT_TRUE(Contains(batch.Log(), "Stapel-Bearbeitung abgebrochen:"));
    }
  }
}

TEST(Batch, ParallelRunKeepsTheLogInJobOrder) {
  TempDir dir;
  const fs::path serialDir = dir / "serial", parallelDir = dir / "parallel";
  for (const fs::path& d : {serialDir, parallelDir}) {
    fs::create_directories(d);
    for (int i = 1; i <= 5; ++i) {
      const std::string n = "F" + std::to_string(i);
      // F3 has no picture, so both runs log a failure in the middle of the job list.
      if (i != 3) WritePicture(d / (n + ".jpg"));
      WriteKvf(d / (n + "_todo.kvf"), d / (n + ".jpg"));
    }
  }
  TBatchOptions so;
  so.SourceFolder = serialDir.string();
  TBatchProcessor serial(so);
  serial.BuildJobs();
  serial.Run();
  TBatchOptions o;
  o.SourceFolder = parallelDir.string();
  o.Parallel = 3;
  TBatchProcessor parallel(o);
  parallel.BuildJobs();
  std::vector<std::string> streamed;
  // The line callback gets each log line as it is written. In a parallel run the lines must still
  // come in job order, the same as Log().
  parallel.Run([&](const std::string& line) { streamed.push_back(line); });
  // Three workers must produce, line for line, the log of the run with default options.
  EXPECT_EQ(parallel.Log(), serial.Log());
  EXPECT_EQ(streamed, parallel.Log());
  // The same pixels; the files themselves differ in the EXIF time of the save when the two runs
  // fall into different seconds.
  TMyJpegImageEx fromParallel(parallelDir / "F4_kv.jpg"), fromSerial(serialDir / "F4_kv.jpg");
  fromParallel.Load();
  fromSerial.Load();
  EXPECT_EQ(fromParallel.GetOriginal(), fromSerial.GetOriginal());
}

TEST(Batch, GeometryIsReplayedWhenItFitsAndLeftOutOtherwise) {
  TempDir dir;
  WritePicture(dir / "G.jpg");
  WritePicture(dir / "H.jpg");
  // G records the picture's real size (64 high, 96 wide). H records 3000x4000, which does not
  // match, and also gets a cutting.
  for (const auto& [name, width] : {std::pair{"G", 96}, std::pair{"H", 4000}}) {
    TFormChangeList list;
    list.Add(std::make_unique<TFormRotation>(true));
    if (width != 96) list.Add(std::make_unique<TFormCutting>());
    WriteFilterFile(dir / (std::string(name) + "_todo.kvf"), dir / (std::string(name) + ".jpg"), Brighter(),
                    width == 96 ? 64 : 3000, width, true, list);
  }
  TBatchProcessor batch(Options(dir));
  batch.BuildJobs();
  batch.Run();
  EXPECT_TRUE(Contains(batch.Log(), "G_todo.kvf: OK "));
  // The job that does not fit still succeeds, but its log line says it ran without its geometry.
  EXPECT_TRUE(Contains(batch.Log(), "H_todo.kvf: ohne Bildformatierung"));
  TMyJpegImageEx turned(dir / "G_kv.jpg");
  turned.Load();
  // The replayed rotation makes G 64 pixels wide, its former height.
  EXPECT_EQ(turned.PictureWidth, 64);
  TMyJpegImageEx plain(dir / "H_kv.jpg");
  plain.Load();
  // No rotation reached H, so it stays 96 wide.
  EXPECT_EQ(plain.PictureWidth, 96);
}

// Changes made for another picture size are dropped as a whole: the filter file written beside
// the result does not carry them either.
TEST(Batch, GeometryThatDoesNotFitIsDroppedFromTheWrittenFilterFile) {
  TempDir dir;
  WritePicture(dir / "K.jpg");
  TFormChangeList shared;
  shared.Add(std::make_unique<TFormRotation>(true));
  shared.Add(std::make_unique<TFormCutting>());
  // The changes claim a 4000x3000 picture, which K (96x64) is not.
  shared.RelatedWidth = 4000;
  shared.RelatedHeight = 3000;
  auto o = Options(dir);
  o.Mode = 3;
  o.WriteFilterFiles = true;
  TBatchProcessor batch(o, TBatchCurrent{Brighter(), &shared});
  batch.BuildJobs({"K.jpg"});
  batch.Run();
  EXPECT_TRUE(Contains(batch.Log(), "K.jpg: ohne Bildformatierung"));
  ASSERT_TRUE(fs::exists(dir / "K.kvf"));
  // The filter file written beside the result must not carry the dropped changes.
  EXPECT_TRUE(ReadFilterFile(dir / "K.kvf").Changes.Empty());
}

TEST(Batch, SaveThatDoesNotFinishInTimeIsAbandoned) {
  TempDir dir;
  WritePicture(dir / "T.jpg", 2400, 1600);
  WriteKvf(dir / "T_todo.kvf", dir / "T.jpg");
  auto o = Options(dir);
  // With no time allowed the job is given up: no result is left, and the batch file stays for the
  // next run.
  o.Timeout = std::chrono::milliseconds(0);
  TBatchProcessor batch(o);
  batch.BuildJobs();
  EXPECT_FALSE(batch.Run());
  EXPECT_TRUE(Contains(batch.Log(), "T_todo.kvf: Bearbeitung abgebrochen"));
  EXPECT_FALSE(fs::exists(dir / "T_kv.jpg"));
  EXPECT_TRUE(fs::exists(dir / "T_todo.kvf"));
}

TEST(Batch, DamagedFilterFileFailsItsJobOnly) {
  TempDir dir;
  WritePicture(dir / "D.jpg");
  // LastAperture is not a number, so reading the settings fails for this job alone.
  WriteFileAtomically(dir / "D_todo.kvf", "[Info]\nRelatedJPEG=D.jpg\n[Settings]\nComplete=true\nLastAperture=viel\n");
  TBatchProcessor batch(Options(dir));
  batch.BuildJobs();
  EXPECT_FALSE(batch.Run());
  // The third log line, after the heading and the dashes, belongs to this job: its name, then a
  // message that contains "fehlerhaft".
  EXPECT_EQ(batch.Log()[2].rfind("D_todo.kvf: ", 0), 0u);
  EXPECT_NE(batch.Log()[2].find("fehlerhaft"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "D_kv.jpg"));
}

// Every batch file that is gone was renamed after its picture was complete.
void ExpectConsistent(const TempDir& dir, int count) {
  for (int i = 1; i <= count; ++i) {
    const std::string n = "K" + std::to_string(i);
    // A plain filter file may exist only once its batch file is gone and its result is in place.
    if (fs::exists(dir / (n + ".kvf"))) {
      EXPECT_FALSE(fs::exists(dir / (n + "_todo.kvf"))) << n;
      ASSERT_TRUE(fs::exists(dir / (n + "_kv.jpg"))) << n;
    }
    if (fs::exists(dir / (n + "_kv.jpg"))) {
      // Any result that is present must decode, so no half-written picture may be visible under
      // the final name.
      TMyJpegImageEx p(dir / (n + "_kv.jpg"));
      EXPECT_NO_THROW(p.Load()) << n;
    }
  }
}

TEST(Batch, InterruptedRunIsFinishedByRunningItAgain) {
  TempDir dir;
  const int count = 8;
  for (int i = 1; i <= count; ++i) {
    const std::string n = "K" + std::to_string(i);
    WritePicture(dir / (n + ".jpg"), 640, 480);
    WriteKvf(dir / (n + "_todo.kvf"), dir / (n + ".jpg"));
  }
  // The command-line tool runs as a separate process with "--jobs 1", so SIGKILL can stop it with
  // no chance to clean up.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child's output goes to /dev/null so that it does not mix with the test's output.
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execl(KV_CLI_PATH, KV_CLI_PATH, "batch", dir.Path().c_str(), "--jobs", "1", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Killed without warning as soon as the first picture is there.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Polls every 2 ms for the first result; after 60 seconds the child is killed anyway.
  while (!fs::exists(dir / "K1_kv.jpg") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Wherever the kill landed, the folder must be consistent, with no plain filter file that lacks
  // its result.
  ExpectConsistent(dir, count);

  TBatchOptions o = Options(dir);
  TBatchProcessor again(o);
  again.BuildJobs();
  // Jobs that were not done when the kill came are still batch files.
  EXPECT_FALSE(again.Jobs().empty());
  EXPECT_TRUE(again.Run());
  ExpectConsistent(dir, count);
  for (int i = 1; i <= count; ++i) {
    const std::string n = "K" + std::to_string(i);
    EXPECT_TRUE(fs::exists(dir / (n + ".kvf"))) << n;
    EXPECT_TRUE(fs::exists(dir / (n + "_kv.jpg"))) << n;
  }
}

TEST(Batch, FilterFilesNamingPicturesOfOtherFoldersDoNothing) {
  TempDir dir;
  const fs::path source = dir / "quelle", other = dir / "other", done = dir / "fertig";
  fs::create_directories(source);
  fs::create_directories(other);
  WritePicture(other / "private.jpg");
  WriteKvf(other / "private.kvf", other / "private.jpg");
  // Three ways a RelatedJPEG can point outside the source folder: a step to the parent, an
  // absolute path and a subfolder. Each must be refused.
  const std::string refused[] = {"../other/private.jpg", (other / "private.jpg").string(), "sub/private.jpg"};
  for (size_t i = 0; i < std::size(refused); ++i)
    WriteFileAtomically(source / ("J" + std::to_string(i) + "_todo.kvf"),
                        "[Info]\nRelatedJPEG=" + refused[i] + "\n[Settings]\nLastAperture=10\n");
  // Here the picture is in the folder, but SavedJPEG points outside, and this job must fail too.
  WriteFileAtomically(source / "S_todo.kvf", "[Info]\nRelatedJPEG=S.jpg\nSavedJPEG=../other/private.jpg\n[Settings]\n");
  WritePicture(source / "S.jpg");
  TBatchOptions o;
  o.SourceFolder = source.string();
  // Moving is switched on, so the test also checks that no outside picture is moved.
  o.MoveOriginals = true;
  o.MoveFolder = done.string();
  TBatchProcessor batch(o);
  batch.BuildJobs();
  EXPECT_FALSE(batch.Run());
  for (size_t i = 0; i < std::size(refused); ++i) {
    const std::string job = "J" + std::to_string(i) + "_todo.kvf";
    EXPECT_TRUE(fs::exists(source / job)) << job;
    bool logged = false;
    for (const auto& line : batch.Log())
      logged = logged || (line.rfind(job + ": ", 0) == 0 && line.find("RelatedJPEG") != std::string::npos);
    EXPECT_TRUE(logged) << job;
  }
  EXPECT_TRUE(fs::exists(source / "S_todo.kvf"));
  // Four jobs, and none succeeded.
  EXPECT_TRUE(Contains(batch.Log(), "0 von 4 Bilder erfolgreich bearbeitet"));
  EXPECT_TRUE(fs::exists(other / "private.jpg"));
  EXPECT_TRUE(fs::exists(other / "private.kvf"));
  // No result is written beside the outside picture, and nothing of it reaches the move folder.
  EXPECT_FALSE(fs::exists(other / "private_kv.jpg"));
  EXPECT_FALSE(fs::exists(done / "private.jpg"));
  EXPECT_FALSE(fs::exists(source / "S_kv.jpg"));
}

TEST(Batch, TargetThatIsNotItsOwnEarlierOutputIsNeverReplaced) {
  TempDir dir;
  WritePicture(dir / "B.jpg");
  WriteKvf(dir / "B_todo.kvf", dir / "B.jpg");
  test::WriteBytes(dir / "B.png", Bytes{0x89, 'P', 'N', 'G', 1, 2, 3});  // another photograph
  auto o = Options(dir);
  // An empty suffix with PNG output makes the target B.png, which already exists and was not
  // written by this job.
  o.Suffix = "";
  o.Format = BatchFormat::Png;
  o.MoveOriginals = true;
  o.MoveFolder = (dir / "fertig").string();
  TBatchProcessor batch(o);
  batch.BuildJobs();
  EXPECT_FALSE(batch.Run());
  EXPECT_EQ(test::ReadBytes(dir / "B.png"), (Bytes{0x89, 'P', 'N', 'G', 1, 2, 3}));
  EXPECT_TRUE(Contains(batch.Log(),
                       "B_todo.kvf: Die Zieldatei B.png ist vorhanden und kein früheres Ergebnis dieses Bilds; "
                       "sie wird nicht ersetzt"));
  EXPECT_TRUE(fs::exists(dir / "B_todo.kvf"));
  // The failed job keeps its batch file, and its original is not moved.
  EXPECT_TRUE(fs::exists(dir / "B.jpg"));

  // A folder or a link of the target's name is not replaced either.
  fs::create_directory(dir / "B_kv.jpg");
  // With default options the target B_kv.jpg is a directory, so the job fails and the directory
  // stays.
  TBatchProcessor intoFolder(Options(dir));
  intoFolder.BuildJobs();
  EXPECT_FALSE(intoFolder.Run());
  EXPECT_TRUE(fs::is_directory(dir / "B_kv.jpg"));
  fs::remove(dir / "B_kv.jpg");

  // Its own earlier output is replaced: a plain filter file run twice, and a result the editor
  // recorded as saved.
  WriteKvf(dir / "B.kvf", dir / "B.jpg");
  fs::remove(dir / "B_todo.kvf");
  o = Options(dir);
  o.Mode = 2;
  // The second run meets the first run's B_kv.jpg and must replace it as its own output.
  for (int run = 0; run < 2; ++run) {
    TBatchProcessor again(o);
    again.BuildJobs();
    EXPECT_TRUE(again.Run()) << run;
  }
  // Now SavedJPEG names B_kv.jpg, and that target is replaced as well.
  WriteKvf(dir / "B.kvf", dir / "B.jpg", "B_kv.jpg");
  TBatchProcessor editorSaved(o);
  editorSaved.BuildJobs();
  EXPECT_TRUE(editorSaved.Run());
}

// Runs a batch in a child process that dies without warning as soon as `deathLine` is logged,
// as a killed run would.
void RunUntilKilled(const TBatchOptions& o, const std::string& deathLine) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child builds and runs its own processor. _exit ends it on the death line with code 0 and
  // skips destructors and atexit handlers, as a kill would.
  if (child == 0) {
    TBatchProcessor batch(o);
    batch.BuildJobs();
    batch.Run([&](const std::string& line) {
      if (line == deathLine) ::_exit(0);
    });
    ::_exit(3);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  // Exit code 3 means the run ended without logging the death line.
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the run did not reach " << deathLine;
}

TEST(Batch, KilledRunFinishesItsMovesWhenRunAgain) {
  // One death at the start of the moves, one right after the original's move was logged.
  for (const std::string deathLine : {"Dateien verschieben:", "IMG_1.jpg: OK"}) {
    TempDir dir;
    const fs::path done = dir / "fertig";
    WritePicture(dir / "IMG_1.jpg");
    WriteKvf(dir / "IMG_1_todo.kvf", dir / "IMG_1.jpg");
    WritePicture(dir / "IMG_2.jpg");  // not a job: stays
    auto o = Options(dir);
    o.MoveOriginals = true;
    o.MoveFolder = done.string();
    RunUntilKilled(o, deathLine);
    // The job itself was done before the death, so the batch file is already a plain filter file.
    EXPECT_FALSE(fs::exists(dir / "IMG_1_todo.kvf")) << deathLine;
    EXPECT_TRUE(fs::exists(dir / "IMG_1.kvf")) << deathLine;

    TBatchProcessor again(o);
    again.BuildJobs();
    // No batch file is left, yet the run must still carry out the pending move.
    EXPECT_TRUE(again.Jobs().empty());
    EXPECT_TRUE(again.Run()) << deathLine;
    EXPECT_TRUE(fs::exists(done / "IMG_1.jpg")) << deathLine;
    EXPECT_TRUE(fs::exists(done / "IMG_1.kvf")) << deathLine;
    EXPECT_FALSE(fs::exists(dir / "IMG_1.jpg")) << deathLine;
    EXPECT_FALSE(fs::exists(dir / "IMG_1.kvf")) << deathLine;
    EXPECT_TRUE(fs::exists(dir / "IMG_1_kv.jpg")) << deathLine;
    EXPECT_TRUE(fs::exists(dir / "IMG_2.jpg")) << deathLine;
    EXPECT_TRUE(Contains(again.Log(), "IMG_1.kvf: OK")) << deathLine;
    // The moved filter file no longer carries MovePending, so a third run has nothing to redo.
    EXPECT_FALSE(IniFile::Load(done / "IMG_1.kvf").Read("Info", "MovePending")) << deathLine;

    // Nothing is left to do afterwards.
    TBatchProcessor third(o);
    third.BuildJobs();
    EXPECT_TRUE(third.Run());
    EXPECT_EQ(third.Log().back(), "kein Bild verschoben");
  }
}

TEST(Batch, FailedMoveIsRetriedByTheNextRun) {
  TempDir dir;
  WritePicture(dir / "IMG_1.jpg");
  WriteKvf(dir / "IMG_1_todo.kvf", dir / "IMG_1.jpg");
  auto o = Options(dir);
  o.MoveOriginals = true;
  o.MoveFolder = (dir / "fertig").string();
  fs::create_directories(dir / "fertig");
  test::WriteBytes(dir / "fertig" / "IMG_1.jpg", Bytes{1, 2, 3});  // in the way
  TBatchProcessor blocked(o);
  blocked.BuildJobs();
  blocked.Run();
  // The file in the way is not overwritten; the move fails and is logged.
  EXPECT_TRUE(Contains(blocked.Log(), "IMG_1.jpg: Fehler beim Verschieben"));
  EXPECT_EQ(test::ReadBytes(dir / "fertig" / "IMG_1.jpg"), (Bytes{1, 2, 3}));
  fs::remove(dir / "fertig" / "IMG_1.jpg");
  TBatchProcessor again(o);
  again.BuildJobs();
  EXPECT_TRUE(again.Run());
  // Once the way is clear, a run with no jobs still carries out the move left over from the first
  // run.
  EXPECT_EQ(again.Log().back(), "1 Bild verschoben");
  EXPECT_TRUE(fs::exists(dir / "fertig" / "IMG_1.kvf"));
}

TEST(Batch, FilterFileThatCannotBeFinishedFailsTheJobWithTheReason) {
  TempDir dir;
  WritePicture(dir / "IMG_1.jpg");
  WriteKvf(dir / "IMG_1_todo.kvf", dir / "IMG_1.jpg");
  // The plain name is taken by a folder with content: the rename must fail.
  fs::create_directories(dir / "IMG_1.kvf" / "inhalt");
  TBatchProcessor batch(Options(dir));
  batch.BuildJobs();
  EXPECT_FALSE(batch.Run());
  const std::string line = batch.Log()[2];
  // The reason names the filter file, the system's text for EISDIR and the picture that was
  // already saved.
  EXPECT_EQ(line.rfind("IMG_1_todo.kvf: Fehler beim Umbenennen: ", 0), 0u) << line;
  EXPECT_NE(line.find("IMG_1.kvf"), std::string::npos) << line;
  EXPECT_NE(line.find(std::strerror(EISDIR)), std::string::npos) << line;
  EXPECT_NE(line.find("IMG_1_kv.jpg"), std::string::npos) << line;
  EXPECT_TRUE(Contains(batch.Log(), "0 von 1 Bilder erfolgreich bearbeitet"));
  EXPECT_TRUE(fs::exists(dir / "IMG_1_todo.kvf"));
  EXPECT_EQ(batch.Jobs(), std::vector<std::string>{"IMG_1_todo.kvf"});

  const std::string command = std::string(KV_CLI_PATH) + " batch " + dir.Path().string() + " > /dev/null";
  // The command-line tool reports the failed job with exit code 1.
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1);
  // Once the way is free, the next run finishes the job over its own earlier output.
  fs::remove_all(dir / "IMG_1.kvf");
  // Exit code 0 once every job succeeded.
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 0);
  EXPECT_TRUE(fs::exists(dir / "IMG_1.kvf"));
}

TEST(Batch, DamagedMetadataIsClearedAndThePictureProcessed) {
  TempDir dir;
  PictureMetadata md;
  md.exif["Exif.Image.Model"] = std::string("TK-1");
  Bytes jpeg = test::JpegWithMetadata(Gradient(96, 64), md);
  const std::string marker = "Exif";
  const auto at = std::search(jpeg.begin(), jpeg.end(), marker.begin(), marker.end());
  ASSERT_NE(at, jpeg.end());
  // In an Exif block the six bytes "Exif" and two zero bytes come first, so these two bytes are
  // the TIFF byte-order mark. "XX" is neither order, which makes the metadata unreadable.
  at[6] = 'X', at[7] = 'X';  // the TIFF header
  test::WriteBytes(dir / "M.jpg", jpeg);
  WriteKvf(dir / "M_todo.kvf", dir / "M.jpg");
  TBatchProcessor batch(Options(dir));
  batch.BuildJobs();
  EXPECT_TRUE(batch.Run());
  EXPECT_TRUE(Contains(batch.Log(), "M_todo.kvf: OK "));
  // The picture itself is still processed and brightened.
  EXPECT_GT(Brightness(dir / "M_kv.jpg"), Brightness(dir / "M.jpg") + 20);
}

TEST(BatchCommand, PrintsTheLogAndReturnsOneWhenAJobFailed) {
  TempDir dir;
  WritePicture(dir / "A.jpg");
  WriteKvf(dir / "A_todo.kvf", dir / "A.jpg");
  WriteKvf(dir / "B_todo.kvf", dir / "B.jpg");
  // BMP output with the suffix "_fertig"; standard output and standard error both go to log.txt.
  const std::string command = std::string(KV_CLI_PATH) + " batch " + dir.Path().string() + " --format bmp --suffix _fertig > " +
                              (dir / "log.txt").string() + " 2>&1";
  const int rc = std::system(command.c_str());
  // One of the two jobs failed, so the tool exits with 1.
  EXPECT_EQ(WEXITSTATUS(rc), 1);
  const std::string log = ReadWholeFile(dir / "log.txt");
  EXPECT_NE(log.find("A_todo.kvf: OK \n"), std::string::npos) << log;
  EXPECT_NE(log.find("B_todo.kvf: Original nicht vorhanden\n"), std::string::npos);
  EXPECT_NE(log.find("1 von 2 Bilder erfolgreich bearbeitet"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "A_fertig.bmp"));

  fs::remove(dir / "B_todo.kvf");
  // A fresh batch file for A alone. With no failing job the exit code is 0.
  WriteKvf(dir / "A_todo.kvf", dir / "A.jpg");
  EXPECT_EQ(WEXITSTATUS(std::system((std::string(KV_CLI_PATH) + " batch " + dir.Path().string() + " > /dev/null").c_str())), 0);
  // "--mode 1" with nothing else ends with exit code 2, apart from the 1 of a failed job; its
  // message goes to /dev/null.
  EXPECT_EQ(WEXITSTATUS(std::system((std::string(KV_CLI_PATH) + " batch " + dir.Path().string() +
                                     " --mode 1 2> /dev/null").c_str())), 2);
}

// A camera picture through the batch: the metadata as the options say, upright, with the new
// size and a new thumbnail.
TEST(Batch, CameraMetadataIsKeptAsTheOptionsSay) {
  TempDir dir;
  test::CameraJpeg(dir, "kamera.jpg");
  struct Row {
    const char* what;
    BatchFormat format;
    bool saveExif, saveExifWeb, reduce, kept;
    const char* target;
    int width, height;
  };
  // 48x80 is the size of the upright camera picture. A 30x30 limit reduces it to 18x30, which
  // keeps the ratio 3:5.
  const Row rows[] = {
      {"like the original", BatchFormat::Original, true, false, false, true, "kamera_kv.jpg", 48, 80},
      {"like the original, without EXIF", BatchFormat::Original, false, true, false, false, "kamera_kv.jpg", 48, 80},
      {"JPEG", BatchFormat::Jpg, true, false, false, true, "kamera_kv.jpg", 48, 80},
      {"web", BatchFormat::Web, false, true, false, true, "kamera_kv.jpg", 48, 80},
      {"web, without EXIF", BatchFormat::Web, true, false, false, false, "kamera_kv.jpg", 48, 80},
      {"web with size limit, reduced", BatchFormat::WebMax, false, true, true, true, "kamera_kv.jpg", 18, 30},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    WriteKvf(dir / "kamera_todo.kvf", dir / "kamera.jpg");
    auto o = Options(dir);
    o.Format = row.format;
    // JPEG and like-the-original output follow SaveExif, and web output follows SaveExifWeb, as
    // the rows with kept false show.
    o.Save.SaveExif = row.saveExif;
    o.Save.SaveExifWeb = row.saveExifWeb;
    o.Save.WebMaxSize = row.reduce;
    o.Save.WebMaxX = o.Save.WebMaxY = 30;
    TBatchProcessor batch(o);
    batch.BuildJobs();
    ASSERT_TRUE(batch.Run()) << batch.Log()[2];
    if (row.kept) test::ExpectMetadataKept(dir / "kamera.jpg", dir / row.target, row.width, row.height);
    else test::ExpectNoMetadata(dir / row.target);
    fs::remove(dir / row.target);
    // Each row removes the result and the plain filter file its job became, so the next row starts
    // from a fresh batch file.
    fs::remove(dir / "kamera.kvf");
  }
}

TEST(Batch, RealCameraPictureKeepsEveryTag) {
  // Skipped when the picture corpus is not available.
  REQUIRE_CORPUS();
  TempDir dir;
  fs::copy_file(test::CorpusFile("exif-canon70d-iptc-xmp-thumb.jpg"), dir / "IMG_70D.jpg");
  TFormChangeList list;
  // Height 1600 and width 2560 as recorded. The result is checked at 2560x1600 with every tag of
  // the original.
  WriteFilterFile(dir / "IMG_70D_todo.kvf", dir / "IMG_70D.jpg", Brighter(), 1600, 2560, false, list);
  TBatchProcessor batch(Options(dir));
  batch.BuildJobs();
  ASSERT_TRUE(batch.Run()) << batch.Log()[2];
  test::ExpectMetadataKept(dir / "IMG_70D.jpg", dir / "IMG_70D_kv.jpg", 2560, 1600);
}

// The new picture is written completely and then fails to replace the old one (a crash or a full
// disk at that moment): the old picture stays byte for byte, no temporary file stays, and the job
// stays a job. The same when the batch file cannot be updated after the picture was saved.
TEST(Batch, FailedReplacementKeepsTheOldFilesAndTheJob) {
  TempDir dir;
  WritePicture(dir / "IMG_1.jpg");
  // The old picture is this job's earlier output, so the batch replaces it.
  WriteKvf(dir / "IMG_1_todo.kvf", dir / "IMG_1.jpg", "IMG_1_kv.jpg");
  // A 20x10 picture, unlike the new 96x64 result, so the old bytes and the new ones cannot be
  // confused.
  const Bytes oldPicture = test::JpegOf(Gradient(20, 10));
  test::WriteBytes(dir / "IMG_1_kv.jpg", oldPicture);
  const std::vector<std::string> before = dir.Names();
  {
    test::FailingReplacement fault("IMG_1_kv.jpg");
    TBatchProcessor batch(Options(dir));
    batch.BuildJobs();
    EXPECT_FALSE(batch.Run());
    // The helper refused one replacement, and the picture written before it was complete.
    EXPECT_EQ(fault.faults, 1);
    EXPECT_EQ(DecodeJpeg(fault.written).picture.Width(), 96) << "the new picture was complete";
    ASSERT_GE(batch.Log().size(), 3u);
    // The job fails with a save error and stays a job.
    EXPECT_TRUE(batch.Log()[2].starts_with("IMG_1_todo.kvf: Fehler beim Speichern")) << batch.Log()[2];
    EXPECT_EQ(batch.Jobs(), std::vector<std::string>{"IMG_1_todo.kvf"});
  }
  EXPECT_EQ(test::ReadBytes(dir / "IMG_1_kv.jpg"), oldPicture);
  // The job file only gains the record of its target, written before the save.
  EXPECT_EQ(IniFile::Load(dir / "IMG_1_todo.kvf").ReadString("Info", "RelatedJPEG", ""), "IMG_1.jpg");
  // No temporary file and no other new file remain in the folder.
  EXPECT_EQ(dir.Names(), before);
  const Bytes job = test::ReadBytes(dir / "IMG_1_todo.kvf");
  {
    test::FailingReplacement fault("IMG_1_todo.kvf");
    TBatchProcessor batch(Options(dir));
    batch.BuildJobs();
    EXPECT_FALSE(batch.Run());
    // The record of the target (best effort, before the save) meets the fault as well.
    EXPECT_GE(fault.faults, 1);
    EXPECT_TRUE(std::any_of(batch.Log().begin(), batch.Log().end(), [](const std::string& line) {
      return line.starts_with("IMG_1_todo.kvf: Fehler beim Umbenennen: ");
    })) << batch.Log()[2];
    EXPECT_EQ(batch.Jobs(), std::vector<std::string>{"IMG_1_todo.kvf"});
  }
  EXPECT_EQ(test::ReadBytes(dir / "IMG_1_todo.kvf"), job) << "the job is not lost";
  EXPECT_EQ(dir.Names(), before);
  // In this round the picture save itself succeeded, so the result is now the brightened one.
  EXPECT_GT(Brightness(dir / "IMG_1_kv.jpg"), Brightness(dir / "IMG_1.jpg") + 20);
}

}  // namespace
}  // namespace kv
