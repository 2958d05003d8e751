// The main window's file commands on real files in a temporary folder.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>
#include <QSlider>
#include <QTest>
#include <QSettings>
#include <QThread>
#include <filesystem>
#include <fstream>

#include "../files/Fixtures.h"
#include "files/FilterFile.h"
#include "files/PngCodec.h"
#include "filter/FilterSet.h"
#include "geometry/FormRotation.h"
#include "ui/main/HelpWindows.h"
#include "ui/main/MainWindow.h"
#include "WindowClose.h"
#include "ui/main/PictureListPanel.h"
#include "ui/main/SaveParamsDialog.h"

namespace {

using namespace kv;
namespace fs = std::filesystem;

// Runs the main window's file commands on real files in a temporary folder that each test gets
// new, under a QApplication built once per suite. Window() answers every question with yes and
// lets the file chooser return answer while recording its dialog title. It turns off filter-file
// loading, shows the window and opens a picture. Tests set answer, trigger commands by their ids,
// and check the folder's contents, the document's file list, the window title and which actions
// are enabled. Some tests give the window a settings file inside the temporary folder, close it,
// and build a second window on the same file to show that values persist across a restart.
class MainWindowFilesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  static void TearDownTestSuite() { app_.reset(); }

  // Writes a uniformly filled JPEG, which is enough for commands that only move, list or open
  // files.
  void Picture(const fs::path& path, int w = 320, int h = 200) {
    Bitmap b(w, h);
    b.Fill(90, 100, 110);
    test::WriteBytes(path, test::JpegOf(b));
  }
  // Writes a filter file tied to `picture`, with default filters and an empty change list.
  void FilterFileFor(const fs::path& kvf, const fs::path& picture) {
    TFormChangeList none;
    WriteFilterFile(kvf, picture, DefaultFilterSet(), 200, 320, false, none);
  }

  std::unique_ptr<ui::MainWindow> Window(const fs::path& open) {
    auto window = std::make_unique<ui::MainWindow>();
    window->answerQuestion = [](const QString&) { return true; };
    // The title and the picture's path are ignored: the command gets whatever path the test put in
    // answer beforehand.
    window->chooseFile = [this](const QString& title, const QString&, const QString&) {
      lastDialogTitle = title;
      return answer;
    };
    window->Document().SaveOptions.LoadFilter = false;  // no chooser for the filter files
    window->resize(1000, 700);
    window->show();
    QApplication::processEvents();
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns void.
    EXPECT_TRUE(window->OpenPath(QString::fromStdString(open.string())));
    return window;
  }

  // inline allows the static to be defined in the class, with no definition outside it.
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
  // Only the chosen name is used. The picture keeps .jpg, both filter files follow the new name,
  // and the "_sw" suffix is kept.
  answer = QString::fromStdString((dir / "Urlaub.png").string());  // a typed extension is replaced
  ASSERT_TRUE(window->Commands().Trigger("file.rename"));
  EXPECT_EQ(lastDialogTitle, QStringLiteral("Umbenennen / Verschieben des Bilds mit zugehörigen Filter-Dateien"));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"IMG_2.jpg", "Urlaub.jpg", "Urlaub.kvf", "Urlaub_sw.kvf"}));
  // The filter file's link to its picture is rewritten as well.
  EXPECT_EQ(RelatedPictureOf(dir / "Urlaub_sw.kvf"), "Urlaub.jpg");
  EXPECT_EQ(window->Document().CurrentFile(), dir / "Urlaub.jpg");
  EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral("  Urlaub.jpg")));
  // The entry at the current index of the folder list holds the new path too.
  EXPECT_EQ(window->Document().Files.Entries()[size_t(window->Document().Files.CurrentIndex)], (dir / "Urlaub.jpg").string());

  // Moving into another folder keeps the names; the folder is offered again next time.
  fs::create_directories(dir / "Archiv");
  // A target in another folder without an extension moves the picture and its filter files there
  // under the same name.
  answer = QString::fromStdString((dir / "Archiv" / "Urlaub").string());
  ASSERT_TRUE(window->Commands().Trigger("file.rename"));
  EXPECT_TRUE(fs::exists(dir / "Archiv" / "Urlaub.jpg"));
  EXPECT_TRUE(fs::exists(dir / "Archiv" / "Urlaub_sw.kvf"));
  EXPECT_EQ(RelatedPictureOf(dir / "Archiv" / "Urlaub.kvf"), "Urlaub.jpg");
  EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("[Archiv]")));

  // An occupied name moves nothing.
  Picture(dir / "Archiv" / "Besetzt.jpg");
  answer = QString::fromStdString((dir / "Archiv" / "Besetzt.jpg").string());
  // Besetzt.jpg already exists, so nothing moves and the command reports the failure.
  window->Commands().Trigger("file.rename");
  EXPECT_EQ(window->lastMessage, QStringLiteral("Die Aktion ist fehlgeschlagen."));
  EXPECT_TRUE(fs::exists(dir / "Archiv" / "Urlaub.jpg"));
}

// Where the file that came from `origin` lies in the freedesktop trash folder `trash`.
fs::path TrashedCopy(const fs::path& trash, const fs::path& origin) {
  // With the error code, a missing info folder ends the loop instead of throwing, and the empty
  // path is returned.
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
  const test::TrashBeside trash(dir);
  Picture(dir / "t1.jpg");
  Picture(dir / "t2.jpg");
  FilterFileFor(dir / "t1.kvf", dir / "t1.jpg");
  auto window = Window(dir / "t1.jpg");
  // Trashing the current picture also takes its filter file, so only t2.jpg is left beside it.
  ASSERT_TRUE(window->Commands().Trigger("file.trash"));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"t2.jpg"});
  EXPECT_EQ(window->Document().CurrentFile(), dir / "t2.jpg") << "the next picture opens";
  EXPECT_EQ(window->Document().Files.Count(), 1) << "the trashed entry leaves the list";

  // Undone from the trash: the picture goes back where it was.
  const fs::path trashed = TrashedCopy(trash.Trash(), dir / "t1.jpg");
  ASSERT_FALSE(trashed.empty());
  ASSERT_TRUE(fs::exists(trashed));
  // Moving the trashed copy back by hand stands in for undoing the trash.
  fs::rename(trashed, dir / "t1.jpg");
  EXPECT_TRUE(fs::exists(dir / "t1.jpg"));
  EXPECT_FALSE(TrashedCopy(trash.Trash(), dir / "t1.kvf").empty()) << "the filter file went to the trash too";

  // Trashing the only picture left empties the window.
  window->Commands().Trigger("list.refresh");
  fs::remove(dir / "t1.jpg");
  window->Commands().Trigger("list.refresh");
  ASSERT_EQ(window->Document().CurrentFile(), dir / "t2.jpg");
  // With no picture left, the window shows no picture, ends its title with " gelöscht", disables
  // saving and shows ".../..." as the position.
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
  // The chosen folder becomes both the source and the target, and its first picture, x_kv.jpg, is
  // opened.
  ASSERT_TRUE(window->Commands().Trigger("folder.source"));
  EXPECT_EQ(lastDialogTitle, QStringLiteral("Verzeichnis für Quelle und Ziel auswählen"));
  EXPECT_EQ(window->Document().CurrentFile(), dir / "andere" / "x_kv.jpg");
  EXPECT_EQ(window->Document().TargetFolder, dir / "andere");
  answer = QString::fromStdString(dir.Path().string());
  // Only the web target changes; the normal target stays "andere".
  window->Commands().Trigger("folder.web");
  EXPECT_EQ(window->Document().WebTargetFolder, dir.Path());
  EXPECT_EQ(window->Document().TargetFolder, dir / "andere") << "the web folder alone";

  ASSERT_TRUE(window->Commands().Trigger("list.show"));
  // Mode 7 is the picture-list mode, in which the file menu is disabled.
  EXPECT_EQ(window->ToolMode(), 7);
  EXPECT_FALSE(window->Commands().Action("file.save")->isEnabled()) << "the file menu waits in the list";
  auto* panel = window->findChild<ui::TPictureListPanel*>();
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(panel->List()->count(), 3);
  // Marking with false selects entries 1 and 2 here.
  emit panel->markRequested(false);
  EXPECT_EQ(panel->Selected(), (std::vector<int>{1, 2}));
  // Removing with true drops both selected entries from the list. The current picture, x_kv.jpg,
  // is still on disk, and nothing outside "andere" changes.
  emit panel->removeRequested(true);  // "löschen ( ! )"
  EXPECT_EQ(panel->List()->count(), 1);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.jpg", "andere"}));
  EXPECT_TRUE(fs::exists(dir / "andere" / "x_kv.jpg"));
  panel->Select({0});
  // When only the current picture is selected, removal is refused and the list keeps its one
  // entry.
  emit panel->removeRequested(false);  // only the current one: refused
  EXPECT_EQ(panel->List()->count(), 1);
  emit panel->closeRequested();
  EXPECT_EQ(window->ToolMode(), 0);
}

TEST_F(MainWindowFilesTest, ExternalProgramGetsTheNameAsOneArgument) {
  // Quotes, spaces and $HOME in the name would split or expand if the name went through a shell
  // unquoted.
  const fs::path picture = dir / "Bild mit \"Anführung\" und $HOME.jpg";
  Picture(picture);
  const fs::path script = dir / "extern.sh";
  const fs::path out = dir / "argumente.txt";
  // The script writes its argument count and first argument, separated by "|". "1|<path>|"
  // therefore shows that exactly one argument arrived, unchanged.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s|' \"$#\" \"$1\" > '" << out.string() << "'\n";
  // The script must be executable to be started as a program.
  fs::permissions(script, fs::perms::owner_all);
  auto window = Window(picture);
  answer = QString::fromStdString(script.string());  // no program yet: it is asked for
  ASSERT_TRUE(window->Commands().Trigger("file.openExternal"));
  EXPECT_EQ(lastDialogTitle, QStringLiteral("Programm zur weiteren Bildbearbeitung auswählen"));
  // The shell creates the file before printf fills it in one write: wait for its content.
  // processEvents returns at once when nothing is pending, so the wait is timed, not counted: a
  // loaded machine may take seconds to start the program.
  std::error_code ec;
  QElapsedTimer waited;
  waited.start();
  // The wait stops after 30000 ms at most; the checks below then fail instead of the test hanging.
  while (!(fs::exists(out) && fs::file_size(out, ec) > 0) && waited.elapsed() < 30000) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
  std::ifstream in(out);
  const std::string args((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(args, "1|" + picture.string() + "|");
  // After the first use, the chosen program is remembered and its file name is shown in the
  // options menu.
  EXPECT_EQ(window->Commands().Action("options.externalProgram")->text(), QStringLiteral("Externes Programm: extern.sh"));
}

// The picture-format commands of the "Bild" menu on a turned and mirrored picture: one step back,
// back to the original shape (filters kept), back to the original (filters reset), and the change
// list of the last saved picture applied to the next picture, also after a restart.
TEST_F(MainWindowFilesTest, PictureFormatStepsBackResetsAndRepeatsTheLastSavedChanges) {
  Picture(dir / "IMG_1.jpg");
  Picture(dir / "IMG_2.jpg");
  TFilterSet set = DefaultFilterSet();
  set.Aperture = 6;  // 0.6 in the engine
  TFormChangeList changes;
  // A turn followed by a mirror; undo removes the mirror, the later of the two.
  changes.Add(std::make_unique<TFormRotation>(true));
  changes.Add(std::make_unique<TFormMirror>(true));
  WriteFilterFile(dir / "IMG_1.kvf", dir / "IMG_1.jpg", set, 200, 320, true, changes);
  // The settings live in the temporary folder, so the restart below reads what this window wrote.
  const SettingsLocation where{dir / "programm", dir / "daten"};
  fs::create_directories(where.ProgramFolder);
  TSettingsFile settings(where);
  auto window = std::make_unique<ui::MainWindow>(&settings);
  window->answerQuestion = [](const QString&) { return true; };
  window->resize(1000, 700);
  window->show();
  QApplication::processEvents();
  ASSERT_TRUE(window->OpenPath(QString::fromStdString((dir / "IMG_1.jpg").string())));
  TDocument& d = window->Document();
  ASSERT_EQ(d.Changes.Count(), 2);
  // With both changes applied, the picture is 200 wide instead of 320.
  ASSERT_EQ(d.OrigBitmap2.Width(), 200);
  ui::TMenuCommands& c = window->Commands();
  EXPECT_FALSE(c.Action("changes.applyLastSaved")->isEnabled()) << "nothing saved yet";

  EXPECT_TRUE(c.Trigger("changes.undo"));
  EXPECT_EQ(d.Changes.Count(), 1);
  EXPECT_EQ(d.OrigBitmap2.Width(), 200) << "the turn stays";
  EXPECT_TRUE(c.Trigger("changes.reset"));
  EXPECT_EQ(d.Changes.Count(), 0);
  EXPECT_EQ(d.OrigBitmap2.Width(), 320);
  EXPECT_DOUBLE_EQ(d.Params().Aperture, 0.6) << "the filters stay";
  EXPECT_FALSE(c.Action("changes.undo")->isEnabled());
  EXPECT_FALSE(c.Action("changes.reset")->isEnabled());

  // The file's list again, then "Zurück zum Original" resets the filters as well.
  window->DropFiles({QString::fromStdString((dir / "IMG_1.kvf").string())});
  ASSERT_EQ(d.Changes.Count(), 2);
  EXPECT_TRUE(c.Trigger("changes.original"));
  EXPECT_EQ(d.Changes.Count(), 0);
  EXPECT_EQ(d.OrigBitmap2.Width(), 320);
  EXPECT_DOUBLE_EQ(d.Params().Aperture, 0.0);

  // Saved with its list, the next picture can take the list over.
  window->DropFiles({QString::fromStdString((dir / "IMG_1.kvf").string())});
  ASSERT_TRUE(c.Trigger("file.save"));
  // The save is waited for, so that the saved change list is recorded before the next picture
  // opens.
  d.WaitForSave();
  QApplication::processEvents();
  ASSERT_TRUE(window->OpenPath(QString::fromStdString((dir / "IMG_2.jpg").string())));
  EXPECT_EQ(d.Changes.Count(), 0);
  // The list saved with IMG_1 is applied to IMG_2, including its turn, so the width is 200 again.
  EXPECT_TRUE(c.Trigger("changes.applyLastSaved"));
  EXPECT_EQ(d.Changes.Count(), 2);
  EXPECT_EQ(d.OrigBitmap2.Width(), 200);

  // The list lives in the settings file: after a restart it is offered again.
  test::CloseAndWait(*window);
  window.reset();
  auto again = std::make_unique<ui::MainWindow>(&settings);
  again->answerQuestion = [](const QString&) { return true; };
  again->show();
  QApplication::processEvents();
  // Set after construction, because the constructor may load this option from the settings file.
  again->Document().SaveOptions.LoadFilter = false;
  ASSERT_TRUE(again->OpenPath(QString::fromStdString((dir / "IMG_2.jpg").string())));
  EXPECT_TRUE(again->Commands().Trigger("changes.applyLastSaved"));
  EXPECT_EQ(again->Document().Changes.Count(), 2);
  EXPECT_EQ(again->Document().OrigBitmap2.Width(), 200);
}

// "Parameter für das Speichern und Öffnen" from the options menu: a value label resets its slider,
// skipping saved pictures rebuilds the folder list at once, and the options are kept in the
// settings file.
TEST_F(MainWindowFilesTest, SaveAndOpenOptionsRebuildTheListAndAreKept) {
  Picture(dir / "a.jpg");
  Picture(dir / "a_kv.jpg");
  Picture(dir / "b.jpg");
  TFormChangeList saved;
  // Marks a_kv.jpg as the saved output of a.jpg, which the skip option below then hides from the
  // list.
  saved.SavedJPEG = "a_kv.jpg";
  WriteFilterFile(dir / "a.kvf", dir / "a.jpg", DefaultFilterSet(), 200, 320, false, saved);
  const SettingsLocation where{dir / "programm", dir / "daten"};
  fs::create_directories(where.ProgramFolder);
  TSettingsFile settings(where);
  auto window = std::make_unique<ui::MainWindow>(&settings);
  window->answerQuestion = [](const QString&) { return true; };
  window->show();
  QApplication::processEvents();
  window->Document().SaveOptions.LoadFilter = false;
  ASSERT_TRUE(window->OpenPath(QString::fromStdString((dir / "a.jpg").string())));
  ASSERT_EQ(window->Document().Files.Count(), 3);
  QString title;
  // Stands in for running the dialog: it changes the controls and returns true as if confirmed.
  window->runSaveParamsDialog = [&](ui::TSaveParamsDlg& dialog) {
    title = dialog.windowTitle();
    for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
      if (box->text() == QStringLiteral("bearbeitete Bilder überspringen")) box->setChecked(true);
    // The first slider is the normal JPEG quality; its value label resets it.
    QSlider* quality = dialog.findChildren<QSlider*>().front();
    quality->setValue(50);
    QLabel* value = nullptr;
    for (QLabel* label : dialog.findChildren<QLabel*>())
      if (label->text() == QStringLiteral("50%")) value = label;
    EXPECT_NE(value, nullptr);
    // Clicking the value label resets its slider to 97; 80 is then set as the value to keep.
    if (value) QTest::mouseClick(value, Qt::LeftButton);
    EXPECT_EQ(quality->value(), 97);
    quality->setValue(80);
    return true;
  };
  ASSERT_TRUE(window->Commands().Trigger("options.saveParams"));
  EXPECT_EQ(title, QStringLiteral("Parameter für das Speichern und Öffnen"));
  EXPECT_TRUE(window->Document().SaveOptions.WithoutProc);
  EXPECT_EQ(window->Document().SaveOptions.JPEGCompression, 80);
  // The list is rebuilt as soon as the dialog is confirmed, without a refresh command: 3 entries
  // drop to 2.
  EXPECT_EQ(window->Document().Files.Count(), 2) << "the saved picture a_kv.jpg is skipped";
  test::CloseAndWait(*window);
  window.reset();

  // A new settings object and a new window, never shown, read the stored options back.
  TSettingsFile again(where);
  ui::MainWindow restarted(&again);
  EXPECT_TRUE(restarted.Document().SaveOptions.WithoutProc);
  EXPECT_EQ(restarted.Document().SaveOptions.JPEGCompression, 80);
}

TEST_F(MainWindowFilesTest, DroppedFilesAndFolders) {
  Picture(dir / "d1.jpg");
  Picture(dir / "d2.jpg");
  std::ofstream(dir / "notiz.txt") << "x";
  ui::MainWindow window;
  window.answerQuestion = [](const QString&) { return true; };
  window.show();
  // A text file is not a picture, so nothing is loaded.
  window.DropFiles({QString::fromStdString((dir / "notiz.txt").string())});
  EXPECT_FALSE(window.Document().PictureLoaded) << "an unsupported file only beeps";
  window.DropFiles({QString::fromStdString(dir.Path().string())});
  EXPECT_EQ(window.Document().CurrentFile(), dir / "d1.jpg") << "a folder opens its first picture";
  // Several dropped files become the list in the order dropped, and the first of them opens.
  window.DropFiles({QString::fromStdString((dir / "d2.jpg").string()), QString::fromStdString((dir / "d1.jpg").string())});
  EXPECT_EQ(window.Document().CurrentFile(), dir / "d2.jpg");
  EXPECT_EQ(window.Document().Files.Count(), 2) << "the dropped pictures in their order";
}

// "Bild öffnen": several chosen pictures become the list in the order chosen; one chosen picture
// lists its folder with the chosen filter's kind, which later folder lists keep.
TEST_F(MainWindowFilesTest, OpenDialogTakesSeveralPicturesOrListsTheFolderByTheChosenKind) {
  Picture(dir / "a.jpg");
  Picture(dir / "c.jpg");
  Bitmap small(64, 48);
  small.Fill(10, 20, 30);
  test::WriteBytes(dir / "b.png", EncodePng(small, PngEncodeOptions{}));
  test::WriteBytes(dir / "d.png", EncodePng(small, PngEncodeOptions{}));
  ui::MainWindow window;
  window.answerQuestion = [](const QString&) { return true; };
  window.Document().SaveOptions.LoadFilter = false;
  window.show();
  QStringList offered;
  int startFilter = -1;
  struct Choice { QStringList files; int filter; };
  Choice choice;
  // Records the offered filters and the starting filter index, then answers with the test's files
  // and filter through the in-out parameter.
  window.chooseOpenFiles = [&](const QString&, const QStringList& filters, int& filter) {
    offered = filters;
    startFilter = filter;
    filter = choice.filter;
    return choice.files;
  };
  const auto Names = [&] {
    std::vector<std::string> names;
    for (const std::string& e : window.Document().Files.Entries()) names.push_back(fs::path(e).filename().string());
    return names;
  };
  const auto Path = [&](const char* name) { return QString::fromStdString((dir / name).string()); };

  // With several files chosen, the list holds exactly those files in the chosen order, whatever
  // the filter.
  choice = {{Path("d.png"), Path("a.jpg")}, 0};
  ASSERT_TRUE(window.Commands().Trigger("file.open"));
  EXPECT_EQ(startFilter, 0) << "all supported kinds at first";
  ASSERT_GE(offered.size(), 4);
  EXPECT_EQ(offered[1], QStringLiteral("JPEG-Grafikdatei (*.jpg *.jpeg)"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"d.png", "a.jpg"}));
  EXPECT_EQ(window.Document().CurrentFile(), dir / "d.png");
  EXPECT_EQ(window.Document().SourceFolder, dir.Path());
  EXPECT_EQ(window.Settings().LastPictures.Entries().front(), (dir / "d.png").string());

  // One PNG chosen under filter 3 lists the folder's PNG files only, and the list type becomes
  // Png.
  choice = {{Path("b.png")}, 3};
  ASSERT_TRUE(window.Commands().Trigger("file.open"));
  // Still 0: the previous choice was filter 0.
  EXPECT_EQ(startFilter, 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"b.png", "d.png"})) << "only the PNG pictures";
  EXPECT_EQ(window.Document().CurrentFile(), dir / "b.png");
  EXPECT_EQ(window.OpenListType(), ListType::Png);

  // Filter 1 is the JPEG entry offered at index 1.
  choice = {{Path("c.jpg")}, 1};
  ASSERT_TRUE(window.Commands().Trigger("file.open"));
  EXPECT_EQ(startFilter, 3) << "the filter chosen last";
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.jpg", "c.jpg"}));
  EXPECT_EQ(window.Document().CurrentFile(), dir / "c.jpg");
  ASSERT_TRUE(window.Commands().Trigger("list.refresh"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.jpg", "c.jpg"})) << "a refreshed list keeps the kind";

  // A second start's picture lists its folder by the kind chosen last, too.
  choice = {{Path("d.png")}, 3};
  ASSERT_TRUE(window.Commands().Trigger("file.open"));
  // A picture handed over by a second start lists its folder with filter 3, the kind chosen last.
  window.HandOver(Path("b.png"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"b.png", "d.png"}));
  EXPECT_EQ(window.Document().CurrentFile(), dir / "b.png");
}

// "readme" shows the rich-text file in a window of its own that Esc closes and the wheel scrolls
// in steps of 20 pixels.
TEST_F(MainWindowFilesTest, ReadmeWindowShowsTheShippedText) {
  // KV_SOURCE_DIR points at the source tree, where the shipped readme lives. The window has no
  // parent and is freed on close, which QPointer observes below.
  auto* window = new ui::ReadmeWindow(fs::path(KV_SOURCE_DIR) / "help" / "readme.rtf", nullptr);
  window->resize(300, 120);  // small, so that the text scrolls
  window->show();
  QApplication::processEvents();
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Kelvano:    readme"));
  EXPECT_EQ(window->pos(), QPoint(220, 100));
  EXPECT_TRUE(window->toPlainText().contains(QStringLiteral("Weißabgleich")));
  // The text must be the parsed rich text, not the raw file, whose "rtf1" control word would show
  // otherwise.
  EXPECT_FALSE(window->toPlainText().contains(QStringLiteral("rtf1")));
  // A delta of -240 is two wheel notches of 120. At 20 pixels per notch, the scroll position goes
  // to 40.
  QWheelEvent down(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(window->viewport(), &down);
  EXPECT_EQ(window->verticalScrollBar()->value(), 40);
  QPointer<ui::ReadmeWindow> alive(window);
  QTest::keyClick(window, Qt::Key_Escape);
  QApplication::processEvents();
  // Posted deferred deletes are run so that a window freed with deleteLater is gone before the
  // check.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull()) << "Esc closes and frees the window";

  // A file that cannot be read says so instead of showing nothing.
  ui::ReadmeWindow missing(fs::path(dir.Path()) / "fehlt.rtf", nullptr);
  // A missing file leads to a message starting "Die Datei " instead of an empty window.
  EXPECT_TRUE(missing.toPlainText().startsWith(QStringLiteral("Die Datei ")));
}

}  // namespace
