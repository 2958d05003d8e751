// The geometry tools of the main window driven as a user drives them: each change shows in the
// working copy, the change-list commands take it back, and what the window saves equals the
// command line's render of the filter file written beside it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include "../common/CliRun.h"
#include "../common/Corpus.h"
#include "../files/Fixtures.h"
#include "engine/Process.h"
#include "files/JpegCodec.h"
#include "geometry/FormInvertNegative.h"
#include "geometry/FormRotation.h"
#include "ui/main/MainWindow.h"
#include "ui/main/Translations.h"

namespace {

using namespace kv;
namespace fs = std::filesystem;

// No two quarters of the picture look alike, so that a wrong cut shows.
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

class GeometryToolsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "ui_geometry_tools_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    ui::InstallGermanTranslations(*app_);
  }
  static void TearDownTestSuite() { app_.reset(); }

  void Open(const fs::path& picture) {
    window = std::make_unique<ui::MainWindow>(nullptr);
    window->answerQuestion = [](const QString&) { return true; };
    window->resize(1000, 700);
    window->show();
    QApplication::processEvents();
    ASSERT_TRUE(window->OpenPath(QString::fromStdString(picture.string())));
    window->Document().SaveOptions.SaveFilter = true;
  }
  void OpenSynthetic(int w, int h) {
    test::WriteBytes(dir / "a.jpg", test::JpegOf(Asymmetric(w, h), 95));
    Open(dir / "a.jpg");
  }
  TDocument& Doc() { return window->Document(); }
  QString Text(const char* command) { return window->Commands().Action(command)->text(); }

  // The working copy equals a fresh replay of the change list on the original.
  void ExpectReplayed() {
    TDocument& d = Doc();
    Bitmap replayed = d.Picture->GetOriginal();
    TProcess engine;
    engine.SetCentre(replayed.Width(), replayed.Height(), 1, false);
    d.Changes.Apply(replayed, engine, TPictureInfo(), false, false, DefaultFilterSet());
    ASSERT_EQ(d.OrigBitmap2.Width(), replayed.Width());
    ASSERT_EQ(d.OrigBitmap2.Height(), replayed.Height());
    EXPECT_EQ(WorstDifference(d.OrigBitmap2, replayed), 0);
  }

  // "Speichern", then kelvano-cli renders the original with the filter file the window wrote; the
  // editor's picture is returned for further checks.
  Bitmap ExpectSavedEqualsCommandLine(const std::string& stem) {
    EXPECT_TRUE(window->Commands().Trigger("file.save"));
    Doc().WaitForSave();
    const auto saved = dir / (stem + "_kv.jpg"), kvf = dir / (stem + ".kvf");
    QElapsedTimer timer;
    timer.start();
    while (!(fs::exists(saved) && fs::exists(kvf)) && timer.elapsed() < 30000)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(fs::exists(saved) && fs::exists(kvf)) << ::testing::PrintToString(dir.Names());
    const auto original = dir / (stem + ".jpg"), cli = dir / (stem + "_cli.jpg");
    const test::CliResult r =
        test::RunCli(dir.Path(), "render " + original.string() + " -o " + cli.string() + " --kvf " + kvf.string());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const Bitmap editor = DecodeJpeg(test::ReadBytes(saved)).picture;
    const Bitmap command = DecodeJpeg(test::ReadBytes(cli)).picture;
    EXPECT_EQ(command.Width(), editor.Width());
    EXPECT_EQ(command.Height(), editor.Height());
    if (command.Width() == editor.Width() && command.Height() == editor.Height())
      EXPECT_LE(WorstDifference(editor, command), 2);
    return editor;
  }

  static inline std::unique_ptr<QApplication> app_;
  test::TempDir dir;
  std::unique_ptr<ui::MainWindow> window;
};

// --- The change-list commands ----------------------------------------------------------------------

TEST_F(GeometryToolsTest, UndoAndResetNameTheChangesTheyTakeBack) {
  OpenSynthetic(300, 200);
  EXPECT_EQ(Text("changes.undo"), QStringLiteral("Bildformat oder Werkzeug: Schritt zurück"));
  EXPECT_EQ(Text("changes.reset"), QStringLiteral("Bildformat und Werkzeug:  Zurücksetzen"));
  EXPECT_FALSE(window->Commands().Action("changes.undo")->isEnabled());
  ASSERT_TRUE(window->Commands().Trigger("geometry.rotateRight"));
  ASSERT_TRUE(window->Commands().Trigger("geometry.mirrorVertical"));
  EXPECT_EQ(Text("changes.undo"), QStringLiteral("Bildformat oder Werkzeug: Schritt zurück  (Spiegelung)"));
  EXPECT_EQ(Text("changes.reset"), QStringLiteral("Bildformat und Werkzeug:  Zurücksetzen  (90 Grad, Spiegelung)"));
  ASSERT_TRUE(window->Commands().Trigger("changes.undo"));
  EXPECT_EQ(Text("changes.undo"), QStringLiteral("Bildformat oder Werkzeug: Schritt zurück  (90 Grad)"));
  ExpectReplayed();
  ASSERT_TRUE(window->Commands().Trigger("changes.reset"));
  EXPECT_TRUE(Doc().Changes.Empty());
  EXPECT_EQ(WorstDifference(Doc().OrigBitmap2, Doc().Picture->GetOriginal()), 0);
  EXPECT_EQ(Text("changes.reset"), QStringLiteral("Bildformat und Werkzeug:  Zurücksetzen"));
  EXPECT_FALSE(window->Commands().Action("changes.reset")->isEnabled());
}

TEST_F(GeometryToolsTest, ResetAfterANegativeInversionBringsBackItsExposureAndGradation) {
  OpenSynthetic(240, 160);
  auto inversion = std::make_unique<TFormInvertNegative>();
  inversion->R = 0.2f;
  inversion->Aperture = 0.5;
  inversion->Gradation = 3.5f;
  inversion->GradLightsDamp = 0.4f;
  ASSERT_TRUE(Doc().ApplyFormatChange(std::move(inversion)));
  window->RefreshMenus();
  Doc().Params().Red = 0.3f;  // moved after the inversion
  ASSERT_TRUE(window->Commands().Trigger("changes.reset"));
  EXPECT_TRUE(Doc().Changes.Empty());
  EXPECT_EQ(Doc().Params().Aperture, 0.5);
  EXPECT_FLOAT_EQ(Doc().Params().Grad.GradationValue(), 3.5f);
  EXPECT_FLOAT_EQ(Doc().Params().Grad.LightsDamp(), 0.4f);
  EXPECT_EQ(Doc().Params().Red, 0.0f) << "the other controls are reset";
}

}  // namespace
