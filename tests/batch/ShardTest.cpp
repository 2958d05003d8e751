// Splitting a batch into shards: stable assignment, and N runs at once on one folder doing every
// job exactly once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <map>
#include <sstream>

#include "base/IniFile.h"
#include "batch/Batch.h"
#include "batch/Shard.h"
#include "files/FilterFile.h"
#include "geometry/FormChangeList.h"
#include "tests/common/CliRun.h"
#include "tests/files/Fixtures.h"

namespace kv {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

void WritePicture(const fs::path& p) {
  Bitmap b(64, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) b.SetPixel(x, y, static_cast<uint8_t>(x * 3), static_cast<uint8_t>(y * 4), 90);
  test::WriteBytes(p, test::JpegOf(b));
}

void WriteKvf(const fs::path& kvf, const fs::path& picture) {
  TFilterSet set = DefaultFilterSet();
  set.Aperture = 10;
  TFormChangeList changes;
  WriteFilterFile(kvf, picture, set, 48, 64, false, changes);
}

// Machines of a cluster must agree with each other and with earlier versions: the assignment is
// pinned, and a share that ignores case gives the same shard for both spellings.
TEST(Shard, AssignmentIsPinnedAndIgnoresAsciiCase) {
  struct Case {
    const char* name;
    int of3, of7, of100;
  };
  for (const Case& c : {Case{"IMG_0001.JPG", 1, 4, 68}, Case{"img_0001.jpg", 1, 4, 68}, Case{"DSC04711.jpg", 3, 1, 86},
                        Case{"Urlaub ä.png", 2, 2, 73}, Case{"a.jpg", 3, 7, 38}}) {
    EXPECT_EQ(ShardOfName(c.name, 3), c.of3) << c.name;
    EXPECT_EQ(ShardOfName(c.name, 7), c.of7) << c.name;
    EXPECT_EQ(ShardOfName(c.name, 100), c.of100) << c.name;
    EXPECT_EQ(ShardOfName(c.name, 1), 1);
  }
}

TEST(Shard, ParsesKOfNAndRefusesTheRest) {
  EXPECT_EQ(ParseShard("2/3").Index, 2);
  EXPECT_EQ(ParseShard("2/3").Count, 3);
  EXPECT_EQ(ParseShard("1/1").Count, 1);
  for (const char* bad : {"0/3", "4/3", "3", "1/0", "-1/3", "a/b", "1/3x", "/3", "1/", "1/100001", ""})
    EXPECT_THROW(ParseShard(bad), std::invalid_argument) << bad;
}

// All filter files of one picture go to one shard, whatever their own names, so that two
// machines never load, save or move the same picture.
TEST(Shard, FilterFilesOfOnePictureShareTheirShard) {
  TempDir dir;
  std::map<int, int> perShard;
  for (int i = 0; i < 12; ++i) {
    const std::string n = "P" + std::to_string(i);
    WritePicture(dir / (n + ".jpg"));
    WriteKvf(dir / (n + "_todo.kvf"), dir / (n + ".jpg"));
    WriteKvf(dir / (n + ".kvf"), dir / (n + ".jpg"));
    WriteKvf(dir / ("anders" + std::to_string(i) + ".kvf"), dir / (n + ".jpg"));
    const int shard = ShardOfName(n + ".jpg", 4);
    ++perShard[shard];
    for (const std::string& kvf : {n + "_todo.kvf", n + ".kvf", "anders" + std::to_string(i) + ".kvf"})
      EXPECT_EQ(ShardOfFilterFile(dir / kvf, 4), shard) << kvf;
  }
  EXPECT_GT(perShard.size(), 1u);
  // A damaged file still has exactly one shard (its own name's), and a vanished one none.
  test::WriteBytes(dir / "kaputt.kvf", {0xff, 0x00, 0x5b});
  EXPECT_EQ(ShardOfFilterFile(dir / "kaputt.kvf", 4), ShardOfName("kaputt.kvf", 4));
  EXPECT_EQ(ShardOfFilterFile(dir / "weg.kvf", 4), 0);

  // Mode 2 lists every filter file: the jobs of the four shards are disjoint and complete.
  std::multiset<std::string> all;
  for (int k = 1; k <= 4; ++k) {
    TBatchOptions o;
    o.SourceFolder = dir.Path().string();
    o.Mode = 2;
    o.Shard = {k, 4};
    TBatchProcessor batch(o);
    batch.BuildJobs();
    all.insert(batch.Jobs().begin(), batch.Jobs().end());
  }
  EXPECT_EQ(all.size(), 12u * 3 + 1);
  for (const auto& name : all) EXPECT_EQ(all.count(name), 1u) << name;
}

// Three copies of the command line started together on one folder, as a cluster runner does.
TEST(Shard, ThreeShardsAtOnceProcessEveryPictureExactlyOnce) {
  TempDir dir;
  const int count = 30;
  for (int i = 1; i <= count; ++i) {
    const std::string n = "Bild" + std::to_string(i);
    WritePicture(dir / (n + ".jpg"));
    WriteKvf(dir / (n + "_todo.kvf"), dir / (n + ".jpg"));
  }
  std::vector<pid_t> children;
  for (int k = 1; k <= 3; ++k) {
    const fs::path log = dir / ("log" + std::to_string(k) + ".txt");
    const std::string shard = std::to_string(k) + "/3";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out, 1);
      ::dup2(out, 2);
      ::execl(KV_CLI_PATH, KV_CLI_PATH, "batch", dir.Path().c_str(), "--jobs", "2", "--shard", shard.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  std::map<std::string, int> done;
  int summed = 0;
  for (int k = 1; k <= 3; ++k) {
    std::istringstream log(test::Slurp(dir / ("log" + std::to_string(k) + ".txt")));
    int jobs = 0;
    for (std::string line; std::getline(log, line);) {
      const auto colon = line.find("_todo.kvf: ");
      if (colon != std::string::npos) {
        ++jobs;
        EXPECT_EQ(line.substr(colon + 11, 3), "OK ") << line;
        ++done[line.substr(0, colon)];
      }
      int ok = 0, total = 0;
      if (std::sscanf(line.c_str(), "%d von %d Bilder erfolgreich", &ok, &total) == 2) summed += total;
    }
    EXPECT_GT(jobs, 0) << "shard " << k << " had nothing to do";
  }
  EXPECT_EQ(summed, count);
  ASSERT_EQ(done.size(), static_cast<size_t>(count));
  for (int i = 1; i <= count; ++i) {
    const std::string n = "Bild" + std::to_string(i);
    EXPECT_EQ(done[n], 1) << n;
    EXPECT_TRUE(fs::exists(dir / (n + "_kv.jpg"))) << n;
    EXPECT_FALSE(fs::exists(dir / (n + "_todo.kvf"))) << n;
    EXPECT_EQ(IniFile::Load(dir / (n + ".kvf")).Read("Info", "SavedJPEG"), n + "_kv.jpg");
  }

  // Nothing is left for any shard, and a wrong shard is refused before anything is done.
  const auto again = test::RunCli(dir.Path(), "batch " + dir.Path().string() + " --shard 2/3");
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_NE(again.out.find("0 von 0 Bilder"), std::string::npos) << again.out;
  const auto wrong = test::RunCli(dir.Path(), "batch " + dir.Path().string() + " --shard 4/3");
  EXPECT_EQ(wrong.exitCode, 2);
  EXPECT_NE(wrong.err.find("--shard"), std::string::npos) << wrong.err;
}

// Another machine's save in progress may look old to this machine's clock: with shards, only a
// temporary file older than an hour counts as left behind.
TEST(Shard, TemporaryFilesOfOtherMachinesAreLeftAlone) {
  TempDir dir;
  const fs::path temporary = dir / ".Bild_kv.jpg.a1b2c3";
  test::WriteBytes(temporary, {1, 2, 3});
  fs::last_write_time(temporary, fs::file_time_type::clock::now() - std::chrono::minutes(30));
  EXPECT_EQ(test::RunCli(dir.Path(), "batch " + dir.Path().string() + " --shard 1/2").exitCode, 0);
  EXPECT_TRUE(fs::exists(temporary));
  fs::last_write_time(temporary, fs::file_time_type::clock::now() - std::chrono::minutes(61));
  EXPECT_EQ(test::RunCli(dir.Path(), "batch " + dir.Path().string() + " --shard 1/2").exitCode, 0);
  EXPECT_FALSE(fs::exists(temporary));
  test::WriteBytes(temporary, {1, 2, 3});
  fs::last_write_time(temporary, fs::file_time_type::clock::now() - std::chrono::minutes(30));
  EXPECT_EQ(test::RunCli(dir.Path(), "batch " + dir.Path().string()).exitCode, 0);
  EXPECT_FALSE(fs::exists(temporary));
}

}  // namespace
}  // namespace kv
