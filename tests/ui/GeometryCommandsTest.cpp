// The window's format commands: each changes the working copy as the replay of its change does,
// the undo step takes it back, and what the window saves equals the command line's render of the
// filter file it wrote.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "../common/CliRun.h"
#include "../files/Fixtures.h"
#include "engine/Process.h"
#include "files/JpegCodec.h"
#include "geometry/FormRotation.h"
#include "geometry/FormScaling.h"
#include "ui/main/MainWindow.h"
#include "ui/main/ResizePanel.h"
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

// The saved picture after a turn, a mirror and a resize (with a filter that depends on the optical centre)
// equals the command line's render of the filter file written beside it.
TEST_F(GeometryCommandsTest, SavedPictureEqualsTheCommandLineRender) {
  auto window = WindowWith(900, 600);
  TDocument& d = window->Document();
  d.Params().VignettingStrength = 60;
  d.UpdatePreview(true);
  ASSERT_TRUE(window->Commands().Trigger("geometry.rotateLeft"));
  ASSERT_TRUE(window->Commands().Trigger("geometry.mirrorVertical"));
  // ... and a reduction to two thirds through the resize panel.
  window->Commands().Trigger("tool.resize");
  QApplication::processEvents();
  auto* panel = window->findChild<ui::ResizePanel*>(QStringLiteral("resizePanel"));
  ASSERT_NE(panel, nullptr);
  panel->LongSide()->setEditText(QStringLiteral("600"));
  EXPECT_EQ(panel->ShortSide()->text(), QStringLiteral("400"));
  panel->ResizeButton()->click();
  ASSERT_EQ(d.Changes.Count(), 3);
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
  ASSERT_EQ(editor.Width(), 400);
  ASSERT_EQ(editor.Height(), 600);
  ASSERT_EQ(cli.Width(), editor.Width());
  ASSERT_EQ(cli.Height(), editor.Height());
  EXPECT_LE(WorstDifference(editor, cli), 2);
}

// --- The resize panel --------------------------------------------------------------------------

ui::ResizePanel* OpenPanel(ui::MainWindow& window) {
  if (!window.Commands().Trigger("tool.resize")) return nullptr;
  QApplication::processEvents();
  return window.findChild<ui::ResizePanel*>(QStringLiteral("resizePanel"));
}

TEST_F(GeometryCommandsTest, ResizePanelResamplesTheWorkingCopyAndOffersTheRepeat) {
  auto window = WindowWith(400, 300);
  TDocument& d = window->Document();
  EXPECT_FALSE(window->Commands().Action("tool.resizeLast")->isVisible()) << "no resize yet";
  ui::ResizePanel* panel = OpenPanel(*window);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->windowTitle(), QStringLiteral("Bild verkleinern oder vergrößern"));
  // It opens with the current sides; the test picture has no resolution, so 300 dpi is assumed.
  EXPECT_EQ(panel->LongSide()->currentText(), QStringLiteral("400"));
  EXPECT_EQ(panel->ShortSide()->text(), QStringLiteral("300"));
  EXPECT_FALSE(panel->Resolution()->isEnabled());
  EXPECT_TRUE(panel->SetDpiButton()->isVisibleTo(panel));
  EXPECT_EQ(panel->LongSide()->findText(QStringLiteral("29,7cm")), panel->LongSide()->count() - 1);
  // With the ratio kept, typing the long side writes the short one.
  panel->LongSide()->lineEdit()->selectAll();
  QTest::keyClicks(panel->LongSide()->lineEdit(), QStringLiteral("200"));
  EXPECT_EQ(panel->ShortSide()->text(), QStringLiteral("150"));
  EXPECT_EQ(panel->NewSizeText(), QStringLiteral("200 x 150"));
  panel->LongSide()->setEditText(QStringLiteral("50%"));
  EXPECT_EQ(panel->ShortSide()->text(), QStringLiteral("50%"));
  // Letters other than those of "cm" never reach the size fields.
  panel->ShortSide()->clear();
  QTest::keyClicks(panel->ShortSide(), QStringLiteral("1x5cm"));
  EXPECT_EQ(panel->ShortSide()->text(), QStringLiteral("15cm"));
  panel->ShortSide()->setText(QStringLiteral("50%"));
  panel->LongSide()->setEditText(QStringLiteral("50%"));
  QTest::keyClick(panel->ShortSide(), Qt::Key_Return);  // Enter commits
  QApplication::processEvents();
  ASSERT_EQ(d.Changes.Count(), 1);
  const auto& s = static_cast<const TFormScaling&>(d.Changes.At(0));
  EXPECT_EQ(s.Length, 200);
  EXPECT_EQ(s.Width, 150);
  EXPECT_TRUE(s.Proportional);
  EXPECT_FALSE(s.OnlyDpi);
  EXPECT_EQ(s.Dpi, 0) << "the assumed resolution is not recorded";
  EXPECT_EQ(d.OrigBitmap2.Width(), 200);
  EXPECT_EQ(d.OrigBitmap2.Height(), 150);
  ExpectReplayed(d);
  EXPECT_TRUE(window->Commands().Action("tool.resizeLast")->isVisible());

  // "Bildgröße" repeats the long side on the picture as it is now: turned, 150 x 200 -> 150 x 200.
  ASSERT_TRUE(window->Commands().Trigger("geometry.rotateRight"));
  ASSERT_TRUE(window->Commands().Trigger("changes.undo"));
  ASSERT_TRUE(window->Commands().Trigger("changes.undo"));
  ASSERT_TRUE(d.Changes.Empty());
  ASSERT_TRUE(window->Commands().Trigger("geometry.rotateRight"));
  ASSERT_TRUE(window->Commands().Trigger("tool.resizeLast"));
  ASSERT_EQ(d.Changes.Count(), 2);
  EXPECT_EQ(d.OrigBitmap2.Width(), 150);
  EXPECT_EQ(d.OrigBitmap2.Height(), 200);
  ExpectReplayed(d);
}

TEST_F(GeometryCommandsTest, ResizePanelRefusesBadInputWithItsMessages) {
  auto window = WindowWith(400, 300);
  TDocument& d = window->Document();
  ui::ResizePanel* panel = OpenPanel(*window);
  ASSERT_NE(panel, nullptr);
  panel->KeepRatio()->setChecked(false);
  struct Case {
    const char* longSide;
    const char* shortSide;
    const char* message;
  };
  const Case cases[] = {
      {"200", "", "Eine Seite enthält keinen Wert."},
      {"", "100", "Eine Seite enthält keinen Wert."},
      {"200", "9", "Eine der Eingaben ist fehlerhaft!"},  // a side of 9 pixels or less
      {"200", "%", "Eine der Eingaben ist fehlerhaft!"},
  };
  for (const Case& c : cases) {
    window->lastMessage.clear();
    panel->LongSide()->setEditText(QString::fromUtf8(c.longSide));
    panel->ShortSide()->setText(QString::fromUtf8(c.shortSide));
    panel->ResizeButton()->click();
    EXPECT_EQ(window->lastMessage, QString::fromUtf8(c.message)) << c.longSide << " / " << c.shortSide;
    EXPECT_TRUE(d.Changes.Empty());
    EXPECT_TRUE(panel->isVisible()) << "the panel stays open for a correction";
  }
  // The resolution: below 33 it is refused when left; once given it is recorded.
  panel->SetDpiButton()->click();
  EXPECT_TRUE(panel->Resolution()->isEnabled());
  EXPECT_FALSE(panel->SetDpiButton()->isVisibleTo(panel));
  window->lastMessage.clear();
  panel->Resolution()->setValue(20);
  emit panel->Resolution()->editingFinished();
  EXPECT_EQ(window->lastMessage, QStringLiteral("Der dpi-Wert darf nicht kleiner als 33 sein."));
  EXPECT_EQ(panel->Resolution()->value(), 33);
  panel->Resolution()->setValue(254);
  // "13cm" at 254 dpi is 1300 pixels; the current size exactly only records the resolution.
  panel->LongSide()->setEditText(QStringLiteral("13cm"));
  panel->ShortSide()->setText(QStringLiteral("300"));
  EXPECT_EQ(panel->NewSizeText(), QStringLiteral("1300 x 300"));
  EXPECT_EQ(panel->NewSizeCmText(), QStringLiteral("13,0cm x 3,0cm"));
  panel->LongSide()->setEditText(QStringLiteral("400"));
  panel->ResizeButton()->click();
  ASSERT_EQ(d.Changes.Count(), 1);
  const auto& s = static_cast<const TFormScaling&>(d.Changes.At(0));
  EXPECT_TRUE(s.OnlyDpi);
  EXPECT_EQ(s.Dpi, 254);
  EXPECT_EQ(d.OrigBitmap2.Width(), 400);
  EXPECT_FALSE(window->Commands().Action("tool.resizeLast")->isVisible()) << "a resolution alone is no resize";
}

}  // namespace
