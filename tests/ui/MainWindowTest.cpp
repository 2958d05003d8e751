// The main window under the offscreen platform, driven as a user would: open, move a slider,
// "Speichern / nächste Datei".
#include "ui/main/MainWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <memory>

#include "../files/Fixtures.h"
#include "WaitUntil.h"
#include "files/Clipboard.h"
#include "ui/main/MouseTrackBar.h"

namespace {

using namespace kv;
using kv::test::WaitUntil;

// Fixture shared by the main window tests: one QApplication for the whole suite, plus a fresh
// temporary folder per test for the pictures it writes.
class MainWindowTest : public ::testing::Test {
 protected:
  // The argument count and vector are static because QApplication keeps references to them for as
  // long as it lives, so they must outlive this call.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  // Destroying the application after the last test lets another suite in the same run create its
  // own.
  static void TearDownTestSuite() { app_.reset(); }

  // Finds an action by its visible text among all of the window's descendants and returns the
  // first match, or nullptr when no text matches; callers assert on the result before using it.
  static QAction* Action(QWidget& window, const QString& text) {
    for (QAction* a : window.findChildren<QAction*>())
      if (a->text() == text) return a;
    return nullptr;
  }

  static inline std::unique_ptr<QApplication> app_;
  test::TempDir dir;
};

TEST_F(MainWindowTest, OpensTitledKelvano) {
  ui::MainWindow window;
  window.show();
  QApplication::processEvents();
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Kelvano"));
  // Without a picture the window offers opening, and no save.
  QAction* open = Action(window, QStringLiteral("Öffnen..."));
  ASSERT_NE(open, nullptr);
  EXPECT_TRUE(open->isEnabled());
  for (const QString& save : {QStringLiteral("Speichern"), QStringLiteral("Speichern / nächste Datei")}) {
    QAction* action = Action(window, save);
    ASSERT_NE(action, nullptr) << save.toStdString();
    EXPECT_FALSE(action->isEnabled()) << save.toStdString();
  }
}

TEST_F(MainWindowTest, BrightenSaveAndStepOn) {
  Bitmap grey(320, 200);
  grey.Fill(90, 90, 90);
  for (const char* name : {"a.jpg", "b.jpg"}) test::WriteBytes(dir / name, test::JpegOf(grey));
  ui::MainWindow window;
  window.answerQuestion = [](const QString&) { return true; };
  window.resize(1100, 750);
  window.show();
  QApplication::processEvents();
  ASSERT_TRUE(window.OpenPath(QString::fromStdString((dir / "a.jpg").string())));
  EXPECT_EQ(window.FilterText(), QStringLiteral("Filter: Aus"));

  ui::TMouseTrackBar* exposure = window.Slider(QStringLiteral("Aufhellen"));
  ASSERT_NE(exposure, nullptr);
  const int rendersBefore = window.Document().Renders;
  // The slider keeps tenths: a value of 8 sets Aperture to 0.8 while the render count stays
  // unchanged until the release below.
  exposure->setValue(8);  // dragging: no render yet
  EXPECT_EQ(window.Document().Renders, rendersBefore);
  EXPECT_DOUBLE_EQ(window.Document().Params().Aperture, 0.8);
  emit exposure->released();
  EXPECT_EQ(window.Document().Renders, rendersBefore + 1);
  EXPECT_EQ(window.FilterText(), QStringLiteral("Filter: individuell"));

  QAction* saveNext = Action(window, QStringLiteral("Speichern / nächste Datei"));
  ASSERT_NE(saveNext, nullptr);
  // Stepping on happens at once while the save still runs on its own thread, so the next line
  // already sees b.jpg.
  saveNext->trigger();
  EXPECT_EQ(window.Document().CurrentFile().filename(), "b.jpg");
  // The save thread hands its result to the window's event loop.
  WaitUntil([&] { return !window.Document().SaveRunning() && window.StatusText(1).contains(QStringLiteral("gespeichert")); });
  ASSERT_TRUE(std::filesystem::exists(dir / "a_kv.jpg"));
  TMyJpegImageEx saved(dir / "a_kv.jpg");
  saved.Load();
  // The grey source has 90 in every channel; a green value above 110 shows the brightening reached
  // the saved file.
  EXPECT_GT(saved.GetOriginal().Pixel(100, 100).g, 110);
  EXPECT_NE(window.StatusText(1).indexOf(QStringLiteral("gespeichert")), -1);
  EXPECT_EQ(window.FilterText(), QStringLiteral("Filter: Aus")) << "the next picture starts reset";

  // A double click on the slider resets it and renders.
  exposure->setValue(5);
  emit exposure->doubleClicked();
  EXPECT_EQ(exposure->value(), 0);
  EXPECT_DOUBLE_EQ(window.Document().Params().Aperture, 0.0);

  // Screenshots are written only when KV_SCREENSHOTS names a folder; otherwise the test saves
  // nothing.
  if (const char* shots = std::getenv("KV_SCREENSHOTS")) window.grab().save(QString(shots) + "/main-window.png");
}

// A camera picture saved through the menu: "Speichern" and "Speichern / nächste Datei" keep its
// metadata, upright, with the new size and thumbnail.
TEST_F(MainWindowTest, SaveCommandsKeepTheCameraMetadata) {
  test::CameraJpeg(dir, "kamera.jpg");
  test::WriteBytes(dir / "zweites.jpg", test::JpegOf(test::Quadrants(64, 48)));
  ui::MainWindow window;
  window.answerQuestion = [](const QString&) { return true; };
  window.resize(1100, 750);
  window.show();
  QApplication::processEvents();
  // Both save commands run against the same picture, and the earlier output is removed before each
  // pass so the existence check proves this pass wrote it.
  for (const char* command : {"file.save", "file.saveNext"}) {
    SCOPED_TRACE(command);
    std::filesystem::remove(dir / "kamera_kv.jpg");
    ASSERT_TRUE(window.OpenPath(QString::fromStdString((dir / "kamera.jpg").string())));
    window.Commands().Action(command)->trigger();
    WaitUntil([&] { return !window.Document().SaveRunning() && window.StatusText(1).contains(QStringLiteral("gespeichert")); });
    ASSERT_TRUE(std::filesystem::exists(dir / "kamera_kv.jpg"));
    test::ExpectMetadataKept(dir / "kamera.jpg", dir / "kamera_kv.jpg", 48, 80);
  }
  // Only the second pass steps on, so the last picture open is the next file in the folder.
  EXPECT_EQ(window.Document().CurrentFile().filename(), "zweites.jpg");
}

TEST_F(MainWindowTest, CopyAndPasteKeepPictureAndResolution) {
  Bitmap picture(200, 120);
  picture.Fill(60, 120, 180);
  test::WriteBytes(dir / "a.jpg", test::JpegOf(picture));
  ui::MainWindow window;
  window.answerQuestion = [](const QString&) { return true; };
  ASSERT_TRUE(window.OpenPath(QString::fromStdString((dir / "a.jpg").string())));
  // Aperture is set directly without a render; the copied pixel being brighter than the source's
  // green of 120 shows copying applies the current filters.
  window.Document().Params().Aperture = 1.0;
  window.Document().Picture->Related.SetDpi(300, 300);
  ASSERT_TRUE(window.Document().CopyToClipboard());
  ASSERT_TRUE(ClipboardHasPicture());
  const auto copied = ReadClipboardPicture();
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->picture.Width(), 200);
  EXPECT_GT(copied->picture.Pixel(50, 50).g, 130) << "the processed picture is copied";
  // 300 dots per inch divided by 0.0254 metres per inch gives about 11811.02, stored as 11811
  // pixels per metre.
  EXPECT_EQ(copied->xPixelsPerMetre, 11811);  // 300 dpi

  ASSERT_TRUE(window.Document().PasteAsNewPicture());
  EXPECT_TRUE(window.Document().NoOriginal);
  EXPECT_EQ(window.Document().OrigBitmap2.Width(), 200);
  EXPECT_EQ(window.Document().Picture->Related.DpiX(), 300);
  // A pasted picture has no original on disk, so saving beside it must fail.
  EXPECT_FALSE(window.Document().Save(SaveCommand::Save)) << "no file to save beside";
  EXPECT_EQ(window.Document().Params().Aperture, 0.0) << "a new picture starts reset";
}

// One bad value in the settings file: the user is asked, and on yes the damaged file is kept
// aside and the settings of this session are written when the window closes; on no the damaged
// file stays untouched.
TEST_F(MainWindowTest, DamagedSettingsAreResetOnYesAndWrittenAgain) {
  // Each answer gets its own program and data folders, so the "no" pass leaves nothing behind for
  // the "yes" pass.
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "yes" : "no");
    const SettingsLocation where{dir / (yes ? "prog-yes" : "prog-no"), dir / (yes ? "data-yes" : "data-no")};
    std::filesystem::create_directories(where.ProgramFolder);
    std::filesystem::create_directories(where.AppDataFolder);
    const auto ini = where.AppDataFolder / "Kelvo.ini";
    // The value of JPEGCompression is not a number, which is the one bad entry the reader must
    // report.
    test::WriteBytes(ini, Bytes{'[', 'S', 'e', 't', 't', 'i', 'n', 'g', 's', ']', '\n', 'J', 'P', 'E', 'G', 'C', 'o', 'm',
                                'p', 'r', 'e', 's', 's', 'i', 'o', 'n', '=', 'x', '\n'});
    // The damaged bytes are kept to compare against the file kept aside, or against the untouched
    // file.
    const Bytes damaged = test::ReadBytes(ini);
    TSettingsFile file(where);
    int questions = 0;
    {
      ui::MainWindow window(&file);
      window.answerQuestion = [&](const QString& q) {
        // Only the question about the ini file is counted; any other question is simply answered
        // with the same choice.
        if (q.startsWith(QStringLiteral("Beim Lesen der ini-Datei"))) ++questions;
        return yes;
      };
      QApplication::processEvents();
      window.Document().SaveOptions.JPEGCompression = 80;  // an option changed in this session
      window.close();
    }
    EXPECT_EQ(questions, 1);
    if (yes) {
      // On yes the damaged file is kept aside byte for byte as Kelvo_error1.ini.
      EXPECT_EQ(test::ReadBytes(where.AppDataFolder / "Kelvo_error1.ini"), damaged);
      TSettings read;
      TSettingsFile again(where);
      // Reading again must find no damage and the value 80 set during the session, which shows the
      // settings were written anew.
      EXPECT_FALSE(again.Read(read).Damaged);
      EXPECT_EQ(read.Save.JPEGCompression, 80);
    } else {
      EXPECT_EQ(test::ReadBytes(ini), damaged) << "never overwritten without the user's word";
    }
  }
}

}  // namespace
