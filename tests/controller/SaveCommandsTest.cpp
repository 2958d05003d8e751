// Every save command of the editor, read back from the saved file: the camera's metadata as the
// options say, the quality, the size search, the web reduction, the sharpening after it and the
// file time.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <ctime>
#include <regex>

#include "../files/Fixtures.h"
#include "controller/Document.h"
#include "files/JpegCodec.h"
#include "files/Metadata.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// The quality a JPEG was written with, from its luminance quantisation table: the sum of the 64
// entries of the standard table scaled for quality q (scale 5000/q below 50, else 200 - 2q),
// which is the same in any entry order. 0 when no table matches.
int JpegQuality(const Bytes& jpeg) {
  static constexpr int kLuminance[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                         14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                         18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                         49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
  // Segment by segment, so that the thumbnail's tables inside the EXIF block are passed over.
  for (size_t i = 2; i + 4 + 64 < jpeg.size(); i += 2 + ((jpeg[i + 2] << 8) | jpeg[i + 3])) {
    if (jpeg[i] != 0xFF) return 0;
    if (jpeg[i + 1] != 0xDB) continue;
    if ((jpeg[i + 4] & 0xF0) != 0) return 0;  // 16-bit tables are not written here
    int sum = 0;
    for (int k = 0; k < 64; ++k) sum += jpeg[i + 5 + k];
    for (int q = 1; q <= 100; ++q) {
      const int scale = q < 50 ? 5000 / q : 200 - 2 * q;
      int expected = 0;
      for (const int t : kLuminance) expected += std::clamp((t * scale + 50) / 100, 1, 255);
      if (expected == sum) return q;
    }
    return 0;
  }
  return 0;
}

// Edges the sharpening shows and noise that makes the size depend on the quality.
Bitmap Structured(int w, int h) {
  Bitmap b(w, h);
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int noise = static_cast<int>(seed >> 28) - 8;
      const int v = ((x / 9) + (y / 7)) % 2 ? 180 : 70;
      b.SetPixel(x, y, static_cast<uint8_t>(v + noise), static_cast<uint8_t>(v - noise), static_cast<uint8_t>(v / 2 + noise));
    }
  return b;
}

// Sum of the differences between horizontal neighbours: higher after sharpening.
long EdgeEnergy(const Bitmap& b) {
  long sum = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 1; x < b.Width(); ++x) sum += std::abs(b.Pixel(x, y).g - b.Pixel(x - 1, y).g);
  return sum;
}

class SaveCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::CameraJpeg(dir, "kamera.jpg");
    test::WriteBytes(dir / "muster.jpg", test::JpegOf(Structured(400, 300), 95));
    test::WriteBytes(dir / "zuletzt.jpg", test::JpegOf(Structured(40, 30)));
  }

  // Opens the picture, sets the options, runs the command and waits for the file.
  fs::path SaveWith(const char* picture, SaveCommand command, const std::function<void(TSaveParams&)>& options = {}) {
    DocumentView view;
    view.ShowError = [this](const std::string& t) { errors.push_back(t); };
    view.AskYesNo = [](const std::string&) { return true; };
    view.SetStatus = [this](int panel, const std::string& t) {
      if (panel == 1) status = t;
    };
    TDocument document(view);
    document.SetViewSize(200, 150);  // the preview is reduced, the save is not
    if (options) options(document.SaveOptions);
    EXPECT_TRUE(document.OpenFromCommandLine(dir / picture));
    const fs::path target = command == SaveCommand::Web || command == SaveCommand::WebMaxSize
                                ? document.ProposedWebTarget()
                                : document.ProposedTarget();
    EXPECT_TRUE(document.Save(command));
    if (command == SaveCommand::SaveNext) {
      EXPECT_EQ(document.CurrentFile().filename(), "muster.jpg");
    }
    document.WaitForSave();
    for (const auto& e : errors) ADD_FAILURE() << e;
    errors.clear();
    EXPECT_TRUE(fs::exists(target)) << target;
    return target;
  }

  test::TempDir dir;
  std::vector<std::string> errors;
  std::string status;
};

TEST_F(SaveCommandsTest, CameraMetadataIsKeptOrLeftOutAsTheOptionsSay) {
  struct Row {
    const char* what;
    SaveCommand command;
    bool saveExif, saveExifWeb, kept;
    const char* target;
  };
  const Row rows[] = {
      {"Speichern", SaveCommand::Save, true, false, true, "kamera_kv.jpg"},
      {"Speichern without EXIF", SaveCommand::Save, false, true, false, "kamera_kv.jpg"},
      {"Speichern / nächste Datei", SaveCommand::SaveNext, true, false, true, "kamera_kv.jpg"},
      {"Speichern / nächste Datei without EXIF", SaveCommand::SaveNext, false, true, false, "kamera_kv.jpg"},
      {"Fürs Web speichern", SaveCommand::Web, false, true, true, "kamera_kvw.jpg"},
      {"Fürs Web speichern without EXIF", SaveCommand::Web, true, false, false, "kamera_kvw.jpg"},
      {"Fürs Web speichern (max. Dateigröße)", SaveCommand::WebMaxSize, false, true, true, "kamera_kvw.jpg"},
      {"Fürs Web speichern (max. Dateigröße) without EXIF", SaveCommand::WebMaxSize, true, false, false,
       "kamera_kvw.jpg"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path saved = SaveWith("kamera.jpg", row.command, [&](TSaveParams& p) {
      p.SaveExif = row.saveExif;
      p.SaveExifWeb = row.saveExifWeb;
    });
    EXPECT_EQ(saved.filename(), row.target);
    // The camera stored 80 x 48 with orientation 6: saved upright, 48 x 80.
    if (row.kept) test::ExpectMetadataKept(dir / "kamera.jpg", saved, 48, 80);
    else test::ExpectNoMetadata(saved);
    fs::remove(saved);
  }
}

TEST_F(SaveCommandsTest, WebReductionKeepsTheMetadataWithTheNewSize) {
  const fs::path saved = SaveWith("kamera.jpg", SaveCommand::WebMaxSize, [](TSaveParams& p) {
    p.SaveExifWeb = true;
    p.WebMaxSize = true;
    p.WebMaxX = 30;
    p.WebMaxY = 30;
  });
  test::ExpectMetadataKept(dir / "kamera.jpg", saved, 18, 30);
}

TEST_F(SaveCommandsTest, EachCommandSavesWithItsQuality) {
  struct Row {
    SaveCommand command;
    int quality;
  };
  for (const Row row : {Row{SaveCommand::Save, 60}, Row{SaveCommand::SaveNext, 60}, Row{SaveCommand::Web, 80}}) {
    const fs::path saved = SaveWith("kamera.jpg", row.command, [](TSaveParams& p) {
      p.JPEGCompression = 60;
      p.JPEGCompressionWeb = 80;
    });
    EXPECT_EQ(JpegQuality(test::ReadBytes(saved)), row.quality) << saved;
    fs::remove(saved);
  }
}

TEST_F(SaveCommandsTest, MaxSizeSearchesTheQualityThatFitsTheLimit) {
  // The plain web save at its quality is far above the limit.
  const fs::path plain = SaveWith("muster.jpg", SaveCommand::Web, [](TSaveParams& p) { p.JPEGCompressionWeb = 95; });
  const auto plainSize = fs::file_size(plain);
  ASSERT_GT(plainSize, 30u * 1024);
  fs::remove(plain);
  const fs::path searched = SaveWith("muster.jpg", SaveCommand::WebMaxSize, [](TSaveParams& p) {
    p.JPEGCompressionWeb = 95;
    p.JPEGWebMaxKB = 30;
  });
  EXPECT_LE(fs::file_size(searched), 30u * 1024);
  const int quality = JpegQuality(test::ReadBytes(searched));
  EXPECT_GT(quality, 30);
  EXPECT_LT(quality, 95);
  // The status line tells the size and quality of the file.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(status, m, std::regex("(\\d+)KB / (\\d+)%"))) << status;
  EXPECT_EQ(std::stoi(m[2]), quality);
  EXPECT_NEAR(std::stoi(m[1]), fs::file_size(searched) / 1024.0, 1.0);
}

TEST_F(SaveCommandsTest, WebReductionAndItsSharpeningReachTheFile) {
  auto saveWebMax = [&](bool reduce, int sharpenRow) {
    const fs::path saved = SaveWith("muster.jpg", SaveCommand::WebMaxSize, [&](TSaveParams& p) {
      p.JPEGWebMaxKB = 2000;  // the size search ends at quality 100
      p.WebMaxSize = reduce;
      p.WebMaxX = 100;
      p.WebMaxY = 100;
      p.WebMaxSharpenIndex = sharpenRow;
    });
    Bitmap picture = DecodeJpeg(test::ReadBytes(saved)).picture;
    fs::remove(saved);
    return picture;
  };
  EXPECT_EQ(saveWebMax(false, 2).Width(), 400) << "the reduction is an option";
  const Bitmap soft = saveWebMax(true, 0), sharp = saveWebMax(true, 2);
  ASSERT_EQ(soft.Width(), 100);
  ASSERT_EQ(soft.Height(), 75);
  ASSERT_EQ(sharp.Width(), 100);
  EXPECT_GT(EdgeEnergy(sharp), EdgeEnergy(soft) * 11 / 10);
  // "Fürs Web speichern" without the size limit neither reduces nor sharpens.
  const fs::path web = SaveWith("muster.jpg", SaveCommand::Web, [](TSaveParams& p) {
    p.WebMaxSize = true;
    p.WebMaxX = 100;
    p.WebMaxY = 100;
  });
  EXPECT_EQ(DecodeJpeg(test::ReadBytes(web)).picture.Width(), 400);
}

TEST_F(SaveCommandsTest, EachCommandGivesTheFileTheChosenTime) {
  // Modification time of the original: a day back; capture date from EXIF: 2020-05-17 09:30:00.
  const auto originalTime = fs::last_write_time(dir / "kamera.jpg") - std::chrono::hours(24);
  fs::last_write_time(dir / "kamera.jpg", originalTime);
  struct stat original {};
  ASSERT_EQ(::stat((dir / "kamera.jpg").c_str(), &original), 0);
  std::tm capture{};
  capture.tm_year = 2020 - 1900, capture.tm_mon = 4, capture.tm_mday = 17, capture.tm_hour = 9, capture.tm_min = 30;
  capture.tm_isdst = -1;
  const std::time_t captureTime = std::mktime(&capture);
  for (const SaveCommand command : {SaveCommand::Save, SaveCommand::SaveNext, SaveCommand::Web, SaveCommand::WebMaxSize}) {
    for (const int option : {0, 1, 2}) {
      SCOPED_TRACE("command " + std::to_string(static_cast<int>(command)) + " option " + std::to_string(option));
      const std::time_t before = std::time(nullptr);
      const fs::path saved = SaveWith("kamera.jpg", command, [&](TSaveParams& p) { p.SubstFiletime = option; });
      struct stat st {};
      ASSERT_EQ(::stat(saved.c_str(), &st), 0);
      switch (option) {
        case 0: EXPECT_GE(st.st_mtime, before); break;
        case 1: EXPECT_EQ(st.st_mtime, original.st_mtime); break;
        case 2: EXPECT_EQ(st.st_mtime, captureTime); break;
      }
      fs::remove(saved);
    }
  }
}

}  // namespace
}  // namespace kv
