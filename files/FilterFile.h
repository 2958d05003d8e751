#pragma once
// Filter files beside pictures (".kvf"): the filter set of an edit, its geometry change list,
// the picture it belongs to and the name the result was saved under. Batch job files end in
// "_todo.kvf".
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/IniFile.h"
#include "filter/FilterSet.h"
#include "geometry/FormChangeList.h"

namespace kv {

// A filter file that cannot be read or written; the message is one German sentence that names
// the file.
class FilterFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kFilterFileProgram = "KelvanoMain.exe";

// "0.1.0" from the program version: its first three numbers joined by ".".
std::string FilterFileVersion();

// The filter file for a picture saved as `savedName` (a name or path): the picture's folder,
// the picture's name without extension, what the saved name adds to it (a trailing "_kv"
// dropped, "_" in front), then ".kvf" or, for the batch, "_todo.kvf".
std::filesystem::path FilterFileName(const std::string& savedName, const std::filesystem::path& picture, bool batch);

// A name a filter file may give for a picture (RelatedJPEG, SavedJPEG): a file of the filter
// file's own folder. Empty, ".", "..", and anything with "/" or "\\" or a NUL byte is not.
bool IsPlainFileName(std::string_view name);

// A batch job file: its name contains "_todo.kvf" after the first character.
bool IsBatchFilterFile(const std::filesystem::path& path);

// Writes [Info], [Settings] (every group present, complete, without Name) and, with
// writeGeometry, the change list with the picture's size. The list's SavedJPEG goes into
// [Info]. The file is replaced atomically; an older file of that name is gone only once the new
// one is complete. Throws FilterFileError.
void WriteFilterFile(const std::filesystem::path& kvf, const std::filesystem::path& picture, TFilterSet set,
                     int pictureHeight, int pictureWidth, bool writeGeometry, TFormChangeList& list);

struct FilterFileContent {
  TFilterSet Set;           // read from [Settings] over the default set
  TFormChangeList Changes;  // with RelatedJPEG and SavedJPEG of [Info]
  std::string Program, Version;
  bool IsBatch = false;
  // The change list's warning about the file's program version, to show as information.
  std::optional<std::string> VersionMessage;
  // What was skipped while reading the change list, one sentence each.
  std::vector<std::string> Notes;
};

// Reads a filter file for the picture named `pictureName` (file name only; empty when not
// known). When the file names another picture, the saved name is cleared. A RelatedJPEG or
// SavedJPEG that is not a plain file name (a path, "..") makes the file damaged. Throws
// FilterFileError with a clear message for a missing, unreadable or damaged file (a value that
// is not a number, a broken combined section, an empty file); the caller then opens the
// picture without it.
FilterFileContent ReadFilterFile(const std::filesystem::path& kvf, const std::string& pictureName = {});

// The filter files of the picture's folder that belong to it: RelatedJPEG equals the picture's
// file name, or the file's own name without extension equals the picture's. File names only,
// in the folder's order, batch files included. Unreadable files belong only by their name.
std::vector<std::string> BelongingFilterFiles(const std::filesystem::path& picture);

// Whether the filter file `kvfName` (whose RelatedJPEG is `related`) belongs to the picture
// `pictureName`, as BelongingFilterFiles decides it.
bool BelongsToPicture(const std::string& kvfName, const std::string& related, const std::string& pictureName);

// One filter file of a folder as a scan sees it: its name and its [Info] keys. Files too large
// to be filter files or unreadable give an empty Info.
struct ScannedFilterFile {
  std::string Name;
  IniFile File;
  std::string Related() const { return File.ReadString("Info", "RelatedJPEG", ""); }
};
// Every ".kvf" file of the folder, sorted by name.
std::vector<ScannedFilterFile> ScanFilterFiles(const std::filesystem::path& folder);

// The SavedJPEG names of the folder's filter files whose RelatedJPEG picture is in the folder.
std::vector<std::string> SavedNames(const std::filesystem::path& folder);

// RelatedJPEG of [Info] as written; empty when absent or unreadable. Check it with
// IsPlainFileName before using it as a name in the folder.
std::string RelatedPictureOf(const std::filesystem::path& kvf);
// Writes RelatedJPEG into an existing filter file (after a rename). Throws FilterFileError.
void SetRelatedPicture(const std::filesystem::path& kvf, const std::string& name);

// What "Filter-Datei laden ..." does with the geometry of a file opened from outside.
enum class FilterFileGeometry {
  RefreshOnly,       // nothing to do with the geometry; the preview is refreshed
  RestoreOriginal,   // the current list is cleared and the picture back to its original geometry
  ApplyAtOnce,       // the file's list replaces the current one without asking
  Ask,               // ask FilterFileNotice (see OutsideFilterFileQuestion); Yes applies, No clears
  ClearAndRefresh,   // the list does not fit: the current list is cleared, the preview refreshed
};
FilterFileGeometry DecideOutsideFilterFile(const TFormChangeList& fileList, const std::string& pictureName,
                                           int pictureWidth, int pictureHeight, bool pictureHasChanges);
// The question for FilterFileGeometry::Ask.
std::string OutsideFilterFileQuestion(const TFormChangeList& fileList, bool pictureHasChanges);

}  // namespace kv
