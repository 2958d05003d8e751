#pragma once
// Turning a finished full-resolution picture into a file: page placement, web reduction,
// greyscale, encoding as JPEG (with metadata, thumbnail and size search), BMP or PNG, the
// resolution and the file time. The file appears complete or not at all.
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

#include "base/Bitmap.h"
#include "base/RowGate.h"
#include "files/ExifReport.h"
#include "files/Metadata.h"
#include "files/PageOptions.h"
#include "files/RelatedFields.h"
#include "files/SaveParams.h"

namespace kv {

// Everything one save needs, owned by value so the caller may change its own objects at once.
struct SaveJob {
  std::filesystem::path FileName;
  Bitmap Picture;  // full resolution, change list already applied
  TRelatedFields Related;
  PictureMetadata Metadata;
  Bytes IccProfile;
  TExifReport Report;
  PageOptions Page;
  int Quality = 97;
  bool Greyscale = false;
  int MetadataMode = 0;
  int FileTimeOption = 0;
  bool SearchSize = false;
  int JPEGWebMaxKB = 250;
  bool Reduce = false;
  int WebMaxX = 1200, WebMaxY = 1000;
  SharpenRow Sharpening = WebSharpenRow(0);
  int PNGCompressionLevel = 3;
};

// The engine's share of a save, handed in by the caller. Render runs the full-resolution
// calling order (aberration, pipeline, smoothing, sharpening, grain, frame, caption) and
// returns false when it stopped because of `terminated`; when it is given a gate it may publish
// finished rows there, and the encoder then works on them while the rest is made. Sharpen
// sharpens with explicit parameters (after the web reduction, for the thumbnail). Either may be
// empty.
struct SaveSteps {
  std::function<bool(Bitmap&, const TExifReport&, const std::atomic<bool>& terminated, RowGate* finished)> Render;
  std::function<void(Bitmap&, double strength, double radius, int threshold)> Sharpen;
};

struct SaveResult {
  bool Succeeded = false;
  bool Terminated = false;
  std::string ErrorText;   // "Fehler beim Speichern: " + cause + " " + file name
  std::string ResultText;  // after a size search: "123KB / 85%"
};

SaveResult SavePicture(SaveJob job, const SaveSteps& steps, const std::atomic<bool>& terminated);

// The size search: the highest quality between 30 and 100 whose file is at most maxKB (or 30
// when even that is larger). sizeOf(q) gives the size in KB at quality q.
struct SizeSearchResult {
  int quality;
  float sizeKB;
};
SizeSearchResult SearchJpegQuality(int maxKB, const std::function<float(int)>& sizeOf);

}  // namespace kv
