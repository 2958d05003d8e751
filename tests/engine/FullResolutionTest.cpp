// The full-resolution order finished in bands, with each band handed to a reader as soon as it is
// final, gives the bytes and the histograms of the order run on the whole picture at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "../common/ThreadCounts.h"
#include "../files/Fixtures.h"
#include "engine/FullResolution.h"
#include "files/FilterFile.h"
#include "tests/engine/EngineTestUtil.h"

namespace kv {
namespace {

// Edges, gradients and a dark corner, so that masks, clarity, sharpening and grain all change it.
Bitmap Scene(int w, int h) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool tile = (x / 23 + y / 17) % 2;
      const int dark = x < w / 3 && y > h / 2 ? 60 : 0;
      b.SetPixel(x, y, static_cast<uint8_t>(std::max(0, (tile ? 200 : 90) - dark)),
                 static_cast<uint8_t>(std::max(0, 40 + y * 180 / h - dark)),
                 static_cast<uint8_t>((x * 13 + y * 7) % 200 + 20));
    }
  return b;
}

struct Case {
  const char* name;
  const char* settings;  // lines of [Settings]
  bool inBands;          // whether the rows may be handed on before the end
};

const Case kCases[] = {
    {"typical", "LastAperture=8\nLastGradation=45\nLastBlackR=6\nLastBlackG=6\nLastBlackB=6\nLastRed=10\n"
                "LastBlue=-10\nLastMids=118\nLastSaturation=20\nLastSaturationMode=1\n", true},
    {"masks, clarity, vignette", "LastFillLight=60\nLastFillLevel=40\nLastFillResolution=20\nLastLightsExposure=30\n"
                                 "LastLightsLevel=50\nLastClarityStrength=60\nLastVignettingStrength=40\n", true},
    {"sharpening and grain", "LastAperture=5\nLastSharpStrength=10\nLastSharpRadius=10\nLastSharpThreshold=6\n"
                             "LastNoiseStrength=30\nLastNoiseRad=18\n", true},
    {"wide sharpening, kernel beyond a band", "LastSharpStrength=20\nLastSharpRadius=100\nLastSharpThreshold=0\n", true},
    {"black and white, spectral", "LastMixIndex=1\nLastMixStrength=80\nLastSpHue=120\nLastSpWidth=40\nLastSpSat=50\n", true},
    {"smoothing", "LastSmoothStrength=30\nLastSmoothLimit=20\nLastSharpStrength=10\nLastSharpRadius=10\n", false},
    {"blur preset", "LastSharpStrength=-1\nLastSharpRadius=10\n", false},
    {"frame", "LastFrameChecked=true\nLastNoiseStrength=30\nLastNoiseRad=18\n", false},
    {"caption", "LastTextChecked=true\nLastTextString=Kelvano\nLastSharpStrength=10\nLastSharpRadius=10\n", false},
};

TFilterSet SetOf(const Case& c, const test::TempDir& dir) {
  const auto kvf = dir / "set.kvf";
  const std::string text = std::string("[Settings]\n") + c.settings;
  test::WriteBytes(kvf, Bytes(text.begin(), text.end()));
  return ReadFilterFile(kvf).Set;
}

TEST(FullResolutionInBands, GivesTheBytesOfTheWholeOrderAndHandsOnOnlyFinalRows) {
  test::TempDir dir;
  const Bitmap picture = Scene(301, 700);  // several bands, an odd width
  const std::atomic<bool> running{false};
  for (const Case& c : kCases) {
    for (int threads : {1, 0}) {
      test::ThreadCountScope scope(threads);
      const TFilterSet set = SetOf(c, dir);
      TProcess wholeEngine = test::LoadedEngine(set, picture);
      Bitmap whole = picture;
      ASSERT_TRUE(RunFullResolutionOrder(wholeEngine, whole, TPictureInfo{}, kStageHistograms, running));
      ASSERT_NE(whole, picture) << c.name;

      // The reader copies every row the moment it is published; a row changed after that
      // would show in the copy.
      TProcess bandEngine = test::LoadedEngine(set, picture);
      Bitmap banded = picture;
      RowGate gate;
      Bitmap seen;
      std::thread reader([&] {
        int copied = 0;
        while (seen.Empty() || copied < seen.Height()) {
          const int ready = gate.WaitFor(copied + 1);
          if (ready <= copied) break;
          // The size is final with the first row (a frame may have made the picture larger).
          if (seen.Empty()) seen = Bitmap(banded.Width(), banded.Height());
          for (int y = copied; y < ready; ++y)
            std::copy_n(banded.Row(y), banded.Stride(), seen.Row(y));
          copied = ready;
        }
      });
      const bool done = RunFullResolutionOrder(bandEngine, banded, TPictureInfo{}, kStageHistograms, running, true, &gate);
      gate.Close();
      reader.join();
      ASSERT_TRUE(done) << c.name;
      EXPECT_EQ(banded, whole) << c.name << ", threads " << threads;
      EXPECT_EQ(seen, whole) << c.name << ": a row changed after it was handed on";
      EXPECT_EQ(bandEngine.Histograms(), wholeEngine.Histograms()) << c.name;
      if (c.inBands) EXPECT_GT(gate.Publications(), 1) << c.name;
      else EXPECT_EQ(gate.Publications(), 1) << c.name;
    }
  }
}

TEST(FullResolutionInBands, StopsBetweenBandsWhenTerminated) {
  const Bitmap picture = Scene(64, 1000);
  TProcess engine = test::LoadedEngine(test::CompleteDefault(), picture);
  engine.Params().Aperture = 8;
  Bitmap b = picture;
  RowGate gate;
  const std::atomic<bool> terminated{true};
  EXPECT_FALSE(RunFullResolutionOrder(engine, b, TPictureInfo{}, kStageHistograms, terminated, true, &gate));
  EXPECT_EQ(gate.Ready(), 0);
}

}  // namespace
}  // namespace kv
