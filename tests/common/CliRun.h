#pragma once
// Runs the real kelvano-cli binary and captures what it prints.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kv::test {

struct CliResult {
  int exitCode;
  std::string out, err;
};

inline std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// `args` as on a shell command line; standard output and error go through files in `scratch`.
inline CliResult RunCli(const std::filesystem::path& scratch, const std::string& args) {
  const auto out = scratch / "stdout", err = scratch / "stderr";
  const std::string command = std::string(KV_CLI_PATH) + " " + args + " >" + out.string() + " 2>" + err.string();
  const int status = std::system(command.c_str());
  CliResult r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return r;
}

}  // namespace kv::test
