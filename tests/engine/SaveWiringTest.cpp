// The finishing stages where saving uses them: the sharpening after the web reduction and for
// the thumbnail, and the caption drawn by kelvano-cli render without a display.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../files/Fixtures.h"
#include "engine/Process.h"
#include "files/PictureSaver.h"
#include "files/JpegCodec.h"
#include "files/SaveParams.h"

namespace kv {
namespace {

Bitmap Edges(int w, int h) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t v = ((x / 7) + (y / 5)) % 2 ? 190 : 70;
      b.SetPixel(x, y, v, v, static_cast<uint8_t>(v / 2));
    }
  return b;
}

// What the save steps do with explicit parameters.
Bitmap SharpenedWith(const Bitmap& picture, double strength, double radius, int threshold) {
  TProcess sharpener;
  sharpener.Params().SharpStrength = static_cast<float>(strength);
  sharpener.Params().SharpRadius = static_cast<float>(radius);
  sharpener.Params().SharpThreshold = threshold;
  Bitmap b = picture;
  sharpener.Sharpen(b);
  return b;
}

TEST(SaveSharpening, WebRowsSharpen) {
  const Bitmap picture = Edges(80, 60);
  for (int row : {1, 2}) {
    const SharpenRow& r = WebSharpenRow(row);
    EXPECT_NE(SharpenedWith(picture, r.Strength, r.Radius, r.Threshold), picture) << row;
  }
  const SharpenRow& none = WebSharpenRow(0);
  EXPECT_EQ(SharpenedWith(picture, none.Strength, none.Radius, none.Threshold), picture);
}

// The thumbnail in the saved file is sharpened after its reduction: with the engine's sharpening
// as the save step its edges are steeper than without any.
TEST(SaveSharpening, TheSavedThumbnailIsSharpened) {
  test::TempDir dir;
  auto thumbnailOf = [&](const SaveSteps& steps, const char* name) {
    SaveJob job;
    job.FileName = dir / name;
    job.Picture = Edges(640, 480);
    job.MetadataMode = 1;
    const SaveResult r = SavePicture(job, steps, std::atomic<bool>{false});
    EXPECT_TRUE(r.Succeeded) << r.ErrorText;
    return DecodeJpeg(ExifThumbnail(ReadJpegMetadata(test::ReadBytes(dir / name)).exif)).picture;
  };
  SaveSteps sharpening;
  sharpening.Sharpen = [](Bitmap& b, double strength, double radius, int threshold) {
    b = SharpenedWith(b, strength, radius, threshold);
  };
  const Bitmap plain = thumbnailOf({}, "plain.jpg"), sharpened = thumbnailOf(sharpening, "sharp.jpg");
  ASSERT_EQ(plain.Width(), 160);
  ASSERT_EQ(sharpened.Width(), 160);
  long plainEdges = 0, sharpEdges = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 1; x < 160; ++x) {
      plainEdges += std::abs(plain.Pixel(x, y).r - plain.Pixel(x - 1, y).r);
      sharpEdges += std::abs(sharpened.Pixel(x, y).r - sharpened.Pixel(x - 1, y).r);
    }
  EXPECT_GT(sharpEdges, plainEdges * 21 / 20);
}

// Without a platform set: the command line chooses the offscreen one itself.
int RunCliHeadless(const std::string& args) {
  const std::string command = "env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY " + std::string(KV_CLI_PATH) + " " +
                              args + " >/dev/null 2>&1";
  return std::system(command.c_str());
}

TEST(RenderCommand, DrawsFrameAndCaptionHeadless) {
  test::TempDir tmp;
  const auto& dir = tmp.Path();
  Bitmap grey(320, 240);
  grey.Fill(90, 90, 90);
  JpegEncodeOptions options;
  options.quality = 95;
  const Bytes jpeg = EncodeJpeg(grey, options);
  std::ofstream(dir / "in.jpg", std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
  std::ofstream(dir / "caption.kvf") << "[Settings]\nLastFrameChecked=true\nLastFrameWidth1=50\nLastFrameWidth2=0\n"
                                        "LastFrameWidth3=0\nLastFrameColor1=$00FFFFFF\nLastTextChecked=true\n"
                                        "LastTextString=[Filename]\nLastTextFont=DejaVu Sans,80,0000,$000000FF\n"
                                        "LastTextOpac=100\nLastTextAnkor=4\nLastTextPosX=50\nLastTextPosY=50\n";
  std::ofstream(dir / "bad-font.kvf") << "[Settings]\nLastTextChecked=true\nLastTextString=x\nLastTextFont=Arial\n"
                                         "LastTextOpac=100\nLastTextAnkor=4\n";
  const std::string in = (dir / "in.jpg").string();
  ASSERT_EQ(RunCliHeadless("render " + in + " -o " + (dir / "out.png").string() + " --kvf " + (dir / "caption.kvf").string()), 0);
  const QImage out(QString::fromStdString((dir / "out.png").string()));
  ASSERT_EQ(out.width(), 320 + 2 * 16);  // band of round(320 * 0.05) on each side
  ASSERT_EQ(out.height(), 240 + 2 * 16);
  EXPECT_EQ(out.pixel(3, 3), qRgb(255, 255, 255));
  int red = 0;  // the file name in red in the middle
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x) red += qRed(out.pixel(x, y)) > 200 && qGreen(out.pixel(x, y)) < 60;
  EXPECT_GT(red, 50);
  EXPECT_NE(RunCliHeadless("render " + in + " -o " + (dir / "bad.png").string() + " --kvf " + (dir / "bad-font.kvf").string()), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "bad.png"));
}

}  // namespace
}  // namespace kv
