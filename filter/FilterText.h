#pragma once
// The text form of a filter set: one section of an INI-style file.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/IniFile.h"
#include "filter/FilterSet.h"

namespace kv {

// A value that cannot be converted; the message names the key and the value.
class FilterConversionError : public std::runtime_error {
 public:
  FilterConversionError(std::string key, std::string value);
  const std::string& key() const { return key_; }
  const std::string& value() const { return value_; }

 private:
  std::string key_, value_;
};

// Sets every key of the set's present groups in `section`; keys already there that are not
// written stay as they were.
void WriteFilterSet(const TFilterSet& set, IniFile& file, std::string_view section, bool withName);

// Reads a set from the lines of one section. A complete set starts from `defaults`; a partial
// set keeps the fields of `set` that its keys do not mention. Throws FilterConversionError on a
// value that is not a number or a colour, leaving `set` partly filled.
void ReadFilterSet(const std::vector<IniLine>& lines, TFilterSet& set, const TFilterSet& defaults);
void ReadFilterSet(const std::vector<IniLine>& lines, TFilterSet& set);

}  // namespace kv
