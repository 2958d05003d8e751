// The batch dialog and the page options dialog under the offscreen platform, on real
// photographs, against kelvano-cli batch on a copy of the same folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <cstdlib>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <memory>

#include "files/FilterFile.h"
#include "files/PictureFile.h"
#include "geometry/FormChangeList.h"
#include "tests/common/CliRun.h"
#include "tests/common/Corpus.h"
#include "tests/files/Fixtures.h"
#include "tests/ui/WaitUntil.h"
#include "ui/batch/TodoDialog.h"
#include "ui/batch/TodoProcessDialog.h"
#include "ui/print/PageOptionsDialog.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Three corpus photographs, used by index: the first two make the first run, and the third is
// added later for the cancelled run.
const char* const kPhotos[] = {"exif-nikon-d2h-thumb.jpg", "exif-panasonic-gf1-orient6.jpg",
                               "exif-nokia-lumia-xmp-thumb.jpg"};

// The suite shares one QApplication, and each test gets its own temporary folder.
class BatchDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "ui_batch_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  static void TearDownTestSuite() { app_.reset(); }

  // A batch of several pictures under the sanitizers may take minutes.
  static void WaitUntil(const std::function<bool()>& done) { test::WaitUntil(done, 120000); }

  // A photograph of the corpus with a batch file that brightens it and warms it a little.
  static void AddJob(const fs::path& folder, int index) {
    const std::string photo = kPhotos[index];
    fs::copy_file(test::CorpusFile(photo.c_str()), folder / photo);
    TFilterSet set = DefaultFilterSet();
    // Aperture 6 + index gives each photograph its own exposure, so the outputs differ. The batch
    // file is written as stem_todo.kvf and points at the copied photograph; the tests below expect
    // the dialog to count such files as jobs.
    set.Aperture = 6 + index;
    set.Red = 0.1f;
    TFormChangeList none;
    WriteFilterFile(folder / (fs::path(photo).stem().string() + "_todo.kvf"), folder / photo, set, 0, 0, false, none);
  }

  // Splits at newlines and drops them. A final newline adds no empty line, so "a\nb\n" and "a\nb"
  // both give two lines, and an empty text gives none.
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
      const size_t end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return lines;
  }

  static std::vector<std::string> Lines(const QStringList& list) {
    std::vector<std::string> lines;
    for (const QString& l : list) lines.push_back(l.toStdString());
    return lines;
  }

  static inline std::unique_ptr<QApplication> app_;
  TempDir dir;
};

// The dialog and the command line process identical copies of one folder. Their logs, file names
// and output bytes must match. A second run is then cancelled at once.
TEST_F(BatchDialogTest, RunsLikeTheCommandLineAndCancels) {
  REQUIRE_CORPUS();
  const fs::path gui = dir / "gui", cli = dir / "cli", cliData = dir / "cli-data";
  fs::create_directories(gui);
  fs::create_directories(cliData);
  AddJob(gui, 0);
  AddJob(gui, 1);
  // fs::copy copies the folder's files, so the command line starts from the same photographs and
  // batch files as the dialog.
  fs::copy(gui, cli);

  ui::TTodoDlg dialog;
  dialog.Prepare(gui.string(), gui.string(), TFormChangeList(), DefaultFilterSet(), TSaveParams());
  dialog.show();
  QApplication::processEvents();
  // Mode 0 finds the two batch files in the source folder, and the target label shows that the
  // source folder is reused.
  EXPECT_EQ(dialog.Mode(), 0);
  EXPECT_EQ(dialog.JobsLabel(), QStringLiteral("2 Bilder zu bearbeiten"));
  EXPECT_EQ(dialog.TargetLabel(), QStringLiteral("<wie Quellverzeichnis>"));

  ASSERT_TRUE(dialog.Start());
  EXPECT_TRUE(dialog.ProgressWindow()->isVisible());
  // The bar's maximum is 3 for two jobs, while the final value checked below is 2.
  EXPECT_EQ(dialog.ProgressWindow()->Progress()->maximum(), 3);
  // The window's thread is free while the pictures are processed: events keep being handled.
  int ticks = 0;
  // The timer fires only while the event loop runs, so a positive count shows that the batch kept
  // the loop running while it worked.
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(5);
  WaitUntil([&] { return !dialog.Running(); });
  ticker.stop();
  ASSERT_FALSE(dialog.Running());
  EXPECT_GT(ticks, 0);
  EXPECT_EQ(dialog.ProgressWindow()->Progress()->value(), 2);
  // At the end the time left reads ca. 0:00. The progress window then closes by itself, which the
  // second wait allows for.
  EXPECT_NE(dialog.ProgressWindow()->TimeLeftText().indexOf(QStringLiteral("ca. 0:00")), -1);
  WaitUntil([&] { return !dialog.ProgressWindow()->isVisible(); });
  EXPECT_FALSE(dialog.ProgressWindow()->isVisible());

  // The command line reads no settings file here: both sides save with the built-in options.
  const std::string oldData = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
  // An empty data folder is used for the command line alone. The earlier value is put back right
  // after, as an empty string if there was none.
  setenv("XDG_DATA_HOME", cliData.c_str(), 1);
  const test::CliResult r = test::RunCli(dir.Path(), "batch " + cli.string() + " --jobs 2");
  setenv("XDG_DATA_HOME", oldData.c_str(), 1);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Both logs are compared line by line, and the last line is the summary of two successful jobs.
  const auto guiLog = Lines(dialog.Log());
  EXPECT_EQ(guiLog, Lines(r.out));
  ASSERT_GE(guiLog.size(), 3u);
  EXPECT_EQ(guiLog.back(), "2 von 2 Bilder erfolgreich bearbeitet");

  std::vector<std::string> guiNames, cliNames;
  for (const auto& e : fs::directory_iterator(gui)) guiNames.push_back(e.path().filename().string());
  for (const auto& e : fs::directory_iterator(cli)) cliNames.push_back(e.path().filename().string());
  // Directory iteration order is unspecified, so both name lists are sorted before they are
  // compared.
  std::sort(guiNames.begin(), guiNames.end());
  std::sort(cliNames.begin(), cliNames.end());
  EXPECT_EQ(guiNames, cliNames);
  for (const char* photo : {kPhotos[0], kPhotos[1]}) {
    // Each job leaves stem.kvf in place of stem_todo.kvf, and an output stem_kv.jpg byte-identical
    // to the one from the command line.
    const std::string stem = fs::path(photo).stem().string();
    EXPECT_TRUE(fs::exists(gui / (stem + ".kvf")));
    EXPECT_FALSE(fs::exists(gui / (stem + "_todo.kvf")));
    const fs::path out = stem + "_kv.jpg";
    ASSERT_TRUE(fs::exists(gui / out)) << out;
    EXPECT_EQ(test::ReadBytes(gui / out), test::ReadBytes(cli / out)) << out;
  }
  // Finished jobs no longer count in the label.
  EXPECT_EQ(dialog.JobsLabel(), QStringLiteral("0 Bilder zu bearbeiten"));

  // A third batch file; the run is cancelled at once and leaves it to be done.
  AddJob(gui, 2);
  // Selecting mode 0 again leaves exactly one job, the new batch file.
  dialog.SelectMode(0);
  ASSERT_EQ(dialog.Jobs().size(), 1u);
  ASSERT_TRUE(dialog.Start());
  // Cancel is pressed right after Start. The progress window must at once take the cancelling
  // title, and the run must end with nothing processed.
  dialog.ProgressWindow()->CancelButton()->click();
  EXPECT_EQ(dialog.ProgressWindow()->windowTitle(), QStringLiteral("Vorgang wird abgebrochen"));
  WaitUntil([&] { return !dialog.Running(); });
  const QStringList log = dialog.Log();
  ASSERT_GE(log.size(), 2);
  // The log ends with the cancel notice and a summary of 0 of 1. The batch file stays, no output
  // exists, and the job still counts in the label, now in its singular form.
  EXPECT_EQ(log.at(log.size() - 2), QStringLiteral("Stapel-Bearbeitung abgebrochen:"));
  EXPECT_EQ(log.back(), QStringLiteral("0 von 1 Bilder erfolgreich bearbeitet"));
  const std::string third = fs::path(kPhotos[2]).stem().string();
  EXPECT_TRUE(fs::exists(gui / (third + "_todo.kvf")));
  EXPECT_FALSE(fs::exists(gui / (third + "_kv.jpg")));
  EXPECT_EQ(dialog.Jobs().size(), 1u);
  EXPECT_EQ(dialog.JobsLabel(), QStringLiteral("1 Bild zu bearbeiten"));
}

TEST_F(BatchDialogTest, EmptySuffixIsRefusedBeforeAnythingStarts) {
  // A single grey picture with its batch file; the suffix field is emptied before Start.
  Bitmap grey(64, 48);
  grey.Fill(100, 100, 100);
  test::WriteBytes(dir / "a.jpg", test::JpegOf(grey));
  TFormChangeList none;
  WriteFilterFile(dir / "a_todo.kvf", dir / "a.jpg", DefaultFilterSet(), 0, 0, false, none);
  ui::TTodoDlg dialog;
  QString shown;
  // The message hook stores the text instead of opening a message box.
  dialog.showInformation = [&](const QString& text) { shown = text; };
  dialog.Prepare(dir.Path().string(), dir.Path().string(), none, DefaultFilterSet(), TSaveParams());
  dialog.findChild<QLineEdit*>(QStringLiteral("Namenszusatz"))->setText(QString());
  // Start refuses and nothing runs: the batch file stays and no output appears.
  EXPECT_FALSE(dialog.Start());
  EXPECT_EQ(shown, QStringLiteral("Der Namenszusatz für das bearbeitete Bild darf nicht leer sein."));
  EXPECT_FALSE(dialog.Running());
  EXPECT_TRUE(fs::exists(dir / "a_todo.kvf"));
  EXPECT_FALSE(fs::exists(dir / "a_kv.jpg"));
}

// Mode 3: the editor's current settings over chosen pictures, with filter files written and the
// picture placed on a square page.
TEST_F(BatchDialogTest, CurrentSettingsOverChosenPicturesOnAPage) {
  // Two grey 300 x 200 pictures are chosen through the picture hook in place of a file dialog, and
  // the current set with aperture 10 is applied to both.
  const fs::path pictures = dir / "bilder";
  fs::create_directories(pictures);
  Bitmap grey(300, 200);
  grey.Fill(100, 100, 100);
  test::WriteBytes(pictures / "IMG_1.jpg", test::JpegOf(grey));
  test::WriteBytes(pictures / "IMG_2.jpg", test::JpegOf(grey));
  TFilterSet current = DefaultFilterSet();
  current.Aperture = 10;

  ui::TTodoDlg dialog;
  dialog.Prepare(dir.Path().string(), dir.Path().string(), TFormChangeList(), current, TSaveParams());
  dialog.choosePictures = [&](const QString&) {
    return QStringList{QString::fromStdString((pictures / "IMG_1.jpg").string()),
                       QString::fromStdString((pictures / "IMG_2.jpg").string())};
  };
  dialog.SelectMode(3);
  // The source folder becomes the folder of the chosen pictures, with a trailing slash.
  EXPECT_EQ(dialog.SourceFolder().toStdString(), pictures.string() + "/");
  EXPECT_EQ(dialog.JobsLabel(), QStringLiteral("2 Bilder zu bearbeiten"));
  dialog.findChild<QLineEdit*>(QStringLiteral("Namenszusatz"))->setText(QStringLiteral("_neu"));
  // Every check box is checked, and the radio button is found by its text. Options then confirms
  // that filter files are written and the picture is placed on a page.
  for (QCheckBox* c : dialog.findChildren<QCheckBox*>()) c->setChecked(true);  // kvf-Dateien erstellen
  for (QRadioButton* r : dialog.findChildren<QRadioButton*>())
    if (r->text() == QStringLiteral("Bild auf Seite platzieren")) r->setChecked(true);
  // The options are read once before the run and reused for the expected page size.
  TBatchOptions options = dialog.Options();
  EXPECT_TRUE(options.Page.PlaceOnPage);
  EXPECT_TRUE(options.WriteFilterFiles);
  ASSERT_TRUE(dialog.Start());
  WaitUntil([&] { return !dialog.Running(); });

  for (const char* name : {"IMG_1", "IMG_2"}) {
    const fs::path out = pictures / (std::string(name) + "_neu.jpg");
    ASSERT_TRUE(fs::exists(out)) << out;
    EXPECT_TRUE(fs::exists(pictures / (std::string(name) + "_neu.kvf")));
    TMyJpegImageEx saved(out);
    saved.Load();
    // 3:2 page with a 5 % border around a 3:2 picture.
    Bitmap expected = grey;
    // The expected size comes from placing the unchanged grey picture with the same page options.
    // It must be wider than the 300 input pixels, since the page adds a border.
    PlacePictureOnPage(expected, options.Page);
    EXPECT_EQ(saved.PictureWidth, expected.Width());
    EXPECT_EQ(saved.PictureHeight, expected.Height());
    EXPECT_GT(saved.PictureWidth, 300);
    const Bitmap pixels = saved.TakeOriginal();
    // The corner lies on the white page. The centre lies on the picture, whose grey 100 the
    // aperture brightens above 140.
    EXPECT_GT(pixels.Pixel(0, 0).g, 240);               // the white page
    EXPECT_GT(pixels.Pixel(pixels.Width() / 2, pixels.Height() / 2).g, 140);  // the brightened picture
  }
  EXPECT_EQ(dialog.Log().back(), QStringLiteral("2 von 2 Bilder erfolgreich bearbeitet"));
}

// Every option set before construction must come back unchanged from the dialog's Options.
TEST_F(BatchDialogTest, PageOptionsDialogLoadsStoresAndRefusesAnEmptyRatio) {
  PageOptions in;
  in.PageBorder = 0.12f;
  in.RatioWidth = 4;
  in.RatioHeight = 5;
  in.PageRatio = 0.8f;
  in.PageColor = 0x0000FF;
  in.PicturePosition = 3;
  in.ScaleToSize = true;
  in.LongSidePixels = 2400;
  in.PlaceOnPage = true;
  ui::TPageOptionsDlg dialog(in);
  const PageOptions out = dialog.Options();
  EXPECT_FLOAT_EQ(out.PageBorder, 0.12f);
  EXPECT_EQ(out.RatioWidth, 4);
  EXPECT_EQ(out.RatioHeight, 5);
  EXPECT_FLOAT_EQ(out.PageRatio, 0.8f);
  EXPECT_EQ(out.PageColor, 0x0000FFu);
  EXPECT_EQ(out.PicturePosition, 3);
  EXPECT_TRUE(out.ScaleToSize);
  EXPECT_EQ(out.LongSidePixels, 2400);
  EXPECT_TRUE(out.PlaceOnPage);

  // The sketch is a 4:5 page, 140 pixels high, in the page colour (red) around a white picture.
  const QImage wide = dialog.Sketch(true);
  EXPECT_EQ(wide.height(), 140);
  EXPECT_NEAR(wide.width(), 112, 1);
  EXPECT_EQ(QColor(wide.pixel(wide.width() / 2, 4)).red(), 255);
  EXPECT_EQ(QColor(wide.pixel(wide.width() / 2, wide.height() / 2)).green(), 255);
  // "links" puts a tall picture against the left border, "rechts" against the right.
  const QImage left = dialog.Sketch(false);
  for (QRadioButton* r : dialog.findChildren<QRadioButton*>())
    if (r->text() == QStringLiteral("rechts")) r->click();
  const QImage right = dialog.Sketch(false);
  EXPECT_NE(left, right);
  EXPECT_EQ(left.mirrored(true, false).size(), right.size());
  EXPECT_EQ(dialog.Options().PicturePosition, 1);

  QString error;
  dialog.showError = [&](const QString& text) { error = text; };
  // The first line edit is the ratio width. When it is empty, accept shows the error and the
  // result stays Rejected; when it is set to 3, accept succeeds and stores 3.
  const auto edits = dialog.findChildren<QLineEdit*>();
  ASSERT_GE(edits.size(), 2);
  edits.at(0)->setText(QString());
  dialog.accept();
  EXPECT_EQ(error, QStringLiteral("Das Seitenverhältnis ist nicht korrekt."));
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  edits.at(0)->setText(QStringLiteral("3"));
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Options().RatioWidth, 3);
}

}  // namespace
}  // namespace kv
