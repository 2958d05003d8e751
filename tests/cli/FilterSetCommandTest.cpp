// Runs the real kelvano-cli binary.
#include <gtest/gtest.h>

#include "../common/CliRun.h"
#include "../files/Fixtures.h"
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

using Result = kv::test::CliResult;
using kv::test::Slurp;

class CliTest : public ::testing::Test {
 protected:
  // Writes in binary mode so that "\r\n" line ends reach the file byte for byte, and returns the
  // full path to put on the command line.
  fs::path Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return dir_ / name;
  }

  Result Run(const std::string& args) { return kv::test::RunCli(dir_, args); }

  kv::test::TempDir tmp_;
  // A reference bound while the fixture is constructed, so tmp_ must stay declared before dir_; in
  // the other order the reference would be taken from a TempDir that does not exist yet.
  const fs::path& dir_ = tmp_.Path();
};

// The input uses another key case (lastaperture), CRLF line ends and a comma decimal; the expected
// output has the canonical key spelling, LF line ends and 1.5 with a point, and adds Complete=true
// and RegionInvert=false ahead of the keys that were read.
TEST_F(CliTest, PrintsTheWrittenFormOfTheSettingsSection) {
  const auto kvf = Write("bild.kvf",
                         "[Settings]\r\nlastaperture=8\r\nLastYCbCr=true\r\nLastFrameExtendRatio=1,5\r\n");
  const Result r = Run(kvf.string());
  // Exit code 2 marks wrong use of the command line, unlike 1, which the other tests expect for a
  // file that cannot be read.
  EXPECT_EQ(r.exitCode, 2) << "a file alone is not a command";
  const Result ok = Run("filterset " + kvf.string());
  EXPECT_EQ(ok.exitCode, 0) << ok.err;
  EXPECT_EQ(ok.err, "");
  EXPECT_EQ(ok.out,
            "[Settings]\nComplete=true\nRegionInvert=false\nLastAperture=8\nLastYCbCr=true\n"
            "LastFrameExtendRatio=1.5\n");
}

TEST_F(CliTest, NamedSectionCarriesItsName) {
  const auto kvp = Write("p.kvp",
                         "[Preset1]\nName=Warm\nComplete=false\nLastRed=10\n[Preset2]\nLastRed=3\n");
  const Result r = Run("filterset " + kvp.string() + " --section Preset1");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "[Preset1]\nName=Warm\nComplete=false\nRegionInvert=false\nLastRed=10\n");
  // Preset2 has no Name key, so its written form must not invent one.
  const Result unnamed = Run("filterset " + kvp.string() + " --section Preset2");
  EXPECT_EQ(unnamed.out.find("Name="), std::string::npos);
}

TEST_F(CliTest, ErrorsGiveOneLineOnStandardErrorAndNothingElse) {
  const auto bad = Write("bad.kvf", "[Settings]\nLastMids=viel\n");
  const auto good = Write("good.kvf", "[Settings]\nLastMids=100\n");
  struct Case { std::string args; std::string expectInError; };
  // One case each for a value that is not a number, a missing file, a section the file lacks and a
  // folder given as the file; each error must name what failed.
  const Case cases[] = {
      {"filterset " + bad.string(), "LastMids"},
      {"filterset " + (dir_ / "fehlt.kvf").string(), "fehlt.kvf"},
      {"filterset " + good.string() + " --section Preset9", "Preset9"},
      {"filterset " + dir_.string(), dir_.filename().string()},
  };
  for (const auto& c : cases) {
    const Result r = Run(c.args);
    EXPECT_EQ(r.exitCode, 1) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_NE(r.err.find(c.expectInError), std::string::npos) << r.err;
    // Exactly one newline, so the error is a single line.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  // Besides the key, the error for the bad value also quotes the value itself.
  EXPECT_NE(Run("filterset " + bad.string()).err.find("viel"), std::string::npos);
}

TEST_F(CliTest, HelpDescribesEveryOption) {
  const Result overview = Run("--help");
  EXPECT_EQ(overview.exitCode, 0);
  EXPECT_NE(overview.out.find("filterset"), std::string::npos);
  const Result help = Run("filterset --help");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("--section"), std::string::npos);
  // A missing file argument, an unknown option and an unknown command all count as wrong use (2),
  // while both help texts exit with 0.
  EXPECT_EQ(Run("filterset").exitCode, 2);
  EXPECT_EQ(Run("filterset --bogus x").exitCode, 2);
  EXPECT_EQ(Run("nosuchcommand").exitCode, 2);
}

}  // namespace
