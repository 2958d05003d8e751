// The geometry tools of the main window driven as a user drives them: each change shows in the
// working copy, the change-list commands take it back, and what the window saves equals the
// command line's render of the filter file written beside it.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include "../common/CliRun.h"
#include "../common/Corpus.h"
#include "../files/Fixtures.h"
#include "engine/Process.h"
#include "files/JpegCodec.h"
#include "geometry/FormAligning.h"
#include "geometry/FormInvertNegative.h"
#include "geometry/FormRotation.h"
#include "geometry/FormTools.h"
#include "presets/Presets.h"
#include "ui/main/ControlColumn.h"
#include "ui/main/AlignTool.h"
#include "ui/main/CropTool.h"
#include "ui/main/GradientTool.h"
#include "ui/main/MouseTrackBar.h"
#include "ui/presets/AlignPresetCommands.h"
#include "ui/presets/PresetCreateDialog.h"
#include "ui/main/MainWindow.h"
#include "ui/main/PreviewView.h"
#include "ui/main/SharpenDialog.h"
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
    if (command.Width() == editor.Width() && command.Height() == editor.Height()) {
      EXPECT_LE(WorstDifference(editor, command), 2);
    }
    return editor;
  }

  // Mouse on the picture control, in preview pixels (one logical pixel each offscreen).
  QWidget* Picture() { return window->View()->Picture(); }
  void Press(QPoint p) { QTest::mousePress(Picture(), Qt::LeftButton, Qt::NoModifier, p); }
  void MoveTo(QPoint p) { QTest::mouseMove(Picture(), p); }
  void Release(QPoint p) { QTest::mouseRelease(Picture(), Qt::LeftButton, Qt::NoModifier, p); }
  // A drag in steps, as a hand moves the mouse.
  void Drag(QPoint from, QPoint to) {
    Press(from);
    for (int i = 1; i <= 8; ++i) MoveTo(from + (to - from) * i / 8);
    Release(to);
  }
  ui::TCropTool* OpenCrop() {
    if (!window->Commands().Trigger("tool.crop")) return nullptr;
    QApplication::processEvents();
    return window->findChild<ui::TCropTool*>();
  }
  void ChooseEntry(ui::TCropTool& tool, int entry) {
    tool.RatioBox()->setCurrentIndex(entry);
    emit tool.RatioBox()->activated(entry);
  }

  ui::TAlignTool* OpenAlign() {
    if (!window->Commands().Trigger("tool.align")) return nullptr;
    QApplication::processEvents();
    return window->findChild<ui::TAlignTool*>();
  }
  void RightDrag(QPoint from, QPoint to) {
    QTest::mousePress(Picture(), Qt::RightButton, Qt::NoModifier, from);
    for (int i = 1; i <= 8; ++i) MoveTo(from + (to - from) * i / 8);
    QTest::mouseRelease(Picture(), Qt::RightButton, Qt::NoModifier, to);
  }
  static bool HasMarker(const Bitmap& b) {
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x)
        if (IsMarker(b.Row(y) + 3 * x)) return true;
    return false;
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

// --- The crop tool -----------------------------------------------------------------------------------

// A rectangle drawn with the ratio 3:2 on a 4:3 photograph, its right edge dragged: the cut is 3:2
// exactly, and the saved picture equals the command line's render of its filter file.
TEST_F(GeometryToolsTest, CropDrawnWithRatio3To2OnA4To3PhotographGivesA3To2Picture) {
  REQUIRE_CORPUS();
  fs::copy_file(test::CorpusFile("cam-canon-sx530-icc-makernotes.jpg"), dir / "photo.jpg");
  Open(dir / "photo.jpg");
  TDocument& d = Doc();
  ASSERT_EQ(d.OrigBitmap2.Width() * 3, d.OrigBitmap2.Height() * 4);
  ui::TCropTool* tool = OpenCrop();
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(window->ToolMode(), 2) << "a first rectangle is proposed";
  ChooseEntry(*tool, 4);  // "3 : 2"
  const int W = d.OrigBitmap.Width(), H = d.OrigBitmap.Height();
  // The proposal is the largest centred 3:2 rectangle; above it a new one is drawn.
  EXPECT_EQ(tool->Quad().Right - tool->Quad().Left, W);
  const QPoint from(W / 10, 2), to(W * 7 / 10, H * 9 / 10);
  Drag(from, to);
  ASSERT_TRUE(tool->HasSelection());
  TQuad drawn = tool->Quad();
  EXPECT_TRUE(drawn.IsRectangular());
  EXPECT_EQ(drawn.Left, from.x());
  EXPECT_EQ(drawn.Top, from.y());
  EXPECT_NEAR((drawn.Right - drawn.Left) / double(drawn.Bottom - drawn.Top), 1.5, 0.02);
  // The right edge dragged inwards: the bottom stays, the top follows the ratio.
  const QPoint edge(drawn.Right, (drawn.Top + drawn.Bottom) / 2);
  Drag(edge, edge - QPoint(30, 0));
  EXPECT_EQ(tool->Quad().Right, drawn.Right - 30);
  EXPECT_EQ(tool->Quad().Bottom, drawn.Bottom);
  EXPECT_EQ(tool->Quad().Top, drawn.Top + 20);
  EXPECT_TRUE(window->View()->HasOverride()) << "the view shows the darkened surroundings";
  tool->CutButton()->click();
  QApplication::processEvents();
  EXPECT_EQ(window->ToolMode(), 0);
  ASSERT_EQ(d.Changes.Count(), 1);
  EXPECT_EQ(d.OrigBitmap2.Width() * 2, d.OrigBitmap2.Height() * 3)
      << d.OrigBitmap2.Width() << " x " << d.OrigBitmap2.Height();
  ExpectReplayed();
  const Bitmap saved = ExpectSavedEqualsCommandLine("photo");
  EXPECT_EQ(saved.Width(), d.OrigBitmap2.Width());
  EXPECT_EQ(saved.Height(), d.OrigBitmap2.Height());
  // "Beschneiden mit letzter Einstellung" is offered now; undo brings the whole picture back.
  EXPECT_TRUE(window->Commands().Action("tool.cropLast")->isEnabled());
  ASSERT_TRUE(window->Commands().Trigger("changes.undo"));
  EXPECT_EQ(d.OrigBitmap2.Width(), 1280);
}

// Homography of the unit square onto four corners (top-left, top-right, bottom-right,
// bottom-left), and its inverse for rendering.
struct Homography {
  double m[9];
  static Homography Square(const QPointF c[4]) {
    const double x0 = c[0].x(), y0 = c[0].y(), x1 = c[1].x(), y1 = c[1].y();
    const double x2 = c[2].x(), y2 = c[2].y(), x3 = c[3].x(), y3 = c[3].y();
    const double dx1 = x1 - x2, dx2 = x3 - x2, sx = x0 - x1 + x2 - x3;
    const double dy1 = y1 - y2, dy2 = y3 - y2, sy = y0 - y1 + y2 - y3;
    const double det = dx1 * dy2 - dx2 * dy1;
    const double g = (sx * dy2 - dx2 * sy) / det, h = (dx1 * sy - sx * dy1) / det;
    return {{x1 - x0 + g * x1, x3 - x0 + h * x3, x0, y1 - y0 + g * y1, y3 - y0 + h * y3, y0, g, h, 1}};
  }
  Homography Inverse() const {
    const double* a = m;
    const double det = a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) +
                       a[2] * (a[3] * a[7] - a[4] * a[6]);
    return {{(a[4] * a[8] - a[5] * a[7]) / det, (a[2] * a[7] - a[1] * a[8]) / det, (a[1] * a[5] - a[2] * a[4]) / det,
             (a[5] * a[6] - a[3] * a[8]) / det, (a[0] * a[8] - a[2] * a[6]) / det, (a[2] * a[3] - a[0] * a[5]) / det,
             (a[3] * a[7] - a[4] * a[6]) / det, (a[1] * a[6] - a[0] * a[7]) / det, (a[0] * a[4] - a[1] * a[3]) / det}};
  }
  QPointF Map(double u, double v) const {
    const double w = m[6] * u + m[7] * v + m[8];
    return {(m[0] * u + m[1] * v + m[2]) / w, (m[3] * u + m[4] * v + m[5]) / w};
  }
};

// A 3:2 board of 6 x 4 cells photographed at an angle, its corners at known pixels.
Bitmap PhotographedBoard(int w, int h, const QPointF corners[4]) {
  const Homography inverse = Homography::Square(corners).Inverse();
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double sum = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
          const QPointF uv = inverse.Map(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
          const double u = uv.x(), v = uv.y();
          double value = 128;  // the wall around the board
          if (u >= 0 && u < 1 && v >= 0 && v < 1) value = (int(u * 6) + int(v * 4)) % 2 ? 220 : 30;
          sum += value;
        }
      const auto v = static_cast<uint8_t>(std::lround(sum / 16));
      b.SetPixel(x, y, v, v, v);
    }
  return b;
}

// Where a row crosses from one cell to the next: the sub-pixel positions where the value passes 125.
std::vector<double> Crossings(const Bitmap& b, int y, bool alongRow) {
  std::vector<double> found;
  const int n = alongRow ? b.Width() : b.Height();
  auto at = [&](int i) { return alongRow ? b.Pixel(i, y).g : b.Pixel(y, i).g; };
  for (int i = 1; i < n; ++i) {
    const double a = at(i - 1), c = at(i);
    if ((a - 125) * (c - 125) < 0) found.push_back(i - 1 + (125 - a) / (c - a) + 0.5);
  }
  return found;
}

TEST_F(GeometryToolsTest, QuadDraggedOntoAPhotographedRectangleRectifiesItWithinAPixel) {
  const QPointF corners[4] = {{90, 60}, {400, 45}, {430, 280}, {70, 300}};
  test::WriteBytes(dir / "board.jpg", test::JpegOf(PhotographedBoard(480, 320, corners), 98));
  Open(dir / "board.jpg");
  TDocument& d = Doc();
  ui::TCropTool* tool = OpenCrop();
  ASSERT_NE(tool, nullptr);
  ASSERT_EQ(d.OrigBitmap.Width(), 480) << "the preview shows the picture at full size";
  ChooseEntry(*tool, 0);  // "frei": the whole picture is proposed
  ASSERT_TRUE(tool->HasSelection());
  // Each corner of the selection is taken a few pixels inside and dragged onto the board's.
  const QPoint selection[4] = {{0, 0}, {480, 0}, {480, 320}, {0, 320}};
  const QPoint grip[4] = {{3, 3}, {476, 3}, {476, 316}, {3, 316}};
  for (int i = 0; i < 4; ++i) {
    const QPoint target = corners[i].toPoint();
    Drag(grip[i], grip[i] + (target - selection[i]));
  }
  const TQuad& q = tool->Quad();
  EXPECT_FALSE(q.IsRectangular());
  EXPECT_NEAR(q.C1.x, 90, 0.01);
  EXPECT_NEAR(q.C3.y, 280, 0.01);
  EXPECT_EQ(tool->CutButton()->text(), QStringLiteral("Entzerren\nund beschneiden"));
  // The board's shape is known: "Verhältnis" 3 : 2.
  tool->RatioWidthEdit()->setText(QStringLiteral("3"));
  tool->RatioHeightEdit()->setText(QStringLiteral("2"));
  tool->PerspectiveTabs()->setCurrentIndex(2);
  EXPECT_FALSE(tool->RectifiedPreview().isNull()) << "the panel shows the rectified selection";
  tool->CutButton()->click();
  QApplication::processEvents();
  ASSERT_EQ(d.Changes.Count(), 1);
  const Bitmap& out = d.OrigBitmap2;
  EXPECT_NEAR(out.Width() / double(out.Height()), 1.5, 0.01);
  // The cell borders lie where the board's are, within a pixel.
  for (int row : {out.Height() / 8, out.Height() * 5 / 8}) {
    const auto xs = Crossings(out, row, true);
    ASSERT_EQ(xs.size(), 5u) << "row " << row;
    for (int k = 1; k <= 5; ++k) EXPECT_NEAR(xs[k - 1], k * out.Width() / 6.0, 1.0) << "row " << row << " border " << k;
  }
  for (int column : {out.Width() / 12, out.Width() * 7 / 12}) {
    const auto ys = Crossings(out, column, false);
    ASSERT_EQ(ys.size(), 3u) << "column " << column;
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(ys[k - 1], k * out.Height() / 4.0, 1.0) << "column " << column;
  }
  ExpectSavedEqualsCommandLine("board");
}

TEST_F(GeometryToolsTest, CropToolKeepsAFixedSizeAndEscLeavesWithoutChange) {
  OpenSynthetic(480, 320);
  TDocument& d = Doc();
  ui::TCropTool* tool = OpenCrop();
  ASSERT_NE(tool, nullptr);
  tool->findChild<QLineEdit*>(QStringLiteral("BreiteFEdit"))->setText(QStringLiteral("200"));
  tool->findChild<QLineEdit*>(QStringLiteral("HoeheFEdit"))->setText(QStringLiteral("150"));
  emit tool->findChild<QLineEdit*>(QStringLiteral("HoeheFEdit"))->editingFinished();
  ChooseEntry(*tool, kCropRatioFixed);
  ASSERT_TRUE(tool->HasSelection());
  EXPECT_EQ(tool->Quad().Right - tool->Quad().Left, 200);
  // Anchored at the pressed point; one that would reach past the picture is refused.
  Drag(QPoint(400, 250), QPoint(420, 270));
  EXPECT_EQ(window->lastMessage, QString::fromUtf8(ui::kFixedSizeTooLarge));
  EXPECT_FALSE(tool->HasSelection());
  Drag(QPoint(20, 30), QPoint(60, 70));
  ASSERT_TRUE(tool->HasSelection());
  EXPECT_EQ(tool->Quad().Left, 20);
  EXPECT_EQ(tool->Quad().Bottom - tool->Quad().Top, 150);
  // Esc leaves the tool: nothing changed, the unmarked preview is shown again.
  QWidget* focus = QApplication::focusWidget();
  QTest::keyClick(focus && focus->window() == window.get() ? focus : window.get(), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(window->ToolMode(), 0);
  EXPECT_FALSE(window->View()->HasOverride());
  EXPECT_TRUE(d.Changes.Empty());
  // Again, committed with a double click.
  tool = OpenCrop();
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(tool->RatioBox()->currentIndex(), kCropRatioFixed) << "the tool keeps its ratio";
  Drag(QPoint(20, 30), QPoint(60, 70));
  QTest::mouseDClick(Picture(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
  QApplication::processEvents();
  ASSERT_EQ(d.Changes.Count(), 1);
  EXPECT_EQ(d.OrigBitmap2.Width(), 200);
  EXPECT_EQ(d.OrigBitmap2.Height(), 150);
  ExpectReplayed();
}

TEST_F(GeometryToolsTest, CropRefusesWhileTheFrameIsOn) {
  OpenSynthetic(300, 200);
  Doc().Params().FrameChecked = true;
  EXPECT_EQ(OpenCrop(), nullptr);
  EXPECT_EQ(window->lastMessage, QStringLiteral("Bitte zum Beschneiden den Rahmen abschalten."));
  EXPECT_EQ(window->ToolMode(), 0);
}

// In filter mode a left drag on the picture draws a crop rectangle at once; a click and a drag too
// small for a selection leave the picture in filter mode, and with the sharpening dialog open a
// click moves the dialog's 100 % piece to the clicked place.
TEST_F(GeometryToolsTest, LeftDragInFilterModeDrawsACropAndAClickDoesNot) {
  OpenSynthetic(300, 200);
  ASSERT_EQ(window->ToolMode(), 0);
  Press(QPoint(50, 40));
  Release(QPoint(50, 40));
  QApplication::processEvents();
  EXPECT_EQ(window->ToolMode(), 0) << "a click opens no tool";
  EXPECT_EQ(window->findChild<ui::TCropTool*>(), nullptr);

  Drag(QPoint(40, 30), QPoint(48, 36));  // below 21 x 21
  QApplication::processEvents();
  EXPECT_EQ(window->ToolMode(), 0) << "a tiny drag is no selection";

  Drag(QPoint(30, 20), QPoint(200, 150));
  QApplication::processEvents();
  ui::TCropTool* tool = window->findChild<ui::TCropTool*>();
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(window->ToolMode(), 2);
  ASSERT_TRUE(tool->HasSelection());
  EXPECT_EQ(tool->Quad().Left, 30);
  EXPECT_EQ(tool->Quad().Top, 20);
  EXPECT_EQ(tool->Quad().Right, 200);
  EXPECT_EQ(tool->Quad().Bottom, 150);
  ASSERT_TRUE(tool->Commit());
  EXPECT_EQ(Doc().OrigBitmap2.Width(), 170);
  EXPECT_EQ(Doc().OrigBitmap2.Height(), 130);
  EXPECT_EQ(window->ToolMode(), 0);

  ui::TSharpenDialog* sharpen = window->Controls().SharpenDialog();
  ASSERT_NE(sharpen, nullptr);
  sharpen->show();
  QApplication::processEvents();
  const QSize shown = window->View()->Image().size();
  const QPoint click(shown.width() / 4, shown.height() / 2);
  Press(click);
  Release(click);
  QApplication::processEvents();
  EXPECT_EQ(window->ToolMode(), 0);
  const double scale = double(Doc().OrigBitmap2.Width()) / Doc().OrigBitmap.Width();
  EXPECT_NEAR(sharpen->CropCentre().x(), click.x() * scale, 1.0);
  EXPECT_NEAR(sharpen->CropCentre().y(), click.y() * scale, 1.0);
  sharpen->hide();
}

// --- The alignment panel -----------------------------------------------------------------------------

// The panel opens over the unchanged preview with a grid; the left button turns, the right button
// bends the grid; the commit warps and crops the full picture, which saves as the command line
// renders its filter file.
TEST_F(GeometryToolsTest, AlignmentTurnedAndBentWithTheMouseIsCommittedSavedAndReplayed) {
  REQUIRE_CORPUS();
  fs::copy_file(test::CorpusFile("cam-canon-sx530-icc-makernotes.jpg"), dir / "tilted.jpg");
  Open(dir / "tilted.jpg");
  TDocument& d = Doc();
  const Bitmap previewBefore = d.PreviewBitmap;
  ui::TAlignTool* tool = OpenAlign();
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(window->ToolMode(), 3);
  EXPECT_TRUE(window->View()->HasOverride()) << "the grid lies over the preview";
  const int neutralSegments = tool->GridSegments();
  EXPECT_GT(neutralSegments, 20);
  const int W = d.OrigBitmap.Width(), H = d.OrigBitmap.Height();
  // Left drag below the centre from right to left: the picture turns.
  Drag(QPoint(W * 3 / 4, H * 3 / 4), QPoint(W / 4, H * 3 / 4));
  const int rotation = tool->Slider("AusrichtenTrackBar")->value();
  EXPECT_NE(rotation, 0);
  EXPECT_EQ(tool->Controls().Rotation, rotation);
  EXPECT_NEAR(std::asin(d.PreviewProcess.AlignmentRecord().Sin) * 500, rotation, 0.5)
      << "the panel edits the engine's alignment record";
  // Right drag in the upper middle column: pincushion.
  RightDrag(QPoint(W / 2, H / 10), QPoint(W / 2, H / 10 + 5));
  EXPECT_EQ(tool->Slider("KissenTonneTrackBar")->value(), 20);
  // Right drag in the top left corner: the left and top edges tilt.
  RightDrag(QPoint(W / 10, H / 10), QPoint(W / 10 + 4, H / 10));
  EXPECT_EQ(tool->Slider("LinksAusrichtenTrackBar")->value(), 8);
  EXPECT_EQ(d.PreviewBitmap.Width(), previewBefore.Width());
  EXPECT_EQ(WorstDifference(d.PreviewBitmap, previewBefore), 0) << "the preview stays unchanged while the panel is open";
  tool->CommitButton()->click();
  QApplication::processEvents();
  EXPECT_EQ(window->ToolMode(), 0);
  ASSERT_EQ(d.Changes.Count(), 1);
  const auto& committed = static_cast<const TFormAligning&>(d.Changes.At(0));
  EXPECT_NEAR(std::asin(committed.Params.Sin) * 500, rotation, 0.5);
  EXPECT_FLOAT_EQ(committed.Params.Dist, 0.02f);
  EXPECT_TRUE(committed.Params.AutoCut);
  const TEntzerrParameter committedParams = committed.Params;
  EXPECT_EQ(d.PreviewProcess.AlignmentRecord(), committedParams);
  EXPECT_FALSE(HasMarker(d.OrigBitmap2)) << "the automatic crop removed the empty margins";
  ExpectReplayed();
  ExpectSavedEqualsCommandLine("tilted");
  // Undo, and the panel opens with the undone alignment's settings.
  EXPECT_EQ(Text("changes.undo"), QStringLiteral("Bildformat oder Werkzeug: Schritt zurück  (Ausrichten)"));
  ASSERT_TRUE(window->Commands().Trigger("changes.undo"));
  EXPECT_EQ(d.OrigBitmap2.Width(), 1280);
  tool = OpenAlign();
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(tool->Slider("AusrichtenTrackBar")->value(), rotation);
  EXPECT_EQ(tool->Slider("KissenTonneTrackBar")->value(), 20);
  QWidget* focus = QApplication::focusWidget();
  QTest::keyClick(focus && focus->window() == window.get() ? focus : window.get(), Qt::Key_Escape);
  EXPECT_EQ(window->ToolMode(), 0);
  EXPECT_TRUE(d.Changes.Empty());
  // "Ausrichten mit letzter Einstellung" repeats it without the panel.
  ASSERT_TRUE(window->Commands().Trigger("tool.alignLast"));
  ASSERT_EQ(d.Changes.Count(), 1);
  EXPECT_EQ(static_cast<const TFormAligning&>(d.Changes.At(0)).Params, committedParams);
}

// With Shift, a right drag waits until one direction leads by more than 5 pixels, then acts in that
// direction alone; without Shift both directions act.
TEST_F(GeometryToolsTest, AlignmentRightDragWithShiftActsInTheLeadingDirectionOnly) {
  OpenSynthetic(640, 480);
  ui::TAlignTool* tool = OpenAlign();
  ASSERT_NE(tool, nullptr);
  Qt::KeyboardModifiers held = Qt::ShiftModifier;
  tool->keyboardModifiers = [&held] { return held; };
  const QPoint corner(40, 40);  // top left: links += 2 dX, oben -= 2 dY
  const auto drag = [&](std::vector<QPoint> path) {
    QTest::mousePress(Picture(), Qt::RightButton, Qt::NoModifier, path.front());
    for (size_t i = 1; i < path.size(); ++i) MoveTo(path[i]);
    QTest::mouseRelease(Picture(), Qt::RightButton, Qt::NoModifier, path.back());
  };
  const auto links = [&] { return tool->Slider("LinksAusrichtenTrackBar")->value(); };
  const auto oben = [&] { return tool->Slider("ObenAusrichtenTrackBar")->value(); };
  // Diagonal moves within 5 pixels of each other: nothing moves.
  drag({corner, corner + QPoint(3, 2), corner + QPoint(6, 4), corner + QPoint(8, 6)});
  EXPECT_EQ(links(), 0);
  EXPECT_EQ(oben(), 0);
  // Horizontal leads (9 against 3): the whole horizontal movement counts, the vertical none,
  // also where it later goes down.
  drag({corner, corner + QPoint(9, 3), corner + QPoint(12, 10)});
  EXPECT_EQ(links(), 24);
  EXPECT_EQ(oben(), 0);
  // Vertical leads.
  drag({corner, corner + QPoint(1, 8), corner + QPoint(5, 10)});
  EXPECT_EQ(links(), 24);
  EXPECT_EQ(oben(), -20);
  // Shift released during the drag: both directions act again.
  QTest::mousePress(Picture(), Qt::RightButton, Qt::NoModifier, corner);
  MoveTo(corner + QPoint(1, 8));
  held = Qt::NoModifier;
  MoveTo(corner + QPoint(4, 10));
  QTest::mouseRelease(Picture(), Qt::RightButton, Qt::NoModifier, corner + QPoint(4, 10));
  EXPECT_EQ(links(), 24 + 6);
  EXPECT_EQ(oben(), -20 - 16 - 4);
}

TEST_F(GeometryToolsTest, AlignmentModesFishEyeAndPerspectiveAreCommittedAsTheCommandLineReplaysThem) {
  OpenSynthetic(480, 320);
  TDocument& d = Doc();
  ui::TAlignTool* tool = OpenAlign();
  ASSERT_NE(tool, nullptr);
  tool->SetMode(amFishEye);
  tool->Slider("KissenTonneTrackBar")->setValue(-60);
  EXPECT_EQ(tool->Controls().Mode, amFishEye);
  tool->CommitButton()->click();
  QApplication::processEvents();
  ASSERT_EQ(d.Changes.Count(), 1);
  const auto& fish = static_cast<const TFormAligning&>(d.Changes.At(0));
  EXPECT_EQ(fish.Params.FishEyeBoostCount, 12);
  EXPECT_EQ(fish.Params.FishEyeExtract, FishEyeExtractFor(-0.06f));
  ExpectReplayed();
  // The perspective mode works on a quad: its corner dragged, then rectified and expanded.
  tool = OpenAlign();
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(tool->Slider("KissenTonneTrackBar")->value(), 0) << "a new alignment starts from neutral";
  tool->SetMode(amPerspective);
  EXPECT_EQ(window->ToolMode(), 4);
  const int W = d.OrigBitmap.Width(), H = d.OrigBitmap.Height();
  const QPoint corner(W / 4, H / 4);
  Drag(corner, corner + QPoint(12, 0));
  tool->findChild<QTabWidget*>()->setCurrentIndex(2);  // "Verhältnis" 3 : 2
  tool->CommitButton()->click();
  QApplication::processEvents();
  ASSERT_EQ(d.Changes.Count(), 2);
  const auto& perspective = static_cast<const TFormAligning&>(d.Changes.At(1));
  EXPECT_TRUE(perspective.Params.PerspWithQuad);
  EXPECT_FALSE(perspective.Quad.IsRectangular());
  ExpectReplayed();
  ExpectSavedEqualsCommandLine("a");
}

TEST_F(GeometryToolsTest, AlignmentPresetsAreStoredFromThePanelAndRestoreItsControls) {
  OpenSynthetic(300, 200);
  window->AlignPresets().runCreateDialog = [](ui::TPresetCreateDlg& dialog) {
    dialog.SetName(QStringLiteral("Turm"));
    return true;
  };
  ui::TAlignTool* tool = OpenAlign();
  ASSERT_NE(tool, nullptr);
  tool->Slider("AusrichtenTrackBar")->setValue(-40);
  tool->Slider("ObenAusrichtenTrackBar")->setValue(30);
  QPushButton* create = nullptr;
  for (auto* b : tool->findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("+ ...")) create = b;
  ASSERT_NE(create, nullptr);
  create->click();
  ASSERT_EQ(window->AlignPresets().Presets().Count(), 1);
  EXPECT_EQ(window->AlignPresets().Presets().At(0).Params.Name, "Turm");
  EXPECT_EQ(tool->PresetBox()->currentText(), QStringLiteral("Turm"));
  tool->ResetGrid();
  EXPECT_EQ(tool->Slider("AusrichtenTrackBar")->value(), 0);
  EXPECT_EQ(tool->PresetBox()->currentIndex(), 0);
  tool->PresetBox()->setCurrentIndex(1);
  emit tool->PresetBox()->activated(1);
  EXPECT_EQ(tool->Slider("AusrichtenTrackBar")->value(), -40);
  EXPECT_EQ(tool->Slider("ObenAusrichtenTrackBar")->value(), 30);
}

TEST_F(GeometryToolsTest, AlignmentRefusesWhileTheFrameIsOn) {
  OpenSynthetic(300, 200);
  Doc().Params().FrameChecked = true;
  EXPECT_EQ(OpenAlign(), nullptr);
  EXPECT_EQ(window->lastMessage, QStringLiteral("Bitte zum Ausrichten den Rahmen abschalten."));
}

// --- The gradient tool ------------------------------------------------------------------------------

double MeanOfRows(const Bitmap& b, int first, int last) {
  double sum = 0;
  for (int y = first; y < last; ++y)
    for (int x = 0; x < b.Width(); ++x) sum += b.Pixel(x, y).g;
  return sum / ((last - first) * b.Width());
}

// The active filters blended along a gradient drawn from the top down: the top takes the full
// effect, the bottom none; the controls start again from neutral, and the saved picture equals
// the command line's render.
TEST_F(GeometryToolsTest, GradientOfTheActiveFiltersIsDrawnCommittedWithEnterAndReplayed) {
  OpenSynthetic(480, 320);
  TDocument& d = Doc();
  d.Params().Aperture = 1.0;  // one stop brighter
  d.PreviewDirty = true;
  d.UpdatePreview(true);
  const Bitmap before = d.OrigBitmap2;
  QWidget* focus = QApplication::focusWidget();
  QTest::keyClick(focus && focus->window() == window.get() ? focus : window.get(), Qt::Key_Q, Qt::ControlModifier);
  QApplication::processEvents();
  auto* tool = window->findChild<ui::TGradientTool*>();
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(window->ToolMode(), 8);
  EXPECT_EQ(tool->PresetBox()->itemText(0), QStringLiteral("Aktive Filter"));
  EXPECT_EQ(tool->PresetBox()->count(), 1 + BuiltInBrushPresets().Count());
  tool->PresetBox()->setCurrentIndex(0);
  emit tool->PresetBox()->activated(0);
  const int H = d.OrigBitmap.Height();
  // Pressed at the full effect's line, dragged down to where the effect ends.
  Drag(QPoint(240, H / 4), QPoint(240, H * 3 / 4));
  ASSERT_TRUE(tool->HasGeometry());
  EXPECT_FALSE(tool->Gradient().rad);
  EXPECT_TRUE(window->View()->HasOverride()) << "the marks lie over the blend";
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(window->ToolMode(), 0);
  ASSERT_EQ(d.Changes.Count(), 1);
  ASSERT_EQ(d.Changes.At(0).ChangeType(), fcGradient);
  EXPECT_EQ(d.Changes.Presets.Count(), 1);
  EXPECT_EQ(d.Params().Aperture, 0.0) << "the filters are part of the picture now";
  const int fullH = d.OrigBitmap2.Height();
  EXPECT_GT(MeanOfRows(d.OrigBitmap2, 0, fullH / 8), MeanOfRows(before, 0, fullH / 8) + 20);
  EXPECT_NEAR(MeanOfRows(d.OrigBitmap2, fullH * 7 / 8, fullH), MeanOfRows(before, fullH * 7 / 8, fullH), 0.01);
  ExpectReplayed();
  ExpectSavedEqualsCommandLine("a");
  EXPECT_EQ(Text("changes.undo"), QStringLiteral("Bildformat oder Werkzeug: Schritt zurück  (Verlauf)"));
}

TEST_F(GeometryToolsTest, RadialGradientOfABrushPresetAtHalfOpacityIsReplayedAndEscLeavesTheWorkingCopy) {
  OpenSynthetic(480, 320);
  TDocument& d = Doc();
  ASSERT_TRUE(window->Commands().Trigger("tool.gradient"));
  auto* tool = window->findChild<ui::TGradientTool*>();
  ASSERT_NE(tool, nullptr);
  ASSERT_GE(tool->PresetBox()->count(), 4);
  tool->PresetBox()->setCurrentIndex(3);
  emit tool->PresetBox()->activated(3);
  tool->SetRadial(true);
  Drag(QPoint(200, 150), QPoint(260, 200));
  tool->Opacity()->setValue(50);
  const Bitmap before = d.OrigBitmap2;
  // Esc: nothing is added and the preview shows the working copy again.
  QWidget* focus = QApplication::focusWidget();
  QTest::keyClick(focus && focus->window() == window.get() ? focus : window.get(), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(window->ToolMode(), 0);
  EXPECT_TRUE(d.Changes.Empty());
  EXPECT_FALSE(window->View()->HasOverride());
  EXPECT_EQ(WorstDifference(d.OrigBitmap2, before), 0);
  ASSERT_TRUE(window->Commands().Trigger("tool.gradient"));
  tool = window->findChild<ui::TGradientTool*>();
  ASSERT_NE(tool, nullptr);
  tool->PresetBox()->setCurrentIndex(3);
  emit tool->PresetBox()->activated(3);
  tool->SetRadial(true);
  Drag(QPoint(200, 150), QPoint(260, 200));
  tool->Opacity()->setValue(50);
  tool->ApplyButton()->click();
  QApplication::processEvents();
  ASSERT_EQ(d.Changes.Count(), 1);
  const auto& g = static_cast<const TFormGradient&>(d.Changes.At(0));
  EXPECT_TRUE(g.rad);
  EXPECT_EQ(g.st, 50);
  EXPECT_GT(WorstDifference(d.OrigBitmap2, before), 0);
  ExpectReplayed();
  ExpectSavedEqualsCommandLine("a");
}

}  // namespace
