// The detail and finishing stages on a 24-megapixel photograph, each alone, beside the
// libjpeg-turbo decode of the same picture. Picture: $KV_BENCH_PICTURE (default
// /tmp/kv-bench-24mp.jpg; bench/run_engine_bench.sh prepares one).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdlib>

#include "JpegForBench.h"
#include "engine/Process.h"
#include "engine/Smooth.h"

namespace kv {
namespace {

// The same picture path rule as the other benchmarks: $KV_BENCH_PICTURE, else the fixed temporary
// file.
const char* PicturePath() {
  const char* path = std::getenv("KV_BENCH_PICTURE");
  return path ? path : "/tmp/kv-bench-24mp.jpg";
}

const Bitmap& Picture() {
  // Decoded once, on first use, and shared by every benchmark here.
  static const Bitmap picture = bench::DecodeJpeg(PicturePath());
  return picture;
}

// An engine centred on the full picture; each benchmark takes its own copy and sets only the
// parameters it measures.
TProcess Centred() {
  TProcess e;
  e.SetCentre(Picture().Width(), Picture().Height(), 0, true);
  return e;
}

// Runs `stage` on a fresh copy of the picture per iteration; the copy is not timed.
template <typename Stage>
void RunOnCopy(benchmark::State& state, Stage stage) {
  // Declared outside the loop, so the same Bitmap object receives each copy.
  Bitmap work;
  for (auto _ : state) {
    state.PauseTiming();
    work = Picture();
    state.ResumeTiming();
    stage(work);
    benchmark::DoNotOptimize(work.Data());
  }
  // A rate over elapsed time: 24 Mpixel in 8 iterations over 0.4 s reports 480 MPixel/s.
  state.counters["MPixel/s"] = benchmark::Counter(double(Picture().PixelCount()) * state.iterations() / 1e6,
                                                  benchmark::Counter::kIsRate);
}

void BM_DecodeJpeg(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(bench::DecodeJpeg(PicturePath()).Data());
}

void BM_Sharpen(benchmark::State& state) {  // strength 10, radius 10, threshold 6
  TProcess e = Centred();
  e.Params().SharpStrength = 1.0f;
  e.Params().SharpRadius = 1.0f;
  e.Params().SharpThreshold = 6;
  RunOnCopy(state, [&](Bitmap& b) { e.Sharpen(b); });
}

void BM_SharpenRadius5(benchmark::State& state) {
  TProcess e = Centred();
  e.Params().SharpStrength = 2.0f;
  e.Params().SharpRadius = 5.0f;
  e.Params().SharpThreshold = 6;
  RunOnCopy(state, [&](Bitmap& b) { e.Sharpen(b); });
}

void BM_BlurBokeh45(benchmark::State& state) {
  TProcess e = Centred();
  // Only the negative strength and the radius set the blur runs apart from the sharpening ones;
  // all of them call Sharpen.
  e.Params().SharpStrength = -0.1f;
  e.Params().SharpRadius = 4.5f;
  RunOnCopy(state, [&](Bitmap& b) { e.Sharpen(b); });
}

void BM_BlurBokeh8(benchmark::State& state) {
  TProcess e = Centred();
  e.Params().SharpStrength = -0.1f;
  e.Params().SharpRadius = 0.8f;
  RunOnCopy(state, [&](Bitmap& b) { e.Sharpen(b); });
}

void BM_BlurGauss20(benchmark::State& state) {
  TProcess e = Centred();
  e.Params().SharpStrength = -0.2f;
  e.Params().SharpRadius = 2.0f;
  RunOnCopy(state, [&](Bitmap& b) { e.Sharpen(b); });
}

void BM_CorrectAberration(benchmark::State& state) {
  TProcess e = Centred();
  e.Params().CARed = 5;
  e.Params().CABlue = -3;
  // The correction runs over the whole bitmap as its region.
  RunOnCopy(state, [&](Bitmap& b) { e.CorrectAberration(b, b.Bounds()); });
}

void BM_SmoothGradients(benchmark::State& state) {
  RunOnCopy(state, [&](Bitmap& b) { SmoothGradients(b, 20, -1); });
}

void BM_SmoothSurfaces(benchmark::State& state) {
  RunOnCopy(state, [&](Bitmap& b) { SmoothSurfaces(b, 1.0f); });
}

void BM_AddGrainCachedTile(benchmark::State& state) {
  TProcess e = Centred();
  e.Params().NoiseStrength = 30;
  e.Params().NoiseRad = 1.8;
  Bitmap first = Picture();  // builds the tile once
  e.AddGrain(first, first.Bounds());
  // Every timed call reuses what the untimed first call built.
  RunOnCopy(state, [&](Bitmap& b) { e.AddGrain(b, b.Bounds()); });
}

void BM_AddGrainWithTile(benchmark::State& state) {
  RunOnCopy(state, [&](Bitmap& b) {
    // A fresh engine per iteration, inside the timing, so that compared with BM_AddGrainCachedTile
    // this one adds the cost of building the tile.
    TProcess e = Centred();
    e.Params().NoiseStrength = 30;
    e.Params().NoiseRad = 1.8;
    e.AddGrain(b, b.Bounds());
  });
}

void BM_DrawFrameOutside(benchmark::State& state) {
  TProcess e = Centred();
  auto& p = e.Params();
  p.FrameChecked = true;
  p.FrameWidth = {0.02f, 0.008f, 0.003f};
  p.FrameColor = {0x202020, 0xF0F0F0, 0};
  RunOnCopy(state, [&](Bitmap& b) { e.DrawFrame(b); });
}

void BM_DrawCaptionWithShadow(benchmark::State& state) {
  TProcess e = Centred();
  auto& p = e.Params();
  p.TextChecked = true;
  // The bracketed names match the TPictureInfo fields filled below, which DrawCaption receives
  // with the bitmap.
  p.TextString = "[Model]\\CR\\[Aperture] [Shutterspeed] [ISO]";
  p.TextFont = "DejaVu Sans,30,1000,$00FFFFFF";
  p.TextOpac = 100;
  p.TextShadow = 10;
  p.TextShOpac = 80;
  p.TextShBlur = 20;
  p.TextShDir = -45;
  p.TextAnkor = 8;
  p.TextPosFrameX = p.TextPosFrameY = 3;
  TPictureInfo info;
  info.Model = "Mi A3";
  info.Aperture = "F/1,8";
  info.Shutterspeed = "1/378 sec";
  info.ISO = "ISO 100";
  RunOnCopy(state, [&](Bitmap& b) { e.DrawCaption(b, info); });
}

// Registered without UseRealTime, so this one reports CPU time rather than wall time.
BENCHMARK(BM_DecodeJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sharpen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SharpenRadius5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlurBokeh8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlurBokeh45)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlurGauss20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CorrectAberration)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmoothGradients)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmoothSurfaces)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AddGrainCachedTile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AddGrainWithTile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawFrameOutside)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawCaptionWithShadow)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kv

// The caption needs a QGuiApplication; headless runs use the offscreen platform.
int main(int argc, char** argv) {
  // Set only if absent, so a platform given by the environment still wins.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Qt sees only the program name, so benchmark flags reach benchmark::Initialize untouched;
  // QGuiApplication keeps a reference to this counter, which lives until the end of main.
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);
  benchmark::Initialize(&argc, argv);
  // Any argument left after Initialize is reported, and the run ends with status 1.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Runs every registered benchmark, or those that a --benchmark_filter flag selects.
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
