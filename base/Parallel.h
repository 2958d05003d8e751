#pragma once
// Row-parallel loops: a range of rows is cut into bands, one per worker, and each band runs on
// its own thread. Every pixel's result must not depend on the cut.
#include <algorithm>
#include <atomic>
#include <functional>
#include <vector>

namespace kv {

// Number of threads the loops use: the cores of the machine, or what SetThreadCount chose.
int ThreadCount();
// 0 restores the number of cores; 1 runs every loop on the calling thread (tests, benchmarks).
void SetThreadCount(int count);

// Calls body(first, last) for disjoint bands [first, last) that cover [begin, end), in parallel,
// and returns when all are done. Ranges shorter than minRowsPerBand per thread use fewer threads.
void ParallelRows(int begin, int end, const std::function<void(int first, int last)>& body,
                  int minRowsPerBand = 16);

// Hands out the chunks of a range of rows in order, each to whichever thread asks first.
class ChunkSource {
 public:
  ChunkSource(int begin, int end, int chunk) : begin_(begin), end_(end), chunk_(std::max(1, chunk)) {}
  // The next chunk [first, last) and its number, or false when all are handed out.
  bool Next(int& first, int& last, int* number = nullptr);
  int Count() const { return (end_ - begin_ + chunk_ - 1) / chunk_; }

 private:
  int begin_, end_, chunk_;
  std::atomic<int> next_{0};
};

// Runs worker(source) on up to ThreadCount() threads, which take chunks of `chunk` rows from
// [begin, end) until none is left: a thread that another program holds up takes fewer, and the
// others do the rest. Per-thread set-up (buffers) stays in the worker, around its loop.
void ParallelChunks(int begin, int end, int chunk, const std::function<void(ChunkSource& source)>& worker);

// One step of ParallelSteps: body(first, last, thread) over chunks of `chunk` rows of [begin, end).
struct ParallelStep {
  int begin = 0, end = 0, chunk = 1;
  std::function<void(int first, int last, int thread)> body;
};

// Runs the steps in order on up to ThreadCount() threads started once for all of them: the
// chunks of a step go to whichever thread asks first, and no thread starts a step before every
// thread is done with the one before. `thread` (below ThreadCount()) names the calling thread, for
// buffers of its own. The first exception thrown is rethrown once all threads have stopped.
void ParallelSteps(const std::vector<ParallelStep>& steps);

}  // namespace kv
