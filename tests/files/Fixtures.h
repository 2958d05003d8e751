#pragma once
// Small pictures and files made in the test with the real codecs and exiv2.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "base/IniFile.h"
#include "files/JpegCodec.h"
#include "files/Metadata.h"

namespace kv::test {

namespace fs = std::filesystem;

// A temporary folder per test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Parameterised tests have a '/' in their names: the folder stays one level deep, so that
    // removing it leaves nothing behind.
    std::string name = "kv-files-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name();
    std::replace(name.begin(), name.end(), '/', '-');
    path_ = fs::temp_directory_path() / name;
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

// Sets an environment variable for one scope and puts back what was there before (or nothing),
// even when an assertion ends the test early.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The freedesktop trash (and every other per-user data file) in a folder beside the test's
// temporary folder, on its file system, removed with it: a test program run directly, outside
// ctest, touches neither the user's own trash nor the folder it was started in, and the test's
// own folder holds only what the test put there.
class TrashBeside {
 public:
  explicit TrashBeside(const TempDir& dir)
      : home_(dir.Path().parent_path() / (dir.Path().filename().string() + "-data")),
        env_("XDG_DATA_HOME", Created(home_)) {}
  ~TrashBeside() { fs::remove_all(home_); }
  TrashBeside(const TrashBeside&) = delete;
  TrashBeside& operator=(const TrashBeside&) = delete;
  fs::path Trash() const { return home_ / "Trash"; }

 private:
  static std::string Created(const fs::path& p) {
    fs::remove_all(p);
    fs::create_directories(p);
    return p.string();
  }
  fs::path home_;
  ScopedEnv env_;
};

inline void WriteBytes(const fs::path& p, const Bytes& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every replacement of a file with the given name fails after its temporary file was written
// completely, as a crash or a full disk between writing and renaming would make it fail. Keeps
// what the temporary file held at that moment, so a test can see that the fault came late.
class FailingReplacement {
 public:
  explicit FailingReplacement(std::string fileName)
      : fileName_(std::move(fileName)), guard_([this](const fs::path& target, const fs::path& temporary) {
          if (target.filename() != fileName_) return false;
          ++faults;
          written = ReadBytes(temporary);
          return true;
        }) {}
  int faults = 0;
  Bytes written;  // the temporary file's bytes when the last fault came

 private:
  std::string fileName_;
  ScopedReplaceFault guard_;
};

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

// A camera-like JPEG with EXIF (including a thumbnail and orientation 6), IPTC and XMP.
inline fs::path CameraJpeg(const TempDir& dir, const std::string& name = "kamera.jpg") {
  PictureMetadata md;
  md.exif["Exif.Image.Make"] = std::string("Testwerk");
  md.exif["Exif.Image.Model"] = std::string("TK-1");
  md.exif["Exif.Image.Orientation"] = uint16_t{6};
  md.exif["Exif.Photo.DateTimeOriginal"] = std::string("2020:05:17 09:30:00");
  md.exif["Exif.Photo.FNumber"] = Exiv2::URational(56, 10);
  md.exif["Exif.Photo.ISOSpeedRatings"] = uint16_t{400};
  md.exif["Exif.Photo.PixelXDimension"] = uint32_t{80};
  md.exif["Exif.Photo.PixelYDimension"] = uint32_t{48};
  md.exif["Exif.GPSInfo.GPSLatitudeRef"] = std::string("N");
  md.exif["Exif.GPSInfo.GPSLatitude"] = std::string("52/1 31/1 0/1");
  SetExifThumbnail(md.exif, JpegOf(Quadrants(40, 24)));
  md.iptc["Iptc.Application2.Caption"] = std::string("Ein Bild");
  md.iptc["Iptc.Application2.Keywords"] = std::string("Baum");
  md.xmp["Xmp.dc.creator"] = std::string("Fotografin");
  md.xmp["Xmp.xmp.Rating"] = std::string("4");
  md.comment = "Kommentar";
  WriteBytes(dir / name, JpegWithMetadata(Quadrants(80, 48), md));
  return dir / name;
}

// What a save with kept metadata must give: every EXIF entry of the source (apart from the
// thumbnail, the turn, the size and the offsets that move with the layout) with its value, every
// IPTC and XMP entry, the comment; orientation 1, the saved size in EXIF, and a new thumbnail
// made from the saved picture (at most 160 pixels, turned and cut like it).
inline void ExpectMetadataKept(const fs::path& source, const fs::path& saved, int width, int height) {
  SCOPED_TRACE(saved.filename().string() + " from " + source.filename().string());
  const PictureMetadata before = ReadJpegMetadata(ReadBytes(source));
  const Bytes savedBytes = ReadBytes(saved);
  const PictureMetadata after = ReadJpegMetadata(savedBytes);
  ASSERT_FALSE(after.exif.empty()) << "no EXIF in the saved file";
  for (const auto& entry : before.exif) {
    const std::string key = entry.key();
    if (entry.groupName() == "Thumbnail" || key == "Exif.Image.Orientation" || key == "Exif.Image.Software" ||
        key == "Exif.Photo.PixelXDimension" || key == "Exif.Photo.PixelYDimension" || key.ends_with("Tag") ||
        key.ends_with("Pointer") || key == "Exif.Image.ExifTag" || key == "Exif.Photo.MakerNote")
      continue;
    const auto it = after.exif.findKey(Exiv2::ExifKey(key));
    if (it == after.exif.end()) {
      ADD_FAILURE() << key << " is missing";
      continue;
    }
    if (entry.size() < 256) {
      EXPECT_EQ(it->toString(), entry.toString()) << key;
    }
  }
  for (const auto& entry : before.iptc) {
    const auto it = after.iptc.findKey(Exiv2::IptcKey(entry.key()));
    if (it == after.iptc.end()) {
      ADD_FAILURE() << entry.key() << " is missing";
    } else {
      EXPECT_EQ(it->toString(), entry.toString()) << entry.key();
    }
  }
  for (const auto& entry : before.xmp) {
    const auto it = after.xmp.findKey(Exiv2::XmpKey(entry.key()));
    if (it == after.xmp.end()) {
      ADD_FAILURE() << entry.key() << " is missing";
    } else {
      EXPECT_EQ(it->toString(), entry.toString()) << entry.key();
    }
  }
  EXPECT_EQ(after.comment, before.comment);
  EXPECT_EQ(ExifInteger(after.exif, "Exif.Image.Orientation"), 1L);
  EXPECT_EQ(ExifInteger(after.exif, "Exif.Photo.PixelXDimension"), width);
  EXPECT_EQ(ExifInteger(after.exif, "Exif.Photo.PixelYDimension"), height);
  const Bitmap picture = DecodeJpeg(savedBytes).picture;
  EXPECT_EQ(picture.Width(), width);
  EXPECT_EQ(picture.Height(), height);
  const Bytes thumbnailBytes = ExifThumbnail(after.exif);
  ASSERT_FALSE(thumbnailBytes.empty()) << "no thumbnail";
  EXPECT_NE(thumbnailBytes, ExifThumbnail(before.exif)) << "the source's thumbnail was kept";
  const Bitmap thumbnail = DecodeJpeg(thumbnailBytes).picture;
  // The thumbnail shows the picture before a web reduction, so its shape is the saved one's
  // within a pixel of rounding.
  EXPECT_EQ(std::max(thumbnail.Width(), thumbnail.Height()), 160);
  EXPECT_EQ(thumbnail.Width() >= thumbnail.Height(), width >= height);
  EXPECT_NEAR(static_cast<double>(thumbnail.Width()) / thumbnail.Height(), static_cast<double>(width) / height, 0.02);
}

inline void ExpectNoMetadata(const fs::path& saved) {
  SCOPED_TRACE(saved.filename().string());
  const PictureMetadata after = ReadJpegMetadata(ReadBytes(saved));
  EXPECT_TRUE(after.exif.empty());
  EXPECT_TRUE(after.iptc.empty());
  EXPECT_TRUE(after.xmp.empty());
}

}  // namespace kv::test
