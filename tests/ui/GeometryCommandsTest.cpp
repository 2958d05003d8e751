// The window's format commands: each changes the working copy as the replay of its change does,
// the undo step takes it back, and what the window saves equals the command line's render of the
// filter file it wrote.
#include <gtest/gtest.h>

#include <QApplication>

#include "../common/CliRun.h"
#include "../files/Fixtures.h"
#include "engine/Process.h"
#include "files/JpegCodec.h"
#include "geometry/FormRotation.h"
#include "ui/main/MainWindow.h"
#include "ui/main/Translations.h"

namespace {

using namespace kv;
namespace fs = std::filesystem;

// No two quarters of the picture look alike, so that a wrong turn or mirror shows.
Bitmap Asymmetric(int w, int h) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.SetPixel(x, y, static_cast<uint8_t>(30 + x * 190 / w), static_cast<uint8_t>(40 + y * 170 / h),
                 static_cast<uint8_t>((x / 16 + y / 24) % 2 ? 200 : 60));
  return b;
}

int WorstDifference(const Bitmap& a, const Bitmap& b) {
  int worst = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width() * 3; ++x) worst = std::max(worst, std::abs(a.Row(y)[x] - b.Row(y)[x]));
  return worst;
}

class GeometryCommandsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    ui::InstallGermanTranslations(*app_);
  }
  static void TearDownTestSuite() { app_.reset(); }

  std::unique_ptr<ui::MainWindow> WindowWith(int w, int h) {
    test::WriteBytes(dir / "a.jpg", test::JpegOf(Asymmetric(w, h), 95));
    auto window = std::make_unique<ui::MainWindow>(nullptr);
    window->answerQuestion = [](const QString&) { return true; };
    window->resize(1000, 700);
    window->show();
    QApplication::processEvents();
    EXPECT_TRUE(window->OpenPath(QString::fromStdString((dir / "a.jpg").string())));
    return window;
  }

  // The working copy equals a fresh replay of the change list on the original.
  static void ExpectReplayed(TDocument& d) {
    Bitmap replayed = d.Picture->GetOriginal();
    TProcess engine;
    engine.SetCentre(replayed.Width(), replayed.Height(), 1, false);
    d.Changes.Apply(replayed, engine, TPictureInfo(), false, false, DefaultFilterSet());
    ASSERT_EQ(d.OrigBitmap2.Width(), replayed.Width());
    ASSERT_EQ(d.OrigBitmap2.Height(), replayed.Height());
    EXPECT_EQ(WorstDifference(d.OrigBitmap2, replayed), 0);
  }

  static inline std::unique_ptr<QApplication> app_;
  test::TempDir dir;
};

TEST_F(GeometryCommandsTest, TurnsAndMirrorsChangeTheWorkingCopyAndUndoTakesThemBack) {
  auto window = WindowWith(300, 200);
  TDocument& d = window->Document();
  const Bitmap original = d.Picture->GetOriginal();
  const auto corner = original.Pixel(0, 0);  // top left
  struct Step {
    const char* command;
    int width, height;
    int cornerX, cornerY;  // where the original's top-left pixel is afterwards
  };
  // Each step acts on the result of the one before.
  const Step steps[] = {
      {"geometry.rotateRight", 200, 300, 199, 0},
      {"geometry.mirrorHorizontal", 200, 300, 0, 0},
      {"geometry.mirrorVertical", 200, 300, 0, 299},
      {"geometry.rotateLeft", 300, 200, 299, 199},
  };
  int count = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.command);
    ASSERT_TRUE(window->Commands().Action(s.command)->isEnabled());
    ASSERT_TRUE(window->Commands().Trigger(s.command));
    ASSERT_EQ(d.Changes.Count(), ++count);
    EXPECT_EQ(d.OrigBitmap2.Width(), s.width);
    EXPECT_EQ(d.OrigBitmap2.Height(), s.height);
    const auto moved = d.OrigBitmap2.Pixel(s.cornerX, s.cornerY);
    EXPECT_EQ(moved.r, corner.r);
    EXPECT_EQ(moved.g, corner.g);
    EXPECT_EQ(moved.b, corner.b);
    ExpectReplayed(d);
    // The preview is rebuilt in the new shape.
    EXPECT_EQ(d.OrigBitmap.Width() * s.height, d.OrigBitmap.Height() * s.width);
  }
  EXPECT_EQ(d.Changes.Describe(false), "90 Grad, Spiegelung, Spiegelung, 90 Grad");
  ASSERT_TRUE(window->Commands().Action("changes.undo")->isEnabled());
  ASSERT_TRUE(window->Commands().Trigger("changes.undo"));
  EXPECT_EQ(d.Changes.Count(), 3);
  EXPECT_EQ(d.OrigBitmap2.Width(), 200);
  ExpectReplayed(d);
  for (int i = 0; i < 3; ++i) window->Commands().Trigger("changes.undo");
  EXPECT_TRUE(d.Changes.Empty());
  EXPECT_EQ(WorstDifference(d.OrigBitmap2, original), 0);
  EXPECT_FALSE(window->Commands().Action("changes.undo")->isEnabled());
}

TEST_F(GeometryCommandsTest, WithoutAPictureTheCommandsAreOff) {
  ui::MainWindow window(nullptr);
  for (const char* c : {"geometry.rotateRight", "geometry.rotateLeft", "geometry.mirrorHorizontal",
                        "geometry.mirrorVertical"})
    EXPECT_FALSE(window.Commands().Action(c)->isEnabled()) << c;
  EXPECT_FALSE(window.Document().ApplyFormatChange(std::make_unique<TFormRotation>(true)));
}

// The saved picture after a turn and a mirror (with a filter that depends on the optical centre)
// equals the command line's render of the filter file written beside it.
TEST_F(GeometryCommandsTest, SavedPictureEqualsTheCommandLineRender) {
  auto window = WindowWith(900, 600);
  TDocument& d = window->Document();
  d.Params().VignettingStrength = 60;
  d.UpdatePreview(true);
  ASSERT_TRUE(window->Commands().Trigger("geometry.rotateLeft"));
  ASSERT_TRUE(window->Commands().Trigger("geometry.mirrorVertical"));
  ASSERT_TRUE(d.Save(SaveCommand::Save));
  d.WaitForSave();
  const fs::path saved = d.ProposedTarget();
  fs::path kvf;
  for (const auto& e : fs::directory_iterator(dir.Path()))
    if (e.path().extension() == ".kvf") kvf = e.path();
  ASSERT_FALSE(kvf.empty()) << "no filter file written";
  fs::create_directories(dir / "cli");
  const test::CliResult r = test::RunCli(dir / "cli", "render " + (dir / "a.jpg").string() + " --kvf " + kvf.string() +
                                                          " -o " + (dir / "cli" / "out.jpg").string());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Bitmap editor = DecodeJpeg(test::ReadBytes(fs::exists(saved) ? saved : dir / "a_kv.jpg")).picture;
  const Bitmap cli = DecodeJpeg(test::ReadBytes(dir / "cli" / "out.jpg")).picture;
  ASSERT_EQ(editor.Width(), 600);
  ASSERT_EQ(editor.Height(), 900);
  ASSERT_EQ(cli.Width(), editor.Width());
  ASSERT_EQ(cli.Height(), editor.Height());
  EXPECT_LE(WorstDifference(editor, cli), 2);
}

}  // namespace
