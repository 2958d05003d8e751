// The print dialog driven as a user would, printing to PDF: what it prints is what its preview
// shows, to a tenth of a millimetre.
#include "ui/print/PrintPreviewDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QWheelEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include "../../files/Fixtures.h"
#include "PdfPage.h"
#include "filter/FilterSet.h"
#include "ui/print/PrintLayoutCreateDialog.h"
#include "ui/print/PrintLayoutListDialog.h"
#include "ui/print/Printer.h"
#include "ui/print/TextEditDialog.h"

namespace kv {
namespace {

using test::TempDir;

// The same colour the pictures are filled with, so ColourBox finds exactly the printed picture.
constexpr QRgb kRed = qRgb(200, 40, 40);

// The main window's side: a full picture, its reduced copy and the live engine.
struct CurrentPicture {
  Bitmap full, reduced;
  TProcess engine;
  // The reduced copy is a quarter of each side: 1200 × 800 gives 300 × 200, and the engine is
  // centred on that reduced size.
  CurrentPicture(int w, int h) : full(w, h), reduced(w / 4, h / 4) {
    full.Fill(200, 40, 40);
    reduced.Fill(200, 40, 40);
    engine.LoadFromFilterSet(DefaultFilterSet());
    engine.SetCentre(reduced.Width(), reduced.Height(), 0, true);
  }
};

// Members are built in order and destroyed in reverse, so the folder and the picture exist before
// the dialog gets pointers to them, and the dialog goes first.
struct DialogFixture {
  TempDir dir;
  CurrentPicture picture;
  ui::PrintPreviewDialog dialog;
  explicit DialogFixture(int w = 1200, int h = 800, double dpi = 300) : picture(w, h) {
    // Every question is answered yes, so no question box stops the test.
    dialog.answerQuestion = [](const QString&) { return true; };
    // The PDF printer with the file out.pdf in the test folder replaces a real printer.
    dialog.DefaultLayout.Printer = ui::PdfPrinterName().toStdString();
    dialog.pdfFile = QString::fromStdString((dir / "out.pdf").string());
    TPictureInfo info;
    info.FileName = "aktuell.jpg";
    // Prepare hands over the picture, its reduced copy and the engine; it must come before Open.
    dialog.Prepare(dir.Path(), "aktuell.jpg", info, dpi, &picture.full, &picture.reduced, &picture.engine);
    dialog.Open();
    dialog.Printer().setPageSize(QPageSize(QPageSize::A4));
  }
  std::filesystem::path Pdf() const { return dir / "out.pdf"; }
};

TEST(PrintPreviewDialog, PrintedPictureLiesWhereThePreviewShowsIt) {
  DialogFixture f;
  EXPECT_EQ(f.dialog.windowTitle(), "Druck-Vorschau");
  EXPECT_EQ(f.dialog.PictureCount(), 1);
  EXPECT_EQ(f.dialog.pictures->item(0)->text(), "<aktuelles Bild>");
  // A landscape picture with "automatisch drehen": landscape paper.
  EXPECT_TRUE(f.dialog.landscape->isChecked());
  // 297 mm in landscape, in tenths of a millimetre.
  EXPECT_EQ(f.dialog.Page().PaperWidth, 2970);
  f.dialog.modes[4]->click();
  // A long side of 150 mm at 40 mm and 25 mm gives the placement 400 and 250 in tenths.
  f.dialog.longSide->setValue(150);
  f.dialog.xPos->setValue(40);
  f.dialog.yPos->setValue(25);
  f.dialog.xOffset->setValue(5);  // in landscape the edit moves the paper's vertical
  f.dialog.yOffset->setValue(-3);
  const TPlacement shown = f.dialog.Placement();
  EXPECT_EQ(shown.X, 400);
  EXPECT_EQ(shown.Y, 250);
  // The long side in tenths (1500) over the picture's 1200 pixels.
  EXPECT_DOUBLE_EQ(f.dialog.MmPerPixel(), 1500.0 / 1200);
  // 1200 × 800 pixels at a long side of 150 mm is 150 × 100 mm, and 1200 px over 150 / 25.4 inches
  // is 203.2, shown as 203 dpi.
  EXPECT_EQ(f.dialog.SizeText(), "Bildgröße:  150.0 x 100.0 mm    Ausgabe mit 203 dpi");
  ASSERT_TRUE(f.dialog.Print());
  const auto info = test::ReadPdfInfo(f.Pdf());
  EXPECT_EQ(info.pages, 1);
  EXPECT_NEAR(info.widthPt, 841.89, 0.5);
  const QImage page = test::RenderPdfPage(f.Pdf(), 1, f.dir.Path());
  const auto box = test::ColourBox(page, kRed);
  ASSERT_TRUE(box);
  // Paper offset in landscape: (dx, dy) = (yOffset, xOffset).
  EXPECT_NEAR(box->left, 400 - 3, 1);
  EXPECT_NEAR(box->top, 250 + 5, 1);
  // 150 × 100 mm in tenths, one pixel each at 254 dpi.
  EXPECT_NEAR(box->Width(), 1500, 1);
  EXPECT_NEAR(box->Height(), 1000, 1);
}

// The current picture plus three added ones is four pictures; at two copies each that makes 4 × 2
// = 8 pages.
TEST(PrintPreviewDialog, ThreeAddedPicturesWithTwoCopiesEachPrintEightPages) {
  DialogFixture f;
  QStringList files;
  for (int i = 0; i < 3; ++i) {
    const auto file = f.dir / ("bild" + std::to_string(i) + ".jpg");
    // The second file is 200 × 300 (portrait); the others are 300 × 200 (landscape).
    test::WriteBytes(file, test::JpegOf(test::Quadrants(i == 1 ? 200 : 300, i == 1 ? 300 : 200)));
    files << QString::fromStdString(file.string());
  }
  f.dialog.copies->setValue(2);
  f.dialog.AddPictures(files);
  EXPECT_EQ(f.dialog.PictureCount(), 4);
  // Row 0 is the current picture, so row 1 is the first added file.
  EXPECT_EQ(f.dialog.pictures->currentRow(), 1);
  EXPECT_EQ(f.dialog.PrintButtonText(), "4 Bilder");
  EXPECT_EQ(f.dialog.TotalPagesText(), "Seiten gesamt: 8");
  ASSERT_TRUE(f.dialog.Print());
  EXPECT_EQ(test::ReadPdfInfo(f.Pdf()).pages, 8);
  EXPECT_EQ(f.dialog.pictures->currentRow(), 1);  // the selection comes back
  // The portrait picture (second added) is printed on portrait paper: pages 5 and 6.
  const QImage fifth = test::RenderPdfPage(f.Pdf(), 5, f.dir.Path());
  // Rows print in order, two pages each: current 1–2, bild0 3–4, bild1 5–6; 2100 tenths is the
  // width of portrait A4.
  EXPECT_NEAR(fifth.width(), 2100, 1);
  // Delete removes the selected entry; "alle entfernen" empties the list and printing only beeps.
  f.dialog.RemoveSelectedPicture();
  EXPECT_EQ(f.dialog.PictureCount(), 3);
  // After row 1 is removed, the entry that moves up into row 1 is selected.
  EXPECT_EQ(f.dialog.pictures->currentRow(), 1);
  f.dialog.RemoveAllPictures();
  EXPECT_EQ(f.dialog.PictureCount(), 0);
  EXPECT_FALSE(f.dialog.Print());
}

TEST(PrintPreviewDialog, AnUnreadableAddedPictureIsReportedAndNothingCrashes) {
  DialogFixture f;
  const auto broken = f.dir / "kaputt.jpg";
  // The file ends after five bytes, so it cannot be read as a picture.
  test::WriteBytes(broken, Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00});
  f.dialog.AddPictures({QString::fromStdString(broken.string())});
  EXPECT_FALSE(f.dialog.lastMessage.isEmpty());
  f.dialog.lastMessage.clear();
  // Printing the broken entry fails too and leaves a second report.
  EXPECT_FALSE(f.dialog.Print());
  EXPECT_FALSE(f.dialog.lastMessage.isEmpty());
}

TEST(PrintPreviewDialog, LayoutsAreStoredSelectedAndAppliedAgain) {
  DialogFixture f;
  f.dialog.modes[1]->click();
  // Entered in millimetres, so 12 is stored as 120 tenths below.
  f.dialog.border->setValue(12);
  f.dialog.gamma->setValue(-4);
  f.dialog.copies->setValue(3);
  f.dialog.SaveLayoutAs("Rand 12");
  ASSERT_EQ(f.dialog.Layouts.Count(), 1);
  const TPrinterLayout saved = f.dialog.Layouts.Items(0);
  // The 3 copies set above are not stored with the layout.
  EXPECT_EQ(saved.Copies, 1);  // stored layouts print one copy
  EXPECT_EQ(saved.Border, 120);
  EXPECT_FLOAT_EQ(saved.DeltaGamma, -4.0f / 127);
  f.dialog.StoreAsDefault();
  f.dialog.border->setValue(30);
  f.dialog.copies->setValue(1);
  // The next opening selects the stored layout equal to the controls.
  f.dialog.ApplyLayout(saved);
  f.dialog.Open();
  EXPECT_EQ(f.dialog.LayoutListText(), "Rand 12");
  f.dialog.BackToDefault();
  // The default stored above still holds 3 copies and a border of 12 mm, although the list entry
  // holds 1 copy.
  EXPECT_EQ(f.dialog.border->value(), 12);
  EXPECT_EQ(f.dialog.copies->value(), 3);
  EXPECT_FALSE(f.dialog.captionOn->isChecked());
  // Saving again under the same name replaces the entry and keeps its name.
  f.dialog.border->setValue(7);
  f.dialog.SaveLayoutAs("Rand 12");
  ASSERT_EQ(f.dialog.Layouts.Count(), 1);
  // The new border of 7 mm is stored as 70 tenths in the same single entry.
  EXPECT_EQ(f.dialog.Layouts.Items(0).Border, 70);
}

TEST(PrintPreviewDialog, ControlsFollowTheRulesOfThePaper) {
  DialogFixture f(800, 1200, 300);
  EXPECT_TRUE(f.dialog.portrait->isChecked());
  // A border of 100 mm on A4 is lowered until twice it is at most 90 % of the shorter side.
  f.dialog.border->setValue(100);
  // The shorter side is 210 mm and 90 % of it is 189 mm; 2 × 94 = 188 fits but 2 × 95 = 190 does
  // not.
  EXPECT_EQ(f.dialog.border->value(), 94);
  f.dialog.border->setValue(5);
  // Original size at 300 dpi.
  f.dialog.modes[3]->click();
  EXPECT_TRUE(f.dialog.SizeText().endsWith(" mm    Ausgabe mit 300 dpi")) << f.dialog.SizeText().toStdString();
  // 25.4 mm / 300 = 0.084667 mm, that is 0.84667 tenths per pixel.
  EXPECT_NEAR(f.dialog.MmPerPixel(), 0.84667, 1e-5);
  // A stored portrait layout still prints a landscape picture in landscape with "automatisch drehen".
  DialogFixture wide(1200, 800, 300);
  TPrinterLayout l = StandardPrintLayout();
  // A portrait layout, but the landscape picture still turns the paper.
  l.Orientation = 0;
  l.Printer = ui::PdfPrinterName().toStdString();
  wide.dialog.ApplyLayout(l);
  EXPECT_TRUE(wide.dialog.landscape->isChecked());
  ASSERT_TRUE(wide.dialog.Print());
  // 841.89 pt is the long side of A4, so the page is landscape.
  EXPECT_NEAR(test::ReadPdfInfo(wide.Pdf()).widthPt, 841.89, 0.5);
  // Wheel over the paper: user-defined, long side x 1.008.
  f.dialog.modes[0]->click();
  const int before = f.dialog.longSide->value();
  // A delta of 120 is one notch upward.
  QWheelEvent wheel(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QWidget* paper = f.dialog.findChild<QWidget*>(QStringLiteral("paper"));
  ASSERT_NE(paper, nullptr);
  QApplication::sendEvent(paper, &wheel);
  EXPECT_TRUE(f.dialog.modes[4]->isChecked());
  // The wheel switches to user-defined and scales the long side by 1.008, rounded to the nearest
  // integer.
  EXPECT_EQ(f.dialog.longSide->value(), static_cast<int>(std::nearbyint(before * 1.008)));
}

TEST(PrintPreviewDialog, CaptionOfThePreviewIsTheCaptionOfThePage) {
  DialogFixture f(1200, 800, 300);
  f.dialog.captionLines->addItem("[Filename]");
  f.dialog.captionFont = "DejaVu Sans,14,0000,$00000000";
  // Align 2 centres the caption under the picture.
  f.dialog.aligns[2]->click();
  f.dialog.captionOn->setChecked(true);
  const TCaptionOut shown = f.dialog.PreviewCaption();
  ASSERT_EQ(shown.Lines.size(), 1u);
  // [Filename] is replaced by the file name given to Prepare.
  EXPECT_EQ(shown.Lines[0].Text, "aktuell.jpg");
  ASSERT_TRUE(f.dialog.Print());
  const QImage page = test::RenderPdfPage(f.Pdf(), 1, f.dir.Path());
  // The search starts 5 pixels (0.5 mm) above the caption's top so that the picture above stays
  // out.
  const Rect below{0, static_cast<int>(shown.Top) - 5, page.width(), page.height()};
  const auto text = test::ColourBox(page, qRgb(0, 0, 0), 100, below);
  ASSERT_TRUE(text);
  // Printed and preview centres must agree within 10 tenths, that is 1 mm.
  EXPECT_NEAR((text->left + text->right) / 2.0, shown.Lines[0].X + shown.Lines[0].Width / 2, 10);
  EXPECT_LT(text->bottom, shown.Top + shown.Height);
}

TEST(PrintLayoutDialogs, SavingUnderAnExistingNameAsksAndNoKeepsTheDialogOpen) {
  TPrinterLayoutList list;
  for (const char* name : {"A4 quer", "Postkarte"}) {
    TPrinterLayout l;
    l.Name = name;
    list.Add(l);
  }
  ui::PrintLayoutCreateDialog dialog(list);
  EXPECT_EQ(dialog.windowTitle(), "Neues Drucker-Layout");
  EXPECT_TRUE(dialog.NameEdit()->text().isEmpty());
  // Clicking an existing name copies it into the edit, as a user's click would.
  emit dialog.Names()->itemClicked(dialog.Names()->item(1));
  EXPECT_EQ(dialog.NameEdit()->text(), "Postkarte");
  QString asked;
  dialog.answerQuestion = [&](const QString& q) {
    asked = q;
    return false;
  };
  dialog.Confirm();
  EXPECT_EQ(asked, "Soll das Layout gleichen Namens überschrieben werden?");
  // Answering no keeps the dialog open, so nothing is accepted and nothing is replaced.
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(dialog.ReplaceIndex(), -1);
  dialog.answerQuestion = [](const QString&) { return true; };
  dialog.Confirm();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // Index 1 is "Postkarte", the entry that will be replaced.
  EXPECT_EQ(dialog.ReplaceIndex(), 1);
  // Names compare case-sensitively.
  ui::PrintLayoutCreateDialog other(list);
  other.NameEdit()->setText("postkarte");
  // The check fails if any question is asked, since "postkarte" matches no name exactly.
  other.answerQuestion = [](const QString&) -> bool { ADD_FAILURE() << "asked"; return false; };
  other.Confirm();
  EXPECT_EQ(other.ReplaceIndex(), -1);
}

TEST(PrintLayoutDialogs, ManagingRenamesMovesAndDeletesOnACopy) {
  TPrinterLayoutList list;
  for (int i = 1; i <= 5; ++i) {
    TPrinterLayout l;
    l.Name = "L" + std::to_string(i);
    list.Add(l);
  }
  ui::PrintLayoutListDialog dialog(list);
  EXPECT_EQ(dialog.NameEdit()->text(), "L5");  // the last entry selected at opening
  dialog.List()->clearSelection();
  dialog.List()->item(1)->setSelected(true);
  dialog.List()->item(3)->setSelected(true);
  EXPECT_TRUE(dialog.NameEdit()->text().isEmpty());
  // Rows 1 and 3 hold L2 and L4, so L1, L3 and L5 remain.
  dialog.DeleteSelected();
  ASSERT_EQ(dialog.Layouts().Count(), 3);
  EXPECT_EQ(dialog.Layouts().Items(0).Name, "L1");
  EXPECT_EQ(dialog.Layouts().Items(1).Name, "L3");
  EXPECT_EQ(dialog.Layouts().Items(2).Name, "L5");
  EXPECT_EQ(dialog.NameEdit()->text(), "L1");
  dialog.Move(-1);  // at the top: nothing
  // Move(1) moves the selected L1 down one row.
  dialog.Move(1);
  EXPECT_EQ(dialog.Layouts().Items(1).Name, "L1");
  dialog.NameEdit()->setText("Erstes");
  dialog.Rename();
  EXPECT_EQ(dialog.Layouts().Items(1).Name, "Erstes");
  EXPECT_EQ(dialog.List()->item(1)->text(), "Erstes");
  // The dialog works on a copy, so the list passed in keeps all five entries.
  EXPECT_EQ(list.Count(), 5);  // the original list is untouched until OK
}

TEST(PrintLayoutDialogs, TextEditorInsertsPlaceholdersAtTheCursor) {
  ui::TextEditDialog dialog;
  EXPECT_EQ(dialog.windowTitle(), "Editor für die Textaufschrift");
  dialog.SetLines({"Foto: "});
  dialog.Memo()->moveCursor(QTextCursor::End);
  // With the cursor at the end, indices 0 and 5 append [Filename] and then [ISO] to the same line.
  dialog.InsertPlaceholder(0);
  dialog.InsertPlaceholder(5);
  EXPECT_EQ(dialog.Lines(), QStringList{"Foto: [Filename][ISO]"});
}

}  // namespace
}  // namespace kv
