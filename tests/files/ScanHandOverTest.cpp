// The file the scanner helper names is taken only from the runtime folder, only when it is the
// helper's private plain file, and is removed once read.
#include "files/ScanHandOver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/BmpCodec.h"
#include "Fixtures.h"

namespace {

using namespace kv;
namespace fs = std::filesystem;

class ScanHandOverTest : public ::testing::Test {
 protected:
  // Each test gets a runtime folder, and another folder outside it, in its own temporary
  // directory.
  void SetUp() override {
    fs::create_directories(runtime);
    fs::create_directories(elsewhere);
  }

  // A scan as the helper writes it: 24-bit, with pixels per metre, mode 0600.
  fs::path WriteScan(const fs::path& folder, const std::string& name, mode_t mode = 0600) {
    // The two differing resolutions let the test tell the axes apart.
    Bitmap picture = test::Quadrants(40, 30);
    BmpEncodeOptions options;
    options.xPixelsPerMetre = 11811;
    options.yPixelsPerMetre = 5906;
    const fs::path path = folder / name;
    test::WriteBytes(path, EncodeBmp(picture, options));
    ::chmod(path.c_str(), mode);
    return path;
  }

  test::TempDir dir;
  // Built after dir, since members are built in declaration order and these paths depend on it.
  fs::path runtime = dir / "run", elsewhere = dir / "other";
};

TEST_F(ScanHandOverTest, TakesTheNamedScanWithItsResolutionAndRemovesIt) {
  // The name follows the helper's pattern: "kvTwain-" followed by letters and digits.
  const fs::path file = WriteScan(runtime, "kvTwain-a1B2c3.bmp");
  // A driver may have written to standard output before: the last line names the file.
  const ScanHandOverResult result = TakeHandedOverScan("backend noise\n" + file.string() + "\n", runtime);
  ASSERT_TRUE(result.scan) << result.error;
  EXPECT_EQ(result.scan->picture.Width(), 40);
  EXPECT_EQ(result.scan->picture.Height(), 30);
  EXPECT_EQ(test::QuadrantAt(result.scan->picture, 35, 25), 3);
  EXPECT_EQ(result.scan->xPixelsPerMetre, 11811);
  EXPECT_EQ(result.scan->yPixelsPerMetre, 5906);
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(ScanHandOverTest, NothingNamedIsNoScanAndNoMessage) {
  // Empty output and lines holding only line ends name nothing, giving no scan and no error.
  for (const char* output : {"", "\n", "\r\n\n"}) {
    const ScanHandOverResult result = TakeHandedOverScan(output, runtime);
    EXPECT_FALSE(result.scan);
    EXPECT_TRUE(result.error.empty());
  }
}

TEST_F(ScanHandOverTest, RefusesAndKeepsFilesThatAreNotTheHelpersOwn) {
  const fs::path target = WriteScan(elsewhere, "kvTwain-link.bmp");
  fs::create_symlink(target, runtime / "kvTwain-sym.bmp");
  ::mkfifo((runtime / "kvTwain-fifo.bmp").c_str(), 0600);
  // Building this array writes the files its cases name, so they exist before the loop; the link
  // and the pipe are made just above.
  const struct {
    const char* what;
    fs::path named;
    uid_t owner;
  } cases[] = {
      {"outside the runtime folder", WriteScan(elsewhere, "kvTwain-out.bmp"), ::geteuid()},
      {"climbing out of it", runtime / ".." / "other" / "kvTwain-out.bmp", ::geteuid()},
      {"relative", fs::path("run") / "kvTwain-rel.bmp", ::geteuid()},
      {"not the helper's name", WriteScan(runtime, "Urlaub.bmp"), ::geteuid()},
      {"other characters in the name", WriteScan(runtime, "kvTwain-x.y.bmp"), ::geteuid()},
      {"a link to another file", runtime / "kvTwain-sym.bmp", ::geteuid()},
      {"a pipe", runtime / "kvTwain-fifo.bmp", ::geteuid()},
      {"readable by others", WriteScan(runtime, "kvTwain-open.bmp", 0644), ::geteuid()},
      {"another user's", WriteScan(runtime, "kvTwain-theirs.bmp"), ::geteuid() + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The third argument is the owner the file must have; geteuid()+1 makes the caller's own file
    // count as another user's.
    const ScanHandOverResult result = TakeHandedOverScan(c.named.string() + "\n", runtime, c.owner);
    EXPECT_FALSE(result.scan);
    // Each refusal names the path it was given.
    EXPECT_NE(result.error.find(c.named.string()), std::string::npos) << result.error;
  }
  // Nothing that was refused has gone.
  for (const char* name : {"kvTwain-open.bmp", "kvTwain-theirs.bmp", "Urlaub.bmp", "kvTwain-x.y.bmp"})
    EXPECT_TRUE(fs::exists(runtime / name)) << name;
  EXPECT_TRUE(fs::exists(elsewhere / "kvTwain-out.bmp"));
  EXPECT_TRUE(fs::exists(target));
  EXPECT_TRUE(fs::is_symlink(runtime / "kvTwain-sym.bmp"));
}

TEST_F(ScanHandOverTest, ADamagedScanIsReportedAndRemoved) {
  const fs::path file = WriteScan(runtime, "kvTwain-cut.bmp");
  // 200 bytes keep the start of the file but cut the rows, so reading fails as incomplete; the
  // file is removed even so.
  fs::resize_file(file, 200);  // cut in the middle of the rows
  const ScanHandOverResult result = TakeHandedOverScan(file.string(), runtime);
  EXPECT_FALSE(result.scan);
  EXPECT_NE(result.error.find(file.string()), std::string::npos);
  EXPECT_NE(result.error.find("unvollständig"), std::string::npos) << result.error;
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
