// The presets of the Filter menu in the main window under the offscreen platform: made from the
// current controls, applied with the strength slider, exported and imported, and the two stored
// settings.
#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QImage>
#include <QApplication>
#include <QSlider>
#include <cstring>
#include <memory>

#include "../common/CliRun.h"
#include "../common/Corpus.h"
#include "engine/FilterSetRender.h"
#include "filter/FilterSetOps.h"
#include "geometry/FormTools.h"
#include "tests/files/Fixtures.h"
#include "ui/main/MainWindow.h"
#include "tests/ui/WindowClose.h"
#include "ui/main/MouseTrackBar.h"
#include "ui/presets/AlignPresetCommands.h"
#include "ui/presets/PresetCommands.h"
#include "ui/presets/PresetCreateDialog.h"
#include "ui/presets/PresetListDialog.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

class PresetsWindowTest : public ::testing::Test {
 protected:
  // One QApplication for the suite, with static argc and argv because QApplication keeps referring
  // to them.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "ui_presets_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  static void TearDownTestSuite() { app_.reset(); }

  // Each test starts with a fresh window that has a gradient picture open.
  void SetUp() override {
    Bitmap picture(160, 120);
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 160; ++x) picture.SetPixel(x, y, static_cast<uint8_t>(40 + x / 2), 80, static_cast<uint8_t>(60 + y));
    test::WriteBytes(dir / "bild.jpg", test::JpegOf(picture));
    window = std::make_unique<ui::MainWindow>();
    window->answerQuestion = [](const QString&) { return true; };
    window->resize(1000, 700);
    window->show();
    QApplication::processEvents();
    // A failure here aborts the test before its body runs.
    ASSERT_TRUE(window->OpenPath(QString::fromStdString((dir / "bild.jpg").string())));
  }

  // Sets a slider by caption and emits released, as at the end of a drag, so the window takes the
  // new value. The ASSERT only leaves this helper; the calling test goes on.
  void Move(const char* caption, int position) {
    ui::TMouseTrackBar* slider = window->Slider(QString::fromUtf8(caption));
    ASSERT_NE(slider, nullptr) << caption;
    slider->setValue(position);
    emit slider->released();
  }

  // Creates a preset through the dialog with the given categories.
  void Create(const QString& name, const std::vector<int>& categories) {
    // The hook replaces the dialog's own run. It is called inside CreatePreset before Create
    // returns, which its reference captures of name and categories rely on.
    window->Presets().runCreateDialog = [&](ui::TPresetCreateDlg& dialog) {
      dialog.SetName(name);
      // All categories are cleared first, so only the listed ones are ticked.
      dialog.SelectAll(false);
      for (int c : categories) dialog.SetCategory(c, true);
      dialog.accept();
      // The hook reports whether accept() left the dialog accepted.
      return dialog.result() == QDialog::Accepted;
    };
    window->Presets().CreatePreset();
  }

  static inline std::unique_ptr<QApplication> app_;
  test::TempDir dir;
  std::unique_ptr<ui::MainWindow> window;
};

TEST_F(PresetsWindowTest, CreateApplyAtHalfStrengthExportAndImport) {
  Move("Aufhellen", 10);  // +1 stop
  // Saturation lies outside category 0, so the preset does not carry it.
  Move("SaettigungTrackBar", 40);
  Create(QStringLiteral("Hell"), {0});  // "Belichtungskorrektur" only
  TFilterList& presets = window->Settings().Presets;
  ASSERT_EQ(presets.Count(), 1);
  EXPECT_EQ(presets.getItem(0).Name, "Hell");
  // A preset with only some categories is not complete, and its menu text carries a '*' before the
  // name. The complete presets of the next test have none.
  EXPECT_FALSE(presets.getItem(0).Complete);
  ASSERT_EQ(window->Presets().PresetActions().size(), 1u);
  QAction* item = window->Presets().PresetActions().front();
  EXPECT_EQ(item->text(), QStringLiteral("P1: *Hell"));
  // The first preset gets Ctrl+1.
  EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_1));

  // Back to neutral, then the preset changes only its group.
  window->Document().ResetAllControls();
  window->Document().UpdatePreview(true);
  Move("SaettigungTrackBar", -20);
  item->trigger();
  EXPECT_DOUBLE_EQ(window->Document().Params().Aperture, 1.0);
  EXPECT_NEAR(window->Document().Params().Saturation[0], 0.8, 1e-6);
  EXPECT_EQ(window->FilterText(), QStringLiteral("P1: *Hell"));
  EXPECT_TRUE(window->Presets().StrengthPanel()->isVisibleTo(window.get()));
  // Applying the preset shows the strength panel with its slider at 20, which is full strength.
  EXPECT_EQ(window->Presets().StrengthSlider()->value(), 20);

  // 50 %: the parameters are those of the preset applied with strength 0.5.
  const int rendersBefore = window->Document().Renders;
  // 10 of 20 is half strength. sliderReleased is emitted, as at the end of a drag, and starts
  // exactly one render.
  window->Presets().StrengthSlider()->setValue(10);
  emit window->Presets().StrengthSlider()->sliderReleased();
  EXPECT_EQ(window->Document().Renders, rendersBefore + 1);
  EXPECT_FLOAT_EQ(window->Document().PresetStrength, 0.5f);
  {
    // A second window opens the same picture with the same saturation and applies the preset's set
    // at 0.5 directly. Its captured set must equal the first window's. The window is destroyed at
    // the end of the block.
    ui::MainWindow reference;
    ASSERT_TRUE(reference.OpenPath(QString::fromStdString((dir / "bild.jpg").string())));
    reference.Slider(QStringLiteral("SaettigungTrackBar"))->setValue(-20);
    emit reference.Slider(QStringLiteral("SaettigungTrackBar"))->released();
    reference.Document().ApplyFilterSet(window->Document().PresetSet, false, 0.5f);
    EXPECT_TRUE(FilterSetsEqual(window->Document().CaptureFilterSet(), reference.Document().CaptureFilterSet()));
  }
  EXPECT_EQ(window->FilterText(), QStringLiteral("P1: *Hell"));

  // Export the preset, delete it, import it again: the list is as before.
  const TFilterList before = presets;
  const fs::path file = dir / "meine.kvp";
  window->Presets().runListDialog = [&](ui::TPresetListDlg& dialog) {
    // The export name is returned without an extension. The dialog adds ".kvp", which gives
    // meine.kvp.
    dialog.chooseExportFile = [&](const QString& title, const QString&) {
      EXPECT_EQ(title, QStringLiteral("Presets extern speichern"));
      return QString::fromStdString((dir / "meine").string());  // ".kvp" is added
    };
    dialog.chooseImportFile = [&](const QString&, const QString& folder) {
      // The import dialog is offered the folder of the export.
      EXPECT_EQ(folder.toStdString(), dir.Path().string());  // the export's folder
      return QString::fromStdString(file.string());
    };
    dialog.Select({0}, 0);
    EXPECT_TRUE(dialog.Export());
    dialog.DeleteSelected();
    EXPECT_EQ(dialog.Presets().Count(), 0);
    // After exporting and deleting, the import brings back one preset.
    EXPECT_EQ(dialog.Import(), 1);
    // Returning true accepts the dialog, so its list replaces the settings' presets.
    return true;
  };
  window->Presets().ManagePresets();
  EXPECT_TRUE(fs::exists(file));
  // The file carries the chosen groups: those, the name and the flags come back unchanged.
  ASSERT_EQ(presets.Count(), 1);
  // Name, flags and groups are compared, and the sets are compared in both argument orders.
  const TFilterSet imported = presets.getItem(0), exported = before.getItem(0);
  EXPECT_EQ(imported.Name, exported.Name);
  EXPECT_EQ(imported.Complete, exported.Complete);
  EXPECT_EQ(imported.Present, exported.Present);
  EXPECT_TRUE(FilterSetsEqual(imported, exported));
  EXPECT_TRUE(FilterSetsEqual(exported, imported));
  // The stored Aperture is the slider position, 10.
  EXPECT_EQ(imported.Aperture, 10);
  ASSERT_EQ(window->Presets().PresetActions().size(), 1u);
  EXPECT_EQ(window->Presets().PresetActions().front()->text(), QStringLiteral("P1: *Hell"));
}

TEST_F(PresetsWindowTest, CompletePresetsTheirMenuAndOverwriting) {
  Move("Aufhellen", 5);
  for (int i = 0; i < 11; ++i) {
    // All 14 categories make each preset complete, so its menu text has no '*'.
    std::vector<int> all(14);
    for (int c = 0; c < 14; ++c) all[static_cast<size_t>(c)] = c;
    Create(QStringLiteral("Voll %1").arg(i + 1), all);
  }
  const auto& actions = window->Presets().PresetActions();
  ASSERT_EQ(actions.size(), 11u);
  EXPECT_EQ(actions[0]->text(), QStringLiteral("P1: Voll 1"));
  // Ctrl+1 to Ctrl+9 go to the first nine presets, Ctrl+0 to the tenth, and the eleventh has no
  // shortcut.
  EXPECT_EQ(actions[9]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_0));
  EXPECT_TRUE(actions[10]->shortcut().isEmpty());

  // An existing name: "No" keeps the dialog open and nothing changes; "Yes" overwrites in place.
  Move("Aufhellen", 20);
  bool answer = false;
  QString asked;
  window->Presets().runCreateDialog = [&](ui::TPresetCreateDlg& dialog) {
    // The hook records the question. The first answer is no, so the preset keeps Aperture 5.
    dialog.askYesNo = [&](const QString& q) { asked = q; return answer; };
    // PickExisting(2) takes the name of the third preset, "Voll 3", and only category 0 is ticked.
    dialog.PickExisting(2);
    dialog.SelectAll(false);
    dialog.SetCategory(0, true);
    dialog.accept();
    return dialog.result() == QDialog::Accepted;
  };
  window->Presets().CreatePreset();
  EXPECT_EQ(asked, QStringLiteral("Soll der Preset gleichen Namens überschrieben werden?"));
  EXPECT_EQ(window->Settings().Presets.getItem(2).Aperture, 5);
  answer = true;
  // With yes, the preset is replaced at index 2 and the count stays 11. Aperture is now 20, and
  // the text gains a '*' because only one category was ticked.
  window->Presets().CreatePreset();
  ASSERT_EQ(window->Settings().Presets.Count(), 11);
  EXPECT_EQ(window->Settings().Presets.getItem(2).Name, "Voll 3");
  EXPECT_EQ(window->Settings().Presets.getItem(2).Aperture, 20);
  EXPECT_EQ(window->Presets().PresetActions()[2]->text(), QStringLiteral("P3: *Voll 3"));

  // Nothing chosen, or no name: refused with the information, the dialog stays.
  QString info;
  // A name but no category: the dialog refuses with the information, and no preset is added.
  window->Presets().runCreateDialog = [&](ui::TPresetCreateDlg& dialog) {
    dialog.showInformation = [&](const QString& text) { info = text; };
    dialog.SetName(QStringLiteral("Neu"));
    dialog.SelectAll(false);
    dialog.accept();
    return dialog.result() == QDialog::Accepted;
  };
  window->Presets().CreatePreset();
  EXPECT_EQ(info, QStringLiteral("Setze mindestens einen Haken! Der Bezeichner darf nicht leer sein!"));
  EXPECT_EQ(window->Settings().Presets.Count(), 11);
}

TEST_F(PresetsWindowTest, ManagerMovesRenamesAndDeletes) {
  Move("Aufhellen", 5);
  for (const char* name : {"A", "B", "C"}) Create(QString::fromUtf8(name), {0});
  window->Presets().runListDialog = [&](ui::TPresetListDlg& dialog) {
    // C at index 2 moves up one place, giving A C B. A is renamed "Erstes", and B, now at index 2,
    // is deleted, leaving Erstes C.
    dialog.Select({2}, 2);
    dialog.Move(-1);  // A C B
    dialog.Select({0}, 0);
    dialog.Rename(QStringLiteral("Erstes"));
    dialog.Select({2}, 2);
    dialog.DeleteSelected();  // Erstes C
    return true;
  };
  window->Presets().ManagePresets();
  const TFilterList& p = window->Settings().Presets;
  ASSERT_EQ(p.Count(), 2);
  EXPECT_EQ(p.getItem(0).Name, "Erstes");
  EXPECT_EQ(p.getItem(1).Name, "C");
  // The menu is renumbered after the change, so C is now P2.
  EXPECT_EQ(window->Presets().PresetActions()[1]->text(), QStringLiteral("P2: *C"));

  // Abbrechen discards the dialog's copy.
  window->Presets().runListDialog = [&](ui::TPresetListDlg& dialog) {
    dialog.Select({0, 1}, 0);
    dialog.DeleteSelected();
    return false;
  };
  window->Presets().ManagePresets();
  EXPECT_EQ(window->Settings().Presets.Count(), 2);
}

TEST_F(PresetsWindowTest, LastActiveTogglesAndLastSavedApplies) {
  Move("Aufhellen", 12);
  // The current set, which the second toggle must bring back.
  const TFilterSet first = window->Document().CaptureFilterSet();
  window->Document().LastActiveSet = DefaultFilterSet();
  // Aperture 3 in a set is 0.3 in the parameters.
  window->Document().LastActiveSet.Aperture = 3;
  window->Presets().ApplyLastActive();
  EXPECT_EQ(window->FilterText(), QStringLiteral("Filter: zuletzt aktiv"));
  EXPECT_DOUBLE_EQ(window->Document().Params().Aperture, 0.3);
  // A second call toggles back to the set that was active before the first call, slider position
  // 12 included.
  window->Presets().ApplyLastActive();
  EXPECT_TRUE(FilterSetsEqual(window->Document().CaptureFilterSet(), first));
  EXPECT_EQ(window->Slider(QStringLiteral("Aufhellen"))->value(), 12);

  window->Document().LastSavedSet = DefaultFilterSet();
  // Aperture 7 is 0.7 in the parameters.
  window->Document().LastSavedSet.Aperture = 7;
  window->Presets().ApplyLastSaved();
  EXPECT_DOUBLE_EQ(window->Document().Params().Aperture, 0.7);
  EXPECT_EQ(window->FilterText(), QStringLiteral("Filter: wie letztes Bild"));
  // Applying the last saved set stores the set that was active before it, Aperture 12, as the last
  // active set.
  EXPECT_EQ(window->Document().LastActiveSet.Aperture, 12);  // what was there before
}

// The filters baked into the working picture: the controls are neutral again, the picture is the
// filtered one (its negative with Shift), and replaying the change list repeats the step.
TEST_F(PresetsWindowTest, SecondPassBakesTheFiltersIntoTheChangeList) {
  // Runs once for the plain step and once for the negative. Each run reopens the picture and
  // starts from it.
  for (const bool invert : {false, true}) {
    SCOPED_TRACE(invert);
    ASSERT_TRUE(window->OpenPath(QString::fromStdString((dir / "bild.jpg").string())));
    Move("Aufhellen", 10);
    Move("Rot", 30);
    TFilterSet set = window->Document().CaptureFilterSet();
    // All groups are marked present and the set is made complete, so rendering it reproduces the
    // whole step.
    MarkAllPresent(set);
    set.Complete = true;
    // A copy of the working picture before the filters are baked in.
    const Bitmap original = window->Document().OrigBitmap2;
    window->Presets().ApplyForSecondPass(invert);

    EXPECT_EQ(window->Document().Params().Aperture, 0.0);
    EXPECT_EQ(window->Slider(QStringLiteral("Aufhellen"))->value(), 0);
    EXPECT_EQ(window->FilterText(), QStringLiteral("Filter: Aus"));
    TFormChangeList& changes = window->Document().Changes;
    // Baking adds one change to the list, holding a preset named "Filter anwenden".
    ASSERT_EQ(changes.Count(), 1);
    ASSERT_EQ(changes.Presets.Count(), 1);
    EXPECT_EQ(changes.Presets.getItem(0).Name, "Filter anwenden");

    Bitmap expected;
    // The expected picture is rendered from the copy. For the negative every byte becomes 255
    // minus itself, over 3 bytes per pixel, that is 3 × width per row.
    RenderFilterSet(expected, original, set, TPictureInfo{}, true);
    if (invert)
      for (int y = 0; y < expected.Height(); ++y)
        for (int i = 0; i < 3 * expected.Width(); ++i) expected.Row(y)[i] = static_cast<uint8_t>(255 - expected.Row(y)[i]);
    const Bitmap& baked = window->Document().OrigBitmap2;
    ASSERT_EQ(baked.Width(), expected.Width());
    // Counts the rows that differ in any byte, so the check demands exact equality.
    int differing = 0;
    for (int y = 0; y < baked.Height(); ++y)
      differing += std::memcmp(baked.Row(y), expected.Row(y), static_cast<size_t>(3 * baked.Width())) != 0;
    EXPECT_EQ(differing, 0);

    // What saving and the batch do: replay the list on the original picture.
    Bitmap replayed = original;
    TProcess engine;
    // The list is replayed on the untouched original with a new engine and the default set, and it
    // must give the baked picture.
    changes.Apply(replayed, engine, TPictureInfo{}, false, false, DefaultFilterSet());
    differing = 0;
    for (int y = 0; y < baked.Height(); ++y)
      differing += std::memcmp(baked.Row(y), replayed.Row(y), static_cast<size_t>(3 * baked.Width())) != 0;
    EXPECT_EQ(differing, 0);
  }
}

// A second pass on top of the baked first one, saved: the picture equals what kelvano-cli renders
// from the original and the filter file written beside it, for the plain and the negative step.
TEST_F(PresetsWindowTest, SecondPassSaveEqualsCommandLineRenderOfItsFilterFile) {
  REQUIRE_CORPUS();
  fs::copy_file(test::CorpusFile("exif-nikon-d2h-thumb.jpg"), dir / "photo.jpg");
  for (const bool invert : {false, true}) {
    SCOPED_TRACE(invert);
    // The outputs of the previous run are removed, so the wait below sees only this save's file.
    fs::remove(dir / "photo_kv.jpg");
    fs::remove(dir / "photo.kvf");
    window->Document().SaveOptions.LoadFilter = false;
    ASSERT_TRUE(window->OpenPath(QString::fromStdString((dir / "photo.jpg").string())));
    Move("Aufhellen", 12);
    Move("Rot", 25);
    // The first pass is baked in, and further changes on top of it form the second pass.
    window->Presets().ApplyForSecondPass(invert);
    Move("Aufhellen", 6);
    Move("Blau", -20);
    ASSERT_TRUE(window->Document().Save(SaveCommand::Save));
    // The save finishes in the background. The loop then waits up to 3000 ms, handling events in
    // slices of at most 20 ms, until the output file exists.
    window->Document().WaitForSave();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 3000 && !fs::exists(dir / "photo_kv.jpg"))
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents();
    // On failure, the folder's file names are printed.
    ASSERT_TRUE(fs::exists(dir / "photo_kv.jpg")) << ::testing::PrintToString(dir.Names());
    ASSERT_TRUE(fs::exists(dir / "photo.kvf")) << ::testing::PrintToString(dir.Names());
    // The command line renderer renders the original with the filter file that the save wrote
    // beside it.
    const test::CliResult render = test::RunCli(
        dir.Path(), "render " + (dir / "photo.jpg").string() + " -o " + (dir / "cli.jpg").string() + " --kvf " +
                        (dir / "photo.kvf").string());
    ASSERT_EQ(render.exitCode, 0) << render.err;
    const QImage fromWindow(QString::fromStdString((dir / "photo_kv.jpg").string()));
    const QImage fromCli(QString::fromStdString((dir / "cli.jpg").string()));
    ASSERT_EQ(fromWindow.size(), fromCli.size());
    // The worst difference of any channel at any pixel must not exceed 2.
    int worst = 0;
    for (int y = 0; y < fromWindow.height(); ++y)
      for (int x = 0; x < fromWindow.width(); ++x) {
        const QRgb a = fromWindow.pixel(x, y), b = fromCli.pixel(x, y);
        worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                          std::abs(qBlue(a) - qBlue(b))});
      }
    EXPECT_LE(worst, 2);
    // The step really is in the file: without it the picture would differ a lot.
    const test::CliResult plain = test::RunCli(
        dir.Path(), "render " + (dir / "photo.jpg").string() + " -o " + (dir / "plain.jpg").string());
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const QImage unfiltered(QString::fromStdString((dir / "plain.jpg").string()));
    const QRgb a = fromWindow.pixel(fromWindow.width() / 2, fromWindow.height() / 2);
    const QRgb b = unfiltered.pixel(unfiltered.width() / 2, unfiltered.height() / 2);
    EXPECT_GT(std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)), 30);
  }
}

TEST_F(PresetsWindowTest, FilterFileSavedAndLoadedFromTheMenu) {
  Move("Aufhellen", 14);
  Move("Blau", -25);
  const TFilterSet made = window->Document().CaptureFilterSet();
  const fs::path kvf = dir / "eigene.kvf";
  // The proposed name is the picture's name with ".kvf". The chosen name comes back without an
  // extension and is saved as eigene.kvf.
  window->Presets().chooseFilterFile = [&](const QString& title, const QString& proposed) {
    EXPECT_EQ(title, QStringLiteral("Filtereinstellungen speichern"));
    EXPECT_EQ(proposed.toStdString(), (dir / "bild.kvf").string());
    return QString::fromStdString((dir / "eigene").string());
  };
  window->Presets().SaveFilterFile();
  ASSERT_TRUE(fs::exists(kvf));

  // The controls are reset and rendered, so that loading has something to restore.
  window->Document().ResetAllControls();
  window->Document().UpdatePreview(true);
  EXPECT_EQ(window->Slider(QStringLiteral("Aufhellen"))->value(), 0);
  window->Presets().chooseFilterFile = [&](const QString& title, const QString&) {
    EXPECT_EQ(title, QStringLiteral("Filtereinstellungen öffnen"));
    return QString::fromStdString(kvf.string());
  };
  window->Presets().LoadFilterFile();
  EXPECT_TRUE(FilterSetsEqual(window->Document().CaptureFilterSet(), made));
  EXPECT_EQ(window->Slider(QStringLiteral("Aufhellen"))->value(), 14);
  // After loading, the filter text shows the file's name.
  EXPECT_EQ(window->FilterText(), QStringLiteral("Filter: eigene.kvf"));

  // Saving again over the file asks first; "Abbrechen" leaves it alone.
  Move("Aufhellen", 3);
  QString asked;
  // The question is answered no, so the file keeps position 14, as loading it again shows.
  window->Presets().askYesNo = [&](const QString& q) { asked = q; return false; };
  window->Presets().chooseFilterFile = [&](const QString&, const QString&) { return QString::fromStdString(kvf.string()); };
  window->Presets().SaveFilterFile();
  EXPECT_EQ(asked.toStdString(), "Vorhandene Filter-Datei (eigene.kvf) im Verzeichnis " + dir.Path().string() + " überschreiben ?");
  window->Presets().LoadFilterFile();
  EXPECT_EQ(window->Slider(QStringLiteral("Aufhellen"))->value(), 14);

  window->Presets().chooseFilterFile = [&](const QString&, const QString&) {
    return QString::fromStdString((dir / "fehlt.kvf").string());
  };
  // A file that does not exist is reported, and nothing is loaded.
  window->Presets().LoadFilterFile();
  EXPECT_EQ(window->lastMessage, QStringLiteral("Die Datei fehlt.kvf existiert nicht."));
}

// The alignment presets: made with the creation dialog without categories, overwritten by name,
// reordered and renamed in the list dialog, and kept in the settings file over a restart.
TEST_F(PresetsWindowTest, AlignmentPresetsAreMadeManagedAndKept) {
  // Settings in the temporary folder, so that the presets can be read back after a restart.
  const SettingsLocation where{dir / "programm", dir / "daten"};
  fs::create_directories(where.ProgramFolder);
  TSettingsFile settings(where);
  auto first = std::make_unique<ui::MainWindow>(&settings);
  first->show();
  ui::TAlignPresetCommands& presets = first->AlignPresets();
  QString caption;
  bool categoriesShown = true;
  // Installs a creation hook for one name. The name is captured by value because the hook runs in
  // a later Create, after this lambda has returned. caption and categoriesShown are outer locals,
  // so they are captured by reference.
  auto named = [&](const char* name) {
    presets.runCreateDialog = [&, name](ui::TPresetCreateDlg& dialog) {
      caption = dialog.windowTitle();
      // Shown only if the categories widget exists and is visible within the dialog.
      categoriesShown = dialog.findChild<QWidget*>(QStringLiteral("categories")) &&
                        dialog.findChild<QWidget*>(QStringLiteral("categories"))->isVisibleTo(&dialog);
      // Every question is answered yes, so an existing name is overwritten.
      dialog.askYesNo = [](const QString&) { return true; };
      dialog.SetName(QString::fromUtf8(name));
      dialog.accept();
      return dialog.result() == QDialog::Accepted;
    };
  };
  TEntzerrParameter level;
  // Sin 0.05 and Cos 0.99875 nearly form a unit pair: 0.0025 + 0.9975 ≈ 1.
  level.Sin = 0.05f;
  level.Cos = 0.99875f;
  TQuad quad;
  quad.Left = 10;
  quad.Right = 150;
  quad.Bottom = 100;
  named("Gerade");
  // Create returns the index of the preset.
  EXPECT_EQ(presets.Create(level, quad), 0);
  EXPECT_EQ(caption, QStringLiteral("Ausrichten-Preset erzeugen"));
  EXPECT_FALSE(categoriesShown);
  TEntzerrParameter perspective;
  perspective.TanL = 0.1f;
  perspective.PerspWithQuad = true;
  named("Stürzende Linien");
  // The perspective alignment uses its quad, so the quad is stored; the level one at index 0
  // stored none.
  EXPECT_EQ(presets.Create(perspective, quad), 1);
  EXPECT_EQ(presets.Presets().At(1).Quad.Right, 150) << "the quad is kept with a perspective alignment";
  EXPECT_EQ(presets.Presets().At(0).Quad.Right, 0) << "and only then";
  // The same name again replaces index 0, and the count stays 2.
  level.Sin = 0.1f;
  named("Gerade");
  EXPECT_EQ(presets.Create(level, quad), 0) << "an existing name is overwritten in place";
  EXPECT_EQ(presets.Presets().Count(), 2);

  presets.runListDialog = [](ui::TPresetListDlg& dialog) {
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Ausrichten-Presets verwalten"));
    // Index 1 moves up to 0 and is renamed "Kirche", giving Kirche, Gerade.
    dialog.Select({1}, 1);
    dialog.Move(-1);
    dialog.Rename(QStringLiteral("Kirche"));
    dialog.accept();
    return true;
  };
  EXPECT_TRUE(presets.Manage());
  EXPECT_EQ(presets.Names(), (std::vector<std::string>{"Kirche", "Gerade"}));
  EXPECT_FLOAT_EQ(presets.Presets().At(0).Params.TanL, 0.1f);
  // The window is closed and destroyed, so the new file object reads what it stored.
  test::CloseAndWait(*first);
  first.reset();

  TSettingsFile reread(where);
  ui::MainWindow second(&reread);
  // Order, parameters and the kept quad all survive the restart.
  ASSERT_EQ(second.AlignPresets().Names(), (std::vector<std::string>{"Kirche", "Gerade"}));
  EXPECT_FLOAT_EQ(second.AlignPresets().Presets().At(1).Params.Sin, 0.1f);
  EXPECT_TRUE(second.AlignPresets().Presets().At(0).Params.PerspWithQuad);
  EXPECT_EQ(second.AlignPresets().Presets().At(0).Quad.Right, 150);

  // A shorter list leaves no stale sections behind.
  second.AlignPresets().runListDialog = [](ui::TPresetListDlg& dialog) {
    dialog.Select({0}, 0);
    dialog.DeleteSelected();
    dialog.accept();
    return true;
  };
  EXPECT_TRUE(second.AlignPresets().Manage());
  // After deleting one of the two presets, a fresh file object reads the list. It holds one entry,
  // and the section "AlignPreset1" no longer exists.
  TSettingsFile third(where);
  TSettings read;
  third.Read(read);
  TFormAligningList stored;
  stored.ReadFrom(third.Ini());
  EXPECT_EQ(stored.Count(), 1);
  EXPECT_FALSE(third.Ini().HasSection("AlignPreset1"));
}

}  // namespace
}  // namespace kv
