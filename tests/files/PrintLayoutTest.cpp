/*
 * Checks how printer layouts are written to and read from ini sections, and how reading treats
 * missing, oddly spelt and out-of-range values. It also checks which fields LayoutsEqual compares
 * and how TPrinterLayoutList edits its records. The list is stored as numbered PrinterLayout
 * sections counted in Settings, each section read on top of the record before it. The last test
 * runs the default layout and the list through the whole settings file.
 */
#include <gtest/gtest.h>

#include "files/PrintLayout.h"
#include "files/Settings.h"

namespace kv {
namespace {

// Uses non-ASCII text, negative origins, mode 4 and a brightness of exactly 5/127, so a round trip
// that drops or rounds a field shows up.
TPrinterLayout Unusual() {
  TPrinterLayout l;
  l.Name = "Postkarte quer";
  l.AutoOrientation = false;
  l.Orientation = 1;
  l.Border = 120;
  l.InfixStyle = 4;
  l.OriginX = -35;
  l.OriginY = 410;
  l.LongSide = 1480;
  l.Center = true;
  l.DeltaGamma = 5.0f / 127;
  l.Copies = 3;
  l.OffsetX = -7;
  l.OffsetY = 12;
  l.Text = "[Filename]\\CR\\© Anna";
  l.TextFont = "DejaVu Sans,24,1000,$000000FF";
  l.TextAlign = 2;
  l.TextOn = true;
  l.Printer = "Büro-Drucker";
  return l;
}

// Name, long side and origin are compared one by one because LayoutsEqual can ignore them, as the
// comparison test below shows.
void ExpectStoredFieldsEqual(const TPrinterLayout& a, const TPrinterLayout& b) {
  EXPECT_EQ(a.Name, b.Name);
  EXPECT_TRUE(LayoutsEqual(a, b));
  EXPECT_EQ(a.LongSide, b.LongSide);
  EXPECT_EQ(a.OriginX, b.OriginX);
  EXPECT_EQ(a.OriginY, b.OriginY);
  EXPECT_EQ(a.DeltaGamma, b.DeltaGamma);
}

TEST(PrintLayout, WrittenAndReadBackKeepsEveryStoredField) {
  for (const TPrinterLayout& original : {Unusual(), StandardPrintLayout()}) {
    IniFile ini;
    WriteLayout(original, ini, "L");
    // Both layouts give the same count, so a key is written whether or not its value is the
    // standard one.
    EXPECT_EQ(ini.SectionLines("L").size(), 18u);
    // Reading starts from the zero layout, so each compared field has to come from the section.
    TPrinterLayout read = ZeroPrintLayout();
    ReadLayout(ini.SectionLines("L"), read);
    ExpectStoredFieldsEqual(read, original);
  }
  // The brightness survives as a multiple of 1/127.
  TPrinterLayout odd;
  odd.DeltaGamma = 0.05f;  // 6.35 / 127
  IniFile ini;
  WriteLayout(odd, ini, "L");
  // 6.35 steps are stored as the whole number 6 and read back as 6/127.
  EXPECT_EQ(ini.Read("L", "DefPrintDeltaGamma"), "6");
  TPrinterLayout read;
  ReadLayout(ini.SectionLines("L"), read);
  EXPECT_FLOAT_EQ(read.DeltaGamma, 6.0f / 127);
}

TEST(PrintLayout, AbsentAndOddlyWrittenFlagsReadAsTheirDefaults) {
  TPrinterLayout l = Unusual();  // every flag away from its default
  l.Orientation = 1;
  // Only the two flags are present, and neither is spelt exactly "true", so both read as false.
  ReadLayout(IniFile::FromText("[S]\nDefPrintCenter=TRUE\nDefPrintTextOn=True\n").SectionLines("S"), l);
  EXPECT_EQ(l.Orientation, 0);        // portrait when absent
  EXPECT_TRUE(l.AutoOrientation);     // true when absent
  EXPECT_FALSE(l.Center);             // only exactly "true"
  EXPECT_FALSE(l.TextOn);
  EXPECT_EQ(l.Printer, "");           // cleared, then read when present
  EXPECT_EQ(l.Border, 120);           // numbers absent: unchanged
  ReadLayout(IniFile::FromText("[S]\nDefPrintPortrait=false\nDefPrintAutoOrientation=False\n").SectionLines("S"), l);
  EXPECT_EQ(l.Orientation, 1);
  EXPECT_TRUE(l.AutoOrientation);  // "False" is not "false"
}

TEST(PrintLayout, HostileNumbersAreBoundedAndGarbageLeavesTheField) {
  TPrinterLayout l;
  // Each value is out of range or not a number. Copies are capped at 99, the border raised to 0,
  // the mode capped at 4, the brightness capped at 15/127 and the long side raised to 100. The
  // name is cut to 40 characters, and the unreadable offset keeps its previous 0.
  ReadLayout(IniFile::FromText("[S]\nDefPrintCopies=2000000000\nDefPrintBorder=-5\nDefPrintInfixStyle=9\n"
                               "DefPrintOffsetX=abc\nDefPrintDeltaGamma=99999\nDefPrintLongSide=0\n"
                               "DefPrintLayoutName=" + std::string(60, 'x') + "\n")
                 .SectionLines("S"),
             l);
  EXPECT_EQ(l.Copies, 99);
  EXPECT_EQ(l.Border, 0);
  EXPECT_EQ(l.InfixStyle, 4);
  EXPECT_EQ(l.OffsetX, 0);
  EXPECT_FLOAT_EQ(l.DeltaGamma, 15.0f / 127);
  EXPECT_EQ(l.LongSide, 100);
  EXPECT_EQ(l.Name.size(), 40u);
  // Names are cut after 40 characters, not bytes.
  std::string umlauts;
  for (int i = 0; i < 45; ++i) umlauts += "ä";
  ReadLayout(IniFile::FromText("[S]\nDefPrintLayoutName=" + umlauts + "\n").SectionLines("S"), l);
  // Each "ä" takes two bytes in UTF-8, so 40 characters make 80 bytes.
  EXPECT_EQ(l.Name.size(), 80u);
}

TEST(PrintLayout, ComparisonLooksAtPositionOnlyInUserDefinedMode) {
  TPrinterLayout a = StandardPrintLayout(), b = a;
  b.OriginX = 999;
  b.LongSide = 123;
  b.Name = "anders";
  b.PaperWidth = 1;
  b.MarginTop = 7;
  // Outside mode 4, origin, long side, name, paper width and top margin do not count.
  EXPECT_TRUE(LayoutsEqual(a, b));
  a.InfixStyle = b.InfixStyle = 4;
  // In mode 4 the same differences make the layouts unequal.
  EXPECT_FALSE(LayoutsEqual(a, b));
  TPrinterLayout c = StandardPrintLayout();
  c.TextFont = "Arial,18,0000,$00000001";
  // Font and printer count even outside mode 4.
  EXPECT_FALSE(LayoutsEqual(StandardPrintLayout(), c));
  c = StandardPrintLayout();
  c.Printer = "x";
  EXPECT_FALSE(LayoutsEqual(StandardPrintLayout(), c));
}

TEST(PrintLayoutList, ReplaceKeepsTheNameAndRemoveKeepsTheOrder) {
  TPrinterLayoutList list;
  for (int i = 1; i <= 5; ++i) {
    TPrinterLayout l;
    l.Name = "L" + std::to_string(i);
    l.Border = i;
    list.Add(l);
  }
  TPrinterLayout n = Unusual();
  // Replace takes the new record's fields but keeps the old name "L3". Indexes past either end are
  // ignored and leave the count at 5.
  list.Replace(2, n);
  EXPECT_EQ(list.Items(2).Name, "L3");
  EXPECT_EQ(list.Items(2).Border, 120);
  list.Replace(5, n);
  list.Replace(-1, n);
  EXPECT_EQ(list.Count(), 5);
  EXPECT_THROW(list.Items(5), std::out_of_range);
  EXPECT_THROW(list.Items(-1), std::out_of_range);
  // Removing index 3 drops L4, and then index 1 drops L2, leaving L1, L3 and L5 in order.
  list.Remove(3);
  list.Remove(1);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Items(0).Name, "L1");
  EXPECT_EQ(list.Items(1).Name, "L3");
  EXPECT_EQ(list.Items(2).Name, "L5");
}

TEST(PrintLayoutList, SectionsChainAndAShorterListErasesTheRest) {
  IniFile ini = IniFile::FromText(
      "[Settings]\nPrinterLayoutCount=3\n"
      "[PrinterLayout1]\nDefPrintLayoutName=A\nDefPrintBorder=80\nDefPrintCopies=2\n"
      "[PrinterLayout2]\nDefPrintLayoutName=B\n"
      "[PrinterLayout3]\nDefPrintLayoutName=C\nDefPrintBorder=10\n");
  TPrinterLayoutList list;
  ReadPrinterLayouts(ini, list);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Items(1).Name, "B");
  EXPECT_EQ(list.Items(1).Border, 80);  // missing key: the section before
  EXPECT_EQ(list.Items(1).Copies, 2);
  EXPECT_EQ(list.Items(2).Border, 10);
  // The first record starts from zero: a section without copies still prints one.
  EXPECT_EQ(list.Items(0).OriginX, 0);
  // After one removal, writing two sections must erase the third section left from before, and
  // reading back must give the same list.
  list.Remove(0);
  WritePrinterLayouts(list, ini);
  EXPECT_FALSE(ini.HasSection("PrinterLayout3"));
  TPrinterLayoutList again;
  ReadPrinterLayouts(ini, again);
  EXPECT_TRUE(again == list);
  // A count far beyond reason does not drive the loop.
  ini.Write("Settings", "PrinterLayoutCount", "2000000000");
  ReadPrinterLayouts(ini, again);
  EXPECT_LE(again.Count(), 1000);
}

TEST(PrintLayout, SettingsFileCarriesTheDefaultLayoutAndTheList) {
  TSettings s;
  s.PrintDefault = Unusual();
  s.PrintLayouts.Add(Unusual());
  TPrinterLayout second;
  second.Name = "Zweites";
  s.PrintLayouts.Add(second);
  IniFile ini;
  StoreSettings(s, ini, false);
  EXPECT_EQ(ini.Read("Settings", "PrinterLayoutCount"), "2");
  EXPECT_EQ(ini.Read("Settings", "DefPrintLayoutName"), "Postkarte quer");
  TSettings read;
  std::vector<std::string> problems;
  ApplySettings(ini, read, problems);
  EXPECT_TRUE(problems.empty());
  ExpectStoredFieldsEqual(read.PrintDefault, s.PrintDefault);
  EXPECT_TRUE(read.PrintLayouts == s.PrintLayouts);
  // Print layout keys read from Settings go into PrintDefault rather than ForeignSettings, so
  // storing again does not write them twice.
  for (const auto& line : read.ForeignSettings) EXPECT_FALSE(IsPrintLayoutKey(line.key)) << line.key;
  // Written again, the file holds each key once.
  IniFile again;
  StoreSettings(read, again, false);
  EXPECT_EQ(again.ToText(), ini.ToText());
}

}  // namespace
}  // namespace kv
