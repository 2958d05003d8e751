/*
 * Keeps an ordered list of picture paths with a current index that the navigation methods move,
 * calling the supplied open function for each step and removing any entry that fails to open.
 * CurrentIndex is -1 before the first picture, and BuildFromFolder sets it one before a named file
 * so that Next opens that file. CurrentDeleted marks an entry whose file went to the trash, and
 * the steps drop that entry before opening another. Also sets the main window's folders by entry
 * point and moves a picture together with its filter files.
 */
#include "files/FileList.h"

#include <QCollator>
#include <QString>
#include <algorithm>
#include <fcntl.h>
#include <set>
#include <system_error>
#include <unistd.h>

#include "base/IniFile.h"
#include "files/FilterFile.h"
#include "files/PictureKind.h"

namespace kv {
namespace fs = std::filesystem;

namespace {

std::string Lower(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower().toStdString();
}

bool Matches(const std::string& name, ListType type) {
  switch (type) {
    case ListType::AllPictures: return IsPictureFile(name);
    case ListType::Jpeg: return PictureKindOf(name) == pkJpeg;
    case ListType::Bmp: return PictureKindOf(name) == pkBmp;
    case ListType::Png: return PictureKindOf(name) == pkPng;
  }
  return false;
}

std::string FileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

}  // namespace

void TFileList::BuildFromFolder(const std::string& path, ListType type, bool skipSaved) {
  std::error_code ec;
  // Every filesystem call reports through ec instead of throwing, so an unreadable folder yields
  // an empty list.
  fs::path full = fs::absolute(path, ec).lexically_normal();
  const bool isFile = !fs::is_directory(full, ec) && full.has_filename();
  const fs::path folder = isFile ? full.parent_path() : full;
  entries_.clear();
  CurrentIndex = -1;
  CurrentDeleted = false;

  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name[0] == '.' || !entry.is_regular_file(ec)) continue;
    if (Matches(name, type)) entries_.push_back((folder / name).string());
  }
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::sort(entries_.begin(), entries_.end(), [&](const std::string& a, const std::string& b) {
    const int c = collator.compare(QString::fromStdString(a), QString::fromStdString(b));
    // Names that are equal under the collator fall back to byte order, as "a.jpg" and "A.jpg" do,
    // so the sort is a strict order and its result does not depend on the input order.
    return c != 0 ? c < 0 : a < b;
  });

  const std::string positioned = isFile ? Lower(full.filename().string()) : std::string();
  if (skipSaved && Count() > 1) {
    std::set<std::string> saved;
    for (const auto& n : SavedNames(folder)) saved.insert(Lower(n));
    std::erase_if(entries_, [&](const std::string& e) {
      const std::string name = Lower(FileNameOf(e));
      // Names are compared in lower case on both sides; the positioned file stays even when a
      // filter file records it as saved.
      return name != positioned && saved.count(name) > 0;
    });
  }
  if (isFile && Count() > 1) {
    for (int i = 0; i < Count(); ++i)
      if (Lower(FileNameOf(entries_[static_cast<size_t>(i)])) == positioned) {
        // One before the file, so Next opens index i; for i = 0 this gives -1, which Next also
        // turns into 0.
        CurrentIndex = i - 1;
        break;
      }
  }
}

void TFileList::BuildFromNames(const std::vector<std::string>& names) {
  entries_.clear();
  for (const auto& n : names)
    if (IsPictureFile(n)) entries_.push_back(n);
  CurrentIndex = -1;
  CurrentDeleted = false;
}

void TFileList::Assign(const std::vector<std::string>& names) {
  entries_ = names;
  CurrentIndex = -1;
  CurrentDeleted = false;
}

void TFileList::ReplaceCurrent(const std::string& path) {
  if (CurrentIndex >= 0 && CurrentIndex < Count()) entries_[static_cast<size_t>(CurrentIndex)] = path;
}

int TFileList::Locate(const std::string& path) {
  const std::string name = FileNameOf(path);
  CurrentIndex = -1;
  for (int i = Count() - 1; i >= 0; --i)
    if (FileNameOf(entries_[static_cast<size_t>(i)]) == name) {
      CurrentIndex = i;
      break;
    }
  return CurrentIndex;
}

void TFileList::RemoveAt(int index) {
  if (index < 0 || index >= Count()) return;
  entries_.erase(entries_.begin() + index);
  // Removing an earlier entry keeps CurrentIndex on the same path; removing the current one moves
  // it back by one, so Next opens the entry that followed.
  if (index <= CurrentIndex) --CurrentIndex;
}

void TFileList::DropDeleted() {
  if (!CurrentDeleted) return;
  CurrentDeleted = false;
  if (CurrentIndex >= 0 && CurrentIndex < Count()) {
    // After the erase, the following entry sits at the old index, and stepping back lets Next
    // reach it.
    entries_.erase(entries_.begin() + CurrentIndex);
    --CurrentIndex;
  }
}

NavResult TFileList::OpenAt(int index, int prefetchIndex, const OpenPictureFn& open) {
  CurrentIndex = index;
  const std::string prefetch =
      prefetchIndex >= 0 && prefetchIndex < Count() ? entries_[static_cast<size_t>(prefetchIndex)] : std::string();
  // A picture that fails to open is removed and CurrentIndex is set one before its slot, so a
  // further Next reaches the entry after it.
  if (open(entries_[static_cast<size_t>(index)], prefetch)) return NavResult::Opened;
  entries_.erase(entries_.begin() + index);
  CurrentIndex = index - 1;
  return NavResult::Failed;
}

NavResult TFileList::Next(const OpenPictureFn& open) {
  if (CurrentIndex >= Count() - 1) return NavResult::Beep;
  DropDeleted();
  if (CurrentIndex + 1 >= Count()) return NavResult::Beep;
  const int index = std::max(CurrentIndex + 1, 0);
  return OpenAt(index, index + 1, open);
}

NavResult TFileList::Previous(const OpenPictureFn& open) {
  if (CurrentIndex < 1) return NavResult::Beep;
  if (CurrentDeleted) {
    CurrentDeleted = false;
    // CurrentIndex is not decremented here, because the step below moves back by one from the
    // erased slot: at 3 with entry 3 erased, entry 2 opens.
    if (CurrentIndex < Count()) entries_.erase(entries_.begin() + CurrentIndex);
  }
  const int index = std::min(CurrentIndex - 1, Count() - 1);
  if (index < 0) return NavResult::Beep;
  return OpenAt(index, index - 1, open);
}

// The jumps first drop a recycled entry, so that the entry removed is the recycled one and not
// whichever entry the jump lands on.
NavResult TFileList::Last(const OpenPictureFn& open) {
  DropDeleted();
  if (Count() == 0 || CurrentIndex >= Count() - 1) return NavResult::Beep;
  // Setting the second-to-last index lets Next do the opening and prefetching; with 10 entries the
  // index becomes 8 and Next opens 9.
  CurrentIndex = Count() - 2;
  return Next(open);
}

NavResult TFileList::First(const OpenPictureFn& open) {
  DropDeleted();
  if (Count() == 0 || CurrentIndex <= 0) return NavResult::Beep;
  CurrentIndex = 1;
  return Previous(open);
}

NavResult TFileList::Forward10(const OpenPictureFn& open) {
  DropDeleted();
  if (Count() == 0 || CurrentIndex >= Count() - 1) return NavResult::Beep;
  // Next adds one more, so this moves ten forward and stops at the last entry: from 2 with 20
  // entries it opens 12, and from 15 it opens 19.
  CurrentIndex = std::min(CurrentIndex + 9, Count() - 2);
  return Next(open);
}

NavResult TFileList::Back10(const OpenPictureFn& open) {
  DropDeleted();
  if (Count() == 0 || CurrentIndex < 1) return NavResult::Beep;
  // From 15 this opens 5; from 4 the floor of 1 makes Previous open entry 0.
  CurrentIndex = std::max(CurrentIndex - 9, 1);
  return Previous(open);
}

NavState TFileList::State() const {
  NavState s;
  s.Caption = std::to_string(CurrentIndex + 1) + "/" + std::to_string(Count());
  s.CanGoBack = CurrentIndex > 0;
  s.CanGoForward = CurrentIndex < Count() - 1;
  return s;
}

bool TFileList::RemoveSelected(std::vector<int> selected, std::vector<std::string>* removed) {
  std::erase_if(selected, [&](int i) { return i == CurrentIndex || i < 0 || i >= Count(); });
  std::sort(selected.begin(), selected.end());
  selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
  if (selected.empty()) return false;
  // Erasing from the highest index down keeps the lower indices valid, and inserting at the front
  // leaves `removed` in ascending list order.
  for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
    if (removed) removed->insert(removed->begin(), entries_[static_cast<size_t>(*it)]);
    RemoveAt(*it);
  }
  return true;
}

std::vector<int> TFileList::MarkEdited(bool edited) const {
  std::vector<int> marked;
  for (int i = 0; i < Count(); ++i)
    if ((FileNameOf(entries_[static_cast<size_t>(i)]).find("_kv.") != std::string::npos) == edited) marked.push_back(i);
  return marked;
}

std::string WithSeparator(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

void SetSourceFolder(TFolders& f, const std::string& folder, EntryPoint entry) {
  const std::string source = WithSeparator(folder);
  const bool changed = source != f.SourceFolder;
  f.SourceFolder = source;
  switch (entry) {
    case EntryPoint::OpenDialog:
      if (changed) f.TargetFolder = source, f.RenameFolder.clear();
      break;
    case EntryPoint::Dropped:
    case EntryPoint::RecentMenu:
      if (changed) {
        f.TargetFolder = source;
        if (f.WebTargetFolder.empty()) f.WebTargetFolder = source;
        f.RenameFolder.clear();
      }
      break;
    case EntryPoint::SourceCommand:
      f.TargetFolder = source;
      break;
    case EntryPoint::HandOver:
      f.TargetFolder = source;
      if (f.WebTargetFolder.empty()) f.WebTargetFolder = source;
      break;
  }
}

bool MoveFile(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (!ec) return true;
  if (ec != std::errc::cross_device_link) return false;
  // Another file system: the copy must be complete on disk before the original goes.
  const fs::path temp = to.parent_path() / ("." + to.filename().string() + ".move");
  fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec);
  if (ec) return false;
  const int fd = ::open(temp.c_str(), O_RDONLY);
  const bool synced = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  if (!synced) {
    fs::remove(temp, ec);
    return false;
  }
  fs::rename(temp, to, ec);
  if (ec) {
    fs::remove(temp, ec);
    return false;
  }
  // A failure to remove the source is ignored; the file then exists in both places and the move
  // still counts as done.
  fs::remove(from, ec);
  return true;
}

std::string RenameWithFilterFiles(const fs::path& picture, const fs::path& chosen, std::vector<std::string>* notes) {
  std::error_code ec;
  fs::path target = chosen;
  // The original's extension always wins: choosing "x.png" for "a.jpg" gives "x.jpg".
  target.replace_extension(picture.extension());
  if (!fs::exists(picture, ec) || fs::exists(target, ec)) return {};
  const auto filterFiles = BelongingFilterFiles(picture);
  if (!MoveFile(picture, target)) return {};
  const std::string oldBase = picture.stem().string(), newBase = target.stem().string();
  const fs::path oldFolder = picture.parent_path(), newFolder = target.parent_path();
  for (const auto& name : filterFiles) {
    const fs::path from = oldFolder / name;
    std::string newName = name;
    // A filter file whose name starts with the old stem gets the new one, so moving "a.jpg" to
    // "b.jpg" turns "a_x.kvf" into "b_x.kvf"; other names stay as they are.
    if (oldBase != newBase && name.rfind(oldBase, 0) == 0) newName = newBase + name.substr(oldBase.size());
    const fs::path to = newFolder / newName;
    try {
      SetRelatedPicture(from, target.filename().string());
    } catch (const std::exception& e) {
      if (notes) notes->push_back(name + ": " + e.what());
    }
    // An existing file at the destination is not overwritten; that filter file stays behind and a
    // note is added.
    if (fs::exists(to, ec) || !MoveFile(from, to))
      if (notes) notes->push_back(name + ": Fehler beim Verschieben");
  }
  return target.string();
}

}  // namespace kv
