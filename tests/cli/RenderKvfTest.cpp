// kelvano-cli render --kvf replays the filter file's change list before the filters.
#include <gtest/gtest.h>

#include "../common/CliRun.h"
#include "../common/Corpus.h"
#include "../files/Fixtures.h"
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "files/JpegCodec.h"
#include "files/PngCodec.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

using test::Slurp;

using test::Quadrants;

// The index from test::QuadrantAt picks a letter from "RGBW", so a failed check shows a colour
// letter instead of a number.
char Quadrant(const Bitmap& b, int x, int y) { return "RGBW"[test::QuadrantAt(b, x, y)]; }

class RenderKvfTest : public ::testing::Test {
 protected:
  using Result = test::CliResult;
  Result Run(const std::string& args) { return test::RunCli(dir_, args); }
  std::string WriteText(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }
  std::string Png(const std::string& name, const Bitmap& b) {
    const Bytes bytes = EncodePng(b, {});
    std::ofstream(dir_ / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<std::streamsize>(bytes.size()));
    return (dir_ / name).string();
  }
  Bitmap ReadPng(const std::string& name) {
    const std::string s = Slurp(dir_ / name);
    return DecodePng(Bytes(s.begin(), s.end())).picture;
  }

  test::TempDir tmp_;
  const fs::path& dir_ = tmp_.Path();
};

TEST_F(RenderKvfTest, ResizeCutTurnAndMirrorGiveSizeAndOrientation) {
  // Quadrants(80, 60) is red top-left, green top-right, blue bottom-left and white bottom-right,
  // as the comments in this file describe.
  const std::string in = Png("bild.png", Quadrants(80, 60));
  // Halve to 40 x 30, keep the left 30 columns (red over blue, a green/white strip on the
  // right), turn clockwise (blue top-left), mirror left-right.
  const std::string kvf = WriteText("bild.kvf",
                                    "[Info]\nRelatedJPEG=bild.png\n[Settings]\n[FormChanges]\nFormChangesCount=4\n"
                                    "RelatedWidth=80\nRelatedHeight=60\n"
                                    "[FormChange0]\nChangeType=1\nLength=40\nWidth=30\nProportional=true\nDpi=150\n"
                                    "[FormChange1]\nChangeType=2\nTop=0\nLeft=0\nRight=30\nBottom=30\n"
                                    "[FormChange2]\nChangeType=4\nDirection=true\n"
                                    "[FormChange3]\nChangeType=5\nDirection=true\n");
  const Result r = Run("render " + in + " -o " + (dir_ / "out.png").string() + " --kvf " + kvf);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Bitmap out = ReadPng("out.png");
  // After halving, the colour boundary is at x = 20, so the cut keeps 20 red/blue columns and a
  // strip of 10 green/white columns (20 to 29); the turn moves the strip to rows 20 to 29, where
  // the probes at y = 27 fall.
  ASSERT_EQ(out.Width(), 30);
  ASSERT_EQ(out.Height(), 30);
  // After the turn: blue top-left, red top-right, the green/white strip along the bottom rows
  // (white left, green right). The mirror swaps left and right.
  EXPECT_EQ(Quadrant(out, 3, 3), 'R');
  EXPECT_EQ(Quadrant(out, 26, 3), 'B');
  EXPECT_EQ(Quadrant(out, 3, 27), 'G');
  EXPECT_EQ(Quadrant(out, 26, 27), 'W');
}

TEST_F(RenderKvfTest, RealPhotographGetsTheSizeOrientationAndDpiOfItsChangeList) {
  // Fails the test instead of skipping it when the photographs were not fetched.
  REQUIRE_CORPUS();
  const fs::path photo = kv::test::CorpusFile("photo-18mp-elephants-exif-xmp.jpg");
  // 5640 x 3172 -> 1600 x 900 -> cut 1000 x 800 -> turned 800 x 1000 -> mirrored.
  const std::string kvf = WriteText("photo.kvf",
                                    "[Settings]\n[FormChanges]\nFormChangesCount=4\nRelatedWidth=5640\nRelatedHeight=3172\n"
                                    "[FormChange0]\nChangeType=1\nLength=1600\nDpi=200\n"
                                    "[FormChange1]\nChangeType=2\nTop=100\nLeft=200\nRight=1200\nBottom=900\n"
                                    "[FormChange2]\nChangeType=4\nDirection=false\n"
                                    "[FormChange3]\nChangeType=5\nDirection=true\n");
  const std::string out = (dir_ / "out.jpg").string();
  const Result r = Run("render " + photo.string() + " -o " + out + " --kvf " + kvf);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string bytes = Slurp(out);
  // Only the header is read, which is enough to check the size of the output without decoding it.
  const JpegHeader header = ReadJpegHeader(Bytes(bytes.begin(), bytes.end()));
  EXPECT_EQ(header.width, 800);
  EXPECT_EQ(header.height, 1000);
  const Result info = Run("info " + out);
  // Dpi=200 from the resize change must reach the saved file.
  EXPECT_NE(info.out.find("Auflösung: 200 x 200 dpi"), std::string::npos) << info.out;
  // The same list for a picture of another size is refused because of its cut.
  const std::string small = Png("small.png", Quadrants(564, 317));
  EXPECT_EQ(Run("render " + small + " -o " + (dir_ / "small.jpg").string() + " --kvf " + kvf).exitCode, 1);
}

TEST_F(RenderKvfTest, ListsThatCannotBeReplayedAreRefusedWithoutOutput) {
  const std::string in = Png("bild.png", Quadrants(80, 60));
  const std::string out = (dir_ / "out.png").string();
  struct Case {
    std::string kvf;
    const char* expected;
  };
  // One list each: a cut recorded for a 60 x 80 picture, an unknown change type, a gradient
  // pointing to a missing preset, a side length of zero, sections that repeat with a PresetCount
  // that is not a number, and an empty file.
  const Case cases[] = {
      {WriteText("cut.kvf", "[Settings]\n[FormChanges]\nFormChangesCount=1\nRelatedWidth=60\nRelatedHeight=80\n"
                            "[FormChange0]\nChangeType=2\nRight=10\nBottom=10\n"),
       "passen wegen des Beschnitts nicht"},
      {WriteText("unknown.kvf", "[Settings]\n[FormChanges]\nFormChangesCount=1\n[FormChange0]\nChangeType=77\n"),
       "unbekannter Änderungsart 77"},
      {WriteText("gradient.kvf", "[Settings]\n[FormChanges]\nFormChangesCount=1\n[FormChange0]\nChangeType=12\nNr=3\n"),
       "\"Verlauf\" verweist auf das Preset 3"},
      {WriteText("zero.kvf", "[Settings]\n[FormChanges]\nFormChangesCount=1\n[FormChange0]\nChangeType=1\nLength=0\n"),
       "ungültige Seitenlänge"},
      {WriteText("broken.kvf", "[Settings]\n[FormChanges]\nFormChangesCount=1\n[FormChange0]\nChangeType=4\n"
                               "[FormChange0]\nDirection=true\n[FormChanges]\nPresetCount=x\n"),
       "PresetCount"},
      {WriteText("empty.kvf", ""), "keine Filter-Datei"},
  };
  for (const Case& c : cases) {
    const Result r = Run("render " + in + " -o " + out + " --kvf " + c.kvf);
    EXPECT_EQ(r.exitCode, 1) << c.kvf;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
    // A refused list must leave no output file behind.
    EXPECT_FALSE(fs::exists(out)) << c.kvf;
  }
}

TEST_F(RenderKvfTest, ProbeCoordinatesFollowTheChanges) {
  const std::string in = Png("bild.png", Quadrants(80, 60));
  const std::string kvf = WriteText("turn.kvf", "[Settings]\n[FormChanges]\nFormChangesCount=1\n"
                                                "[FormChange0]\nChangeType=4\nDirection=false\n");
  // Counter-clockwise: the picture is 60 x 80; the right column (green over white) becomes the top
  // row, the left one (red over blue) the bottom row.
  struct Probe {
    int x, y;
    int r, g, b;
  };
  // A counter-clockwise turn puts the old top-right corner at the top-left, so the top row is
  // green then white and the bottom row is red then blue; PNG is lossless, so the values are
  // compared exactly.
  for (const Probe p : {Probe{10, 10, 20, 230, 20}, Probe{50, 10, 240, 240, 240}, Probe{10, 75, 230, 20, 20},
                        Probe{50, 75, 20, 20, 230}}) {
    SCOPED_TRACE(std::to_string(p.x) + ", " + std::to_string(p.y));
    const Result r = Run("probe " + in + " " + std::to_string(p.x) + " " + std::to_string(p.y) + " --kvf " + kvf +
                         " --stage 0");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Starts at -1, so output that cannot be parsed fails the comparison.
    double red = -1, green = -1, blue = -1;
    std::istringstream(r.out) >> red >> green >> blue;
    EXPECT_EQ(red, p.r);
    EXPECT_EQ(green, p.g);
    EXPECT_EQ(blue, p.b);
  }
  // Outside the turned picture (it is 60 wide now).
  const Result outside = Run("probe " + in + " 75 10 --kvf " + kvf + " --stage 0");
  EXPECT_EQ(outside.exitCode, 1);
  EXPECT_FALSE(outside.err.empty());
}

}  // namespace
}  // namespace kv
