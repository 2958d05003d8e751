#pragma once
// The subcommands of kelvano-cli: each declares its name, a one-line summary, its help text
// and the function that runs it.
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace kv::cli {

// A failure that ends the command with one line on standard error and exit code 1.
class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Wrong use of the command line: the message is followed by a hint to --help; exit code 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Command {
  const char* name;
  const char* summary;
  const char* help;  // usage line and the description of every option
  int (*run)(const std::vector<std::string>& args);
};

std::span<const Command> Commands();

// The value after option args[i] (advancing i); UsageError when it is missing.
const std::string& OptionValue(const std::vector<std::string>& args, size_t& i);
// A whole number within low..high; UsageError naming `what` otherwise.
int ParseIntOption(const std::string& text, const char* what, int low, int high);

int RunFilterSet(const std::vector<std::string>& args);
int RunInfo(const std::vector<std::string>& args);
int RunRender(const std::vector<std::string>& args);
int RunProbe(const std::vector<std::string>& args);
int RunBatch(const std::vector<std::string>& args);

}  // namespace kv::cli
