/*
 * Checks the INI reader and writer: case-insensitive section and key lookup where the first match
 * wins, writes and erases that keep the order of lines, UTF-8 input with a Windows-1252 fallback,
 * and saving through a temporary file that is renamed over the target. The save tests use the
 * shared temporary folder and a helper that makes the final replacement fail, then look at what
 * stayed on disk. One test builds 200,000 sections and requires that reading and lookup stay fast
 * at that size. Another checks that the atomic writer removes leftover temporaries only when no
 * process holds a lock on them.
 */
#include "base/IniFile.h"

#include "../files/Fixtures.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace kv {
namespace {

namespace fs = std::filesystem;

using test::TempDir;

// Writes the bytes unchanged, in binary mode so no newline is translated. The temporary stream
// closes the file at the end of the statement; used to set up a file's previous contents before a
// save.
void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(IniFile, ReadsSectionsKeysCaseInsensitivelyAndFirstMatchWins) {
  // Both "lastaperture" and "LastAperture" match the key case-insensitively, so the read below
  // gives 8 from the earlier line, not 9; the CR of each CRLF must be stripped for "on" to compare
  // equal.
  const auto ini = IniFile::FromText(
      "[Settings]\r\nLastTonecontrol=on\r\nlastaperture=8\r\nLastAperture=9\r\n"
      "[settings]\r\nLastRed=5\r\n");
  EXPECT_EQ(ini.Read("SETTINGS", "LastToneControl"), "on");
  EXPECT_EQ(ini.Read("Settings", "LastAperture"), "8");
  // A repeated section header continues the first section.
  EXPECT_EQ(ini.Read("Settings", "LastRed"), "5");
  // Sections() lists one name per merged section, spelled as its first header was.
  EXPECT_EQ(ini.Sections(), std::vector<std::string>{"Settings"});
  // An absent key and an absent section both give a value that tests false, not an empty string.
  EXPECT_FALSE(ini.Read("Settings", "Missing"));
  EXPECT_FALSE(ini.Read("Other", "LastRed"));
}

TEST(IniFile, SectionLinesKeepOrderAndSkipLinesWithoutEquals) {
  // Section names match case-insensitively ("a" finds [A]). The line without '=' is dropped, and
  // spaces around key and value are trimmed, so " a = 2 " gives key "a" and value "2"; "x=" keeps
  // an empty value and still counts as a line.
  const auto ini = IniFile::FromText("[A]\nb=1\njunk line\n a = 2 \n\n[B]\nx=\n");
  const auto lines = ini.SectionLines("a");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].key, "b");
  EXPECT_EQ(lines[1].key, "a");
  EXPECT_EQ(lines[1].value, "2");
  ASSERT_EQ(ini.SectionLines("B").size(), 1u);
  EXPECT_EQ(ini.SectionLines("B")[0].value, "");
  // An unknown section gives an empty list, not an error.
  EXPECT_TRUE(ini.SectionLines("C").empty());
}

TEST(IniFile, WriteOverwritesFirstMatchOrAppendsAndKeepsOrder) {
  auto ini = IniFile::FromText("[S]\nOne=1\nTwo=2\n");
  // Overwriting keeps the key's first spelling "One" and its place. A new key goes at the end of
  // its section, and a new section gets a blank line before its header, as the expected text
  // shows.
  ini.Write("s", "ONE", "10");
  ini.Write("S", "Three", "3");
  ini.Write("New", "k", "v");
  EXPECT_EQ(ini.ToText(), "[S]\nOne=10\nTwo=2\nThree=3\n\n[New]\nk=v\n");
}

TEST(IniFile, WriteNeverSplitsALine) {
  IniFile ini;
  // A newline in a value would start new lines, one of them a section header. Each CR and LF
  // becomes a space, so "\r\n" turns into two spaces.
  ini.Write("S", "Key", "line1\nline2\r\n[Other]");
  EXPECT_EQ(ini.Sections().size(), 1u);
  EXPECT_EQ(ini.Read("S", "Key"), "line1 line2  [Other]");
}

TEST(IniFile, EraseSectionAndKey) {
  auto ini = IniFile::FromText("[A]\nx=1\ny=2\n[B]\nz=3\n");
  // Erase takes section and key names case-insensitively too.
  ini.EraseKey("a", "X");
  EXPECT_FALSE(ini.Read("A", "x"));
  EXPECT_EQ(ini.Read("A", "y"), "2");
  ini.EraseSection("b");
  EXPECT_FALSE(ini.HasSection("B"));
  EXPECT_EQ(ini.Sections(), std::vector<std::string>{"A"});
}

TEST(IniFile, ReadsUtf8AndFallsBackToWindows1252) {
  // "Schärfen" and a euro sign, once in UTF-8 (with a byte-order mark) and once in Windows-1252.
  const auto utf8 = IniFile::FromText("\xEF\xBB\xBF[S]\nName=Sch\xC3\xA4rfen \xE2\x82\xAC\n");
  const auto cp1252 = IniFile::FromText("[S]\r\nName=Sch\xE4rfen \x80\r\n");
  // The valid UTF-8 text is kept as it is, and the byte-order mark does not spoil the first
  // header. The second text is not valid UTF-8, so each byte is converted from Windows-1252, and
  // both reads give the same UTF-8 string.
  EXPECT_EQ(utf8.Read("S", "Name"), "Sch\xC3\xA4rfen \xE2\x82\xAC");
  EXPECT_EQ(cp1252.Read("S", "Name"), "Sch\xC3\xA4rfen \xE2\x82\xAC");
}

TEST(IniFile, MissingFileIsEmptyAndSaveRoundTrips) {
  TempDir dir;
  const auto path = dir.Path() / "Kelvo.ini";
  // Loading a missing file is not an error; it gives an empty file.
  EXPECT_TRUE(IniFile::Load(path).Sections().empty());
  IniFile ini;
  ini.Write("Preset1", "Name", "Warm und hell ä");
  ini.Write("Preset1", "LastAperture", "8");
  ini.Save(path);
  const auto back = IniFile::Load(path);
  // The reloaded text must equal the saved one, so the UTF-8 value and the order of keys survive
  // the round trip.
  EXPECT_EQ(back.ToText(), ini.ToText());
  // Nothing but the file itself remains in the folder: the temporary file was renamed.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(IniFile, FailedSaveLeavesThePreviousFileIntact) {
  TempDir dir;
  const auto path = dir.Path() / "settings.ini";
  const std::string old = "[Old]\nkey=value\n";
  WriteBytes(path, old);
  IniFile ini;
  ini.Write("New", "k", "v");
  {
    // The replacement fails once the new text is complete in the temporary file.
    test::FailingReplacement fault("settings.ini");
    try {
      ini.Save(path);
      ADD_FAILURE() << "the failed replacement was reported as success";
    } catch (const IniError& e) {
      // The error message names the target path, so the user can tell which file was not saved.
      EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
    }
    EXPECT_EQ(fault.faults, 1);
    // The helper kept the bytes written before it refused the replacement, and they are the
    // complete new text.
    EXPECT_EQ(std::string(fault.written.begin(), fault.written.end()), ini.ToText());
  }
  EXPECT_EQ(ReadWholeFile(path), old);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"settings.ini"}) << "no temporary file left behind";
  // Without the fault the same save goes through.
  ini.Save(path);
  EXPECT_EQ(ReadWholeFile(path), ini.ToText());
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"settings.ini"});
  // A folder with the target's name is not replaced, nor is a missing folder created.
  fs::create_directories(dir.Path() / "blocked.ini" / "inner");
  // Saving onto an existing directory throws instead of removing it; the directory and its content
  // stay.
  EXPECT_THROW(ini.Save(dir.Path() / "blocked.ini"), IniError);
  EXPECT_TRUE(fs::is_directory(dir.Path() / "blocked.ini" / "inner"));
  // Save does not create missing parent folders. It throws, and nothing new appears in the test
  // folder.
  EXPECT_THROW(ini.Save(dir.Path() / "no-such-folder" / "x.ini"), IniError);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"blocked.ini", "settings.ini"}));
}

TEST(IniFile, SaveKeepsThePermissionsOfTheReplacedFile) {
  TempDir dir;
  const auto path = dir.Path() / "private.ini";
  WriteBytes(path, "[A]\n");
  ::chmod(path.c_str(), 0600);
  IniFile ini;
  ini.Write("A", "k", "v");
  // The replaced file was set to 0600. The saved file, though written through a new temporary,
  // must end with the same mode.
  ini.Save(path);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Only the permission bits are compared, because st_mode also holds the file type.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(IniFile, SectionsAreFoundByNameWhateverTheirNumberAndAfterChanges) {
  // 200,000 preset sections, as a damaged or hostile filter file may hold: reading and finding
  // each one stays linear (a scan per header made this take minutes).
  constexpr int kSections = 200'000;
  std::string text;
  for (int i = 0; i < kSections; ++i) text += "[Preset" + std::to_string(i) + "]\nName=p" + std::to_string(i) + "\n";
  text += "[preset7]\nLate=1\n";  // merges into [Preset7]
  IniFile ini = IniFile::FromText(text);
  // The late "[preset7]" header merges into an existing section, so the count stays 200,000 and
  // not 200,001.
  EXPECT_EQ(ini.SectionCount(), size_t{kSections});
  // 201 probes, every 997th section, with the section name in capitals and the key in lower case.
  for (int i = 0; i < kSections; i += 997) EXPECT_EQ(ini.Read("PRESET" + std::to_string(i), "name"), "p" + std::to_string(i));
  EXPECT_EQ(ini.Read("Preset7", "Late"), "1");
  // After the first section is erased, the sections after it are still found, including the last
  // one.
  ini.EraseSection("Preset0");
  EXPECT_FALSE(ini.HasSection("Preset0"));
  EXPECT_EQ(ini.Read("Preset1", "Name"), "p1");
  EXPECT_EQ(ini.Read("Preset199999", "Name"), "p199999");
  ini.Write("Neu", "k", "v");
  // The second write gives the name in other case, so it joins "Neu" instead of making a second
  // section; "Neu" is listed last.
  ini.Write("NEU", "k2", "w");
  EXPECT_EQ(ini.SectionLines("neu").size(), 2u);
  EXPECT_EQ(ini.Sections().back(), "Neu");
  // After Clear no old name may still be found, and a write starts a file of one section.
  ini.Clear();
  EXPECT_FALSE(ini.HasSection("Preset1"));
  ini.Write("Preset1", "k", "v");
  EXPECT_EQ(ini.Sections(), std::vector<std::string>{"Preset1"});
}

TEST(IniFile, SaveRemovesTheTemporariesOfKilledSavesButNotOfRunningOnes) {
  TempDir dir;
  const auto folder = dir.Path();
  WriteBytes(folder / ".old.bmp.Ab12Cd", std::string(1000, 'x'));   // left by a killed save
  WriteBytes(folder / ".old.bmp.Zz99Yy", std::string(1000, 'y'));   // being written right now
  WriteBytes(folder / ".other.bmp.Ab12Cd", std::string(10, 'z'));   // another target's
  WriteBytes(folder / ".old.bmp.toolong", std::string(10, 'z'));    // not our pattern
  // An exclusive flock on the second temporary marks it as belonging to a save that is still
  // running, and the writer must leave it alone.
  const int running = ::open((folder / ".old.bmp.Zz99Yy").c_str(), O_RDONLY);
  ASSERT_GE(running, 0);
  ASSERT_EQ(::flock(running, LOCK_EX), 0);
  WriteFileAtomically(folder / "old.bmp", "neu");
  // Only this target's unlocked temporary with a six-character ending is removed. The other
  // target's file and the name with the longer ending stay.
  EXPECT_FALSE(fs::exists(folder / ".old.bmp.Ab12Cd"));
  EXPECT_TRUE(fs::exists(folder / ".old.bmp.Zz99Yy"));
  EXPECT_TRUE(fs::exists(folder / ".other.bmp.Ab12Cd"));
  EXPECT_TRUE(fs::exists(folder / ".old.bmp.toolong"));
  ::close(running);
  // Once the lock is released, the next save removes that temporary as well.
  WriteFileAtomically(folder / "old.bmp", "neuer");
  EXPECT_FALSE(fs::exists(folder / ".old.bmp.Zz99Yy"));
  EXPECT_EQ(ReadWholeFile(folder / "old.bmp"), "neuer");
}

TEST(IniFile, UnreadableFileThrows) {
  TempDir dir;
  // A path that exists but is a directory throws, unlike a missing path, which reads as an empty
  // file.
  EXPECT_THROW(IniFile::Load(dir.Path()), IniError);  // a folder is not a file
}

}  // namespace
}  // namespace kv
