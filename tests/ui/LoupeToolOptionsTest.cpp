// The options panel of the loupe's painting tools under the offscreen platform: its edits and
// their resets, which options each tool shows, the preset list, the blur-radius pop-up and the
// settings it keeps.
#include "ui/loupe/LoupeToolOptions.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSpinBox>
#include <QToolButton>
#include <memory>

#include "engine/FilterSetRender.h"
#include "presets/Presets.h"
#include "ui/main/MouseTrackBar.h"

namespace kv::ui {
namespace {

// Tests the options panel of the loupe's painting tools under a QApplication built once for the
// whole suite. Each test gets a new panel bound to a stroke model over a 160×120 patterned
// picture, with one user preset, "Mein Look" at aperture 5. Tests drive the panel through its
// accessors, synthetic clicks and signals sent by hand, then check both the widgets and what
// reached the model or its change list. The preset list is opened and closed before it is read or
// chosen from, so that its entries are current.
Bitmap Pattern(int w, int h) {
  Bitmap b(w, h);
  // Red and green rise across the picture and blue alternates in 9×7 blocks. For example, with
  // w=160 and x=80, red is 40+80*160/160=120, and pixel (9,0) gets blue 170 because 9/9+0/7 is
  // odd.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.SetPixel(x, y, static_cast<uint8_t>(40 + x * 160 / w), static_cast<uint8_t>(60 + y * 120 / h),
                 static_cast<uint8_t>((x / 9 + y / 7) % 2 ? 170 : 70));
  return b;
}

class LoupeToolOptionsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QApplication keeps references to argc and argv, so both are static to outlive it.
    static int argc = 1;
    static char name[] = "ui_loupe_tools_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  // Destroyed only after all tests, when each test's panel is already gone.
  static void TearDownTestSuite() { app_.reset(); }

  void SetUp() override {
    TFilterSet mine = DefaultFilterSet();
    mine.Name = "Mein Look";
    mine.Aperture = 5;
    user_.Add(mine);
    // The panel writes its values straight into model_, which the tests read back.
    options_ = std::make_unique<TLoupeToolOptions>(model_);
    // Returning user_ by reference lets a test empty it and see the shorter list at the next
    // refresh.
    options_->userPresets = [this]() -> const TFilterList& { return user_; };
    options_->show();
    QApplication::processEvents();
  }

  // Press and release go straight to the widget at its centre without the event loop. The release
  // carries NoButton because no button is held any more.
  static void Click(QWidget* w) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
  }

  // Acts like a user's pick: opening the pop-up refreshes the entries first. activated is emitted
  // by hand because setCurrentIndex alone emits only currentIndexChanged.
  void Choose(int index) {
    options_->PresetList()->showPopup();
    options_->PresetList()->hidePopup();
    options_->PresetList()->setCurrentIndex(index);
    emit options_->PresetList()->activated(index);
  }

  static std::unique_ptr<QApplication> app_;
  Bitmap picture_ = Pattern(160, 120);
  TFormChangeList changes_;
  // Declared after picture_ and changes_ because members are built in declaration order, and both
  // must exist when the model takes them.
  TLoupeStrokes model_{picture_, changes_};
  TFilterList user_;
  std::unique_ptr<TLoupeToolOptions> options_;
};
std::unique_ptr<QApplication> LoupeToolOptionsTest::app_;

TEST_F(LoupeToolOptionsTest, EditsHaveTheirRangesAndALabelClickSetsTheDefault) {
  struct Row {
    QSpinBox* edit;
    int min, max, def;
    const char* label;
  } rows[] = {{options_->RadiusEdit(), 2, 300, 50, "   Radius"},
              {options_->OpacityEdit(), 1, 100, 100, " Deckkraft(%)"},
              {options_->HardnessEdit(), 1, 9, 6, " Härte"}};
  // Index i matches SpinLabel(i), so each row's label is the one that resets that edit when
  // clicked.
  for (int i = 0; i < 3; ++i) {
    const Row& r = rows[i];
    EXPECT_EQ(r.edit->minimum(), r.min);
    EXPECT_EQ(r.edit->maximum(), r.max);
    EXPECT_EQ(r.edit->value(), r.def);
    EXPECT_EQ(options_->SpinLabel(i)->text(), QString::fromUtf8(r.label));
    r.edit->setValue(r.min);
    Click(options_->SpinLabel(i));
    EXPECT_EQ(r.edit->value(), r.def) << r.label;
  }
  EXPECT_EQ(options_->HardnessEdit()->toolTip(),
            QStringLiteral("Der Rand des Werkzeugs kann weich oder hart gestaltet werden."));
  // The radius edit feeds the model at once, with no stamp needed.
  EXPECT_EQ(model_.Values.Radius, 50);
  options_->RadiusEdit()->setValue(120);
  EXPECT_EQ(model_.Values.Radius, 120);
}

// An edit left empty is repaired to its low value (radius 15, hardness 1), not to its default of
// 50 or 6. The repaired value goes back into the edit and the model.
TEST_F(LoupeToolOptionsTest, AnEmptiedEditIsRepairedBeforeAStamp) {
  options_->RadiusEdit()->findChild<QLineEdit*>()->setText(QString());
  options_->HardnessEdit()->findChild<QLineEdit*>()->setText(QString());
  const ToolValues v = options_->TakeValues();
  EXPECT_EQ(v.Radius, 15);
  EXPECT_EQ(v.Hardness, 1);
  EXPECT_EQ(options_->RadiusEdit()->value(), 15);
  EXPECT_EQ(model_.Values.Radius, 15);
}

TEST_F(LoupeToolOptionsTest, EachToolShowsItsOwnOptions) {
  // The clone tool shows only the couple box. The brush shows the invert box and the preset list,
  // and ShowFor also sets the model's tool.
  options_->ShowFor(LoupeTool::Clone);
  EXPECT_TRUE(options_->CoupleBox()->isVisibleTo(options_.get()));
  EXPECT_FALSE(options_->InvertBox()->isVisibleTo(options_.get()));
  EXPECT_FALSE(options_->PresetList()->isVisibleTo(options_.get()));
  EXPECT_EQ(options_->CoupleBox()->toolTip(), QStringLiteral("Der Quellpunkt wandert mit."));
  options_->CoupleBox()->setChecked(false);
  EXPECT_FALSE(model_.Coupled);

  options_->ShowFor(LoupeTool::Brush);
  EXPECT_FALSE(options_->CoupleBox()->isVisibleTo(options_.get()));
  EXPECT_TRUE(options_->InvertBox()->isVisibleTo(options_.get()));
  EXPECT_TRUE(options_->PresetList()->isVisibleTo(options_.get()));
  EXPECT_EQ(options_->InvertBox()->toolTip(), QStringLiteral("Den Malbereich invertieren"));
  EXPECT_EQ(options_->PresetList()->toolTip(), QStringLiteral("Wähle ein Preset für den Pinsel"));
  EXPECT_EQ(options_->PresetList()->maxVisibleItems(), 25);
  EXPECT_EQ(model_.Tool, LoupeTool::Brush);
}

TEST_F(LoupeToolOptionsTest, ThePresetListHoldsTheBuiltInsThenTheUsersPresets) {
  options_->ShowFor(LoupeTool::Brush);
  options_->PresetList()->showPopup();
  options_->PresetList()->hidePopup();
  const TFilterList& builtIn = BuiltInBrushPresets();
  // The built-ins come first, then one entry for the single user preset, which gets a leading "+".
  ASSERT_EQ(options_->PresetList()->count(), builtIn.Count() + 1);
  EXPECT_EQ(options_->PresetList()->itemText(0), QStringLiteral("Unschärfe(Bokeh)"));
  EXPECT_EQ(options_->PresetList()->itemText(2), QStringLiteral("Aufhellen"));
  EXPECT_EQ(options_->PresetList()->itemText(builtIn.Count()), QStringLiteral("+Mein Look"));
  // A choice stays while its entry exists and is cleared when the list became shorter.
  Choose(builtIn.Count());
  EXPECT_EQ(model_.ChosenPresetName, "+Mein Look");
  ASSERT_EQ(changes_.Presets.Count(), 1);
  EXPECT_EQ(changes_.Presets.getItem(0).Aperture, 5);
  user_.Clear();
  // Opening the pop-up again rebuilds the list without the user entry, and the index that pointed
  // past the end becomes -1.
  options_->PresetList()->showPopup();
  options_->PresetList()->hidePopup();
  EXPECT_EQ(options_->PresetList()->currentIndex(), -1);
}

TEST_F(LoupeToolOptionsTest, TheBlurRadiusPopUpChangesTheBlurPresetAndAppliesItAgain) {
  options_->ShowFor(LoupeTool::Brush);
  // The preset at index 2 hides the blur button; the preset at index 0 shows it, along with its
  // radius of 45 px.
  Choose(2);
  EXPECT_FALSE(options_->BlurButton()->isVisibleTo(options_.get()));
  Choose(0);
  ASSERT_TRUE(options_->BlurButton()->isVisibleTo(options_.get()));
  EXPECT_EQ(options_->BlurButton()->toolTip(), QStringLiteral("Radius 45 px"));
  Click(options_->BlurButton());
  TBlurRad* popup = options_->BlurPopup();
  ASSERT_TRUE(popup->isVisible());
  EXPECT_EQ(popup->Radius(), 45);
  EXPECT_EQ(popup->Label()->text(), QStringLiteral("  45 px   Radius der Unschärfe- Maske"));
  // The label follows the slider at once, but the preset only takes the new radius when the pop-up
  // closes.
  popup->Slider()->setValue(80);
  EXPECT_EQ(popup->Label()->text(), QStringLiteral("  80 px   Radius der Unschärfe- Maske"));
  popup->hide();
  EXPECT_EQ(model_.BrushPresets.getItem(0).SharpRadius, 80);
  EXPECT_EQ(options_->BlurButton()->toolTip(), QStringLiteral("Radius 80 px"));
  // Applied again: the brush now paints with the new radius.
  ASSERT_GE(changes_.Presets.Count(), 1);
  // The last applied preset carries radius 80, so the changed preset was applied again.
  EXPECT_EQ(changes_.Presets.getItem(changes_.Presets.Count() - 1).SharpRadius, 80);
}

TEST_F(LoupeToolOptionsTest, LeavingTheOpacityEditRepaintsAnInvertedHistory) {
  // An inverted brush stroke is painted first so that the history holds one stroke to repaint.
  options_->InvertBox()->setChecked(true);
  options_->ShowFor(LoupeTool::Brush);
  Choose(2);
  options_->TakeValues();
  ASSERT_EQ(model_.BeginStroke({60, 60}), StampResult::Stamped);
  model_.EndStroke();
  int repainted = 0;
  options_->sourceChanged = [&] { ++repainted; };
  // The edit is focused first, so that leaving it is a real leave.
  options_->OpacityEdit()->setFocus();
  QApplication::processEvents();
  options_->OpacityEdit()->setValue(30);
  // Leaving after a change repaints once and writes the new opacity of 30 into the stored stroke.
  // The cast relies on that stroke being a preset-tool change.
  options_->LeaveOpacityEdit();
  EXPECT_EQ(repainted, 1);
  ASSERT_EQ(changes_.Count(), 1);
  EXPECT_EQ(static_cast<const TFormPresetTool&>(changes_.At(0)).st, 30);
}

TEST_F(LoupeToolOptionsTest, SettingsComeAndGoWithTheEdits) {
  TSettings s;
  s.ToolRadius = 77;
  s.ToolCovering = 40;
  // 50 is held to the edit's maximum of 9, and 9 is what is stored back.
  s.ToolRigidity = 50;  // beyond the edit's range: held to it
  s.CloneToolArret = false;
  s.PresetToolInv = true;
  options_->LoadSettings(s);
  EXPECT_EQ(options_->RadiusEdit()->value(), 77);
  EXPECT_EQ(options_->HardnessEdit()->value(), 9);
  EXPECT_FALSE(options_->CoupleBox()->isChecked());
  TSettings back;
  options_->StoreSettings(back);
  EXPECT_EQ(back.ToolRadius, 77);
  EXPECT_EQ(back.ToolCovering, 40);
  EXPECT_EQ(back.ToolRigidity, 9);
  EXPECT_FALSE(back.CloneToolArret);
  EXPECT_TRUE(back.PresetToolInv);
  // Without stored values the edits start at their own defaults.
  const TSettings fresh;
  // These defaults match the edits' own defaults checked in the first test.
  EXPECT_EQ(fresh.ToolRadius, 50);
  EXPECT_EQ(fresh.ToolRigidity, 6);
}

}  // namespace
}  // namespace kv::ui
