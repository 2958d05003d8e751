#include "files/Metadata.h"

#include <mutex>

#include "files/PictureError.h"

namespace kv {
namespace {

// exiv2 keeps process-wide settings: its XMP toolkit must be set up once before threads use it,
// and its warnings would otherwise go to standard error beside our own messages.
void PrepareExiv2() {
  static std::once_flag once;
  std::call_once(once, [] {
    Exiv2::XmpParser::initialize();
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
  });
}

// DataBuf lost its public members between exiv2 0.27 and 0.28.
template <class Buffer>
Bytes BytesOf(const Buffer& buffer) {
  if constexpr (requires { buffer.c_data(); }) {
    return Bytes(buffer.c_data(), buffer.c_data() + buffer.size());
  } else {
    return buffer.size_ > 0 ? Bytes(buffer.pData_, buffer.pData_ + buffer.size_) : Bytes{};
  }
}

auto OpenFromMemory(const Bytes& file) {
  PrepareExiv2();
  if (file.empty()) throw PictureError("Die Datei ist leer");
  auto image = Exiv2::ImageFactory::open(file.data(), static_cast<long>(file.size()));
  if (!image.get()) throw PictureError("Metadaten können nicht gelesen werden");
  return image;
}

Bytes ContentsOf(Exiv2::BasicIo& io) {
  Bytes out(static_cast<size_t>(io.size()));
  io.seek(0, Exiv2::BasicIo::beg);
  if (!out.empty() && static_cast<size_t>(io.read(out.data(), static_cast<long>(out.size()))) != out.size())
    throw PictureError("Metadaten können nicht geschrieben werden");
  return out;
}

}  // namespace

void PictureMetadata::Clear() {
  exif.clear();
  iptc.clear();
  xmp.clear();
  comment.clear();
}

PictureMetadata ReadJpegMetadata(const Bytes& jpegFile) {
  try {
    auto image = OpenFromMemory(jpegFile);
    image->readMetadata();
    return {image->exifData(), image->iptcData(), image->xmpData(), image->comment()};
  } catch (const PictureError&) {
    throw;
  } catch (const std::exception& e) {
    throw PictureError(std::string("Metadaten fehlerhaft: ") + e.what());
  }
}

namespace {

// Where the entropy-coded part of a JPEG file begins: the offset of its first SOS marker, found
// by following the segments from SOI; 0 when they cannot be followed.
size_t ScanStart(const Bytes& file) {
  if (file.size() < 4 || file[0] != 0xFF || file[1] != 0xD8) return 0;
  size_t at = 2;
  while (at + 4 <= file.size()) {
    if (file[at] != 0xFF) return 0;
    const uint8_t marker = file[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xDA) return at;
    if (marker == 0xD9 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) return 0;
    at += 2 + (size_t{file[at + 2]} << 8 | file[at + 3]);
  }
  return 0;
}

Bytes WriteMetadataOfWholeFile(const Bytes& jpegFile, const PictureMetadata& metadata) {
  auto image = OpenFromMemory(jpegFile);
  image->readMetadata();  // keeps what the encoder wrote (JFIF, colour profile)
  image->setExifData(metadata.exif);
  image->setIptcData(metadata.iptc);
  image->setXmpData(metadata.xmp);
  image->setComment(metadata.comment);
  image->writeMetadata();
  return ContentsOf(image->io());
}

}  // namespace

Bytes WriteJpegMetadata(const Bytes& jpegFile, const PictureMetadata& metadata) {
  return WriteJpegMetadata(Bytes(jpegFile), metadata);
}

Bytes WriteJpegMetadata(Bytes&& jpegFile, const PictureMetadata& metadata) {
  try {
    // exiv2 rewrites the segments before the first SOS or EOI marker and copies the rest as it
    // stands. Its copies of a whole 24-megapixel file cost more than the metadata, so it gets
    // the segments and an EOI, and its result takes the place of the segments in the file.
    const size_t scan = ScanStart(jpegFile);
    if (scan > 0) {
      Bytes head(jpegFile.begin(), jpegFile.begin() + static_cast<std::ptrdiff_t>(scan));
      head.push_back(0xFF);
      head.push_back(0xD9);
      head = WriteMetadataOfWholeFile(head, metadata);
      if (head.size() >= 2 && head[head.size() - 2] == 0xFF && head.back() == 0xD9) {
        head.resize(head.size() - 2);
        if (head.size() > scan) jpegFile.insert(jpegFile.begin(), head.size() - scan, 0);
        else jpegFile.erase(jpegFile.begin(), jpegFile.begin() + static_cast<std::ptrdiff_t>(scan - head.size()));
        std::copy(head.begin(), head.end(), jpegFile.begin());
        return std::move(jpegFile);
      }
    }
    return WriteMetadataOfWholeFile(jpegFile, metadata);
  } catch (const PictureError&) {
    throw;
  } catch (const std::exception& e) {
    throw PictureError(std::string("Metadaten können nicht geschrieben werden: ") + e.what());
  }
}

std::optional<long> ExifInteger(const Exiv2::ExifData& exif, const char* key) {
  const auto it = exif.findKey(Exiv2::ExifKey(key));
  if (it == exif.end() || it->count() == 0) return std::nullopt;
  const auto r = it->toRational(0);
  if (r.second == 0) return std::nullopt;
  return static_cast<long>(r.first / r.second);
}

std::optional<double> ExifReal(const Exiv2::ExifData& exif, const char* key) {
  const auto it = exif.findKey(Exiv2::ExifKey(key));
  if (it == exif.end() || it->count() == 0) return std::nullopt;
  const auto r = it->toRational(0);
  if (r.second == 0) return std::nullopt;
  return static_cast<double>(r.first) / r.second;
}

std::optional<std::string> ExifText(const Exiv2::ExifData& exif, const char* key) {
  const auto it = exif.findKey(Exiv2::ExifKey(key));
  if (it == exif.end()) return std::nullopt;
  std::string text = it->toString();
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

Bytes ExifThumbnail(const Exiv2::ExifData& exif) {
  Exiv2::ExifThumbC thumb(exif);
  return BytesOf(thumb.copy());
}

void SetExifThumbnail(Exiv2::ExifData& exif, const Bytes& jpeg) {
  Exiv2::ExifThumb thumb(exif);
  thumb.setJpegThumbnail(jpeg.data(), static_cast<long>(jpeg.size()));
}

void EraseExifThumbnail(Exiv2::ExifData& exif) {
  Exiv2::ExifThumb thumb(exif);
  thumb.erase();
}

}  // namespace kv
