#pragma once
// Row-parallel loops: a range of rows is cut into bands, one per worker, and each band runs on
// its own thread. Every pixel's result must not depend on the cut.
#include <functional>

namespace kv {

// Number of threads the loops use: the cores of the machine, or what SetThreadCount chose.
int ThreadCount();
// 0 restores the number of cores; 1 runs every loop on the calling thread (tests, benchmarks).
void SetThreadCount(int count);

// Calls body(first, last) for disjoint bands [first, last) that cover [begin, end), in parallel,
// and returns when all are done. Ranges shorter than minRowsPerBand per thread use fewer threads.
void ParallelRows(int begin, int end, const std::function<void(int first, int last)>& body,
                  int minRowsPerBand = 16);

}  // namespace kv
