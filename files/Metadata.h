#pragma once
// The metadata block of a JPEG file (EXIF, IPTC, XMP and the comment), held apart from the
// pixels through exiv2, and written back into a freshly encoded JPEG.
#include <exiv2/exiv2.hpp>

#include <optional>
#include <string>

#include "files/JpegCodec.h"  // Bytes

namespace kv {

struct PictureMetadata {
  Exiv2::ExifData exif;
  Exiv2::IptcData iptc;
  Exiv2::XmpData xmp;
  std::string comment;

  bool Empty() const { return exif.empty() && iptc.empty() && xmp.empty() && comment.empty(); }
  void Clear();
};

// Throws PictureError when exiv2 cannot make sense of the file.
PictureMetadata ReadJpegMetadata(const Bytes& jpegFile);

// The JPEG with the given block in place of its own; an empty block removes all metadata.
Bytes WriteJpegMetadata(const Bytes& jpegFile, const PictureMetadata& metadata);
// The same on a file that is given up: its scan stays where it is.
Bytes WriteJpegMetadata(Bytes&& jpegFile, const PictureMetadata& metadata);

// Tags by key ("Exif.Image.Orientation"); nothing when absent or not a number.
std::optional<long> ExifInteger(const Exiv2::ExifData& exif, const char* key);
std::optional<double> ExifReal(const Exiv2::ExifData& exif, const char* key);
std::optional<std::string> ExifText(const Exiv2::ExifData& exif, const char* key);

// The embedded EXIF thumbnail as JPEG bytes (empty when none), and its replacement.
Bytes ExifThumbnail(const Exiv2::ExifData& exif);
void SetExifThumbnail(Exiv2::ExifData& exif, const Bytes& jpeg);
void EraseExifThumbnail(Exiv2::ExifData& exif);

}  // namespace kv
