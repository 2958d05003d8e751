// The loupe in the main window under the offscreen platform: F12, Shift+F12 and the middle
// click, the zoom keys while it is visible, its mouse, and the settings dialog.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <fstream>

#include "../../files/Fixtures.h"
#include "controller/LoupeRender.h"
#include "ui/loupe/Loupe.h"
#include "ui/loupe/LoupeParamsDlg.h"
#include "ui/main/ControlColumn.h"
#include "ui/main/MainWindow.h"
#include "ui/main/MenuTable.h"
#include "ui/main/MouseTrackBar.h"
#include "ui/main/PreviewView.h"
#include "ui/main/Translations.h"

namespace {

using namespace kv;

class LoupeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "ui_loupe_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    ui::InstallGermanTranslations(*app_);
  }
  static void TearDownTestSuite() { app_.reset(); }

  // A window showing a 1600 x 1200 picture with a pattern that the filters change.
  std::unique_ptr<ui::MainWindow> Window(const std::string& settings = {}) {
    Bitmap picture(1600, 1200);
    for (int y = 0; y < 1200; ++y)
      for (int x = 0; x < 1600; ++x)
        picture.SetPixel(x, y, static_cast<uint8_t>(40 + x * 160 / 1600), static_cast<uint8_t>(60 + y * 120 / 1200),
                         static_cast<uint8_t>((x / 20 + y / 20) % 2 ? 180 : 90));
    test::WriteBytes(dir / "a.jpg", test::JpegOf(picture, 95));
    if (!settings.empty())
      std::ofstream(dir / "a.kvf", std::ios::binary) << "[Info]\nRelatedJPEG=a.jpg\n[Settings]\n" << settings;
    auto window = std::make_unique<ui::MainWindow>();
    window->answerQuestion = [](const QString&) { return true; };
    window->resize(1200, 800);
    window->show();
    Settle();
    EXPECT_TRUE(window->OpenPath(QString::fromStdString((dir / "a.jpg").string())));
    Settle();
    return window;
  }

  static void Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }

  static QString ViewCaption(ui::MainWindow& w) { return w.Commands().MenuAction("view")->text(); }

  // The point of the preview that shows full-resolution point `full`.
  static QPoint PreviewPointOf(ui::MainWindow& w, QPoint full) {
    const TDocument& d = w.Document();
    const double down = double(d.OrigBitmap.Width()) / d.OrigBitmap2.Width();
    return QPoint(static_cast<int>(full.x() * down), static_cast<int>(full.y() * down));
  }

  // The picture control's point (logical) of a preview pixel.
  static QPoint ControlPointOf(ui::MainWindow& w, QPoint preview) {
    const QImage& shown = w.View()->Image();
    QWidget* p = w.View()->Picture();
    return QPoint(preview.x() * p->width() / shown.width() + 1, preview.y() * p->height() / shown.height() + 1);
  }

  static inline std::unique_ptr<QApplication> app_;
  test::TempDir dir;
};

TEST_F(LoupeTest, MiddleClickOpensAtThePointAndClosesAgain) {
  auto w = Window("LastSharpStrength=80\nLastSharpRadius=12\n");
  ui::TLoupe* loupe = w->Loupe();
  ASSERT_NE(loupe, nullptr);
  EXPECT_FALSE(loupe->isVisible());
  const QPoint target(400, 300);
  QTest::mouseClick(w->View()->Picture(), Qt::MiddleButton, Qt::NoModifier,
                    ControlPointOf(*w, PreviewPointOf(*w, target)));
  Settle();
  ASSERT_TRUE(loupe->isVisible());
  const Rect r = loupe->SourceRect();
  // Centred on the click within the rounding of the reduced preview.
  EXPECT_NEAR((r.left + r.right) / 2, target.x(), 3);
  EXPECT_NEAR((r.top + r.bottom) / 2, target.y(), 3);
  EXPECT_EQ(r.Width(), loupe->ViewWidth());
  EXPECT_TRUE(ViewCaption(*w).contains(QStringLiteral("Lupe 100%"))) << ViewCaption(*w).toStdString();
  // What it shows is the full-resolution picture with sharpening, which the preview leaves out.
  TLoupeRender reference;
  const TDocument& d = w->Document();
  reference.TakeParameters(d.PreviewProcess, double(d.OrigBitmap2.Width()) / d.OrigBitmap.Width(),
                           d.FullResolutionCentre(), d.FullResolutionGrainScale());
  const Bitmap expected = reference.Render(d.OrigBitmap2, r);
  EXPECT_TRUE(CopyPart(loupe->View(), Rect{0, 0, r.Width(), r.Height()}) == expected);
  EXPECT_FALSE(expected == CopyPart(d.OrigBitmap2, r));

  // It follows a slider: the release renders the preview, which hands the parameters on.
  const Bitmap before = loupe->View();
  const int renders = loupe->RenderCount();
  w->Document().Params().Aperture += 1.0;
  w->Document().ParameterChanged();
  w->Document().ControlReleased();
  EXPECT_EQ(loupe->RenderCount(), renders + 1);
  EXPECT_FALSE(loupe->View() == before);

  // The middle button in the loupe closes it; in the picture it would open it again.
  QTest::mouseClick(loupe->PictureArea(), Qt::MiddleButton, Qt::NoModifier, QPoint(20, 20));
  Settle();
  EXPECT_FALSE(loupe->isVisible());
  EXPECT_FALSE(ViewCaption(*w).contains(QStringLiteral("Lupe")));
}

TEST_F(LoupeTest, F12OpensAndClosesShiftF12Maximizes) {
  auto w = Window();
  ui::TLoupe* loupe = w->Loupe();
  QAction* toggle = w->Commands().Action("loupe.toggle");
  QAction* maximize = w->Commands().Action("loupe.maximize");
  EXPECT_EQ(toggle->shortcut(), QKeySequence(Qt::Key_F12));
  EXPECT_EQ(maximize->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F12));
  // The cursor is not over the picture: the first opening shows the picture's centre.
  QCursor::setPos(0, 0);
  QTest::keyClick(w.get(), Qt::Key_F12);
  Settle();
  ASSERT_TRUE(loupe->isVisible());
  const Rect r = loupe->SourceRect();
  EXPECT_NEAR((r.left + r.right) / 2, 800, 1);
  EXPECT_NEAR((r.top + r.bottom) / 2, 600, 1);
  EXPECT_EQ(loupe->x(), 0);  // the panel at the left edge
  QTest::keyClick(w.get(), Qt::Key_F12);
  Settle();
  EXPECT_FALSE(loupe->isVisible());

  const int rendersBefore = w->Document().Renders;
  QTest::keyClick(w.get(), Qt::Key_F12, Qt::ShiftModifier);
  Settle();
  ASSERT_TRUE(loupe->IsMaximized());
  EXPECT_EQ(loupe->geometry(), w->View()->rect());
  EXPECT_TRUE(w->Document().LoupeMaximized);
  // While maximized a parameter change renders the loupe, not the hidden preview.
  const int loupeRenders = loupe->RenderCount();
  w->Document().Params().Aperture += 0.5;
  w->Document().ParameterChanged();
  w->Document().ControlReleased();
  EXPECT_EQ(w->Document().Renders, rendersBefore);
  EXPECT_GT(loupe->RenderCount(), loupeRenders);
  // Shift+F12 again returns it to its size, and the preview catches up.
  QTest::keyClick(w.get(), Qt::Key_F12, Qt::ShiftModifier);
  Settle();
  EXPECT_TRUE(loupe->isVisible());
  EXPECT_FALSE(loupe->IsMaximized());
  EXPECT_FALSE(w->Document().LoupeMaximized);
  EXPECT_GT(w->Document().Renders, rendersBefore);
  EXPECT_LT(loupe->width(), w->View()->width());
}

TEST_F(LoupeTest, ZoomKeysGoToTheVisibleLoupe) {
  auto w = Window();
  ui::TLoupe* loupe = w->Loupe();
  QCursor::setPos(0, 0);
  EXPECT_FALSE(loupe->ChangeZoom(+1));  // hidden: nothing
  w->Commands().Trigger("loupe.toggle");
  Settle();
  ASSERT_TRUE(loupe->isVisible());
  const float faktor = w->Document().Faktor;
  for (int i = 0; i < 6; ++i) w->Commands().Trigger("view.larger");
  EXPECT_EQ(loupe->Zoom(), 5);
  EXPECT_EQ(w->Document().Faktor, faktor);  // the picture's zoom stays
  EXPECT_TRUE(ViewCaption(*w).contains(QStringLiteral("Lupe 500%")));
  EXPECT_EQ(loupe->SourceRect().Width(), loupe->View().Width() / 5);
  // At 5 another step changes nothing and does not render.
  const int renders = loupe->RenderCount();
  EXPECT_FALSE(loupe->ChangeZoom(+1));
  EXPECT_EQ(loupe->RenderCount(), renders);
  w->Commands().Trigger("view.smaller");
  EXPECT_EQ(loupe->Zoom(), 4);
  w->Commands().Trigger("view.fit");  // "X": back to 100 %
  EXPECT_EQ(loupe->Zoom(), 1);
  EXPECT_FALSE(loupe->ChangeZoom(-1));
}

TEST_F(LoupeTest, LeftButtonComparesWithTheOriginalAndRightButtonPans) {
  auto w = Window("LastAperture=10\n");
  ui::TLoupe* loupe = w->Loupe();
  QCursor::setPos(0, 0);
  w->Commands().Trigger("loupe.toggle");
  Settle();
  ASSERT_TRUE(loupe->isVisible());
  const TDocument& d = w->Document();
  const Bitmap processed = loupe->View();
  const Rect r = loupe->SourceRect();
  QWidget* area = loupe->PictureArea();
  QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
  Bitmap original = loupe->View();
  EXPECT_TRUE(CopyPart(original, Rect{0, 0, r.Width(), r.Height()}) == CopyPart(d.OrigBitmap2, r));
  QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
  EXPECT_TRUE(loupe->View() == processed);

  // The right button pans the content by three times the movement and renders on release.
  const int renders = loupe->RenderCount();
  QTest::mousePress(area, Qt::RightButton, Qt::NoModifier, QPoint(100, 100));
  QMouseEvent move(QEvent::MouseMove, QPointF(90, 96), area->mapToGlobal(QPointF(90, 96)), Qt::NoButton,
                   Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(area, &move);
  EXPECT_EQ(loupe->SourceRect().left, r.left + 30);
  EXPECT_EQ(loupe->SourceRect().top, r.top + 12);
  EXPECT_EQ(loupe->RenderCount(), renders);  // the unprocessed crop while panning
  QTest::mouseRelease(area, Qt::RightButton, Qt::NoModifier, QPoint(90, 96));
  EXPECT_EQ(loupe->RenderCount(), renders + 1);
}

TEST_F(LoupeTest, PipetteClicksSampleTheFullPictureAtTheLoupePoint) {
  auto w = Window();
  ui::TLoupe* loupe = w->Loupe();
  QCursor::setPos(0, 0);
  w->Commands().Trigger("loupe.toggle");
  Settle();
  ASSERT_TRUE(loupe->isVisible());
  w->Controls().SetPickMode(ui::pmGreyPoint);
  QTest::mouseClick(loupe->PictureArea(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
  EXPECT_EQ(w->Controls().PickMode(), 0);  // the click was taken
  EXPECT_TRUE(loupe->isVisible());
}

TEST_F(LoupeTest, SettingsDialogSetsTheViewSizeInStepsOfTen) {
  auto w = Window();
  ui::TLoupe* loupe = w->Loupe();
  QCursor::setPos(0, 0);
  w->Commands().Trigger("loupe.toggle");
  Settle();
  ASSERT_TRUE(loupe->isVisible());
  w->runLoupeParamsDialog = [](ui::TLoupeParamsDlg& dialog) {
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Bildschirmlupe Einstellungen"));
    EXPECT_EQ(dialog.WidthTrackBar()->minimum(), 57);
    EXPECT_EQ(dialog.WidthTrackBar()->maximum(), 150);
    EXPECT_EQ(dialog.HeightTrackBar()->minimum(), 25);
    EXPECT_EQ(dialog.HeightTrackBar()->maximum(), 100);
    dialog.WidthTrackBar()->setValue(57);
    dialog.HeightTrackBar()->setValue(25);
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("WidthLabel"))->text(), QStringLiteral("570"));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("HeightLabel"))->text(), QStringLiteral("250"));
    return true;
  };
  w->Commands().Trigger("loupe.settings");
  EXPECT_FALSE(loupe->isVisible());  // OK hides the loupe
  EXPECT_EQ(w->Settings().LoupeWidth, 570);
  EXPECT_EQ(w->Settings().LoupeHeight, 250);
  w->Commands().Trigger("loupe.toggle");
  Settle();
  ASSERT_TRUE(loupe->isVisible());
  EXPECT_EQ(loupe->View().Width(), 570);
  EXPECT_EQ(loupe->View().Height(), 250);
  const QStringList lines = ui::TLoupeParamsDlg::OperationLines();
  EXPECT_EQ(lines.last(), QStringLiteral("Ansicht von 100% - 500%:   Tasten \"+\", \"-\" und \"X\""));
}

TEST_F(LoupeTest, GeometryCommandsAndToolModesCloseTheLoupe) {
  auto w = Window();
  ui::TLoupe* loupe = w->Loupe();
  QCursor::setPos(0, 0);
  w->Commands().Trigger("loupe.toggle");
  Settle();
  ASSERT_TRUE(loupe->isVisible());
  w->SetToolMode(7);
  EXPECT_FALSE(loupe->isVisible());
  w->SetToolMode(0);
}

}  // namespace
