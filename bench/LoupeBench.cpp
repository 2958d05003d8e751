// What the loupe costs on a 24-megapixel picture (6000 x 4000): a 600 x 400 window at 100 % with
// sharpening, smoothing and grain on, rendered after a parameter change and after a pan, beside
// the reference of the same run: copying the whole picture once. The goal is 50 ms a redraw.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "controller/LoupeRender.h"

namespace kv {
namespace {

constexpr int kWidth = 6000, kHeight = 4000;
constexpr int kViewWidth = 600, kViewHeight = 400;

// A picture with texture everywhere, so that smoothing and sharpening find work on every pixel.
const Bitmap& Picture() {
  static const Bitmap picture = [] {
    Bitmap b = Bitmap::ForOverwrite(kWidth, kHeight);
    uint32_t seed = 12345;
    for (int y = 0; y < kHeight; ++y) {
      uint8_t* px = b.Row(y);
      for (int x = 0; x < kWidth; ++x, px += 3) {
        seed = seed * 1664525u + 1013904223u;
        const int noise = static_cast<int>(seed >> 28);  // 0..15
        px[0] = static_cast<uint8_t>((x / 7 + y / 5) % 200 + noise);
        px[1] = static_cast<uint8_t>((x * 3 / 11 + y / 13) % 200 + noise);
        px[2] = static_cast<uint8_t>((x / 17 + y * 2 / 9) % 200 + noise);
      }
    }
    return b;
  }();
  return picture;
}

// The detail stages on, as the sliders set them: sharpening 60 (radius 14), surface smoothing 8,
// grain 40.
TProcess Detailed() {
  TProcess engine;
  engine.Params() = NeutralParams();
  engine.SetCentre(kWidth, kHeight, 0, true);
  TProcessParams& p = engine.Params();
  p.SharpStrength = 6.0f;
  p.SharpRadius = 1.4f;
  p.SharpThreshold = 2;
  p.SmoothStrength = 0.8f;
  p.NoiseStrength = 40;
  p.NoiseRad = 2.0;
  engine.CountHistograms(Picture(), true);
  return engine;
}

const Rect kWindow{2700, 1800, 2700 + kViewWidth, 1800 + kViewHeight};

void BM_Reference_CopyPicture(benchmark::State& state) {
  const Bitmap& picture = Picture();
  for (auto _ : state) {
    Bitmap copy = picture;
    benchmark::DoNotOptimize(copy.Data());
  }
}
BENCHMARK(BM_Reference_CopyPicture)->Unit(benchmark::kMillisecond);

// A slider was released: the loupe takes the new parameters and renders its window.
void BM_Loupe_AfterParameterChange(benchmark::State& state) {
  TProcess preview = Detailed();
  TLoupeRender loupe;
  loupe.TakeParameters(preview, 1.0, preview.Centre(), 1.0);
  Bitmap view(kViewWidth, kViewHeight);
  MagnifyInto(loupe.Render(Picture(), kWindow), 1, view);  // the grain tile is built once
  int step = 0;
  for (auto _ : state) {
    preview.Params().Aperture = 0.1 * (++step % 10);
    loupe.TakeParameters(preview, 1.0, preview.Centre(), 1.0);
    MagnifyInto(loupe.Render(Picture(), kWindow), 1, view);
    benchmark::DoNotOptimize(view.Data());
  }
}
BENCHMARK(BM_Loupe_AfterParameterChange)->Unit(benchmark::kMillisecond);

// The right button was released after a pan: the same parameters at another place.
void BM_Loupe_AfterPan(benchmark::State& state) {
  const TProcess preview = Detailed();
  TLoupeRender loupe;
  loupe.TakeParameters(preview, 1.0, preview.Centre(), 1.0);
  Bitmap view(kViewWidth, kViewHeight);
  MagnifyInto(loupe.Render(Picture(), kWindow), 1, view);
  Rect window = kWindow;
  int step = 0;
  for (auto _ : state) {
    const int d = (++step % 2) ? 150 : -150;
    window = MoveLoupeSource(window, d, d / 2, kWidth, kHeight);
    MagnifyInto(loupe.Render(Picture(), window), 1, view);
    benchmark::DoNotOptimize(view.Data());
  }
}
BENCHMARK(BM_Loupe_AfterPan)->Unit(benchmark::kMillisecond);

// At 400 % the window shows a quarter of the pixels in each direction.
void BM_Loupe_Zoom400(benchmark::State& state) {
  TProcess preview = Detailed();
  TLoupeRender loupe;
  loupe.TakeParameters(preview, 1.0, preview.Centre(), 1.0);
  const Rect part{kWindow.left, kWindow.top, kWindow.left + kViewWidth / 4, kWindow.top + kViewHeight / 4};
  Bitmap view(kViewWidth, kViewHeight);
  MagnifyInto(loupe.Render(Picture(), part), 4, view);
  int step = 0;
  for (auto _ : state) {
    preview.Params().Aperture = 0.1 * (++step % 10);
    loupe.TakeParameters(preview, 1.0, preview.Centre(), 1.0);
    MagnifyInto(loupe.Render(Picture(), part), 4, view);
    benchmark::DoNotOptimize(view.Data());
  }
}
BENCHMARK(BM_Loupe_Zoom400)->Unit(benchmark::kMillisecond);

// For comparison: the first render after the loupe opens (the grain tile is built), and fill
// light, whose masks come from the whole picture when its resolution changes.
void BM_Loupe_FirstRender(benchmark::State& state) {
  const TProcess preview = Detailed();
  for (auto _ : state) {
    TLoupeRender loupe;
    loupe.TakeParameters(preview, 1.0, preview.Centre(), 1.0);
    benchmark::DoNotOptimize(loupe.Render(Picture(), kWindow).Data());
  }
}
BENCHMARK(BM_Loupe_FirstRender)->Unit(benchmark::kMillisecond);

void BM_Loupe_FillLightResolutionChange(benchmark::State& state) {
  TProcess preview = Detailed();
  preview.Params().FillLight = 0.4f;
  preview.Params().FillLevel = 0.5f;
  TLoupeRender loupe;
  int step = 0;
  for (auto _ : state) {
    preview.Params().FillResolution = 10 + (++step % 2);
    loupe.TakeParameters(preview, 1.0, preview.Centre(), 1.0);
    benchmark::DoNotOptimize(loupe.Render(Picture(), kWindow).Data());
  }
}
BENCHMARK(BM_Loupe_FillLightResolutionChange)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace kv

BENCHMARK_MAIN();
