// The clone stamp and the preset brush driven with the mouse in the loupe of the main window
// (offscreen platform, pictures on disk): what they paint goes into the full-resolution working
// picture and the change list, the step bar takes strokes back and gives them again byte for
// byte, and "Speichern" gives what kelvano-cli renders from the picture and its filter file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <cmath>

#include "../../files/Fixtures.h"
#include "../WindowSave.h"
#include "controller/LoupeRender.h"
#include "geometry/FormTools.h"
#include "ui/loupe/Loupe.h"
#include "ui/loupe/LoupeToolOptions.h"
#include "ui/loupe/LoupeTools.h"
#include "ui/main/ControlColumn.h"
#include "ui/main/MainWindow.h"
#include "ui/main/MouseTrackBar.h"
#include "ui/main/Translations.h"

namespace {

using namespace kv;

constexpr int kWidth = 1600, kHeight = 1200;
// A dark dust spot on the picture, where the clone stamp removes it.
constexpr LoupePoint kSpot{800, 600};
constexpr int kSpotRadius = 6;

// A smooth gradient with a fine texture (so that a wrong source or a shifted stamp shows) and a
// dust spot.
Bitmap Photo() {
  Bitmap b(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const int texture = ((x / 3 + y / 5) % 4) * 6;
      b.SetPixel(x, y, static_cast<uint8_t>(70 + x * 100 / kWidth + texture), static_cast<uint8_t>(90 + y * 80 / kHeight),
                 static_cast<uint8_t>(110 + texture));
    }
  for (int y = -kSpotRadius; y <= kSpotRadius; ++y)
    for (int x = -kSpotRadius; x <= kSpotRadius; ++x)
      if (x * x + y * y <= kSpotRadius * kSpotRadius) b.SetPixel(kSpot.x + x, kSpot.y + y, 15, 15, 15);
  return b;
}

int Luma(const Bitmap& b, int x, int y) {
  const auto p = b.Pixel(x, y);
  return (p.r + p.g + p.b) / 3;
}

// The mean brightness of a square of `half` pixels around a point.
double MeanLuma(const Bitmap& b, LoupePoint c, int half) {
  double sum = 0;
  int n = 0;
  for (int y = c.y - half; y <= c.y + half; ++y)
    for (int x = c.x - half; x <= c.x + half; ++x, ++n) sum += Luma(b, x, y);
  return sum / n;
}

class LoupeToolsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "ui_loupe_paint_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    ui::InstallGermanTranslations(*app_);
  }
  static void TearDownTestSuite() { app_.reset(); }

  // Opens the photograph with a filter that the loupe shows (brightening, sharpening and a
  // vignette).
  void Open(const std::string& stem = "a") {
    test::WriteBytes(dir / (stem + ".jpg"), test::JpegOf(Photo(), 95));
    window = std::make_unique<ui::MainWindow>(nullptr);
    window->answerQuestion = [](const QString&) { return true; };
    window->resize(1200, 800);
    window->show();
    Settle();
    ASSERT_TRUE(window->OpenPath(QString::fromStdString((dir / (stem + ".jpg")).string())));
    Doc().SaveOptions.SaveFilter = true;
    Doc().Params().Aperture = 1.5;
    Doc().Params().SharpStrength = 40;
    Doc().Params().SharpRadius = 8;
    Doc().Params().VignettingStrength = 40;  // depends on the optical centre
    Doc().ParameterChanged();
    Doc().ControlReleased();
    Settle();
  }
  void OpenLoupe() {
    QCursor::setPos(0, 0);  // not over the picture: the loupe shows the picture's centre
    ASSERT_TRUE(window->Commands().Trigger("loupe.toggle"));
    Settle();
    ASSERT_TRUE(Loupe().isVisible());
  }
  static void Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  // Waits until the painted picture has reached the preview (after the pause).
  void WaitForPreview() {
    test::WaitUntil([&] { return !Tools().PreviewPending(); });
    EXPECT_FALSE(Tools().PreviewPending());
  }

  TDocument& Doc() { return window->Document(); }
  ui::TLoupe& Loupe() { return *window->Loupe(); }
  ui::TLoupeTools& Tools() { return *window->LoupeTools(); }
  ui::TLoupeToolOptions& Options() { return Tools().Options(); }
  int Mode() { return window->Controls().PickMode(); }

  // The point of the picture area that shows the full-resolution point.
  QPoint AreaPoint(LoupePoint p) {
    const Rect& r = Loupe().SourceRect();
    const int zoom = Loupe().Zoom();
    return QPoint((p.x - r.left) * zoom, (p.y - r.top) * zoom);
  }
  void SendMouse(QEvent::Type type, LoupePoint p, Qt::MouseButton button, Qt::MouseButtons buttons,
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* area = Loupe().PictureArea();
    const QPointF at = AreaPoint(p);
    QMouseEvent event(type, at, area->mapToGlobal(at), button, buttons, modifiers);
    QApplication::sendEvent(area, &event);
  }
  void Click(LoupePoint p) {
    SendMouse(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    SendMouse(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
  }
  // A stroke from `from` to `to` in small steps, as a hand moves the mouse.
  void Stroke(LoupePoint from, LoupePoint to, int steps = 12) {
    SendMouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= steps; ++i)
      SendMouse(QEvent::MouseMove, {from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps},
                Qt::NoButton, Qt::LeftButton);
    SendMouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  }
  void SetSpin(QSpinBox* spin, int value) {
    spin->setValue(value);
    emit spin->editingFinished();
  }
  void ChoosePreset(int index) {
    QComboBox* list = Options().PresetList();
    list->showPopup();
    list->hidePopup();
    list->setCurrentIndex(index);
    emit list->activated(index);
  }
  // Arms the clone stamp and takes its source with a click.
  void ArmClone(LoupePoint source, int radius) {
    Loupe().CloneButton()->click();
    ASSERT_EQ(Mode(), ui::pmCloneSource) << "without a source the stamp asks for one first";
    SetSpin(Options().RadiusEdit(), radius);
    Click(source);
    ASSERT_EQ(Mode(), ui::pmClone);
    ASSERT_TRUE(Tools().Model().CloneSource.has_value());
  }

  // The working picture equals a fresh replay of the change list on the original.
  void ExpectReplayed() {
    Bitmap replayed = Doc().Picture->GetOriginal();
    TProcess engine;
    engine.SetCentre(replayed.Width(), replayed.Height(), 1, false);
    Doc().Changes.Apply(replayed, engine, TPictureInfo(), false, false, DefaultFilterSet());
    ASSERT_EQ(Doc().OrigBitmap2.Width(), replayed.Width());
    ASSERT_EQ(Doc().OrigBitmap2.Height(), replayed.Height());
    EXPECT_EQ(test::WorstChannelDifference(Doc().OrigBitmap2, replayed), 0);
  }
  // The loupe shows the painted picture processed as the save processes it.
  void ExpectLoupeShowsThePaintedPicture() {
    const Rect r = Loupe().SourceRect();
    TLoupeRender reference;
    reference.TakeParameters(Doc().PreviewProcess, double(Doc().OrigBitmap2.Width()) / Doc().OrigBitmap.Width(),
                             Doc().FullResolutionCentre(), Doc().FullResolutionGrainScale());
    const Bitmap expected = reference.Render(Doc().OrigBitmap2, r);
    ASSERT_EQ(Loupe().Zoom(), 1);
    EXPECT_TRUE(CopyPart(Loupe().View(), Rect{0, 0, r.Width(), r.Height()}) == expected);
  }

  static inline std::unique_ptr<QApplication> app_;
  test::TempDir dir;
  std::unique_ptr<ui::MainWindow> window;
};

TEST_F(LoupeToolsTest, CloneStampRemovesADustSpotAndTheSaveEqualsTheCommandLine) {
  Open();
  OpenLoupe();
  ASSERT_LT(Luma(Doc().OrigBitmap2, kSpot.x, kSpot.y), 40);
  EXPECT_TRUE(Loupe().ToolsOffButton()->isChecked());
  ArmClone({kSpot.x - 40, kSpot.y}, 12);
  // The tool's options take the place of the tool buttons.
  EXPECT_FALSE(Loupe().ToolsOffButton()->isChecked());
  EXPECT_TRUE(Options().isVisibleTo(&Loupe()));
  EXPECT_TRUE(Options().CoupleBox()->isVisibleTo(&Loupe()));
  EXPECT_FALSE(Loupe().CloneButton()->isVisibleTo(&Loupe()));
  EXPECT_TRUE(Doc().Changes.Empty()) << "taking the source paints nothing";

  const Bitmap before = Doc().OrigBitmap2;
  Stroke({kSpot.x - 3, kSpot.y}, {kSpot.x + 3, kSpot.y});
  ASSERT_GE(Doc().Changes.Count(), 2) << "the drag stamps beyond a tenth of the radius";
  for (int i = 0; i < Doc().Changes.Count(); ++i) EXPECT_EQ(Doc().Changes.TypeAt(i), fcClone);
  EXPECT_EQ(Loupe().StepBar()->maximum(), Doc().Changes.Count() - 1);
  EXPECT_EQ(Loupe().StepBar()->value(), Doc().Changes.Count() - 1);
  // The spot is gone: its place looks like the picture 40 pixels to the left.
  EXPECT_GT(Luma(Doc().OrigBitmap2, kSpot.x, kSpot.y), 100);
  EXPECT_NEAR(MeanLuma(Doc().OrigBitmap2, kSpot, 3), MeanLuma(before, {kSpot.x - 40, kSpot.y}, 3), 8);
  // Far from the stroke nothing changed.
  EXPECT_EQ(Doc().OrigBitmap2.Pixel(kSpot.x + 60, kSpot.y).r, before.Pixel(kSpot.x + 60, kSpot.y).r);
  ExpectReplayed();
  ExpectLoupeShowsThePaintedPicture();

  // After the pause the preview shows the painted picture too.
  WaitForPreview();
  const double down = double(Doc().OrigBitmap.Width()) / kWidth;
  const LoupePoint reduced{static_cast<int>(kSpot.x * down), static_cast<int>(kSpot.y * down)};
  EXPECT_GT(MeanLuma(Doc().OrigBitmap, reduced, 1), 100);

  test::ExpectSavedEqualsCommandLine(*window, dir, "a");

  // The image menu's undo takes the run of stamps back as one step; the loupe's history, which
  // the change list no longer ends with, is forgotten rather than replayed over it.
  ASSERT_TRUE(window->Commands().Trigger("changes.undo"));
  EXPECT_TRUE(Doc().Changes.Empty());
  EXPECT_LT(Luma(Doc().OrigBitmap2, kSpot.x, kSpot.y), 40);
  EXPECT_FALSE(Loupe().StepBar()->isEnabled());
  EXPECT_EQ(Tools().Model().StrokeCount(), 0);
}

// Both brush directions: painting the preset in, and (" invert.") painting the unfiltered picture
// back into the filtered one. The step bar takes the strokes back and gives them again exactly.
TEST_F(LoupeToolsTest, PresetBrushStrokesAreUndoneAndRedoneExactlyWithTheStepBar) {
  for (const bool invert : {false, true}) {
    const std::string stem = invert ? "invert" : "plain";
    SCOPED_TRACE(stem);
    Open(stem);
    OpenLoupe();
    Loupe().BrushButton()->click();
    ASSERT_EQ(Mode(), ui::pmBrush);
    EXPECT_TRUE(Options().PresetList()->isVisibleTo(&Loupe()));
    // Without a preset the brush says so and paints nothing.
    window->lastMessage.clear();
    Click(kSpot);
    EXPECT_EQ(window->lastMessage, QString::fromUtf8(kChoosePresetFirst));
    EXPECT_TRUE(Doc().Changes.Empty());

    if (Options().InvertBox()->isChecked() != invert) Options().InvertBox()->click();
    ASSERT_EQ(Options().InvertBox()->isChecked(), invert);
    SetSpin(Options().RadiusEdit(), 30);
    ChoosePreset(2);  // "Aufhellen"
    const Bitmap before = Doc().OrigBitmap2;
    const LoupePoint a{700, 560}, b{900, 640}, far{640, 460};
    Stroke(a, {a.x + 20, a.y});
    const Bitmap afterFirst = Doc().OrigBitmap2;
    const int firstCount = Doc().Changes.Count();
    Stroke(b, {b.x + 20, b.y});
    const Bitmap afterSecond = Doc().OrigBitmap2;
    const int secondCount = Doc().Changes.Count();
    ASSERT_GT(secondCount, firstCount);
    for (int i = 0; i < secondCount; ++i) EXPECT_EQ(Doc().Changes.TypeAt(i), fcPresetTool);
    ExpectReplayed();
    ExpectLoupeShowsThePaintedPicture();
    // Plain: the stroke is brighter, the rest as it was. Inverted: the rest is brighter and the
    // stroke keeps the picture as it was.
    const double stroke = MeanLuma(afterSecond, b, 4) - MeanLuma(before, b, 4);
    const double rest = MeanLuma(afterSecond, far, 4) - MeanLuma(before, far, 4);
    EXPECT_GT(invert ? rest : stroke, 15);
    EXPECT_NEAR(invert ? stroke : rest, 0, 1);

    // Back one step, back to the start, and forward again: the pictures of each step exactly.
    ui::TMouseTrackBar* bar = Loupe().StepBar();
    ASSERT_TRUE(bar->isEnabled());
    ASSERT_EQ(bar->value(), secondCount - 1);
    bar->setFocus();
    for (int i = secondCount - 1; i >= firstCount; --i) QTest::keyClick(bar, Qt::Key_Left);
    EXPECT_EQ(bar->value(), firstCount - 1);
    EXPECT_EQ(Doc().Changes.Count(), firstCount);
    EXPECT_EQ(test::WorstChannelDifference(Doc().OrigBitmap2, afterFirst), 0);
    bar->setValue(-1);
    emit bar->released();
    EXPECT_EQ(Doc().Changes.Count(), 0);
    EXPECT_EQ(test::WorstChannelDifference(Doc().OrigBitmap2, before), 0);
    ExpectLoupeShowsThePaintedPicture();
    bar->setValue(bar->maximum());
    emit bar->released();
    EXPECT_EQ(Doc().Changes.Count(), secondCount);
    EXPECT_EQ(test::WorstChannelDifference(Doc().OrigBitmap2, afterSecond), 0);
    ExpectReplayed();

    // A stroke after stepping back drops the strokes beyond the step.
    bar->setValue(firstCount - 1);
    emit bar->released();
    Stroke(far, {far.x + 10, far.y}, 1);
    EXPECT_EQ(Doc().Changes.Count(), firstCount + 2);
    EXPECT_EQ(bar->maximum(), firstCount + 1);
    ExpectReplayed();

    test::ExpectSavedEqualsCommandLine(*window, dir, stem);
    window.reset();
  }
}

// The picture was turned before: the loupe paints into the turned working picture and the save
// replays the turn and the stamps in order.
TEST_F(LoupeToolsTest, CloneStampOnATurnedPictureSavesAsTheCommandLineRenders) {
  Open();
  ASSERT_TRUE(window->Commands().Trigger("geometry.rotateRight"));
  ASSERT_EQ(Doc().OrigBitmap2.Width(), kHeight);
  OpenLoupe();
  // The spot at (800, 600) is at (599, 800) after the quarter turn to the right.
  const LoupePoint spot{kHeight - 1 - kSpot.y, kSpot.x};
  ASSERT_LT(Luma(Doc().OrigBitmap2, spot.x, spot.y), 40);
  ArmClone({spot.x, spot.y - 40}, 10);
  Stroke({spot.x, spot.y - 2}, {spot.x, spot.y + 2}, 4);
  EXPECT_GT(Luma(Doc().OrigBitmap2, spot.x, spot.y), 100);
  ASSERT_EQ(Doc().Changes.TypeAt(0), fcRotation);
  ExpectReplayed();
  test::ExpectSavedEqualsCommandLine(*window, dir, "a");
}

TEST_F(LoupeToolsTest, EscAndWerkzeugeAusschaltenEndTheToolAndThePreviewFollows) {
  Open();
  OpenLoupe();
  ArmClone({kSpot.x - 40, kSpot.y}, 12);
  // Alt held: the next click takes a new source; released, the stamp paints again.
  QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
  QTest::keyPress(focus, Qt::Key_Alt);
  EXPECT_EQ(Mode(), ui::pmCloneSource);
  QTest::keyRelease(focus, Qt::Key_Alt);
  EXPECT_EQ(Mode(), ui::pmClone);

  Click(kSpot);
  ASSERT_FALSE(Doc().Changes.Empty());
  const double down = double(Doc().OrigBitmap.Width()) / kWidth;
  const LoupePoint reduced{static_cast<int>(kSpot.x * down), static_cast<int>(kSpot.y * down)};
  // Esc ends the tool at once: the preview is rebuilt from the painted picture without waiting.
  focus = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
  QTest::keyClick(focus, Qt::Key_Escape);
  EXPECT_EQ(Mode(), 0);
  EXPECT_FALSE(Tools().PreviewPending());
  EXPECT_GT(MeanLuma(Doc().OrigBitmap, reduced, 1), 100);
  EXPECT_TRUE(Loupe().isVisible());
  EXPECT_TRUE(Loupe().ToolsOffButton()->isChecked());
  EXPECT_TRUE(Loupe().CloneButton()->isVisibleTo(&Loupe()));
  EXPECT_FALSE(Options().isVisibleTo(&Loupe()));
  EXPECT_EQ(Tools().Model().Tool, LoupeTool::None);

  // The source is kept: the stamp is armed at once and "Werkzeuge ausschalten" ends it.
  Loupe().CloneButton()->click();
  EXPECT_EQ(Mode(), ui::pmClone);
  Loupe().ToolsOffButton()->click();
  EXPECT_EQ(Mode(), 0);
  EXPECT_TRUE(Loupe().ToolsOffButton()->isChecked());

  // A pipette switches the tool off too; closing the loupe ends a painting mode.
  Loupe().BrushButton()->click();
  EXPECT_EQ(Tools().Model().Tool, LoupeTool::Brush);
  window->Controls().SetPickMode(ui::pmGreyPoint);
  EXPECT_EQ(Tools().Model().Tool, LoupeTool::None);
  Loupe().BrushButton()->click();
  ASSERT_EQ(Mode(), ui::pmBrush);
  window->Commands().Trigger("loupe.toggle");
  EXPECT_FALSE(Loupe().isVisible());
  EXPECT_EQ(Mode(), 0);
}

// The outline follows the mouse with the tool's radius times the zoom: its dashes invert the
// view, its gaps leave it.
TEST_F(LoupeToolsTest, TheOutlineHasTheBrushRadiusTimesTheZoom) {
  Open();
  OpenLoupe();
  ASSERT_TRUE(Loupe().ChangeZoom(+1));
  ASSERT_EQ(Loupe().Zoom(), 2);
  const Rect r = Loupe().SourceRect();
  const LoupePoint centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  // The source marker stands in a corner, away from the outline.
  ArmClone({r.left + 5, r.top + 5}, 20);
  SendMouse(QEvent::MouseMove, centre, Qt::NoButton, Qt::NoButton);
  ASSERT_TRUE(Tools().OutlineShown());
  const QImage shown = Loupe().PictureArea()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QPoint at = AreaPoint(centre);
  const double radius = 20 * 2;
  auto viewAt = [&](QPoint p) {
    const auto v = Loupe().View().Pixel(p.x(), p.y());
    return qRgb(v.r, v.g, v.b);
  };
  auto pointAt = [&](double angle) {
    return QPoint(static_cast<int>(std::lround(at.x() + radius * std::cos(angle))),
                  static_cast<int>(std::lround(at.y() + radius * std::sin(angle))));
  };
  // How many pixels of the 3 x 3 around a point differ from the view.
  auto changedAround = [&](QPoint p) {
    int changed = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const QPoint q = p + QPoint(dx, dy);
        if ((shown.pixel(q) & 0xFFFFFF) != (viewAt(q) & 0xFFFFFF)) ++changed;
      }
    return changed;
  };
  int inverted = 0, kept = 0;
  for (int i = 0; i < 20; ++i) {
    const double dash = i * M_PI / 10 + M_PI / 40, gap = i * M_PI / 10 + 3 * M_PI / 40;
    if (changedAround(pointAt(dash)) > 0) ++inverted;
    if (changedAround(pointAt(gap)) == 0) ++kept;
  }
  EXPECT_GE(inverted, 18);
  EXPECT_GE(kept, 18);

  // The brush shows no outline before a preset is chosen.
  Loupe().ToolsOffButton()->click();
  Loupe().BrushButton()->click();
  SendMouse(QEvent::MouseMove, centre, Qt::NoButton, Qt::NoButton);
  EXPECT_FALSE(Tools().OutlineShown());
}

}  // namespace
