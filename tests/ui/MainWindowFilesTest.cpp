// The main window's file commands on real files in a temporary folder.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QSettings>
#include <QStandardPaths>
#include <filesystem>
#include <fstream>

#include "../files/Fixtures.h"
#include "files/FilterFile.h"
#include "filter/FilterSet.h"
#include "ui/main/MainWindow.h"
#include "ui/main/PictureListPanel.h"

namespace {

using namespace kv;
namespace fs = std::filesystem;

class MainWindowFilesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  static void TearDownTestSuite() { app_.reset(); }

  void Picture(const fs::path& path, int w = 320, int h = 200) {
    Bitmap b(w, h);
    b.Fill(90, 100, 110);
    test::WriteBytes(path, test::JpegOf(b));
  }
  void FilterFileFor(const fs::path& kvf, const fs::path& picture) {
    TFormChangeList none;
    WriteFilterFile(kvf, picture, DefaultFilterSet(), 200, 320, false, none);
  }

  std::unique_ptr<ui::MainWindow> Window(const fs::path& open) {
    auto window = std::make_unique<ui::MainWindow>();
    window->answerQuestion = [](const QString&) { return true; };
    window->chooseFile = [this](const QString& title, const QString&, const QString&) {
      lastDialogTitle = title;
      return answer;
    };
    window->Document().SaveOptions.LoadFilter = false;  // no chooser for the filter files
    window->resize(1000, 700);
    window->show();
    QApplication::processEvents();
    EXPECT_TRUE(window->OpenPath(QString::fromStdString(open.string())));
    return window;
  }

  static inline std::unique_ptr<QApplication> app_;
  test::TempDir dir;
  QString answer, lastDialogTitle;
};

TEST_F(MainWindowFilesTest, RenameTakesTheFilterFilesAlong) {
  Picture(dir / "IMG_1.jpg");
  Picture(dir / "IMG_2.jpg");
  FilterFileFor(dir / "IMG_1.kvf", dir / "IMG_1.jpg");
  FilterFileFor(dir / "IMG_1_sw.kvf", dir / "IMG_1.jpg");
  auto window = Window(dir / "IMG_1.jpg");
  answer = QString::fromStdString((dir / "Urlaub.png").string());  // a typed extension is replaced
  ASSERT_TRUE(window->Commands().Trigger("file.rename"));
  EXPECT_EQ(lastDialogTitle, QStringLiteral("Umbenennen / Verschieben des Bilds mit zugehörigen Filter-Dateien"));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"IMG_2.jpg", "Urlaub.jpg", "Urlaub.kvf", "Urlaub_sw.kvf"}));
  EXPECT_EQ(RelatedPictureOf(dir / "Urlaub_sw.kvf"), "Urlaub.jpg");
  EXPECT_EQ(window->Document().CurrentFile(), dir / "Urlaub.jpg");
  EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral("  Urlaub.jpg")));
  EXPECT_EQ(window->Document().Files.Entries()[size_t(window->Document().Files.CurrentIndex)], (dir / "Urlaub.jpg").string());

  // Moving into another folder keeps the names; the folder is offered again next time.
  fs::create_directories(dir / "Archiv");
  answer = QString::fromStdString((dir / "Archiv" / "Urlaub").string());
  ASSERT_TRUE(window->Commands().Trigger("file.rename"));
  EXPECT_TRUE(fs::exists(dir / "Archiv" / "Urlaub.jpg"));
  EXPECT_TRUE(fs::exists(dir / "Archiv" / "Urlaub_sw.kvf"));
  EXPECT_EQ(RelatedPictureOf(dir / "Archiv" / "Urlaub.kvf"), "Urlaub.jpg");
  EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("[Archiv]")));

  // An occupied name moves nothing.
  Picture(dir / "Archiv" / "Besetzt.jpg");
  answer = QString::fromStdString((dir / "Archiv" / "Besetzt.jpg").string());
  window->Commands().Trigger("file.rename");
  EXPECT_EQ(window->lastMessage, QStringLiteral("Die Aktion ist fehlgeschlagen."));
  EXPECT_TRUE(fs::exists(dir / "Archiv" / "Urlaub.jpg"));
}

// The freedesktop trash of the test's data folder: where the file that came from `origin` lies.
fs::path TrashedCopy(const fs::path& origin) {
  const fs::path trash = fs::path(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString()) / "Trash";
  std::error_code ec;
  for (const auto& info : fs::directory_iterator(trash / "info", ec)) {
    std::ifstream in(info.path());
    std::string line;
    while (std::getline(in, line))
      if (line == "Path=" + origin.string()) return trash / "files" / info.path().stem();
  }
  return {};
}

TEST_F(MainWindowFilesTest, TrashMovesPictureAndFilterFilesAndCanBeUndone) {
  Picture(dir / "t1.jpg");
  Picture(dir / "t2.jpg");
  FilterFileFor(dir / "t1.kvf", dir / "t1.jpg");
  auto window = Window(dir / "t1.jpg");
  ASSERT_TRUE(window->Commands().Trigger("file.trash"));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"t2.jpg"});
  EXPECT_EQ(window->Document().CurrentFile(), dir / "t2.jpg") << "the next picture opens";
  EXPECT_EQ(window->Document().Files.Count(), 1) << "the trashed entry leaves the list";

  // Undone from the trash: the picture goes back where it was.
  const fs::path trashed = TrashedCopy(dir / "t1.jpg");
  ASSERT_FALSE(trashed.empty());
  ASSERT_TRUE(fs::exists(trashed));
  fs::rename(trashed, dir / "t1.jpg");
  EXPECT_TRUE(fs::exists(dir / "t1.jpg"));
  EXPECT_FALSE(TrashedCopy(dir / "t1.kvf").empty()) << "the filter file went to the trash too";

  // Trashing the only picture left empties the window.
  window->Commands().Trigger("list.refresh");
  fs::remove(dir / "t1.jpg");
  window->Commands().Trigger("list.refresh");
  ASSERT_EQ(window->Document().CurrentFile(), dir / "t2.jpg");
  ASSERT_TRUE(window->Commands().Trigger("file.trash"));
  EXPECT_FALSE(window->Document().PictureLoaded);
  EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral(" gelöscht")));
  EXPECT_FALSE(window->Commands().Action("file.save")->isEnabled());
  EXPECT_EQ(window->Commands().MenuAction("position")->text(), QStringLiteral(".../..."));
}

TEST_F(MainWindowFilesTest, FolderCommandsAndThePictureList) {
  Picture(dir / "a.jpg");
  fs::create_directories(dir / "andere");
  for (const char* name : {"x_kv.jpg", "y.jpg", "z.jpg"}) Picture(dir / "andere" / name);
  auto window = Window(dir / "a.jpg");
  answer = QString::fromStdString((dir / "andere").string());
  ASSERT_TRUE(window->Commands().Trigger("folder.source"));
  EXPECT_EQ(lastDialogTitle, QStringLiteral("Verzeichnis für Quelle und Ziel auswählen"));
  EXPECT_EQ(window->Document().CurrentFile(), dir / "andere" / "x_kv.jpg");
  EXPECT_EQ(window->Document().TargetFolder, dir / "andere");
  answer = QString::fromStdString(dir.Path().string());
  window->Commands().Trigger("folder.web");
  EXPECT_EQ(window->Document().WebTargetFolder, dir.Path());
  EXPECT_EQ(window->Document().TargetFolder, dir / "andere") << "the web folder alone";

  ASSERT_TRUE(window->Commands().Trigger("list.show"));
  EXPECT_EQ(window->ToolMode(), 7);
  EXPECT_FALSE(window->Commands().Action("file.save")->isEnabled()) << "the file menu waits in the list";
  auto* panel = window->findChild<ui::TPictureListPanel*>();
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(panel->List()->count(), 3);
  emit panel->markRequested(false);
  EXPECT_EQ(panel->Selected(), (std::vector<int>{1, 2}));
  emit panel->removeRequested(true);  // "löschen ( ! )"
  EXPECT_EQ(panel->List()->count(), 1);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.jpg", "andere"}));
  EXPECT_TRUE(fs::exists(dir / "andere" / "x_kv.jpg"));
  panel->Select({0});
  emit panel->removeRequested(false);  // only the current one: refused
  EXPECT_EQ(panel->List()->count(), 1);
  emit panel->closeRequested();
  EXPECT_EQ(window->ToolMode(), 0);
}

TEST_F(MainWindowFilesTest, ExternalProgramGetsTheNameAsOneArgument) {
  const fs::path picture = dir / "Bild mit \"Anführung\" und $HOME.jpg";
  Picture(picture);
  const fs::path script = dir / "extern.sh";
  const fs::path out = dir / "argumente.txt";
  std::ofstream(script) << "#!/bin/sh\nprintf '%s|' \"$#\" \"$1\" > '" << out.string() << "'\n";
  fs::permissions(script, fs::perms::owner_all);
  auto window = Window(picture);
  answer = QString::fromStdString(script.string());  // no program yet: it is asked for
  ASSERT_TRUE(window->Commands().Trigger("file.openExternal"));
  EXPECT_EQ(lastDialogTitle, QStringLiteral("Programm zur weiteren Bildbearbeitung auswählen"));
  // The shell creates the file before printf fills it in one write: wait for its content.
  std::error_code ec;
  for (int i = 0; i < 200 && !(fs::exists(out) && fs::file_size(out, ec) > 0); ++i)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  std::ifstream in(out);
  const std::string args((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(args, "1|" + picture.string() + "|");
  EXPECT_EQ(window->Commands().Action("options.externalProgram")->text(), QStringLiteral("Externes Programm: extern.sh"));
}

TEST_F(MainWindowFilesTest, DroppedFilesAndFolders) {
  Picture(dir / "d1.jpg");
  Picture(dir / "d2.jpg");
  std::ofstream(dir / "notiz.txt") << "x";
  ui::MainWindow window;
  window.answerQuestion = [](const QString&) { return true; };
  window.show();
  window.DropFiles({QString::fromStdString((dir / "notiz.txt").string())});
  EXPECT_FALSE(window.Document().PictureLoaded) << "an unsupported file only beeps";
  window.DropFiles({QString::fromStdString(dir.Path().string())});
  EXPECT_EQ(window.Document().CurrentFile(), dir / "d1.jpg") << "a folder opens its first picture";
  window.DropFiles({QString::fromStdString((dir / "d2.jpg").string()), QString::fromStdString((dir / "d1.jpg").string())});
  EXPECT_EQ(window.Document().CurrentFile(), dir / "d2.jpg");
  EXPECT_EQ(window.Document().Files.Count(), 2) << "the dropped pictures in their order";
}

}  // namespace
