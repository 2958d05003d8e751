// Process at the last stage on a 24-megapixel photograph, against the libjpeg-turbo decode of the
// same picture. Picture: $KV_BENCH_PICTURE (bench/run_engine_bench.sh prepares one).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>

#include "JpegForBench.h"
#include "base/Parallel.h"
#include "engine/Masks.h"
#include "engine/Process.h"
#include "geometry/Resample.h"
#include "filter/FilterSetOps.h"

namespace kv {
namespace {

// The benchmark picture's path is $KV_BENCH_PICTURE if set, else the fixed temporary file.
const char* PicturePath() {
  const char* path = std::getenv("KV_BENCH_PICTURE");
  return path ? path : "/tmp/kv-bench-24mp.jpg";
}

const Bitmap& Picture() {
  // Decoded once on first use and shared by every benchmark, so decoding never enters a Process
  // timing.
  static const Bitmap picture = bench::DecodeJpeg(PicturePath());
  return picture;
}

TFilterSet Neutral() {
  TFilterSet s = DefaultFilterSet();
  // Every field of the default set is marked present before LoadFromFilterSet reads it.
  MarkAllPresent(s);
  return s;
}

// The typical brightening of a photograph.
TFilterSet Typical() {
  TFilterSet s = Neutral();
  s.Aperture = 8;
  s.Gradation = 45;
  s.BlackR = s.BlackG = s.BlackB = 6;
  s.Red = 10;
  s.Blue = -10;
  s.Mids = 118;
  s.Saturation = 20;
  s.SaturationMode = 1;
  return s;
}

TFilterSet TypicalWithVignetteAndSpectral() {
  TFilterSet s = Typical();
  s.VignettingStrength = 60;
  s.SpHue = 210;
  s.SpWidth = 60;
  s.SpSat = 130;
  s.SpLight = 90;
  return s;
}

void RunProcess(benchmark::State& state, const TFilterSet& set) {
  // range(0) is 1 or ThreadCount(), as ThreadArgs registers them, so each filter set runs on one
  // thread and with the count ThreadCount() gave at registration.
  SetThreadCount(static_cast<int>(state.range(0)));
  const Bitmap& source = Picture();
  TProcess engine;
  engine.LoadFromFilterSet(set);
  // Caches, centre and histograms are set up before the loop, so the iterations time only Process.
  engine.ResetCaches();
  engine.SetCentre(source.Width(), source.Height(), 0, true);
  engine.CountHistograms(source, true);
  Bitmap work = source;
  for (auto _ : state) {
    state.PauseTiming();
    // Process changes work in place, so each iteration restores the untouched source, outside the
    // timing.
    work = source;
    state.ResumeTiming();
    engine.Process(work, work.Bounds(), kStageHistograms);
    benchmark::DoNotOptimize(work.Data());
  }
  // kIsRate divides by elapsed time: 24 Mpixel times 10 iterations in 2 s reports 120 Mpixel/s.
  state.counters["Mpixel/s"] = benchmark::Counter(
      static_cast<double>(source.PixelCount()) * static_cast<double>(state.iterations()) / 1e6,
      benchmark::Counter::kIsRate);
  // Resets the thread count after the run, so the next benchmark does not inherit this one's
  // setting.
  SetThreadCount(0);
}

void BM_Decode(benchmark::State& state) {
  const std::string path = PicturePath();
  size_t pixels = 0;
  for (auto _ : state) {
    Bitmap b = bench::DecodeJpeg(path);
    // Kept from the last decode; every iteration decodes the same file, so any one of them gives
    // the count.
    pixels = b.PixelCount();
    benchmark::DoNotOptimize(b.Data());
  }
  state.counters["Mpixel/s"] = benchmark::Counter(
      static_cast<double>(pixels) * static_cast<double>(state.iterations()) / 1e6,
      benchmark::Counter::kIsRate);
}

// The window's reduced copy of the picture.
const Bitmap& Preview() {
  static const Bitmap preview = [] {
    Bitmap b = Picture();
    // Scaled to a 1600 x 1067 preview once, on first use.
    ResizeTo(b, 1600, 1067);
    return b;
  }();
  return preview;
}

// Argument 0 picks the preview and 1 the full picture, the two sizes that BM_ShadowMasks and
// BM_ClarityPlanes register.
const Bitmap& Sized(int which) { return which == 0 ? Preview() : Picture(); }

// Building the shadow and halo masks, as a move of "Auflösung" does: the engine keeps its mask
// planes and their working planes from one build to the next.
void BM_ShadowMasks(benchmark::State& state) {
  const Bitmap& picture = Sized(static_cast<int>(state.range(0)));
  Plane16 shadow;
  Plane8 halo;
  MaskScratch scratch;
  for (auto _ : state) BuildShadowMasks(picture, picture.Bounds(), 20, 0, shadow, halo, scratch);
  state.counters["Mpixel/s"] = benchmark::Counter(
      static_cast<double>(picture.PixelCount()) * static_cast<double>(state.iterations()) / 1e6,
      benchmark::Counter::kIsRate);
}

void BM_ClarityPlanes(benchmark::State& state) {
  const Bitmap& picture = Sized(static_cast<int>(state.range(0)));
  Plane8 base, gain;
  // No rate counter here; the result is only the time per build.
  for (auto _ : state) BuildClarityPlanes(picture, picture.Bounds(), base, gain);
}

// The preview's whole Process with fill light, masks cached, as a slider move that keeps them.
void BM_PreviewProcessWithFill(benchmark::State& state) {
  const Bitmap& source = Preview();
  TFilterSet set = Typical();
  set.FillLight = 80;
  TProcess engine;
  engine.LoadFromFilterSet(set);
  engine.SetCentre(source.Width(), source.Height(), 0, true);
  engine.CountHistograms(source, true);
  Bitmap work = source;
  // One untimed Process first fills the engine's caches, so the loop measures the slider path that
  // reuses them.
  engine.Process(work, work.Bounds(), kStageHistograms);
  for (auto _ : state) {
    state.PauseTiming();
    work = source;
    state.ResumeTiming();
    engine.Process(work, work.Bounds(), kStageHistograms);
  }
}

void BM_ProcessNeutral(benchmark::State& s) { RunProcess(s, Neutral()); }
void BM_ProcessTypical(benchmark::State& s) { RunProcess(s, Typical()); }
void BM_ProcessTypicalVignetteSpectral(benchmark::State& s) { RunProcess(s, TypicalWithVignetteAndSpectral()); }

void ThreadArgs(benchmark::internal::Benchmark* b) {
  // ThreadCount() is read when the benchmarks register, before main runs, so the second argument
  // is its value at that moment.
  b->Arg(1)->Arg(ThreadCount())->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_ShadowMasks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClarityPlanes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreviewProcessWithFill)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcessNeutral)->Apply(ThreadArgs);
BENCHMARK(BM_ProcessTypical)->Apply(ThreadArgs);
BENCHMARK(BM_ProcessTypicalVignetteSpectral)->Apply(ThreadArgs);

}  // namespace
}  // namespace kv

BENCHMARK_MAIN();
