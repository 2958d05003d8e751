// Saving: formats, metadata modes, resolution, the size search, file times, names, and that a
// failed save leaves the target as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <set>
#include <thread>

#include "files/BmpCodec.h"
#include "files/PictureError.h"
#include "files/PictureFile.h"
#include "files/PictureSaver.h"
#include "files/PngCodec.h"
#include "files/SaveThread.h"
#include "Fixtures.h"

namespace kv {
namespace {

using namespace kv::test;

// Passed as the stop flag that each SavePicture call here receives; false means nothing asks the
// save to stop.
const std::atomic<bool> kRunning{false};

// The job the window would start for a loaded picture.
SaveJob JobFor(TMyJpegImageEx& picture, const fs::path& target, int mode) {
  // Copies what a loaded picture carries into the job: the original bitmap, its related file data,
  // metadata, colour profile and Exif report, plus the requested metadata mode.
  SaveJob job;
  job.FileName = target;
  job.Picture = picture.GetOriginal();
  job.Related = picture.Related;
  job.Metadata = picture.Metadata;
  job.IccProfile = picture.IccProfile;
  job.Report = picture.BuildExifReport();
  job.MetadataMode = mode;
  return job;
}

// Reads back only the metadata of a saved file, so tests can compare keys with the source.
PictureMetadata Reread(const fs::path& p) { return ReadJpegMetadata(ReadBytes(p)); }

// Mode 2 must keep every Exif, IPTC and XMP entry of the source with the same text value, except
// the thumbnail group and the keys listed below.
TEST(SaveMetadata, ModeTwoKeepsEveryEntryOfTheSource) {
  TempDir dir;
  const fs::path source = CameraJpeg(dir);
  const PictureMetadata original = Reread(source);
  TMyJpegImageEx picture(source);
  picture.LoadJpeg();
  const SaveResult r = SavePicture(JobFor(picture, dir / "kamera_kv.jpg", 2), {}, kRunning);
  ASSERT_TRUE(r.Succeeded) << r.ErrorText;
  const PictureMetadata saved = Reread(dir / "kamera_kv.jpg");

  // Changed on purpose, or offsets of sub-directories that move with the layout.
  const std::set<std::string> changed = {"Exif.Image.Orientation", "Exif.Photo.PixelXDimension",
                                         "Exif.Photo.PixelYDimension", "Exif.Image.ExifTag", "Exif.Image.GPSTag"};
  for (const auto& entry : original.exif) {
    // Thumbnail entries are made anew from the saved picture, so they cannot match the source.
    if (entry.groupName() == "Thumbnail" || changed.count(entry.key())) continue;
    const auto it = saved.exif.findKey(Exiv2::ExifKey(entry.key()));
    // ASSERT stops at the first missing key, so the next line never dereferences end().
    ASSERT_NE(it, saved.exif.end()) << entry.key();
    EXPECT_EQ(it->toString(), entry.toString()) << entry.key();
  }
  for (const auto& entry : original.iptc) {
    const auto it = saved.iptc.findKey(Exiv2::IptcKey(entry.key()));
    ASSERT_NE(it, saved.iptc.end()) << entry.key();
    EXPECT_EQ(it->toString(), entry.toString());
  }
  for (const auto& entry : original.xmp) {
    const auto it = saved.xmp.findKey(Exiv2::XmpKey(entry.key()));
    ASSERT_NE(it, saved.xmp.end()) << entry.key();
    EXPECT_EQ(it->toString(), entry.toString());
  }
  EXPECT_EQ(saved.comment, "Kommentar");
  EXPECT_EQ(ExifInteger(saved.exif, "Exif.Image.Orientation"), 1L);
  EXPECT_EQ(ExifText(saved.exif, "Exif.Image.Software"), "Kelvano");
  // A width of 48 and a height of 80 are the source turned upright, which is also why Orientation
  // is 1.
  EXPECT_EQ(ExifInteger(saved.exif, "Exif.Photo.PixelXDimension"), 48L);  // turned upright
  EXPECT_EQ(ExifInteger(saved.exif, "Exif.Photo.PixelYDimension"), 80L);
  const Bitmap thumbnail = DecodeJpeg(ExifThumbnail(saved.exif)).picture;
  // The thumbnail's longest side is 160. Its width of 96 is 48 scaled by the same factor 2 that
  // takes 80 to 160.
  EXPECT_EQ(std::max(thumbnail.Width(), thumbnail.Height()), 160);
  EXPECT_EQ(thumbnail.Width(), 96);  // portrait like the saved picture

  // Saved upright: opening the saved file shows the same picture without turning again.
  TMyJpegImageEx again(dir / "kamera_kv.jpg");
  again.LoadJpeg();
  EXPECT_EQ(again.PictureWidth, 48);
  // Two pixels near opposite corners of the reopened file match the loaded picture, so opening it
  // needs no further turn.
  EXPECT_EQ(QuadrantAt(*again.Original, 5, 5), QuadrantAt(*picture.Original, 5, 5));
  EXPECT_EQ(QuadrantAt(*again.Original, 43, 75), QuadrantAt(*picture.Original, 43, 75));
}

TEST(SaveMetadata, ModeZeroWritesNoMetadata) {
  TempDir dir;
  TMyJpegImageEx picture(CameraJpeg(dir));
  picture.LoadJpeg();
  ASSERT_TRUE(SavePicture(JobFor(picture, dir / "web.jpg", 0), {}, kRunning).Succeeded);
  const PictureMetadata saved = Reread(dir / "web.jpg");
  EXPECT_TRUE(saved.exif.empty());
  EXPECT_TRUE(saved.xmp.empty());
  EXPECT_TRUE(saved.iptc.empty());
}

// A PNG source has no metadata, so MetadataModeFor gives mode 1, which writes fresh Exif.
TEST(SaveMetadata, ModeOneDatesTheFileFromTheSourcesModificationTime) {
  TempDir dir;
  WriteBytes(dir / "a.png", EncodePng(Quadrants(30, 20), {}));
  TMyJpegImageEx picture(dir / "a.png");
  picture.LoadPng();
  EXPECT_EQ(MetadataModeFor(true, picture.SourceKind, !picture.Metadata.Empty()), 1);
  ASSERT_TRUE(SavePicture(JobFor(picture, dir / "a_kv.jpg", 1), {}, kRunning).Succeeded);
  const PictureMetadata saved = Reread(dir / "a_kv.jpg");
  // The expected date is the source file's modification time in local time, formatted by strftime
  // in the Exif form "YYYY:MM:DD HH:MM:SS".
  const std::time_t t = std::chrono::system_clock::to_time_t(picture.Related.LastWriteTime);
  std::tm local{};
  localtime_r(&t, &local);
  char expected[32];
  std::strftime(expected, sizeof expected, "%Y:%m:%d %H:%M:%S", &local);
  EXPECT_EQ(ExifText(saved.exif, "Exif.Image.DateTime"), expected);
  EXPECT_EQ(ExifText(saved.exif, "Exif.Photo.DateTimeOriginal"), expected);
  // Mode 1 writes the date as DateTime and DateTimeOriginal only.
  EXPECT_FALSE(ExifText(saved.exif, "Exif.Photo.DateTimeDigitized").has_value());
  EXPECT_EQ(ExifText(saved.exif, "Exif.Image.Software"), "Kelvano");
}

TEST(SaveMetadata, ChangedResolutionGoesIntoExifAndJfif) {
  TempDir dir;
  TMyJpegImageEx picture(CameraJpeg(dir));
  picture.LoadJpeg();
  // SetDpi marks the resolution as changed; the save must then write it into both Exif and the
  // JFIF header.
  picture.Related.SetDpi(240, 240);
  ASSERT_TRUE(picture.Related.ResolutionChanged);
  ASSERT_TRUE(SavePicture(JobFor(picture, dir / "r.jpg", 2), {}, kRunning).Succeeded);
  const PictureMetadata saved = Reread(dir / "r.jpg");
  EXPECT_EQ(ExifReal(saved.exif, "Exif.Image.XResolution"), 240.0);
  // An Exif ResolutionUnit of 2 means inches, and a JFIF Units of 1 below means dots per inch, so
  // both say 240 dpi.
  EXPECT_EQ(ExifInteger(saved.exif, "Exif.Image.ResolutionUnit"), 2L);
  TMyJpegImageEx again(dir / "r.jpg");
  again.LoadJpeg();
  EXPECT_EQ(again.Related.DpiX(), 240);
  EXPECT_EQ(again.Related.Header.Units, 1);
}

// Each format is saved from a 40x30 pattern at 150 dpi, in colour and in grey. The file is
// reopened through the general Load, so its kind is found from the file itself.
TEST(SaveFormats, EveryFormatAndGreyscale) {
  struct Case { const char* name; bool grey; TPictureKind kind; };
  const Case cases[] = {{"a.jpg", false, pkJpeg}, {"b.jpg", true, pkJpeg}, {"c.bmp", false, pkBmp},
                        {"d.bmp", true, pkBmp},   {"e.png", false, pkPng}, {"f.png", true, pkPng}};
  for (const auto& c : cases) {
    TempDir dir;
    SaveJob job;
    job.FileName = dir / c.name;
    job.Picture = Quadrants(40, 30);
    job.Greyscale = c.grey;
    job.Related.SetDpi(150, 150);
    const SaveResult r = SavePicture(job, {}, kRunning);
    ASSERT_TRUE(r.Succeeded) << c.name << r.ErrorText;
    TMyJpegImageEx picture(dir / c.name);
    picture.Load();
    EXPECT_EQ(picture.SourceKind, c.kind) << c.name;
    EXPECT_EQ(picture.PictureWidth, 40) << c.name;
    EXPECT_EQ(picture.Related.DpiX(), 150) << c.name;
    const auto red = picture.Original->Pixel(3, 3);
    // A grey save must give equal channels at (3,3); a colour save must not.
    EXPECT_EQ(c.grey, red.r == red.g && red.g == red.b) << c.name;
    const Bytes file = ReadBytes(dir / c.name);
    if (c.kind == pkJpeg) EXPECT_EQ(ReadJpegHeader(file).components, c.grey ? 1 : 3) << c.name;
    // Byte 28 of a BMP is the bits-per-pixel field (14-byte file header plus offset 14 in the info
    // header): 8 for grey, 24 for colour.
    if (c.kind == pkBmp) EXPECT_EQ(file[28], c.grey ? 8 : 24) << c.name;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{c.name}) << "no temporary file left";
  }
}

TEST(SaveFormats, PngWithoutResolutionHasNoPhysicalPixels) {
  TempDir dir;
  SaveJob job;
  job.FileName = dir / "a.png";
  job.Picture = Quadrants(8, 8);
  ASSERT_TRUE(SavePicture(job, {}, kRunning).Succeeded);
  // With no resolution set in Related, the PNG must carry no physical pixel size in metres.
  EXPECT_FALSE(DecodePng(ReadBytes(dir / "a.png")).unitIsMetre);
}

// Each case gives a size curve in KB over quality. In the first, 120+(q-30)*4 is 248 at 62 and 252
// at 63, so 62 is the highest quality under 250. In the last, 2.5*80 is exactly 200 and is
// accepted. A probe count of zero is not checked; two probes are expected when quality 100 already
// fits and when even 30 is too big.
TEST(SizeSearch, ProbesAsSpecifiedOnKnownSizeCurves) {
  struct Case { const char* what; int maxKB; std::function<float(int)> size; int quality; int probes; };
  const Case cases[] = {
      {"300 KB at 75, 120 at 30", 250, [](int q) { return 120.0f + (q - 30) * 4.0f; }, 62, 0},
      {"100 KB at quality 100", 250, [](int q) { return q * 1.0f; }, 100, 2},
      {"too big even at 30", 50, [](int q) { return 60.0f + q; }, 30, 2},
      {"exactly the limit fits inside the search", 200, [](int q) { return q * 2.5f; }, 80, 0},
  };
  for (const auto& c : cases) {
    int probes = 0;
    // The lambda counts every encode the search asks for.
    const auto r = SearchJpegQuality(c.maxKB, [&](int q) { ++probes; return c.size(q); });
    EXPECT_EQ(r.quality, c.quality) << c.what;
    // The size may pass maxKB only when even quality 30 is over it; in the third case 60+30 = 90
    // KB bounds the result.
    EXPECT_LE(r.sizeKB, std::max<float>(c.maxKB, c.size(30))) << c.what;
    if (c.probes) EXPECT_EQ(probes, c.probes) << c.what;
  }
}

// Pseudo-random pixels from a linear congruential step with a fixed seed, so the picture
// compresses badly and the same way on every run. Red and green come from high bits of the state;
// blue is x+y wrapping at 256.
Bitmap Noise(int w, int h) {
  Bitmap b(w, h);
  uint32_t state = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      state = state * 1664525u + 1013904223u;
      b.SetPixel(x, y, static_cast<uint8_t>(state >> 24), static_cast<uint8_t>(state >> 16), static_cast<uint8_t>(x + y));
    }
  return b;
}

// 600x400 fitted into a 300x300 box keeps its aspect ratio, giving 300x200. The file must end at
// or below 60 KB, which is 61440 bytes.
TEST(SizeSearch, WebSaveStaysBelowTheLimitAndReducesToTheBox) {
  TempDir dir;
  SaveJob job;
  job.FileName = dir / "web_kvw.jpg";
  job.Picture = Noise(600, 400);
  job.SearchSize = true;
  job.JPEGWebMaxKB = 60;
  job.Reduce = true;
  job.WebMaxX = 300;
  job.WebMaxY = 300;
  job.Sharpening = WebSharpenRow(2);
  double sharpenedWith = 0;
  SaveSteps steps;
  // Records the strength only when sharpening the reduced 300-wide picture, so other sharpening
  // calls cannot overwrite it; WebSharpenRow(2) must give 0.4.
  steps.Sharpen = [&](Bitmap& b, double strength, double, int) {
    if (b.Width() == 300) sharpenedWith = strength;
  };
  const SaveResult r = SavePicture(job, steps, kRunning);
  ASSERT_TRUE(r.Succeeded) << r.ErrorText;
  EXPECT_LE(fs::file_size(dir / "web_kvw.jpg"), 60u * 1024u);
  // The result text names the size in KB and ends with a percent sign.
  EXPECT_NE(r.ResultText.find("KB / "), std::string::npos);
  EXPECT_EQ(r.ResultText.back(), '%');
  EXPECT_DOUBLE_EQ(sharpenedWith, 0.4);
  const JpegHeader h = ReadJpegHeader(ReadBytes(dir / "web_kvw.jpg"));
  EXPECT_EQ(h.width, 300);
  EXPECT_EQ(h.height, 200);
}

TEST(FileTime, OptionsSetTheModificationTime) {
  TempDir dir;
  SaveJob job;
  job.Picture = Quadrants(8, 8);
  // LastWriteTime is one billion seconds after the epoch; an ExifDate of 0 means there is no
  // capture date.
  job.Related.LastWriteTime = std::chrono::system_clock::from_time_t(1'000'000'000);
  job.Related.ExifDate = 0;
  // Reads a file's modification time in the folder with stat.
  const auto mtime = [&](const char* name) {
    struct stat s {};
    ::stat((dir / name).c_str(), &s);
    return s.st_mtime;
  };
  // Taken before saving, so option 2 without a capture date can be checked as stamped now or
  // later.
  const std::time_t before = std::time(nullptr);
  job.FileName = dir / "a.bmp";
  // Option 1 stamps the file with the source's modification time.
  job.FileTimeOption = 1;
  ASSERT_TRUE(SavePicture(job, {}, kRunning).Succeeded);
  EXPECT_EQ(mtime("a.bmp"), 1'000'000'000);
  job.FileName = dir / "b.bmp";
  job.FileTimeOption = 2;  // no capture date: the time of saving stays
  ASSERT_TRUE(SavePicture(job, {}, kRunning).Succeeded);
  EXPECT_GE(mtime("b.bmp"), before);
  job.FileName = dir / "c.bmp";
  // With a capture date, option 2 gives the file that local time: tm_year is 110 (years since
  // 1900) and the hour is 12.
  job.Related.ExifDate = DaysFromLocalTime(2010, 6, 1, 12, 0, 0);
  ASSERT_TRUE(SavePicture(job, {}, kRunning).Succeeded);
  std::tm local{};
  const std::time_t t = mtime("c.bmp");
  localtime_r(&t, &local);
  EXPECT_EQ(local.tm_year, 110);
  EXPECT_EQ(local.tm_hour, 12);
}

// Every case must fail with the German error prefix and end with the target path. The old
// three-byte ziel.jpg must stay untouched, with no other file left in the folder.
TEST(SaveFailure, TargetStaysAsItWasAndNothingIsLeftBehind) {
  TempDir dir;
  WriteBytes(dir / "ziel.jpg", Bytes{'a', 'l', 't'});
  struct Case { const char* what; fs::path target; SaveSteps steps; bool replacementFails = false; };
  SaveSteps failingHalfWay;
  // Blackens the bitmap and throws before handing any rows on.
  failingHalfWay.Render = [](Bitmap& b, const TExifReport&, const std::atomic<bool>&, RowGate*) -> bool {
    b.Fill(0, 0, 0);
    throw std::runtime_error("Rechenfehler");
  };
  SaveSteps failingAfterHandingOnRows;
  failingAfterHandingOnRows.Render = [](Bitmap& b, const TExifReport&, const std::atomic<bool>&, RowGate* finished) -> bool {
    b.Fill(0, 0, 0);
    // Publishes half the rows, so the encoder is already writing when the exception comes.
    if (finished) finished->Publish(b.Height() / 2);  // the encoder is half-way when it fails
    throw std::runtime_error("Rechenfehler");
  };
  const Case cases[] = {
      {"engine fails half-way", dir / "ziel.jpg", failingHalfWay},
      {"engine fails after the encoder began", dir / "ziel.jpg", failingAfterHandingOnRows},
      {"folder missing", dir / "fehlt" / "ziel.jpg", {}},
      {"unknown extension", dir / "ziel.gif", {}},
      {"replacement fails after the new file was written", dir / "ziel.jpg", {}, true},
  };
  for (const auto& c : cases) {
    SaveJob job;
    job.FileName = c.target;
    job.Picture = Quadrants(16, 16);
    std::optional<FailingReplacement> fault;
    // FailingReplacement for ziel.jpg makes the final replacement of the target fail once, and
    // keeps the bytes that had been written.
    if (c.replacementFails) fault.emplace("ziel.jpg");
    const SaveResult r = SavePicture(job, c.steps, kRunning);
    if (fault) {
      EXPECT_EQ(fault->faults, 1);
      // The pattern's value at (12,4), decoded from those bytes, shows the new file was complete
      // before the replacement failed.
      EXPECT_EQ(QuadrantAt(DecodeJpeg(fault->written).picture, 12, 4), 1) << "the new picture was complete";
    }
    EXPECT_FALSE(r.Succeeded) << c.what;
    EXPECT_EQ(r.ErrorText.rfind("Fehler beim Speichern: ", 0), 0u) << r.ErrorText;
    EXPECT_TRUE(r.ErrorText.ends_with(" " + c.target.string())) << r.ErrorText;
    EXPECT_EQ(ReadBytes(dir / "ziel.jpg"), (Bytes{'a', 'l', 't'})) << c.what;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"ziel.jpg"}) << c.what;
  }
}

// The encoder works on the rows the engine has finished while the engine makes the rest; the
// file is the one of encoding the finished picture afterwards, metadata and thumbnail included.
TEST(SaveWhileRendering, GivesTheFileOfEncodingTheFinishedPicture) {
  // Saves the finished 300x401 picture directly first. It then saves the same job while a Render
  // step develops the picture band by band, and both files must have identical bytes.
  TempDir dir;
  const fs::path source = CameraJpeg(dir);
  TMyJpegImageEx picture(source);
  picture.LoadJpeg();
  const Bitmap finished = Quadrants(300, 401);
  SaveJob afterwards = JobFor(picture, dir / "danach.jpg", 2);
  afterwards.Picture = finished;
  ASSERT_TRUE(SavePicture(afterwards, {}, kRunning).Succeeded);

  SaveJob streamed = JobFor(picture, dir / "zugleich.jpg", 2);
  streamed.Picture = Bitmap();  // made by the engine, as the editor's save does
  SaveSteps steps;
  int bands = 0;
  // Fills 16-row bands from the finished picture and publishes each band's bottom. 401 rows make
  // 25 full bands and one band of a single row, so 26 bands. The short sleep lets the encoder work
  // between bands.
  steps.Render = [&](Bitmap& b, const TExifReport&, const std::atomic<bool>&, RowGate* rows) {
    b = Bitmap(finished.Width(), finished.Height());  // black until developed
    for (int top = 0; top < b.Height(); top += 16, ++bands) {
      const int bottom = std::min(b.Height(), top + 16);
      for (int y = top; y < bottom; ++y) std::copy_n(finished.Row(y), finished.Stride(), b.Row(y));
      if (rows) rows->Publish(bottom);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  };
  const SaveResult r = SavePicture(streamed, steps, kRunning);
  ASSERT_TRUE(r.Succeeded) << r.ErrorText;
  EXPECT_EQ(bands, 26);
  // Byte equality covers pixels, metadata and thumbnail alike.
  EXPECT_EQ(ReadBytes(dir / "zugleich.jpg"), ReadBytes(dir / "danach.jpg"));
}

// A maker that writes its rows within a window of what the encoder and the thumbnail have
// taken (as the command line's decoder does): the rows both have taken go back to the system
// while the rest is written, and no reader reads a row after it went back.
TEST(SaveWhileRendering, RowsBothReadersTookGoBackWhileTheMakerWritesTheRest) {
  TempDir dir;
  const fs::path source = CameraJpeg(dir);
  TMyJpegImageEx picture(source);
  picture.LoadJpeg();
  // At three bytes a pixel, 1200x2000 is 7.2 MB, and 2 MB divided by 3600 bytes a row gives 582
  // rows a block.
  Bitmap finished(1200, 2000);  // 7 MB: blocks of 2 MB are 582 rows
  for (int y = 0; y < finished.Height(); ++y)
    for (int x = 0; x < finished.Width(); ++x)
      finished.SetPixel(x, y, uint8_t(40 + (x + y) % 200), uint8_t(30 + (x * 3 + y) % 220), uint8_t(50 + y % 190));
  constexpr int kWindow = 256;
  for (const int mode : {0, 2}) {  // the encoder alone, and with the thumbnail
    SCOPED_TRACE(mode);
    SaveJob afterwards = JobFor(picture, dir / "danach.jpg", mode);
    afterwards.Picture = finished;
    ASSERT_TRUE(SavePicture(afterwards, {}, kRunning).Succeeded);

    SaveJob streamed = JobFor(picture, dir / "zugleich.jpg", mode);
    streamed.Picture = Bitmap();
    SaveSteps steps;
    bool topGivenBack = false;
    steps.Render = [&](Bitmap& b, const TExifReport&, const std::atomic<bool>&, RowGate* rows) {
      // ResizeForOverwrite leaves the rows unset; each row is copied before it is published.
      b.ResizeForOverwrite(finished.Width(), finished.Height());
      for (int top = 0; top < b.Height(); top += 16) {
        // Before writing a band, the maker waits until both readers have taken every row up to 256
        // behind that band's end, so no more than about kWindow rows wait unread. For the first
        // bands the argument is below zero.
        rows->WaitTaken(top + 16 - kWindow);
        // 2000 rows are exactly 125 bands of 16, so no band runs past the last row.
        for (int y = top; y < top + 16; ++y) std::copy_n(finished.Row(y), finished.Stride(), b.Row(y));
        rows->Publish(top + 16);
      }
      // After all rows are written, row 0 reads as zeros, showing its memory went back while the
      // rest was still being made.
      topGivenBack = std::all_of(b.Row(0), b.Row(1), [](uint8_t v) { return v == 0; });
      return true;
    };
    const SaveResult r = SavePicture(streamed, steps, kRunning);
    ASSERT_TRUE(r.Succeeded) << r.ErrorText;
    EXPECT_TRUE(topGivenBack);
    EXPECT_EQ(ReadBytes(dir / "zugleich.jpg"), ReadBytes(dir / "danach.jpg"));
  }
}

// An engine that leaves no picture: the save says so and writes nothing, thumbnail or not.
TEST(SaveFailure, NoPictureIsRefusedByName) {
  // A default SaveJob has an empty Picture. In mode 0 and in mode 1, which makes a thumbnail, the
  // save must refuse it by name and create no file.
  TempDir dir;
  for (const int mode : {0, 1}) {
    SaveJob job;
    job.FileName = dir / "leer.jpg";
    job.MetadataMode = mode;
    const SaveResult r = SavePicture(job, {}, kRunning);
    EXPECT_FALSE(r.Succeeded);
    EXPECT_EQ(r.ErrorText, "Fehler beim Speichern: Kein Bild zum Speichern " + (dir / "leer.jpg").string());
    EXPECT_TRUE(dir.Names().empty());
  }
}

TEST(SaveThread, HandsTheResultOverOnce) {
  TempDir dir;
  SaveJob job;
  job.FileName = dir / "a.png";
  job.Picture = Quadrants(32, 32);
  std::atomic<int> calls{0};
  bool succeededSeen = false;
  // The callback counts its calls and reads Succeeded from the thread it is handed.
  TSaveThread thread(job, {}, [&](const TSaveThread& t) { ++calls; succeededSeen = t.Succeeded(); });
  job.Picture.Fill(0, 0, 0);  // the thread works on its own copy
  thread.Start();
  thread.Wait();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(succeededSeen);
  EXPECT_TRUE(thread.Finished());
  EXPECT_EQ(QuadrantAt(DecodePng(ReadBytes(dir / "a.png")).picture, 1, 1), 0);
}

// Render signals that it started, then spins until released, and Terminate is called in between.
// Render therefore returns false, and the save must end as terminated with no error text and no
// file.
TEST(SaveThread, TerminateStopsWithoutWriting) {
  TempDir dir;
  SaveJob job;
  job.FileName = dir / "a.jpg";
  job.Picture = Quadrants(32, 32);
  std::atomic<bool> renderStarted{false}, mayContinue{false};
  SaveSteps steps;
  steps.Render = [&](Bitmap&, const TExifReport&, const std::atomic<bool>& terminated, RowGate*) {
    renderStarted = true;
    while (!mayContinue) std::this_thread::yield();
    return !terminated;
  };
  TSaveThread thread(job, steps);
  thread.Start();
  while (!renderStarted) std::this_thread::yield();
  thread.Terminate();
  mayContinue = true;
  thread.Wait();
  EXPECT_FALSE(thread.Succeeded());
  EXPECT_TRUE(thread.Result().Terminated);
  EXPECT_TRUE(thread.ErrorText().empty());
  EXPECT_TRUE(dir.Names().empty());
}

TEST(SaveThread, FailureHalfWayReportsAndKeepsTheOldFile) {
  TempDir dir;
  WriteBytes(dir / "a.jpg", Bytes{'x'});
  SaveJob job;
  job.FileName = dir / "a.jpg";
  job.Picture = Quadrants(32, 32);
  SaveSteps steps;
  // The thrown PictureError's message must reach the error text, and the old one-byte file must
  // stay.
  steps.Sharpen = [](Bitmap&, double, double, int) { throw PictureError("Schärfen misslungen"); };
  job.MetadataMode = 1;  // the thumbnail is sharpened after the encoder has started its work
  TSaveThread thread(job, steps);
  thread.Start();
  thread.Wait();
  EXPECT_FALSE(thread.Succeeded());
  EXPECT_NE(thread.ErrorText().find("Schärfen misslungen"), std::string::npos);
  EXPECT_EQ(ReadBytes(dir / "a.jpg"), Bytes{'x'});
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"a.jpg"});
}

TEST(SaveNames, ProposedAndWebSafeNames) {
  // As these cases show, umlauts and ß become two letters and accents are dropped. Spaces, dots
  // and other characters become underscores, while hyphen and underscore stay.
  EXPECT_EQ(WebSafeName("Schöne Grüße"), "Schoene_Gruesse");
  EXPECT_EQ(WebSafeName("a.b-c_d"), "a_b-c_d");
  EXPECT_EQ(WebSafeName("Café ÀÉ€"), "Cafe_AE_");
  // ProposedName drops folder and extension and adds _kvw for web saves and _kv otherwise; a given
  // target name keeps its stem.
  EXPECT_EQ(ProposedName("/x/Schöne Grüße.JPG", true), "Schoene_Gruesse_kvw");
  EXPECT_EQ(ProposedName("/x/IMG_1.jpg", false), "IMG_1_kv");
  EXPECT_EQ(ProposedName("/x/IMG_1.jpg", false, "IMG_1_fertig.jpg"), "IMG_1_fertig");
  TSaveParams params;
  EXPECT_EQ(SaveTarget("/ziel", "/x/IMG_1.jpg", pkJpeg, params), fs::path("/ziel/IMG_1_kv.jpg"));
  // SaveFormat 3 gives PNG whatever the source; 0 keeps the source's kind, so a BMP stays a BMP.
  params.SaveFormat = 3;
  EXPECT_EQ(SaveTarget("/ziel", "/x/IMG_1.jpg", pkJpeg, params), fs::path("/ziel/IMG_1_kv.png"));
  params.SaveFormat = 0;
  EXPECT_EQ(SaveTarget("/ziel", "/x/scan.bmp", pkBmp, params), fs::path("/ziel/scan_kv.bmp"));
  // MetadataModeFor gives 0 when metadata is not kept and 2 when it is kept and the source has
  // some. Otherwise it gives 1, even with no source kind.
  EXPECT_EQ(MetadataModeFor(false, pkJpeg, true), 0);
  EXPECT_EQ(MetadataModeFor(true, pkJpeg, true), 2);
  EXPECT_EQ(MetadataModeFor(true, pkJpeg, false), 1);
  EXPECT_EQ(MetadataModeFor(true, pkNone, false), 1);
  EXPECT_DOUBLE_EQ(WebSharpenRow(1).Strength, 0.5);
  EXPECT_EQ(TSaveParams{}.JPEGCompression, 97);
}

}  // namespace
}  // namespace kv
