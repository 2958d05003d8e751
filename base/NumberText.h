#pragma once
// Numbers as they stand in the program's text files: independent of the user's locale.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// A decimal integer with an optional sign; surrounding blanks are allowed. Empty when the
// text is not such a number or does not fit into 32 bits.
std::optional<int32_t> ParseInt(std::string_view text);

// A float written with "." or ","; from the second character on either counts as the decimal
// separator, so "1,5" and "1.5" both give 1.5. Empty when the text is not a number.
std::optional<double> ParseFloat(std::string_view text);

// General format with at most 15 significant digits and "." as decimal separator.
std::string FormatFloat(double value);

std::string_view TrimBlanks(std::string_view text);

// A value from a file as it may appear in a message: at most `limit` bytes (never cutting a
// UTF-8 character), "…" when it was longer, so that a hostile 100 KB value cannot flood a log.
std::string ShortEcho(std::string_view text, size_t limit = 40);

}  // namespace kv
