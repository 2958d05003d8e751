// Option parsing shared by the subcommands.
#include <charconv>

#include "cli/Command.h"

namespace kv::cli {

const std::string& OptionValue(const std::vector<std::string>& args, size_t& i) {
  // i must index the option itself. It is advanced past the value, so the caller's loop continues
  // after it.
  if (i + 1 >= args.size()) throw UsageError(args[i] + " braucht einen Wert");
  return args[++i];
}

int ParseIntOption(const std::string& text, const char* what, int low, int high) {
  int value = 0;
  // from_chars accepts only the whole text as digits with an optional minus sign. "12a", " 12",
  // "+12" and out-of-int values fail, and "300" fails a 1..256 range.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
    throw UsageError(std::string(what) + " muss eine ganze Zahl von " + std::to_string(low) + " bis " +
                     std::to_string(high) + " sein: " + text);
  return value;
}

}  // namespace kv::cli
