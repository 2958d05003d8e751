// The folder list, navigation, recent pictures, folders and renaming with filter files.
#include <gtest/gtest.h>

#include "base/IniFile.h"
#include "files/FileList.h"
#include "files/LastPicsList.h"
#include "tests/files/Fixtures.h"

namespace kv {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

// The content is irrelevant here; only the file's existence and name matter to these tests.
void Touch(const fs::path& p) { WriteFileAtomically(p, "x"); }

// Reduces entries to file names so expectations do not depend on the temporary folder's path.
std::vector<std::string> Names(const TFileList& list) {
  std::vector<std::string> names;
  for (const auto& e : list.Entries()) names.push_back(fs::path(e).filename().string());
  return names;
}

// Records what was opened; fails for names in `broken`.
struct Opener {
  std::vector<std::string> opened;
  std::vector<std::string> broken;
  // The returned function ignores its second argument and captures this, so the Opener must
  // outlive every use of it.
  OpenPictureFn Fn() {
    return [this](const std::string& entry, const std::string&) {
      const std::string name = fs::path(entry).filename().string();
      if (std::find(broken.begin(), broken.end(), name) != broken.end()) return false;
      opened.push_back(name);
      return true;
    };
  }
};

TEST(FileList, ListsPicturesSortedCaseInsensitivelyWithoutHiddenFilesOrFolders) {
  TempDir dir;
  // Hidden files, other extensions, filter files and a folder named like a picture must all be
  // left out, and the order ignores case, so A comes before b.
  for (const char* n : {"b.JPG", "A.jpg", "c.png", "d.bmp", ".hidden.jpg", "notes.txt", "x.kvf"}) Touch(dir / n);
  fs::create_directories(dir / "sub.jpg");
  TFileList list;
  list.BuildFromFolder(dir.Path().string(), ListType::AllPictures, false);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"A.jpg", "b.JPG", "c.png", "d.bmp"}));
  // Building from a folder positions on no entry, so CurrentIndex is -1.
  EXPECT_EQ(list.CurrentIndex, -1);
  list.BuildFromFolder(dir.Path().string(), ListType::Jpeg, false);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"A.jpg", "b.JPG"}));
  list.BuildFromFolder(dir.Path().string(), ListType::Png, false);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"c.png"}));
  list.BuildFromFolder(dir.Path().string(), ListType::Bmp, false);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"d.bmp"}));
}

TEST(FileList, OpeningTheMiddleOfThreeAndSteppingOn) {
  TempDir dir;
  for (const char* n : {"IMG_1.jpg", "IMG_2.jpg", "IMG_3.jpg"}) Touch(dir / n);
  TFileList list;
  // Passing a file rather than a folder lists its folder and positions on that file, so the first
  // Next opens IMG_2.jpg itself and the caption reads 2/3.
  list.BuildFromFolder((dir / "IMG_2.jpg").string(), ListType::AllPictures, false);
  Opener o;
  EXPECT_EQ(list.Next(o.Fn()), NavResult::Opened);
  EXPECT_EQ(list.State().Caption, "2/3");
  EXPECT_TRUE(list.State().CanGoBack);
  EXPECT_EQ(list.Next(o.Fn()), NavResult::Opened);
  EXPECT_EQ(o.opened.back(), "IMG_3.jpg");
  EXPECT_FALSE(list.State().CanGoForward);
  // At the end Next beeps and the caption stays 3/3.
  EXPECT_EQ(list.Next(o.Fn()), NavResult::Beep);
  EXPECT_EQ(list.State().Caption, "3/3");
  EXPECT_EQ(list.Previous(o.Fn()), NavResult::Opened);
  EXPECT_EQ(o.opened.back(), "IMG_2.jpg");
}

TEST(FileList, PositioningOnAFileThatIsNotListedStartsAtTheTop) {
  TempDir dir;
  for (const char* n : {"a.jpg", "b.jpg"}) Touch(dir / n);
  TFileList list;
  // A file missing from the folder leaves the position before the first entry, so Next opens
  // a.jpg.
  list.BuildFromFolder((dir / "gone.jpg").string(), ListType::AllPictures, false);
  EXPECT_EQ(list.CurrentIndex, -1);
  Opener o;
  EXPECT_EQ(list.Next(o.Fn()), NavResult::Opened);
  EXPECT_EQ(o.opened.back(), "a.jpg");
}

TEST(FileList, SavedPicturesAreSkippedExceptTheOnePositionedOn) {
  TempDir dir;
  for (const char* n : {"IMG_1.jpg", "IMG_1_kv.jpg", "IMG_2.jpg"}) Touch(dir / n);
  IniFile kvf;
  // The filter file pairs IMG_1.jpg with its saved copy; with the last argument true, that copy is
  // left out of the list.
  kvf.Write("Info", "RelatedJPEG", "IMG_1.jpg");
  kvf.Write("Info", "SavedJPEG", "IMG_1_kv.jpg");
  kvf.Save(dir / "IMG_1.kvf");
  TFileList list;
  list.BuildFromFolder(dir.Path().string(), ListType::AllPictures, true);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"IMG_1.jpg", "IMG_2.jpg"}));
  list.BuildFromFolder(dir.Path().string(), ListType::AllPictures, false);
  EXPECT_EQ(list.Count(), 3);
  // Positioning on the saved copy keeps it listed; CurrentIndex sits one before it, 1 - 1 = 0, so
  // the next Next opens it.
  list.BuildFromFolder((dir / "IMG_1_kv.jpg").string(), ListType::AllPictures, true);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"IMG_1.jpg", "IMG_1_kv.jpg", "IMG_2.jpg"}));
  EXPECT_EQ(list.CurrentIndex, 0);
  // A filter file whose picture is gone records nothing.
  fs::remove(dir / "IMG_1.jpg");
  list.BuildFromFolder(dir.Path().string(), ListType::AllPictures, true);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"IMG_1_kv.jpg", "IMG_2.jpg"}));
}

TEST(FileList, JumpsAndFailedEntries) {
  std::vector<std::string> names;
  for (int i = 0; i < 5; ++i) names.push_back("/p/" + std::to_string(i) + ".jpg");
  TFileList list;
  // The paths need not exist: navigation here depends only on the opener.
  list.Assign(names);
  Opener o;
  EXPECT_EQ(list.Next(o.Fn()), NavResult::Opened);
  EXPECT_EQ(list.Forward10(o.Fn()), NavResult::Opened);  // entry 0 of 5 -> the last
  EXPECT_EQ(o.opened.back(), "4.jpg");
  // Forward10 from entry 0 of 5 stops at the last one, and a further jump from there beeps.
  EXPECT_EQ(list.Forward10(o.Fn()), NavResult::Beep);
  EXPECT_EQ(list.First(o.Fn()), NavResult::Opened);
  EXPECT_EQ(o.opened.back(), "0.jpg");
  EXPECT_EQ(list.First(o.Fn()), NavResult::Beep);
  EXPECT_EQ(list.Last(o.Fn()), NavResult::Opened);
  EXPECT_EQ(o.opened.back(), "4.jpg");
  // Back10 from index 4 stops at the first entry.
  EXPECT_EQ(list.Back10(o.Fn()), NavResult::Opened);
  EXPECT_EQ(o.opened.back(), "0.jpg");

  // When the opener fails on 1.jpg, that entry is dropped, Next reports Failed and the position
  // stays on 0.jpg, hence 1/4; the next Next goes on to 2.jpg.
  o.broken = {"1.jpg"};
  EXPECT_EQ(list.Next(o.Fn()), NavResult::Failed);
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.State().Caption, "1/4");
  EXPECT_EQ(list.Next(o.Fn()), NavResult::Opened);
  EXPECT_EQ(o.opened.back(), "2.jpg");

  // Each move on an empty list beeps.
  TFileList empty;
  EXPECT_EQ(empty.Next(o.Fn()), NavResult::Beep);
  EXPECT_EQ(empty.Last(o.Fn()), NavResult::Beep);
  EXPECT_EQ(empty.First(o.Fn()), NavResult::Beep);
  EXPECT_EQ(empty.Back10(o.Fn()), NavResult::Beep);
}

TEST(FileList, ARecycledEntryIsDroppedByTheNextStep) {
  TFileList list;
  list.Assign({"/p/a.jpg", "/p/b.jpg", "/p/c.jpg", "/p/d.jpg"});
  Opener o;
  list.Next(o.Fn());
  list.Next(o.Fn());  // b
  // CurrentDeleted marks the open entry as gone; the next move first lands on its neighbour and
  // then drops the marked entry, so b disappears and c opens.
  list.CurrentDeleted = true;
  EXPECT_EQ(list.Next(o.Fn()), NavResult::Opened);
  EXPECT_EQ(o.opened.back(), "c.jpg");
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a.jpg", "c.jpg", "d.jpg"}));
  list.CurrentDeleted = true;  // c
  EXPECT_EQ(list.Previous(o.Fn()), NavResult::Opened);
  EXPECT_EQ(o.opened.back(), "a.jpg");
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a.jpg", "d.jpg"}));
  // A jump removes the recycled entry, not the one it lands on.
  list.CurrentDeleted = true;  // a
  EXPECT_EQ(list.Last(o.Fn()), NavResult::Opened);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"d.jpg"}));
}

TEST(FileList, PanelRemovesSelectedButNeverTheCurrentEntry) {
  TFileList list;
  list.Assign({"/p/a.jpg", "/p/a_kv.jpg", "/p/b.jpg", "/p/b_kv.jpg"});
  Opener o;
  list.Next(o.Fn());
  list.Next(o.Fn());
  list.Next(o.Fn());  // b.jpg, index 2
  // MarkEdited(true) yields the indices of the _kv copies, false those of the other entries.
  EXPECT_EQ(list.MarkEdited(true), (std::vector<int>{1, 3}));
  EXPECT_EQ(list.MarkEdited(false), (std::vector<int>{0, 2}));
  // A selection holding only the current entry, index 2, removes nothing and returns false.
  EXPECT_FALSE(list.RemoveSelected({2}));
  std::vector<std::string> removed;
  // With the current entry inside a larger selection, the others go and b.jpg stays; CurrentIndex
  // drops from 2 to 1 because a.jpg before it was removed.
  EXPECT_TRUE(list.RemoveSelected({0, 2, 3}, &removed));
  EXPECT_EQ(removed, (std::vector<std::string>{"/p/a.jpg", "/p/b_kv.jpg"}));
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a_kv.jpg", "b.jpg"}));
  EXPECT_EQ(list.CurrentIndex, 1);
  // Locate matches by file name alone, ignoring the folder.
  EXPECT_EQ(list.Locate("/elsewhere/a_kv.jpg"), 0);
}

TEST(LastPicsList, AddTopKeepsOneEntryAndTheMenuShowsEight) {
  TLastPicsList recent;
  // Ten entries go in with 1 first; adding /p/1.jpg again moves it to the top without a second
  // copy.
  for (int i = 1; i <= 10; ++i) recent.AddTop("/p/" + std::to_string(i) + ".jpg");
  recent.AddTop("/p/1.jpg");  // the last entry goes to the top, once
  EXPECT_EQ(recent.Count(), 10);
  EXPECT_EQ(recent.Entries().front(), "/p/1.jpg");
  EXPECT_EQ(std::count(recent.Entries().begin(), recent.Entries().end(), "/p/1.jpg"), 1);
  const auto items = recent.MenuItems();
  // The order from the top is now 1, 10, 9, ..., 2, so the eighth menu item, numbered from 1,
  // shows /p/4.jpg.
  EXPECT_EQ(items[0].Caption, "1 /p/1.jpg");
  EXPECT_EQ(items[7].Caption, "8 /p/4.jpg");
  // Renaming keeps the position: /p/10.jpg was second.
  recent.RenamePath("/p/10.jpg", "/q/zehn.jpg");
  EXPECT_EQ(recent.Entries()[1], "/q/zehn.jpg");
  recent.RemovePath("/q/zehn.jpg");
  // RemoveAt with an index out of range changes nothing; after zehn is removed the count is 9, and
  // Take(0) returns and removes the top, leaving 8.
  recent.RemoveAt(99);
  EXPECT_EQ(recent.Take(0), "/p/1.jpg");
  EXPECT_EQ(recent.Count(), 8);
  TLastPicsList few;
  few.AddTop("/x.jpg");
  // Items past the last entry exist but are disabled.
  EXPECT_TRUE(few.MenuItems()[0].Enabled);
  EXPECT_FALSE(few.MenuItems()[1].Enabled);
}

TEST(Folders, EntryPointsSetTheOtherFoldersAsTheTableSays) {
  TFolders f;
  // A folder without a trailing slash gets one; the open dialog sets the target to the source and
  // leaves the web target empty.
  SetSourceFolder(f, "/a", EntryPoint::OpenDialog);
  EXPECT_EQ(f.SourceFolder, "/a/");
  EXPECT_EQ(f.TargetFolder, "/a/");
  EXPECT_EQ(f.WebTargetFolder, "");
  f.RenameFolder = "/r/";
  f.TargetFolder = "/t/";
  SetSourceFolder(f, "/a/", EntryPoint::OpenDialog);  // unchanged: nothing follows
  EXPECT_EQ(f.TargetFolder, "/t/");
  EXPECT_EQ(f.RenameFolder, "/r/");
  // A dropped picture sets target and web target to the new source and clears the rename folder.
  SetSourceFolder(f, "/b", EntryPoint::Dropped);
  EXPECT_EQ(f.TargetFolder, "/b/");
  EXPECT_EQ(f.WebTargetFolder, "/b/");
  EXPECT_EQ(f.RenameFolder, "");
  f.RenameFolder = "/r/";
  f.TargetFolder = "/t/";
  // Even with the source unchanged, the source command resets the target, while the rename folder
  // stays.
  SetSourceFolder(f, "/b", EntryPoint::SourceCommand);
  EXPECT_EQ(f.TargetFolder, "/b/");
  EXPECT_EQ(f.RenameFolder, "/r/");
  // A hand-over leaves the web target and the rename folder as they were.
  SetSourceFolder(f, "/c", EntryPoint::HandOver);
  EXPECT_EQ(f.WebTargetFolder, "/b/");
  EXPECT_EQ(f.RenameFolder, "/r/");
}

TEST(FileOperations, RenamingMovesTheFilterFilesAlong) {
  TempDir dir;
  fs::create_directories(dir / "neu");
  Touch(dir / "IMG_1.jpg");
  IniFile kvf;
  kvf.Write("Info", "RelatedJPEG", "IMG_1.jpg");
  kvf.Save(dir / "IMG_1_sw.kvf");
  kvf.Save(dir / "Foto.kvf");  // renamed by hand, still naming the picture
  IniFile other;
  other.Write("Info", "RelatedJPEG", "IMG_2.jpg");
  other.Save(dir / "IMG_2.kvf");

  // The picture keeps its .jpg extension although the new name ends in .png; a filter file named
  // after the old stem takes the new stem with its suffix kept, so IMG_1_sw.kvf becomes
  // Urlaub_sw.kvf, while Foto.kvf keeps its name and IMG_2.kvf is not touched.
  const std::string moved = RenameWithFilterFiles(dir / "IMG_1.jpg", dir / "Urlaub.png");
  EXPECT_EQ(moved, (dir / "Urlaub.jpg").string());
  EXPECT_TRUE(fs::exists(dir / "Urlaub.jpg"));
  EXPECT_TRUE(fs::exists(dir / "Urlaub_sw.kvf"));
  EXPECT_TRUE(fs::exists(dir / "Foto.kvf"));
  EXPECT_TRUE(fs::exists(dir / "IMG_2.kvf"));
  // The moved filter file's RelatedJPEG now names the renamed picture.
  EXPECT_EQ(IniFile::Load(dir / "Urlaub_sw.kvf").Read("Info", "RelatedJPEG"), "Urlaub.jpg");

  // Only the folder changes: the names stay.
  const std::string again = RenameWithFilterFiles(dir / "Urlaub.jpg", dir / "neu" / "Urlaub");
  EXPECT_EQ(again, (dir / "neu" / "Urlaub.jpg").string());
  EXPECT_TRUE(fs::exists(dir / "neu" / "Urlaub_sw.kvf"));
  EXPECT_TRUE(fs::exists(dir / "neu" / "Foto.kvf"));
  // An existing target is never overwritten.
  Touch(dir / "x.jpg");
  // An existing target and a missing source both give an empty string.
  EXPECT_EQ(RenameWithFilterFiles(dir / "x.jpg", dir / "neu" / "Urlaub.jpg"), "");
  EXPECT_EQ(RenameWithFilterFiles(dir / "fehlt.jpg", dir / "y.jpg"), "");
}

}  // namespace
}  // namespace kv
