// The control column under the offscreen platform: every row of the control table moves exactly
// its own key, resets to its reset value, and a whole filter set goes in and out unchanged; what
// the window saves is what the command line renders from the filter file written beside it.
#include "ui/main/ControlColumn.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <map>

#include "../common/CliRun.h"
#include "WindowSave.h"
#include "../common/Corpus.h"
#include "../files/Fixtures.h"
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "engine/AutoTone.h"
#include "filter/FilterFields.h"
#include "filter/FilterSetOps.h"
#include "ui/main/MainWindow.h"
#include "ui/main/MaskDialog.h"
#include "ui/main/MouseTrackBar.h"
#include "ui/main/PickMarker.h"
#include "ui/main/PreviewView.h"
#include "ui/main/SharpenDialog.h"
#include "ui/print/TextEditDialog.h"

namespace {

using namespace kv;
using ui::ControlRow;

// Each test gets its own main window on a freshly written 240 x 160 JPEG, while one QApplication
// serves the whole suite.
class ControlColumnTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  static void TearDownTestSuite() { app_.reset(); }

  void SetUp() override {
    // Red equals x, green is y + 40 and blue is 120, so the source colour at any point is known.
    // For example, (100, 60) is red 100, green 100, blue 120, before JPEG rounding.
    Bitmap picture(240, 160);
    for (int y = 0; y < 160; ++y)
      for (int x = 0; x < 240; ++x)
        picture.SetPixel(x, y, static_cast<uint8_t>(x), static_cast<uint8_t>(y + 40), static_cast<uint8_t>(120));
    test::WriteBytes(dir / "a.jpg", test::JpegOf(picture));
    window = std::make_unique<ui::MainWindow>();
    // Every question the window asks is answered yes without a dialog. No filter file beside the
    // picture is loaded, so each test starts from the plain picture.
    window->answerQuestion = [](const QString&) { return true; };
    window->Document().SaveOptions.LoadFilter = false;
    ASSERT_TRUE(window->OpenPath(QString::fromStdString((dir / "a.jpg").string())));
  }

  ui::TControlColumn& Column() { return window->Controls(); }
  // The filter set as the document would store it. Tests compare the stored text of its fields
  // rather than slider positions.
  TFilterSet Capture() { return window->Document().CaptureFilterSet(); }

  // Linear search of the field table by key. An unknown key throws instead of yielding some other
  // field, which fails the test.
  static const FilterField& Field(const std::string& key) {
    for (const FilterField& f : FilterFields())
      if (key == f.key) return f;
    throw std::runtime_error("no field " + key);
  }
  // The keys whose stored text differs between two sets.
  static std::map<std::string, std::string> Changed(const TFilterSet& before, const TFilterSet& after) {
    std::map<std::string, std::string> changed;
    // For example, moving BlendenTrackBar to 25 from reset controls yields exactly {LastAperture:
    // 25}. Any further key means the move also touched another field.
    for (const FilterField& f : FilterFields())
      if (!FieldsEqual(f, before, after)) changed[f.key] = FieldToText(f, after);
    return changed;
  }
  // Only a press at (2, 2) inside the widget is sent, with no release; the reset checks need the
  // press alone to take effect.
  static void Click(QWidget* w) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
  }
  // Controls without a slider are spin boxes in the binding. setValue emits the value-changed
  // signal, so the binding reacts as it would to a user's move. Both widgets clamp the value to
  // their range.
  void Move(const char* name, int position) {
    ui::TControlBinding& b = Column().Binding();
    if (b.Slider(name)) b.Slider(name)->setValue(position);
    else b.Spin(name)->setValue(position);
  }

  // Finds the tool button by object name anywhere in the column, or returns null when there is
  // none.
  QToolButton* Button(const char* name) { return Column().findChild<QToolButton*>(QString::fromUtf8(name)); }
  // A left click into the picture view at a point of the shown preview.
  void ClickPicture(QPoint point, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The view's press signal is emitted directly, so the point is already in preview coordinates
    // and no real mouse event or widget mapping takes part.
    emit window->View()->picturePressed(Qt::LeftButton, point, modifiers, true);
  }
  // The root mean square of the 5 x 5 pixels of the shown preview around a point.
  std::array<double, 3> ShownAt(QPoint point) {
    // Samples PreviewBitmap, the rendered result. The pipette checks below instead probe
    // OrigBitmap at kStageBlackPoints.
    return window->Document().PreviewProcess.ProbePixel(window->Document().PreviewBitmap, kStageIdentity, point.x(),
                                                         point.y());
  }
  // Opens a corpus photograph; the point at fractions of its preview.
  QPoint OpenCorpus(const char* name, double fx, double fy) {
    std::filesystem::copy_file(test::CorpusFile(name), dir / name);
    EXPECT_TRUE(window->OpenPath(QString::fromStdString((dir / name).string())));
    const Bitmap& shown = window->Document().OrigBitmap;
    // The fractions apply to the opened bitmap's size and are truncated: 0.20 and 0.88 of a 1000 x
    // 750 bitmap give (200, 660).
    return QPoint(static_cast<int>(fx * shown.Width()), static_cast<int>(fy * shown.Height()));
  }

  // "Speichern", then kelvano-cli renders the original with the filter file the window wrote
  // beside it: both pictures agree within the JPEG's rounding.
  void ExpectSavedEqualsCommandLine(const std::string& stem) { test::ExpectSavedEqualsCommandLine(*window, dir, stem); }

  static inline std::unique_ptr<QApplication> app_;
  test::TempDir dir;
  std::unique_ptr<ui::MainWindow> window;
};

// Position to move to, and the stored value each changed key must then hold.
struct Expectation {
  // An empty map means the move must leave every stored field unchanged.
  const char* name;
  int position;
  std::map<std::string, std::string> stored;
};

const std::vector<Expectation>& Expectations() {
  // Several rows store a scaled value. The fill-light, highlight-exposure and mixer sliders store
  // ten times the position, and the vignette strength five times. The mask resolution follows a
  // non-linear scale, and the text size is written into the font string.
  static const std::vector<Expectation> table = {
      {"BlendenTrackBar", 25, {{"LastAperture", "25"}}},
      {"GradationTrackBar", 65, {{"LastGradation", "65"}}},
      {"GradationLichterTrackBar", 8, {{"LastGradLightsDamp", "8"}}},
      {"BalanceTrackBar", -30, {{"LastBalance", "-30"}}},
      {"MittenTrackBar", 150, {{"LastMids", "150"}}},
      // Joined channels: red and blue follow the common black point.
      {"SchwarzGTrackBar", 40, {{"LastBlackG", "40"}, {"LastBlackR", "40"}, {"LastBlackB", "40"}}},
      {"SchwarzRTrackbar", 30, {{"LastBlackR", "30"}}},
      {"SchwarzBTrackBar", 20, {{"LastBlackB", "20"}}},
      {"SchattenTrackBar2", 15, {{"LastFillLight", "150"}}},
      {"LichterTrackBar2", -12, {{"LastLightsExposure", "-120"}}},
      {"SchattenTrackBar", 7, {{"LastFillLight", "70"}}},
      {"SchattenSchwelleTrackBar", 80, {{"LastFillLevel", "80"}}},
      {"MaskeTrackBar", 200, {{"LastFillResolution", "200"}}},
      {"SchattenSaettTrackBar", -40, {{"LastFillSaturation", "-40"}}},
      {"HaloTrackBar", 60, {{"LastFillSuppHalos", "60"}}},
      {"LichterTrackBar", 5, {{"LastLightsExposure", "50"}}},
      {"LichterSchwelleTrackBar", 20, {{"LastLightsLevel", "20"}}},
      {"LichterSaettTrackBar", 35, {{"LastLightsSaturation", "35"}}},
      {"lokKontTrackBar", 30, {{"LastLocalContStrength", "30"}}},
      {"lokKontPosTrackBar", 200, {{"LastLocContPosition", "200"}}},
      {"lokKontBreiteTrackBar", 64, {{"LastLocContWidth", "64"}}},
      {"KontrastAusgleichTrackBar", 10, {{"LastContAdjustment", "10"}}},
      {"KlarheitTrackBar", 45, {{"LastClarityStrength", "45"}}},
      {"spHueEdit", 90, {{"LastSpHue", "90"}}},
      {"spWidthEdit", 120, {{"LastSpWidth", "120"}}},
      {"spTransEdit", -60, {{"LastSpTrans", "-60"}}},
      {"spSaettigungTrackBar", 150, {{"LastSpSat", "150"}}},
      {"spHelligkeitTrackBar", -50, {{"LastSpLight", "-50"}}},
      {"rTrackBar", 35, {{"LastRed", "35"}}},
      {"gTrackBar", -20, {{"LastGreen", "-20"}}},
      {"bTrackBar", 110, {{"LastBlue", "110"}}},
      {"SaettigungTrackBar", 40, {{"LastSaturation", "40"}}},
      {"SatRTrackBar", 150, {{"LastSaturationR", "150"}}},
      {"SatYTrackbar", -50, {{"LastSaturationY", "-50"}}},
      {"SatGTrackbar", 75, {{"LastSaturationG", "75"}}},
      {"SatBTrackbar", -200, {{"LastSaturationB", "-200"}}},
      {"SatOTrackbar", 25, {{"LastSaturationO", "25"}}},
      {"SatG2Trackbar", -120, {{"LastSaturationG2", "-120"}}},
      {"SatSTrackbar", 190, {{"LastSaturationS", "190"}}},
      {"SatMTrackbar", -10, {{"LastSaturationM", "-10"}}},
      {"SWrTrackBar", 120, {{"LastMixRed", "1200"}}},
      {"SWgTrackBar", -30, {{"LastMixGreen", "-300"}}},
      {"SWbTrackBar", 45, {{"LastMixBlue", "450"}}},
      {"SWStaerkeTrackBar", 150, {{"LastMixStrength", "1500"}}},
      {"TonungStaerkeTrackBar", 50, {{"LastToneStrength", "50"}}},
      {"TonungSatSchwTrackbar", 40, {{"LastToneBlackSat", "40"}}},
      {"TonungSatWsTrackbar", 25, {{"LastToneWhiteSat", "25"}}},
      {"RahmenBreite1TrackBar", 150, {{"LastFrameWidth1", "150"}}},
      {"RahmenBreite2TrackBar", 33, {{"LastFrameWidth2", "33"}}},
      {"RahmenBreite3TrackBar", 7, {{"LastFrameWidth3", "7"}}},
      {"RahmenTransp1Trackbar", 60, {{"LastFrameTransp1", "60"}}},
      {"RahmenTransp2Trackbar", 30, {{"LastFrameTransp2", "30"}}},
      {"RahmenTransp3Trackbar", 90, {{"LastFrameTransp3", "90"}}},
      {"TextSizeTrackbar", 55, {{"LastTextFont", "Arial,55,0000,$00FFFF65"}}},
      {"TextOpacTrackbar", 40, {{"LastTextOpac", "40"}}},
      {"TextAngleTrackbar", -30, {{"LastTextAngle", "-30"}}},
      {"TextShadowTrackbar", 50, {{"LastTextShadow", "50"}}},
      {"TextShadowOpacTrackbar", 20, {{"LastTextShOpac", "20"}}},
      {"TextShadowDirTrackbar", 90, {{"LastTextShDir", "90"}}},
      {"TextShadowBlurTrackbar", 12, {{"LastTextShBlur", "12"}}},
      {"SchaerfeTrackBar2", 25, {{"LastSharpStrength", "25"}}},
      {"SchaerfeTrackBar", 40, {{"LastSharpStrength", "40"}}},
      {"SchaerfeRadiusTrackBar", 35, {{"LastSharpRadius", "35"}}},
      {"SchaerfeSchwelleTrackBar", 50, {{"LastSharpThreshold", "50"}}},
      {"GlaettenTrackBar", 6, {{"LastSmoothStrength", "6"}}},
      // The emphasis slider moves nothing while its check box is clear.
      {"VerlaufTonwertTrackbar", 200, {}},
      {"VerlaufSchwelleTrackbar", 25, {{"LastSmoothLimit", "25"}}},
      {"CArTrackBar", -45, {{"LastCARed", "-45"}}},
      {"CAbTrackBar", 30, {{"LastCABlue", "30"}}},
      {"VignTrackBar", -40, {{"LastVignettingStrength", "-200"}}},
      {"VignFormTrackBar", 60, {{"LastVignettingProfile", "60"}}},
      {"NoiseStrengthTrackBar", 70, {{"LastNoiseStrength", "70"}}},
      {"NoiseRadiusTrackbar", 25, {{"LastNoiseRad", "25"}}},
  };
  return table;
}

// Walks the whole control table, so a row added without a case here fails. Each row starts from
// reset controls, so the map of changes holds only what that one move caused.
TEST_F(ControlColumnTest, EveryRowMovesItsKeyAndResets) {
  for (const ControlRow& row : ui::ControlRows()) {
    SCOPED_TRACE(row.name);
    const Expectation* e = nullptr;
    for (const Expectation& candidate : Expectations())
      if (std::string(candidate.name) == row.name) e = &candidate;
    ASSERT_NE(e, nullptr) << "every row of the control table has a case here";
    window->Document().ResetAllControls();
    // The saturation bands reset as the group of the mode that shows them.
    const std::string name = row.name;
    // SaturationMode 2 shows the R, Y, G and B bands, and mode 3 the O, G2, S and M bands.
    // ShowParameters brings the column in line with the changed mode before the move.
    const bool bandA = name == "SatRTrackBar" || name == "SatYTrackbar" || name == "SatGTrackbar" || name == "SatBTrackbar";
    const bool bandB = name == "SatOTrackbar" || name == "SatG2Trackbar" || name == "SatSTrackbar" || name == "SatMTrackbar";
    if (bandA || bandB) {
      window->Document().Params().SaturationMode = bandA ? 2 : 3;
      Column().ShowParameters();
    }
    // The black-and-white strengths act only with a mixer (and a toning) chosen.
    if (row.page == ui::Page::BlackWhite) {
      window->Document().SetBlackWhiteRows(1, 1);
      Column().ShowParameters();
    }
    const TFilterSet before = Capture();
    Move(row.name, e->position);
    EXPECT_EQ(Changed(before, Capture()), e->stored);

    // Reset: a double click on a slider, a click on the value (or the spin edit's caption).
    if (row.labelResets) {
      ui::TControlBinding& b = Column().Binding();
      // Rows without a value label reset through their caption instead. Either press must bring
      // back exactly the set captured before the move.
      Click(b.ValueLabel(row.name) ? static_cast<QWidget*>(b.ValueLabel(row.name)) : b.Caption(row.name));
      EXPECT_EQ(Changed(before, Capture()), (std::map<std::string, std::string>{})) << "label click resets";
      if (ui::TMouseTrackBar* slider = b.Slider(row.name)) {
        Move(row.name, e->position);
        // The slider is moved away again first, so the double click has something to undo.
        emit slider->doubleClicked();
        EXPECT_EQ(Changed(before, Capture()), (std::map<std::string, std::string>{})) << "double click resets";
      }
    }
  }
}

// The mask resolution scale is not linear: position 78 stores 20, while the two ends store their
// own positions, 5 and 200.
TEST_F(ControlColumnTest, MaskResolutionSliderEndsAndTheValueTwenty) {
  EXPECT_EQ(ui::PositionOf(*ui::FindControlRow("MaskeTrackBar"), 20), 78);
  for (auto [position, stored] : {std::pair{5, "5"}, std::pair{200, "200"}, std::pair{78, "20"}}) {
    Move("MaskeTrackBar", position);
    EXPECT_EQ(FieldToText(Field("LastFillResolution"), Capture()), stored);
  }
}

TEST_F(ControlColumnTest, PageAndDialogSlidersShareTheirField) {
  Move("SchattenTrackBar", 12);
  EXPECT_EQ(Column().Binding().Position("SchattenTrackBar2"), 12);
  Move("SchaerfeTrackBar2", 30);
  EXPECT_EQ(Column().Binding().Position("SchaerfeTrackBar"), 30);
  // The label under the dialog's slider reads 300% at position 30, ten percent per step.
  EXPECT_EQ(Column().Binding().ValueLabel("SchaerfeTrackBar")->text(), QStringLiteral("300%"));
}

// Switching "RGB" off must take the common level at once: the preview may not keep a red level
// that the hidden slider no longer shows.
TEST_F(ControlColumnTest, JoiningTheBlackChannelsTakesEffectAtOnceWithARender) {
  // While the RGB button is checked, the three black sliders are apart, and the red level is set
  // and released. Unchecking must then set BlackR to the common level, 0 here, with exactly one
  // render, and hide the red slider.
  auto* rgb = Column().findChild<QToolButton*>(QStringLiteral("RGBSchwarzSpdBtn"));
  ASSERT_NE(rgb, nullptr);
  rgb->click();
  ASSERT_TRUE(rgb->isChecked());
  Move("SchwarzRTrackbar", 30);
  emit Column().Binding().Slider("SchwarzRTrackbar")->released();
  const int renders = window->Document().Renders;
  rgb->click();
  EXPECT_FALSE(rgb->isChecked());
  EXPECT_EQ(window->Document().Params().BlackR, 0);
  EXPECT_EQ(window->Document().Renders, renders + 1);
  EXPECT_TRUE(Column().Binding().Slider("SchwarzRTrackbar")->isHidden());
}

TEST_F(ControlColumnTest, SaturationResetFollowsTheMode) {
  // Element 0 is the overall saturation, 1 to 4 are the mode-2 bands and 5 to 8 the mode-3 bands.
  // A double click on a mode-2 band must reset only 1 to 4 to 1.0.
  window->Document().Params().Saturation = {1.3, 1.5, 1.5, 1.5, 1.5, 0.5, 0.5, 0.5, 0.5};
  window->Document().Params().SaturationMode = 2;
  Column().ShowParameters();
  emit Column().Binding().Slider("SatGTrackbar")->doubleClicked();
  const auto& s = window->Document().Params().Saturation;
  EXPECT_EQ(s[0], 1.3);
  for (size_t i = 1; i <= 4; ++i) EXPECT_EQ(s[i], 1.0);
  for (size_t i = 5; i <= 8; ++i) EXPECT_EQ(s[i], 0.5);
  EXPECT_TRUE(Column().Binding().Slider("SaettigungTrackBar")->isHidden());
}

TEST_F(ControlColumnTest, SmoothingEmphasisCheckBoxSwitchesTheSlider) {
  // The check box switches the emphasis on at 127. A double click on the slider sets -1 and clears
  // the box again.
  auto* box = Column().SharpenDialog()->findChild<QCheckBox*>();
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(Column().Binding().Slider("VerlaufTonwertTrackbar")->isEnabled());
  box->click();
  EXPECT_EQ(window->Document().Params().SmoothEmphasis, 127);
  Move("VerlaufTonwertTrackbar", 200);
  EXPECT_EQ(window->Document().Params().SmoothEmphasis, 200);
  emit Column().Binding().Slider("VerlaufTonwertTrackbar")->doubleClicked();
  EXPECT_EQ(window->Document().Params().SmoothEmphasis, -1);
  EXPECT_FALSE(box->isChecked());
}

// A filter set with every field away from neutral goes into the controls and comes out equal.
TEST_F(ControlColumnTest, ApplyThenCaptureGivesTheSameSet) {
  // Every field is set away from its default and marked present, so ApplyFilterSet takes all of
  // them at full strength. Changed then lists any field that was lost or rounded on its way
  // through the controls.
  TFilterSet s = DefaultFilterSet();
  s.Aperture = 12; s.Saturation = 20; s.SaturationR = 30; s.SaturationY = -40; s.SaturationG = 50;
  s.SaturationB = -60; s.SaturationO = 70; s.SaturationG2 = -80; s.SaturationS = 90; s.SaturationM = -100;
  s.Gradation = 52; s.GradLightsDamp = 3; s.BlackG = 10; s.BlackR = 14; s.BlackB = 6;
  s.Red = 12; s.Green = -7; s.Blue = 33; s.Mids = 140; s.Balance = -20; s.Threshold = 180;
  s.LocalContStrength = 12; s.LocContWidth = 40; s.LocContPosition = 90; s.ContAdjustment = 9;
  s.Tonecontrol = true; s.YCbCr = true; s.SpInvert = true;
  s.SpHue = 45; s.SpSat = 130; s.SpLight = 80; s.SpWidth = 50; s.SpTrans = -20;
  s.FillLight = 120; s.FillLevel = 60; s.FillSaturation = 25; s.FillResolution = 40; s.FillMM = 2; s.FillSuppHalos = 45;
  s.LightsExposure = -80; s.LightsLevel = 40; s.LightsSaturation = -15;
  s.SharpStrength = 15; s.SharpRadius = 20; s.SharpThreshold = 12;
  s.SmoothStrength = 3; s.SmoothLimit = 8; s.SmoothEmphasis = 100;
  s.MixIndex = 1; s.MixRed = 500; s.MixGreen = 300; s.MixBlue = 200; s.MixStrength = 800;
  s.ToneIndex = 1; s.ToneStrength = 70; s.ToneBlackHue = 30; s.ToneWhiteHue = 200; s.ToneBlackSat = 20; s.ToneWhiteSat = 5;
  s.VignettingStrength = -100; s.VignettingProfile = 30; s.ClarityStrength = 35;
  s.VignettingVert = true; s.VignettingInvert = true; s.VignettingDislocated = true;
  s.VertFilterY1 = 10; s.VertFilterY2 = 40; s.VertFilterY3 = 90;
  s.VignettingCenterNewX = 30; s.VignettingCenterNewY = 60; s.SaturationMode = 3;
  s.CARed = 12; s.CABlue = -6;
  s.FrameColor1 = 0x102030; s.FrameColor2 = 0x405060; s.FrameColor3 = 0x708090;
  s.FrameWidth1 = 20; s.FrameWidth2 = 30; s.FrameWidth3 = 40; s.FramePosition = 1;
  s.FrameTransp1 = 10; s.FrameTransp2 = 20; s.FrameTransp3 = 30;
  s.FrameChecked = true; s.FrameOptions = 2; s.FrameExtendRatio = 1.5f;
  s.NoiseStrength = 20; s.NoiseRad = 12;
  s.TextChecked = true; s.TextOpac = 80; s.TextAngle = 10; s.TextFont = "Arial,30,1000,$00112233";
  s.TextString = "Hallo"; s.TextAlign = 2; s.TextShadow = 20; s.TextShOpac = 50; s.TextShBlur = 10; s.TextShDir = 45;
  s.TextPosX = 20; s.TextPosY = 30; s.TextPosFrameX = 40; s.TextPosFrameY = 60; s.TextAnkor = 6;
  s.Watermark = "";
  MarkAllPresent(s);
  window->Document().ApplyFilterSet(s, true, 1.0f);
  const TFilterSet captured = Capture();
  EXPECT_EQ(Changed(s, captured), (std::map<std::string, std::string>{}));
  // The controls show it.
  EXPECT_EQ(Column().Binding().Position("SatG2Trackbar"), -80);
  EXPECT_FALSE(Column().Binding().Slider("SatG2Trackbar")->isHidden());
  EXPECT_EQ(Column().findChild<QComboBox*>(QStringLiteral("FilterSWComboBox"))->currentIndex(), 1);
  EXPECT_EQ(Column().findChild<QComboBox*>(QStringLiteral("MaskModeComboBox"))->currentIndex(), 2);
}

// A preset row's weights are finer than the sliders: loading it must not round them, or the
// window would render something else than the command line.
TEST_F(ControlColumnTest, PresetMixerAndToningKeepTheirTableValues) {
  TFilterSet s = DefaultFilterSet();
  s.MixIndex = 2;  // "Neutral" 0.299 / 0.587 / 0.114
  s.ToneIndex = 2; // "Originalfarbe", black saturation -1
  MarkAllPresent(s);
  window->Document().ApplyFilterSet(s, true, 1.0f);
  EXPECT_FLOAT_EQ(window->Document().Params().MixRed, 0.299f);
  EXPECT_FLOAT_EQ(window->Document().Params().ToneBlackSat, -1.0f);
}

TEST_F(ControlColumnTest, PresetAtHalfStrengthMovesBlendedSlidersHalfway) {
  // Only the five flagged fields are present. At strength 0.5 the blended fields move halfway:
  // aperture 20 gives 10 and red 40 gives 20, while the hue is taken whole.
  TFilterSet preset;
  preset.Aperture = 20;
  preset.Red = 40;
  preset.SpHue = 90;
  preset.Gradation = 70;  // a preset never changes the gradation
  preset.MixIndex = 3;    // "Rot": a partial set keeps the mixer entry
  for (int flag : {ffAperture, ffRed, ffSpHue, ffGradation, ffMixIndex}) preset.Present[static_cast<size_t>(flag)] = true;
  window->Document().ApplyFilterSet(preset, false, 0.5f);
  EXPECT_EQ(Column().Binding().Position("BlendenTrackBar"), 10);
  EXPECT_EQ(Column().Binding().Position("rTrackBar"), 20);
  EXPECT_EQ(Column().Binding().Position("spHueEdit"), 90) << "taken in full";
  // Position 41 and mixer entry 0 are what the controls held before the preset was applied.
  EXPECT_EQ(Column().Binding().Position("GradationTrackBar"), 41);
  EXPECT_EQ(Column().findChild<QComboBox*>(QStringLiteral("FilterSWComboBox"))->currentIndex(), 0);

  // The preset strength slider applies it again at its own strength.
  window->Document().FilterState = fsPreset;
  // With the preset registered, strength position 5 stands for 25 %, five percent per step:
  // aperture 20 gives 5 and red 40 gives 10.
  Column().SetPreset(preset);
  auto* strength = Column().findChild<ui::TMouseTrackBar*>(QStringLiteral("FilterStaerkeTrackBar"));
  ASSERT_NE(strength, nullptr);
  strength->setValue(5);  // 25 %
  EXPECT_EQ(Column().Binding().Position("BlendenTrackBar"), 5);
  EXPECT_EQ(Column().Binding().Position("rTrackBar"), 10);
}

TEST_F(ControlColumnTest, ShiftChainsColourAndSaturation) {
  // pressedWith(true) stands for a press with Shift held and starts chain 2 for the colour
  // sliders. After shiftReleased, a move drives no other slider.
  ui::TControlBinding& b = Column().Binding();
  // From 0/0/0 red drives blue the opposite way and green hardly.
  emit b.Slider("rTrackBar")->pressedWith(true);
  EXPECT_EQ(Column().ActiveChain(), 2);
  Move("rTrackBar", 20);
  EXPECT_EQ(b.Position("bTrackBar"), -20);
  EXPECT_EQ(b.Position("gTrackBar"), 0);
  emit b.Slider("rTrackBar")->shiftReleased();
  EXPECT_EQ(Column().ActiveChain(), 0);
  Move("rTrackBar", 50);
  EXPECT_EQ(b.Position("bTrackBar"), -20) << "no chain after Shift was released";

  window->Document().Params().SaturationMode = 2;
  Column().ShowParameters();
  // In band mode 2, a chained move of the red band takes the yellow band to the same 30, while
  // green and blue stay at 100.
  emit b.Slider("SatRTrackBar")->pressedWith(true);
  Move("SatRTrackBar", 30);
  EXPECT_EQ(b.Position("SatYTrackbar"), 30);
  EXPECT_EQ(b.Position("SatGTrackbar"), 100);
  EXPECT_EQ(b.Position("SatBTrackbar"), 100);
}

TEST_F(ControlColumnTest, ExposureDrivesHighlightCompressionInItsChain) {
  ui::TControlBinding& b = Column().Binding();
  emit b.Slider("BlendenTrackBar")->pressedWith(true);
  Move("BlendenTrackBar", 10);  // one stop: a = 2, b = -0.7
  EXPECT_EQ(b.Position("BalanceTrackBar"), -35);
}

TEST_F(ControlColumnTest, GradationCameraItemSetsBothPositions) {
  int gradation = 0, damping = 0;
  // The item's text carries gradation and damping with a decimal comma. 6,5 becomes position 65
  // and 0,4 position 4, one tenth per step.
  ASSERT_TRUE(ui::GradationPresetPositions(QStringLiteral("6,5 - 0,4  Panasonic DMC L1"), gradation, damping));
  EXPECT_EQ(gradation, 65);
  EXPECT_EQ(damping, 4);
  auto* combo = Column().findChild<QComboBox*>(QStringLiteral("GradationComboBox"));
  const int index = combo->findText(QStringLiteral("6,5 - 0,4  Panasonic DMC L1"));
  ASSERT_GE(index, 0);
  emit combo->activated(index);
  EXPECT_EQ(Column().Binding().Position("GradationTrackBar"), 65);
  EXPECT_EQ(Column().Binding().Position("GradationLichterTrackBar"), 4);
  EXPECT_EQ(Column().GradationMenuCaption(), QStringLiteral("Gradationsanpassung: 6,5 / 0,4"));
}

TEST_F(ControlColumnTest, ControlsWaitForAPicture) {
  // A window with no picture opened keeps the first tabs disabled, while the fixture's window,
  // which has a picture, enables them.
  ui::MainWindow empty;
  EXPECT_FALSE(empty.Controls().FirstTabs()->isEnabled());
  EXPECT_TRUE(Column().FirstTabs()->isEnabled());
}

TEST_F(ControlColumnTest, VignetteCentrePipetteOnlyWhereACentreMatters) {
  // The centre pipette shows for a negative vignette strength. A positive strength hides it and
  // clears the moved centre.
  auto* centre = Column().findChild<QToolButton*>(QStringLiteral("VignMitteSpdBtn"));
  ASSERT_NE(centre, nullptr);
  EXPECT_TRUE(centre->isHidden());
  Move("VignTrackBar", -20);
  EXPECT_FALSE(centre->isHidden());
  window->Document().Params().VignettingDislocated = true;
  Move("VignTrackBar", 10);
  EXPECT_TRUE(centre->isHidden());
  EXPECT_FALSE(window->Document().Params().VignettingDislocated);
}

TEST_F(ControlColumnTest, AutomaticToneCyclesAndRestores) {
  // Each click steps the caption from A to A1, then A2, then back to A. The last step restores the
  // exposure that was set before the first proposal.
  Move("BlendenTrackBar", 3);
  const double exposure = window->Document().Params().Aperture;
  Column().AutoToneClicked();
  EXPECT_EQ(Column().AutoToneCaption(), QStringLiteral("A1"));
  Column().AutoToneClicked();
  EXPECT_EQ(Column().AutoToneCaption(), QStringLiteral("A2"));
  Column().AutoToneClicked();
  EXPECT_EQ(Column().AutoToneCaption(), QStringLiteral("A"));
  EXPECT_DOUBLE_EQ(window->Document().Params().Aperture, exposure) << "level 0 restores what was set";
}

// A reset or a loaded set ends the cycle: the next click proposes again instead of bringing back
// values from before the reset.
TEST_F(ControlColumnTest, ResetStartsTheAutomaticToneAgain) {
  // After ResetAllControls the caption is A again, and the next click proposes level 1 afresh.
  Move("BlendenTrackBar", 3);
  Column().AutoToneClicked();
  Column().AutoToneClicked();
  ASSERT_EQ(Column().AutoToneCaption(), QStringLiteral("A2"));
  window->Document().ResetAllControls();
  EXPECT_EQ(Column().AutoToneCaption(), QStringLiteral("A"));
  Column().AutoToneClicked();
  EXPECT_EQ(Column().AutoToneCaption(), QStringLiteral("A1"));
}

TEST_F(ControlColumnTest, HoldButtonSwitchesItsGroupOffOnlyWhileHeld) {
  // Position 40 is red 0.4. Pressing kvHold8 zeroes red while it is held, and releasing brings 0.4
  // back.
  Move("rTrackBar", 40);
  auto* hold = Column().findChild<QToolButton*>(QStringLiteral("kvHold8"));
  ASSERT_NE(hold, nullptr);
  emit hold->pressed();
  EXPECT_EQ(window->Document().Params().Red, 0.0f);
  emit hold->released();
  EXPECT_FLOAT_EQ(window->Document().Params().Red, 0.4f);
}

// What the window saves equals what kelvano-cli renders from the picture and the filter file the
// window wrote beside it.
TEST_F(ControlColumnTest, SavedPictureEqualsCommandLineRenderOfItsFilterFile) {
  // Fifteen moves over several pages, with the frame switched on through the parameters.
  // ShowParameters brings the controls in line before the saved picture is compared with the
  // command line's render.
  REQUIRE_CORPUS();
  std::filesystem::copy_file(test::CorpusFile("exif-nikon-d2h-thumb.jpg"), dir / "photo.jpg");
  ASSERT_TRUE(window->OpenPath(QString::fromStdString((dir / "photo.jpg").string())));
  const std::pair<const char*, int> moves[] = {
      {"BlendenTrackBar", 6},     {"MittenTrackBar", 140},   {"rTrackBar", 12},         {"bTrackBar", -8},
      {"SaettigungTrackBar", 25}, {"lokKontTrackBar", 20},   {"KlarheitTrackBar", 30},  {"SchattenTrackBar2", 8},
      {"spWidthEdit", 60},        {"spSaettigungTrackBar", 140}, {"VignTrackBar", -20}, {"SchaerfeTrackBar2", 10},
      {"GlaettenTrackBar", 2},    {"CArTrackBar", 5},        {"RahmenBreite2TrackBar", 40}};
  for (auto [name, position] : moves) Move(name, position);
  window->Document().Params().FrameChecked = true;
  Column().ShowParameters();
  ExpectSavedEqualsCommandLine("photo");
}

// --- Pipettes -------------------------------------------------------------------------------------

TEST_F(ControlColumnTest, GreyPipetteClickedInThePictureSetsTheColourSlidersAndLeavesItsMarker) {
  // The expected slider positions come from the original probed at kStageBlackPoints and passed to
  // NeutralBalance with the current gradation, times 100 and rounded.
  const QPoint point(60, 50);
  TProcess& engine = window->Document().PreviewProcess;
  const auto sample = engine.ProbePixel(window->Document().OrigBitmap, kStageBlackPoints, point.x(), point.y());
  const auto correction = NeutralBalance(engine.Params().Grad, sample[0], sample[1], sample[2]);
  Button("GraupunktSpdBtn")->click();
  ASSERT_EQ(Column().PickMode(), ui::pmGreyPoint);
  const int renders = window->Document().Renders;
  ClickPicture(point);
  EXPECT_EQ(Column().PickMode(), ui::pmNone) << "one pick ends the mode";
  EXPECT_FALSE(Button("GraupunktSpdBtn")->isChecked());
  const char* sliders[3] = {"rTrackBar", "gTrackBar", "bTrackBar"};
  for (size_t c = 0; c < 3; ++c)
    EXPECT_EQ(Column().Binding().Position(sliders[c]), std::lrint(correction[c] * 100)) << sliders[c];
  // The source at (60, 50) is red 60, green 90 and blue 120, so red and blue need different
  // corrections.
  EXPECT_NE(Column().Binding().Position("rTrackBar"), Column().Binding().Position("bTrackBar"));
  EXPECT_EQ(window->Document().Renders, renders + 1);
  // PickMarkerCentre gives (-1, -1) when no marker is drawn.
  EXPECT_NE(ui::PickMarkerCentre(window->View()->Picture()), QPoint(-1, -1));

  // Without an armed pipette a click takes nothing.
  ClickPicture(QPoint(200, 20));
  // No pipette is armed for the click at (200, 20), so red keeps the value from the pick.
  EXPECT_EQ(Column().Binding().Position("rTrackBar"), std::lrint(correction[0] * 100));
}

TEST_F(ControlColumnTest, PickWithCtrlHeldLeavesNoMarker) {
  Button("HauttonSpdBtn")->click();
  ClickPicture(QPoint(100, 100), Qt::ControlModifier);
  EXPECT_EQ(Column().PickMode(), ui::pmNone);
  EXPECT_EQ(ui::PickMarkerCentre(window->View()->Picture()), QPoint(-1, -1));
  const TProcessParams& p = window->Document().Params();
  // The tolerance of 0.021 allows about two slider steps of 0.01 in the sum.
  EXPECT_NEAR(p.Red + p.Green + p.Blue, 0.0, 0.021) << "the skin tone changes the colour, not the brightness";
}

TEST_F(ControlColumnTest, EscEndsThePipetteAndAShortCtrlTapArmsTheLastOneAgain) {
  window->show();
  QApplication::processEvents();
  // Keys go to the focus widget when it belongs to this window, otherwise to the window itself, so
  // the window's key handling receives them.
  auto key = [&](Qt::Key k) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == window.get() ? focus : window.get(), k);
  };
  Button("SchwarzSpdBtn")->click();
  key(Qt::Key_Escape);
  EXPECT_EQ(Column().PickMode(), ui::pmNone);
  // A Ctrl tap with no pipette armed arms the last one used, the black point, and checks its
  // button.
  key(Qt::Key_Control);
  EXPECT_EQ(Column().PickMode(), ui::pmBlackPoint);
  EXPECT_TRUE(Button("SchwarzSpdBtn")->isChecked());
  key(Qt::Key_Control);  // releasing Ctrl ends an armed pipette
  EXPECT_EQ(Column().PickMode(), ui::pmNone);
  // A tab change ends it too.
  Button("SchwarzSpdBtn")->click();
  // Switching the first tab widget to another page ends the armed pipette.
  Column().FirstTabs()->setCurrentIndex(1);
  EXPECT_EQ(Column().PickMode(), ui::pmNone);
  // The centre pipette comes back only while a centre matters.
  Move("VignTrackBar", -20);
  Button("VignMitteSpdBtn")->click();
  Column().EndPick();
  Move("VignTrackBar", 10);
  // The centre pipette was the last one used, but with a positive strength re-arming it is
  // refused.
  Column().RearmLastPick();
  EXPECT_EQ(Column().PickMode(), ui::pmNone);
}

TEST_F(ControlColumnTest, BlackPipetteMakesTheClickedSpotBlack) {
  const QPoint point(30, 10);  // a dark corner: red 30, green 50, blue 120
  Button("SchwarzSpdBtn")->click();
  ClickPicture(point);
  const TProcessParams& p = window->Document().Params();
  EXPECT_EQ(p.BlackR, p.BlackG);
  EXPECT_EQ(p.BlackB, p.BlackG);
  EXPECT_GT(p.BlackG, 0);
  const auto s = window->Document().PreviewProcess.ProbePixel(window->Document().OrigBitmap, kStageBlackPoints,
                                                              point.x(), point.y());
  // After the pick the three black points are equal and positive, and the clicked spot probed at
  // the black-point stage averages at most 4 of 255.
  EXPECT_LE((s[0] + s[1] + s[2]) / 3, 4.0);
  EXPECT_EQ(p.VignettingStrength, 0.0f);
}

TEST_F(ControlColumnTest, PipetteClicksOnAFrameAroundThePictureSampleThePicture) {
  // A frame of 10 % around the 240 x 160 picture moves it by 24 pixels in the preview.
  window->Document().Params().FrameChecked = true;
  // Index 1 is the middle frame. 10 % of the longer side 240 is 24 pixels on each side, so the
  // preview grows from 240 to 288.
  window->Document().Params().FrameWidth = {0, 0.1f, 0};
  Column().ShowParameters();
  window->Document().ParameterChanged();
  window->Document().ControlReleased();
  ASSERT_EQ(window->Document().PreviewBitmap.Width(), 288);
  Button("RahmenSpdBtn1")->click();
  // The click lies 24 pixels into both axes, so it lands on the picture's pixel (100, 60), not on
  // the frame.
  ClickPicture(QPoint(24 + 100, 24 + 60));
  // The picture's pixel (100, 60) is red 100, green 100, blue 120 (JPEG within a few levels).
  const TColor c = window->Document().Params().FrameColor[0];
  // The checks read the colour as red in its lowest byte, then green, then blue.
  EXPECT_NEAR(static_cast<int>(c & 0xFF), 100, 4);
  EXPECT_NEAR(static_cast<int>((c >> 8) & 0xFF), 100, 4);
  EXPECT_NEAR(static_cast<int>((c >> 16) & 0xFF), 120, 4);
}

// The text position: percentages of the longer side from the edge or the middle the anchor
// names; the free anchor takes parts of width and height; "symm." adds 9 to the anchor.
TEST_F(ControlColumnTest, TextPositionPipetteMeasuresFromTheAnchor) {
  struct Case {
    int anchor;
    QPoint click;
    bool symmetric;
    int frameX, frameY, posX, posY, stored;
  };
  // Frame values are percent of the longer side, 240. Anchor 0 at (24, 16): 24 / 240 = 10 and 16 /
  // 240 = 6.7, stored as 7. Anchor 8 measures from the right and bottom: 240 - 216 = 24 and 160 -
  // 144 = 16. Anchor 1: (150 - 120) / 240 = 12.5, stored as 12. Anchor 4 is free: 120 / 240 = 50 %
  // and 40 / 160 = 25 %. Anchor 2 with symm. is stored as 11.
  const Case cases[] = {
      {0, {24, 16}, false, 10, 7, -1, -1, 0},    {8, {216, 144}, false, 10, 7, -1, -1, 8},
      {1, {150, 16}, false, 12, 7, -1, -1, 1},   {3, {48, 110}, false, 20, 12, -1, -1, 3},
      {4, {120, 40}, false, 50, 50, 50, 25, 4},  {2, {228, 8}, true, 5, 3, -1, -1, 11},
  };
  for (const Case& c : cases) {
    TProcessParams& p = window->Document().Params();
    p.TextAnkor = static_cast<uint16_t>(c.anchor);
    p.TextPosX = p.TextPosY = -1;
    Column().ShowParameters();
    Button("TextPosSpdBtn")->click();
    // The symm. box is found by its text and set in every case, since its state carries over from
    // the case before.
    for (QCheckBox* box : Column().findChildren<QCheckBox*>())
      if (box->text() == QStringLiteral("symm.")) box->setChecked(c.symmetric);
    ClickPicture(c.click);
    EXPECT_EQ(p.TextPosFrameX, c.frameX) << c.anchor;
    EXPECT_EQ(p.TextPosFrameY, c.frameY) << c.anchor;
    EXPECT_EQ(p.TextPosX, c.posX) << c.anchor;
    EXPECT_EQ(p.TextPosY, c.posY) << c.anchor;
    EXPECT_EQ(p.TextAnkor, c.stored) << c.anchor;
  }
}

TEST_F(ControlColumnTest, VignetteCentrePipetteMovesTheCentreOrTheGradient) {
  // The centre is stored as fractions of the picture: (60, 120) on 240 x 160 gives 0.25 and 0.75.
  Move("VignTrackBar", -20);
  Button("VignMitteSpdBtn")->click();
  ClickPicture(QPoint(60, 120));
  const TProcessParams& p = window->Document().Params();
  EXPECT_TRUE(p.VignettingDislocated);
  EXPECT_FLOAT_EQ(p.VignettingCenterNewX, 0.25f);
  EXPECT_FLOAT_EQ(p.VignettingCenterNewY, 0.75f);
  // With the vertical gradient, the same pipette moves the gradient's middle instead: y 40 of 160
  // gives 0.25, with the ends at 0 and 1.
  window->Document().Params().VignettingVert = true;
  Button("VignMitteSpdBtn")->click();
  ClickPicture(QPoint(60, 40));
  EXPECT_FLOAT_EQ(p.VertFilterY1, 0.0f);
  EXPECT_FLOAT_EQ(p.VertFilterY2, 0.25f);
  EXPECT_FLOAT_EQ(p.VertFilterY3, 1.0f);
}

// The done-when check on photographs: warm porcelain under lamp light becomes neutral grey, and a
// face lit by street lamps becomes the standard skin tone.
TEST_F(ControlColumnTest, PickersMakeAGreyCardNeutralAndAFaceAStandardSkinTone) {
  REQUIRE_CORPUS();
  {
    const QPoint bowl = OpenCorpus("cam-12mp-xiaomi-indoor-gps.jpg", 0.20, 0.88);
    const auto before = ShownAt(bowl);
    // The pick must take a clearly warm spot, with red above blue by more than 40, to within 3
    // levels of neutral.
    ASSERT_GT(before[0] - before[2], 40) << "the white bowl is warm before the pick";
    Button("GraupunktSpdBtn")->click();
    ClickPicture(bowl);
    const auto after = ShownAt(bowl);
    EXPECT_NEAR(after[0], after[1], 3.0);
    EXPECT_NEAR(after[2], after[1], 3.0);
  }
  {
    const QPoint face = OpenCorpus("cam-13mp-meizu-portrait-night.jpg", 0.526, 0.30);
    const Gradation& grad = window->Document().Params().Grad;
    const auto before = ShownAt(face);
    // SkinBalance measures the correction the face still needs. Before the pick its third
    // component exceeds 0.1; after it every component must be within 0.03 of zero.
    const auto off = SkinBalance(grad, before[0], before[1], before[2]);
    ASSERT_GT(std::abs(off[2]), 0.1) << "the face is far from the standard skin tone before the pick";
    Button("HauttonSpdBtn")->click();
    ClickPicture(face);
    // Measured again on the result, the face needs no more correction: it has the standard tone.
    const auto after = ShownAt(face);
    const auto rest = SkinBalance(grad, after[0], after[1], after[2]);
    for (double r : rest) EXPECT_NEAR(r, 0.0, 0.03);
  }
}

// --- Hold buttons ----------------------------------------------------------------------------------

TEST_F(ControlColumnTest, HoldButtonRendersOnceThenOnlyExchangesTheTwoPreviews) {
  // Red 40 is rendered first, so the normal preview is the one after this release.
  Move("rTrackBar", 40);
  window->Document().ControlReleased();
  const Bitmap normal = window->Document().PreviewBitmap;
  auto* hold = Button("kvHold8");
  const int renders = window->Document().Renders;
  // The first press renders once without the group and keeps that preview in the cache for button
  // 8.
  emit hold->pressed();
  EXPECT_EQ(window->Document().Renders, renders + 1);
  EXPECT_TRUE(Column().OffCacheValid(8));
  const Bitmap off = window->Document().PreviewBitmap;
  EXPECT_FALSE(off == normal);
  // Releasing restores the kept normal preview without a render. The second press shows the cached
  // preview, again without a render, while the live parameters keep red 0.4.
  emit hold->released();
  EXPECT_EQ(window->Document().Renders, renders + 1) << "releasing shows the kept preview";
  EXPECT_TRUE(window->Document().PreviewBitmap == normal);
  EXPECT_FLOAT_EQ(window->Document().Params().Red, 0.4f);
  emit hold->pressed();
  EXPECT_TRUE(window->Document().PreviewBitmap == off);
  EXPECT_FLOAT_EQ(window->Document().Params().Red, 0.4f) << "the live values stay while the cached preview shows";
  emit hold->released();
  EXPECT_EQ(window->Document().Renders, renders + 1);
  EXPECT_EQ(window->View()->Image().width(), normal.Width());
  // Another button's preview is not cached; any render clears the cache.
  EXPECT_FALSE(Column().OffCacheValid(4));
  // A new value followed by its render must clear the cache for button 8.
  Move("rTrackBar", 20);
  window->Document().ControlReleased();
  EXPECT_FALSE(Column().OffCacheValid(8));
}

// --- Standard values -------------------------------------------------------------------------------

TEST_F(ControlColumnTest, ResetsGoToTheUserStandardValues) {
  // The user's standard values replace the built-in reset values. Radius 2.5 shows as position 25,
  // middle frame width 0.05 as 50 and font size 40 as 40. Gradation 5.0 is stored as 50 and the
  // first frame's 0.01 as 10.
  TStandardSet& standard = window->Settings().Standard;
  standard.SharpRadius = 2.5f;
  standard.FrameWidth = {0.01f, 0.05f, 0.0f};
  standard.TextFont = "Arial,40,0000,$00123456";
  standard.Gradation = 5.0f;
  const TFilterSet zero = DefaultFilterSet();
  Move("SchaerfeRadiusTrackBar", 60);
  Column().Binding().Reset("SchaerfeRadiusTrackBar");
  EXPECT_EQ(Column().Binding().Position("SchaerfeRadiusTrackBar"), 25);
  Column().Binding().Reset("RahmenBreite2TrackBar");
  EXPECT_EQ(Column().Binding().Position("RahmenBreite2TrackBar"), 50);
  Column().Binding().Reset("TextSizeTrackbar");
  EXPECT_EQ(Column().Binding().Position("TextSizeTrackbar"), 40);
  // "Unscharfmaske" brings radius and threshold back together.
  standard.SharpThreshold = 12;
  Move("SchaerfeRadiusTrackBar", 60);
  Move("SchaerfeSchwelleTrackBar", 40);
  // A press on the Unscharfmaske caption resets radius and threshold together, to the standard 25
  // and 12.
  for (QLabel* label : Column().SharpenDialog()->findChildren<QLabel*>())
    if (label->text() == QStringLiteral("Unscharfmaske")) Click(label);
  EXPECT_EQ(Column().Binding().Position("SchaerfeRadiusTrackBar"), 25);
  EXPECT_EQ(Column().Binding().Position("SchaerfeSchwelleTrackBar"), 12);
  Move("GradationTrackBar", 70);
  window->Document().ResetAllControls();
  const TFilterSet reset = Capture();
  EXPECT_EQ(reset.Gradation, 50);
  EXPECT_EQ(reset.SharpRadius, 25);
  EXPECT_EQ(reset.FrameWidth1, 10);
  EXPECT_EQ(reset.TextFont, "Arial,40,0000,$00123456");
  // The standard values leave DefaultFilterSet untouched: it still equals the copy taken before
  // any reset.
  EXPECT_TRUE(FilterSetsEqual(DefaultFilterSet(), zero)) << "the zero point of strengths stays the built-in one";
}

TEST_F(ControlColumnTest, AlsVorgabeStoresTheFrameAndTheCaptionButNotTheText) {
  // Frame position 30 is stored as width 0.03 and the text opacity as 60, but the text itself is
  // not stored. A reset therefore brings back 30 and 60 with an empty text.
  Move("RahmenBreite1TrackBar", 30);
  window->Document().Params().TextString = "nicht speichern";
  window->Document().Params().TextOpac = 60;
  for (QPushButton* button : Column().findChildren<QPushButton*>())
    if (button->text() == QStringLiteral("als Vorgabe")) button->click();
  const TStandardSet& standard = window->Settings().Standard;
  EXPECT_FLOAT_EQ(standard.FrameWidth[0], 0.03f);
  EXPECT_EQ(standard.TextOpac, 60);
  window->Document().ResetAllControls();
  EXPECT_EQ(Capture().FrameWidth1, 30);
  EXPECT_EQ(Capture().TextOpac, 60);
  EXPECT_EQ(Capture().TextString, "");
}

// --- Frame and text pages --------------------------------------------------------------------------

TEST_F(ControlColumnTest, FramePageShowsTheNewPictureSizeAndTheFrameWidth) {
  auto* size = Column().findChild<QLabel*>(QStringLiteral("kvFrameNewSize"));
  ASSERT_NE(size, nullptr);
  TProcessParams& p = window->Document().Params();
  p.FrameChecked = true;
  p.FrameWidth = {0.02f, 0.1f, 0.0f};  // 5 + 24 pixels on the 240 pixels of the longer side
  Column().ShowParameters();
  window->Document().ParameterChanged();
  window->Document().ControlReleased();
  // 5 + 24 = 29 pixels are added on each side: 240 + 58 = 298 and 160 + 58 = 218. The check box
  // caption shows the same 29.
  EXPECT_EQ(size->text(), QStringLiteral("neue Bildgröße: 298x218"));
  bool captionShown = false;
  for (QCheckBox* box : Column().findChildren<QCheckBox*>())
    captionShown = captionShown || box->text() == QStringLiteral("Rahmen (29px)");
  EXPECT_TRUE(captionShown);
  // With FramePosition 1 the size label is empty.
  p.FramePosition = 1;
  Column().ShowParameters();
  EXPECT_EQ(size->text(), QString());
}

TEST_F(ControlColumnTest, CaptionTextComesFromThePrintSidesTextEditor) {
  window->Document().Params().Watermark = "zeichen.png";
  QStringList offered;
  // The editor runs through a hook that reads and sets its lines instead of showing a dialog.
  Column().runTextEditor = [&](ui::TextEditDialog& editor) {
    offered = editor.Lines();
    editor.SetLines({QStringLiteral("Urlaub"), QString()});
    editor.Memo()->moveCursor(QTextCursor::End);
    editor.InsertPlaceholder(5);
    return true;
  };
  window->Document().Params().TextString = "alt\\CR\\zwei";
  Column().findChild<QPushButton*>(QStringLiteral("TextPaintbox"))->click();
  EXPECT_EQ(offered, QStringList({QStringLiteral("alt"), QStringLiteral("zwei")}));
  const TProcessParams& p = window->Document().Params();
  EXPECT_TRUE(p.TextChecked);
  EXPECT_TRUE(p.Watermark.empty());
  EXPECT_EQ(p.TextString, "Urlaub\\CR\\[ISO]");
}

// --- Histogram markers -----------------------------------------------------------------------------

TEST_F(ControlColumnTest, HistogramMarkersFollowTheToneCurveAndThePage) {
  // A first render gives the markers their values: with a neutral curve the white marker sits at
  // 254 or above, and the threshold marker is off at -1.
  window->Document().ParameterChanged();
  window->Document().ControlReleased();
  EXPECT_GE(Column().WhitePointMarker(), 254) << "a neutral curve reaches white only at the end";
  EXPECT_EQ(Column().ThresholdMarker(), -1);
  Move("BlendenTrackBar", 20);  // two stops brighter: white is reached much earlier
  Move("BalanceTrackBar", 25);
  window->Document().ControlReleased();
  EXPECT_LT(Column().WhitePointMarker(), 200);
  // Exposure 20 and balance 25 put the threshold marker at 196.
  EXPECT_EQ(Column().ThresholdMarker(), 196);
  Move("lokKontPosTrackBar", 100);
  Move("lokKontBreiteTrackBar", 40);
  Column().FirstTabs()->setCurrentIndex(1);  // "Kontrast"
  // On the Kontrast page the band is position 100 plus or minus width 40, so 60 to 140, and the
  // white marker is off.
  EXPECT_EQ(Column().ContrastBand(), std::make_pair(60, 140));
  EXPECT_EQ(Column().WhitePointMarker(), -1);
}

// --- The film negative and many controls, saved and replayed by the command line --------------------

TEST_F(ControlColumnTest, FilmPipetteInvertsTheNegativeAsAChangeThatTheCommandLineReplays) {
  // An orange film border on the left, the negative's picture beside it.
  Bitmap negative(240, 160);
  // The border is orange (225, 150, 90). The picture has red 60 + x / 2, green 40 + y / 2 and blue
  // 40. After inversion the border must be black and the picture clearly lighter.
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 240; ++x) {
      if (x < 40) negative.SetPixel(x, y, 225, 150, 90);
      else negative.SetPixel(x, y, static_cast<uint8_t>(60 + x / 2), static_cast<uint8_t>(40 + y / 2), 40);
    }
  test::WriteBytes(dir / "neg.jpg", test::JpegOf(negative));
  ASSERT_TRUE(window->OpenPath(QString::fromStdString((dir / "neg.jpg").string())));
  // SaveFilter writes the filter file that the command line replays.
  window->Document().SaveOptions.SaveFilter = true;
  const QPoint border(15, 80);
  Button("FilmSpdBtn")->click();
  ClickPicture(border);
  // The film pick is recorded as one picture change, not as slider values.
  ASSERT_EQ(window->Document().Changes.Count(), 1);
  EXPECT_EQ(window->Document().Changes.At(0).ChangeType(), fcInvertNegative);
  const auto black = ShownAt(border);
  EXPECT_LE((black[0] + black[1] + black[2]) / 3, 6.0) << "the film border becomes black";
  const auto picture = ShownAt(QPoint(200, 120));
  EXPECT_GT((picture[0] + picture[1] + picture[2]) / 3, 40.0);
  ExpectSavedEqualsCommandLine("neg");
}

TEST_F(ControlColumnTest, SavedPictureWithEveryPageMovedEqualsCommandLineRender) {
  REQUIRE_CORPUS();
  std::filesystem::copy_file(test::CorpusFile("exif-nikon-d2h-thumb.jpg"), dir / "many.jpg");
  ASSERT_TRUE(window->OpenPath(QString::fromStdString((dir / "many.jpg").string())));
  window->Document().SaveOptions.SaveFilter = true;
  const std::pair<const char*, int> moves[] = {
      {"BlendenTrackBar", 4},          {"GradationTrackBar", 56},      {"GradationLichterTrackBar", 2},
      {"BalanceTrackBar", 20},         {"MittenTrackBar", 120},        {"SchwarzGTrackBar", 6},
      {"SchattenTrackBar2", 6},        {"LichterTrackBar2", -5},       {"SchattenSchwelleTrackBar", 60},
      {"MaskeTrackBar", 90},           {"SchattenSaettTrackBar", 20},  {"HaloTrackBar", 50},
      {"LichterSchwelleTrackBar", 60}, {"LichterSaettTrackBar", -20},  {"lokKontTrackBar", 15},
      {"lokKontPosTrackBar", 100},     {"lokKontBreiteTrackBar", 60},  {"KontrastAusgleichTrackBar", 8},
      {"KlarheitTrackBar", 25},        {"spHueEdit", 30},              {"spWidthEdit", 80},
      {"spTransEdit", 20},             {"spSaettigungTrackBar", 130},  {"spHelligkeitTrackBar", 110},
      {"rTrackBar", 10},               {"gTrackBar", -4},              {"bTrackBar", -12},
      {"SaettigungTrackBar", 15},      {"SchaerfeTrackBar2", 15},      {"SchaerfeRadiusTrackBar", 12},
      {"SchaerfeSchwelleTrackBar", 10}, {"GlaettenTrackBar", 3},       {"VerlaufSchwelleTrackbar", 8},
      {"CArTrackBar", -6},             {"CAbTrackBar", 4},             {"VignTrackBar", -15},
      {"VignFormTrackBar", 30},        {"NoiseStrengthTrackBar", 20},  {"NoiseRadiusTrackbar", 14},
      {"RahmenBreite1TrackBar", 10},   {"RahmenBreite2TrackBar", 20},  {"RahmenBreite3TrackBar", 4},
      {"RahmenTransp2Trackbar", 40},   {"TextSizeTrackbar", 40},       {"TextOpacTrackbar", 80},
      {"TextAngleTrackbar", 10},       {"TextShadowTrackbar", 20},     {"TextShadowBlurTrackbar", 10}};
  for (auto [name, position] : moves) Move(name, position);
  // Black and white with sepia toning, a frame inside the picture and a caption.
  auto* mixer = Column().findChild<QComboBox*>(QStringLiteral("FilterSWComboBox"));
  auto* toning = Column().findChild<QComboBox*>(QStringLiteral("TonungComboBox"));
  ASSERT_TRUE(mixer && toning);
  // setCurrentIndex alone does not emit activated, so the signal is emitted by hand to run the
  // column's handler for each entry.
  mixer->setCurrentIndex(4);
  emit mixer->activated(4);
  toning->setCurrentIndex(3);
  emit toning->activated(3);
  Move("SWStaerkeTrackBar", 80);
  Move("TonungStaerkeTrackBar", 70);
  TProcessParams& p = window->Document().Params();
  p.FrameChecked = true;
  p.FramePosition = 1;
  p.FrameColor = {0x203040, 0xE0E0E0, 0x102030};
  p.TextChecked = true;
  p.TextString = "Kelvano\\CR\\[Model]";
  p.TextAnkor = 8;
  Column().ShowParameters();
  window->Document().ParameterChanged();
  window->Document().ControlReleased();
  ExpectSavedEqualsCommandLine("many");
}

}  // namespace
