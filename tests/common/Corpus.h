// The corpus of real photographs and odd files. ./test.sh fetches it into a cache folder and
// passes it as KV_CORPUS; a test that needs it fails when it is missing, so CI never passes by
// skipping the photographs.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace kv::test {

inline std::filesystem::path Corpus() {
  if (const char* env = std::getenv("KV_CORPUS"); env && *env) return env;
  return std::filesystem::path(KV_SOURCE_DIR) / ".." / "corpus";
}

inline std::filesystem::path CorpusFile(const char* name) { return Corpus() / name; }

}  // namespace kv::test

// Use at the top of a test: fails (does not skip) when the corpus was not fetched.
#define REQUIRE_CORPUS()                                                                  \
  if (!std::filesystem::exists(::kv::test::Corpus() / "MANIFEST.tsv"))                  \
  FAIL() << "no corpus at " << ::kv::test::Corpus() << ": run ./test.sh, which fetches it"
