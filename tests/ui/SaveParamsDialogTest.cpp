// The options dialog "Parameter für das Speichern und Öffnen" driven from the options menu: each
// control, set as a user sets it and confirmed with OK, reaches the option the document saves
// and opens with, the settings file written at closing, and the value read back at the next start.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "../files/Fixtures.h"
#include "base/IniFile.h"
#include "files/Settings.h"
#include "ui/main/MainWindow.h"
#include "WindowClose.h"
#include "ui/main/SaveParamsDialog.h"

namespace {

using namespace kv;
namespace fs = std::filesystem;

// Returns the first button anywhere below the dialog whose text matches exactly, so radio buttons,
// check boxes and push buttons are all found; when none matches it records a non-fatal gtest
// failure and returns nullptr, and the caller then skips its action.
QAbstractButton* Button(QWidget& dialog, const QString& text) {
  for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>())
    if (b->text() == text) return b;
  ADD_FAILURE() << "no button " << text.toStdString();
  return nullptr;
}

// The field of the form row whose label reads `label`.
QWidget* Field(QWidget& dialog, const QString& label) {
  // Walks every form layout in the dialog, nested ones included, row by row; the first row whose
  // label is a QLabel with exactly this text wins.
  for (QFormLayout* form : dialog.findChildren<QFormLayout*>())
    for (int row = 0; row < form->rowCount(); ++row) {
      QLayoutItem* l = form->itemAt(row, QFormLayout::LabelRole);
      QLayoutItem* f = form->itemAt(row, QFormLayout::FieldRole);
      // qobject_cast gives nullptr for a label item that is not a QLabel, so such rows are skipped
      // rather than compared.
      auto* text = l ? qobject_cast<QLabel*>(l->widget()) : nullptr;
      if (text && f && text->text() == label) return f->widget();
    }
  ADD_FAILURE() << "no row " << label.toStdString();
  return nullptr;
}

// findChild searches only below the row's field, so a slider row's field must be a container; a
// missing row was already reported by Field and only nullptr is passed on.
QSlider* RowSlider(QWidget& dialog, const QString& label) {
  QWidget* row = Field(dialog, label);
  return row ? row->findChild<QSlider*>() : nullptr;
}

// The value label beside a row's slider.
QLabel* RowValue(QWidget& dialog, const QString& label) {
  // The first QLabel in the same container is taken as the value display; the cases compare its
  // text, e.g. "64%" after sliding to 64.
  QWidget* row = Field(dialog, label);
  return row ? row->findChild<QLabel*>() : nullptr;
}

// Unlike the row helpers, a matching group without a slider yields nullptr with no failure
// recorded here; Slide's assertion then reports it.
QSlider* GroupSlider(QWidget& dialog, const QString& title) {
  for (QGroupBox* box : dialog.findChildren<QGroupBox*>())
    if (box->title() == title) return box->findChild<QSlider*>();
  ADD_FAILURE() << "no group " << title.toStdString();
  return nullptr;
}

// click() behaves like a user's click, so a radio button becomes checked and the others in its
// group uncheck.
void Click(QWidget& dialog, const QString& text) {
  if (QAbstractButton* b = Button(dialog, text)) b->click();
}

// Replaces the text by keystrokes rather than setText, so the line edit filters them as it would a
// user's typing; the case "12a3456" expects 12345, with the letter dropped and the sixth digit
// refused.
void Type(QWidget& dialog, const QString& label, const QString& keys) {
  auto* edit = qobject_cast<QLineEdit*>(Field(dialog, label));
  // ASSERT_NE in a void helper returns only from this function; the calling lambda and the test go
  // on.
  ASSERT_NE(edit, nullptr);
  // Select all, then Delete clears the old value; with empty keys the field stays empty, which the
  // emptied-width case relies on.
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, keys);
}

// setValue clamps to the slider's range and emits valueChanged, so the dialog updates its value
// label as for a drag.
void Slide(QSlider* slider, int value) {
  ASSERT_NE(slider, nullptr);
  slider->setValue(value);
}

// Clicks OK in the dialog's button box and reports whether the dialog ended up accepted; this bool
// is what the window's hook returns. Without a button box nothing is clicked and false comes back.
bool PressOk(QDialog& dialog) {
  auto* box = dialog.findChild<QDialogButtonBox*>();
  if (!box) return false;
  box->button(QDialogButtonBox::Ok)->click();
  return dialog.result() == QDialog::Accepted;
}

// Row labels shared by the actions and the checks; they must match the dialog's label text
// exactly, quotes included.
const QString kQuality = QStringLiteral("bei normalem Speichern");
const QString kQualityWeb = QStringLiteral("bei \"fürs Web speichern\"");
const QString kMaxKB = QStringLiteral("bei \"fürs Web speichern (max. Größe)\"");

// One table row: a user action, the TSaveParams member it must change, and the settings-file line
// expected after closing. `field` reads the member both from the window's document and from the
// settings read back, so one expected number covers both.
struct OptionCase {
  const char* name;
  std::function<void(QDialog&)> set;        // what the user does in the dialog
  std::function<int(const TSaveParams&)> field;  // the option it must reach
  int expected;
  // `text` is the stored string, which for some flags is "on" or "off" while `expected` holds 0 or
  // 1.
  const char* section;  // and the line of the settings file
  const char* key;
  const char* text;
};

// Each case starts from its own fresh settings folder, so expectations are measured against the
// values the dialog first shows; the emptied width expects 1200 and the zero height 1000, the
// values those fields held before typing, and sliding quality to 10 expects 30 because setValue
// clamps to the slider's minimum.
std::vector<OptionCase> Cases() {
  return {
      {"format PNG", [](QDialog& d) { Click(d, QStringLiteral("immer PNG")); },
       [](const TSaveParams& p) { return int(p.SaveFormat); }, 3, "Settings", "SaveFormat", "3"},
      {"format BMP", [](QDialog& d) { Click(d, QStringLiteral("immer BMP")); },
       [](const TSaveParams& p) { return int(p.SaveFormat); }, 2, "Settings", "SaveFormat", "2"},
      {"JPEG quality",
       [](QDialog& d) {
         // The slider position is the percentage itself; the label beside it adds the % sign.
         Slide(RowSlider(d, kQuality), 64);
         EXPECT_EQ(RowValue(d, kQuality)->text(), QStringLiteral("64%"));
       },
       [](const TSaveParams& p) { return int(p.JPEGCompression); }, 64, "Settings", "JPEGCompression", "64"},
      {"JPEG quality at its lower end", [](QDialog& d) { Slide(RowSlider(d, kQuality), 10); },
       [](const TSaveParams& p) { return int(p.JPEGCompression); }, 30, "Settings", "JPEGCompression", "30"},
      {"web quality", [](QDialog& d) { Slide(RowSlider(d, kQualityWeb), 71); },
       [](const TSaveParams& p) { return int(p.JPEGCompressionWeb); }, 71, "Settings", "JPEGCompressionWeb", "71"},
      {"web quality label resets",
       [](QDialog& d) {
         // Moving first to 40 makes sure that the click on the value label, not the opening value,
         // is what gives 85.
         Slide(RowSlider(d, kQualityWeb), 40);
         QTest::mouseClick(RowValue(d, kQualityWeb), Qt::LeftButton);
       },
       [](const TSaveParams& p) { return int(p.JPEGCompressionWeb); }, 85, "Settings", "JPEGCompressionWeb", "85"},
      {"web size limit in steps of 10 KB",
       [](QDialog& d) {
         // This slider counts in 10 KB steps: position 37 shows and stores 370 KB, and position
         // 100 in the next case gives 1000.
         Slide(RowSlider(d, kMaxKB), 37);
         EXPECT_EQ(RowValue(d, kMaxKB)->text(), QStringLiteral("370 KB"));
       },
       [](const TSaveParams& p) { return p.JPEGWebMaxKB; }, 370, "Settings", "JPEGWebMaxKB", "370"},
      {"web size limit at its upper end", [](QDialog& d) { Slide(RowSlider(d, kMaxKB), 100); },
       [](const TSaveParams& p) { return p.JPEGWebMaxKB; }, 1000, "Settings", "JPEGWebMaxKB", "1000"},
      {"web size label resets",
       [](QDialog& d) {
         // From 90, i.e. 900 KB, a click on the value label must bring the limit back to 250.
         Slide(RowSlider(d, kMaxKB), 90);
         QTest::mouseClick(RowValue(d, kMaxKB), Qt::LeftButton);
       },
       [](const TSaveParams& p) { return p.JPEGWebMaxKB; }, 250, "Settings", "JPEGWebMaxKB", "250"},
      {"reduce for the web", [](QDialog& d) { Click(d, QStringLiteral("Bild automatisch verkleinern")); },
       [](const TSaveParams& p) { return int(p.WebMaxSize); }, 1, "Settings", "WebMaxSize", "on"},
      {"maximum width takes five digits only", [](QDialog& d) { Type(d, QStringLiteral("max. Breite:"), "12a3456"); },
       [](const TSaveParams& p) { return p.WebMaxX; }, 12345, "Settings", "WebMaxX", "12345"},
      {"an emptied width keeps the width shown", [](QDialog& d) { Type(d, QStringLiteral("max. Breite:"), ""); },
       [](const TSaveParams& p) { return p.WebMaxX; }, 1200, "Settings", "WebMaxX", "1200"},
      {"a height of zero keeps the height shown", [](QDialog& d) { Type(d, QStringLiteral("max. Höhe:"), "000"); },
       [](const TSaveParams& p) { return p.WebMaxY; }, 1000, "Settings", "WebMaxY", "1000"},
      {"maximum height", [](QDialog& d) { Type(d, QStringLiteral("max. Höhe:"), "800"); },
       [](const TSaveParams& p) { return p.WebMaxY; }, 800, "Settings", "WebMaxY", "800"},
      {"sharpening after the reduction: gentle",
       [](QDialog& d) { Click(d, QStringLiteral("schonend (40% / 0.8 / 2)")); },
       [](const TSaveParams& p) { return p.WebMaxSharpenIndex; }, 2, "Settings", "WebMaxSharpenIndex", "2"},
      {"sharpening after the reduction: none", [](QDialog& d) { Click(d, QStringLiteral("nein")); },
       [](const TSaveParams& p) { return p.WebMaxSharpenIndex; }, 0, "Settings", "WebMaxSharpenIndex", "0"},
      {"PNG level", [](QDialog& d) { Slide(GroupSlider(d, QStringLiteral("PNG-Kompressionstiefe")), 9); },
       [](const TSaveParams& p) { return int(p.PNGCompressionLevel); }, 9, "Settings", "PNGCompressionLevel", "9"},
      {"no filter file when saving",
       [](QDialog& d) { Click(d, QStringLiteral("kvf-Datei automatisch speichern (Standard)")); },
       [](const TSaveParams& p) { return int(p.SaveFilter); }, 0, "Options", "SaveFilter", "off"},
      {"no filter file when opening",
       [](QDialog& d) { Click(d, QStringLiteral("kvf-Datei automatisch laden (Standard)")); },
       [](const TSaveParams& p) { return int(p.LoadFilter); }, 0, "Options", "LoadFilter", "off"},
      {"keep the settings",
       [](QDialog& d) { Click(d, QStringLiteral("beim Bildwechsel beibehalten, kein Reset")); },
       [](const TSaveParams& p) { return int(p.NoReset); }, 1, "Options", "NoReset", "on"},
      {"keeping the settings stops loading filter files",
       [](QDialog& d) { Click(d, QStringLiteral("beim Bildwechsel beibehalten, kein Reset")); },
       [](const TSaveParams& p) { return int(p.LoadFilter); }, 0, "Options", "LoadFilter", "off"},
      {"loading filter files again stops keeping the settings",
       [](QDialog& d) {
         // Order matters: checking "keep" unchecks loading filter files, and checking loading
         // again must then uncheck "keep", leaving NoReset at 0.
         Click(d, QStringLiteral("beim Bildwechsel beibehalten, kein Reset"));
         Click(d, QStringLiteral("kvf-Datei automatisch laden (Standard)"));
       },
       [](const TSaveParams& p) { return int(p.NoReset); }, 0, "Options", "NoReset", "off"},
      {"no metadata when saving", [](QDialog& d) { Click(d, QStringLiteral("übernehmen beim Speichern")); },
       [](const TSaveParams& p) { return int(p.SaveExif); }, 0, "Options", "SaveExif", "off"},
      {"metadata when saving for the web",
       [](QDialog& d) { Click(d, QStringLiteral("übernehmen bei \"Fürs Web speichern\"")); },
       [](const TSaveParams& p) { return int(p.SaveExifWeb); }, 1, "Options", "SaveExifWeb", "on"},
      {"file time of the original",
       [](QDialog& d) { Click(d, QStringLiteral("Änderungsdatum des Originalbilds übernehmen")); },
       [](const TSaveParams& p) { return int(p.SubstFiletime); }, 1, "Options", "SubstFiletime", "1"},
      {"file time of the capture", [](QDialog& d) { Click(d, QStringLiteral("Exif-Aufnahmedatum übernehmen")); },
       [](const TSaveParams& p) { return int(p.SubstFiletime); }, 2, "Options", "SubstFiletime", "2"},
      {"skip saved pictures", [](QDialog& d) { Click(d, QStringLiteral("bearbeitete Bilder überspringen")); },
       [](const TSaveParams& p) { return int(p.WithoutProc); }, 1, "Options", "WithoutProc", "on"},
  };
}

// One QApplication serves the whole suite; widgets need it before they are built. argc and argv
// are static because QApplication keeps references to them.
class SaveParamsDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    // If an application object already exists it is reused and app_ stays empty, so the teardown
    // resets nothing.
    if (!QApplication::instance()) app_ = std::make_unique<QApplication>(argc, argv);
  }
  static void TearDownTestSuite() { app_.reset(); }

  static inline std::unique_ptr<QApplication> app_;
  test::TempDir dir;
};

TEST_F(SaveParamsDialogTest, EachControlReachesItsOptionAndTheSettingsFile) {
  int n = 0;
  for (const OptionCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    // Separate program and data folders per case (p0/d0, p1/d1, …) so that no case starts from a
    // file an earlier case wrote.
    const SettingsLocation where{dir / ("p" + std::to_string(n)), dir / ("d" + std::to_string(n))};
    ++n;
    // Only the program folder is created here; the settings file is read back from the data folder
    // after closing.
    fs::create_directories(where.ProgramFolder);
    TSettingsFile file(where);
    auto window = std::make_unique<ui::MainWindow>(&file);
    // Every question the window asks is answered yes, so closing cannot stop at a prompt.
    window->answerQuestion = [](const QString&) { return true; };
    window->show();
    QApplication::processEvents();
    // The hook stands in for running the dialog: the window builds it, the case acts on it, and
    // the bool returned counts as the user's confirmation. Capturing c by reference holds, since
    // the window is destroyed within this iteration.
    window->runSaveParamsDialog = [&](ui::TSaveParamsDlg& dialog) {
      c.set(dialog);
      return PressOk(dialog);
    };
    // A false here ends the whole test, not just this case.
    ASSERT_TRUE(window->Commands().Trigger("options.saveParams"));
    // Checked before closing: the option must be in the document's SaveOptions as soon as OK
    // returns.
    EXPECT_EQ(c.field(window->Document().SaveOptions), c.expected);
    // The window holds a pointer to `file`, so it is closed and destroyed before `file` goes out
    // of scope at the end of the iteration.
    test::CloseAndWait(*window);
    window.reset();

    const IniFile ini = IniFile::Load(where.AppDataFolder / kSettingsFileName);
    EXPECT_EQ(ini.Read(c.section, c.key).value_or("<none>"), c.text);
    TSettings next;
    std::vector<std::string> problems;
    // Reads the file into a fresh TSettings as at the next start; any problem reported while
    // applying fails the case, and the option must match once more.
    ApplySettings(ini, next, problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(c.field(next.Save), c.expected) << "read back at the next start";
  }
}

// Every option as a number, to compare whole records.
std::vector<int> Fields(const TSaveParams& p) {
  // Fixed member order on both sides, so comparing the vectors finds any member that differs;
  // bools become 0 or 1.
  return {p.SaveFormat,  p.JPEGCompression, p.JPEGCompressionWeb, p.PNGCompressionLevel, p.JPEGWebMaxKB,
          p.WebMaxSize,  p.WebMaxX,         p.WebMaxY,            p.WebMaxSharpenIndex,  p.SaveFilter,
          p.LoadFilter,  p.NoReset,         p.SaveExif,           p.SaveExifWeb,         p.SubstFiletime,
          p.WithoutProc};
}

// "Auf Standardwerte zurücksetzen" shows the built-in values, which OK then takes; Cancel and
// Escape keep what was there.
TEST_F(SaveParamsDialogTest, StandardValuesAndCancel) {
  // Each member is set away from its built-in value, so a run that takes the standard values must
  // change the record.
  TSaveParams changed;
  changed.SaveFormat = 2;
  changed.JPEGCompression = 50;
  changed.JPEGCompressionWeb = 60;
  changed.PNGCompressionLevel = 8;
  changed.JPEGWebMaxKB = 500;
  changed.WebMaxSize = true;
  changed.WebMaxX = 640;
  changed.WebMaxY = 480;
  changed.WebMaxSharpenIndex = 0;
  changed.SaveFilter = false;
  changed.LoadFilter = false;
  changed.NoReset = true;
  changed.SaveExif = false;
  changed.SaveExifWeb = true;
  changed.SubstFiletime = 2;
  changed.WithoutProc = true;
  // If this record equalled the defaults, the reset runs could pass without the reset button doing
  // anything.
  ASSERT_NE(Fields(changed), Fields(TSaveParams{})) << "every option differs from its built-in value";

  // A window with no settings file and no answer hook; this test reads only the document.
  ui::MainWindow window;
  window.show();
  QApplication::processEvents();
  struct Run {
    const char* name;
    std::function<bool(ui::TSaveParamsDlg&)> act;
    TSaveParams expected;
  };
  const std::vector<Run> runs{
      {"OK keeps what is shown", [](ui::TSaveParamsDlg& d) { return PressOk(d); }, changed},
      {"standard values, then OK",
       [](ui::TSaveParamsDlg& d) {
         // The reset button changes only what the dialog shows; nothing reaches the document until
         // OK.
         Click(d, QStringLiteral("Auf Standardwerte zurücksetzen"));
         return PressOk(d);
       },
       TSaveParams{}},
      {"standard values, then Cancel",
       [](ui::TSaveParamsDlg& d) {
         Click(d, QStringLiteral("Auf Standardwerte zurücksetzen"));
         // Cancel leaves the result Rejected, so the hook returns false and the window must keep
         // SaveOptions as they were.
         d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
         return d.result() == QDialog::Accepted;
       },
       changed},
      {"standard values, then Escape",
       [](ui::TSaveParamsDlg& d) {
         Click(d, QStringLiteral("Auf Standardwerte zurücksetzen"));
         // Escape on a QDialog rejects it, the same as Cancel.
         QTest::keyClick(&d, Qt::Key_Escape);
         return d.result() == QDialog::Accepted;
       },
       changed},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    // Restoring `changed` before each run keeps runs independent and makes the dialog open showing
    // the changed values.
    window.Document().SaveOptions = changed;
    window.runSaveParamsDialog = run.act;
    ASSERT_TRUE(window.Commands().Trigger("options.saveParams"));
    EXPECT_EQ(Fields(window.Document().SaveOptions), Fields(run.expected));
  }
  // A plain close is enough here, as nothing is read after it.
  window.close();
}

}  // namespace
