#include "files/PictureSaver.h"

#include <cmath>
#include <ctime>
#include <exception>
#include <thread>

#include "base/IniFile.h"
#include "files/BmpCodec.h"
#include "files/JpegCodec.h"
#include "files/PictureError.h"
#include "files/PngCodec.h"
#include "geometry/Resample.h"

namespace kv {
namespace {

void ReduceForWeb(Bitmap& picture, const SaveJob& job, const SaveSteps& steps) {
  if (!(job.SearchSize && job.Reduce) || job.WebMaxX <= 0 || job.WebMaxY <= 0) return;
  if (picture.Width() <= job.WebMaxX && picture.Height() <= job.WebMaxY) return;
  const float w = static_cast<float>(picture.Width()), h = static_cast<float>(picture.Height());
  const float factor = static_cast<float>(job.WebMaxX) / job.WebMaxY >= w / h ? h / job.WebMaxY : w / job.WebMaxX;
  Bitmap reduced(std::max(1, static_cast<int>(std::nearbyint(w / factor))),
                 std::max(1, static_cast<int>(std::nearbyint(h / factor))));
  ReduceArea(reduced, picture);
  picture = std::move(reduced);
  if (steps.Sharpen && job.Sharpening.Strength > 0)
    steps.Sharpen(picture, job.Sharpening.Strength, job.Sharpening.Radius, job.Sharpening.Threshold);
}

// The thumbnail's pixels at 160 on the long side, before they are sharpened.
Bitmap ThumbnailFor(int width, int height) {
  const float factor = static_cast<float>(std::max(width, height)) / 160.0f;
  return Bitmap(std::max(1, static_cast<int>(std::nearbyint(width / factor))),
                std::max(1, static_cast<int>(std::nearbyint(height / factor))));
}

bool Reduces(const Bitmap& small, int width, int height) { return small.Width() <= width && small.Height() <= height; }

Bytes EncodeThumbnail(Bitmap& small, const SaveJob& job, const SaveSteps& steps) {
  if (steps.Sharpen) steps.Sharpen(small, 0.8, 0.6, 6);
  JpegEncodeOptions options;
  options.quality = 90;
  options.greyscale = job.Greyscale;
  return EncodeJpeg(small, options);
}

Bytes MakeThumbnail(const Bitmap& picture, const SaveJob& job, const SaveSteps& steps) {
  if (picture.Empty()) return {};  // the encoder refuses it with its own message
  Bitmap small = ThumbnailFor(picture.Width(), picture.Height());
  if (Reduces(small, picture.Width(), picture.Height())) ReduceArea(small, picture);
  else EnlargeLanczos(small, picture);
  return EncodeThumbnail(small, job, steps);
}

std::string ExifDateText(FileTime time) {
  const std::time_t t = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &local);
  return text;
}

// Modes 1 and 2: what the saved file says about itself.
void PrepareMetadata(PictureMetadata& md, const Bitmap& finished, const Bytes& thumbnail, const SaveJob& job) {
  auto& exif = md.exif;
  if (job.MetadataMode == 1) {
    const bool known = job.Related.LastWriteTime.time_since_epoch().count() != 0;
    const std::string date = ExifDateText(known ? job.Related.LastWriteTime : std::chrono::system_clock::now());
    exif["Exif.Image.DateTime"] = date;
    exif["Exif.Photo.DateTimeOriginal"] = date;
    const auto digitized = exif.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeDigitized"));
    if (digitized != exif.end()) exif.erase(digitized);
  }
  SetExifThumbnail(exif, thumbnail);
  exif["Exif.Image.Software"] = std::string("Kelvano");
  exif["Exif.Image.Orientation"] = uint16_t{1};
  exif["Exif.Thumbnail.Orientation"] = uint16_t{1};
  if (ExifInteger(exif, "Exif.Photo.PixelXDimension") != finished.Width() ||
      ExifInteger(exif, "Exif.Photo.PixelYDimension") != finished.Height()) {
    exif["Exif.Photo.PixelXDimension"] = static_cast<uint32_t>(finished.Width());
    exif["Exif.Photo.PixelYDimension"] = static_cast<uint32_t>(finished.Height());
  }
  if (job.Related.ResolutionChanged && job.Related.DpiX() != 0 && job.Related.DpiY() != 0) {
    exif["Exif.Image.XResolution"] = Exiv2::URational(job.Related.DpiX(), 1);
    exif["Exif.Image.YResolution"] = Exiv2::URational(job.Related.DpiY(), 1);
    exif["Exif.Image.ResolutionUnit"] = uint16_t{2};
  }
}

JpegEncodeOptions JpegOptionsFor(const SaveJob& job, int quality) {
  JpegEncodeOptions options;
  options.quality = quality;
  options.greyscale = job.Greyscale;
  options.iccProfile = job.IccProfile;
  return options;
}

// The metadata the saved file carries (none in mode 0).
PictureMetadata SavedMetadata(const Bitmap& finished, const Bytes& thumbnail, const SaveJob& job) {
  PictureMetadata md = job.MetadataMode == 0 ? PictureMetadata{} : job.Metadata;
  if (job.MetadataMode != 0) PrepareMetadata(md, finished, thumbnail, job);
  return md;
}

Bytes WithMetadata(Bytes pixels, const PictureMetadata& md, const SaveJob& job) {
  return job.MetadataMode == 0 ? pixels : WriteJpegMetadata(std::move(pixels), md);
}

Bytes EncodeJpegFile(const Bitmap& picture, const PictureMetadata& md, const SaveJob& job, int quality) {
  return WithMetadata(EncodeJpeg(picture, JpegOptionsFor(job, quality)), md, job);
}

Bytes EncodeJpegFile(const Bitmap& picture, const Bytes& thumbnail, const SaveJob& job, std::string& resultText) {
  const PictureMetadata md = SavedMetadata(picture, thumbnail, job);
  if (!job.SearchSize) return EncodeJpegFile(picture, md, job, job.Quality);
  const auto search = SearchJpegQuality(job.JPEGWebMaxKB, [&](int q) {
    return static_cast<float>(EncodeJpegFile(picture, md, job, q).size()) / 1024.0f;
  });
  resultText = std::to_string(std::lround(search.sizeKB)) + "KB / " + std::to_string(search.quality) + "%";
  return EncodeJpegFile(picture, md, job, search.quality);
}

Bytes Encode(const Bitmap& picture, const Bytes& thumbnail, const SaveJob& job, std::string& resultText) {
  switch (PictureKindOf(job.FileName.string())) {
    case pkJpeg: return EncodeJpegFile(picture, thumbnail, job, resultText);
    case pkBmp: {
      BmpEncodeOptions options;
      options.greyscale = job.Greyscale;
      return EncodeBmp(picture, options);
    }
    case pkPng: {
      PngEncodeOptions options;
      options.compressionLevel = job.PNGCompressionLevel;
      options.greyscale = job.Greyscale;
      if (job.Related.DpiX() != 0 && job.Related.DpiY() != 0) {
        options.xPixelsPerMetre = static_cast<uint32_t>(std::lround(job.Related.DpiX() / 0.0254));
        options.yPixelsPerMetre = static_cast<uint32_t>(std::lround(job.Related.DpiY() / 0.0254));
      }
      return EncodePng(picture, options);
    }
    default: throw PictureError("unbekanntes Dateiformat");
  }
}

}  // namespace

SizeSearchResult SearchJpegQuality(int maxKB, const std::function<float(int)>& sizeOf) {
  const float limit = static_cast<float>(maxKB);
  const float s75 = sizeOf(75);
  int lo = 30, hi = 75, probe = 30;
  float best = s75;
  if (limit > s75) lo = 75, hi = 100, probe = 100;
  const float s = sizeOf(probe);
  if (probe == 30 && limit < s) return {30, s};
  if (probe == 100 && limit > s) return {100, s};
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    const float size = sizeOf(mid);
    if (limit >= size) lo = mid, best = size;
    else hi = mid;
  }
  if (lo == 30) best = sizeOf(30);
  return {lo, best};
}

namespace {

// The encoder may read rendered rows as they are finished only when the file holds the rendered
// picture itself, encoded once: no page placement, no web reduction, no size search. Without a
// render step the thumbnail alone is made beside the encoder.
bool EncodesWhileRendering(const SaveJob& job) {
  return PictureKindOf(job.FileName.string()) == pkJpeg && !job.Page.PlaceOnPage && !job.SearchSize;
}

// The readers of a streamed save's rows.
enum Reader { kEncoder, kThumbnail, kReaders };

// The thumbnail of a picture that is handed on in rows through `gate`, made as the rows come
// (each row is summed in once and not read again). A picture that the thumbnail would enlarge
// (smaller than the thumbnail) is read whole at the end instead. Nothing when the gate closes
// early.
Bytes ThumbnailOfRows(const Bitmap& picture, RowGate& gate, const SaveJob& job, const SaveSteps& steps,
                      const std::function<void(int)>& taken) {
  if (gate.WaitFor(1) < 1) return {};
  const int H = picture.Height();
  Bitmap small = ThumbnailFor(picture.Width(), H);
  if (!Reduces(small, picture.Width(), H)) {
    gate.StopTaking();  // every row is read at the end
    return gate.WaitFor(H) < H ? Bytes{} : MakeThumbnail(picture, job, steps);
  }
  AreaReducer reducer(small, picture.Width(), H);
  while (reducer.Taken() < H) {
    const int ready = gate.WaitFor(reducer.Taken() + 1);
    if (ready <= reducer.Taken()) return {};
    reducer.Take(picture, ready);
    taken(ready);
  }
  return EncodeThumbnail(small, job, steps);
}

// Render on a second thread while this one encodes the rows that are final, and a third makes
// the thumbnail from them; the bytes are those of the one-after-the-other order. Rows that both
// have read go back to the system, so that a maker which writes rows as they come (a decoder)
// needs fresh memory only for a window of them.
bool RenderWhileEncoding(SaveJob& job, const SaveSteps& steps, const std::atomic<bool>& terminated, Bytes& encoded) {
  Bitmap& picture = job.Picture;
  const bool thumbnailWanted = job.MetadataMode != 0;
  RowGate gate(thumbnailWanted ? kReaders : 1);
  auto taken = [&](Reader reader) {
    return [&gate, &picture, reader](int rows) {
      const auto [first, last] = gate.Take(reader, rows);
      picture.GiveBackRows(first, last);
    };
  };
  bool rendered = false;
  Bytes thumbnail;
  std::exception_ptr failure, thumbnailFailure;
  const JpegEncodeOptions options = JpegOptionsFor(job, job.Quality);
  {
    std::jthread maker([&] {
      try {
        rendered = !steps.Render || steps.Render(picture, job.Report, terminated, &gate);
        if (rendered) gate.Publish(picture.Height());
      } catch (...) {
        failure = std::current_exception();
      }
      gate.Close();
    });
    std::jthread thumbnailer;
    if (thumbnailWanted)
      thumbnailer = std::jthread([&] {
        try {
          thumbnail = ThumbnailOfRows(picture, gate, job, steps, taken(kThumbnail));
        } catch (...) {
          thumbnailFailure = std::current_exception();
        }
        gate.StopTaking();
      });
    try {
      encoded = EncodeJpeg(picture, options, gate, taken(kEncoder));
    } catch (...) {
      // The maker finishes on its own; its failure, if any, is the one to report.
      gate.StopTaking();
      thumbnailer = {};
      maker.join();
      if (failure) std::rethrow_exception(failure);
      throw;
    }
    gate.StopTaking();
  }
  if (failure) std::rethrow_exception(failure);
  if (!rendered) return false;
  if (thumbnailFailure) std::rethrow_exception(thumbnailFailure);
  if (encoded.empty()) encoded = EncodeJpeg(picture, options);  // an empty picture: says so
  encoded = WithMetadata(std::move(encoded), SavedMetadata(picture, thumbnail, job), job);
  return true;
}

}  // namespace

SaveResult SavePicture(SaveJob job, const SaveSteps& steps, const std::atomic<bool>& terminated) {
  SaveResult result;
  try {
    Bitmap& picture = job.Picture;
    const TPictureKind kind = PictureKindOf(job.FileName.string());
    Bytes encoded;
    if (EncodesWhileRendering(job)) {
      if (!RenderWhileEncoding(job, steps, terminated, encoded)) return {false, true, "", ""};
    } else {
      if (steps.Render && !steps.Render(picture, job.Report, terminated, nullptr)) return {false, true, "", ""};
      if (terminated) return {false, true, "", ""};
      PlacePictureOnPage(picture, job.Page);
      // The thumbnail shows the picture before the web reduction.
      const Bytes thumbnail = kind == pkJpeg && job.MetadataMode != 0 ? MakeThumbnail(picture, job, steps) : Bytes{};
      ReduceForWeb(picture, job, steps);
      if (terminated) return {false, true, "", ""};
      encoded = Encode(picture, thumbnail, job, result.ResultText);
    }
    job.Related.WriteResolution(encoded, kind);
    if (terminated) return {false, true, "", ""};
    WriteFileAtomically(job.FileName, std::string_view(reinterpret_cast<const char*>(encoded.data()), encoded.size()));
    job.Related.ApplyFileTime(job.FileName, job.FileTimeOption);
    result.Succeeded = true;
  } catch (const std::bad_alloc&) {
    result.ErrorText = "Fehler beim Speichern: Nicht genug Speicher für diese Aktion " + job.FileName.string();
  } catch (const std::exception& e) {
    result.ErrorText = "Fehler beim Speichern: " + std::string(e.what()) + " " + job.FileName.string();
  }
  return result;
}

}  // namespace kv
