// kelvano-cli info, render and probe on generated pictures and damaged files.
#include <gtest/gtest.h>

#include "../common/CliRun.h"
#include "../files/Fixtures.h"
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/FullResolution.h"
#include "engine/Sharpen.h"
#include "files/BmpCodec.h"
#include "files/CaptionInfo.h"
#include "files/FilterFile.h"
#include "files/JpegCodec.h"
#include "files/Metadata.h"
#include "files/PictureFile.h"
#include "files/PictureSaver.h"
#include "files/SaveParams.h"
#include "files/PngCodec.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

using Result = test::CliResult;
using test::Slurp;

class PictureCliTest : public ::testing::Test {
 protected:
  Result Run(const std::string& args) { return test::RunCli(dir_, args); }

  // Writes the bytes unchanged in binary mode and returns the path as a string, ready to join into
  // a command line.
  std::string Write(const std::string& name, const Bytes& bytes) {
    std::ofstream(dir_ / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return (dir_ / name).string();
  }
  std::string WriteText(const std::string& name, const std::string& text) {
    return Write(name, Bytes(text.begin(), text.end()));
  }

  // 60 x 40 stored sideways with orientation 6, with a camera model and a resolution.
  std::string CameraJpeg() {
    // Stored 40 wide and 60 high; orientation 6 tells a viewer to turn it a quarter, so its
    // upright size is 60 x 40.
    Bitmap b(40, 60);
    b.Fill(200, 120, 60);
    PictureMetadata md;
    md.exif["Exif.Image.Model"] = std::string("TK-1");
    md.exif["Exif.Image.Orientation"] = uint16_t{6};
    md.exif["Exif.Photo.FNumber"] = Exiv2::URational(4, 1);
    md.xmp["Xmp.dc.creator"] = std::string("Fotografin");
    JpegEncodeOptions options;
    // Becomes the "Auflösung: 300 x 300 dpi" line that info reports.
    options.xDensity = options.yDensity = 300;
    // The pixels are encoded first, and the metadata is then written into the encoded bytes.
    return Write("kamera.jpg", WriteJpegMetadata(EncodeJpeg(b, options), md));
  }

  test::TempDir tmp_;
  const fs::path& dir_ = tmp_.Path();
};

TEST_F(PictureCliTest, InfoReportsKindSizeResolutionOrientationAndExif) {
  const Result r = Run("info " + CameraJpeg());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Each expected line is searched for with its newline, so a line that only starts the same way
  // does not match; the aperture comes from FNumber 4/1 and is printed with a comma decimal.
  for (const char* line : {"Art: JPEG\n", "Größe: 60 x 40\n", "Auflösung: 300 x 300 dpi\n", "Orientierung: 6\n",
                           "ApertureText: F/4,0\n", "CameraModel: TK-1\n", "CropSource: 3\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "in\n" << r.out;
}

// The camera JPEG with two bytes of its EXIF block's TIFF header changed: the pixels are good.
Bytes WithDamagedExif(Bytes jpeg) {
  const std::string marker = "Exif";
  const auto at = std::search(jpeg.begin(), jpeg.end(), marker.begin(), marker.end());
  EXPECT_NE(at, jpeg.end());
  // With the byte-order mark replaced, the TIFF data inside the EXIF segment cannot be read, while
  // the JPEG segments around it stay intact.
  at[6] = 'X', at[7] = 'X';  // "II" or "MM" after "Exif\0\0"
  return jpeg;
}

TEST_F(PictureCliTest, DamagedMetadataKeepsAGoodPictureUsable) {
  const std::string raw = Slurp(CameraJpeg());
  const std::string in = Write("kaputt.jpg", WithDamagedExif(Bytes(raw.begin(), raw.end())));
  const Result info = Run("info " + in);
  ASSERT_EQ(info.exitCode, 0) << info.err;
  // With the metadata unreadable the orientation is unknown, so the size is reported as stored, 40
  // x 60, not turned.
  EXPECT_NE(info.out.find("Größe: 40 x 60\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Metadaten: nicht lesbar ("), std::string::npos) << info.out;
  const Result render = Run("render " + in + " -o " + (dir_ / "aus.jpg").string());
  ASSERT_EQ(render.exitCode, 0) << render.err;
  // The render still succeeds, but it warns on standard error and names both the metadata and the
  // file.
  EXPECT_NE(render.err.find("Metadaten"), std::string::npos) << render.err;
  EXPECT_NE(render.err.find("kaputt.jpg"), std::string::npos) << render.err;
  TMyJpegImageEx saved(dir_ / "aus.jpg");
  saved.Load();
  // The output keeps the stored width of 40 because no orientation could be applied, and its own
  // metadata reads back without a problem.
  EXPECT_EQ(saved.PictureWidth, 40);
  EXPECT_TRUE(saved.MetadataProblem.empty());
}

TEST_F(PictureCliTest, NoWarningAboutTheRuntimeFolderOnAHeadlessMachine) {
  const std::string in = CameraJpeg();
  const std::string kvf =
      WriteText("t.kvf", "[Settings]\nComplete=true\nLastTextChecked=true\nLastTextString=Hallo\n");
  // Runs the binary through std::system rather than RunCli, so that env -u can remove
  // XDG_RUNTIME_DIR for this process alone; the text setting makes the render draw text, and
  // standard error is sent to a file that must stay empty.
  const std::string command = "env -u XDG_RUNTIME_DIR " + std::string(KV_CLI_PATH) + " render " + in + " -o " +
                              (dir_ / "t.jpg").string() + " --kvf " + kvf + " 2>" + (dir_ / "err").string();
  // std::system returns a wait status, so WEXITSTATUS extracts the program's exit code from it.
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 0);
  EXPECT_EQ(Slurp(dir_ / "err"), "");
  EXPECT_TRUE(fs::exists(dir_ / "t.jpg"));
}

TEST_F(PictureCliTest, RenderSavesUprightWithTheSourcesMetadata) {
  const std::string in = CameraJpeg();
  const auto kvf = WriteText("bild.kvf", "[Settings]\nLastMids=100\n");
  const Result r = Run("render " + in + " -o " + (dir_ / "out.jpg").string() + " --kvf " + kvf + " --quality 90");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Result info = Run("info " + (dir_ / "out.jpg").string());
  // The render turns the pixels upright, to 60 x 40, and resets the orientation tag to 1 so that
  // viewers do not turn the picture a second time.
  EXPECT_NE(info.out.find("Größe: 60 x 40\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Orientierung: 1\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("CameraModel: TK-1\n"), std::string::npos) << info.out;
  std::ifstream file(dir_ / "out.jpg", std::ios::binary);
  // The creator is checked in the raw bytes of the output, through the XMP reader, so the test
  // sees that the source's XMP was copied.
  const Bytes saved((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(ReadJpegMetadata(saved).xmp["Xmp.dc.creator"].toString(), "Fotografin");
}

// The save as it is made one step after the other: the whole picture loaded, then the engine's
// order on it, then the encoder, in this process.
void SaveOneAfterTheOther(const fs::path& input, const std::string& kvf, const fs::path& output) {
  TMyJpegImageEx picture(input);
  // Load decodes the whole picture before any step runs; this order is the reference that the
  // streaming render in the command-line tool has to match.
  picture.Load();
  const TSaveParams params;
  SaveJob job;
  job.FileName = output;
  job.Picture = picture.TakeOriginal();
  job.Related = picture.Related;
  job.Metadata = picture.Metadata;
  job.IccProfile = picture.IccProfile;
  job.Report = picture.BuildExifReport();
  // Uses the default save parameters, the source's kind and whether it has any metadata, the same
  // inputs the tool has when no option overrides them.
  job.MetadataMode = MetadataModeFor(params.SaveExif, picture.SourceKind, !picture.Metadata.Empty());
  job.Quality = 90;
  TProcess engine;
  SaveSteps steps;
  // An empty kvf means no filter file, so steps.Render stays unset and the picture goes through
  // the save path unchanged.
  if (!kvf.empty()) {
    engine.LoadFromFilterSet(ReadFilterFile(kvf).Set);
    engine.ResetCaches();
    // The filter set is loaded first, the caches are cleared, then the centre and the histograms
    // are set from the whole picture; the render step that follows starts its order at
    // kStageHistograms.
    engine.SetCentre(job.Picture.Width(), job.Picture.Height(), 0, true);
    engine.CountHistograms(job.Picture, true);
    // The lambda holds engine by reference; this works because engine lives until this function
    // returns, after SavePicture has finished.
    steps.Render = [&](Bitmap& b, const TExifReport& report, const std::atomic<bool>& terminated, RowGate*) {
      return RunFullResolutionOrder(engine, b, PictureInfoFromReport(report, input.string()), kStageHistograms,
                                    terminated);
    };
  }
  steps.Sharpen = [](Bitmap& b, double strength, double radius, int threshold) {
    SharpenPicture(b, static_cast<float>(strength), static_cast<float>(radius), threshold);
  };
  // The termination flag is false and nothing sets it, so the save runs to its end.
  const SaveResult r = SavePicture(std::move(job), steps, std::atomic<bool>{false});
  ASSERT_TRUE(r.Succeeded) << r.ErrorText;
}

// An upright JPEG is decoded while the engine and the encoder work on the rows that have arrived;
// the file is the one of doing it one step after the other, metadata and colour profile included,
// whether the filters work on rows as they come, need the whole picture first, or at the end.
TEST_F(PictureCliTest, RenderWhileDecodingGivesTheFileOfTheStepByStepOrder) {
  // 7 MB, so that the rows the encoder and the thumbnail took go back in whole blocks of 2 MB
  // while the decoder writes the rest.
  Bitmap scene(700, 3300);
  // Red forms a checkerboard of 9 x 13 cells that alternates between 210 and 60, green rises from
  // 30 to 229 down the height (30 + 3299 x 200 / 3300 = 229), and blue follows a diagonal ramp
  // modulo 230, so a row or column out of place changes the bytes.
  for (int y = 0; y < scene.Height(); ++y)
    for (int x = 0; x < scene.Width(); ++x)
      scene.SetPixel(x, y, static_cast<uint8_t>((x / 9 + y / 13) % 2 ? 210 : 60), static_cast<uint8_t>(30 + y * 200 / 3300),
                     static_cast<uint8_t>((x * 5 + y * 3) % 230));
  PictureMetadata md;
  md.exif["Exif.Image.Model"] = std::string("TK-1");
  md.exif["Exif.Image.Orientation"] = uint16_t{1};
  md.exif["Exif.Photo.DateTimeOriginal"] = std::string("2021:06:01 10:00:00");
  md.xmp["Xmp.dc.creator"] = std::string("Fotografin");
  JpegEncodeOptions options;
  options.quality = 92;
  // The smallest profile a reader accepts: its size, the signature "acsp", no tags.
  Bytes icc(132, 0);
  // The ICC header keeps its size big-endian in bytes 0 to 3, so a size of 132 fits in byte 3
  // alone.
  icc[3] = 132;
  std::copy_n("acsp", 4, icc.begin() + 36);
  options.iccProfile = icc;
  const std::string in = Write("aufrecht.jpg", WriteJpegMetadata(EncodeJpeg(scene, options), md));
  struct Case { const char* name; const char* settings; };  // no settings: no filter file
  const Case cases[] = {
      {"no filter file", nullptr},
      {"typical", "LastAperture=8\nLastGradation=45\nLastRed=10\nLastBlue=-10\nLastMids=118\nLastSaturation=20\n"
                  "LastSaturationMode=1\n"},
      {"sharpening and grain", "LastAperture=5\nLastSharpStrength=10\nLastSharpRadius=10\nLastNoiseStrength=30\n"
                               "LastNoiseRad=18\n"},
      {"masks and clarity", "LastFillLight=60\nLastFillLevel=40\nLastClarityStrength=60\n"},
      {"contrast adjustment", "LastContAdjustment=60\nLastMids=110\n"},
      {"aberration", "LastCARed=4\nLastCABlue=-3\n"},
      {"smoothing", "LastSmoothStrength=30\nLastSmoothLimit=20\n"},
  };
  for (const Case& c : cases) {
    // Every case reuses the names satz.kvf, zugleich.jpg and nacheinander.jpg, so each run
    // overwrites the files of the case before it.
    const std::string kvf = c.settings ? WriteText("satz.kvf", std::string("[Settings]\n") + c.settings) : "";
    const fs::path out = dir_ / "zugleich.jpg", reference = dir_ / "nacheinander.jpg";
    const Result r = Run("render " + in + " -o " + out.string() + (kvf.empty() ? "" : " --kvf " + kvf) + " --quality 90");
    ASSERT_EQ(r.exitCode, 0) << c.name << ": " << r.err;
    SaveOneAfterTheOther(in, kvf, reference);
    const std::string made = Slurp(out), expected = Slurp(reference);
    // The check is byte for byte; on a mismatch it reports the first differing offset and the
    // sizes, and decodes both files to tell a pixel difference from a difference only in the
    // encoded data or metadata.
    if (made == expected) continue;
    const auto [a, b] = std::mismatch(made.begin(), made.end(), expected.begin(), expected.end());
    ADD_FAILURE() << c.name << ": the files differ from byte " << (a - made.begin()) << " on (sizes " << made.size()
                  << " and " << expected.size() << "); the pixels are "
                  << (DecodeJpeg(Bytes(made.begin(), made.end())).picture ==
                              DecodeJpeg(Bytes(expected.begin(), expected.end())).picture
                          ? "the same"
                          : "different");
  }
}

TEST_F(PictureCliTest, RenderWritesPngBmpAndGreyscale) {
  const std::string in = CameraJpeg();
  // The orange (200, 120, 60) has the luma 0.299 x 200 + 0.587 x 120 + 0.114 x 60 = 137.
  struct Format {
    const char* name;
    // The output's extension chooses the format, so each file is read back with the decoder for
    // that format.
    Bitmap (*decode)(const Bytes&);
  };
  const Format formats[] = {
      {"a.png", [](const Bytes& b) { return DecodePng(b).picture; }},
      {"b.bmp", [](const Bytes& b) { return DecodeBmp(b).picture; }},
      {"c.jpg", [](const Bytes& b) { return DecodeJpeg(b).picture; }},
  };
  for (const Format& f : formats) {
    SCOPED_TRACE(f.name);
    const Result r = Run("render " + in + " -o " + (dir_ / f.name).string() + " --greyscale");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string bytes = Slurp(dir_ / f.name);
    const Bitmap out = f.decode(Bytes(bytes.begin(), bytes.end()));
    ASSERT_EQ(out.Width(), 60);
    ASSERT_EQ(out.Height(), 40);
    // Two corners and the centre must be grey (r = g = b) and within 3 of the luma 137, which
    // leaves room for JPEG loss.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{30, 20}, std::pair{59, 39}}) {
      const auto p = out.Pixel(x, y);
      EXPECT_EQ(p.r, p.g);
      EXPECT_EQ(p.g, p.b);
      EXPECT_NEAR(p.g, 137, 3);
    }
  }
}

TEST_F(PictureCliTest, BadInputGivesOneLineExitOneAndNoOutput) {
  Bytes jpeg = EncodeJpeg([] { Bitmap b(64, 64); b.Fill(9, 9, 9); return b; }(), {});
  const std::string cut = Write("cut.jpg", Bytes(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2)));
  // Cut where the encoder has already written rows of it.
  Bytes large = EncodeJpeg([] { Bitmap b(300, 900); b.Fill(90, 140, 40); return b; }(), {});
  // Cut at 60 % of a 300 x 900 picture, so decoding has delivered rows, and the filters of
  // typisch.kvf have run on them, before the data ends.
  const std::string cutLarge = Write("cut-large.jpg", Bytes(large.begin(), large.begin() + static_cast<long>(large.size() * 6 / 10)));
  const auto typical = WriteText("typisch.kvf", "[Settings]\nLastAperture=8\nLastMids=118\n");
  const std::string empty = Write("leer.jpg", {});
  const std::string pngNamedJpeg = Write("png.jpg", EncodePng([] { Bitmap b(4, 4); return b; }(), {}));
  const std::string text = WriteText("text.png", "kein Bild");
  const std::string good = CameraJpeg();
  // The gradient change names preset 2, and the file has no presets, so the render is refused.
  const auto geometry = WriteText("geo.kvf", "[Settings]\nLastMids=100\n[FormChanges]\nFormChangesCount=1\n"
                                             "[FormChange0]\nChangeType=12\nNr=2\n");
  const auto badValue = WriteText("bad.kvf", "[Settings]\nLastMids=viel\n");
  const std::string out = (dir_ / "out.jpg").string();
  struct Case { std::string args; const char* expectInError; };
  // Beyond damaged inputs, the cases include a gradient with no preset behind it, a value that is
  // not a number, an output that would overwrite the input and an output in a folder that does not
  // exist.
  const Case cases[] = {
      {"render " + cut + " -o " + out, "unvollständig"},
      {"render " + cutLarge + " -o " + out + " --kvf " + typical, "unvollständig"},
      {"render " + empty + " -o " + out, "leer"},
      {"render " + pngNamedJpeg + " -o " + out, "JPEG"},
      {"render " + text + " -o " + out, "PNG"},
      {"render " + (dir_ / "fehlt.jpg").string() + " -o " + out, "nicht gefunden"},
      {"render " + good + " -o " + out + " --kvf " + geometry, "Bildänderung \"Verlauf\" verweist auf das Preset 2"},
      {"render " + good + " -o " + out + " --kvf " + badValue, "viel"},
      {"render " + good + " -o " + good, "Original"},
      {"render " + good + " -o " + (dir_ / "fehlt" / "x.jpg").string(), "Fehler beim Speichern"},
      {"info " + cut, "unvollständig"},
      {"probe " + good + " 60 0", "außerhalb"},
  };
  for (const auto& c : cases) {
    const Result r = Run(c.args);
    EXPECT_EQ(r.exitCode, 1) << c.args;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(c.expectInError), std::string::npos) << r.err;
    // After any failure no output file may remain, not even a partial one.
    EXPECT_FALSE(fs::exists(out)) << c.args;
  }
  // Checked after the case that named the input as the output, so it shows that the input was left
  // unchanged.
  EXPECT_EQ(Run("info " + good).exitCode, 0) << "the original is untouched";
}

TEST_F(PictureCliTest, WrongUseExitsWithTwo) {
  // x.jpg does not exist, yet every case exits with 2 rather than 1, so these arguments are
  // rejected before any file is opened.
  for (const char* args : {"render", "render x.jpg", "render x.jpg -o y.gif", "render x.jpg -o y.jpg --quality 5",
                           "render x.jpg -o y.png --web", "probe x.jpg 1", "info"})
    EXPECT_EQ(Run(args).exitCode, 2) << args;
}

TEST_F(PictureCliTest, ProbePrintsThreeValues) {
  // The coordinates are in the upright 60 x 40 picture, and the three numbers come out separated
  // by whitespace.
  const Result r = Run("probe " + CameraJpeg() + " 30 20 --stage 0");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  double red = 0, green = 0, blue = 0;
  std::istringstream(r.out) >> red >> green >> blue;
  EXPECT_NEAR(red, 200, 3);
  EXPECT_NEAR(green, 120, 3);
  EXPECT_NEAR(blue, 60, 3);
}

}  // namespace
}  // namespace kv
