#pragma once
// "The same result for any thread count": the loops split their rows among threads, and the
// split must never show in the result.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "base/Parallel.h"

namespace kv::test {

// Sets the thread count for a scope; the count goes back to automatic when the scope ends, also
// when an assertion left the test early.
class ThreadCountScope {
 public:
  ThreadCountScope() = default;
  explicit ThreadCountScope(int count) { SetThreadCount(count); }
  ~ThreadCountScope() { SetThreadCount(0); }
  ThreadCountScope(const ThreadCountScope&) = delete;
  ThreadCountScope& operator=(const ThreadCountScope&) = delete;
  void Set(int count) { SetThreadCount(count); }
};

// Runs `run` with each thread count (0 is the automatic one) and expects every result to equal
// the first.
template <class Run>
void ExpectSameForAnyThreadCount(Run run, std::initializer_list<int> counts = {1, 2, 7, 0}) {
  ThreadCountScope scope;
  bool first = true;
  decltype(run()) reference{};
  for (const int count : counts) {
    scope.Set(count);
    auto result = run();
    if (first) {
      reference = std::move(result);
      first = false;
    } else {
      EXPECT_TRUE(result == reference) << "another result with " << count << " threads";
    }
  }
}

}  // namespace kv::test
