#pragma once
// Small pictures and files made in the test with the real codecs and exiv2.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/JpegCodec.h"
#include "files/Metadata.h"

namespace kv::test {

namespace fs = std::filesystem;

// A temporary folder per test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = fs::temp_directory_path() /
            ("kv-files-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  const fs::path& Path() const { return path_; }
  // Names in the folder, to see that nothing was left behind.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(path_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path path_;
};

inline void WriteBytes(const fs::path& p, const Bytes& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Four flat quadrants (red, green / blue, white) that survive JPEG compression and show every
// turn and mirror.
inline Bitmap Quadrants(int w, int h) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool right = x >= w / 2, bottom = y >= h / 2;
      if (!right && !bottom) b.SetPixel(x, y, 230, 20, 20);
      else if (right && !bottom) b.SetPixel(x, y, 20, 230, 20);
      else if (!right && bottom) b.SetPixel(x, y, 20, 20, 230);
      else b.SetPixel(x, y, 240, 240, 240);
    }
  return b;
}

// Which quadrant colour a pixel is closest to: 0 red, 1 green, 2 blue, 3 white.
inline int QuadrantAt(const Bitmap& b, int x, int y) {
  const auto p = b.Pixel(x, y);
  if (p.r > 150 && p.g > 150) return 3;
  if (p.r > 150) return 0;
  if (p.g > 150) return 1;
  return 2;
}

inline Bytes JpegOf(const Bitmap& b, int quality = 92) {
  JpegEncodeOptions options;
  options.quality = quality;
  return EncodeJpeg(b, options);
}

// A JPEG file with the given EXIF (and optionally IPTC and XMP) written by exiv2.
inline Bytes JpegWithMetadata(const Bitmap& b, const PictureMetadata& md) { return WriteJpegMetadata(JpegOf(b), md); }

}  // namespace kv::test
