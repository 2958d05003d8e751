// Real photographs and odd files of the corpus.
#include <gtest/gtest.h>

#include <cstdlib>

#include "files/PictureError.h"
#include "files/PictureFile.h"
#include "files/PictureSaver.h"
#include "Fixtures.h"
#include "tests/common/Corpus.h"

namespace kv {
namespace {

using namespace kv::test;

TEST(Corpus, DamagedAndHostileFilesAreRefused) {
  REQUIRE_CORPUS();
  for (const char* name : {"bad-bmp-height-1509949441.bmp", "bad-declared-64250x64250.jpg",
                           "bad-extraneous-bytes-exif.jpg", "bad-png-crc.png", "bad-premature-end.jpg",
                           "bad-truncated-camera-60pct.jpg"}) {
    // Every file goes through TMyJpegImageEx whatever its format, and Load must throw
    // PictureError.
    TMyJpegImageEx picture(Corpus() / name);
    EXPECT_THROW(picture.Load(), PictureError) << name;
  }
}

TEST(Corpus, EveryOrientationLooksLikeTheReference) {
  REQUIRE_CORPUS();
  // The reference has no orientation tag; each tagged file must come out with the same size and
  // nearly the same green channel.
  TMyJpegImageEx reference(Corpus() / "orient-0-noexif.jpg");
  reference.Load();
  for (int o = 1; o <= 8; ++o) {
    TMyJpegImageEx picture(Corpus() / ("orient-" + std::to_string(o) + ".jpg"));
    picture.Load();
    ASSERT_EQ(picture.PictureWidth, reference.PictureWidth) << o;
    ASSERT_EQ(picture.PictureHeight, reference.PictureHeight) << o;
    double difference = 0;
    for (int y = 0; y < picture.PictureHeight; ++y)
      for (int x = 0; x < picture.PictureWidth; ++x)
        difference += std::abs(picture.Original->Pixel(x, y).g - reference.Original->Pixel(x, y).g);
    // A mean absolute green difference below 8 per pixel tolerates small differences between the
    // files while still catching a wrong turn or mirror.
    EXPECT_LT(difference / (picture.PictureWidth * picture.PictureHeight), 8.0) << "orientation " << o;
  }
}

TEST(Corpus, OddButValidFilesLoad) {
  REQUIRE_CORPUS();
  for (const char* name : {"bad-exif-ifd-loop.jpg", "jpeg-cmyk-adobe-video001.jpg", "jpeg-gray-flower.jpg",
                           "jpeg-progressive-flower.jpg", "png16-rgba-interlaced-basi6a16.png",
                           "png-palette-trns-tbbn3p08.png", "bmp4-palette-icon.bmp", "bmp32-bitfields-alpha.bmp",
                           "bmp32-topdown-rose.bmp", "jpeg-1x1-exif-xmp.jpg"}) {
    TMyJpegImageEx picture(Corpus() / name);
    EXPECT_NO_THROW(picture.Load()) << name;
    // A width above zero shows that a picture was actually decoded, beyond the mere absence of an
    // exception.
    EXPECT_GT(picture.PictureWidth, 0) << name;
  }
}

TEST(Corpus, CameraMetadataSurvivesASave) {
  REQUIRE_CORPUS();
  TempDir dir;
  for (const char* name : {"exif-canon70d-iptc-xmp-thumb.jpg", "cam-canon-sx530-icc-makernotes.jpg",
                           "exif-olympus-em1-icc-xmp.jpg"}) {
    TMyJpegImageEx picture(Corpus() / name);
    picture.LoadJpeg();
    SaveJob job;
    job.FileName = dir / name;
    job.Picture = picture.TakeOriginal();
    job.Related = picture.Related;
    job.Metadata = picture.Metadata;
    job.IccProfile = picture.IccProfile;
    job.MetadataMode = 2;
    // Saves with an empty second argument and an atomic flag left false, then reads the written
    // file back.
    const SaveResult r = SavePicture(job, {}, std::atomic<bool>{false});
    ASSERT_TRUE(r.Succeeded) << r.ErrorText;
    const PictureMetadata saved = ReadJpegMetadata(ReadBytes(dir / name));
    // Every Exif key outside the Thumbnail group must come back; IPTC and XMP are compared by
    // count only, and the colour profile must match byte for byte.
    for (const auto& entry : picture.Metadata.exif)
      if (entry.groupName() != "Thumbnail")
        EXPECT_NE(saved.exif.findKey(Exiv2::ExifKey(entry.key())), saved.exif.end()) << name << " " << entry.key();
    EXPECT_EQ(saved.iptc.count(), picture.Metadata.iptc.count()) << name;
    EXPECT_EQ(saved.xmp.count(), picture.Metadata.xmp.count()) << name;
    EXPECT_EQ(DecodeJpeg(ReadBytes(dir / name)).iccProfile, picture.IccProfile) << name;
  }
}

}  // namespace
}  // namespace kv
