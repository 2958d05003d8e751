#pragma once
// The list of picture files the editor steps through, the navigation over it, the folders of
// the main window, and the file operations on an original with its filter files.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "files/LastPicsList.h"

namespace kv {

// Which files a folder list holds: the filter chosen last in the open dialog.
enum class ListType { AllPictures = 1, Jpeg = 2, Bmp = 3, Png = 4 };

// Opens one entry; `prefetch` is the neighbour to decode in the background (may be empty).
// Returns false when the picture could not be opened.
using OpenPictureFn = std::function<bool(const std::string& entry, const std::string& prefetch)>;

enum class NavResult { Opened, Failed, Beep };

struct NavState {
  std::string Caption;  // "2/5"
  bool CanGoBack = false, CanGoForward = false;
};

class TFileList {
 public:
  const std::vector<std::string>& Entries() const { return entries_; }
  int Count() const { return static_cast<int>(entries_.size()); }
  int CurrentIndex = -1;
  // The current picture went to the trash; the next step removes its entry first.
  bool CurrentDeleted = false;

  // Lists the folder of `path` (a file or a folder) sorted by full path, case-insensitively and
  // by the locale; no hidden files. With skipSaved, pictures that a filter file of the folder
  // records as saved are left out, except the file being positioned on. A file path positions
  // the list so that "next" opens it.
  void BuildFromFolder(const std::string& path, ListType type, bool skipSaved);
  // The names that are picture files, in the given order.
  void BuildFromNames(const std::vector<std::string>& names);
  void Assign(const std::vector<std::string>& names);
  void ReplaceCurrent(const std::string& path);
  // Index of the last entry with the same file name as `path`, or -1; also becomes CurrentIndex.
  int Locate(const std::string& path);
  void RemoveAt(int index);

  NavResult Next(const OpenPictureFn& open);
  NavResult Previous(const OpenPictureFn& open);
  NavResult Last(const OpenPictureFn& open);
  NavResult First(const OpenPictureFn& open);
  NavResult Forward10(const OpenPictureFn& open);
  NavResult Back10(const OpenPictureFn& open);
  NavState State() const;

  // Picture list panel: removes the selected entries except the current one; false (beep) when
  // nothing but the current entry was selected. The removed paths are returned in `removed`.
  bool RemoveSelected(std::vector<int> selected, std::vector<std::string>* removed = nullptr);
  // "_kv .*  markieren" (edited true) and "andere  markieren" (edited false).
  std::vector<int> MarkEdited(bool edited) const;

 private:
  void DropDeleted();
  NavResult OpenAt(int index, int prefetchIndex, const OpenPictureFn& open);

  std::vector<std::string> entries_;
};

// The folders of the main window, each ending with "/" or empty.
struct TFolders {
  std::string SourceFolder, TargetFolder, WebTargetFolder, RenameFolder;
};

enum class EntryPoint { OpenDialog, Dropped, RecentMenu, SourceCommand, HandOver };

// Sets the source folder as the entry point does, and lets the other folders follow.
void SetSourceFolder(TFolders& folders, const std::string& folder, EntryPoint entry);
std::string WithSeparator(std::string folder);

// "Original umbenennen / verschieben": moves the picture to `chosen` (its extension is replaced
// by the original's) and every belonging filter file with it, each naming the new picture.
// Returns the new path, or empty when the picture could not be moved ("Die Aktion ist
// fehlgeschlagen."). Problems with single filter files are listed in `notes`.
std::string RenameWithFilterFiles(const std::filesystem::path& picture, const std::filesystem::path& chosen,
                                  std::vector<std::string>* notes = nullptr);

// Moves a file, also across file systems (copy, flush, then remove the source).
bool MoveFile(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace kv
