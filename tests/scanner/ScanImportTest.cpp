// "Scannen und einfügen ..." in the editor with the real helper and SANE's test backend: the scan
// opens as "Scan.jpg" with its size, resolution and content; nothing else changes the editor.
#include "controller/ViewTexts.h"
#include "ui/main/ScanImport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QMenuBar>

#include "ScannerUiTest.h"
#include "files/Clipboard.h"
#include "ui/main/MainWindow.h"

namespace {

using namespace kv;
using kv::test::ScannerUiTest;

// Each test gets a shown MainWindow whose questions are always answered yes and whose scanner runs
// the built helper.
class ScanImportTest : public ScannerUiTest {
 protected:
  void SetUp() override {
    ScannerUiTest::SetUp();
    window = std::make_unique<ui::MainWindow>();
    window->answerQuestion = [](const QString&) { return true; };  // messages are kept, not shown
    window->show();
    window->Scanner().program = QStringLiteral(KV_TWAIN_PATH);
  }

  // Finds the menu action by its visible text; returns null if no action has that text.
  QAction* ScanAction() {
    for (QAction* a : window->findChildren<QAction*>())
      if (a->text() == QStringLiteral("Scannen und einfügen ...")) return a;
    return nullptr;
  }

  // Chooses "Scannen und einfügen ..." with the helper scripted by `args`; returns when it ended.
  void Scan(const QStringList& args) {
    // Must be set before the trigger, because the helper is started with these arguments.
    window->Scanner().extraArguments = args;
    QAction* scan = ScanAction();
    ASSERT_TRUE(scan);
    scan->trigger();
    WaitUntil([&] { return !window->Scanner().Running(); });
    ASSERT_FALSE(window->Scanner().Running());
  }

  // Turns "name=value" options into helper arguments for test:0, each preceded by --test-option.
  static QStringList Device(const QStringList& options) {
    QStringList args{"--test-device", "test:0"};
    for (const QString& o : options) args << "--test-option" << o;
    return args;
  }

  TDocument& doc() { return window->Document(); }
  std::unique_ptr<ui::MainWindow> window;
};

// 80 mm at 100 dpi is 314.96, truncated to 314, and 100 mm is 393.7, truncated to 393. The scan
// opens as "Scan.jpg" with no original file, and the clipboard gets 100 / 0.0254 = 3937 pixels per
// metre.
TEST_F(ScanImportTest, GridOpensAsScanWithItsResolution) {
  Scan(Device({"resolution=100", "test-picture=Grid"}));
  ASSERT_TRUE(doc().PictureLoaded) << window->lastMessage.toStdString();
  EXPECT_EQ(doc().CurrentFile(), "Scan.jpg");
  EXPECT_TRUE(doc().NoOriginal);
  EXPECT_EQ(doc().Picture->SourceKind, pkNone);
  ASSERT_EQ(doc().OrigBitmap2.Width(), 314);  // 80 × 100 mm at 100 dpi
  ASSERT_EQ(doc().OrigBitmap2.Height(), 393);
  EXPECT_EQ(doc().Picture->Related.DpiX(), 100);
  EXPECT_EQ(doc().Picture->Related.DpiY(), 100);
  EXPECT_TRUE(doc().Picture->Related.ResolutionChanged);
  // Squares of 10 mm (39.37 pixels), white in the top left corner.
  for (int j = 0; j < 9; ++j)
    for (int i = 0; i < 7; ++i) {
      // Samples the centre of square (i, j); the grid is a checkerboard that is white where i + j
      // is even.
      const int x = static_cast<int>((i + 0.5) * 39.37), y = static_cast<int>((j + 0.5) * 39.37);
      EXPECT_EQ(doc().OrigBitmap2.Pixel(x, y).g, (i + j) % 2 ? 0 : 255) << i << "," << j;
    }
  EXPECT_TRUE(window->isEnabled());
  EXPECT_TRUE(HandOverFiles().empty()) << "the editor removes the handed-over file";
  // The title names the new picture without a folder, as for every picture without a file.
  EXPECT_EQ(window->windowTitle(), QString::fromStdString(WindowCaption("Scan.jpg", false)));
  // The clipboard holds the scan too, for pasting elsewhere.
  const auto clip = ReadClipboardPicture();
  ASSERT_TRUE(clip);
  EXPECT_TRUE(clip->picture == doc().OrigBitmap2);
  EXPECT_EQ(clip->xPixelsPerMetre, 3937);
}

// 40 × 30 mm at 75 dpi gives 118.1 × 88.6, truncated to 118 × 88; 200 × 40 mm at 150 dpi gives
// 1181.1 × 236.2, truncated to 1181 × 236.
TEST_F(ScanImportTest, SizeAndResolutionFollowTheChosenAreaAndResolution) {
  const struct {
    QStringList options;
    int width, height, dpi;
  } cases[] = {
      {{"resolution=75", "tl-x=10", "tl-y=20", "br-x=50", "br-y=50"}, 118, 88, 75},
      {{"resolution=150", "br-x=200", "br-y=40"}, 1181, 236, 150},  // the whole width of the bed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.join(' ').toStdString());
    Scan(Device(c.options));
    ASSERT_TRUE(doc().PictureLoaded) << window->lastMessage.toStdString();
    EXPECT_EQ(doc().OrigBitmap2.Width(), c.width);
    EXPECT_EQ(doc().OrigBitmap2.Height(), c.height);
    EXPECT_EQ(doc().Picture->Related.DpiX(), c.dpi);
    EXPECT_EQ(doc().Picture->Related.DpiY(), c.dpi);
  }
}

// Compares every pixel with scanimage's reading of the same options and counts the differences, so
// a failure reports one number rather than one line per pixel.
TEST_F(ScanImportTest, ColourContentIsTheDevicesPattern) {
  const QStringList options{"mode=Color", "test-picture=Color pattern", "resolution=45"};
  Scan(Device(options));
  ASSERT_TRUE(doc().PictureLoaded) << window->lastMessage.toStdString();
  const test::RgbPicture expected = test::ScanWithScanimage("test:0", options);
  const Bitmap& got = doc().OrigBitmap2;
  ASSERT_EQ(got.Width(), expected.width);
  ASSERT_EQ(got.Height(), expected.height);
  int differing = 0;
  for (int y = 0; y < got.Height(); ++y)
    for (int x = 0; x < got.Width(); ++x) {
      const auto p = got.Pixel(x, y);
      const uint8_t* e = expected.At(x, y);
      differing += p.r != e[0] || p.g != e[1] || p.b != e[2];
    }
  EXPECT_EQ(differing, 0);
}

// 80 × 100 mm at 40 dpi gives 125.98 × 157.48, truncated to 125 × 157: one page only.
TEST_F(ScanImportTest, FeederGivesOnlyTheFirstPage) {
  Scan(Device({"source=Automatic Document Feeder", "resolution=40"}));
  ASSERT_TRUE(doc().PictureLoaded) << window->lastMessage.toStdString();
  EXPECT_EQ(doc().OrigBitmap2.Width(), 125);
  EXPECT_EQ(doc().OrigBitmap2.Height(), 157);  // one page of 100 mm
  EXPECT_TRUE(HandOverFiles().empty());
}

// The hand-scanner option gives an unknown page length, so the picture opens with 0 dpi.
TEST_F(ScanImportTest, UnknownPageLengthOpensWithoutResolution) {
  Scan(Device({"hand-scanner=yes", "resolution=30"}));
  ASSERT_TRUE(doc().PictureLoaded) << window->lastMessage.toStdString();
  EXPECT_EQ(doc().Picture->Related.DpiX(), 0);
  EXPECT_EQ(doc().Picture->Related.DpiY(), 0);
}

// An opened a.jpg, a 33 × 44 clipboard picture, the render count and the title are recorded first.
// A cancel and a paper jam must each leave all of these unchanged, and lastMessage must still be
// empty after both.
TEST_F(ScanImportTest, CancelledScanLeavesTheEditorAsItWas) {
  Bitmap shown(120, 80);
  shown.Fill(200, 30, 30);
  test::WriteBytes(dir / "a.jpg", test::JpegOf(shown));
  ASSERT_TRUE(window->OpenPath(QString::fromStdString((dir / "a.jpg").string())));
  Bitmap older(33, 44);
  older.Fill(10, 250, 10);
  ASSERT_TRUE(WriteClipboardPicture(older, 72, 72));
  const int renders = doc().Renders;
  const QString title = window->windowTitle();

  for (const QStringList& args : {QStringList{"--test-cancel"},
                                  Device({"read-return-value=SANE_STATUS_JAMMED"})}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    Scan(args);
    EXPECT_EQ(doc().CurrentFile(), dir / "a.jpg");
    EXPECT_EQ(doc().OrigBitmap2.Width(), 120);
    EXPECT_EQ(doc().Renders, renders);
    EXPECT_EQ(window->windowTitle(), title);
    EXPECT_TRUE(window->isEnabled());
    const auto clip = ReadClipboardPicture();
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->picture.Width(), 33) << "the clipboard keeps the older picture";
  }
  EXPECT_TRUE(window->lastMessage.isEmpty()) << window->lastMessage.toStdString();
}

// Start is called directly. While the helper runs, a second Start returns false, the window is
// disabled, its child dialog is hidden and close is refused. When the helper ends, the window and
// the dialog come back.
TEST_F(ScanImportTest, WindowWaitsDisabledWithItsDialogsAside) {
  auto* parameters = new QDialog(window.get());
  parameters->show();
  window->Scanner().extraArguments = {"--test-cancel"};
  ASSERT_TRUE(window->Scanner().Start());
  EXPECT_FALSE(window->Scanner().Start()) << "one scan at a time";
  EXPECT_FALSE(window->isEnabled());
  EXPECT_FALSE(parameters->isVisible());
  EXPECT_FALSE(window->close()) << "the window waits for the helper";
  WaitUntil([&] { return !window->Scanner().Running(); });
  EXPECT_TRUE(window->isEnabled());
  EXPECT_TRUE(parameters->isVisible());
}

// The program path does not exist, so the message must name that path and give the system's error
// text. The window is enabled again and no picture is loaded.
TEST_F(ScanImportTest, HelperThatCannotStartShowsTheSystemsError) {
  window->Scanner().program = QString::fromStdString((dir / "kvTwain").string());  // not there
  Scan({});
  EXPECT_TRUE(window->lastMessage.contains(QString::fromStdString((dir / "kvTwain").string())))
      << window->lastMessage.toStdString();
  EXPECT_TRUE(window->lastMessage.contains("No such file or directory")) << window->lastMessage.toStdString();
  EXPECT_TRUE(window->isEnabled());
  EXPECT_FALSE(doc().PictureLoaded);
}

}  // namespace
