// Filter files of the current picture in the main window: the submenu of belonging files, the
// chooser, files dropped from outside, and what a second program start hands over.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QProcess>
#include <fstream>
#include <stdlib.h>
#include <unistd.h>
#include <memory>
#include <set>

#include "../files/Fixtures.h"
#include "files/FilterFile.h"
#include "files/SingleInstance.h"
#include "filter/FilterSetOps.h"
#include "geometry/FormRotation.h"
#include "ui/main/FilterFileChooser.h"
#include "ui/main/MainWindow.h"
#include "ui/main/MouseTrackBar.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

class MainWindowFilterFilesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) app_ = std::make_unique<QApplication>(argc, argv);
  }
  static void TearDownTestSuite() { app_.reset(); }

  void Picture(const fs::path& path, int w = 320, int h = 200) {
    Bitmap b(w, h);
    b.Fill(90, 100, 110);
    test::WriteBytes(path, test::JpegOf(b));
  }
  // A filter file for `picture` with brightening `aperture` (the engine's value); `turned` adds a
  // quarter turn.
  void FilterFile(const fs::path& kvf, const fs::path& picture, double aperture, bool turned = false) {
    TFilterSet set = DefaultFilterSet();
    set.Aperture = aperture * 10;  // the file keeps the slider's tenths
    TFormChangeList changes;
    if (turned) changes.Add(std::make_unique<TFormRotation>(true));
    WriteFilterFile(kvf, picture, set, 200, 320, turned, changes);
  }

  std::unique_ptr<ui::MainWindow> Window() {
    auto window = std::make_unique<ui::MainWindow>();
    window->answerQuestion = [this](const QString& q) {
      questions << q;
      return true;
    };
    window->resize(1000, 700);
    window->show();
    QApplication::processEvents();
    return window;
  }

  static QStringList ItemTexts(QMenu* menu) {
    QStringList texts;
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) texts << a->text();
    return texts;
  }

  static inline std::unique_ptr<QApplication> app_;
  test::TempDir dir;
  QStringList questions;
};

// The submenu is rebuilt when the file menu opens: the chooser, then one numbered item per file.
// An item reads its file as the picture's own: filters and geometry, without a question.
TEST_F(MainWindowFilterFilesTest, BelongingSubmenuOpensAFileAsThePicturesOwn) {
  Picture(dir / "IMG_1.jpg");
  Picture(dir / "IMG_2.jpg");
  auto window = Window();
  window->Document().SaveOptions.LoadFilter = false;
  ASSERT_TRUE(window->OpenPath(QString::fromStdString((dir / "IMG_1.jpg").string())));
  QMenu* submenu = window->Commands().Menu("file/belonging");
  emit window->Commands().Menu("file")->aboutToShow();
  EXPECT_EQ(ItemTexts(submenu), QStringList{QStringLiteral("Öffnen-Dialog ...")});
  EXPECT_FALSE(submenu->menuAction()->isEnabled()) << "no filter file belongs to the picture";

  FilterFile(dir / "IMG_1.kvf", dir / "IMG_1.jpg", 0.5, true);
  FilterFile(dir / "Foto.kvf", dir / "IMG_1.jpg", 1.2);  // belongs through RelatedJPEG only
  FilterFile(dir / "IMG_2.kvf", dir / "IMG_2.jpg", 2.0);
  emit window->Commands().Menu("file")->aboutToShow();
  const QStringList items = ItemTexts(submenu);
  ASSERT_EQ(items.size(), 3) << items.join('|').toStdString();
  EXPECT_TRUE(submenu->menuAction()->isEnabled());
  QAction* own = nullptr;
  for (QAction* a : submenu->actions())
    if (a->text().endsWith(QStringLiteral(": IMG_1.kvf"))) own = a;
  ASSERT_NE(own, nullptr) << items.join('|').toStdString();
  EXPECT_TRUE(items.contains(QStringLiteral("1: Foto.kvf")) || items.contains(QStringLiteral("2: Foto.kvf")));

  own->trigger();
  TDocument& d = window->Document();
  EXPECT_DOUBLE_EQ(d.Params().Aperture, 0.5);
  EXPECT_EQ(d.FilterState, fsFilterFile);
  EXPECT_EQ(d.Changes.Count(), 1);
  EXPECT_EQ(d.OrigBitmap2.Width(), 200) << "the quarter turn was applied";
  EXPECT_TRUE(questions.isEmpty()) << questions.join('|').toStdString();

  // The other file has no geometry: the picture returns to its original shape.
  for (QAction* a : submenu->actions())
    if (a->text().endsWith(QStringLiteral(": Foto.kvf"))) a->trigger();
  EXPECT_DOUBLE_EQ(d.Params().Aperture, 1.2);
  EXPECT_EQ(d.Changes.Count(), 0);
  EXPECT_EQ(d.OrigBitmap2.Width(), 320);
}

// Opening a picture with two belonging files shows the chooser; a file renamed there is the one
// read, a file deleted there goes to the trash, and cancelling resets the controls.
TEST_F(MainWindowFilterFilesTest, ChooserAtOpeningRenamesDeletesAndCancels) {
  Picture(dir / "IMG_1.jpg");
  FilterFile(dir / "IMG_1.kvf", dir / "IMG_1.jpg", 0.5);
  FilterFile(dir / "IMG_1_sw.kvf", dir / "IMG_1.jpg", 1.5);
  FilterFile(dir / "IMG_1_alt.kvf", dir / "IMG_1.jpg", 2.5);
  auto window = Window();
  QString caption, changes;
  window->runFilterChooser = [&](ui::TkvfOpenDlg& dialog) {
    caption = dialog.windowTitle();
    changes = dialog.ChangesText();
    int sw = -1, alt = -1;
    for (size_t i = 0; i < dialog.Names().size(); ++i) {
      if (dialog.Names()[i] == "IMG_1_sw.kvf") sw = static_cast<int>(i);
    }
    dialog.Select(sw);
    dialog.inform = [](const QString&) {};
    EXPECT_FALSE(dialog.Rename(QStringLiteral("/../weg"))) << "a name outside the folder";
    EXPECT_TRUE(dialog.Rename(QStringLiteral("_hell")));
    for (size_t i = 0; i < dialog.Names().size(); ++i)
      if (dialog.Names()[i] == "IMG_1_alt.kvf") alt = static_cast<int>(i);
    dialog.askYesNo = [](const QString&) { return true; };
    dialog.Select(alt);
    EXPECT_TRUE(dialog.DeleteSelected());
    for (size_t i = 0; i < dialog.Names().size(); ++i)
      if (dialog.Names()[i] == "IMG_1_hell.kvf") dialog.Select(static_cast<int>(i));
    return true;
  };
  window->Document().SaveOptions.LoadFilter = true;
  ASSERT_TRUE(window->OpenPath(QString::fromStdString((dir / "IMG_1.jpg").string())));
  EXPECT_EQ(caption, QStringLiteral(" zugehörige Filter-Datei auswählen"));
  EXPECT_TRUE(changes.endsWith(QStringLiteral("  -/-"))) << changes.toStdString();
  EXPECT_DOUBLE_EQ(window->Document().Params().Aperture, 1.5);
  EXPECT_EQ(window->Document().FilterState, fsFilterFile);
  EXPECT_TRUE(fs::exists(dir / "IMG_1_hell.kvf"));
  EXPECT_FALSE(fs::exists(dir / "IMG_1_sw.kvf"));
  EXPECT_FALSE(fs::exists(dir / "IMG_1_alt.kvf")) << "deleted into the trash";
  EXPECT_FALSE(fs::exists(dir / "weg.kvf"));

  window->Slider(QStringLiteral("Aufhellen"))->setValue(20);
  window->runFilterChooser = [](ui::TkvfOpenDlg&) { return false; };
  ASSERT_TRUE(window->OpenPath(QString::fromStdString((dir / "IMG_1.jpg").string())));
  EXPECT_DOUBLE_EQ(window->Document().Params().Aperture, 0.0) << "cancelled: the controls are reset";
}

TEST_F(MainWindowFilterFilesTest, FolderTextBreaksBeforeSeparatorsAfterTwentyCharacters) {
  const QString folder = QStringLiteral("/home/benutzer/Bilder/Urlaub 2024/Italien/Rom");
  const QString broken = ui::TkvfOpenDlg::BreakFolder(folder, 24);
  for (const QString& line : broken.split('\n')) EXPECT_LE(line.trimmed().size(), 24) << broken.toStdString();
  EXPECT_EQ(QString(broken).remove(QStringLiteral(" \n")), folder);
  EXPECT_EQ(ui::TkvfOpenDlg::BreakFolder(QStringLiteral("/kurz"), 24), QStringLiteral("/kurz"));
}

// A dropped filter file is applied to the open picture from outside: the picture stays, the
// filters change; its quarter turn made for another picture is asked for first.
TEST_F(MainWindowFilterFilesTest, DroppedFilterFileIsAppliedToTheOpenPicture) {
  Picture(dir / "IMG_1.jpg");
  Picture(dir / "IMG_2.jpg");
  FilterFile(dir / "IMG_2.kvf", dir / "IMG_2.jpg", 1.7, true);
  auto window = Window();
  window->Document().SaveOptions.LoadFilter = false;
  ASSERT_TRUE(window->OpenPath(QString::fromStdString((dir / "IMG_1.jpg").string())));
  window->DropFiles({QString::fromStdString((dir / "IMG_2.kvf").string())});
  TDocument& d = window->Document();
  EXPECT_EQ(d.CurrentFile(), dir / "IMG_1.jpg");
  EXPECT_DOUBLE_EQ(d.Params().Aperture, 1.7);
  EXPECT_EQ(d.FilterState, fsFilterFile);
  EXPECT_EQ(questions.size(), 1) << "the geometry of another picture is asked for";
  EXPECT_EQ(d.OrigBitmap2.Width(), 200);

  // Without a picture the drop opens the picture the file names.
  auto empty = Window();
  empty->DropFiles({QString::fromStdString((dir / "IMG_2.kvf").string())});
  EXPECT_EQ(empty->Document().CurrentFile(), dir / "IMG_2.jpg");
  EXPECT_DOUBLE_EQ(empty->Document().Params().Aperture, 1.7);
}

// What a second start hands over: a picture opens with its folder listed and goes to the recent
// list; a filter file opens its picture with it; a filter file whose picture is elsewhere only
// tells so; anything else is ignored.
TEST_F(MainWindowFilterFilesTest, HandedOverPicturesAndFilterFiles) {
  Picture(dir / "a.jpg");
  Picture(dir / "b.jpg");
  fs::create_directories(dir / "anders");
  FilterFile(dir / "b.kvf", dir / "b.jpg", 0.8);
  FilterFile(dir / "anders" / "weg.kvf", dir / "anders" / "weg.jpg", 0.3);
  auto window = Window();
  window->Document().SaveOptions.LoadFilter = false;
  window->HandOver(QString::fromStdString((dir / "a.jpg").string()));
  EXPECT_EQ(window->Document().CurrentFile(), dir / "a.jpg");
  EXPECT_EQ(window->Document().Files.Count(), 2);
  ASSERT_GT(window->Settings().LastPictures.Count(), 0);
  EXPECT_EQ(window->Settings().LastPictures.Entries().front(), (dir / "a.jpg").string());

  window->HandOver(QString::fromStdString((dir / "b.kvf").string()));
  EXPECT_EQ(window->Document().CurrentFile(), dir / "b.jpg");
  EXPECT_DOUBLE_EQ(window->Document().Params().Aperture, 0.8);
  EXPECT_EQ(window->Document().FilterState, fsFilterFile);

  window->lastMessage.clear();
  window->HandOver(QString::fromStdString((dir / "anders" / "weg.kvf").string()));
  EXPECT_EQ(window->Document().CurrentFile(), dir / "b.jpg");
  EXPECT_EQ(window->lastMessage,
            QStringLiteral("Das zur Filterdatei gehörige Originalbild \"weg.jpg\" befindet sich nicht im gleichen Ordner!"));

  window->lastMessage.clear();
  std::ofstream(dir / "notiz.txt") << "x";
  window->HandOver(QString::fromStdString((dir / "notiz.txt").string()));
  window->HandOver(QString::fromStdString(dir.Path().string()));
  EXPECT_EQ(window->Document().CurrentFile(), dir / "b.jpg");
  EXPECT_TRUE(window->lastMessage.isEmpty());
}

// With "bearbeitete Bilder überspringen" the folder list of a picture handed over (second start,
// command line, open dialog, one dropped file) leaves out the pictures that a filter file of the
// folder records as saved, unless the saved picture is the one handed over.
TEST_F(MainWindowFilterFilesTest, HandedOverPictureListSkipsSavedPictures) {
  Picture(dir / "IMG_1.jpg");
  Picture(dir / "IMG_1_kv.jpg");
  Picture(dir / "IMG_2.jpg");
  std::ofstream(dir / "IMG_1.kvf") << "[Info]\nRelatedJPEG=IMG_1.jpg\nSavedJPEG=IMG_1_kv.jpg\n";
  struct Case { bool skipSaved; const char* handed; bool secondStart; std::set<std::string> list; };
  const Case cases[] = {
      {true, "IMG_1.jpg", true, {"IMG_1.jpg", "IMG_2.jpg"}},
      {true, "IMG_1.jpg", false, {"IMG_1.jpg", "IMG_2.jpg"}},
      {true, "IMG_1_kv.jpg", true, {"IMG_1.jpg", "IMG_1_kv.jpg", "IMG_2.jpg"}},
      {false, "IMG_1.jpg", true, {"IMG_1.jpg", "IMG_1_kv.jpg", "IMG_2.jpg"}},
  };
  for (const Case& c : cases) {
    auto window = Window();
    window->Document().SaveOptions.LoadFilter = false;
    window->Document().SaveOptions.WithoutProc = c.skipSaved;
    const QString path = QString::fromStdString((dir / c.handed).string());
    if (c.secondStart) window->HandOver(path);
    else ASSERT_TRUE(window->OpenPath(path));
    const std::string name = std::string(c.handed) + (c.skipSaved ? " skipping" : " listing all");
    ASSERT_EQ(window->Document().CurrentFile(), dir / c.handed) << name;
    std::set<std::string> listed;
    for (const std::string& e : window->Document().Files.Entries()) listed.insert(fs::path(e).filename().string());
    EXPECT_EQ(listed, c.list) << name;
    // Stepping through the list never reaches a skipped picture.
    std::set<std::string> shown{fs::path(c.handed).filename().string()};
    for (TDocument& d = window->Document(); d.Files.State().CanGoBack;) d.Previous();
    for (TDocument& d = window->Document(); shown.insert(d.CurrentFile().filename().string()), d.Files.State().CanGoForward;)
      d.Next();
    EXPECT_EQ(shown, c.list) << name;
  }
}

// The real program started a second time with "Nur eine Programm-Instanz zulassen" on hands its
// pictures to the running window and ends.
TEST_F(MainWindowFilterFilesTest, SecondStartOfTheProgramHandsItsPictureOver) {
  Picture(dir / "a.jpg");
  Picture(dir / "zweit.jpg");
  const fs::path data = dir / "data";
  fs::create_directories(data / "Kelvano");
  // The runtime folder holds the socket, whose path must stay short (108 bytes at most): a
  // folder of its own right in the temporary folder, not in the test's long-named one.
  std::string pattern = (fs::temp_directory_path() / "kvr-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path runtime = pattern;
  struct Remove {
    fs::path path;
    ~Remove() { fs::remove_all(path); }
  } removeRuntime{runtime};
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  std::ofstream(data / "Kelvano" / "Kelvo.ini") << "[Options]\nOneInstance=on\n";
  auto window = Window();
  window->Document().SaveOptions.LoadFilter = false;
  ASSERT_TRUE(window->OpenPath(QString::fromStdString((dir / "a.jpg").string())));
  TSingleInstance first((runtime / ("kelvano-instance-" + std::to_string(::getuid()))).string());
  ASSERT_TRUE(first.Listen([&](const TSingleInstance::Arguments& args) { window->HandOver(args); }));

  QProcess second;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(data.string()));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.string()));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  second.setProcessEnvironment(env);
  // Two files: the first is opened, as at a first start.
  Picture(dir / "dritt mit blank.jpg");
  second.start(QStringLiteral(KV_EDITOR_PATH), {QString::fromStdString((dir / "dritt mit blank.jpg").string()),
                                                QString::fromStdString((dir / "zweit.jpg").string())});
  ASSERT_TRUE(second.waitForStarted(10000));
  QElapsedTimer timer;
  timer.start();
  while (second.state() != QProcess::NotRunning && timer.elapsed() < 60000)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  if (second.state() != QProcess::NotRunning) {
    second.kill();
    second.waitForFinished();
    FAIL() << "the second start did not end: " << second.readAllStandardError().toStdString();
  }
  EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
  while (window->Document().CurrentFile() != dir / "dritt mit blank.jpg" && timer.elapsed() < 60000)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(window->Document().CurrentFile(), dir / "dritt mit blank.jpg");
}

}  // namespace
}  // namespace kv
