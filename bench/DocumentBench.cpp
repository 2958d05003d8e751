// What a user feels in the editor, without the window: opening a 24-megapixel JPEG up to its
// preview, opening the prefetched next picture, re-rendering the preview after a slider
// release, and how long "Speichern / nächste Datei" holds the user up.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <thread>

#include "controller/Document.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// A folder with the benchmark picture twice, so that there is a next picture to prefetch.
const fs::path& Folder() {
  static const fs::path folder = [] {
    const char* picture = std::getenv("KV_BENCH_PICTURE");
    const fs::path source = picture ? picture : "/tmp/kv-bench-24mp.jpg";
    const fs::path dir = fs::temp_directory_path() / "kv-bench-document";
    fs::create_directories(dir);
    for (const char* name : {"a.jpg", "b.jpg"})
      if (!fs::exists(dir / name)) fs::copy_file(source, dir / name);
    return dir;
  }();
  return folder;
}

std::unique_ptr<TDocument> NewDocument() {
  auto document = std::make_unique<TDocument>(DocumentView{});
  document->SetViewSize(1602, 1069);  // a 1600 x 1067 preview of a 3:2 picture
  document->SaveOptions.LoadFilter = false;
  document->SaveOptions.SaveFilter = false;
  return document;
}

void BM_OpenToPreview(benchmark::State& state) {
  for (auto _ : state) {
    auto document = NewDocument();
    document->OpenPicture(Folder() / "a.jpg");
    benchmark::DoNotOptimize(document->PreviewBitmap.Data());
    state.PauseTiming();
    document.reset();
    state.ResumeTiming();
  }
}

void BM_OpenPrefetchedNext(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto document = NewDocument();
    const auto start = std::chrono::steady_clock::now();
    document->OpenFromCommandLine(Folder() / "a.jpg");
    // The reader works while the user looks: at least 400 ms, and on a loaded machine twice what
    // the first picture took, so that the step finds the next picture decoded as it would.
    const auto opened = std::chrono::steady_clock::now() - start;
    std::this_thread::sleep_for(std::max<std::chrono::steady_clock::duration>(std::chrono::milliseconds(400), 2 * opened));
    state.ResumeTiming();
    document->Next();
    benchmark::DoNotOptimize(document->PreviewBitmap.Data());
    state.PauseTiming();
    document.reset();
    state.ResumeTiming();
  }
}

void BM_PreviewAfterSliderRelease(benchmark::State& state) {
  auto document = NewDocument();
  document->OpenPicture(Folder() / "a.jpg");
  int step = 0;
  for (auto _ : state) {
    document->Params().Aperture = (++step % 10) / 10.0;
    document->Params().Saturation[0] = 1.2;
    document->Params().SaturationMode = 1;
    document->ParameterChanged();
    document->ControlReleased();
  }
  state.counters["preview_width"] = document->OrigBitmap.Width();
}

void BM_SaveNextReturnsControl(benchmark::State& state) {
  // The saved files of an earlier run would stand in the folder's list between a and b, and the
  // step would go to a file that the loop removes.
  const auto removeSaved = [] {
    fs::remove(Folder() / "a_kv.jpg");
    fs::remove(Folder() / "b_kv.jpg");
  };
  removeSaved();
  auto document = NewDocument();
  document->OpenFromCommandLine(Folder() / "a.jpg");
  document->Params().Aperture = 0.8;
  for (auto _ : state) {
    state.PauseTiming();
    document->WaitForSave();
    removeSaved();
    document->First();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    state.ResumeTiming();
    document->Save(SaveCommand::SaveNext);  // returns with the next picture shown
  }
  document->WaitForSave();
  removeSaved();
}

BENCHMARK(BM_OpenToPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_OpenPrefetchedNext)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PreviewAfterSliderRelease)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveNextReturnsControl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace kv

BENCHMARK_MAIN();
