#include "files/PictureFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sys/stat.h>

#include "base/IniFile.h"
#include "files/BmpCodec.h"
#include "files/Orientation.h"
#include "files/PictureError.h"
#include "files/PngCodec.h"
#include "geometry/Resample.h"

namespace kv {

Bytes ReadPictureFile(const std::filesystem::path& name) {
  std::error_code ec;
  const auto status = std::filesystem::status(name, ec);
  if (!std::filesystem::exists(status)) throw PictureError("Datei nicht gefunden:");
  if (std::filesystem::is_directory(status)) throw PictureError("Das ist ein Ordner, keine Bilddatei:");
  if (!std::filesystem::is_regular_file(status))
    throw PictureError("Das ist keine gewöhnliche Datei (Gerät, FIFO oder Socket), kein Bild:");
  std::ifstream in(name, std::ios::binary);
  if (!in) throw PictureError("Datei kann nicht gelesen werden:");
  // In large pieces: a byte at a time takes longer than decoding the picture's first rows. The
  // size the folder states only reserves room (bounded); the file is read to its end either way.
  Bytes contents;
  const std::uintmax_t stated = std::filesystem::file_size(name, ec);
  if (!ec) contents.reserve(static_cast<size_t>(std::min<std::uintmax_t>(stated, std::uintmax_t{1} << 30)));
  std::vector<char> piece(size_t{1} << 20);
  while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0)
    contents.insert(contents.end(), piece.data(), piece.data() + in.gcount());
  if (in.bad()) throw PictureError("Datei kann nicht gelesen werden:");
  return contents;
}

void TMyJpegImageEx::Store(Bitmap picture, TPictureKind kind) {
  ReleaseReduced();
  PictureWidth = picture.Width();
  PictureHeight = picture.Height();
  SourceKind = kind;
  Original = std::move(picture);
}

void TMyJpegImageEx::LoadJpeg() { LoadFromBytes(ReadFile(), pkJpeg); }
void TMyJpegImageEx::LoadBmp() { LoadFromBytes(ReadFile(), pkBmp); }
void TMyJpegImageEx::LoadPng() { LoadFromBytes(ReadFile(), pkPng); }

void TMyJpegImageEx::LoadFromBytes(const Bytes& file, TPictureKind kind) {
  switch (kind) {
    case pkJpeg: return LoadJpegBytes(file);
    case pkBmp: return LoadBmpBytes(file);
    case pkPng: return LoadPngBytes(file);
    default: throw PictureError("Kein unterstütztes Bildformat (jpg, jpeg, bmp, png): " + FileName.string());
  }
}

void TMyJpegImageEx::LoadJpegBytes(const Bytes& file) {
  DecodedJpeg decoded = DecodeJpeg(file);
  ReadJpegFacts(file);
  IccProfile = std::move(decoded.iccProfile);
  TurnUpright(decoded.picture);
  Store(std::move(decoded.picture), pkJpeg);
}

std::optional<Bytes> TMyJpegImageEx::LoadUprightJpegWithoutPixels() {
  if (PictureKindOf(FileName.string()) != pkJpeg) return std::nullopt;
  try {
    Bytes file = ReadFile();
    Bytes icc;
    const JpegHeader header = ReadJpegHeader(file, icc);
    ReadJpegFacts(file);
    const long orientation = ExifInteger(Metadata.exif, "Exif.Image.Orientation").value_or(0);
    if (orientation != 0 && orientation != 1) return std::nullopt;
    IccProfile = std::move(icc);
    MarkUpright();
    ReleaseReduced();
    Original.reset();
    PictureWidth = header.width;
    PictureHeight = header.height;
    SourceKind = pkJpeg;
    return file;
  } catch (const PictureError&) {
    return std::nullopt;  // Load says what is wrong
  }
}

// Metadata, resolution and capture date of a JPEG file.
void TMyJpegImageEx::ReadJpegFacts(const Bytes& file) {
  // Damaged metadata never keeps good pixels from opening: the picture goes on without it.
  MetadataProblem.clear();
  try {
    Metadata = ReadJpegMetadata(file);
  } catch (const PictureError& e) {
    Metadata.Clear();
    MetadataProblem = e.what();
  }
  Related.ReadFromFile(FileName, file);
  if (Related.DpiX() < 2 || Related.DpiY() < 2) Related.TakeExifResolution(Metadata.exif);
  // The capture date, for a saved file that is to carry it as its modification time.
  Related.SetExifDate(BuildExifReport().DateTaken);
}

// Every one of the eight orientations is undone, mirrored ones included, and the tag then says
// 1 so that a saved file is not turned a second time by a viewer.
void TMyJpegImageEx::TurnUpright(Bitmap& picture) {
  MarkUpright();
  ApplyOrientation(picture, StoredOrientation);
}

void TMyJpegImageEx::MarkUpright() {
  const auto orientation = ExifInteger(Metadata.exif, "Exif.Image.Orientation");
  StoredOrientation = static_cast<int>(orientation.value_or(0));
  RenewThumbnail(StoredOrientation);
  if (!Metadata.exif.empty() && StoredOrientation != 1) Metadata.exif["Exif.Image.Orientation"] = uint16_t{1};
}

// The thumbnail is decoded and encoded once more, turned like the picture; one that cannot be
// decoded is dropped rather than carried into saved files.
void TMyJpegImageEx::RenewThumbnail(int orientation) {
  const Bytes thumbnail = ExifThumbnail(Metadata.exif);
  if (thumbnail.empty()) return;
  try {
    Bitmap small = DecodeJpeg(thumbnail).picture;
    ApplyOrientation(small, orientation);
    JpegEncodeOptions options;
    options.quality = 90;
    SetExifThumbnail(Metadata.exif, EncodeJpeg(small, options));
    if (Metadata.exif.findKey(Exiv2::ExifKey("Exif.Thumbnail.Orientation")) != Metadata.exif.end())
      Metadata.exif["Exif.Thumbnail.Orientation"] = uint16_t{1};
  } catch (const PictureError&) {
    EraseExifThumbnail(Metadata.exif);
  }
}

void TMyJpegImageEx::LoadBmpBytes(const Bytes& file) {
  DecodedBmp decoded = DecodeBmp(file);
  Related.ReadFromFile(FileName, file);
  Metadata.Clear();
  Store(std::move(decoded.picture), pkBmp);
}

void TMyJpegImageEx::LoadPngBytes(const Bytes& file) {
  DecodedPng decoded = DecodePng(file);
  Metadata.Clear();
  Related.ReadFromFile(FileName, file);
  Related.SetPngResolution(decoded.unitIsMetre, decoded.xPixelsPerUnit, decoded.yPixelsPerUnit);
  Store(std::move(decoded.picture), pkPng);
}

void TMyJpegImageEx::Load() {
  switch (PictureKindOf(FileName.string())) {
    case pkJpeg: return LoadJpeg();
    case pkBmp: return LoadBmp();
    case pkPng: return LoadPng();
    default: throw PictureError("Kein unterstütztes Bildformat (jpg, jpeg, bmp, png): " + FileName.string());
  }
}

void TMyJpegImageEx::LoadFromBitmap(Bitmap picture, int xPixelsPerMetre, int yPixelsPerMetre) {
  Related.Reset();
  Related.SetClipboardResolution(xPixelsPerMetre, yPixelsPerMetre);
  Metadata.Clear();
  Store(std::move(picture), pkNone);
}

TMyJpegImageEx::FileVersion TMyJpegImageEx::VersionOf(const std::filesystem::path& name) {
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0) return {};
  const auto nanoseconds = [](const timespec& t) { return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
  return {true, static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino),
          static_cast<long long>(info.st_size), nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
}

Bytes TMyJpegImageEx::ReadFile() {
  // Noted before reading: a file replaced meanwhile then counts as another version.
  version_ = VersionOf(FileName);
  return ReadPictureFile(FileName);
}

bool TMyJpegImageEx::IsSameFile(const std::filesystem::path& name) const {
  // Names differing in case are different files here.
  if (name != FileName || !version_.known) return false;
  return VersionOf(name) == version_;
}

const Bitmap& TMyJpegImageEx::GetOriginal() {
  if (!Original && SourceKind != pkNone) {
    TMyJpegImageEx again(FileName);
    try {
      again.Load();
      Original = std::move(again.Original);
    } catch (const PictureError&) {
    }
  }
  if (!Original) Original.emplace();
  return *Original;
}

Bitmap TMyJpegImageEx::TakeOriginal() {
  GetOriginal();
  Bitmap taken = std::move(*Original);
  Original.reset();
  return taken;
}

void TMyJpegImageEx::MakeReduced(float factor) {
  ReleaseReduced();
  const bool wasReleased = !Original.has_value();
  const Bitmap& original = GetOriginal();
  if (original.Empty() || !(factor > 0)) return;
  Bitmap reduced(std::max(1, static_cast<int>(std::nearbyint(original.Width() / factor))),
                 std::max(1, static_cast<int>(std::nearbyint(original.Height() / factor))));
  if (reduced.Width() <= original.Width() && reduced.Height() <= original.Height()) ReduceArea(reduced, original);
  else EnlargeLanczos(reduced, original);
  Reduced = std::move(reduced);
  if (wasReleased) ReleaseOriginal();
}

}  // namespace kv
