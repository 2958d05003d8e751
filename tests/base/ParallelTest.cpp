#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "base/Parallel.h"

namespace kv {
namespace {

// Restores the machine's thread count when a test ends.
struct ThreadCountGuard {
  explicit ThreadCountGuard(int count) { SetThreadCount(count); }
  ~ThreadCountGuard() { SetThreadCount(0); }
};

// Each step reads what the step before wrote into other rows than its own, so a thread that ran
// ahead into the next step would read values not yet written; every row of each step is done
// once, and the thread numbers stay below the thread count.
TEST(ParallelSteps, StepsFollowOneAnotherAndCoverEveryRowOnce) {
  for (const int threads : {1, 2, 3, 7}) {
    ThreadCountGuard guard(threads);
    constexpr int kRows = 301;
    std::vector<int> a(kRows, 0), b(kRows, 0);
    std::vector<std::atomic<int>> visits(2 * kRows);
    std::atomic<bool> badThread{false};
    const std::vector<ParallelStep> steps = {
        {0, kRows, 5,
         [&](int first, int last, int thread) {
           if (thread < 0 || thread >= threads) badThread = true;
           for (int y = first; y < last; ++y) {
             a[y] = y + 1;
             ++visits[y];
           }
         }},
        {0, kRows, 7, [&](int first, int last, int thread) {
           if (thread < 0 || thread >= threads) badThread = true;
           for (int y = first; y < last; ++y) {
             b[y] = a[kRows - 1 - y];
             ++visits[kRows + y];
           }
         }}};
    ParallelSteps(steps);
    EXPECT_FALSE(badThread) << threads;
    for (int y = 0; y < kRows; ++y) {
      ASSERT_EQ(b[y], kRows - y) << threads << " threads, row " << y;
      ASSERT_EQ(visits[y].load(), 1);
      ASSERT_EQ(visits[kRows + y].load(), 1);
    }
  }
}

// A step that throws on one thread ends the run with that exception instead of leaving the other
// threads waiting, and the steps after it do no work.
TEST(ParallelSteps, AnExceptionReachesTheCallerAndLaterStepsDoNothing) {
  for (const int threads : {1, 2, 4}) {
    ThreadCountGuard guard(threads);
    std::atomic<int> later{0};
    const std::vector<ParallelStep> steps = {
        {0, 40, 1,
         [](int first, int, int) {
           if (first == 17) throw std::runtime_error("row 17");
         }},
        {0, 40, 1, [&](int, int, int) { ++later; }}};
    EXPECT_THROW(ParallelSteps(steps), std::runtime_error) << threads;
    EXPECT_EQ(later.load(), 0) << threads;
  }
}

}  // namespace
}  // namespace kv
