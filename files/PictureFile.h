#pragma once
// The picture object: the decoded picture at full resolution (already upright), the metadata
// block of its file, and the file facts the saver restores later.
#include <filesystem>
#include <optional>

#include "base/Bitmap.h"
#include "files/ExifReport.h"
#include "files/Metadata.h"
#include "files/RelatedFields.h"

namespace kv {

constexpr long long kLargePicturePixels = 52'428'800;
inline bool IsLargePicture(long long width, long long height) { return width * height > kLargePicturePixels; }

// The whole file; PictureError when it cannot be read.
Bytes ReadPictureFile(const std::filesystem::path& name);

class TMyJpegImageEx {
 public:
  explicit TMyJpegImageEx(std::filesystem::path fileName) : FileName(std::move(fileName)) {}

  void LoadJpeg();
  void LoadBmp();
  void LoadPng();
  // Loads by the kind of the name; PictureError for other names.
  void Load();
  // The same from the file's bytes already read (the name still names the picture).
  void LoadFromBytes(const Bytes& file, TPictureKind kind);
  // For a save that decodes the pixels while it works on them: when the file is a JPEG that is
  // upright as stored, loads everything but the pixels (size, colour profile, metadata,
  // resolution) as LoadJpeg would and returns the file for DecodeJpeg. Otherwise returns nothing;
  // Load then gives the picture, or the error, as always.
  std::optional<Bytes> LoadUprightJpegWithoutPixels();
  // A picture that came from the clipboard, with its pixels per metre (0 when unknown).
  void LoadFromBitmap(Bitmap picture, int xPixelsPerMetre, int yPixelsPerMetre);

  // Whether `name` is still the very version of the file that was read: same name, device and
  // inode, size, and nanosecond modification and change times. A later save that was given the
  // same modification time (the original's, or the capture date) is another version.
  bool IsSameFile(const std::filesystem::path& name) const;
  // Original, read again from the file when it was released; empty when that fails.
  const Bitmap& GetOriginal();
  Bitmap TakeOriginal();
  void ReleaseOriginal() { Original.reset(); }
  void MakeReduced(float factor);
  void ReleaseReduced() { Reduced.reset(); }
  TExifReport BuildExifReport() const { return kv::BuildExifReport(Metadata.exif); }

  std::optional<Bitmap> Original;
  std::optional<Bitmap> Reduced;
  int PictureWidth = 0, PictureHeight = 0;
  TPictureKind SourceKind = pkNone;
  std::filesystem::path FileName;
  TRelatedFields Related;
  PictureMetadata Metadata;
  Bytes IccProfile;            // the JPEG's colour profile, written back on save
  int StoredOrientation = 0;   // tag 274 as the file had it; 0 when absent
  // Why the JPEG's metadata could not be read (then it is empty); empty when it could.
  std::string MetadataProblem;

 private:
  void LoadJpegBytes(const Bytes& file);
  void LoadBmpBytes(const Bytes& file);
  void LoadPngBytes(const Bytes& file);
  struct FileVersion {
    bool known = false;
    unsigned long long device = 0, inode = 0;
    long long size = 0, modified = 0, changed = 0;  // times in nanoseconds
    bool operator==(const FileVersion&) const = default;
  };
  static FileVersion VersionOf(const std::filesystem::path& name);
  // Reads the whole file and notes which version of it was read.
  Bytes ReadFile();

  FileVersion version_;
  void Store(Bitmap picture, TPictureKind kind);
  void TurnUpright(Bitmap& picture);
  void ReadJpegFacts(const Bytes& file);
  void MarkUpright();
  void RenewThumbnail(int orientation);
};

}  // namespace kv
