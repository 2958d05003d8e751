// The warps on a 24-megapixel photograph: the alignment warp (rotation with a pincushion
// correction, and the fisheye variant) and the perspective rectification of a quad, with one
// thread and with all cores, against the libjpeg-turbo decode of the same picture.
// Picture: $KV_BENCH_PICTURE (default /tmp/kv-bench-24mp.jpg).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "JpegForBench.h"
#include "base/Parallel.h"
#include "engine/Process.h"
#include "geometry/AlignRows.h"
#include "geometry/Alignment.h"
#include "geometry/Quad.h"

namespace kv {
namespace {

const Bitmap& Picture() {
  static const Bitmap picture = [] {
    const char* path = std::getenv("KV_BENCH_PICTURE");
    return bench::DecodeJpeg(path ? path : "/tmp/kv-bench-24mp.jpg");
  }();
  return picture;
}

void BM_Decode(benchmark::State& state) {
  const char* path = std::getenv("KV_BENCH_PICTURE");
  for (auto _ : state) benchmark::DoNotOptimize(bench::DecodeJpeg(path ? path : "/tmp/kv-bench-24mp.jpg"));
}

void Align(benchmark::State& state, bool fisheye) {
  SetThreadCount(static_cast<int>(state.range(0)));
  TEntzerrParameter p;
  SetAlignment(p, 0.03, 0.01, -0.01, 0, 0, fisheye ? -0.01 : 0.02, true);
  if (fisheye) p.FishEyeBoostCount = 12, p.FishEyeExtract = FishEyeExtractFor(p.Dist);
  for (auto _ : state) {
    state.PauseTiming();
    Bitmap b = Picture();
    TProcess e;
    e.SetCentre(b.Width(), b.Height(), 1, false);
    state.ResumeTiming();
    WarpAlignment(b, p, true, e);
    benchmark::DoNotOptimize(b.Data());
  }
  state.counters["MP/s"] = benchmark::Counter(double(Picture().PixelCount()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(AlignRowsTarget());  // the instruction set of the mapping and the cubic step
  SetThreadCount(0);
}

void BM_AlignmentWarp(benchmark::State& state) { Align(state, false); }
void BM_AlignmentWarpFishEye(benchmark::State& state) { Align(state, true); }

void BM_PerspectiveRectify(benchmark::State& state) {
  SetThreadCount(static_cast<int>(state.range(0)));
  const Bitmap& pic = Picture();
  const int W = pic.Width(), H = pic.Height();
  TQuad q;
  q.Left = W / 10, q.Top = H / 10, q.Right = W - W / 10, q.Bottom = H - H / 10;
  q.dC1x = W / 20.0, q.dC4x = -W / 20.0, q.dC2y = H / 40.0;  // converging verticals, tilted bottom
  q.Ratio = float(H) / W;
  for (auto _ : state) {
    state.PauseTiming();
    Bitmap b = pic;
    state.ResumeTiming();
    q.Rectify(b);
    benchmark::DoNotOptimize(b.Data());
  }
  SetThreadCount(0);
}

void Threads(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(ThreadCount())->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
}

BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_AlignmentWarp)->Apply(Threads);
BENCHMARK(BM_AlignmentWarpFishEye)->Apply(Threads);
BENCHMARK(BM_PerspectiveRectify)->Apply(Threads);

}  // namespace
}  // namespace kv

BENCHMARK_MAIN();
