#pragma once
// Every value field of a filter set declared once: its group flag, its storage key, its text
// encoding and its neutral value. Writing, reading, comparing and stripping all walk this table.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "filter/FilterSet.h"

namespace kv {

enum class Encoding {
  Integer,    // decimal
  TrueFalse,  // "true" / "false"
  OnOff,      // "on" / "off"
  Float,      // at most 15 significant digits, "."
  Colour,     // colour text
  Text,       // as stored
  LowByte,    // a decimal integer of which the low byte is kept
  Low16,      // a decimal integer of which the low 16 bits are kept
};

using FieldMember =
    std::variant<int32_t TFilterSet::*, bool TFilterSet::*, uint8_t TFilterSet::*,
                 uint16_t TFilterSet::*, float TFilterSet::*, TColor TFilterSet::*,
                 std::string TFilterSet::*>;

struct FilterField {
  int flag;
  const char* key;
  FieldMember member;
  Encoding encoding;
  std::optional<int32_t> neutral;  // empty: the group is never stripped on this field alone
};

// In writing order: by flag, then in the order of the keys within the group.
std::span<const FilterField> FilterFields();

std::string FieldToText(const FilterField& field, const TFilterSet& set);
bool FieldsEqual(const FilterField& field, const TFilterSet& a, const TFilterSet& b);
// The field as a number; strings count as 0.
double FieldNumber(const FilterField& field, const TFilterSet& set);

}  // namespace kv
