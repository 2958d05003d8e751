#pragma once
// The INI-style store behind filter files, presets and the settings file: sections of
// key=value lines. Keys and section names compare case-insensitively, the first matching
// line wins, and the order of sections and lines is kept as read or written.
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kv {

class IniError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct IniLine {
  std::string key;
  std::string value;
};

class IniFile {
 public:
  IniFile() = default;

  // Reads a file; a missing file gives an empty store. Throws IniError when the file exists
  // but cannot be read. CRLF and LF both end a line; UTF-8 is read as such, anything else as
  // Windows-1252.
  static IniFile Load(const std::filesystem::path& path);
  static IniFile FromText(std::string_view bytes);

  std::optional<std::string> Read(std::string_view section, std::string_view key) const;
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view fallback) const;
  // Sets the value of the first matching key, or appends the key to the section (created at
  // the end when missing). Line breaks in a value would split the line and are replaced by blanks.
  void Write(std::string_view section, std::string_view key, std::string_view value);
  void EraseSection(std::string_view section);
  void EraseKey(std::string_view section, std::string_view key);
  bool HasSection(std::string_view section) const;
  // The key=value lines of a section in file order; lines without "=" are left out.
  std::vector<IniLine> SectionLines(std::string_view section) const;
  std::vector<std::string> Sections() const;
  void Clear() {
    sections_.clear();
    index_.clear();
  }
  // How many sections the store holds; a count read from a file is held to it.
  size_t SectionCount() const { return sections_.size(); }

  std::string ToText() const;
  // Writes to a temporary file in the same folder and renames it into place, so that an
  // interrupted save leaves the previous file intact. Throws IniError on failure.
  void Save(const std::filesystem::path& path) const;

 private:
  struct Section {
    std::string name;
    std::vector<std::string> raw;  // lines as read; key=value lines are parsed on demand
  };
  const Section* Find(std::string_view name) const;
  Section* Find(std::string_view name);
  Section& Append(std::string name);
  void Reindex();

  std::vector<Section> sections_;
  // Lower-case section name -> position of its first section, so that reading a file with many
  // sections stays linear.
  std::unordered_map<std::string, size_t> index_;
};

bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// Writes bytes to a temporary file beside `path` (".NAME.XXXXXX", locked while written) and
// renames it into place. Temporaries of that name left by a killed save are removed first.
// Throws IniError naming the file and the system's reason.
void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// A fault between the complete temporary file and its rename, as a crash or a full disk would
// cause there: tests use it to show that the old file survives and no temporary file stays.
// While set, it is asked for every replacement; true fails that write. Nothing sets it outside
// tests. The guard restores the previous fault when it ends.
using ReplaceFault = std::function<bool(const std::filesystem::path& target, const std::filesystem::path& temporary)>;
class ScopedReplaceFault {
 public:
  explicit ScopedReplaceFault(ReplaceFault fault);
  ~ScopedReplaceFault();
  ScopedReplaceFault(const ScopedReplaceFault&) = delete;
  ScopedReplaceFault& operator=(const ScopedReplaceFault&) = delete;

 private:
  ReplaceFault previous_;
};
std::string ReadWholeFile(const std::filesystem::path& path);
// Removes the temporaries ".TARGET.XXXXXX" in `folder` that no running save holds.
void RemoveLeftoverTemporaries(const std::filesystem::path& folder, const std::string& target);

}  // namespace kv
