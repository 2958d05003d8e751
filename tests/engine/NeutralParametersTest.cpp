// The detail stages and the drawings after the pixel pipeline leave the picture byte for byte when
// their amount is neutral or they are switched off. Each row also moves the amount off neutral
// once, so that a row cannot pass because its stage was never reached.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/Caption.h"
#include "engine/Frame.h"
#include "engine/Process.h"
#include "engine/Smooth.h"

namespace kv {
namespace {

// A shallow banded gradient (what the gradient smoothing is for) on the left, noise on the right
// (what sharpening, grain and the aberration correction act on); no black pixel, on which grain
// would have nothing to do.
Bitmap Mixed() {
  Bitmap b(240, 160);
  uint32_t seed = 12345;
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 240; ++x) {
      seed = seed * 1664525u + 1013904223u;
      if (x < 120) {
        const auto v = static_cast<uint8_t>(80 + (x / 30) * 2);
        b.SetPixel(x, y, v, static_cast<uint8_t>(v + 10), static_cast<uint8_t>(v + 20));
      } else {
        b.SetPixel(x, y, static_cast<uint8_t>(20 + (seed >> 24) % 200), static_cast<uint8_t>(20 + (seed >> 16) % 200),
                   static_cast<uint8_t>(20 + (seed >> 8) % 200));
      }
    }
  return b;
}

void Frame(TProcessParams& p, float width, bool on) {
  p.FrameChecked = on;
  p.FrameWidth = {width, 0, 0};
  p.FrameColor = {0x0000FF, 0x00FF00, 0xFF0000};
  p.FramePosition = 0;
}

void Caption(TProcessParams& p, int opacity, bool on) {
  p.TextChecked = on;
  p.TextString = "Kelvano";
  p.TextFont = "DejaVu Sans,60,0000,$00FFFFFF";
  p.TextOpac = opacity;
  p.TextShOpac = 100;
  p.TextShadow = 10;
  p.TextAnkor = 4;
  p.TextPosX = p.TextPosY = 50;
  p.TextPosFrameX = p.TextPosFrameY = 2;
}

enum class Stage { Sharpen, Smooth, SmoothSurfaces, Grain, Aberration, Frame, Caption };

void RunStage(Stage stage, TProcess& e, Bitmap& b) {
  switch (stage) {
    case Stage::Sharpen: e.Sharpen(b); break;
    case Stage::Smooth: e.Smooth(b); break;
    case Stage::SmoothSurfaces: SmoothSurfaces(b, e.Params().SmoothStrength); break;
    case Stage::Grain: e.AddGrain(b, b.Bounds()); break;
    case Stage::Aberration: e.CorrectAberration(b, b.Bounds()); break;
    case Stage::Frame: DrawFrameOn(b, e.Params()); break;
    case Stage::Caption: DrawCaptionOn(b, e.Params(), {}); break;
  }
}

TEST(NeutralParameters, ChangeNothingWhileTheSameStageActsOffNeutral) {
  using Set = std::function<void(TProcessParams&)>;
  struct Case {
    const char* what;
    Stage stage;
    Set neutral, acting;
  };
  const auto grain = [](double strength, double radius, double scale) {
    return [=](TProcessParams& p) { p.NoiseStrength = strength, p.NoiseRad = radius, p.NoiseScale = scale; };
  };
  const Case cases[] = {
      {"sharpening of strength 0", Stage::Sharpen, [](auto& p) { p.SharpStrength = 0, p.SharpRadius = 1; },
       [](auto& p) { p.SharpStrength = 2, p.SharpRadius = 1; }},
      {"smoothing with limit and strength 0", Stage::Smooth, [](auto& p) { p.SmoothLimit = 0, p.SmoothStrength = 0; },
       [](auto& p) { p.SmoothLimit = 20, p.SmoothEmphasis = -1, p.SmoothStrength = 0; }},
      {"surface smoothing of strength 0", Stage::SmoothSurfaces, [](auto& p) { p.SmoothStrength = 0; },
       [](auto& p) { p.SmoothStrength = 0.7f; }},
      {"grain of strength 0", Stage::Grain, grain(0, 1.8, 1), grain(40, 1.8, 1)},
      {"grain of radius 0", Stage::Grain, grain(40, 0, 1), grain(40, 1.8, 1)},
      {"grain of scale 0", Stage::Grain, grain(40, 1.8, 0), grain(40, 1.8, 1)},
      {"aberration correction of 0 for red and blue", Stage::Aberration, [](auto& p) { p.CARed = p.CABlue = 0; },
       [](auto& p) { p.CARed = 50, p.CABlue = -40; }},
      {"frame with widths 0", Stage::Frame, [](auto& p) { Frame(p, 0, true); }, [](auto& p) { Frame(p, 0.1f, true); }},
      {"frame switched off", Stage::Frame, [](auto& p) { Frame(p, 0.1f, false); },
       [](auto& p) { Frame(p, 0.1f, true); }},
      {"caption of opacity 0 (its shadow too)", Stage::Caption, [](auto& p) { Caption(p, 0, true); },
       [](auto& p) { Caption(p, 100, true); }},
      {"caption switched off", Stage::Caption, [](auto& p) { Caption(p, 100, false); },
       [](auto& p) { Caption(p, 100, true); }},
  };
  const Bitmap original = Mixed();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool neutral : {true, false}) {
      TProcess e;
      e.SetCentre(original.Width(), original.Height(), 0, true);
      (neutral ? c.neutral : c.acting)(e.Params());
      Bitmap b = original;
      RunStage(c.stage, e, b);
      if (neutral) EXPECT_EQ(b, original);
      else EXPECT_NE(b, original) << "the stage does not act off neutral: the row shows nothing";
    }
  }
}

}  // namespace
}  // namespace kv
