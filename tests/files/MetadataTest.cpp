// Writing metadata into an encoded JPEG file.
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include "files/JpegCodec.h"
#include "files/Metadata.h"
#include "Fixtures.h"
#include "tests/common/Corpus.h"

namespace kv {
namespace {

using namespace kv::test;

// exiv2's own rewrite of the whole file: the reference for the rewrite that hands it only the
// segments before the scan.
Bytes RewrittenWhole(const Bytes& file, const PictureMetadata& md) {
  auto image = Exiv2::ImageFactory::open(file.data(), static_cast<long>(file.size()));
  image->readMetadata();
  image->setExifData(md.exif);
  image->setIptcData(md.iptc);
  image->setXmpData(md.xmp);
  image->setComment(md.comment);
  image->writeMetadata();
  Exiv2::BasicIo& io = image->io();
  Bytes out(static_cast<size_t>(io.size()));
  io.seek(0, Exiv2::BasicIo::beg);
  io.read(out.data(), static_cast<long>(out.size()));
  return out;
}

// Files with and without their own EXIF, XMP, IPTC, colour profiles, comments, progressive scans
// (more segments after the first scan), restart markers and one pixel; each gets its own
// metadata, the camera photo's and none, as the saver's encoder output with a profile and in
// grey does too.
TEST(JpegMetadata, WritingBesideTheScanGivesTheBytesOfExivRewritingTheWholeFile) {
  REQUIRE_CORPUS();
  const char* names[] = {"exif-canon70d-iptc-xmp-thumb.jpg", "exif-olympus-em1-icc-xmp.jpg",
                         "exif-sony-nex3n-progressive-icc.jpg", "iptc-icc-adobergb.jpg", "jpeg-1x1-exif-xmp.jpg",
                         "jpeg-gray-flower.jpg", "jpeg-restart-dri13-flower.jpg", "jpeg-cmyk-exif-irb.jpg",
                         "cam-canon-sx530-icc-makernotes.jpg"};
  std::vector<std::pair<std::string, Bytes>> files;
  for (const char* name : names) files.emplace_back(name, ReadBytes(Corpus() / name));
  const Bytes camera = ReadBytes(Corpus() / "exif-canon70d-iptc-xmp-thumb.jpg");
  JpegEncodeOptions profiled;
  ReadJpegHeader(ReadBytes(Corpus() / "iptc-icc-adobergb.jpg"), profiled.iccProfile);
  ASSERT_FALSE(profiled.iccProfile.empty());
  profiled.densityUnit = 2;
  profiled.xDensity = profiled.yDensity = 118;
  files.emplace_back("encoded with a profile", EncodeJpeg(Quadrants(64, 40), profiled));
  JpegEncodeOptions grey;
  grey.greyscale = true;
  files.emplace_back("encoded grey", EncodeJpeg(Quadrants(64, 40), grey));
  for (const auto& [name, file] : files) {
    for (const Bytes* source : {&file, &camera}) {
      const PictureMetadata md = ReadJpegMetadata(*source);
      EXPECT_EQ(WriteJpegMetadata(file, md), RewrittenWhole(file, md)) << name << (source == &camera ? " with the camera's" : "");
    }
    EXPECT_EQ(WriteJpegMetadata(file, {}), RewrittenWhole(file, {})) << name << " without metadata";
  }
}

}  // namespace
}  // namespace kv
