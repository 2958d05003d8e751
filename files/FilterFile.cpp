/*
 * Reads and writes filter files: INI files whose [Info] section names the program, version,
 * related picture and saved picture, together with the filter settings and geometry changes.
 * Folder scans collect the regular files with a .kvf extension in any letter case and load each
 * through LoadForScan. LoadForScan returns an empty IniFile for an oversized or unreadable file,
 * so a bad file does not stop a scan. ReadFilterFile, used when a filter file is opened for use,
 * turns load and parse errors into a FilterFileError with a German message. The related and saved
 * names must be plain file names in the filter file's folder.
 */
#include "files/FilterFile.h"

#include <algorithm>

#include "base/IniFile.h"
#include "base/NumberText.h"
#include "filter/FilterSetOps.h"
#include "filter/FilterText.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

// A filter file is a few kilobytes; anything much larger found while scanning a folder is not
// one and is not read.
constexpr std::uintmax_t kMaxScannedSize = 16u << 20;

std::string FileName(const fs::path& p) { return p.filename().string(); }

// The name without its extension (the part from the last "." on).
std::string Stem(const std::string& name) {
  const auto dot = name.rfind('.');
  // A dot at position 0 is not an extension, so ".kvf" is its own stem; "a.b.jpg" gives "a.b".
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool HasFilterExtension(const fs::path& p) { return EqualsIgnoreCase(p.extension().string(), ".kvf"); }

IniFile LoadForScan(const fs::path& p) {
  std::error_code ec;
  const auto size = fs::file_size(p, ec);
  // A size error counts like an oversized file: the result is empty, so lookups return their
  // defaults.
  if (ec || size > kMaxScannedSize) return IniFile{};
  try {
    return IniFile::Load(p);
  } catch (const std::exception&) {
    return IniFile{};
  }
}

std::vector<fs::path> FilterFilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  // An empty parent path means the current folder; the loop stops at the first iteration error and
  // keeps what it found so far.
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (it->is_regular_file(typeError) && HasFilterExtension(it->path())) files.push_back(it->path());
  }
  return files;
}

}  // namespace

std::string FilterFileVersion() {
  // The first three numbers of the version, whatever follows them.
  const std::string v = KV_VERSION;
  std::string out;
  int numbers = 0;
  size_t i = 0;
  while (i < v.size() && numbers < 3) {
    size_t j = i;
    while (j < v.size() && v[j] >= '0' && v[j] <= '9') ++j;
    if (j == i) break;
    out += (numbers ? "." : "") + v.substr(i, j - i);
    ++numbers;
    if (j >= v.size() || v[j] != '.') break;
    i = j + 1;
  }
  return out;
}

fs::path FilterFileName(const std::string& savedName, const fs::path& picture, bool batch) {
  const std::string s = Stem(FileName(fs::path(savedName)));
  const std::string p = Stem(FileName(picture));
  // Only the part of the saved stem after the prefix it shares with the picture stem is kept. For
  // picture "img.jpg", saved "img_kv.jpg" leaves "_kv", which is dropped and gives "img.kvf",
  // while saved "img_small.jpg" gives "img_small.kvf".
  size_t common = 0;
  while (common < s.size() && common < p.size() && s[common] == p[common]) ++common;
  std::string rest = s.substr(common);
  if (const auto kv = rest.find("_kv"); kv != std::string::npos && kv + 3 == rest.size()) rest.erase(kv);
  // A suffix that does not start with "_" gets one: saved "imgA" with picture "img" gives "img_A".
  if (!rest.empty() && rest[0] != '_') rest.insert(0, "_");
  return picture.parent_path() / (p + rest + (batch ? "_todo.kvf" : ".kvf"));
}

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The three-character view includes the NUL byte, so names with a slash, a backslash or an
  // embedded NUL are rejected, as are "." and "..".
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool IsBatchFilterFile(const fs::path& path) {
  const std::string name = FileName(path);
  // Searching from position 1 requires at least one character before "_todo.kvf".
  return name.size() > 1 && name.find("_todo.kvf", 1) != std::string::npos;
}

void WriteFilterFile(const fs::path& kvf, const fs::path& picture, TFilterSet set, int pictureHeight,
                     int pictureWidth, bool writeGeometry, TFormChangeList& list) {
  // The set is taken by value, so MarkAllPresent works on a copy and leaves the caller's set
  // unchanged.
  MarkAllPresent(set);
  IniFile file;
  file.Write("Info", "Program", kFilterFileProgram);
  file.Write("Info", "Version", FilterFileVersion());
  file.Write("Info", "RelatedJPEG", FileName(picture));
  file.Write("Info", "SavedJPEG", FileName(fs::path(list.SavedJPEG)));
  WriteFilterSet(set, file, "Settings", false);
  if (writeGeometry) list.WriteToFile(file, pictureWidth, pictureHeight);
  try {
    file.Save(kvf);
  } catch (const std::exception& e) {
    throw FilterFileError("Die Filter-Datei " + kvf.string() + " konnte nicht geschrieben werden: " + e.what());
  }
}

FilterFileContent ReadFilterFile(const fs::path& kvf, const std::string& pictureName) {
  std::error_code ec;
  if (!fs::exists(kvf, ec)) throw FilterFileError("Die Datei " + kvf.string() + " existiert nicht.");
  IniFile file;
  try {
    file = IniFile::Load(kvf);
  } catch (const std::exception& e) {
    throw FilterFileError("Die Filter-Datei " + kvf.string() + " kann nicht gelesen werden: " + e.what());
  }
  // Either section alone is enough for the file to be accepted as a filter file.
  if (!file.HasSection("Settings") && !file.HasSection("FormChanges"))
    throw FilterFileError("Die Datei " + kvf.string() +
                          " ist keine Filter-Datei (die Abschnitte [Settings] und [FormChanges] fehlen).");
  FilterFileContent content;
  content.Program = file.ReadString("Info", "Program", "");
  content.Version = file.ReadString("Info", "Version", "");
  content.Set = DefaultFilterSet();
  try {
    ReadFilterSet(file.SectionLines("Settings"), content.Set);
  } catch (const std::exception& e) {
    throw FilterFileError("Die Filter-Datei " + kvf.string() + " ist fehlerhaft: " + e.what() +
                          " in Abschnitt [Settings].");
  }
  try {
    content.Changes.ReadFromFile(file);
  } catch (const std::exception& e) {
    throw FilterFileError("Die Bildänderungen der Filter-Datei " + kvf.string() + " sind fehlerhaft: " + e.what() + ".");
  }
  // Both names stand for files beside the filter file; a path would reach into other folders.
  for (const auto& [key, value] : {std::pair{"RelatedJPEG", &content.Changes.RelatedJPEG},
                                   std::pair{"SavedJPEG", &content.Changes.SavedJPEG}}) {
    if (!value->empty() && !IsPlainFileName(*value))
      throw FilterFileError("Die Filter-Datei " + kvf.string() + " ist fehlerhaft: " + key + "=\"" + ShortEcho(*value) +
                            "\" ist kein Dateiname im Ordner der Filter-Datei.");
  }
  content.Notes = content.Changes.Notes();
  // When the filter file was made for another picture, its saved name is cleared; an empty
  // pictureName keeps it.
  if (!pictureName.empty() && content.Changes.RelatedJPEG != pictureName) content.Changes.SavedJPEG.clear();
  content.IsBatch = IsBatchFilterFile(kvf);
  content.VersionMessage = content.Changes.VersionWarning(content.Version);
  return content;
}

bool BelongsToPicture(const std::string& kvfName, const std::string& related, const std::string& pictureName) {
  // A filter file belongs either by a matching stem ("a.kvf" to "a.jpg") or by its recorded
  // related name.
  return Stem(kvfName) == Stem(pictureName) || related == pictureName;
}

std::vector<std::string> BelongingFilterFiles(const fs::path& picture) {
  const std::string name = FileName(picture);
  const std::string base = Stem(name);
  std::vector<std::string> names;
  for (const auto& p : FilterFilesIn(picture.parent_path())) {
    const std::string own = FileName(p);
    if (Stem(own) == base || LoadForScan(p).ReadString("Info", "RelatedJPEG", "") == name) names.push_back(own);
  }
  return names;
}

std::vector<ScannedFilterFile> ScanFilterFiles(const fs::path& folder) {
  std::vector<ScannedFilterFile> files;
  for (const auto& p : FilterFilesIn(folder)) files.push_back({FileName(p), LoadForScan(p)});
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; });
  return files;
}

std::vector<std::string> SavedNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& p : FilterFilesIn(folder)) {
    const IniFile file = LoadForScan(p);
    const std::string related = file.ReadString("Info", "RelatedJPEG", "");
    const std::string saved = file.ReadString("Info", "SavedJPEG", "");
    std::error_code ec;
    // Only a plain name can stand for a picture of this folder.
    if (!IsPlainFileName(related) || !IsPlainFileName(saved)) continue;
    // A saved name is listed only while its related picture still exists in the filter file's
    // folder.
    if (fs::exists(p.parent_path() / related, ec)) names.push_back(saved);
  }
  return names;
}

std::string RelatedPictureOf(const fs::path& kvf) { return LoadForScan(kvf).ReadString("Info", "RelatedJPEG", ""); }

void SetRelatedPicture(const fs::path& kvf, const std::string& name) {
  std::error_code ec;
  // Failures are thrown as FilterFileError here rather than ignored, unlike the scanning
  // functions.
  if (!fs::is_regular_file(kvf, ec)) throw FilterFileError("Die Datei " + kvf.string() + " existiert nicht.");
  try {
    IniFile file = IniFile::Load(kvf);
    file.Write("Info", "RelatedJPEG", name);
    file.Save(kvf);
  } catch (const std::exception& e) {
    throw FilterFileError("Die Filter-Datei " + kvf.string() + " konnte nicht geändert werden: " + e.what());
  }
}

FilterFileGeometry DecideOutsideFilterFile(const TFormChangeList& fileList, const std::string& pictureName,
                                           int pictureWidth, int pictureHeight, bool pictureHasChanges) {
  const bool samePicture = fileList.RelatedJPEG == pictureName;
  // With no geometry in the file the result is refresh only, or RestoreOriginal when the file
  // names this picture and the picture has changes.
  if (fileList.Empty())
    return !samePicture || !pictureHasChanges ? FilterFileGeometry::RefreshOnly : FilterFileGeometry::RestoreOriginal;
  // Geometry that does not fit the picture size is cleared; geometry that fits applies at once for
  // the same picture, and otherwise the user is asked.
  if (!fileList.FitsPicture(pictureWidth, pictureHeight)) return FilterFileGeometry::ClearAndRefresh;
  return samePicture ? FilterFileGeometry::ApplyAtOnce : FilterFileGeometry::Ask;
}

std::string OutsideFilterFileQuestion(const TFormChangeList& fileList, bool pictureHasChanges) {
  std::string text = fileList.FilterFileNotice();
  // The loss warning is appended only when the picture already has changes.
  if (pictureHasChanges) text += "\r(Bisherige Formatänderungen gehen verloren.)";
  return text;
}

}  // namespace kv
