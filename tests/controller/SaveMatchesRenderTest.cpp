// The editor's "Speichern" and `kelvano-cli render` of the same picture and filter file give the
// same picture and the same resolution, for an ordinary and for a large picture (whose bitmap
// the editor hands over to the save thread), and through "Speichern / nächste Datei", whose save
// copies the picture in rows while the engine and the encoder work.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>

#include "../common/CliRun.h"
#include "../files/Fixtures.h"
#include "controller/Document.h"
#include "files/JpegCodec.h"
#include "files/RelatedFields.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

struct Case {
  const char* name;
  int width, height;
  bool structured;  // a pattern the filters change visibly; else uniform grey (light to encode)
  const char* settings;
  SaveCommand command = SaveCommand::Save;
};

// Runs what the document posts at once: the test waits for the save itself.
DocumentView ImmediateView(std::vector<std::string>& errors) {
  DocumentView v;
  v.ShowError = [&errors](const std::string& t) { errors.push_back(t); };
  v.AskYesNo = [](const std::string&) { return true; };
  return v;
}

Bitmap Pattern(int w, int h) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.SetPixel(x, y, static_cast<uint8_t>(40 + x * 160 / w), static_cast<uint8_t>(60 + y * 120 / h),
                 static_cast<uint8_t>((x / 20 + y / 20) % 2 ? 180 : 90));
  return b;
}

int Dpi(const fs::path& jpeg) {
  TRelatedFields related;
  related.ReadFromFile(jpeg, test::ReadBytes(jpeg));
  return related.DpiX();
}

class SaveMatchesRender : public ::testing::TestWithParam<Case> {};

TEST_P(SaveMatchesRender, EditorSaveEqualsTheCommandLine) {
  Case c = GetParam();
  if (const char* s = std::getenv("KVX")) c.settings = s;
  test::TempDir dir;
  Bitmap picture(c.width, c.height);
  if (c.structured) picture = Pattern(c.width, c.height);
  else picture.Fill(128, 128, 128);
  test::WriteBytes(dir / "a.jpg", test::JpegOf(picture, 95));
  test::WriteBytes(dir / "b.jpg", test::JpegOf(Bitmap(40, 30), 95));  // where "nächste Datei" goes
  picture = Bitmap();
  // The filter file beside the picture: the filters and a change list that sets 150 dpi.
  const std::string kvf = std::string("[Info]\nRelatedJPEG=a.jpg\n[Settings]\n") + c.settings +
                          "[FormChanges]\nFormChangesCount=1\nRelatedWidth=" + std::to_string(c.width) +
                          "\nRelatedHeight=" + std::to_string(c.height) +
                          "\n[FormChange0]\nChangeType=1\nLength=0\nWidth=0\nOnlyDpi=true\nDpi=150\n";
  std::ofstream(dir / "a.kvf", std::ios::binary) << kvf;
  fs::create_directories(dir / "cli");
  std::ofstream(dir / "cli" / "a.kvf", std::ios::binary) << kvf;

  const test::CliResult rendered = test::RunCli(dir.Path(), "render " + (dir / "a.jpg").string() + " --kvf " +
                                                                (dir / "cli" / "a.kvf").string() + " -o " +
                                                                (dir / "cli" / "a_kv.jpg").string());
  ASSERT_EQ(rendered.exitCode, 0) << rendered.err;

  std::vector<std::string> errors;
  {
    TDocument document(ImmediateView(errors));
    document.SetViewSize(400, 300);  // the preview is reduced: the save scales the centre up
    ASSERT_TRUE(document.OpenFromCommandLine(dir / "a.jpg"));
    ASSERT_EQ(document.FilterState, fsFilterFile);
    ASSERT_TRUE(document.Save(c.command));
    document.WaitForSave();
  }
  for (const auto& e : errors) ADD_FAILURE() << e;

  EXPECT_EQ(Dpi(dir / "a_kv.jpg"), 150);
  EXPECT_EQ(Dpi(dir / "a_kv.jpg"), Dpi(dir / "cli" / "a_kv.jpg"));
  const Bitmap editor = DecodeJpeg(test::ReadBytes(dir / "a_kv.jpg")).picture;
  const Bitmap cli = DecodeJpeg(test::ReadBytes(dir / "cli" / "a_kv.jpg")).picture;
  ASSERT_EQ(editor.Width(), cli.Width());
  ASSERT_EQ(editor.Height(), cli.Height());
  int worst = 0, worstX = 0, worstY = 0;
  for (int y = 0; y < cli.Height(); ++y) {
    const uint8_t* e = editor.Row(y);
    const uint8_t* r = cli.Row(y);
    for (int x = 0; x < cli.Width() * 3; ++x)
      if (const int d = std::abs(e[x] - r[x]); d > worst) {
        worst = d;
        worstX = x / 3;
        worstY = y;
      }
  }
  EXPECT_LE(worst, 2) << "at " << worstX << ", " << worstY;
  const auto centre = cli.Pixel(cli.Width() / 2, cli.Height() / 2);
  EXPECT_NEAR(editor.Pixel(cli.Width() / 2, cli.Height() / 2).g, centre.g, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, SaveMatchesRender,
    ::testing::Values(Case{"Small", 900, 600, true,
                           "LastVignettingStrength=60\nLastAperture=5\nLastCARed=4\nLastSharpStrength=60\n"
                           "LastSaturation=130\n"},
                      // 7300 x 7200 is just above the large-picture limit of 52,428,800 pixels.
                      Case{"Large", 7300, 7200, false, "LastVignettingStrength=60\n"},
                      // 6.7 MB, so that rows go back in blocks of 2 MB while the copy goes on.
                      Case{"Next", 1600, 1400, true,
                           "LastVignettingStrength=60\nLastAperture=5\nLastSharpStrength=60\nLastSaturation=130\n",
                           SaveCommand::SaveNext}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kv
