/*
 * Runs a range of rows on several threads in three ways: fixed bands, one per thread, where band 0
 * runs on the caller; chunks that threads take from a shared atomic counter; and a series of
 * chunked steps separated by a barrier. The thread count is a process-wide atomic, where 0 means
 * the hardware's count. In every mode, exceptions are caught on each thread and rethrown on the
 * caller only after all threads have been joined.
 */
#include "base/Parallel.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <deque>
#include <exception>
#include <thread>
#include <vector>

namespace kv {
namespace {
std::atomic<int> g_threadCount{0};
}

int ThreadCount() {
  const int chosen = g_threadCount.load();
  if (chosen > 0) return chosen;
  // hardware_concurrency may return 0, so the count is at least 1.
  return std::max(1u, std::thread::hardware_concurrency());
}

void SetThreadCount(int count) { g_threadCount.store(count > 0 ? count : 0); }

void ParallelRows(int begin, int end, const std::function<void(int, int)>& body, int minRowsPerBand) {
  const int rows = end - begin;
  if (rows <= 0) return;
  // For 100 rows, with the default minimum of 16 and 4 threads: 100 / 16 = 6, held to 4 bands.
  const int bands = std::clamp(rows / std::max(1, minRowsPerBand), 1, ThreadCount());
  if (bands == 1) {
    body(begin, end);
    return;
  }
  std::vector<std::thread> workers;
  std::vector<std::exception_ptr> errors(static_cast<size_t>(bands));
  workers.reserve(static_cast<size_t>(bands - 1));
  auto run = [&](int band) {
    // long long keeps rows * band from overflowing. For 10 rows in 3 bands: [0,3), [3,6), [6,10).
    const int first = begin + static_cast<int>(static_cast<long long>(rows) * band / bands);
    const int last = begin + static_cast<int>(static_cast<long long>(rows) * (band + 1) / bands);
    try {
      body(first, last);
    } catch (...) {
      errors[static_cast<size_t>(band)] = std::current_exception();
    }
  };
  for (int band = 1; band < bands; ++band) workers.emplace_back(run, band);
  // The calling thread runs band 0 itself, so only bands - 1 threads are started.
  run(0);
  for (auto& w : workers) w.join();
  // Every thread has joined; the exception of the lowest band is rethrown.
  for (auto& e : errors)
    if (e) std::rethrow_exception(e);
}

bool ChunkSource::Next(int& first, int& last, int* number) {
  // Each number is handed out once; later calls keep raising the counter but return false.
  const int n = next_.fetch_add(1, std::memory_order_relaxed);
  if (n >= Count()) return false;
  first = begin_ + n * chunk_;
  last = std::min(end_, first + chunk_);
  if (number) *number = n;
  return true;
}

void ParallelChunks(int begin, int end, int chunk, const std::function<void(ChunkSource&)>& worker) {
  ChunkSource source(begin, end, chunk);
  const int threads = std::min(source.Count(), ThreadCount());
  if (threads <= 0) return;
  // With one row per band, each of the `threads` bands calls worker on the same source.
  ParallelRows(0, threads, [&](int, int) { worker(source); }, 1);
}

void ParallelSteps(const std::vector<ParallelStep>& steps) {
  const int threads = ThreadCount();
  // A deque, because ChunkSource holds an atomic and cannot be moved; emplace_back on a deque
  // leaves existing elements in place.
  std::deque<ChunkSource> sources;
  for (const ParallelStep& step : steps) sources.emplace_back(step.begin, step.end, step.chunk);
  if (threads == 1) {
    for (size_t i = 0; i < steps.size(); ++i)
      for (int first, last; sources[i].Next(first, last);) steps[i].body(first, last, 0);
    return;
  }
  // A thread whose work throws still meets the others at every step's end, doing no more work.
  std::barrier sync(threads);
  std::atomic<bool> failed{false};
  std::vector<std::exception_ptr> errors(static_cast<size_t>(threads));
  // With a minimum of one row per band this yields exactly `threads` bands, so the first argument
  // is the thread number and each thread meets the barrier.
  ParallelRows(0, threads, [&](int thread, int) {
    for (size_t i = 0; i < steps.size(); ++i) {
      try {
        for (int first, last; !failed.load() && sources[i].Next(first, last);) steps[i].body(first, last, thread);
      } catch (...) {
        errors[static_cast<size_t>(thread)] = std::current_exception();
        failed.store(true);
      }
      // Outside the try block, so a thread that threw still arrives; otherwise the others would
      // wait forever.
      sync.arrive_and_wait();
    }
  }, 1);
  for (auto& e : errors)
    if (e) std::rethrow_exception(e);
}

}  // namespace kv
