/*
 * Reads and writes numbers with std::from_chars and std::to_chars, which do not depend on the
 * locale. Blanks around a number are trimmed first, and a shortening helper cuts long values for
 * messages at a UTF-8 character boundary.
 */
#include "base/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace kv {

std::string_view TrimBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string ShortEcho(std::string_view text, size_t limit) {
  if (text.size() <= limit) return std::string(text);
  size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "…";
}

std::optional<int32_t> ParseInt(std::string_view text) {
  text = TrimBlanks(text);
  // from_chars does not accept "+", so one plus sign is removed; "+-5" is still rejected.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> ParseFloat(std::string_view text) {
  text = TrimBlanks(text);
  if (text.empty()) return std::nullopt;
  std::string normalised(text);
  // Starts at index 1, so a leading comma stays and ",5" is rejected.
  for (size_t i = 1; i < normalised.size(); ++i)
    if (normalised[i] == ',') normalised[i] = '.';
  std::string_view digits = normalised;
  if (digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  double value = 0;
  const auto [end, ec] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::general);
  // from_chars accepts "inf" and "nan"; isfinite turns them away.
  if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::string FormatFloat(double value) {
  char buffer[64];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  // On error, "0" is returned instead of text.
  if (ec != std::errc()) return "0";
  std::string text(buffer, end);
  // to_chars writes "1e+20"; the files carry upper-case exponents without a plus sign.
  if (const auto e = text.find('e'); e != std::string::npos) {
    text[e] = 'E';
    if (e + 1 < text.size() && text[e + 1] == '+') text.erase(e + 1, 1);
  }
  return text;
}

}  // namespace kv
