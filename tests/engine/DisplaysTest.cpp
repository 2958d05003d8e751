#include "engine/Displays.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <memory>

#include "EngineTestUtil.h"

namespace kv {
namespace {

class Displays : public ::testing::Test {
 protected:
  // Text drawing needs an application; it lives until the suite ends.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "engine_tests";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) app_ = std::make_unique<QGuiApplication>(argc, argv);
  }
  static void TearDownTestSuite() { app_.reset(); }
  static inline std::unique_ptr<QGuiApplication> app_;
};

QRgb At(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

TEST_F(Displays, HistogramBarsForInputAndOutput) {
  // Half the pixels at 0, half at 255: the processed picture is the same.
  Bitmap picture(10, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      const uint8_t v = x < 5 ? 0 : 255;
      picture.SetPixel(x, y, v, v, v);
    }
  TProcess e = test::LoadedEngine(test::CompleteDefault(), picture);
  Bitmap out = picture;
  e.Process(out, out.Bounds(), 10);
  QImage box(260, 120, QImage::Format_RGB32);  // W - 5 = 255: one column per bin
  PaintHistogram(e, box, false, false);
  const int y0 = 120 / 2 + 5;
  EXPECT_EQ(At(box, 200, 5), qRgb(195, 195, 195) & 0xFFFFFF);
  // Bin 128 is empty: only background around the baseline there.
  EXPECT_EQ(At(box, 130, y0 + 3), qRgb(195, 195, 195) & 0xFFFFFF);
  EXPECT_EQ(At(box, 130, y0 - 3), qRgb(195, 195, 195) & 0xFFFFFF);
  // Bin 0 holds 150 of 300 channel counts over 100 pixels: the bar is round(1000 / 100 * 150),
  // far taller than the box, so the input column is grey below and the output black above.
  EXPECT_EQ(At(box, 2, y0 + 10), qRgb(160, 160, 164) & 0xFFFFFF);
  EXPECT_EQ(At(box, 2, y0 - 10), 0u);
  EXPECT_EQ(At(box, 257, y0 - 10), 0u);
}

TEST_F(Displays, SpectrumStripMapsOnePixelToTwoDegrees) {
  QImage box(160, 40, QImage::Format_RGB32);
  PaintSpectrumStrip(box, false, 0, 0, 180);
  const QRgb grey = qRgb(128, 128, 128) & 0xFFFFFF;
  // Width 0, not inverted: the lower half is grey (away from wedges and the centre line).
  for (int x : {10, 40, 120, 150}) EXPECT_EQ(At(box, x, 35), grey) << x;
  // Upper half: hue 180 + 2 * (x) - 160; x = 10 gives 40 degrees (orange-yellow), x = 150 hue 320.
  const QColor c10 = QColor::fromRgb(box.pixel(10, 5));
  EXPECT_NEAR(c10.hslHue(), 40, 2);
  EXPECT_NEAR(QColor::fromRgb(box.pixel(150, 5)).hslHue(), 320, 2);
  QImage inverted(160, 40, QImage::Format_RGB32);
  PaintSpectrumStrip(inverted, true, 0, 0, 180);
  for (int x : {10, 40, 120, 150}) EXPECT_NE(At(inverted, x, 35), grey) << x;
  EXPECT_EQ(At(inverted, 80, 10), 0u) << "the black centre line";
}

TEST_F(Displays, ToningStripShowsLightAndDarkHues) {
  QImage box(160, 40, QImage::Format_RGB32);
  PaintToningStrip(box, 0, 60, 35);
  const QColor top = QColor::fromRgb(box.pixel(30, 5));
  const QColor bottom = QColor::fromRgb(box.pixel(30, 35));
  EXPECT_GT(top.lightness(), bottom.lightness());
  EXPECT_NEAR(top.hslHue(), 60 + 2 * 30 - 160 + 360, 2);
  EXPECT_EQ(At(box, 80, 0), qRgb(255, 255, 255) & 0xFFFFFF);
  EXPECT_EQ(At(box, 80, 39), 0u);
}

}  // namespace
}  // namespace kv
