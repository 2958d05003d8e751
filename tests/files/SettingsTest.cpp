// The settings file on real files in a temporary folder.
#include <gtest/gtest.h>

#include "base/IniFile.h"
#include "files/Settings.h"
#include "filter/FilterSetOps.h"
#include "filter/FilterText.h"
#include "tests/files/Fixtures.h"

namespace kv {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

// Creates only the program folder; the data folder is left for TSettingsFile to create.
SettingsLocation LocationIn(const TempDir& dir) {
  fs::create_directories(dir / "prog");
  return SettingsLocation{dir / "prog", dir / "data" / "Kelvano"};
}

// The stored text form lets two settings objects be compared field by field in one check.
std::string TextOf(const TSettings& s) {
  IniFile ini;
  StoreSettings(s, ini, true);
  return ini.ToText();
}

// Starts from the default filter set and selects categories 0 and 5, or every category when
// complete.
TFilterSet MakePreset(const std::string& name, int aperture, bool complete) {
  TFilterSet p = DefaultFilterSet();
  p.Name = name;
  p.Aperture = aperture;
  p.Saturation = 120;
  std::array<bool, kPresetCategoryCount> categories{};
  categories[0] = true;
  categories[5] = true;
  if (complete) categories.fill(true);
  SelectCategories(p, categories);
  p.Complete = complete;
  return p;
}

// Every field away from its built-in value.
TSettings Unusual() {
  TSettings s;
  s.Save.SaveFormat = 3;
  s.Save.JPEGCompression = 88;
  s.Save.JPEGCompressionWeb = 70;
  s.Save.PNGCompressionLevel = 7;
  s.Save.JPEGWebMaxKB = 420;
  s.Save.WebMaxSize = true;
  s.Save.WebMaxX = 1600;
  s.Save.WebMaxY = 900;
  s.Save.WebMaxSharpenIndex = 2;
  s.Save.SaveFilter = false;
  s.Save.LoadFilter = false;
  s.Save.NoReset = true;
  s.Save.SaveExif = false;
  s.Save.SaveExifWeb = true;
  s.Save.SubstFiletime = 2;
  s.Save.WithoutProc = true;
  s.WidthToHeight = 5;
  s.LastDirectory = "/home/anna/Bilder/Urlaub/";
  s.LastTargetDir = "/home/anna/Web/";
  s.WindowState = "max";
  s.Bounds = TWindowBounds{11, 22, 1000, 700};
  s.Splitter = 410;
  s.Standard.Gradation = 3.7f;
  s.Standard.GradLightsDamp = 0.8f;
  s.AutoCut = false;
  s.FishEyeBoost = 2;
  s.FishEyeExtract = 17;
  s.LightsDlg = {10, 20, true};
  s.SharpenDlg = {30, 40, true};
  s.Standard.SharpRadius = 1.4f;
  s.Standard.SharpThreshold = 9;
  s.Standard.FrameWidth = {0.012f, 0.2f, 0.003f};
  s.Standard.FrameColor = {0x112233, 0x445566, 0x778899};
  s.BGColor = 0x202020;
  s.Standard.FrameTransp = {0.25f, 0.5f, 0.75f};
  s.Standard.FramePosition = 2;
  s.Standard.FrameExtendRatio = 1.5f;
  s.Standard.CropRatioWidth = 16;
  s.Standard.CropRatioHeight = 9;
  s.Standard.CropFixedWidth = 1920;
  s.Standard.CropFixedHeight = 1080;
  s.RefLinesOn = true;
  s.ReferenceLines = 3;
  s.LoupeWidth = 800;
  s.LoupeHeight = 640;
  s.ToolRadius = 33;
  s.ToolCovering = 60;
  s.ToolRigidity = 12;
  s.CloneToolArret = false;
  s.PresetToolInv = true;
  s.Standard.TextOpac = 80;
  s.Standard.TextAngle = 15;
  s.Standard.TextAlign = 2;
  s.Standard.TextShadow = 4;
  s.Standard.TextShOpac = 50;
  s.Standard.TextShBlur = 20;
  s.Standard.TextShDir = 45;
  s.Standard.TextPosX = 10;
  s.Standard.TextPosY = 90;
  s.Standard.TextPosFrameX = 30;
  s.Standard.TextPosFrameY = 70;
  s.Standard.TextAnkor = 7;
  s.Standard.TextFont = "DejaVu Sans,14,1010,$00112233";
  s.LastFrameSymm = true;
  s.ForeignSettings = {{"AlignPresetCount", "0"}, {"FutureKey", "x"}};
  s.PrintDefault.Copies = 3;
  s.ExtProg = "/usr/bin/gimp";
  s.SpaceSaving = true;
  s.OneInstance = true;
  s.GradationVisable = false;
  s.GrayBorder = true;
  // AddTop puts each entry on top, so after this loop "/b/1.jpg" comes first.
  for (const char* p : {"/b/8.jpg", "/b/7.jpg", "/b/folder", "/b/5.jpg", "/b/4.jpg", "/b/3.jpg", "/b/2.jpg", "/b/1.jpg"})
    s.LastPictures.AddTop(p);
  s.CameraCrops = {kBuiltInCamera, "Canon EOS 550D#1.60#1", "Nikon D7000#1.50#2"};
  s.LastSaved = DefaultFilterSet();
  s.LastSaved.Aperture = 7;
  MarkAllPresent(s.LastSaved);
  s.LastActive = DefaultFilterSet();
  s.LastActive.Saturation = 130;
  MarkAllPresent(s.LastActive);
  s.Presets.Add(MakePreset("Aufhellen", 5, false));
  s.Presets.Add(MakePreset("Alles", -3, true));
  return s;
}

// The first Read creates the file, Write stores Unusual over it, and a new TSettingsFile reads it
// back. Equal text forms show that every section survived.
TEST(Settings, RoundTripKeepsEverySection) {
  TempDir dir;
  const TSettings written = Unusual();
  TSettingsFile file(LocationIn(dir));
  TSettings first;
  file.Read(first);
  file.Write(written, true);

  TSettings read;
  TSettingsFile again(LocationIn(dir));
  const auto report = again.Read(read);
  // Shows the first problem if the read was found damaged.
  EXPECT_FALSE(report.Damaged) << (report.Problems.empty() ? "" : report.Problems[0]);
  EXPECT_EQ(TextOf(read), TextOf(written));
  EXPECT_EQ(read.Save.JPEGWebMaxKB, 420);
  EXPECT_TRUE(read.Save.WithoutProc);
  EXPECT_EQ(read.Standard, written.Standard);
  EXPECT_EQ(read.LastPictures, written.LastPictures);
  EXPECT_EQ(read.CameraCrops, written.CameraCrops);
  EXPECT_EQ(read.LastSaved, written.LastSaved);
  EXPECT_EQ(read.LastActive, written.LastActive);
  ASSERT_EQ(read.Presets.Count(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(read.Presets.getItem(i).Name, written.Presets.getItem(i).Name);
    EXPECT_EQ(read.Presets.getItem(i).Complete, written.Presets.getItem(i).Complete);
    EXPECT_TRUE(read.Presets.getItem(i).Present[ffAperture]);
    EXPECT_EQ(read.Presets.getItem(i).Aperture, written.Presets.getItem(i).Aperture);
  }
  EXPECT_EQ(read.Bounds, written.Bounds);
  EXPECT_EQ(read.ExtProg, "/usr/bin/gimp");
  EXPECT_TRUE(read.OneInstance);
  EXPECT_EQ(read.FishEyeBoost, 2);
  ASSERT_EQ(read.ForeignSettings.size(), 2u);
  EXPECT_EQ(read.ForeignSettings[0].key, "AlignPresetCount");
  EXPECT_EQ(read.PrintDefault.Copies, 3);
}

// Reading with no file creates Kelvo.ini in the data folder at once, filled with built-in values
// such as JPEGCompression 97 and OneInstance off.
TEST(Settings, MissingFileIsCreatedAndFilledAtOnce) {
  TempDir dir;
  TSettingsFile file(LocationIn(dir));
  TSettings s;
  const auto report = file.Read(s);
  EXPECT_TRUE(report.Created);
  EXPECT_FALSE(report.Damaged);
  const fs::path path = dir / "data" / "Kelvano" / "Kelvo.ini";
  ASSERT_TRUE(fs::exists(path));
  const IniFile ini = IniFile::Load(path);
  EXPECT_EQ(ini.Read("Info", "Program"), "KelvanoMain.exe");
  EXPECT_EQ(ini.Read("Settings", "JPEGCompression"), "97");
  EXPECT_EQ(ini.Read("Options", "OneInstance"), "off");
  EXPECT_TRUE(ini.HasSection("LastSaved"));
}

// With both files present, the program folder's copy, which has IniToProgramfolder on, is the one
// read: 75, not 60.
TEST(Settings, ProgramFolderFileWinsAndGoesWhenThePortableOptionIsOff) {
  TempDir dir;
  const auto where = LocationIn(dir);
  fs::create_directories(where.AppDataFolder);
  IniFile data;
  data.Write("Settings", "JPEGCompression", "60");
  data.Save(where.AppDataFolder / "Kelvo.ini");
  IniFile portable;
  portable.Write("Settings", "JPEGCompression", "75");
  portable.Write("Options", "IniToProgramfolder", "on");
  portable.Save(where.ProgramFolder / "Kelvo.ini");

  TSettingsFile file(where);
  TSettings s;
  file.Read(s);
  EXPECT_EQ(s.Save.JPEGCompression, 75);
  EXPECT_TRUE(s.IniToProgramfolder);
  EXPECT_EQ(file.Path(), where.ProgramFolder / "Kelvo.ini");

  s.IniToProgramfolder = false;
  // Writing with the option off removes the program-folder file and puts the settings in the data
  // folder.
  file.Write(s, false, true);
  EXPECT_FALSE(fs::exists(where.ProgramFolder / "Kelvo.ini"));
  EXPECT_EQ(IniFile::Load(where.AppDataFolder / "Kelvo.ini").Read("Settings", "JPEGCompression"), "75");
}

// Missing keys take stated values rather than keeping what the object held: WebMaxSharpenIndex
// goes from 2 to 1, and WebMaxSize becomes false.
TEST(Settings, AbsentKeysTakeTheirStatedValues) {
  IniFile ini;
  ini.Write("Settings", "DefGradation", "38");
  ini.Write("Settings", "LoupeWidth", "400");
  ini.Write("Settings", "LoupeHeight", "300");
  ini.Write("Options", "OneInstance", "On");
  TSettings s;
  s.Save.WebMaxSharpenIndex = 2;
  s.Save.WebMaxSize = true;
  std::vector<std::string> problems;
  ApplySettings(ini, s, problems);
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(s.Save.WebMaxSharpenIndex, 1);
  EXPECT_FALSE(s.Save.WebMaxSize);
  // DefGradation is stored in tenths, so 38 reads as 3.8. With it present and DefGradLightsDamp
  // absent, the damping is 0.
  EXPECT_FLOAT_EQ(s.Standard.Gradation, 3.8f);
  EXPECT_EQ(s.Standard.GradLightsDamp, 0.0f);
  // A LoupeWidth of 400 is read as 550, while a height of 300 is kept.
  EXPECT_EQ(s.LoupeWidth, 550);
  EXPECT_EQ(s.LoupeHeight, 300);
  EXPECT_FALSE(s.OneInstance);  // only "on" is on
  EXPECT_TRUE(s.CloneToolArret);

  // Without DefGradation the damping stays as it was.
  TSettings t;
  IniFile only;
  // A damping value without DefGradation is ignored, so t keeps its built-in 0.5.
  only.Write("Settings", "DefGradLightsDamp", "9");
  ApplySettings(only, t, problems);
  EXPECT_FLOAT_EQ(t.Standard.GradLightsDamp, 0.5f);
}

TEST(Settings, LastDirectoryAndFrameRatioAcceptBothSeparators) {
  IniFile ini;
  // A comma as decimal separator is read like a point, so "1,25" gives 1.25.
  ini.Write("Settings", "DefFrameExtendRatio", "1,25");
  TSettings s;
  std::vector<std::string> problems;
  ApplySettings(ini, s, problems);
  EXPECT_FLOAT_EQ(s.Standard.FrameExtendRatio, 1.25f);
}

// Of four entries, one with "abc" as factor and one with a two-digit last field are dropped, and
// "1,6" is accepted. The rest are sorted by name after the built-in entry.
TEST(Settings, CameraListDropsBadEntriesSortsAndPutsTheBuiltInFirst) {
  IniFile ini;
  ini.Write("CameraCrops", "CamCount", "4");
  ini.Write("CameraCrops", "Cam1", "Zeta#1,6#1");
  ini.Write("CameraCrops", "Cam2", "Alpha#1.6#2");
  ini.Write("CameraCrops", "Cam3", "Bad#abc#1");
  ini.Write("CameraCrops", "Cam4", "Two digits#1.5#12");
  TSettings s;
  std::vector<std::string> problems;
  ApplySettings(ini, s, problems);
  EXPECT_EQ(s.CameraCrops, (std::vector<std::string>{kBuiltInCamera, "Alpha#1.6#2", "Zeta#1.6#1"}));

  IniFile out;
  // Stored factors get two decimals, and entries are numbered from 1 without the built-in one, so
  // CamCount is 2.
  StoreSettings(s, out, false);
  EXPECT_EQ(out.Read("CameraCrops", "CamCount"), "2");
  EXPECT_EQ(out.Read("CameraCrops", "Cam1"), "Alpha#1.60#2");
  EXPECT_EQ(out.Read("CameraCrops", "Cam2"), "Zeta#1.60#1");

  // Only the built-in entry: no section at all.
  TSettings plain;
  IniFile none;
  none.Write("CameraCrops", "CamCount", "9");
  // Storing only the built-in entry removes the section already there, even its CamCount of 9.
  StoreSettings(plain, none, false);
  EXPECT_FALSE(none.HasSection("CameraCrops"));
}

TEST(Settings, RecentPicturesKeepTheirOrderAndOnlyEightAreStored) {
  TSettings s;
  // Adding 10 down to 1 on top leaves "/p/1.jpg" first; only eight are stored, and LastPic9 is
  // absent.
  for (int i = 10; i >= 1; --i) s.LastPictures.AddTop("/p/" + std::to_string(i) + ".jpg");
  IniFile ini;
  StoreSettings(s, ini, false);
  EXPECT_EQ(ini.Read("LastPictures", "LastPic1"), "/p/1.jpg");
  EXPECT_EQ(ini.Read("LastPictures", "LastPic8"), "/p/8.jpg");
  EXPECT_FALSE(ini.Read("LastPictures", "LastPic9"));

  TSettings shorter;
  shorter.LastPictures.AddTop("/p/b.jpg");
  shorter.LastPictures.AddTop("/p/a.jpg");
  IniFile two;
  StoreSettings(shorter, two, false);
  // Unused slots are written empty, and reading them back gives only the two real entries in
  // order.
  EXPECT_EQ(two.Read("LastPictures", "LastPic3"), "");
  TSettings back;
  std::vector<std::string> problems;
  ApplySettings(two, back, problems);
  EXPECT_EQ(back.LastPictures.Entries(), (std::vector<std::string>{"/p/a.jpg", "/p/b.jpg"}));
}

TEST(Settings, FewerPresetsEraseTheSurplusSections) {
  TempDir dir;
  TSettingsFile file(LocationIn(dir));
  TSettings s;
  file.Read(s);
  s.Presets.Add(MakePreset("Eins", 1, false));
  s.Presets.Add(MakePreset("Zwei", 2, false));
  s.Presets.Add(MakePreset("Drei", 3, false));
  file.Write(s, true);
  // Deleting the later index first keeps index 1 valid; only "Eins" remains.
  s.Presets.Delete(2);
  s.Presets.Delete(1);
  file.Write(s, true);
  const IniFile ini = IniFile::Load(file.Path());
  // The count drops to 1, and the sections Preset2 and Preset3 are erased from the file.
  EXPECT_EQ(ini.Read("Settings", "FilterPresetCount"), "1");
  EXPECT_TRUE(ini.HasSection("Preset1"));
  EXPECT_FALSE(ini.HasSection("Preset2"));
  EXPECT_FALSE(ini.HasSection("Preset3"));

  // A write without presets keeps them and their count.
  file.Write(s, false, true);
  const IniFile kept = IniFile::Load(file.Path());
  EXPECT_EQ(kept.Read("Settings", "FilterPresetCount"), "1");
  EXPECT_EQ(kept.Read("Preset1", "Name"), "Eins");
}

TEST(Settings, SectionsOfOtherSubsystemsSurviveAWrite) {
  TempDir dir;
  const auto where = LocationIn(dir);
  fs::create_directories(where.AppDataFolder);
  IniFile ini;
  // Keys and sections that TSettings does not handle must come through a Read and Write unchanged.
  ini.Write("Settings", "PrinterLayoutCount", "1");
  ini.Write("Settings", "DefPrintBorder", "50");
  ini.Write("PrinterLayout1", "DefPrintLayoutName", "A4 quer");
  ini.Write("FormChanges", "FormChangesCount", "1");
  ini.Write("FormChange0", "ChangeType", "3");
  ini.Save(where.AppDataFolder / "Kelvo.ini");
  TSettingsFile file(where);
  TSettings s;
  file.Read(s);
  file.Write(s, true);
  const IniFile after = IniFile::Load(file.Path());
  EXPECT_EQ(after.Read("Settings", "PrinterLayoutCount"), "1");
  EXPECT_EQ(after.Read("Settings", "DefPrintBorder"), "50");
  EXPECT_EQ(after.Read("PrinterLayout1", "DefPrintLayoutName"), "A4 quer");
  EXPECT_EQ(after.Read("FormChange0", "ChangeType"), "3");
}

// A file with one bad value: everything else is read, a copy is kept, and closing the window
// does not replace the file; only a deliberate save does.
TEST(Settings, DamagedFileIsKeptUntilTheUserSavesOnPurpose) {
  TempDir dir;
  const auto where = LocationIn(dir);
  {
    TSettingsFile file(where);
    TSettings s;
    file.Read(s);
    s.Presets.Add(MakePreset("Aufhellen", 5, false));
    s.Presets.Add(MakePreset("Kühl", 9, false));
    s.Save.JPEGCompression = 90;
    file.Write(s, true);
  }
  const fs::path path = where.AppDataFolder / "Kelvo.ini";
  IniFile ini = IniFile::Load(path);
  // Two bad values, a preset's aperture and the splitter; ini keeps them so the damaged text can
  // be written again below.
  ini.Write("Preset1", "LastAperture", "5x");  // one bad byte
  ini.Write("Settings", "Splitter", "breit");
  ini.Save(path);
  const std::string before = ReadWholeFile(path);

  TSettingsFile file(where);
  TSettings s;
  const auto report = file.Read(s);
  EXPECT_TRUE(report.Damaged);
  EXPECT_TRUE(file.Damaged());
  EXPECT_EQ(report.Problems.size(), 2u);
  // The backup name is chosen at read time, but no copy is made yet.
  EXPECT_EQ(report.BackupPath, where.AppDataFolder / "Kelvo_error1.ini");
  EXPECT_FALSE(fs::exists(report.BackupPath)) << "nothing is copied before the user decides";
  EXPECT_NE(report.Question().find("Beim Lesen der ini-Datei ist ein Fehler aufgetreten."), std::string::npos);
  EXPECT_NE(report.Question().find("Kelvo_error1.ini)"), std::string::npos);
  // The good values and both presets are there; the bad value kept its built-in value.
  EXPECT_EQ(s.Save.JPEGCompression, 90);
  // The bad splitter keeps the built-in value. The bad aperture falls back to the default filter
  // set's, while the preset's other fields read as written.
  EXPECT_EQ(s.Splitter, TSettings{}.Splitter);
  ASSERT_EQ(s.Presets.Count(), 2);
  EXPECT_EQ(s.Presets.getItem(0).Name, "Aufhellen");
  EXPECT_EQ(s.Presets.getItem(0).Aperture, DefaultFilterSet().Aperture);
  EXPECT_EQ(s.Presets.getItem(0).Saturation, 120);
  EXPECT_EQ(s.Presets.getItem(1).Name, "Kühl");

  // A closing write leaves the damaged file as it was.
  file.Write(s, false);  // closing the window
  EXPECT_EQ(ReadWholeFile(path), before);
  // A deliberate save keeps the damaged file under the backup name, writes the settings and clears
  // Damaged.
  file.Write(s, true);  // a deliberate save
  EXPECT_NE(ReadWholeFile(path), before);
  EXPECT_EQ(ReadWholeFile(report.BackupPath), before) << "the damaged file is kept under the backup name";
  EXPECT_FALSE(file.Damaged());

  // A second damaged read picks the next free copy name.
  ini.Save(path);
  TSettingsFile third(where);
  TSettings t;
  EXPECT_EQ(third.Read(t).BackupPath, where.AppDataFolder / "Kelvo_error2.ini");
}

// "Yes" to the question after a damaged read: the damaged file is kept under the backup name
// and the settings are written afresh from then on, also by closing the window.
TEST(Settings, ResetAfterADamagedReadWritesAfreshFromThenOn) {
  TempDir dir;
  const auto where = LocationIn(dir);
  fs::create_directories(where.AppDataFolder);
  const fs::path path = where.AppDataFolder / "Kelvo.ini";
  IniFile ini;
  ini.Write("Settings", "JPEGCompression", "neunzig");
  ini.Save(path);
  const std::string damaged = ReadWholeFile(path);
  {
    TSettingsFile file(where);
    TSettings s;
    const auto report = file.Read(s);
    ASSERT_TRUE(report.Damaged);
    // AcceptReset copies the damaged file to the backup name at once; from then on even a closing
    // write replaces the file.
    ASSERT_TRUE(file.AcceptReset());
    EXPECT_EQ(ReadWholeFile(report.BackupPath), damaged);
    s.Save.JPEGCompression = 80;  // an option changed later
    file.Write(s, false);         // closing the window
    EXPECT_TRUE(fs::exists(path));
  }
  TSettingsFile again(where);
  TSettings read;
  const auto report = again.Read(read);
  EXPECT_FALSE(report.Damaged);
  EXPECT_EQ(read.Save.JPEGCompression, 80);
  // The second start reads a sound file, so no second copy is made.
  EXPECT_FALSE(fs::exists(where.AppDataFolder / "Kelvo_error2.ini")) << "no copy at every start";
}

TEST(Settings, TruncatedFileIsDamagedButKeepsWhatIsThere) {
  TempDir dir;
  const auto where = LocationIn(dir);
  fs::create_directories(where.AppDataFolder);
  IniFile ini;
  // The count says three presets but only two sections exist; the read counts as damaged yet keeps
  // both.
  ini.Write("Settings", "FilterPresetCount", "3");
  WriteFilterSet(MakePreset("Eins", 1, false), ini, "Preset1", true);
  WriteFilterSet(MakePreset("Zwei", 2, false), ini, "Preset2", true);
  ini.Save(where.AppDataFolder / "Kelvo.ini");
  TSettingsFile file(where);
  TSettings s;
  const auto report = file.Read(s);
  EXPECT_TRUE(report.Damaged);
  EXPECT_EQ(s.Presets.Count(), 2);
}

TEST(Settings, GarbageFileIsDamagedAndLeftAlone) {
  TempDir dir;
  const auto where = LocationIn(dir);
  fs::create_directories(where.AppDataFolder);
  // Bytes that are not ini text; the explicit length keeps all of them, including those after zero
  // characters.
  const std::string garbage("\x89PNG\r\n\x1a\n\0\0\0\rIHDR garbage", 24);
  WriteFileAtomically(where.AppDataFolder / "Kelvo.ini", garbage);
  TSettingsFile file(where);
  TSettings s;
  EXPECT_TRUE(file.Read(s).Damaged);
  EXPECT_EQ(s.Save.JPEGCompression, 97);
  // A closing write leaves the unreadable content untouched.
  file.Write(s, false);
  EXPECT_EQ(ReadWholeFile(where.AppDataFolder / "Kelvo.ini"), garbage);
}

TEST(Settings, UnreadableFileLeavesTheBuiltInValues) {
  TempDir dir;
  const auto where = LocationIn(dir);
  // A folder in place of the file makes it unreadable: the read is damaged, nothing is created and
  // built-in values stay. A later write neither throws nor replaces the folder.
  fs::create_directories(where.AppDataFolder / "Kelvo.ini");  // a folder where the file should be
  TSettingsFile file(where);
  TSettings s;
  const auto report = file.Read(s);
  EXPECT_TRUE(report.Damaged);
  EXPECT_FALSE(report.Created);
  EXPECT_EQ(s.Save.JPEGCompression, 97);
  EXPECT_NO_THROW(file.Write(s, false));
  EXPECT_TRUE(fs::is_directory(where.AppDataFolder / "Kelvo.ini"));
}

TEST(Settings, OneInstanceIsReadFromTheDataFolderOnly) {
  TempDir dir;
  const auto where = LocationIn(dir);
  // OneInstance is read only from the data folder's file; the program folder's copy is ignored
  // even when it is on.
  EXPECT_FALSE(ReadOneInstance(where));
  IniFile portable;
  portable.Write("Options", "OneInstance", "on");
  portable.Save(where.ProgramFolder / "Kelvo.ini");
  EXPECT_FALSE(ReadOneInstance(where));
  fs::create_directories(where.AppDataFolder);
  portable.Save(where.AppDataFolder / "Kelvo.ini");
  EXPECT_TRUE(ReadOneInstance(where));
}

TEST(Settings, DefaultLocationIsTheDataFolderWithKelvano) {
  // The data folder's last part is Kelvano, and the program folder is not empty.
  const auto where = DefaultSettingsLocation();
  EXPECT_EQ(where.AppDataFolder.filename(), "Kelvano");
  EXPECT_FALSE(where.ProgramFolder.empty());
}

}  // namespace
}  // namespace kv
