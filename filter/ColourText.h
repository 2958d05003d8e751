#pragma once
// Colour text: a named colour where the value has a name, otherwise "$" and eight hex digits.
#include <optional>
#include <string>
#include <string_view>

#include "filter/FilterSet.h"

namespace kv {

std::string ColourToText(TColor colour);
// Accepts a colour name (any case), a decimal number or "$" with hexadecimal digits.
std::optional<TColor> ColourFromText(std::string_view text);

}  // namespace kv
