// The main window's view, menus, keys and wheel under the offscreen platform.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>
#include <set>

#include "../common/Corpus.h"
#include "../files/Fixtures.h"
#include "files/Settings.h"
#include "ui/main/ControlColumn.h"
#include "ui/main/KeyTable.h"
#include "ui/main/MainWindow.h"
#include "WindowClose.h"
#include "ui/main/MenuTable.h"
#include "ui/main/MouseTrackBar.h"
#include "ui/main/PreviewView.h"
#include "ui/main/StatusPanels.h"
#include "ui/main/Translations.h"

namespace {

using namespace kv;

class MainWindowViewTest : public ::testing::Test {
 protected:
  // One QApplication serves every test of the suite. Its argc and argv are static because
  // QApplication keeps referring to them for its whole life. The German translations are installed
  // once here, so every test below checks German texts.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    ui::InstallGermanTranslations(*app_);
  }
  // Runs after the last test. Each test's windows are locals or unique_ptrs, so they are gone
  // before the application is destroyed.
  static void TearDownTestSuite() { app_.reset(); }

  // A window of a fixed size showing `count` pictures of 1600 x 1200 (a.jpg, b.jpg, ...).
  std::unique_ptr<ui::MainWindow> WindowWithPictures(int count, TSettingsFile* settings = nullptr) {
    // A uniform grey 1600 x 1200 picture. In the 1200 x 800 window its fit factor lies between √2
    // and 2√2, which the zoom test asserts before it relies on it.
    Bitmap picture(1600, 1200);
    picture.Fill(100, 110, 120);
    // The file name is the letter at offset i from 'a': i = 0 gives a.jpg and i = 2 gives c.jpg.
    for (int i = 0; i < count; ++i)
      test::WriteBytes(dir / std::string(1, char('a' + i)).append(".jpg"), test::JpegOf(picture));
    auto window = std::make_unique<ui::MainWindow>(settings);
    // Every question the window would ask is answered yes at once, so no modal box blocks the run.
    window->answerQuestion = [](const QString&) { return true; };
    // The size is set before showing, so the fit factor and the layout are the same on every run.
    window->resize(1200, 800);
    window->show();
    // Lets showing and the first layout finish before a picture is opened.
    QApplication::processEvents();
    // With count 0 nothing is opened, and the window starts without a picture.
    if (count > 0) {
      // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions that
      // return void.
      EXPECT_TRUE(window->OpenPath(QString::fromStdString((dir / "a.jpg").string())));
    }
    return window;
  }

  // A key as the user types it: to the widget that has the focus.
  static void Key(QWidget* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Sends the key to the focused widget if that widget belongs to this window, and otherwise to
    // the window itself. Focus in another window, such as a second MainWindow, is ignored.
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == window ? focus : window, Qt::Key(key), modifiers);
  }

  static void Settle() {
    // Five rounds, so that events posted while earlier events are handled (deferred layouts,
    // queued signals) are handled too.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }

  // Shared by all tests through the inline static, and created and destroyed by the suite hooks
  // above.
  static inline std::unique_ptr<QApplication> app_;
  // A new temporary folder for each test, because gtest builds a new fixture for every test.
  test::TempDir dir;
};

TEST_F(MainWindowViewTest, MenuTableDeclaresEachCommandOnceAndUnboundRowsStayDisabled) {
  std::set<std::string> seen;
  // Rows with a null command are skipped, and only rows with a command must be unique.
  for (const ui::MenuRow& row : ui::MainMenuRows())
    if (row.command) {
      // insert(...).second is false when the name was already there, so a duplicate fails and
      // prints the repeated name.
      EXPECT_TRUE(seen.insert(row.command).second) << row.command;
    }
  auto window = WindowWithPictures(1);
  ui::TMenuCommands& commands = window->Commands();
  // Rows whose commands come with later parts of the window are there, but do nothing yet.
  for (const char* pending : {"print.dialog", "scanner.scanAndPaste", "tool.gradient"}) {
    ASSERT_NE(commands.Action(pending), nullptr) << pending;
    // A bound command may be enabled. Only rows still without a handler must stay disabled.
    if (!commands.IsBound(pending)) {
      EXPECT_FALSE(commands.Action(pending)->isEnabled()) << pending;
    }
  }
  // A bound command, for contrast: with a picture open, saving is offered.
  EXPECT_TRUE(commands.Action("file.save")->isEnabled());
  // Binding a name the table does not declare throws instead of being ignored.
  EXPECT_THROW(commands.Bind("no.such.command", [] {}), std::logic_error);
  // Ctrl+Q belongs to the gradient tool, Alt+X ends the program.
  EXPECT_EQ(commands.Action("tool.gradient")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
  EXPECT_EQ(commands.Action("file.quit")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_X));
}

TEST_F(MainWindowViewTest, ShortcutNamesAndQtDialogsSpeakGerman) {
  // ShownKeys turns the key names of the table into the German names of the menus.
  EXPECT_EQ(ui::ShownKeys("Ctrl+O"), QStringLiteral("Strg+O"));
  EXPECT_EQ(ui::ShownKeys("Del"), QStringLiteral("Entf"));
  // QKeySequence's native text is German too, which shows that Qt's own catalogues are loaded as
  // well as the program's.
  EXPECT_EQ(QKeySequence(Qt::CTRL | Qt::Key_S).toString(QKeySequence::NativeText), QStringLiteral("Strg+S"));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Suchen in:"));
}

TEST_F(MainWindowViewTest, KeysRunTheZoomCommands) {
  auto window = WindowWithPictures(1);
  TDocument& d = window->Document();
  const float fit = d.AnpassenFaktor();
  ASSERT_GT(fit, std::sqrt(2.0f));
  ASSERT_LT(fit, 2 * std::sqrt(2.0f));
  // key and modifiers are sent, expected is the Faktor after the key, and name labels a failure.
  struct Case { int key; Qt::KeyboardModifiers modifiers; float expected; const char* name; };
  // The expected values suggest that the zoom steps are powers of √2: 1, √2, 2 and so on.
  const float root2 = std::sqrt(2.0f);
  // The cases run in order, each starting where the previous one ended. Ctrl + '+' gives 1, and
  // '-' then gives √2. Numeric '-' gives 2, '+' goes back to √2, and X gives the fit. Numeric '+'
  // from the fit goes to the next smaller factor: 2 if the fit is above 2, otherwise √2, since the
  // fit is above √2.
  const Case cases[] = {
      {Qt::Key_Plus, Qt::ControlModifier, 1.0f, "Ctrl + '+' shows 100 %"},
      {Qt::Key_Minus, Qt::NoModifier, root2, "'-' one step smaller"},
      {Qt::Key_Minus, Qt::KeypadModifier, 2.0f, "numeric '-'"},
      {Qt::Key_Plus, Qt::NoModifier, root2, "'+' one step larger"},
      {Qt::Key_X, Qt::NoModifier, fit, "X fits"},
      {Qt::Key_Plus, Qt::KeypadModifier, fit > 2.0f ? 2.0f : root2, "numeric '+' below the fit"},
      {Qt::Key_Asterisk, Qt::KeypadModifier, fit, "numeric '*' fits"},
      {Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, 1.0f, "Ctrl + numeric '+'"},
  };
  for (const Case& c : cases) {
    Key(window.get(), c.key, c.modifiers);
    Settle();
    EXPECT_NEAR(d.Faktor, c.expected, 1e-3) << c.name;
    // The shown bitmap is the picture divided by Faktor and rounded. At factor 2 it is 800 wide;
    // at √2 it is 1131 wide.
    EXPECT_EQ(d.OrigBitmap.Width(), std::lrint(1600 / d.Faktor)) << c.name;
  }
  // The last case left the view at 100 %, so fit mode is off until X is pressed again.
  EXPECT_FALSE(window->FitMode());
  Key(window.get(), Qt::Key_X);
  EXPECT_TRUE(window->FitMode());

  // In the crop edits the keys are text; in a tool mode they do nothing.
  auto* edit = new QLineEdit(window.get());
  edit->setObjectName(QStringLiteral("BreiteEdit"));
  edit->show();
  edit->setFocus();
  Settle();
  QTest::keyClick(edit, Qt::Key_Minus);
  EXPECT_NEAR(d.Faktor, fit, 1e-3);
  // Removed again, so the keys below go to the window instead of this edit.
  delete edit;
  window->SetToolMode(1);
  // In a tool mode, zoom commands are refused and return false.
  EXPECT_FALSE(window->Zoom("view.100"));
  Key(window.get(), Qt::Key_Escape);
  EXPECT_EQ(window->ToolMode(), 0) << "Esc leaves the tool";
}

TEST_F(MainWindowViewTest, ZoomLevelsOfTheViewMenuAndTheLimits) {
  auto window = WindowWithPictures(1);
  TDocument& d = window->Document();
  struct Case { const char* command; float faktor; const char* percent; };
  // Each command sets a fixed Faktor, whatever came before. The status panel ends with 100 /
  // Faktor as a whole number: √2 gives 70.7, shown as 71, and 8 gives 12.5, shown as 12.
  for (const Case c : {Case{"view.50", 2.0f, "50%"}, Case{"view.100", 1.0f, "100%"}, Case{"view.25", 4.0f, "25%"},
                       Case{"view.71", std::sqrt(2.0f), "71%"}, Case{"view.12", 8.0f, "12%"}}) {
    ASSERT_TRUE(window->Commands().Trigger(c.command)) << c.command;
    EXPECT_NEAR(d.Faktor, c.faktor, 1e-3) << c.command;
    EXPECT_TRUE(window->StatusPanelText(1).endsWith(QString::fromLatin1(c.percent))) << window->StatusPanelText(1).toStdString();
  }
  // The panel begins with the picture's size and its reduced ratio, 1600:1200 = 4:3.
  EXPECT_TRUE(window->StatusPanelText(1).startsWith(QStringLiteral(" 1600 x 1200 (4:3)")));
  // At 100 % the control has the picture's size in device pixels and the box scrolls.
  window->Commands().Trigger("view.100");
  // Logical width times the device pixel ratio must be 1600; at a ratio of 2 the control is 800
  // logical pixels wide.
  EXPECT_EQ(window->View()->Picture()->width() * window->View()->devicePixelRatioF(), 1600);
  // At 100 % a larger step is refused, so Faktor never drops below 1.
  EXPECT_FALSE(window->Zoom("view.larger")) << "nothing larger than 100 %";
  window->Commands().Trigger("view.fit");
  // Twenty steps are more than the range allows, and the calls at the limit just return false.
  for (int i = 0; i < 20; ++i) window->Zoom("view.smaller");
  // The smallest view stays within 8√2 times the fit factor.
  EXPECT_LT(d.Faktor / d.AnpassenFaktor(), 8.0f * std::sqrt(2.0f) + 1e-3);
  EXPECT_FALSE(window->Zoom("view.smaller")) << "refused at 8 x the fit";
}

TEST_F(MainWindowViewTest, TitleFollowsEveryChangeOfPicture) {
  auto window = WindowWithPictures(3);
  // The title carries the name of the temporary folder, its last path component.
  const QString folder = QString::fromStdString(dir.Path().filename().string());
  EXPECT_EQ(window->windowTitle(), QStringLiteral(" Kelvano:   [%1]  a.jpg").arg(folder));
  // F9 moves to the next picture of the folder.
  Key(window.get(), Qt::Key_F9);
  EXPECT_EQ(window->windowTitle(), QStringLiteral(" Kelvano:   [%1]  b.jpg").arg(folder));
  window->Commands().Trigger("nav.last");
  EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral("c.jpg")));
  // At the last of three pictures the position reads 3/3. The position menu item shows the same,
  // "next" is disabled and "previous" stays enabled.
  EXPECT_EQ(window->StatusText(2), QStringLiteral("3/3"));
  EXPECT_EQ(window->Commands().MenuAction("position")->text(), QStringLiteral("3/3"));
  EXPECT_FALSE(window->Commands().Action("nav.barNext")->isEnabled());
  EXPECT_TRUE(window->Commands().Action("nav.barPrevious")->isEnabled());
}

TEST_F(MainWindowViewTest, RecentPicturesAfterAStartWithoutAFile) {
  Bitmap picture(400, 300);
  picture.Fill(50, 60, 70);
  test::WriteBytes(dir / "x.jpg", test::JpegOf(picture));
  // The program and data folders lie inside the temporary folder. Only the program folder is
  // created before the settings file is used.
  SettingsLocation where{dir / "program", dir / "data"};
  std::filesystem::create_directories(where.ProgramFolder);
  {
    TSettingsFile file(where);
    TSettings settings;
    file.Read(settings);
    // AddTop puts an entry first, so after both calls x.jpg is entry 1 and gone.jpg is entry 2.
    // gone.jpg is never written, so it names a missing file.
    settings.LastPictures.AddTop((dir / "gone.jpg").string());
    settings.LastPictures.AddTop((dir / "x.jpg").string());
    file.Write(settings, false, true);
  }
  TSettingsFile file(where);
  // No OpenPath: the window starts without a picture, and the recent list must still come from the
  // settings.
  ui::MainWindow window(&file);
  window.answerQuestion = [](const QString&) { return true; };
  window.show();
  Settle();
  QAction* first = window.Commands().Action("recent.1");
  ASSERT_TRUE(first->isEnabled()) << "the stored list is offered without a picture open";
  // Each recent entry is shown as its number, a space and the full path.
  EXPECT_EQ(first->text(), QString::fromStdString("1 " + (dir / "x.jpg").string()));
  EXPECT_TRUE(window.Commands().Action("recent.2")->isEnabled());
  // Only two entries were stored, so the third item is disabled.
  EXPECT_FALSE(window.Commands().Action("recent.3")->isEnabled());
  window.Commands().Trigger("recent.2");
  // Choosing the missing file reports it, and removes it from the list instead of opening it.
  EXPECT_EQ(window.lastMessage, QString::fromStdString((dir / "gone.jpg").string() + " existiert nicht mehr."));
  EXPECT_FALSE(window.Commands().Action("recent.2")->isEnabled()) << "a vanished entry leaves the list";
  window.Commands().Trigger("recent.1");
  EXPECT_TRUE(window.Document().PictureLoaded);
  EXPECT_EQ(window.Document().CurrentFile(), dir / "x.jpg");
}

TEST_F(MainWindowViewTest, HoldButtonsShowTheOriginalAndTheClippingWarning) {
  auto window = WindowWithPictures(1);
  TDocument& d = window->Document();
  // The grey of 100 to 120 brightened this much goes past the top of the range in every channel.
  d.Params().Aperture = 2.5;  // strong brightening clips the light grey
  // ParameterChanged followed by ControlReleased comes after every direct change of Params in
  // these tests, before their results are read.
  d.ParameterChanged();
  d.ControlReleased();
  auto* original = window->findChild<QToolButton*>(QStringLiteral("OrigSpeedBtn"));
  auto* warning = window->findChild<QToolButton*>(QStringLiteral("WarnungSpeedBtn"));
  // Both hold buttons are found by object name.
  ASSERT_TRUE(original && warning);
  ui::PreviewView* view = window->View();
  // While the button is held, the view shows an override image. Its pixel at (5, 5) must equal
  // PreviewBitmap's pixel there.
  QTest::mousePress(original, Qt::LeftButton);
  ASSERT_TRUE(view->HasOverride());
  EXPECT_EQ(view->Image().pixelColor(5, 5), QColor(d.PreviewBitmap.Pixel(5, 5).r, d.PreviewBitmap.Pixel(5, 5).g,
                                                   d.PreviewBitmap.Pixel(5, 5).b));
  // Releasing the button removes the override.
  QTest::mouseRelease(original, Qt::LeftButton);
  EXPECT_FALSE(view->HasOverride());

  // The warning marks the clipped result red; with the right button the original's clipping,
  // which this picture does not have.
  const QImage shownBefore = view->Image();
  QTest::mousePress(warning, Qt::LeftButton);
  ASSERT_TRUE(view->HasOverride());
  // grab() captures the widget as painted, including the red marking.
  const QImage marked = window->View()->grab().toImage();
  QTest::mouseRelease(warning, Qt::LeftButton);
  EXPECT_FALSE(view->HasOverride());
  const QPoint centre = view->Picture()->geometry().center();
  // The point is in logical coordinates, and the grabbed image has the device pixel ratio, so the
  // point is scaled to address the physical pixel.
  const QColor warned = marked.pixelColor(centre * marked.devicePixelRatio());
  EXPECT_EQ(warned, QColor(255, 0, 0)) << warned.name().toStdString();
  // The right button marks the original's clipping instead. The uniform grey is not clipped, so
  // the centre is not pure red.
  QTest::mousePress(warning, Qt::RightButton);
  const QColor unclipped = window->View()->grab().toImage().pixelColor(centre);
  QTest::mouseRelease(warning, Qt::RightButton);
  EXPECT_NE(unclipped, QColor(255, 0, 0));

  // A frame outside the picture makes the comparison impossible: a notice instead.
  d.Params().FrameChecked = true;
  d.Params().FramePosition = 0;
  d.Params().FrameWidth = {0.05f, 0.0f, 0.0f};
  d.ParameterChanged();
  d.ControlReleased();
  ASSERT_NE(d.PreviewBitmap.Width(), d.OrigBitmap.Width());
  QTest::mousePress(original, Qt::LeftButton);
  EXPECT_FALSE(view->HasOverride());
  auto labels = view->findChildren<QLabel*>();
  EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
    return l->isVisible() && l->text().contains(QStringLiteral("Bitte den Rahmen abschalten!"));
  }));
  QTest::mouseRelease(original, Qt::LeftButton);
}

TEST_F(MainWindowViewTest, WheelMovesTheFocusedSliderWhereverTheMouseIs) {
  auto window = WindowWithPictures(1);
  // The slider is looked up by its caption.
  ui::TMouseTrackBar* exposure = window->Slider(QStringLiteral("Aufhellen"));
  ASSERT_NE(exposure, nullptr);
  // The wheel goes to the focused slider, so focus is set first and settled.
  exposure->setFocus();
  Settle();
  const int before = exposure->value();
  const int renders = window->Document().Renders;
  QWidget* picture = window->View()->Picture();
  // An angle delta of (0, 120) is one standard wheel notch up, with no pixel delta. It is sent to
  // the picture, not to the slider.
  QWheelEvent wheel(QPointF(10, 10), picture->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(picture, &wheel);
  EXPECT_NE(exposure->value(), before);
  // The value moves at once, but the render is deferred. FlushWheel stands in for the timer here
  // and renders exactly once.
  EXPECT_EQ(window->Document().Renders, renders) << "the render waits for the wheel timer";
  ASSERT_TRUE(exposure->WheelPending());
  exposure->FlushWheel();
  EXPECT_EQ(window->Document().Renders, renders + 1);
}

TEST_F(MainWindowViewTest, FullScreenAndItsWayBack) {
  auto window = WindowWithPictures(1);
  // Trigger returns true when the command ran.
  ASSERT_TRUE(window->Commands().Trigger("view.fullscreen"));
  Settle();
  EXPECT_TRUE(window->FullScreenOn());
  auto* name = window->findChild<QToolButton*>(QStringLiteral("FilenameMenuItem"));
  ASSERT_NE(name, nullptr);
  // In full screen the file name button shows the name, the full-screen label and the [x] to
  // leave.
  EXPECT_TRUE(name->text().endsWith(QStringLiteral("a.jpg   - Vollbildmodus -  [x]"))) << name->text().toStdString();
  Key(window.get(), Qt::Key_Escape);
  Settle();
  EXPECT_FALSE(window->FullScreenOn());
  // Escape leaves full screen, and the name button is hidden again.
  EXPECT_FALSE(name->isVisible());
}

// The keys of the tool modes as a table: which key reaches the tool, which moves the focus, which
// stays with the window.
TEST_F(MainWindowViewTest, ToolModeKeysReachTheToolOrMoveTheFocus) {
  auto window = WindowWithPictures(1);
  std::vector<int> toolKeys;
  // The hook records every key that reaches the tool.
  window->toolKey = [&](int key) { toolKeys.push_back(key); };
  // A control of a tool panel that takes no arrows, an edit of the perspective settings and the
  // pixel spin edit.
  auto* button = new QWidget(window.get());
  button->setFocusPolicy(Qt::StrongFocus);
  auto* edit = new QLineEdit(window.get());
  auto* pixelSpin = new QSpinBox(window.get());
  // The window recognises the pixel spin edit by this object name. Each case shows or hides it.
  pixelSpin->setObjectName(QString::fromLatin1(ui::kPixelSpinEditName));
  button->show();
  edit->show();
  enum Focus { OnButton, OnEdit };
  // mode is the tool mode set, toTool says whether exactly this key reached the hook, and
  // focusMoves says whether the focus left the widget.
  struct Case { int mode; int key; Focus focus; bool pixelSpinShown; bool toTool; bool focusMoves; const char* name; };
  const Case cases[] = {
      {1, Qt::Key_Left, OnButton, false, true, false, "crop: arrow moves the corner"},
      {2, Qt::Key_Down, OnButton, false, true, false, "crop with a rectangle: arrow"},
      {4, Qt::Key_Up, OnButton, false, true, false, "perspective: arrow"},
      {1, Qt::Key_Right, OnEdit, false, false, false, "crop: an edit of the tool keeps its arrows"},
      {4, Qt::Key_Left, OnEdit, false, false, false, "perspective: a focal-length edit keeps its arrows"},
      {1, Qt::Key_Left, OnButton, true, false, false, "crop: the pixel spin edit is shown"},
      {2, Qt::Key_Up, OnButton, true, false, false, "crop with a rectangle: the pixel spin edit is shown"},
      {3, Qt::Key_Left, OnButton, false, false, false, "align: arrows belong to the sliders"},
      {0, Qt::Key_Right, OnButton, false, false, false, "filter mode: no tool"},
      {1, Qt::Key_Return, OnButton, false, false, true, "crop: Enter goes to the next control"},
      {8, Qt::Key_Return, OnButton, false, true, false, "gradient: Enter applies"},
      {8, Qt::Key_Enter, OnButton, false, true, false, "gradient: keypad Enter applies"},
  };
  // Every case ends back in mode 0, so the cases do not depend on each other's order.
  for (const Case& c : cases) {
    window->SetToolMode(c.mode);
    pixelSpin->setVisible(c.pixelSpinShown);
    QWidget* focus = c.focus == OnEdit ? static_cast<QWidget*>(edit) : button;
    focus->setFocus();
    Settle();
    // Checked with ASSERT, because a case whose focus did not land would test the wrong widget.
    ASSERT_EQ(QApplication::focusWidget(), focus) << c.name;
    toolKeys.clear();
    QTest::keyClick(focus, Qt::Key(c.key));
    // The recorded keys must be exactly this one key: a missing key or a key delivered twice both
    // fail a toTool case.
    EXPECT_EQ(toolKeys == std::vector<int>{c.key}, c.toTool) << c.name;
    // Only a change of the focus widget counts as moving the focus, as Enter does in crop mode.
    EXPECT_EQ(QApplication::focusWidget() != focus, c.focusMoves) << c.name;
    window->SetToolMode(0);
  }
  // In a crop edit the arrows move the text cursor.
  window->SetToolMode(1);
  pixelSpin->hide();
  // Renamed to BreiteEdit, the edit counts as a crop edit. With the cursor at 4, the end of
  // "1200", Left must move it to 3 and give the tool nothing.
  edit->setObjectName(QStringLiteral("BreiteEdit"));
  edit->setText(QStringLiteral("1200"));
  edit->setFocus();
  edit->setCursorPosition(4);
  Settle();
  toolKeys.clear();
  QTest::keyClick(edit, Qt::Key_Left);
  EXPECT_TRUE(toolKeys.empty());
  EXPECT_EQ(edit->cursorPosition(), 3);
  // Escape still leaves the tool when an edit has the focus.
  Key(window.get(), Qt::Key_Escape);
  EXPECT_EQ(window->ToolMode(), 0);
}

// A left click on the picture sets the measuring point: its values before and after processing,
// its mark on the picture, its two lines in the histogram; a zoom step clears it.
TEST_F(MainWindowViewTest, MeasuringPointShowsBeforeAndAfterUntilTheSizeChanges) {
  auto window = WindowWithPictures(1);
  TDocument& d = window->Document();
  // Brightening makes the processed value differ from the original one at the point.
  d.Params().Aperture = 1.0;
  d.ParameterChanged();
  d.ControlReleased();
  QWidget* picture = window->View()->Picture();
  // The click lies a third of the way across and halfway down. MeasuringPoint holds coordinates
  // that are read from both bitmaps below.
  const QPoint click(picture->width() / 3, picture->height() / 2);
  QTest::mouseClick(picture, Qt::LeftButton, Qt::NoModifier, click);
  ASSERT_TRUE(window->MeasuringPoint().has_value());
  const QPoint at = *window->MeasuringPoint();
  // The same point is read from the original and from the processed preview.
  const RgbReadout before = ReadoutAt(d.OrigBitmap, at.x(), at.y());
  const RgbReadout after = ReadoutAt(d.PreviewBitmap, at.x(), at.y());
  EXPECT_GT(after.g, before.g) << "brightened";
  // The text shows the before values, an arrow and the after values, each as R G B.
  EXPECT_EQ(window->MeasuringText(), QStringLiteral(" Messpunkt: %1 %2 %3 → %4 %5 %6 ")
                                         .arg(before.r).arg(before.g).arg(before.b)
                                         .arg(after.r).arg(after.g).arg(after.b));
  // The view's marker is the same optional point.
  EXPECT_EQ(window->View()->Marker(), window->MeasuringPoint());
  // The histogram shows white lines at both means: after above the middle, before below it.
  const QPixmap shown = static_cast<QLabel*>(window->Histogram())->pixmap();
  const QImage histogram = shown.toImage();
  // Maps a value from 0 to 255 onto columns 2 to width − 3. For a width of 261, 0 gives column 2
  // and 255 gives 2 + 256 = 258.
  auto column = [&](int mean) { return static_cast<int>(std::lround(2 + mean * (histogram.width() - 5) / 255.0)); };
  // The mean is rounded by adding 1 before the integer division: 100, 110 and 121 give 332 / 3 =
  // 110.
  const int meanAfter = (after.r + after.g + after.b + 1) / 3, meanBefore = (before.r + before.g + before.b + 1) / 3;
  // The after line is checked at row 2 near the top, and the before line at row height − 3 near
  // the bottom.
  EXPECT_EQ(histogram.pixelColor(column(meanAfter), 2), QColor(Qt::white));
  EXPECT_EQ(histogram.pixelColor(column(meanBefore), histogram.height() - 3), QColor(Qt::white));

  // A render keeps the point and refreshes its values.
  const QString brightened = window->MeasuringText();
  // A neutral render keeps the point, and the after values become lower than the brightened ones.
  d.Params().Aperture = 0.0;
  d.ParameterChanged();
  d.ControlReleased();
  ASSERT_TRUE(window->MeasuringPoint().has_value());
  const RgbReadout neutral = ReadoutAt(d.PreviewBitmap, at.x(), at.y());
  EXPECT_LT(neutral.g, after.g);
  EXPECT_TRUE(window->MeasuringText().endsWith(QStringLiteral("→ %1 %2 %3 ").arg(neutral.r).arg(neutral.g).arg(neutral.b)))
      << window->MeasuringText().toStdString();
  EXPECT_NE(window->MeasuringText(), brightened);
  // A zoom step changes what lies under the point, so the point and the marker are cleared.
  ASSERT_TRUE(window->Zoom("view.100"));
  Settle();
  EXPECT_FALSE(window->MeasuringPoint().has_value()) << "another size puts other content under the point";
  EXPECT_FALSE(window->View()->Marker().has_value());
}

// Clicks into the histogram: on the "Lichter..." page the upper half sets the highlight threshold
// and the lower half moves the compression until the white point is near the click; on the other
// pages the upper half places the local contrast.
TEST_F(MainWindowViewTest, HistogramClicksMoveThresholdWhitePointAndContrastPosition) {
  auto window = WindowWithPictures(1);
  TDocument& d = window->Document();
  QTabWidget* tabs = window->Controls().FirstTabs();
  QWidget* box = window->Histogram();
  const int w = box->width(), h = box->height();
  // The same value-to-column mapping as the histogram's drawing, from 2 to w − 3.
  auto xOf = [&](int value) { return static_cast<int>(std::lround(2 + value * (w - 5) / 255.0)); };
  tabs->setCurrentIndex(0);
  ASSERT_EQ(tabs->tabText(0), QStringLiteral("Lichter..."));
  // Renders are counted so that each click can be checked for starting exactly one render.
  int renders = d.Renders;
  // An upper-half click on the first page sets Threshold. The expected values are the click's
  // value plus two, limited to 4 and 254: 100 gives 102, 0 gives 4 and 255 gives 254.
  window->HistogramPressed(QPoint(xOf(100), h / 4));
  EXPECT_DOUBLE_EQ(d.Params().Threshold, 102.0);
  EXPECT_EQ(d.Renders, renders + 1) << "each click renders";
  window->HistogramPressed(QPoint(xOf(0), 2));
  EXPECT_DOUBLE_EQ(d.Params().Threshold, 4.0);
  window->HistogramPressed(QPoint(xOf(255), 2));
  EXPECT_DOUBLE_EQ(d.Params().Threshold, 254.0);

  // Brightened, the white point lies low; a click far right pulls it up with compression.
  d.Params().Aperture = 1.5;
  d.Params().Threshold = 196;
  d.ParameterChanged();
  d.ControlReleased();
  ui::TMouseTrackBar* balance = window->Controls().Binding().Slider("BalanceTrackBar");
  ASSERT_NE(balance, nullptr);
  const int whiteBefore = ui::HistogramWhitePoint(d.PreviewProcess);
  ASSERT_LT(whiteBefore, 240);
  // A lower-half click at 250 moves BalanceTrackBar away from 0, and the white point comes nearer
  // to 250 than it was.
  window->HistogramPressed(QPoint(xOf(250), h - 5));
  const int whiteAfter = ui::HistogramWhitePoint(d.PreviewProcess);
  EXPECT_NE(balance->value(), 0);
  EXPECT_LT(std::abs(whiteAfter - 250), std::abs(whiteBefore - 250)) << whiteBefore << " -> " << whiteAfter;

  // On the contrast page an upper-half click places lokKontPosTrackBar: 60 gives 62.
  tabs->setCurrentIndex(1);
  ASSERT_EQ(tabs->tabText(1), QStringLiteral("Kontrast"));
  ui::TMouseTrackBar* position = window->Controls().Binding().Slider("lokKontPosTrackBar");
  window->HistogramPressed(QPoint(xOf(60), h / 4));
  EXPECT_EQ(position->value(), 62);
  renders = d.Renders;
  // A lower-half click on this page changes nothing and starts no render.
  window->HistogramPressed(QPoint(xOf(200), h - 5));
  EXPECT_EQ(position->value(), 62) << "the lower half does nothing there";
  EXPECT_EQ(d.Renders, renders);
}

// "platzsparend anordnen" moves the second control's pages into the first, "lockerer anordnen"
// gives them back; both show "Lichter...", and the choice is kept in the settings.
TEST_F(MainWindowViewTest, SpaceSavingLayoutMovesThePagesAndIsKept) {
  SettingsLocation where{dir / "program", dir / "data"};
  std::filesystem::create_directories(where.ProgramFolder);
  // A settings file in the temporary folder, so that the layout choice can be read back after a
  // restart.
  TSettingsFile file(where);
  auto window = std::make_unique<ui::MainWindow>(&file);
  window->show();
  Settle();
  QTabWidget* first = window->Controls().FirstTabs();
  QTabWidget* second = window->Controls().SecondTabs();
  // Three pages in the first control and four in the second.
  ASSERT_EQ(first->count(), 3);
  ASSERT_EQ(second->count(), 4);
  // A page other than the first is chosen, to show that compacting switches to the first page.
  first->setCurrentIndex(2);
  auto* compact = window->findChild<QToolButton*>(QStringLiteral("PlatzSparenBitBtn1"));
  auto* loose = window->findChild<QToolButton*>(QStringLiteral("PlatzSparenBitBtn2"));
  ASSERT_TRUE(compact && loose);
  EXPECT_TRUE(compact->isVisible());
  EXPECT_FALSE(loose->isVisible());
  compact->click();
  // All 4 pages move into the first control, giving 3 + 4 = 7. The second control is hidden,
  // "Text" ends up last at index 6, and only the "looser" button remains.
  EXPECT_EQ(first->count(), 7);
  EXPECT_FALSE(second->isVisible());
  EXPECT_EQ(first->tabText(first->currentIndex()), QStringLiteral("Lichter..."));
  EXPECT_EQ(first->tabText(6), QStringLiteral("Text"));
  EXPECT_TRUE(loose->isVisible());
  // The window is closed and destroyed before the restart reads the same settings place.
  test::CloseAndWait(*window);
  window.reset();

  TSettingsFile again(where);
  ui::MainWindow restarted(&again);
  restarted.show();
  Settle();
  // The restarted window comes up compact. Its "looser" button gives the pages back, 3 and 4, with
  // "Farben" first in the second control.
  EXPECT_TRUE(restarted.SpaceSaving());
  EXPECT_EQ(restarted.Controls().FirstTabs()->count(), 7);
  restarted.findChild<QToolButton*>(QStringLiteral("PlatzSparenBitBtn2"))->click();
  EXPECT_EQ(restarted.Controls().FirstTabs()->count(), 3);
  EXPECT_EQ(restarted.Controls().SecondTabs()->count(), 4);
  EXPECT_EQ(restarted.Controls().SecondTabs()->tabText(0), QStringLiteral("Farben"));
  EXPECT_TRUE(restarted.Controls().SecondTabs()->isVisible());
}

// The status panels show a camera photograph's size with its aspect tag, the zoom and the camera
// data each in full; a window too narrow for all of them leaves the last ones out instead of
// cutting their texts, and never grows wider for them.
TEST_F(MainWindowViewTest, StatusPanelsFitTheirTextsOrStepAside) {
  // The test runs only where the corpus of sample photographs is present.
  REQUIRE_CORPUS();
  const auto photo = dir / "kamera.jpg";
  // A copy in the temporary folder is opened, not the corpus file itself.
  std::filesystem::copy_file(test::CorpusFile("cam-12mp-xiaomi-daylight-gps.jpg"), photo);
  ui::MainWindow window;
  window.answerQuestion = [](const QString&) { return true; };
  window.resize(1400, 800);
  window.show();
  Settle();
  ASSERT_TRUE(window.OpenPath(QString::fromStdString(photo.string())));
  Settle();
  // The photograph's size and its reduced ratio, 4000:3000 = 4:3.
  EXPECT_TRUE(window.StatusPanelText(1).startsWith(QStringLiteral(" 4000 x 3000 (4:3)  "))) << window.StatusPanelText(1).toStdString();
  EXPECT_EQ(window.StatusPanelText(2), QStringLiteral(" Mi A3 "));
  auto* row = window.findChild<ui::TStatusPanels*>(QStringLiteral("StatusPanels"));
  ASSERT_NE(row, nullptr);
  // A panel fits whole when it is at least as wide as its size hint and its text is strictly
  // narrower than its contents, so nothing is cut off.
  const auto fitsWhole = [&](int i) {
    const QLabel* panel = row->Panel(i);
    return panel->width() >= panel->sizeHint().width() &&
           panel->fontMetrics().horizontalAdvance(panel->text()) < panel->contentsRect().width();
  };
  int shownWide = 0;
  for (int i = 0; i < row->Count(); ++i) {
    // Empty panels are ignored in both passes.
    if (row->Text(i).isEmpty()) continue;
    EXPECT_TRUE(row->Shown(i)) << "wide window, panel " << i;
    EXPECT_TRUE(fitsWhole(i)) << "wide window, panel " << i;
    ++shownWide;
  }
  // The wide window shows at least eight non-empty panels, each whole.
  EXPECT_GE(shownWide, 8);

  // The window is narrowed to 700 pixels, and it must not grow back to make room for the panels.
  window.resize(700, 800);
  Settle();
  EXPECT_LE(window.width(), 700) << "the panels widen the window";
  int shownNarrow = 0;
  bool hidden = false;
  for (int i = 0; i < row->Count(); ++i) {
    if (row->Text(i).isEmpty()) continue;
    // Once a panel is left out, any later panel that is shown fails, so panels are dropped from
    // the end.
    if (!row->Shown(i)) {
      hidden = true;
      continue;
    }
    EXPECT_FALSE(hidden) << "panel " << i << " shown after a left-out one";
    EXPECT_TRUE(fitsWhole(i)) << "narrow window, panel " << i;
    // Every shown panel must end inside the row.
    EXPECT_LE(row->Panel(i)->geometry().right(), row->width()) << "panel " << i;
    ++shownNarrow;
  }
  EXPECT_TRUE(hidden);
  EXPECT_GE(shownNarrow, 2) << "the size and zoom stay";
  // Panel 1, the size and zoom, always stays.
  EXPECT_TRUE(row->Shown(1));
}

// "Gradationsanpassung" shows or hides the gradation panel, carries the gradation pair in its
// caption and is kept in the settings.
TEST_F(MainWindowViewTest, GradationItemShowsThePanelAndIsKept) {
  SettingsLocation where{dir / "program", dir / "data"};
  std::filesystem::create_directories(where.ProgramFolder);
  TSettingsFile file(where);
  auto window = std::make_unique<ui::MainWindow>(&file);
  window->show();
  Settle();
  QAction* item = window->Commands().Action("options.gradation");
  ASSERT_NE(item, nullptr);
  // The item starts enabled and checked, with the panel visible.
  EXPECT_TRUE(item->isEnabled());
  EXPECT_TRUE(item->isChecked());
  EXPECT_TRUE(window->Controls().GradationPanelVisible());
  // The caption carries the gradation pair with German decimal commas.
  EXPECT_EQ(item->text(), QStringLiteral("Gradationsanpassung: 4,1 / 0,5"));
  auto* combo = window->findChild<QComboBox*>(QStringLiteral("GradationComboBox"));
  ASSERT_NE(combo, nullptr);
  // The combo's activated signal is emitted directly with the index of the chosen entry, and the
  // caption follows it.
  emit combo->activated(combo->findText(QStringLiteral("5,8 - 0,0  Nikon D80")));
  EXPECT_EQ(item->text(), QStringLiteral("Gradationsanpassung: 5,8 / 0,0"));
  // Triggering the item toggles it off and hides the panel.
  ASSERT_TRUE(window->Commands().Trigger("options.gradation"));
  EXPECT_FALSE(item->isChecked());
  EXPECT_FALSE(window->Controls().GradationPanelVisible());
  // The window is closed and destroyed, so the restart reads the unchecked state from the same
  // place.
  test::CloseAndWait(*window);
  window.reset();

  TSettingsFile again(where);
  ui::MainWindow restarted(&again);
  restarted.show();
  Settle();
  EXPECT_FALSE(restarted.Commands().Action("options.gradation")->isChecked());
  EXPECT_FALSE(restarted.Controls().GradationPanelVisible());
  // Triggering it again after the restart shows the panel again.
  ASSERT_TRUE(restarted.Commands().Trigger("options.gradation"));
  EXPECT_TRUE(restarted.Controls().GradationPanelVisible());
}

TEST_F(MainWindowViewTest, RestoredGeometryFitsTheScreen) {
  SettingsLocation where{dir / "program", dir / "data"};
  std::filesystem::create_directories(where.ProgramFolder);
  {
    TSettingsFile file(where);
    TSettings settings;
    file.Read(settings);
    // Stored bounds with a negative coordinate and sizes in the thousands.
    settings.Bounds = TWindowBounds{-400, 3000, 3600, 2000};
    file.Write(settings, false, true);
  }
  TSettingsFile file(where);
  ui::MainWindow window(&file);
  // The window is never shown. Its geometry right after construction must already lie within the
  // screen's available area.
  const QRect screen = window.screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(window.geometry())) << window.geometry().width() << "x" << window.geometry().height();
}

}  // namespace
