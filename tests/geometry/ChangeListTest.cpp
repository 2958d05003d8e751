// The change list: text form, combined runs, reading damaged sections, replay order, the list
// operations and the window's list commands.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/Process.h"
#include "filter/FilterSet.h"
#include "geometry/FormAligning.h"
#include "geometry/FormChangeList.h"
#include "geometry/FormCutting.h"
#include "geometry/FormInvertNegative.h"
#include "geometry/FormRotation.h"
#include "geometry/FormScaling.h"
#include "geometry/FormTools.h"

namespace kv {
namespace {

// Unlike the other test file, red is 3x and green 5y. The uint8_t casts keep only the low eight
// bits, so larger values wrap.
Bitmap Numbered(int w, int h) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, uint8_t(x * 3), uint8_t(y * 5), uint8_t(x * 7 + y * 13));
  return b;
}

// Builds a rectangular cut; the perspective fields keep their defaults, so callers can set them
// afterwards.
std::unique_ptr<TFormCutting> Cut(int l, int t, int r, int b) {
  auto c = std::make_unique<TFormCutting>();
  c->Quad.Left = l, c->Quad.Top = t, c->Quad.Right = r, c->Quad.Bottom = b;
  return c;
}
std::unique_ptr<TFormScaling> Scale(int length, int dpi = 0) {
  auto s = std::make_unique<TFormScaling>();
  // Dpi is a 16-bit field, and the cast keeps the low 16 bits of the int.
  s->Length = length, s->Dpi = static_cast<uint16_t>(dpi);
  return s;
}
std::unique_ptr<TFormClone> Clone(int x) {
  auto c = std::make_unique<TFormClone>();
  // Every field is derived from x, so neighbouring clones differ. ri stays within 1 to 9, and cv
  // is written to file as the whole percent 37.
  c->X = x, c->Y = x + 1, c->r = 5, c->sX = x + 2, c->sY = x + 3, c->ri = 1 + x % 9, c->cv = 0.37f;
  return c;
}
std::unique_ptr<TFormPresetTool> Stroke(int nr, int st = 100, bool ns = false) {
  auto p = std::make_unique<TFormPresetTool>();
  // Nr is the index of the list preset the stroke refers to: Stroke(1) is refused when only preset
  // 0 exists, and TrimPresets keeps presets up to it.
  p->Nr = nr, p->X = 10 + nr, p->Y = 11, p->r = 7, p->ri = 3, p->st = st, p->ns = ns;
  return p;
}
std::unique_ptr<TFormGradient> Gradient(int nr, int st = 100) {
  auto g = std::make_unique<TFormGradient>();
  // Nr refers to a preset just as a stroke's does. The sign of st decides how Describe names the
  // gradient.
  g->Nr = nr, g->st = st, g->X0 = 0.125, g->Y1 = 0.75, g->rad = true;
  return g;
}

// A list with every kind of change, each with values off its defaults.
TFormChangeList EveryKind() {
  // The fourteen changes sit at fixed indices that later tests cast to: 0 scaling, 1 and 2 cuts, 3
  // and 4 alignments, 5 turn, 6 mirror, 7 inversion, 8 and 9 clones, 10 and 11 strokes, 12 text,
  // 13 gradient.
  TFormChangeList list;
  auto scaling = Scale(1800, 300);
  scaling->Width = 1200, scaling->Proportional = false;
  list.Add(std::move(scaling));
  list.Add(Cut(10, 20, 1500, 1100));
  auto persp = Cut(5, 6, 700, 800);
  persp->Quad.dC1x = 12, persp->Quad.dC3y = -7, persp->Quad.Ratio = 0.75f, persp->Quad.FixWidth = 640;
  persp->Quad.FixHeight = 480, persp->Quad.FocalLength = 28.5f, persp->Quad.Expand = true;
  persp->Quad.BarrelDist = -0.0125f, persp->Quad.VertPercent = 60, persp->Quad.HorzPercent = 35;
  list.Add(std::move(persp));
  auto align = std::make_unique<TFormAligning>();
  align->Params.Name = "Weitwinkel";
  align->Params.Sin = 0.1987f, align->Params.Cos = 0.98f, align->Params.TanL = 0.01f, align->Params.TanU = -0.02f;
  align->Params.Dist = -0.05f, align->Params.FishEyeBoostCount = 12, align->Params.yDist = true;
  align->Params.DistHorizon = 0.4f, align->Params.WWDist = 2, align->Params.WWmmDist = 24, align->Params.AutoCut = false;
  list.Add(std::move(align));
  auto alignQuad = std::make_unique<TFormAligning>();
  // The second alignment clears NewVersionSince459 and uses a quad, so the file must carry both
  // kinds; the read-back test checks the flag on both.
  alignQuad->NewVersionSince459 = false;
  alignQuad->Params.PerspWithQuad = true;
  alignQuad->Quad.Right = 400, alignQuad->Quad.Bottom = 300, alignQuad->Quad.dC4x = -3;
  list.Add(std::move(alignQuad));
  list.Add(std::make_unique<TFormRotation>(false));
  list.Add(std::make_unique<TFormMirror>(false));
  auto inv = std::make_unique<TFormInvertNegative>();
  inv->R = 0.25f, inv->G = -0.125f, inv->B = 1.1f, inv->Aperture = 0.3, inv->Gradation = 5.2f, inv->GradLightsDamp = 0.7f;
  list.Add(std::move(inv));
  list.Add(Clone(1));
  list.Add(Clone(2));
  list.Add(Stroke(0, 60, true));
  list.Add(Stroke(0, 40));
  auto text = std::make_unique<TFormText>();
  text->TextLeft = 33, text->TextTop = 44, text->Font = "Times New Roman,24,1010,$00123456", text->Angle = -450;
  // The non-ASCII letters in the second line check that text survives writing and reading
  // unchanged.
  text->Text = {"Zeile 1", "Größe"}, text->Opacity = 80, text->Alignment = 2, text->Shadow = 5;
  text->ShadowOpacity = 50, text->ShadowBlur = 7, text->ShadowDir = 30, text->Ankor = 4;
  list.Add(std::move(text));
  // Gradient(1) refers to preset 1, which is why two presets follow.
  list.Add(Gradient(1, -2));
  TFilterSet preset = DefaultFilterSet();
  preset.Name = "Aufhellen";
  preset.Aperture = 8;
  preset.Present[ffAperture] = true;
  list.Presets.Add(preset);
  preset.Name = "Kontrast";
  preset.RegionInvert = true;
  list.Presets.Add(preset);
  return list;
}

// Writes the list with the given related picture size and returns the whole file as text, so that
// two writes can be compared string for string.
std::string Written(TFormChangeList& list, int w = 2000, int h = 1500) {
  IniFile file;
  list.WriteToFile(file, w, h);
  return file.ToText();
}

TFormChangeList ReadBack(const std::string& text) {
  TFormChangeList list;
  list.ReadFromFile(IniFile::FromText(text));
  return list;
}

TEST(ChangeListText, EveryKindRoundTripsToTheSameText) {
  TFormChangeList list = EveryKind();
  const std::string text = Written(list);
  TFormChangeList back = ReadBack(text);
  // A clean round trip leaves no notes; notes are where skipped sections are reported.
  EXPECT_TRUE(back.Notes().empty());
  ASSERT_EQ(back.Count(), list.Count());
  for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(back.TypeAt(i), list.TypeAt(i)) << i;
  EXPECT_EQ(back.RelatedWidth, 2000);
  EXPECT_EQ(back.RelatedHeight, 1500);
  EXPECT_EQ(back.Presets, list.Presets);
  // Writing the list that was read back must reproduce the text exactly, so no field is lost or
  // reformatted on the way.
  EXPECT_EQ(Written(back), text);
}

TEST(ChangeListText, FieldsSurviveTheRoundTrip) {
  TFormChangeList list = EveryKind();
  TFormChangeList back = ReadBack(Written(list));
  // The casts rely on the positions set by EveryKind.
  const auto& scaling = static_cast<const TFormScaling&>(back.At(0));
  EXPECT_EQ(scaling.Length, 1800);
  EXPECT_EQ(scaling.Width, 1200);
  EXPECT_FALSE(scaling.Proportional);
  EXPECT_EQ(scaling.Dpi, 300);
  EXPECT_EQ(static_cast<const TFormCutting&>(back.At(2)).Quad, static_cast<const TFormCutting&>(list.At(2)).Quad);
  const auto& align = static_cast<const TFormAligning&>(back.At(3));
  EXPECT_EQ(align.Params, static_cast<const TFormAligning&>(list.At(3)).Params);
  EXPECT_TRUE(align.NewVersionSince459);
  EXPECT_FALSE(static_cast<const TFormAligning&>(back.At(4)).NewVersionSince459);
  const auto& inv = static_cast<const TFormInvertNegative&>(back.At(7));
  EXPECT_EQ(inv.R, 0.25f);
  EXPECT_EQ(inv.B, 1.1f);
  EXPECT_EQ(inv.Gradation, 5.2f);
  const auto& clone = static_cast<const TFormClone&>(back.At(9));
  // Index 9 is Clone(2), so sY is 2 + 3 = 5.
  EXPECT_EQ(clone.sY, 5);
  EXPECT_FLOAT_EQ(clone.cv, 0.37f);
  const auto& stroke = static_cast<const TFormPresetTool&>(back.At(10));
  // Index 10 is Stroke(0, 60, true) and index 11 is Stroke(0, 40), so only the first has ns set.
  EXPECT_EQ(stroke.st, 60);
  EXPECT_TRUE(stroke.ns);
  EXPECT_FALSE(static_cast<const TFormPresetTool&>(back.At(11)).ns);
  const auto& text = static_cast<const TFormText&>(back.At(12));
  EXPECT_EQ(text.Text, (std::vector<std::string>{"Zeile 1", "Größe"}));
  EXPECT_EQ(text.Font, "Times New Roman,24,1010,$00123456");
  const auto& gradient = static_cast<const TFormGradient&>(back.At(13));
  EXPECT_EQ(gradient.X0, 0.125);
  EXPECT_EQ(gradient.st, -2);
  EXPECT_TRUE(gradient.rad);
  EXPECT_TRUE(back.Presets.getItem(1).RegionInvert);
  EXPECT_EQ(back.Presets.getItem(0).Name, "Aufhellen");
}

TEST(ChangeListText, RunsAreCombinedAndSectionsNumberedByListPosition) {
  TFormChangeList list;
  list.Add(Cut(1, 2, 30, 40));
  for (int i = 0; i < 3; ++i) list.Add(Clone(i));
  list.Add(std::make_unique<TFormRotation>(true));
  IniFile file;
  list.WriteToFile(file, 100, 80);
  // FormChangesCount counts changes, not sections: five changes are written in three sections.
  EXPECT_EQ(file.ReadString("FormChanges", "FormChangesCount", ""), "5");
  EXPECT_EQ(file.ReadString("FormChange0", "ChangeType", ""), "2");
  // The three clones at positions 1 to 3 share FormChange1, which holds Entries=3 and one comma
  // list per field. The section takes the number of the run's first position, so FormChange2 and
  // FormChange3 do not exist and the rotation at position 4 is FormChange4.
  EXPECT_EQ(file.ReadString("FormChange1", "ChangeType", ""), "8");
  EXPECT_EQ(file.ReadString("FormChange1", "Entries", ""), "3");
  EXPECT_EQ(file.ReadString("FormChange1", "X", ""), "0,1,2");
  // cv 0.37 is stored as the whole percent 37.
  EXPECT_EQ(file.ReadString("FormChange1", "cv", ""), "37,37,37");
  EXPECT_FALSE(file.HasSection("FormChange2"));
  EXPECT_FALSE(file.HasSection("FormChange3"));
  EXPECT_EQ(file.ReadString("FormChange4", "ChangeType", ""), "4");
  TFormChangeList back;
  back.ReadFromFile(file);
  // Reading expands the run back into separate clones at their positions; index 3 is Clone(2),
  // whose X is 2.
  ASSERT_EQ(back.Count(), 5);
  EXPECT_EQ(back.TypeAt(3), fcClone);
  EXPECT_EQ(static_cast<const TFormClone&>(back.At(3)).X, 2);
  EXPECT_TRUE(back.Notes().empty());
}

TEST(ChangeListText, LongRunsSplitAtTwoHundred) {
  TFormChangeList list;
  for (int i = 0; i < 201; ++i) list.Add(Clone(i));
  list.Add(Stroke(0));
  IniFile file;
  list.WriteToFile(file, 10, 10);
  // The 201 clones form a run of 200 in FormChange0 and one left over in FormChange200. The stroke
  // at position 201 then gets FormChange201.
  EXPECT_EQ(file.ReadString("FormChange0", "Entries", ""), "200");
  EXPECT_EQ(file.ReadString("FormChange200", "Entries", ""), "1");
  // A single preset stroke is still a combined section.
  EXPECT_EQ(file.ReadString("FormChange201", "ChangeType", ""), "10");
  EXPECT_EQ(file.ReadString("FormChange201", "Entries", ""), "1");
  // The ns value false is written under the key ons as f.
  EXPECT_EQ(file.ReadString("FormChange201", "ons", ""), "f");
  TFormChangeList back;
  back.ReadFromFile(file);
  // The 201 clones plus the stroke give 202 changes after reading.
  EXPECT_EQ(back.Count(), 202);
  EXPECT_EQ(static_cast<const TFormClone&>(back.At(200)).X, 200);
}

TEST(ChangeListText, CombinedSectionsWithoutOptionalListsTakeDefaults) {
  const std::string text =
      "[FormChanges]\nFormChangesCount=4\n"
      "[FormChange0]\nChangeType=8\nEntries=2\nX=1,2\nY=3,4\nr=5,6\nsX=7,8\nsY=9,10\ncv=50,100\n"
      "[FormChange2]\nChangeType=10\nEntries=2\nNr=0,0\nX=1,2\nY=3,4\nr=5,6\n";
  // The second section is FormChange2 because the first holds two entries; the count of 4 covers
  // both runs.
  TFormChangeList list = ReadBack(text);
  ASSERT_EQ(list.Count(), 4);
  // A missing ri list gives 6 to every entry, cv 50 reads as 0.5, and a missing st list gives 100.
  EXPECT_EQ(static_cast<const TFormClone&>(list.At(0)).ri, 6);
  EXPECT_EQ(static_cast<const TFormClone&>(list.At(1)).ri, 6);
  EXPECT_FLOAT_EQ(static_cast<const TFormClone&>(list.At(0)).cv, 0.5f);
  EXPECT_EQ(static_cast<const TFormPresetTool&>(list.At(3)).ri, 6);
  EXPECT_EQ(static_cast<const TFormPresetTool&>(list.At(3)).st, 100);
}

TEST(ChangeListText, SimpleSectionsReadTheirDefaultsAndBooleanRules) {
  const std::string text =
      "[FormChanges]\nFormChangesCount=6\n"
      "[FormChange0]\nChangeType=1\nLength=800\n"
      "[FormChange1]\nChangeType=1\nLength=800\nProportional=False\nOnlyDpi=TRUE\n"
      "[FormChange2]\nChangeType=4\nDirection=\n"
      "[FormChange3]\nChangeType=5\nDirection=false\n"
      "[FormChange4]\nchangetype=6\nr=0,5\n"
      "[FormChange5]\nChangeType=9\nNr=2\nst=50\nns=t\n";
  // Section 4 spells the key changetype in lower case and uses r for R, yet it is read as an
  // inversion with R set, so key names match regardless of case.
  TFormChangeList list = ReadBack(text);
  ASSERT_EQ(list.Count(), 6);
  const auto& plain = static_cast<const TFormScaling&>(list.At(0));
  EXPECT_TRUE(plain.Proportional);  // a missing key keeps it proportional
  EXPECT_FALSE(plain.OnlyDpi);
  const auto& odd = static_cast<const TFormScaling&>(list.At(1));
  EXPECT_TRUE(odd.Proportional);  // only exactly "false" is false
  EXPECT_FALSE(odd.OnlyDpi);      // only exactly "true" is true
  EXPECT_TRUE(static_cast<const TFormRotation&>(list.At(2)).Direction);  // empty counts as absent
  EXPECT_FALSE(static_cast<const TFormMirror&>(list.At(3)).Direction);
  const auto& inv = static_cast<const TFormInvertNegative&>(list.At(4));
  EXPECT_EQ(inv.R, 0.5f);  // "," read as the decimal separator
  EXPECT_EQ(inv.Gradation, 4.1f);
  const auto& stroke = static_cast<const TFormPresetTool&>(list.At(5));
  EXPECT_EQ(stroke.st, 50);
  // ns accepts t as true, while OnlyDpi needs exactly "true".
  EXPECT_TRUE(stroke.ns);
}

TEST(ChangeListText, DamagedSectionsFailWithTheirNameOrAreSkippedWithANote) {
  struct Case {
    const char* text;
    bool fails;
    const char* mention;  // in the message or in a note
  };
  // Cases marked true must throw FormChangeReadError with the mention in its message. The others
  // must be skipped, with the mention in the notes, while reading goes on.
  const Case cases[] = {
      {"[FormChanges]\nFormChangesCount=1\n[FormChange0]\nChangeType=1\nLength=groß\n", true, "Length"},
      {"[FormChanges]\nFormChangesCount=1\n[FormChange0]\nChangeType=zwei\n", true, "ChangeType"},
      {"[FormChanges]\nFormChangesCount=1\n[FormChange0]\nChangeType=6\nR=nan\n", true, "FormChange0"},
      {"[FormChanges]\nFormChangesCount=1\n[FormChange0]\nChangeType=8\nEntries=3\nX=1,2\nY=1,2,3\nr=1,1,1\n"
       "sX=1,1,1\nsY=1,1,1\ncv=1,1,1\n",
       true, "Die Liste X in Abschnitt [FormChange0] hat weniger Einträge als Entries=3"},
      {"[FormChanges]\nFormChangesCount=1\n[FormChange0]\nChangeType=8\nEntries=2\nX=1,2,3\nY=1,2\nr=1,1\n"
       "sX=1,1\nsY=1,1\ncv=1,1\n",
       true, "2,3"},
      {"[FormChanges]\nFormChangesCount=1\n[FormChange0]\nChangeType=10\nEntries=0\n", true, "Entries"},
      {"[FormChanges]\nFormChangesCount=1\n[FormChange0]\nChangeType=8\nEntries=99999999\nX=1\nY=1\nr=1\nsX=1\nsY=1\ncv=1\n", true,
       "Die Liste X in Abschnitt [FormChange0] hat weniger Einträge als Entries=99999999"},
      {"[FormChanges]\nFormChangesCount=1\n[FormChange0]\nChangeType=10\nEntries=2\nNr=0,0\nX=1,1\nY=1,1\n", true,
       "Die Liste r"},
      {"[FormChanges]\nFormChangesCount=1\n[FormChange0]\nChangeType=1\nDpi=70000\n", true, "Dpi"},
      {"[FormChanges]\nFormChangesCount=2\n[FormChange0]\nChangeType=42\n[FormChange1]\nChangeType=4\n", false,
       "unbekannter Änderungsart 42"},
      {"[FormChanges]\nFormChangesCount=2\n[FormChange0]\nLength=3\n[FormChange1]\nChangeType=4\n", false,
       "ohne ChangeType"},
      {"[FormChanges]\nFormChangesCount=2000000000\n[FormChange1]\nChangeType=4\n", false, "2000000000"},
      {"[FormChanges]\nFormChangesCount=0\nPresetCount=2\n[Preset0]\nLastAperture=3\n", false, "Preset 1"},
  };
  for (const Case& c : cases) {
    TFormChangeList list;
    // Each case starts from a list holding one scaling, so the test can see that a failed read
    // empties the list instead of keeping its old contents.
    list.Add(Scale(10));
    try {
      list.ReadFromFile(IniFile::FromText(c.text));
      // Reaching this line means the read did not throw, which only the skipping cases may do.
      ASSERT_FALSE(c.fails) << c.text;
      std::string notes;
      for (const auto& n : list.Notes()) notes += n + "\n";
      EXPECT_NE(notes.find(c.mention), std::string::npos) << c.text << "\nnotes: " << notes;
    } catch (const FormChangeReadError& e) {
      ASSERT_TRUE(c.fails) << c.text << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.mention), std::string::npos) << e.what();
      EXPECT_TRUE(list.Empty());
    }
  }
}

TEST(ChangeListText, SectionOrderInTheFileDoesNotMatter) {
  const std::string text =
      "[FormChange2]\nChangeType=5\n[Preset0]\nName=A\nLastAperture=3\n[FormChange0]\nChangeType=4\n"
      "[FormChange1]\nChangeType=4\nDirection=false\n[FormChanges]\nPresetCount=1\nFormChangesCount=3\n"
      "RelatedWidth=7\nRelatedHeight=9\n[Info]\nRelatedJPEG=a.jpg\nSavedJPEG=a_kv.jpg\n";
  // Sections are found by name, not by place. FormChange2 and the [FormChanges] header come before
  // FormChange0 here, and the list is still built in position order.
  TFormChangeList list = ReadBack(text);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.TypeAt(0), fcRotation);
  EXPECT_FALSE(static_cast<const TFormRotation&>(list.At(1)).Direction);
  EXPECT_EQ(list.TypeAt(2), fcMirror);
  EXPECT_EQ(list.RelatedWidth, 7);
  // The picture names come from the Info section.
  EXPECT_EQ(list.RelatedJPEG, "a.jpg");
  EXPECT_EQ(list.SavedJPEG, "a_kv.jpg");
  ASSERT_EQ(list.Presets.Count(), 1);
  EXPECT_EQ(list.Presets.getItem(0).Name, "A");
}

TEST(ChangeListText, WithoutFormChangesCountNothingIsRead) {
  // Without FormChangesCount nothing is read, not even RelatedWidth from [FormChanges] itself.
  TFormChangeList list = ReadBack("[FormChanges]\nRelatedWidth=5\n[FormChange0]\nChangeType=4\n");
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(list.RelatedWidth, 0);
}

TEST(ChangeListText, SettingsFileKeepsTheListsPresetsApartFromTheUsersPresets) {
  IniFile settings;
  TFilterSet user = DefaultFilterSet();
  user.Name = "Mein Preset";
  settings.Write("Preset1", "Name", user.Name);
  TFormChangeList list;
  list.Add(Stroke(0));
  list.Add(Stroke(1));
  TFilterSet a = DefaultFilterSet(), b = DefaultFilterSet();
  a.Name = "A", b.Name = "B";
  list.Presets.Add(a);
  list.Presets.Add(b);
  // The settings prefix stores the list's presets as FormPreset plus their index. So the list's
  // preset 1 goes to FormPreset1, and the user's own Preset1 stays as it was.
  list.WriteToFile(settings, 50, 40, kSettingsChangePresetPrefix);
  EXPECT_EQ(settings.ReadString("Preset1", "Name", ""), "Mein Preset");
  EXPECT_EQ(settings.ReadString("FormPreset1", "Name", ""), "B");

  TFormChangeList back;
  // Reading takes a list of prefixes, so the list's presets are found under either naming.
  back.ReadFromFile(settings, {kSettingsChangePresetPrefix, kChangePresetPrefix});
  ASSERT_EQ(back.Presets.Count(), 2);
  EXPECT_EQ(back.Presets.getItem(1).Name, "B");

  // Older settings files hold them under "Preset" + p; they are still read.
  IniFile old = IniFile::FromText("[FormChanges]\nFormChangesCount=1\nPresetCount=1\n[FormChange0]\nChangeType=10\n"
                                  "Entries=1\nNr=0\nX=1\nY=1\nr=1\n[Preset0]\nName=Alt\n");
  back.ReadFromFile(old, {kSettingsChangePresetPrefix, kChangePresetPrefix});
  EXPECT_EQ(back.Presets.getItem(0).Name, "Alt");

  // Erasing removes the list and its presets, never the user's presets.
  TFormChangeList::EraseFromFile(settings, kSettingsChangePresetPrefix);
  EXPECT_FALSE(settings.HasSection("FormChanges"));
  EXPECT_FALSE(settings.HasSection("FormChange0"));
  EXPECT_FALSE(settings.HasSection("FormPreset0"));
  EXPECT_FALSE(settings.HasSection("FormPreset1"));
  EXPECT_EQ(settings.ReadString("Preset1", "Name", ""), "Mein Preset");
}

TEST(ChangeListText, SettingsFileChangeListIsReplacedWhole) {
  IniFile settings = IniFile::FromText("[Preset1]\nName=Mein Preset\n[Preset2]\nName=Zweites\n");
  TFormChangeList list;
  list.RelatedWidth = 40, list.RelatedHeight = 30;
  list.Add(Cut(1, 2, 3, 4));
  list.Add(Stroke(0));
  list.Add(Stroke(1));
  list.Add(Stroke(2));
  for (const char* name : {"A", "B", "C"}) {
    TFilterSet set = DefaultFilterSet();
    set.Name = name;
    list.Presets.Add(set);
  }
  // The first write stores four changes and three presets. The shorter list written over it must
  // remove every section the first one left behind.
  WriteSettingsChangeList(settings, list);
  TFormChangeList shorter;
  shorter.Add(std::make_unique<TFormMirror>());
  WriteSettingsChangeList(settings, shorter);
  // The mirror needs only FormChange0, so FormChange1 and the third preset section must be gone,
  // while the user's presets stay.
  EXPECT_FALSE(settings.HasSection("FormChange1"));
  EXPECT_FALSE(settings.HasSection("FormPreset2"));
  EXPECT_EQ(settings.ReadString("Preset1", "Name", ""), "Mein Preset");
  EXPECT_EQ(settings.ReadString("Preset2", "Name", ""), "Zweites");
  TFormChangeList back;
  ReadSettingsChangeList(settings, back);
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.TypeAt(0), fcMirror);
  // The assignment empties back and passes it. Writing an empty list removes the [FormChanges]
  // section and every change section.
  WriteSettingsChangeList(settings, back = TFormChangeList{});
  EXPECT_FALSE(settings.HasSection("FormChanges"));
  EXPECT_FALSE(settings.HasSection("FormChange0"));
}

TEST(ChangeListText, RewritingAShorterListLeavesNoStaleKeys) {
  IniFile file;
  TFormChangeList list;
  auto persp = Cut(0, 0, 10, 10);
  persp->Quad.dC1x = 3;
  list.Add(std::move(persp));
  // The first write leaves a dC1x key in FormChange0; the rectangular cut is then written into the
  // same section.
  list.WriteToFile(file, 20, 20);
  TFormChangeList rect;
  rect.Add(Cut(1, 1, 9, 9));
  rect.WriteToFile(file, 20, 20);
  // The key must be gone; otherwise the read below would turn the rectangle back into a
  // perspective quad.
  EXPECT_FALSE(file.Read("FormChange0", "dC1x").has_value());
  rect.ReadFromFile(file);
  EXPECT_TRUE(static_cast<const TFormCutting&>(rect.At(0)).Quad.IsRectangular());
}

TEST(ChangeList, TrimPresetsKeepsReferencedTail) {
  TFormChangeList list;
  for (int i = 0; i < 4; ++i) list.Presets.Add(DefaultFilterSet());
  list.Add(Stroke(1));
  // TrimPresets keeps the presets up to the highest one any tool refers to. Stroke(1) needs
  // presets 0 and 1, so four become two.
  list.TrimPresets();
  EXPECT_EQ(list.Presets.Count(), 2);
  list.Add(Gradient(1));
  list.Delete(0);
  list.TrimPresets();
  // After the stroke is deleted, the gradient's Nr 1 still holds both presets.
  EXPECT_EQ(list.Presets.Count(), 2);  // the gradient still refers to 1
}

TEST(ChangeList, QueriesAndLastDpi) {
  TFormChangeList list;
  // Out-of-range positions, such as 0 on an empty list or -1, give type 0 and no tool.
  EXPECT_EQ(list.TypeAt(0), 0);
  EXPECT_FALSE(list.IsToolAt(0));
  EXPECT_EQ(list.LastDpi(), 0);
  list.Add(Scale(100, 300));
  list.Add(Clone(1));
  list.Add(Scale(50, 0));
  EXPECT_TRUE(list.HasFormatChanges());
  EXPECT_TRUE(list.HasToolChanges());
  EXPECT_FALSE(list.HasPresetBrush());
  EXPECT_TRUE(list.IsToolAt(1));
  EXPECT_EQ(list.TypeAt(-1), 0);
  EXPECT_EQ(list.LastDpi(), 0);  // the last scaling decides, even without a dpi
  TFormInvertNegative found;
  // FindInversion returns false when the list holds no inversion. When it holds one, it returns
  // true and copies it into the argument, so R 0.5 comes back here.
  EXPECT_FALSE(list.FindInversion(found));
  auto inv = std::make_unique<TFormInvertNegative>();
  inv->R = 0.5f;
  list.Add(std::move(inv));
  EXPECT_TRUE(list.FindInversion(found));
  EXPECT_EQ(found.R, 0.5f);
  list.Presets.Add(DefaultFilterSet());
  // RemoveTools drops the clone and clears the presets, leaving both scalings and the inversion.
  list.RemoveTools();
  EXPECT_EQ(list.Count(), 3);
  EXPECT_FALSE(list.HasToolChanges());
  EXPECT_EQ(list.Presets.Count(), 0);
  // TruncateAfter(i) keeps positions 0 to i, so -1 keeps none.
  list.TruncateAfter(0);
  EXPECT_EQ(list.Count(), 1);
  list.TruncateAfter(-1);
  EXPECT_TRUE(list.Empty());
}

TEST(ChangeList, FitsPicture) {
  TFormChangeList list;
  // An empty list fits no picture, even one of size 0 x 0.
  EXPECT_FALSE(list.FitsPicture(0, 0));
  list.Add(std::make_unique<TFormRotation>(true));
  list.RelatedWidth = 100, list.RelatedHeight = 80;
  // A list holding only a turn fits any size, here 50 x 50 against a related 100 x 80.
  EXPECT_TRUE(list.FitsPicture(50, 50));
  list.Add(Cut(0, 0, 10, 10));
  // Once a cut is in the list only the related size fits, and the swapped size 80 x 100 is
  // refused.
  EXPECT_TRUE(list.FitsPicture(100, 80));
  EXPECT_FALSE(list.FitsPicture(80, 100));
}

TEST(ChangeList, AssignMakesAnIndependentDeepCopy) {
  TFormChangeList list = EveryKind();
  list.RelatedJPEG = "a.jpg", list.SavedJPEG = "a_kv.jpg", list.RelatedWidth = 3, list.RelatedHeight = 4;
  list.LoupeStep = 5;
  TFormChangeList copy;
  copy.Add(Scale(5));
  // Assign replaces the Scale(5) already in copy with deep copies of every change and takes over
  // the picture names and sizes. LoupeStep is not taken over and stays at -1.
  copy.Assign(list);
  EXPECT_EQ(copy.LoupeStep, -1);
  EXPECT_EQ(copy.RelatedJPEG, "a.jpg");
  EXPECT_EQ(Written(copy, 0, 0), Written(list, 0, 0));
  // Changing the copy's quad must not reach the original, whose dC1x stays 12 as set in EveryKind.
  static_cast<TFormCutting&>(copy.At(2)).Quad.dC1x = 99;
  EXPECT_EQ(static_cast<const TFormCutting&>(list.At(2)).Quad.dC1x, 12);
  // Clear empties the list and resets LoupeStep to -1 and the picture name, while the copy keeps
  // its 14 changes.
  list.Clear();
  EXPECT_EQ(copy.Count(), 14);
  EXPECT_EQ(list.LoupeStep, -1);
  EXPECT_TRUE(list.RelatedJPEG.empty());
}

TEST(ChangeList, Describe) {
  TFormChangeList list;
  auto dpi = Scale(100, 300);
  dpi->OnlyDpi = true;
  list.Add(std::move(dpi));
  list.Add(Clone(1));
  list.Add(Cut(0, 0, 5, 5));
  // With false the clone is left out; the OnlyDpi scaling shows its dpi, and the cut shows by
  // name.
  EXPECT_EQ(list.Describe(false), "dpi->300, Beschneiden");
  list.Add(Stroke(0));
  list.Add(Gradient(0, -1));
  list.Add(Clone(2));
  list.Add(std::make_unique<TFormMirror>());
  list.Add(Stroke(0));
  list.Add(Gradient(0, -2));
  list.Add(Gradient(0, 50));
  // With true the tools are described as well. Gradients with st -1 or -2 show as filter entries
  // (-2 with a suffix), one with st 50 shows as a gradient, and the ten changes give nine entries.
  EXPECT_EQ(list.Describe(true),
            "dpi->300, lok. Werkzeug, Beschneiden, lok. Werkzeug, Filter anwenden, Spiegelung, lok. Werkzeug, "
            "Filter anwenden(invert.), Verlauf");
}

TEST(ChangeList, FilterFileNoticeAndVersionWarning) {
  TFormChangeList list;
  // An empty list gives no notice.
  EXPECT_EQ(list.FilterFileNotice(), "");
  list.RelatedJPEG = "IMG_1.jpg";
  list.Add(std::make_unique<TFormRotation>());
  // The notice names the picture from RelatedJPEG and describes its one format change, the turn.
  EXPECT_EQ(list.FilterFileNotice(),
            "In der Filterdatei sind Formatänderungen des Bilds IMG_1.jpg enthalten.\r(90 Grad).\r\r"
            "Sollen diese auf das Bild angewendet werden?");
  list.Add(Stroke(0));
  // Once a stroke is added, the notice's opening changes to cover tool actions as well.
  EXPECT_TRUE(list.FilterFileNotice().starts_with(
      "In der Filterdatei sind Formatänderungen und Werkzeugaktionen oder Verläufe des Bilds"));
  // A list with only format changes warns for version "4.4" but not for "4.4.2" or "4.5.8"; adding
  // an alignment makes "4.5.8" warn too.
  EXPECT_TRUE(list.VersionWarning("4.4").has_value());
  EXPECT_FALSE(list.VersionWarning("4.4.2").has_value());
  EXPECT_FALSE(list.VersionWarning("4.5.8").has_value());
  list.Add(std::make_unique<TFormAligning>());
  EXPECT_TRUE(list.VersionWarning("4.5.8")->starts_with("Die kvf-Datei des Bilds stammt von der Programmversion 4.5.8"));
  // Delete(0) removes the turn, and Delete(1) then removes the alignment, which has moved to
  // position 1, so only the stroke is left.
  list.Delete(0);
  list.Delete(1);
  EXPECT_TRUE(list.FilterFileNotice().starts_with("In der Filterdatei sind Werkzeugaktionen oder Verläufe des"));
}

TEST(ChangeList, CropMagnification) {
  TFormChangeList list;
  // Without a cut nothing is magnified, so the result is 1.0.
  EXPECT_DOUBLE_EQ(list.CropMagnification(4000, 3000), 1.0);
  list.Add(Cut(0, 0, 2000, 1500));  // half the framing
  // Magnification is the ratio of the diagonals: 5000 for 4000 x 3000 against 2500 for 2000 x
  // 1500.
  EXPECT_DOUBLE_EQ(list.CropMagnification(4000, 3000), 2.0);
  // A resize before the cut changes the reference: the cut then takes half of 2000 x 1500.
  TFormChangeList scaled;
  scaled.Add(Scale(2000));
  scaled.Add(Cut(0, 0, 1000, 750));
  // After the resize the picture is 2000 x 1500, and the cut to 1000 x 750 compares diagonals of
  // 2500 and 1250, again 2.0.
  EXPECT_DOUBLE_EQ(scaled.CropMagnification(4000, 3000), 2.0);
  // Two cuts multiply; a resize in between does not magnify. After the first cut the reference is
  // 1000 x 750 (diagonal 1250); the resize to 500 makes it 500 x 375 (625), and the cut to 250 x 187
  // (diagonal sqrt(62500 + 34969) = 312.2003) magnifies by 625 / 312.2003 = 2.001920, so 4.003840.
  scaled.Add(Scale(500));
  scaled.Add(Cut(0, 0, 250, 187));
  EXPECT_NEAR(scaled.CropMagnification(4000, 3000), 4.003840, 1e-6);
  // A perspective cut counts with its mean rectangle: the right corners 200 further right make it
  // 2200 x 1500, diagonal sqrt(7090000) = 2662.7054, against the original 5000: 1.877789.
  TFormChangeList persp;
  auto c = Cut(0, 0, 2000, 1500);
  c->Quad.dC4x = 200, c->Quad.dC3x = 200;
  persp.Add(std::move(c));
  EXPECT_NEAR(persp.CropMagnification(4000, 3000), 1.877789, 1e-6);
}

TEST(ChangeListReplay, ChangesApplyInListOrder) {
  // Turn then cut differs from cut then turn; the replay must give turn-then-cut.
  const Bitmap src = Numbered(40, 30);
  TFormChangeList list;
  list.Add(std::make_unique<TFormRotation>(true));  // 30 x 40
  list.Add(Cut(2, 5, 22, 35));                      // 20 x 30
  list.Add(std::make_unique<TFormMirror>(true));
  list.Add(Scale(15, 72));                          // 10 x 15
  Bitmap b = src;
  TProcess e;
  e.SetCentre(40, 30, 1, false);
  // Apply returns the dpi of the last scaling, 72.
  EXPECT_EQ(list.Apply(b, e, {}, false, false, DefaultFilterSet()), 72);
  ASSERT_EQ(b.Width(), 10);
  ASSERT_EQ(b.Height(), 15);
  // Where each pixel comes from, followed back through the four steps: the halving takes the 2 x 2
  // block at (2X, 2Y) of the mirrored 20 x 30 picture; the mirror takes column 19 - x of the cut;
  // the cut takes (x + 2, y + 5) of the turned picture; the clockwise turn of 40 x 30 takes the
  // source pixel (y, 29 - x). The halving averages in squares: the root of the rounded mean square.
  const auto source = [&](int x, int y) {
    const int cx = 19 - x, cy = y;        // mirror
    const int tx = cx + 2, ty = cy + 5;   // cut
    return src.Pixel(ty, 29 - tx);        // turn
  };
  for (int Y = 0; Y < 15; ++Y)
    for (int X = 0; X < 10; ++X) {
      const auto channel = [&](auto of) {
        double squares = 0;
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) squares += std::pow(double(of(source(2 * X + dx, 2 * Y + dy))), 2);
        // The inner nearbyint rounds the mean square and the outer one rounds its root, the two
        // roundings the halving is expected to make.
        return static_cast<int>(std::nearbyint(std::sqrt(std::nearbyint(squares / 4))));
      };
      const auto p = b.Pixel(X, Y);
      EXPECT_EQ(p.r, channel([](Bitmap::Rgb q) { return q.r; })) << X << "," << Y;
      EXPECT_EQ(p.g, channel([](Bitmap::Rgb q) { return q.g; })) << X << "," << Y;
      EXPECT_EQ(p.b, channel([](Bitmap::Rgb q) { return q.b; })) << X << "," << Y;
    }
  // Centre (20, 15): turn -> (15, 20); cut -> (13, 15); mirror -> (7, 15); halve -> (4 rounded from 3.5, 8 from 7.5)
  EXPECT_EQ(e.Centre().x, 4);
  EXPECT_EQ(e.Centre().y, 8);
}

TEST(ChangeListReplay, ToolsWithoutTheirPresetFailBeforeThePictureIsTouched) {
  const Bitmap src = Numbered(20, 20);
  struct Case {
    std::function<std::unique_ptr<TCustomFormChange>()> make;
    const char* caption;
  };
  const Case cases[] = {
      {[] { return Stroke(1); }, "Presetpinsel"},
      {[] { return Gradient(1); }, "Verlauf"},
  };
  // The rotation comes first in the list, so b still equal to src afterwards shows that the
  // presets are checked before any change is applied.
  for (const Case& c : cases) {
    TFormChangeList list;
    list.Add(std::make_unique<TFormRotation>(true));
    list.Add(c.make());
    list.Presets.Add(DefaultFilterSet());  // only preset 0 exists
    Bitmap b = src;
    TProcess e;
    try {
      list.Apply(b, e, {}, false, false, DefaultFilterSet());
      FAIL() << c.caption << " was not refused";
    } catch (const FormChangeApplyError& error) {
      // The error message names the kind of tool by its caption.
      EXPECT_NE(std::string(error.what()).find(c.caption), std::string::npos) << error.what();
    }
    EXPECT_EQ(b, src) << c.caption;
  }
}

TEST(ChangeListReplay, SkippedOrRemovedToolsDoNotStopTheReplay) {
  const Bitmap src = Numbered(20, 10);
  TFormChangeList list;
  list.Add(Clone(1));
  list.Add(std::make_unique<TFormRotation>(true));
  list.Add(Gradient(0));
  list.Presets.Add(DefaultFilterSet());
  Bitmap b = src;
  TProcess e;
  // The two flags after {} are swapped between the calls. The first call, (false, true), skips the
  // tools and keeps them; the second, (true, false), removes them from the list.
  list.Apply(b, e, {}, false, true, DefaultFilterSet());
  // Only the turn acted, so the 20 x 10 picture became 10 wide.
  EXPECT_EQ(b.Width(), 10);
  EXPECT_EQ(list.Count(), 3);  // skipping keeps them
  Bitmap c = src;
  list.Apply(c, e, {}, true, false, DefaultFilterSet());
  EXPECT_EQ(c, b);
  EXPECT_EQ(list.Count(), 1);  // removing is permanent
  // Removing the tools also clears the presets.
  EXPECT_EQ(list.Presets.Count(), 0);
}

TEST(ChangeListCommands, UndoStepRemovesOneStepOfEachKind) {
  struct Case {
    std::vector<std::function<std::unique_ptr<TCustomFormChange>()>> items;
    int left;
  };
  using F = std::function<std::unique_ptr<TCustomFormChange>()>;
  const F cut = [] { return Cut(0, 0, 5, 5); };
  const F turn = [] { return std::make_unique<TFormRotation>(); };
  const F clone = [] { return Clone(1); };
  const F text = [] { return std::make_unique<TFormText>(); };
  const F s2 = [] { return Stroke(2); }, s5 = [] { return Stroke(5); };
  const F grad = [] { return Gradient(0); };
  const Case cases[] = {
      {{s2, s5, s5}, 1},            // the trailing strokes with the same Nr
      {{cut, clone, clone}, 1},     // the trailing run of clones
      {{text, clone, text, text}, 2},
      {{grad, grad}, 1},            // a gradient alone
      {{turn, clone, turn}, 2},     // a format change alone
      {{}, 0},
  };
  for (const Case& c : cases) {
    TFormChangeList list;
    for (const auto& make : c.items) list.Add(make());
    // Six presets exist so that Stroke(5) refers to one that is there.
    for (int i = 0; i < 6; ++i) list.Presets.Add(DefaultFilterSet());
    const auto result = list.UndoStep();
    // undone is false only for the empty list.
    EXPECT_EQ(result.undone, !c.items.empty());
    EXPECT_EQ(list.Count(), c.left);
  }
}

TEST(ChangeListCommands, UndoHandsBackAnAlignment) {
  TFormChangeList list;
  auto align = std::make_unique<TFormAligning>();
  align->Params.Name = "schief";
  list.Add(std::move(align));
  auto result = list.UndoStep();
  // Undoing an alignment hands it back in result.alignment with its parameters and leaves the list
  // empty.
  ASSERT_TRUE(result.alignment);
  EXPECT_EQ(result.alignment->Params.Name, "schief");
  EXPECT_TRUE(list.Empty());
}

TEST(ChangeListCommands, UndoReplaysTheRestOnTheOriginal) {
  const Bitmap original = Numbered(30, 20);
  TFormChangeList list;
  Bitmap working = original;
  TProcess engine;
  engine.SetCentre(30, 20, 1, false);
  // ApplyAndAppend changes working and the engine, then adds the change to the list.
  ApplyAndAppend(list, std::make_unique<TFormRotation>(true), working, engine);
  ApplyAndAppend(list, Cut(1, 2, 11, 22), working, engine);
  const Bitmap afterTurn = [&] {
    Bitmap b = original;
    TProcess e;
    TFormRotation(true).Apply(b, e);
    return b;
  }();
  // UndoAndReplay drops the cut and replays what remains on the original, so working equals the
  // original turned once.
  EXPECT_TRUE(UndoAndReplay(list, original, working, engine, {}, DefaultFilterSet()));
  EXPECT_EQ(working, afterTurn);
  // The centre (15, 10) of the 30 x 20 picture, turned clockwise, lands at (20 - 10, 15) = (10,
  // 15), with no cut left to shift it.
  EXPECT_EQ(engine.Centre().x, 20 - 10);
  EXPECT_EQ(engine.Centre().y, 15);
  EXPECT_TRUE(UndoAndReplay(list, original, working, engine, {}, DefaultFilterSet()));
  EXPECT_EQ(working, original);
  // Once the list is empty there is nothing to undo, and the call returns false.
  EXPECT_FALSE(UndoAndReplay(list, original, working, engine, {}, DefaultFilterSet()));
}

TEST(ChangeListCommands, LastSavedFormattingAndReset) {
  const Bitmap original = Numbered(30, 20);
  TFormChangeList saved;
  saved.Add(Cut(0, 0, 10, 10));
  saved.RelatedWidth = 30, saved.RelatedHeight = 20;
  TFormChangeList list;
  Bitmap working = original;
  TProcess engine;
  std::string message;
  // ApplyLastSaved copies the saved list into list and replays it; the copy holds its own change
  // objects, not the saved ones.
  EXPECT_TRUE(ApplyLastSaved(list, saved, original, working, engine, {}, DefaultFilterSet(), &message));
  EXPECT_EQ(working.Width(), 10);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_NE(&list.At(0), &saved.At(0));

  const Bitmap other = Numbered(20, 30);
  Bitmap otherWorking = other;
  // The other picture is 20 x 30, against the saved list's related 30 x 20. Because the list holds
  // a cut it does not fit, so the call returns false with this message and leaves the picture as
  // it was.
  EXPECT_FALSE(ApplyLastSaved(list, saved, other, otherWorking, engine, {}, DefaultFilterSet(), &message));
  EXPECT_EQ(message, "Die gespeicherte Formatierung passt wegen des Beschnitts\rnicht zum aktuellen Bild.");
  EXPECT_EQ(otherWorking, other);

  // ResetToOriginal empties the list and restores the original; the centre's x ends at 15, half of
  // the width 30.
  ResetToOriginal(list, original, working, engine);
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(working, original);
  EXPECT_EQ(engine.Centre().x, 15);
}

}  // namespace
}  // namespace kv
