// Loading pictures into the picture object: orientation, resolution rules, the EXIF report,
// the background reader.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "files/BmpCodec.h"
#include "files/Orientation.h"
#include "files/JpgOpenThread.h"
#include "files/PictureError.h"
#include "files/PictureFile.h"
#include "files/PngCodec.h"
#include "Fixtures.h"

namespace kv {
namespace {

using namespace kv::test;

// Builds metadata that holds only the given EXIF entries, each set from its text.
PictureMetadata ExifWith(std::initializer_list<std::pair<const char*, std::string>> tags) {
  PictureMetadata md;
  for (const auto& [key, value] : tags) md.exif[key] = value;  // exiv2 parses by the tag's type
  return md;
}

TEST(LoadJpeg, EveryOrientationOpensUprightAndIsThenOne) {
  // For each of the eight EXIF orientations, the stored pixels are turned the opposite way, so
  // that applying o on load gives the upright Quadrants(64, 32).
  for (int o = 1; o <= 8; ++o) {
    TempDir dir;
    // Stored so that orientation o makes it look like Quadrants(64, 32).
    Bitmap stored = Quadrants(64, 32);
    // Indexed by orientation, with index 0 unused. Orientations 1 to 5 and 7 undo themselves,
    // while 6 and 8, the quarter turns, undo each other.
    const int inverse[] = {0, 1, 2, 3, 4, 5, 8, 7, 6};
    // For o of 5 to 8 the stored bitmap becomes 32 by 64, so the size check shows that the load
    // turned it.
    ApplyOrientation(stored, inverse[o]);
    auto md = ExifWith({{"Exif.Image.Model", "Testkamera"}});
    // A uint16_t makes the tag a SHORT value.
    md.exif["Exif.Image.Orientation"] = uint16_t(o);
    WriteBytes(dir / "o.jpg", JpegWithMetadata(stored, md));

    TMyJpegImageEx picture(dir / "o.jpg");
    picture.LoadJpeg();
    // StoredOrientation keeps what the file said, while the picture's own metadata is set back to
    // 1.
    EXPECT_EQ(picture.StoredOrientation, o);
    ASSERT_EQ(picture.PictureWidth, 64) << o;
    ASSERT_EQ(picture.PictureHeight, 32) << o;
    const Bitmap upright = Quadrants(64, 32);
    // Samples one point inside each quadrant, 4 pixels from the edges and away from the colour
    // borders, where JPEG compression blurs.
    for (int y : {4, 28})
      for (int x : {4, 60}) EXPECT_EQ(QuadrantAt(*picture.Original, x, y), QuadrantAt(upright, x, y)) << "orientation " << o;
    EXPECT_EQ(ExifInteger(picture.Metadata.exif, "Exif.Image.Orientation"), 1L);
  }
}

// What a save that decodes while it works reads first: everything of an upright JPEG but its
// pixels, the same as a load reads; a picture to be turned, another kind or a damaged file are
// left to the load.
TEST(LoadJpeg, UprightJpegWithoutPixelsHasTheFactsOfTheLoad) {
  TempDir dir;
  PictureMetadata md = ExifWith({{"Exif.Image.Model", "Testkamera"}, {"Exif.Photo.DateTimeOriginal", "2020:05:17 09:30:00"}});
  SetExifThumbnail(md.exif, JpegOf(Quadrants(40, 24)));
  md.xmp["Xmp.dc.creator"] = std::string("Fotografin");
  // Copies the shared metadata and adds an orientation only for a nonzero o, so "ohne.jpg" has no
  // orientation tag at all.
  auto withOrientation = [&](int o) {
    PictureMetadata m = md;
    if (o) m.exif["Exif.Image.Orientation"] = uint16_t(o);
    return m;
  };
  WriteBytes(dir / "ohne.jpg", JpegWithMetadata(Quadrants(64, 32), withOrientation(0)));
  WriteBytes(dir / "eins.jpg", JpegWithMetadata(Quadrants(64, 32), withOrientation(1)));
  // Stored as 32 by 64 with orientation 6, this picture needs turning, so the pixel-less read must
  // refuse it.
  WriteBytes(dir / "sechs.jpg", JpegWithMetadata(Quadrants(32, 64), withOrientation(6)));
  // Only a start marker and a broken marker: a damaged JPEG.
  WriteBytes(dir / "kaputt.jpg", Bytes{0xFF, 0xD8, 0xFF, 0x00});
  WriteBytes(dir / "bild.png", EncodePng(Quadrants(8, 8), {}));
  for (const char* name : {"ohne.jpg", "eins.jpg"}) {
    TMyJpegImageEx loaded(dir / name), facts(dir / name);
    loaded.Load();
    // On success, this returns the file's bytes unchanged and leaves Original empty.
    const std::optional<Bytes> file = facts.LoadUprightJpegWithoutPixels();
    ASSERT_TRUE(file) << name;
    EXPECT_EQ(*file, ReadBytes(dir / name));
    EXPECT_FALSE(facts.Original) << "no pixels yet";
    EXPECT_EQ(facts.PictureWidth, 64);
    EXPECT_EQ(facts.PictureHeight, 32);
    EXPECT_EQ(facts.SourceKind, pkJpeg);
    EXPECT_EQ(facts.StoredOrientation, loaded.StoredOrientation);
    // The two metadata sets are compared through the bytes that writing each into the same small
    // JPEG gives.
    EXPECT_EQ(WriteJpegMetadata(JpegOf(Quadrants(8, 8)), facts.Metadata),
              WriteJpegMetadata(JpegOf(Quadrants(8, 8)), loaded.Metadata)) << name;
    EXPECT_EQ(facts.Related.DpiX(), loaded.Related.DpiX());
    EXPECT_EQ(facts.IccProfile, loaded.IccProfile);
    EXPECT_EQ(facts.BuildExifReport().DateTaken, loaded.BuildExifReport().DateTaken);
  }
  // A turned picture, a damaged file, another kind and a missing file all give an empty result
  // rather than an exception.
  for (const char* name : {"sechs.jpg", "kaputt.jpg", "bild.png", "fehlt.jpg"})
    EXPECT_FALSE(TMyJpegImageEx(dir / name).LoadUprightJpegWithoutPixels()) << name;
}

TEST(LoadJpeg, ThumbnailIsTurnedWithThePicture) {
  TempDir dir;
  auto md = ExifWith({});
  md.exif["Exif.Image.Orientation"] = uint16_t(6);
  // With orientation 6, the 32 by 16 thumbnail is turned with the picture to 16 by 32.
  SetExifThumbnail(md.exif, JpegOf(Quadrants(32, 16)));
  WriteBytes(dir / "t.jpg", JpegWithMetadata(Quadrants(64, 32), md));
  TMyJpegImageEx picture(dir / "t.jpg");
  picture.LoadJpeg();
  const Bitmap thumbnail = DecodeJpeg(ExifThumbnail(picture.Metadata.exif)).picture;
  EXPECT_EQ(thumbnail.Width(), 16);
  EXPECT_EQ(thumbnail.Height(), 32);
}

// A JPEG with the given JFIF unit and densities.
Bytes JpegWithJfif(uint8_t unit, uint16_t x, uint16_t y) {
  JpegEncodeOptions options;
  // The JFIF density unit is 0 for an aspect ratio only, 1 for dots per inch and 2 for dots per
  // centimetre.
  options.densityUnit = unit;
  options.xDensity = x;
  options.yDensity = y;
  return EncodeJpeg(Quadrants(16, 16), options);
}

TEST(Resolution, JfifExifBmpAndPngRules) {
  struct Case { const char* what; std::string name; Bytes file; int dpiX, dpiY; };
  auto exif300 = ExifWith({{"Exif.Image.XResolution", "300/1"}, {"Exif.Image.YResolution", "300/1"},
                           {"Exif.Image.ResolutionUnit", "2"}});
  // Per centimetre, 118 x 2.54 = 299.72 rounds to 300 and 59 x 2.54 = 149.86 rounds to 150.
  auto exifCm = ExifWith({{"Exif.Image.XResolution", "118/1"}, {"Exif.Image.YResolution", "59/1"},
                          {"Exif.Image.ResolutionUnit", "3"}});
  // XResolution is given but YResolution is not, and the expected result is 0 for both directions.
  auto exifHalf = ExifWith({{"Exif.Image.XResolution", "300/1"}, {"Exif.Image.ResolutionUnit", "2"}});
  BmpEncodeOptions bmp96;
  // 3780 pixels per metre x 0.0254 = 96.012, which gives 96 dpi.
  bmp96.xPixelsPerMetre = bmp96.yPixelsPerMetre = 3780;
  PngEncodeOptions png300;
  // 11811 pixels per metre x 0.0254 = 299.9994, which gives 300 dpi.
  png300.xPixelsPerMetre = png300.yPixelsPerMetre = 11811;
  // JFIF 72 per cm is 72 x 2.54 = 182.88, rounded to 183. A JFIF unit of 0, or a JFIF value of 1
  // dpi, falls back on EXIF. A real JFIF value such as 96 dpi wins over EXIF.
  const Case cases[] = {
      {"JFIF 72 per cm", "a.jpg", JpegWithJfif(2, 72, 72), 183, 183},
      {"JFIF 240 x 120 dpi", "b.jpg", JpegWithJfif(1, 240, 120), 240, 120},
      {"JFIF aspect only, EXIF 300 per inch", "c.jpg", WriteJpegMetadata(JpegWithJfif(0, 1, 1), exif300), 300, 300},
      {"JFIF 1 dpi, EXIF 300 per inch", "d.jpg", WriteJpegMetadata(JpegWithJfif(1, 1, 1), exif300), 300, 300},
      {"JFIF 96 dpi wins over EXIF", "e.jpg", WriteJpegMetadata(JpegWithJfif(1, 96, 96), exif300), 96, 96},
      {"EXIF per cm", "f.jpg", WriteJpegMetadata(JpegWithJfif(0, 1, 1), exifCm), 300, 150},
      {"EXIF without Y", "g.jpg", WriteJpegMetadata(JpegWithJfif(0, 1, 1), exifHalf), 0, 0},
      {"BMP 3780 per metre", "h.bmp", EncodeBmp(Quadrants(8, 8), bmp96), 96, 96},
      {"BMP without resolution", "i.bmp", EncodeBmp(Quadrants(8, 8), {}), 0, 0},
      {"PNG without pHYs", "j.png", EncodePng(Quadrants(8, 8), {}), 0, 0},
      {"PNG 11811 per metre", "k.png", EncodePng(Quadrants(8, 8), png300), 300, 300},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteBytes(dir / c.name, c.file);
    TMyJpegImageEx picture(dir / c.name);
    picture.Load();
    EXPECT_EQ(picture.Related.DpiX(), c.dpiX) << c.what;
    EXPECT_EQ(picture.Related.DpiY(), c.dpiY) << c.what;
    // Reading a resolution from the file does not mark it as changed.
    EXPECT_FALSE(picture.Related.ResolutionChanged) << c.what;
  }
}

TEST(LoadPictures, KindsAndSizes) {
  TempDir dir;
  WriteBytes(dir / "a.BMP", EncodeBmp(Quadrants(9, 7), {}));
  WriteBytes(dir / "b.Png", EncodePng(Quadrants(11, 5), {}));
  WriteBytes(dir / "c.JPEG", JpegOf(Quadrants(13, 3)));
  struct Case { const char* name; TPictureKind kind; int w, h; };
  // The extensions' case is ignored, and the kind is set both on the picture and on Related. The
  // top-left pixel is red, quadrant 0, in each kind.
  for (const Case& c : {Case{"a.BMP", pkBmp, 9, 7}, Case{"b.Png", pkPng, 11, 5}, Case{"c.JPEG", pkJpeg, 13, 3}}) {
    TMyJpegImageEx picture(dir / c.name);
    picture.Load();
    EXPECT_EQ(picture.SourceKind, c.kind) << c.name;
    EXPECT_EQ(picture.Related.Kind, c.kind) << c.name;
    EXPECT_EQ(picture.PictureWidth, c.w) << c.name;
    EXPECT_EQ(picture.PictureHeight, c.h) << c.name;
    EXPECT_EQ(QuadrantAt(*picture.Original, 0, 0), 0) << c.name;
  }
}

TEST(LoadPictures, WrongNamesAndMissingFilesGiveClearErrors) {
  TempDir dir;
  WriteBytes(dir / "png-named.jpg", EncodePng(Quadrants(8, 8), {}));
  WriteBytes(dir / "bild.tif", JpegOf(Quadrants(8, 8)));
  // The content must match the name. PNG bytes named .jpg, JPEG bytes named .tif, and a missing
  // file all throw, and Original stays empty.
  for (const char* name : {"png-named.jpg", "bild.tif", "fehlt.jpg"}) {
    TMyJpegImageEx picture(dir / name);
    EXPECT_THROW(picture.Load(), PictureError) << name;
    EXPECT_FALSE(picture.Original.has_value()) << name;
  }
}

TEST(LoadPictures, FoldersFifosAndOversizedJpegsSayWhatTheyAre) {
  TempDir dir;
  fs::create_directory(dir / "ordner.jpg");
  // Creates a named pipe with a picture's name, which the loader must refuse as not being an
  // ordinary file.
  ASSERT_EQ(::mkfifo((dir / "rohr.jpg").c_str(), 0600), 0);
  const std::pair<const char*, const char*> cases[] = {
      {"ordner.jpg", "Ordner"}, {"rohr.jpg", "keine gewöhnliche Datei"}, {"fehlt.jpg", "nicht gefunden"}};
  for (const auto& [name, says] : cases) {
    TMyJpegImageEx picture(dir / name);
    try {
      picture.Load();
      ADD_FAILURE() << name;
    } catch (const PictureError& e) {
      EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << e.what();
    }
  }
  try {
    // A width of 65501 pixels is refused by the encoder with a message about the JPEG format.
    EncodeJpeg(Bitmap(65501, 1), {});
    ADD_FAILURE() << "encoded";
  } catch (const PictureError& e) {
    EXPECT_NE(std::string(e.what()).find("zu groß für das JPEG-Format"), std::string::npos) << e.what();
  }
}

TEST(LoadPictures, SameFileOnlyWhileUnchanged) {
  TempDir dir;
  WriteBytes(dir / "a.jpg", JpegOf(Quadrants(8, 8)));
  TMyJpegImageEx picture(dir / "a.jpg");
  picture.LoadJpeg();
  EXPECT_TRUE(picture.IsSameFile(dir / "a.jpg"));
  // On this case-sensitive file system, "A.JPG" is another path and not the same file.
  EXPECT_FALSE(picture.IsSameFile(dir / "A.JPG"));  // another file on this file system
  // Moving the modification time by 5 seconds makes the same path count as another file.
  fs::last_write_time(dir / "a.jpg", fs::last_write_time(dir / "a.jpg") + std::chrono::seconds(5));
  EXPECT_FALSE(picture.IsSameFile(dir / "a.jpg"));
}

TEST(LoadPictures, ReleasedOriginalIsReadAgainAndReducedCopyHasItsSize) {
  TempDir dir;
  WriteBytes(dir / "a.png", EncodePng(Quadrants(100, 60), {}));
  TMyJpegImageEx picture(dir / "a.png");
  picture.LoadPng();
  // After the release, MakeReduced reads the file again for the reduction but does not keep it.
  // Factor 4 gives 100 / 4 = 25 by 60 / 4 = 15.
  picture.ReleaseOriginal();
  picture.MakeReduced(4.0f);
  EXPECT_FALSE(picture.Original.has_value());  // a temporary re-read is not kept
  ASSERT_TRUE(picture.Reduced.has_value());
  EXPECT_EQ(picture.Reduced->Width(), 25);
  EXPECT_EQ(picture.Reduced->Height(), 15);
  EXPECT_EQ(picture.GetOriginal().Width(), 100);
  // TakeOriginal hands the pixels over and leaves Original empty.
  const Bitmap taken = picture.TakeOriginal();
  EXPECT_EQ(taken.Height(), 60);
  EXPECT_FALSE(picture.Original.has_value());
}

TEST(LargePicture, ThresholdIs52428800Pixels) {
  // 8000 x 6600 = 52800000 lies above the threshold, while 7240 x 7240 = 52417600 lies below it.
  EXPECT_TRUE(IsLargePicture(8000, 6600));
  EXPECT_FALSE(IsLargePicture(7240, 7240));
}

TEST(PictureKinds, TableAndNameOperations) {
  // The kind comes from the extension with its case ignored; an unknown or empty extension gives
  // pkNone.
  EXPECT_EQ(PictureKindOf("a.JPG"), pkJpeg);
  EXPECT_EQ(PictureKindOf("a.jpeg"), pkJpeg);
  EXPECT_EQ(PictureKindOf("a.bmp"), pkBmp);
  EXPECT_EQ(PictureKindOf("a.PNG"), pkPng);
  EXPECT_EQ(PictureKindOf("a.tif"), pkNone);
  EXPECT_EQ(PictureKindOf(""), pkNone);
  EXPECT_TRUE(IsFilterFile("x.KVF"));
  EXPECT_FALSE(IsPictureFile("x.kvf"));
  EXPECT_EQ(ExtensionOfKind(pkBmp), ".bmp");
  EXPECT_EQ(ExtensionOfKind(pkNone), "");
  // A ".jpeg" name still gets the "*.jpg" save filter.
  EXPECT_EQ(SaveFilterOf("a.jpeg"), "JPEG (*.jpg)|*.jpg");
  EXPECT_EQ(SaveFilterOf("a.png"), "PNG (*.png)|*.png");
}

TEST(ExifReportTest, FieldsFromACameraFile) {
  // Trailing blanks of the model are cut. Fractions are shown with a decimal comma: 58/10 is "5,8"
  // and -2/3 is "-0,7". 10/2500 is shown as "1/250".
  auto md = ExifWith({{"Exif.Image.Model", "Canon EOS 5D   "},
                      {"Exif.Photo.FocalLength", "58/10"},
                      {"Exif.Photo.FocalLengthIn35mmFilm", "35"},
                      {"Exif.Photo.DigitalZoomRatio", "3/2"},
                      {"Exif.Photo.FNumber", "28/10"},
                      {"Exif.Photo.ExposureTime", "10/2500"},
                      {"Exif.Photo.ISOSpeedRatings", "200"},
                      {"Exif.Photo.ExposureBiasValue", "-2/3"},
                      {"Exif.Photo.Flash", "89"},  // fired, auto mode, red-eye
                      {"Exif.Photo.MeteringMode", "5"},
                      {"Exif.Photo.LightSource", "0"},
                      {"Exif.Photo.WhiteBalance", "1"},
                      {"Exif.Photo.DateTimeOriginal", "2021:03:07 14:05:09"}});
  const TExifReport r = BuildExifReport(md.exif);
  EXPECT_EQ(r.CameraModel, "Canon EOS 5D");
  EXPECT_EQ(r.FocalLengthText, "f=5,8mm");
  EXPECT_EQ(r.FocalLength35Text, "(KB: 35mm)");
  EXPECT_EQ(r.DigitalZoomText, " x1,5");
  EXPECT_EQ(r.ApertureText, "F/2,8");
  EXPECT_EQ(r.ExposureText, "1/250 sec");
  EXPECT_EQ(r.IsoText, "ISO 200");
  EXPECT_EQ(r.ExposureBiasText, "Korr: -0,7");
  EXPECT_EQ(r.FlashText, " Blitz: ja, Auto, r.Augenred.");
  EXPECT_EQ(r.MeteringModeText, " Mehrfeld");
  EXPECT_EQ(r.WhiteBalanceText, " WA: manuell");
  EXPECT_EQ(r.DateText, "07. März 2021  14:05");
  // DateTaken is a count of days plus the time of day as a fraction: 14:05:09 is 50709 of 86400
  // seconds.
  EXPECT_NEAR(r.DateTaken, 44262 + (14 * 3600 + 5 * 60 + 9) / 86400.0, 1e-9);
  EXPECT_EQ(r.CropSource, 1);
  EXPECT_EQ(r.FocalLengthValue, "5,8");
  // The 35 mm value uses the zoom 3/2 = 1.5.
  EXPECT_EQ(r.FocalLength35Value, "53");  // 35 x 1.5 = 52.5, halves to even
  EXPECT_EQ(r.CorrectionFactorText, "9,05");
}

TEST(ExifReportTest, EmptyBlockKeepsInitialValues) {
  // With an empty EXIF block, the focal lengths stay at "50", the factor at "1,000", the crop
  // source at 0, and the date text stays empty.
  const TExifReport r = BuildExifReport(Exiv2::ExifData{});
  EXPECT_EQ(r.CropSource, 0);
  EXPECT_EQ(r.FocalLengthValue, "50");
  EXPECT_EQ(r.FocalLength35Value, "50");
  EXPECT_EQ(r.CorrectionFactorText, "1,000");
  EXPECT_TRUE(r.DateText.empty());
}

TEST(ExifReportTest, ValueTablesAndExposureTexts) {
  EXPECT_EQ(LightSourceName(3), "Kunstlicht(Glühbirne)");
  EXPECT_EQ(LightSourceName(24), "ISO Studiokunstlicht(Glühbirne)");
  // Values missing from a table, such as light source 100 or metering mode 7, give an empty name.
  // Light source 255 has its own name.
  EXPECT_EQ(LightSourceName(100), "");
  EXPECT_EQ(LightSourceName(255), "andere Lichtquelle");
  EXPECT_EQ(MeteringModeName(7), "");
  EXPECT_EQ(FlashModeName(2), "unterdrückt");
  struct Case { const char* in; const char* out; };
  // "10/32" becomes "1/3,2", "2/1" becomes "2,0" and "30/1" becomes "30". "0/1" and "abc" are kept
  // as they are.
  for (const Case& c : {Case{"1/60", "1/60"}, Case{"10/32", "1/3,2"}, Case{"2/1", "2,0"}, Case{"30/1", "30"},
                        Case{"0/1", "0/1"}, Case{"abc", "abc"}, Case{"1/8 x", "1/8,0 x"}})
    EXPECT_EQ(FormatExposureTime(c.in), c.out) << c.in;
}

TEST(BackgroundReader, HandsOverThePictureWithItsReducedCopy) {
  TempDir dir;
  WriteBytes(dir / "next.jpg", JpegOf(Quadrants(400, 200)));
  std::atomic<int> completions{0};
  // The numbers 50 and 100 give a 100 by 50 reduced copy of the 400 by 200 picture. The callback
  // counts completions.
  TJpgOpenThread reader(dir / "next.jpg", 50, 100, [&](TJpgOpenThread&) { ++completions; });
  EXPECT_TRUE(reader.IsFor(dir / "next.jpg"));
  EXPECT_FALSE(reader.IsFor(dir / "other.jpg"));
  // TakeImage returns only after the reading has finished, when the callback has already run once.
  auto image = reader.TakeImage();
  EXPECT_EQ(completions, 1);
  EXPECT_TRUE(reader.ErrorText().empty());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->PictureWidth, 400);
  ASSERT_TRUE(image->Reduced.has_value());
  EXPECT_EQ(image->Reduced->Width(), 100);
  EXPECT_EQ(image->Reduced->Height(), 50);
  // Once the picture has been taken, the reader no longer stands for its file.
  EXPECT_FALSE(reader.IsFor(dir / "next.jpg"));  // the picture has been taken
}

TEST(BackgroundReader, DamagedFileGivesTheOpenErrorAndAnUnusablePicture) {
  TempDir dir;
  Bytes cut = JpegOf(Quadrants(64, 64));
  cut.resize(cut.size() / 2);
  WriteBytes(dir / "kaputt.jpg", cut);
  TJpgOpenThread reader(dir / "kaputt.jpg", 10, 10);
  reader.Wait();
  // rfind from position 0 checks that the text starts with this prefix; the file's name must
  // follow later in the text.
  EXPECT_EQ(reader.ErrorText().rfind("Fehler beim Öffnen: ", 0), 0u) << reader.ErrorText();
  EXPECT_NE(reader.ErrorText().find("kaputt.jpg"), std::string::npos);
  EXPECT_FALSE(reader.IsFor(dir / "kaputt.jpg"));
}

// A PNG or a missing file is not read by the background reader at all, and it leaves no error
// text.
TEST(BackgroundReader, MissingOrNonJpegFileIsNotRead) {
  TempDir dir;
  WriteBytes(dir / "a.png", EncodePng(Quadrants(8, 8), {}));
  for (const char* name : {"a.png", "fehlt.jpg"}) {
    TJpgOpenThread reader(dir / name, 10, 10);
    reader.Wait();
    EXPECT_FALSE(reader.IsFor(dir / name)) << name;
    EXPECT_TRUE(reader.ErrorText().empty()) << name;
  }
}

}  // namespace
}  // namespace kv
