/*
 * Keeps an INI text as sections of raw lines, found through an index of lower-cased names, and
 * parses a key=value line only when a read, write or erase reaches it, so that comments and
 * unknown lines survive a round trip through ToText. Load and FromText build the sections; Save
 * turns them back into text and hands it to WriteFileAtomically. That function writes a locked
 * temporary file beside the target, syncs it and renames it over the target, after removing
 * temporaries that no running save still locks. Tests can make a save fail before the rename
 * through a process-wide fault guarded by a mutex.
 */
#include "base/IniFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <utility>

#include "base/NumberText.h"
#include "base/TextCodec.h"

namespace kv {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

namespace {

// Lowers only ASCII letters, the same rule as EqualsIgnoreCase, so the index and the erase
// comparisons agree on which names are equal.
std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Splits "key=value" into trimmed parts; empty when the line has no "=".
std::optional<IniLine> SplitLine(std::string_view line) {
  // Splits at the first "=", so the value may hold more: "a = b=c" gives key "a" and value "b=c".
  const auto eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return IniLine{std::string(TrimBlanks(line.substr(0, eq))),
                 std::string(TrimBlanks(line.substr(eq + 1)))};
}

std::string WithoutLineBreaks(std::string_view text) {
  std::string out(text);
  std::replace_if(out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return out;
}

// Reads errno when called, so it must run right after the failing call, before anything else can
// change errno.
std::string SystemError(const std::string& what, const std::filesystem::path& path) {
  return what + " \"" + path.string() + "\": " + std::strerror(errno);
}

std::mutex g_replaceFaultMutex;
ReplaceFault g_replaceFault;

// The lock lets a guard be set or restored while another thread is saving.
bool ReplaceFaultFires(const std::filesystem::path& target, const std::filesystem::path& temporary) {
  std::lock_guard lock(g_replaceFaultMutex);
  return g_replaceFault && g_replaceFault(target, temporary);
}

}  // namespace

ScopedReplaceFault::ScopedReplaceFault(ReplaceFault fault) {
  std::lock_guard lock(g_replaceFaultMutex);
  // The previous fault is kept so that nested guards restore each other in reverse order.
  previous_ = std::exchange(g_replaceFault, std::move(fault));
}

ScopedReplaceFault::~ScopedReplaceFault() {
  std::lock_guard lock(g_replaceFaultMutex);
  g_replaceFault = std::move(previous_);
}

std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw IniError(SystemError("Datei kann nicht gelesen werden", path));
  std::ostringstream buffer;
  buffer << in.rdbuf();
  // Only a read error (badbit) counts as a failure here.
  if (in.bad()) throw IniError(SystemError("Datei kann nicht gelesen werden", path));
  return buffer.str();
}

IniFile IniFile::Load(const std::filesystem::path& path) {
  std::error_code ec;
  // An exists check that itself fails also returns false, which gives an empty store.
  if (!std::filesystem::exists(path, ec)) return IniFile{};
  if (std::filesystem::is_directory(path, ec))
    throw IniError("\"" + path.string() + "\" ist ein Ordner, keine Datei");
  return FromText(ReadWholeFile(path));
}

IniFile IniFile::FromText(std::string_view bytes) {
  IniFile ini;
  const std::string text = DecodeTextFile(bytes);
  Section* current = nullptr;
  size_t pos = 0;
  // Using "<=" also handles a last line without a line break; after a final "\n", one more empty
  // line is seen and skipped. For "a\n" (size 2), "a" is read, then pos 2 gives an empty line.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = end + 1;
    const auto trimmed = TrimBlanks(line);
    if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
      const auto name = TrimBlanks(trimmed.substr(1, trimmed.size() - 2));
      // A repeated header, in any case, adds its lines to the first section of that name: "[A]"
      // then later "[a]" feeds one section.
      current = ini.Find(name);
      if (!current) current = &ini.Append(std::string(name));
      continue;
    }
    if (trimmed.empty() || !current) continue;  // lines before the first section belong to none
    // The untrimmed line is stored, with only its CR removed, so ToText writes it back as it was
    // read.
    current->raw.emplace_back(line);
  }
  return ini;
}

const IniFile::Section* IniFile::Find(std::string_view name) const {
  const auto at = index_.find(LowerCase(name));
  // The pointer points into sections_ and is no longer valid after the next Append or erase.
  return at == index_.end() ? nullptr : &sections_[at->second];
}

IniFile::Section& IniFile::Append(std::string name) {
  // emplace does not replace an existing entry, so a name that is already indexed keeps pointing
  // to its first section.
  index_.emplace(LowerCase(name), sections_.size());
  sections_.push_back(Section{std::move(name), {}});
  return sections_.back();
}

// Needed after erasing, because the positions of the later sections shift down.
void IniFile::Reindex() {
  index_.clear();
  for (size_t i = 0; i < sections_.size(); ++i) index_.emplace(LowerCase(sections_[i].name), i);
}

IniFile::Section* IniFile::Find(std::string_view name) {
  // The non-const lookup reuses the const one, so both find sections the same way.
  return const_cast<Section*>(std::as_const(*this).Find(name));
}

std::optional<std::string> IniFile::Read(std::string_view section, std::string_view key) const {
  const Section* s = Find(section);
  if (!s) return std::nullopt;
  for (const auto& raw : s->raw)
    if (auto line = SplitLine(raw); line && EqualsIgnoreCase(line->key, key)) return line->value;
  return std::nullopt;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
  auto value = Read(section, key);
  return value ? *value : std::string(fallback);
}

void IniFile::Write(std::string_view section, std::string_view key, std::string_view value) {
  Section* s = Find(section);
  if (!s) s = &Append(WithoutLineBreaks(section));
  for (auto& raw : s->raw) {
    if (auto existing = SplitLine(raw); existing && EqualsIgnoreCase(existing->key, key)) {
      // The rewritten line loses the blanks around "=": "Name = x" becomes "Name=y".
      raw = existing->key + "=" + WithoutLineBreaks(value);  // the line keeps its key's spelling
      return;
    }
  }
  s->raw.push_back(WithoutLineBreaks(key) + "=" + WithoutLineBreaks(value));
}

void IniFile::EraseSection(std::string_view section) {
  // Removes every section whose name matches, then rebuilds the index for the shifted positions.
  if (std::erase_if(sections_, [&](const Section& s) { return EqualsIgnoreCase(s.name, section); }) > 0) Reindex();
}

void IniFile::EraseKey(std::string_view section, std::string_view key) {
  if (Section* s = Find(section)) {
    // Unlike Write, this removes every matching line, not only the first.
    std::erase_if(s->raw, [&](const std::string& raw) {
      auto line = SplitLine(raw);
      return line && EqualsIgnoreCase(line->key, key);
    });
  }
}

bool IniFile::HasSection(std::string_view section) const { return Find(section) != nullptr; }

std::vector<IniLine> IniFile::SectionLines(std::string_view section) const {
  std::vector<IniLine> lines;
  if (const Section* s = Find(section))
    for (const auto& raw : s->raw)
      if (auto line = SplitLine(raw)) lines.push_back(std::move(*line));
  return lines;
}

std::vector<std::string> IniFile::Sections() const {
  std::vector<std::string> names;
  for (const auto& s : sections_) names.push_back(s.name);
  return names;
}

std::string IniFile::ToText() const {
  std::string text;
  for (const auto& s : sections_) {
    // A blank line separates sections; a section with no lines is still written as its header.
    if (!text.empty()) text += "\n";
    text += "[" + s.name + "]\n";
    for (const auto& raw : s.raw) text += raw + "\n";
  }
  return text;
}

void IniFile::Save(const std::filesystem::path& path) const { WriteFileAtomically(path, ToText()); }

bool IsLeftoverTemporary(const std::filesystem::path& candidate, const std::string& target) {
  const std::string name = candidate.filename().string();
  const std::string prefix = "." + target + ".";
  // mkostemp fills the six X's, so for target "kv.ini" only names such as ".kv.ini.a1B2c3"
  // qualify.
  if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
  // Its writer holds a lock for as long as it runs; a file nobody locks was left by a killed save.
  const int fd = ::open(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  // If the non-blocking lock is granted, no save is holding the file; the lock ends again with
  // close.
  const bool left = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return left;
}

void RemoveLeftoverTemporaries(const std::filesystem::path& folder, const std::string& target) {
  std::error_code ec;
  // The scan stops at the first error while listing; failures to remove are ignored.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code removeError;
    if (IsLeftoverTemporary(it->path(), target)) std::filesystem::remove(it->path(), removeError);
  }
}

void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  // A bare file name uses the current folder, so the temporary file and the target share a folder
  // for the rename.
  const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  RemoveLeftoverTemporaries(folder, path.filename().string());
  std::string temp = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
  // mkostemp replaces the X's in temp itself, so temp names the created file from here on.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) throw IniError(SystemError("Temporäre Datei kann nicht angelegt werden für", path));
  ::flock(fd, LOCK_EX);  // marks the file as in use until it is renamed or this process ends
  // A replaced file keeps its permissions; a new one gets the usual 0644.
  struct stat previous {};
  // Permission bits are copied from the file that is replaced; stat follows a symbolic link to its
  // target.
  const mode_t mode = ::stat(path.c_str(), &previous) == 0 ? (previous.st_mode & 07777) : 0644;
  std::string failure;
  size_t done = 0;
  // Loops because write may write only part of the bytes; an interrupted call is retried, and
  // writing zero bytes counts as a failure.
  while (failure.empty() && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) failure = SystemError("Datei kann nicht geschrieben werden", path);
    else done += static_cast<size_t>(n);
  }
  // fsync comes before the rename, so the name never points to data that has not reached the disk.
  if (failure.empty() && (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0))
    failure = SystemError("Datei kann nicht geschrieben werden", path);
  // The descriptor is closed even after an error, but only the first error is reported.
  if (::close(fd) != 0 && failure.empty())
    failure = SystemError("Datei kann nicht geschrieben werden", path);
  // The fault hook runs after the temporary file is complete and closed, just before the rename.
  if (failure.empty() && ReplaceFaultFires(path, temp)) {
    // Gives SystemError a reason to report, since no system call failed.
    errno = EIO;
    failure = SystemError("Datei kann nicht ersetzt werden", path);
  }
  if (failure.empty() && ::rename(temp.c_str(), path.c_str()) != 0)
    failure = SystemError("Datei kann nicht ersetzt werden", path);
  if (failure.empty()) return;
  ::unlink(temp.c_str());
  throw IniError(failure);
}

}  // namespace kv
