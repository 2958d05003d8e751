// Filter files beside pictures: names, which files belong to a picture, writing and reading
// with the change list, damaged files.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "../files/Fixtures.h"
#include "base/IniFile.h"
#include "files/FilterFile.h"
#include "filter/FilterText.h"
#include "geometry/FormCutting.h"
#include "geometry/FormRotation.h"
#include "geometry/FormTools.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

using test::TempDir;

// Writes the text in binary mode, so the reader sees exactly these bytes with no line-end
// translation. The stream is a temporary, so it is closed at the end of the statement, before any
// reader opens the file.
void WriteText(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Each case gives the saved picture's name, the picture the filter file lies beside, and whether
// it is a batch file. Every expected name lies in the picture's folder, "/f", even when the saved
// picture was in another folder.
TEST(FilterFileName, DerivedFromSavedNameAndPicture) {
  struct Case {
    const char* saved;
    const char* picture;
    bool batch;
    const char* expected;
  };
  // Worked examples: "IMG_1_kv.jpg" beside "/f/IMG_1.jpg" gives "/f/IMG_1.kvf". "Urlaub.jpg",
  // which shares no stem with the picture, is appended as "/f/IMG_1_Urlaub.kvf". "IMG_10.jpg"
  // shares the prefix "IMG_1", so only the rest "0" is appended. A batch file ends in "_todo"
  // whatever the saved name is.
  const Case cases[] = {
      {"IMG_1_kv.jpg", "/f/IMG_1.jpg", false, "/f/IMG_1.kvf"},
      {"IMG_1_kv_sw.jpg", "/f/IMG_1.jpg", false, "/f/IMG_1_kv_sw.kvf"},
      {"Urlaub.jpg", "/f/IMG_1.jpg", false, "/f/IMG_1_Urlaub.kvf"},
      {"IMG_1_kv", "/f/IMG_1.jpg", true, "/f/IMG_1_todo.kvf"},
      {"/other/folder/IMG_1_kv.png", "/f/IMG_1.jpg", false, "/f/IMG_1.kvf"},
      {"IMG_10.jpg", "/f/IMG_1.jpg", false, "/f/IMG_1_0.kvf"},         // the common prefix goes
      {"IMG_1_kvw.jpg", "/f/IMG_1.jpg", false, "/f/IMG_1_kvw.kvf"},    // "_kv" only at the end
      {"IMG_1_kv_kv.jpg", "/f/IMG_1.jpg", false, "/f/IMG_1_kv_kv.kvf"},  // its first occurrence must end it
      {"IMG_1.jpg", "/f/IMG_1.jpg", false, "/f/IMG_1.kvf"},
      {"", "/f/IMG_1.jpg", false, "/f/IMG_1.kvf"},
      {"a.jpgb_kv.jpg", "/f/a.jpgb.jpg", false, "/f/a.jpgb.kvf"},      // only the last extension counts
      {"Foto.JPG", "/f/img.JPG", false, "/f/img_Foto.kvf"},
  };
  // The two names streamed after the check appear in the failure message, so a failing case can be
  // told from the others.
  for (const Case& c : cases)
    EXPECT_EQ(FilterFileName(c.saved, c.picture, c.batch), fs::path(c.expected)) << c.saved << " " << c.picture;
}

// The batch mark is "_todo.kvf" at the end of the file name. The same text inside a folder name
// does not count.
TEST(FilterFileName, BatchFiles) {
  EXPECT_TRUE(IsBatchFilterFile("/f/IMG_1_todo.kvf"));
  EXPECT_TRUE(IsBatchFilterFile("x_todo.kvf"));
  EXPECT_FALSE(IsBatchFilterFile("_todo.kvf"));  // the mark must follow a first character
  EXPECT_FALSE(IsBatchFilterFile("/f/IMG_1.kvf"));
  EXPECT_FALSE(IsBatchFilterFile("/f_todo.kvf/IMG_1.kvf"));
}

TEST(FilterFileVersionText, FirstThreeNumbers) {
  // Only the dots are counted, so the check holds for any three dot-separated parts, whatever
  // their numbers.
  const std::string v = FilterFileVersion();
  EXPECT_EQ(std::count(v.begin(), v.end(), '.'), 2) << v;
}

// Writes a file with two form changes and a filter set. It then checks both the raw INI keys and
// what the filter-file reader gives back.
TEST(FilterFiles, WrittenAndReadWithTheChangeList) {
  TempDir dir;
  const fs::path picture = dir / "IMG_1.jpg";
  TFormChangeList list;
  list.Add(std::make_unique<TFormRotation>(false));
  auto cut = std::make_unique<TFormCutting>();
  // Uses the comma operator to set both fields in one statement, giving a cut 300 wide and 200
  // high.
  cut->Quad.Right = 300, cut->Quad.Bottom = 200;
  list.Add(std::move(cut));
  list.SavedJPEG = "/somewhere/IMG_1_kv.jpg";
  TFilterSet set = DefaultFilterSet();
  set.Aperture = 7;
  // The name is set only so that the check below can show it is not written to Settings.
  set.Name = "nicht geschrieben";
  const fs::path kvf = FilterFileName(list.SavedJPEG, picture, false);
  // Height 480 is passed before width 640, and the two read back as RelatedHeight and
  // RelatedWidth. The flag true is written as Complete=true.
  WriteFilterFile(kvf, picture, set, 480, 640, true, list);

  // Loads the file as a plain INI file, without the filter-file reader, to see the written keys as
  // stored. Info must be the first section.
  const IniFile raw = IniFile::Load(kvf);
  EXPECT_EQ(raw.Sections().front(), "Info");
  EXPECT_EQ(raw.ReadString("Info", "Program", ""), "KelvanoMain.exe");
  // Only file names are stored: the picture's folder and the "/somewhere" folder of the saved name
  // are dropped.
  EXPECT_EQ(raw.ReadString("Info", "RelatedJPEG", ""), "IMG_1.jpg");
  EXPECT_EQ(raw.ReadString("Info", "SavedJPEG", ""), "IMG_1_kv.jpg");
  EXPECT_FALSE(raw.Read("Settings", "Name").has_value());
  EXPECT_EQ(raw.ReadString("Settings", "Complete", ""), "true");
  EXPECT_EQ(raw.ReadString("FormChanges", "RelatedWidth", ""), "640");
  EXPECT_EQ(raw.ReadString("FormChanges", "RelatedHeight", ""), "480");

  // The second argument names the picture being opened. Because it matches RelatedJPEG, the saved
  // name is kept; the last check shows it is dropped for another picture.
  const FilterFileContent content = ReadFilterFile(kvf, "IMG_1.jpg");
  EXPECT_EQ(content.Set.Aperture, 7);
  EXPECT_TRUE(content.Set.Complete);
  EXPECT_EQ(content.Changes.Count(), 2);
  EXPECT_EQ(content.Changes.RelatedJPEG, "IMG_1.jpg");
  EXPECT_EQ(content.Changes.SavedJPEG, "IMG_1_kv.jpg");
  // The name has no "_todo" mark, and a file just written by this writer brings no version warning
  // and no notes.
  EXPECT_FALSE(content.IsBatch);
  EXPECT_FALSE(content.VersionMessage);
  EXPECT_TRUE(content.Notes.empty());

  // Read for another picture, the saved name does not apply.
  EXPECT_TRUE(ReadFilterFile(kvf, "IMG_2.jpg").Changes.SavedJPEG.empty());
}

TEST(FilterFiles, WithoutGeometryThereAreNoChangeSectionsAndRewritingReplaces) {
  TempDir dir;
  const fs::path picture = dir / "a.jpg", kvf = dir / "a.kvf";
  TFormChangeList list;
  // A list holding only a mirror writes no FormChanges or FormChange0 section. Reading the file
  // back therefore gives an empty change list.
  list.Add(std::make_unique<TFormMirror>());
  WriteFilterFile(kvf, picture, DefaultFilterSet(), 10, 10, true, list);
  // The second write, with Complete false, must replace the first file in place.
  WriteFilterFile(kvf, picture, DefaultFilterSet(), 10, 10, false, list);
  const IniFile raw = IniFile::Load(kvf);
  EXPECT_FALSE(raw.HasSection("FormChanges"));
  EXPECT_FALSE(raw.HasSection("FormChange0"));
  EXPECT_TRUE(ReadFilterFile(kvf).Changes.Empty());
  std::vector<std::string> names;
  // Lists every entry of the folder, so a temporary file left over from the replacement would show
  // up.
  for (const auto& e : fs::directory_iterator(dir.Path())) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"a.kvf"});  // no temporary file left behind
}

// Tries three ways for a write to fail: a missing folder, a file size limit, and a fault injected
// just before the rename. Each must throw FilterFileError and leave the old file as it was.
TEST(FilterFiles, WriteFailureKeepsTheOldFileAndSaysSo) {
  TempDir dir;
  const fs::path kvf = dir / "a.kvf";
  // The old file holds LastAperture 3, which is read back after the failed writes to show that the
  // old file survived.
  WriteText(kvf, "[Settings]\nLastAperture=3\n");
  TFormChangeList list;
  try {
    WriteFilterFile(dir / "fehlt" / "a.kvf", dir / "a.jpg", DefaultFilterSet(), 1, 1, true, list);
    ADD_FAILURE() << "written into a missing folder";
  } catch (const FilterFileError& e) {
    // The message names the file by its file name, not only by the folder that is missing.
    EXPECT_NE(std::string(e.what()).find("a.kvf konnte nicht geschrieben werden"), std::string::npos) << e.what();
  }
  // A full disk, made with a file size limit, which binds root too (CI runs as root, where
  // folder permissions would not stop the write).
  rlimit old{};
  // The current limit is kept so that it can be put back after the write.
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. Ignoring the signal
  // makes the write fail with an error instead.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit tiny = old;
  // Only the soft limit is lowered, to 16 bytes. The hard limit stays, so the old soft limit can
  // be restored without privileges.
  tiny.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
  EXPECT_THROW(WriteFilterFile(kvf, dir / "a.jpg", DefaultFilterSet(), 1, 1, true, list), FilterFileError);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previousHandler);
  // Aperture 3 is the value written by hand above, so the reader sees the old file.
  EXPECT_EQ(ReadFilterFile(kvf).Set.Aperture, 3);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"a.kvf"}) << "no temporary file left behind";
  // A failure after the new file was written completely, just before it replaces the old one.
  const Bytes before = test::ReadBytes(kvf);
  {
    // The fault lasts for this block only. It fires for each replacement of a file named "a.kvf"
    // once its temporary file has been written.
    test::FailingReplacement fault("a.kvf");
    EXPECT_THROW(WriteFilterFile(kvf, dir / "a.jpg", DefaultFilterSet(), 1, 1, true, list), FilterFileError);
    // Exactly one replacement was attempted. Its temporary file held new bytes, so the fault came
    // after a complete write.
    EXPECT_EQ(fault.faults, 1);
    EXPECT_NE(fault.written, before);
  }
  // The old file must be unchanged byte for byte.
  EXPECT_EQ(test::ReadBytes(kvf), before);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"a.kvf"}) << "no temporary file left behind";
}

TEST(FilterFiles, BatchFileAndVersionWarning) {
  TempDir dir;
  const fs::path kvf = dir / "IMG_1_todo.kvf";
  // A hand-written file with a "_todo" name, Version 4.4 in Info, one form change and one preset.
  WriteText(kvf,
            "[Info]\nVersion=4.4\nRelatedJPEG=IMG_1.jpg\n[Settings]\nLastAperture=2\n[FormChanges]\n"
            "FormChangesCount=1\nPresetCount=1\n[FormChange0]\nChangeType=10\nEntries=1\nNr=0\nX=1\nY=1\nr=3\n"
            "[Preset0]\nName=P\nComplete=false\nLastAperture=5\n");
  const FilterFileContent content = ReadFilterFile(kvf, "IMG_1.jpg");
  EXPECT_TRUE(content.IsBatch);
  ASSERT_TRUE(content.VersionMessage);
  // The file itself says only "4.4", while the check looks for "4.4.2" in the warning.
  EXPECT_NE(content.VersionMessage->find("4.4.2"), std::string::npos);
  // The preset's own LastAperture of 5 is read as its Aperture, apart from the main Settings value
  // of 2.
  EXPECT_EQ(content.Changes.Presets.getItem(0).Aperture, 5);
}

TEST(FilterFiles, DamagedFilesGiveAClearMessage) {
  TempDir dir;
  struct Case {
    const char* name;
    const char* text;
    const char* mention;
  };
  // Each file lacking a Settings section is "keine Filter-Datei", including the one holding only
  // Info. The others fail on one bad value, and the message must name the section or key that
  // holds it. A PresetCount of 2000000000 is refused as well.
  const Case cases[] = {
      {"empty.kvf", "", "keine Filter-Datei"},
      {"binary.kvf", "\x01\x02\xff\xfe garbage\n\x00\x00", "keine Filter-Datei"},
      {"info-only.kvf", "[Info]\nRelatedJPEG=a.jpg\n", "keine Filter-Datei"},
      {"bad-setting.kvf", "[Settings]\nLastAperture=hoch\n", "[Settings]"},
      {"bad-change.kvf", "[Settings]\n[FormChanges]\nFormChangesCount=1\n[FormChange0]\nChangeType=2\nTop=x\n",
       "FormChange0"},
      {"bad-preset.kvf",
       "[Settings]\n[FormChanges]\nFormChangesCount=0\nPresetCount=1\n[Preset0]\nLastFrameColor1=lila\n", "Preset0"},
      {"bad-count.kvf", "[Settings]\n[FormChanges]\nFormChangesCount=viele\n", "FormChangesCount"},
      {"huge-presets.kvf", "[Settings]\n[FormChanges]\nFormChangesCount=0\nPresetCount=2000000000\n", "PresetCount"},
  };
  for (const Case& c : cases) {
    const fs::path p = dir / c.name;
    {
      std::ofstream out(p, std::ios::binary);
      // The length is counted up to the first zero byte, so the text is written only up to it.
      out.write(c.text, static_cast<std::streamsize>(std::char_traits<char>::length(c.text)));
    }
    try {
      ReadFilterFile(p, "a.jpg");
      ADD_FAILURE() << c.name << " was read";
    } catch (const FilterFileError& e) {
      const std::string message = e.what();
      // Every message must name the file and also the part at fault.
      EXPECT_NE(message.find(c.name), std::string::npos) << message;
      EXPECT_NE(message.find(c.mention), std::string::npos) << message;
    }
  }
  try {
    ReadFilterFile(dir / "fehlt.kvf");
    ADD_FAILURE() << "missing file was read";
  } catch (const FilterFileError& e) {
    // A missing file gets its own exact message with the full path, not the damaged-file text.
    EXPECT_EQ(std::string(e.what()), "Die Datei " + (dir / "fehlt.kvf").string() + " existiert nicht.");
  }
  // A folder given as the filter file also throws.
  EXPECT_THROW(ReadFilterFile(dir.Path()), FilterFileError);  // a folder
}

TEST(FilterFiles, NamesOfPicturesArePlainNamesInTheFolder) {
  TempDir dir;
  // A 100000-character name behind "../" must be refused. Its message stays under 300 characters,
  // so the value is shortened in it.
  const std::string longName(100'000, 'x');
  const std::string refused[] = {"../other/private.jpg", "/etc/passwd", "sub/a.jpg", "..", ".", "a\\b.jpg",
                                 "../" + longName};
  // Both keys must hold a plain file name in the filter file's folder. Parent folders, absolute
  // paths, sub-folders, "." and "..", and backslashes are refused.
  for (const char* key : {"RelatedJPEG", "SavedJPEG"}) {
    for (const std::string& value : refused) {
      const fs::path kvf = dir / "a.kvf";
      // Each round rewrites the same file, so every read meets exactly one bad value.
      WriteText(kvf, "[Info]\n" + std::string(key) + "=" + value + "\n[Settings]\n");
      try {
        ReadFilterFile(kvf, "a.jpg");
        ADD_FAILURE() << key << "=" << value << " was read";
      } catch (const FilterFileError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(kvf.string()), std::string::npos) << message;
        EXPECT_NE(message.find(key), std::string::npos) << message;
        EXPECT_LT(message.size(), 300u) << "a long value is cut";
      }
    }
  }
  // A blank and a ".." inside a longer name still count as plain names, and both are kept as
  // written.
  WriteText(dir / "a.kvf", "[Info]\nRelatedJPEG=a b.jpg\nSavedJPEG=a..b_kv.jpg\n[Settings]\n");
  const FilterFileContent plain = ReadFilterFile(dir / "a.kvf", "a b.jpg");
  EXPECT_EQ(plain.Changes.RelatedJPEG, "a b.jpg");
  EXPECT_EQ(plain.Changes.SavedJPEG, "a..b_kv.jpg");
}

TEST(FilterFiles, UnknownChangesAreReportedNotSilentlyDropped) {
  TempDir dir;
  const fs::path kvf = dir / "a.kvf";
  // Type 99 is unknown. It is skipped, the type-4 change remains as the only change, and a note
  // naming 99 reports the skip.
  WriteText(kvf, "[Settings]\n[FormChanges]\nFormChangesCount=2\n[FormChange0]\nChangeType=99\n[FormChange1]\nChangeType=4\n");
  const FilterFileContent content = ReadFilterFile(kvf);
  EXPECT_EQ(content.Changes.Count(), 1);
  ASSERT_FALSE(content.Notes.empty());
  EXPECT_NE(content.Notes.front().find("99"), std::string::npos);
}

// Foto.kvf belongs through its RelatedJPEG despite its name. IMG_1_x.kvf has the picture's stem
// but names IMG_2.jpg, so it does not belong. Names compare exactly: img_1.jpg and IMG_1.JPG do
// not match. The empty IMG_1.KVF still belongs by its name. A damaged file, a .txt file and a
// folder are skipped without an error.
TEST(FilterFiles, BelongingByRelatedPictureOrByName) {
  TempDir dir;
  WriteText(dir / "IMG_1.jpg", "x");
  WriteText(dir / "IMG_1.kvf", "[Info]\nRelatedJPEG=IMG_1.jpg\n[Settings]\n");
  WriteText(dir / "IMG_1_sw.kvf", "[Info]\nRelatedJPEG=IMG_1.jpg\n[Settings]\n");
  WriteText(dir / "Foto.kvf", "[Info]\nRelatedJPEG=IMG_1.jpg\n[Settings]\n");     // renamed by hand
  WriteText(dir / "IMG_1_todo.kvf", "[Info]\nRelatedJPEG=IMG_1.jpg\n[Settings]\n");
  WriteText(dir / "IMG_1_x.kvf", "[Info]\nRelatedJPEG=IMG_2.jpg\n[Settings]\n");  // another picture
  WriteText(dir / "img_1.kvf", "[Info]\nRelatedJPEG=img_1.jpg\n");                // names compare exactly
  WriteText(dir / "IMG_1.KVF", "");                                              // belongs by its name
  WriteText(dir / "Other.kvf", "[Info]\nRelatedJPEG=IMG_1.JPG\n");
  WriteText(dir / "IMG_1.txt", "[Info]\nRelatedJPEG=IMG_1.jpg\n");
  WriteText(dir / "broken.kvf", "\xff\xfe\x00[Info");
  fs::create_directory(dir / "IMG_1_dir.kvf");
  auto names = BelongingFilterFiles(dir / "IMG_1.jpg");
  // The folder's order is not fixed, so the names are sorted. Upper-case letters sort before
  // lower-case ones.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Foto.kvf", "IMG_1.KVF", "IMG_1.kvf", "IMG_1_sw.kvf", "IMG_1_todo.kvf"}));
  // A missing folder gives an empty list, not an error.
  EXPECT_TRUE(BelongingFilterFiles(dir / "nothing" / "IMG_1.jpg").empty());  // missing folder
}

TEST(FilterFiles, SavedNamesRelatedPictureAndRename) {
  TempDir dir;
  WriteText(dir / "IMG_1.jpg", "x");
  WriteText(dir / "IMG_1.kvf", "[Info]\nRelatedJPEG=IMG_1.jpg\nSavedJPEG=IMG_1_kv.jpg\n");
  WriteText(dir / "IMG_2.kvf", "[Info]\nRelatedJPEG=IMG_2.jpg\nSavedJPEG=IMG_2_kv.jpg\n");  // picture gone
  WriteText(dir / "IMG_3.kvf", "[Info]\nRelatedJPEG=../IMG_1.jpg\nSavedJPEG=evil.jpg\n");
  WriteText(dir / "IMG_4.kvf", "[Info]\nRelatedJPEG=IMG_1.jpg\n");
  // Only IMG_1.kvf counts. IMG_2's picture is gone, IMG_3's related name leaves the folder, and
  // IMG_4 has no saved name.
  EXPECT_EQ(SavedNames(dir.Path()), std::vector<std::string>{"IMG_1_kv.jpg"});
  EXPECT_EQ(RelatedPictureOf(dir / "IMG_2.kvf"), "IMG_2.jpg");
  // A missing file gives an empty name rather than an error.
  EXPECT_EQ(RelatedPictureOf(dir / "fehlt.kvf"), "");
  SetRelatedPicture(dir / "IMG_2.kvf", "Neu.jpg");
  EXPECT_EQ(RelatedPictureOf(dir / "IMG_2.kvf"), "Neu.jpg");
  // Changing the related picture keeps the other Info keys, such as SavedJPEG.
  EXPECT_EQ(IniFile::Load(dir / "IMG_2.kvf").ReadString("Info", "SavedJPEG", ""), "IMG_2_kv.jpg");
  EXPECT_THROW(SetRelatedPicture(dir / "fehlt.kvf", "x.jpg"), FilterFileError);
  // A failed change must not create the missing file.
  EXPECT_FALSE(fs::exists(dir / "fehlt.kvf"));
}

TEST(FilterFiles, OpeningFromOutsideDecidesAboutTheGeometry) {
  TFormChangeList empty;
  empty.RelatedJPEG = "a.jpg";
  TFormChangeList withCut;
  withCut.RelatedJPEG = "a.jpg";
  withCut.RelatedWidth = 100, withCut.RelatedHeight = 80;
  withCut.Add(std::make_unique<TFormCutting>());
  using G = FilterFileGeometry;
  // The choice rests on the file's own changes, the opened picture's name and size, and the last
  // flag. Without changes, the same picture gives RefreshOnly, or RestoreOriginal when the flag is
  // set, and another picture gives RefreshOnly.
  EXPECT_EQ(DecideOutsideFilterFile(empty, "a.jpg", 100, 80, false), G::RefreshOnly);
  EXPECT_EQ(DecideOutsideFilterFile(empty, "a.jpg", 100, 80, true), G::RestoreOriginal);
  EXPECT_EQ(DecideOutsideFilterFile(empty, "b.jpg", 100, 80, true), G::RefreshOnly);
  // With a cut, the same picture and the flag set give ApplyAtOnce. Another picture of the same
  // 100 by 80 size gives Ask, and one of 80 by 100 gives ClearAndRefresh.
  EXPECT_EQ(DecideOutsideFilterFile(withCut, "a.jpg", 100, 80, true), G::ApplyAtOnce);
  EXPECT_EQ(DecideOutsideFilterFile(withCut, "b.jpg", 100, 80, false), G::Ask);
  EXPECT_EQ(DecideOutsideFilterFile(withCut, "b.jpg", 80, 100, false), G::ClearAndRefresh);
  // With true, the question adds a second line after "\r" saying that earlier form changes are
  // lost. With false, it ends at the question itself.
  EXPECT_TRUE(OutsideFilterFileQuestion(withCut, true).ends_with(
      "Sollen diese auf das Bild angewendet werden?\r(Bisherige Formatänderungen gehen verloren.)"));
  EXPECT_TRUE(OutsideFilterFileQuestion(withCut, false).ends_with("werden?"));
}

}  // namespace
}  // namespace kv
