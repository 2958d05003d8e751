#pragma once
// One entry of the geometry change list: everything done to the picture that is not a slider
// filter. Each change writes itself as one INI section, reads itself back from the lines of
// that section and applies itself to a 24-bit picture, moving the engine's optical centre with
// the geometry.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/Bitmap.h"
#include "base/IniFile.h"

namespace kv {

class TProcess;

// The kind codes as they stand in files. 8 and 10 are the combined file forms of runs of
// clones and preset strokes; a list in memory never holds them.
enum FormChangeCode : uint8_t {
  fcScaling = 1,
  fcCutting = 2,
  fcAligning = 3,
  fcRotation = 4,
  fcMirror = 5,
  fcInvertNegative = 6,
  fcClone = 7,
  fcCloneCombined = 8,
  fcPresetTool = 9,
  fcPresetCombined = 10,
  fcText = 11,
  fcGradient = 12,
};

// A value in a change section that cannot be converted, or a combined section whose lists are
// shorter than its entry count. The message names the section, the key and the value.
class FormChangeReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A replay that cannot be carried out: a change this version cannot apply yet, or a change
// whose values do not fit the picture. Nothing is half applied by the list when it can tell in
// advance.
// A replay ended early because its caller asked it to (cancel, time-out).
class FormChangeInterrupted : public std::runtime_error {
 public:
  FormChangeInterrupted() : std::runtime_error("abgebrochen") {}
};

class FormChangeApplyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Lookup in the key=value lines of one section: keys compare case-insensitively, the first
// matching line wins and an empty value counts as absent.
// Far beyond any picture's side, far below the int range.
inline constexpr int64_t kMaxChangeNumber = int64_t{1} << 24;
inline constexpr double kMaxChangeFloat = 1e7;

class ChangeKeys {
 public:
  ChangeKeys(const std::vector<IniLine>& lines, std::string section)
      : lines_(lines), section_(std::move(section)) {}

  std::optional<std::string> Find(std::string_view key) const;
  bool Has(std::string_view key) const { return Find(key).has_value(); }

  // Each returns `current` when the key is absent and throws FormChangeReadError when the value
  // is not a number of the kind (or outside [low, high] for integers).
  // Without explicit limits an integer is a coordinate or size and held to ±kMaxChangeNumber, a
  // float to ±kMaxChangeFloat, so that sums and products of a few never overflow.
  int32_t Int(std::string_view key, int32_t current, int64_t low = -kMaxChangeNumber,
              int64_t high = kMaxChangeNumber) const;
  double Float(std::string_view key, double current) const;
  // Booleans as the file form has them: true exactly for "true" (any other value false).
  bool IsTrue(std::string_view key, bool current) const;
  // ... or false exactly for "false" (any other value true).
  bool NotFalse(std::string_view key, bool current) const;
  std::string Text(std::string_view key, const std::string& current) const;

  [[noreturn]] void Fail(std::string_view key, std::string_view value) const;
  const std::string& Section() const { return section_; }

 private:
  const std::vector<IniLine>& lines_;
  std::string section_;
};

std::string BoolText(bool value);  // "true" / "false"

class TCustomFormChange {
 public:
  virtual ~TCustomFormChange() = default;
  TCustomFormChange(const TCustomFormChange&) = delete;
  TCustomFormChange& operator=(const TCustomFormChange&) = delete;

  uint8_t ChangeType() const { return changeType_; }
  bool IsTool() const { return isTool_; }
  const std::string& Caption() const { return caption_; }

  // Writes the change as keys of `section`, beginning with ChangeType.
  virtual void WriteTo(IniFile& file, std::string_view section) const = 0;
  // Sets the fields from the lines of its section; ChangeType itself is read by the list.
  virtual void ReadFrom(const ChangeKeys& keys) = 0;
  // Changes the picture in place (it may get another size) and moves the engine's optical
  // centre with the geometry. A scaling returns its dpi, all others 0.
  virtual int Apply(Bitmap& bitmap, TProcess& engine) = 0;
  // A deep copy, field by field.
  virtual std::unique_ptr<TCustomFormChange> Clone() const = 0;
  // Whether this version can replay the change; otherwise the list's replay refuses with
  // NotReplayableMessage before it touches the picture.
  virtual bool Replayable() const { return true; }
  std::string NotReplayableMessage() const;

 protected:
  TCustomFormChange(uint8_t changeType, bool isTool, std::string caption)
      : changeType_(changeType), isTool_(isTool), caption_(std::move(caption)) {}

 private:
  uint8_t changeType_;
  bool isTool_;
  std::string caption_;
};

// A new change with its defaults for codes 1 to 7, 9, 11 and 12; nullptr for any other code.
std::unique_ptr<TCustomFormChange> CreateFormChange(int code);

// Writes the key ChangeType first, as every change does.
void WriteChangeType(IniFile& file, std::string_view section, uint8_t code);

}  // namespace kv
