// kelvano-cli info, render and probe: a picture through the loader, the engine and the saver.
#include <QGuiApplication>
#include <charconv>
#include <iostream>
#include <memory>
#include <optional>

#include "base/IniFile.h"
#include "cli/Command.h"
#include "engine/FullResolution.h"
#include "engine/Process.h"
#include "files/FilterFile.h"
#include "files/JpegCodec.h"
#include "files/CaptionInfo.h"
#include "files/PictureError.h"
#include "files/PictureFile.h"
#include "files/PictureSaver.h"
#include "filter/FilterText.h"

namespace kv::cli {
namespace {


TMyJpegImageEx LoadPicture(const std::string& path) {
  TMyJpegImageEx picture(path);
  try {
    picture.Load();
  } catch (const std::bad_alloc&) {
    throw CommandError("Fehler beim Öffnen: Nicht genug Speicher für diese Aktion " + path);
  } catch (const std::exception& e) {
    throw CommandError("Fehler beim Öffnen: " + std::string(e.what()) + " " + path);
  }
  return picture;
}

// The filter file's set and change list. A change list with sections that had to be skipped
// would give a wrong picture, so it is refused rather than half applied.
FilterFileContent LoadFilterFile(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) throw CommandError("Filterdatei nicht gefunden: " + path);
  FilterFileContent content;
  try {
    content = ReadFilterFile(path);
  } catch (const std::exception& e) {
    throw CommandError(e.what());
  }
  if (!content.Notes.empty()) throw CommandError(content.Notes.front() + " Filterdatei: " + path);
  return content;
}

// The full-resolution calling order starts with the file's change list, replayed on the
// original picture; the engine's optical centre follows the geometry. Returns the dpi of the
// last resize, 0 without one.
int ReplayChanges(FilterFileContent& content, Bitmap& picture, TProcess& engine, const std::string& path) {
  TFormChangeList& changes = content.Changes;
  if (changes.Empty()) return 0;
  if (!changes.FitsPicture(picture.Width(), picture.Height()))
    throw CommandError("Die Bildänderungen der Filterdatei passen wegen des Beschnitts nicht zu diesem Bild (" +
                       std::to_string(picture.Width()) + " x " + std::to_string(picture.Height()) + ", erstellt für " +
                       std::to_string(changes.RelatedWidth) + " x " + std::to_string(changes.RelatedHeight) + "): " + path);
  int dpi = 0;
  try {
    dpi = changes.Apply(picture, engine, TPictureInfo{}, false, false, content.Set);
  } catch (const std::bad_alloc&) {
    throw CommandError("Nicht genug Speicher für die Bildänderungen der Filterdatei " + path);
  } catch (const std::exception& e) {
    throw CommandError(std::string(e.what()) + " Filterdatei: " + path);
  }
  engine.ResetCaches();
  engine.CountHistograms(picture, true);
  return dpi;
}

// Rows the decoder of a save without an engine writes ahead of the encoder.
constexpr int kDecodeAhead = 256;

// The render step of a streamed save: the engine (none for a save without a filter file) works
// on the rows of `file` as they are decoded into `picture`. A decoder failure is kept in `failure`
// for the caller to report as a failure to open; the step then returns false. Where the rows go
// on as they come, the decoder stays a window of rows ahead of the save's readers, which give
// back the rows they have read: the picture then never needs fresh memory for all of its rows.
bool RenderWhileDecoding(const Bytes& file, Bitmap& picture, TProcess* engine, const TPictureInfo& info, int stage,
                         const std::atomic<bool>& terminated, RowGate* finished, std::exception_ptr& failure) {
  const bool finishing = true;
  if (!engine || !finished || !ProcessesRowsAsTheyArrive(*engine, stage, finishing)) {
    // Without an engine the decoded rows are the finished ones; an engine that needs the whole
    // picture first waits for all of them anyway.
    try {
      RowGate unused;
      if (finished && !engine) DecodeJpeg(file, picture, *finished, RowWindow{finished, kDecodeAhead});
      else DecodeJpeg(file, picture, unused);
    } catch (...) {
      failure = std::current_exception();
      return false;
    }
    if (!engine) return true;
    engine->CountHistograms(picture, true);
    return RunFullResolutionOrder(*engine, picture, info, stage, terminated, finishing, finished);
  }
  auto decode = [&](RowGate& arriving, const RowWindow& window, const std::atomic<bool>&) {
    try {
      DecodeJpeg(file, picture, arriving, window);
    } catch (...) {
      failure = std::current_exception();
    }
  };
  const bool rendered =
      RunFullResolutionOrderWhileWriting(*engine, picture, info, stage, terminated, finishing, *finished, decode);
  return rendered && !failure;
}

// The filter set and the optical centre of a width x height picture, as the pipeline needs them
// before any pixel is known.
void LoadEngine(TProcess& engine, const TFilterSet& set, int width, int height) {
  engine.LoadFromFilterSet(set);
  engine.ResetCaches();
  engine.SetCentre(width, height, 0, true);
}

void PrepareEngine(TProcess& engine, const TFilterSet& set, const Bitmap& picture) {
  LoadEngine(engine, set, picture.Width(), picture.Height());
  engine.CountHistograms(picture, true);
}

// Captions need the platform's fonts, which come with a QGuiApplication; without a display the
// offscreen platform serves.
class GuiForCaptions {
 public:
  GuiForCaptions() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // On a machine without a session Qt complains about the missing runtime folder, which this
    // program never uses; that line would only stand beside our own messages.
    previous_ = qInstallMessageHandler(&GuiForCaptions::Filter);
    app_ = std::make_unique<QGuiApplication>(argc_, argv_);
  }

 private:
  static void Filter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("XDG_RUNTIME_DIR")) || message.contains(QLatin1String("runtime directory")))
      return;
    if (previous_) previous_(type, context, message);
    else qt_message_output(type, context, message);
  }
  static inline QtMessageHandler previous_ = nullptr;

  int argc_ = 1;
  char name_[12] = "kelvano-cli";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QGuiApplication> app_;
};

// Text changes of the list are drawn with the platform's fonts too.
bool HasTextChange(const TFormChangeList& list) {
  for (int i = 0; i < list.Count(); ++i)
    if (list.TypeAt(i) == fcText) return true;
  return false;
}

struct RenderOptions {
  std::string input, output, kvf;
  int stage = kStageHistograms;
  int quality = -1;
  bool web = false, greyscale = false;
  int maxKB = 0;
};

RenderOptions ParseRender(const std::vector<std::string>& args) {
  RenderOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-o" || a == "--output") o.output = OptionValue(args, i);
    else if (a == "--kvf") o.kvf = OptionValue(args, i);
    else if (a == "--stage") o.stage = ParseIntOption(OptionValue(args, i), "--stage", 0, 10);
    else if (a == "--quality") o.quality = ParseIntOption(OptionValue(args, i), "--quality", 30, 100);
    else if (a == "--max-kb") o.maxKB = ParseIntOption(OptionValue(args, i), "--max-kb", 30, 100000);
    else if (a == "--web") o.web = true;
    else if (a == "--greyscale") o.greyscale = true;
    else if (a.starts_with("-")) throw UsageError("unbekannte Option " + a);
    else if (o.input.empty()) o.input = a;
    else throw UsageError("mehr als ein Eingabebild angegeben");
  }
  if (o.input.empty()) throw UsageError("kein Eingabebild angegeben");
  if (o.output.empty()) throw UsageError("keine Ausgabedatei angegeben (-o)");
  if (o.maxKB && !o.web) throw UsageError("--max-kb gilt nur mit --web");
  if (PictureKindOf(o.output) == pkNone) throw UsageError("Ausgabedatei braucht die Endung .jpg, .jpeg, .bmp oder .png");
  if (o.web && PictureKindOf(o.output) != pkJpeg) throw UsageError("--web speichert nur JPEG");
  return o;
}

void PrintLine(const char* name, const std::string& value) { std::cout << name << ": " << value << "\n"; }

}  // namespace

int RunInfo(const std::vector<std::string>& args) {
  if (args.size() != 1 || args[0].starts_with("-")) throw UsageError("genau ein Bild angeben");
  TMyJpegImageEx picture = LoadPicture(args[0]);
  const TExifReport r = picture.BuildExifReport();
  PrintLine("Datei", args[0]);
  PrintLine("Art", KindName(picture.SourceKind));
  PrintLine("Größe", std::to_string(picture.PictureWidth) + " x " + std::to_string(picture.PictureHeight));
  PrintLine("Auflösung", std::to_string(picture.Related.DpiX()) + " x " + std::to_string(picture.Related.DpiY()) + " dpi");
  PrintLine("Orientierung", picture.StoredOrientation ? std::to_string(picture.StoredOrientation) : "keine");
  PrintLine("Metadaten", !picture.MetadataProblem.empty() ? "nicht lesbar (" + picture.MetadataProblem + ")"
                         : picture.Metadata.Empty()        ? "nein"
                                                           : "ja");
  const std::pair<const char*, const std::string*> fields[] = {
      {"FocalLengthText", &r.FocalLengthText}, {"FocalLength35Text", &r.FocalLength35Text},
      {"DigitalZoomText", &r.DigitalZoomText}, {"ApertureText", &r.ApertureText},
      {"ExposureText", &r.ExposureText}, {"IsoText", &r.IsoText},
      {"ExposureBiasText", &r.ExposureBiasText}, {"CameraModel", &r.CameraModel},
      {"FlashText", &r.FlashText}, {"MeteringModeText", &r.MeteringModeText},
      {"WhiteBalanceText", &r.WhiteBalanceText}, {"DateText", &r.DateText},
      {"FocalLengthValue", &r.FocalLengthValue}, {"FocalLength35Value", &r.FocalLength35Value},
      {"CropFactorText", &r.CropFactorText}, {"CorrectionFactorText", &r.CorrectionFactorText}};
  for (const auto& [name, value] : fields) PrintLine(name, *value);
  PrintLine("CropSource", std::to_string(r.CropSource));
  return 0;
}

int RunRender(const std::vector<std::string>& args) {
  const RenderOptions o = ParseRender(args);
  std::error_code ec;
  if (std::filesystem::equivalent(o.input, o.output, ec))
    throw CommandError("Das Original wird nicht überschrieben: " + o.output);
  FilterFileContent filterFile;
  if (!o.kvf.empty()) filterFile = LoadFilterFile(o.kvf);
  const TFilterSet& set = filterFile.Set;
  // Without changes of geometry an upright JPEG is decoded while the engine and the encoder work
  // on the rows that have arrived.
  TMyJpegImageEx picture(o.input);
  std::optional<Bytes> streamed;
  if (filterFile.Changes.Count() == 0) streamed = picture.LoadUprightJpegWithoutPixels();
  if (!streamed) picture = LoadPicture(o.input);
  if (!picture.MetadataProblem.empty())
    std::cerr << "Hinweis: Die Metadaten von " << o.input << " sind beschädigt und werden nicht übernommen ("
              << picture.MetadataProblem << ")\n";
  const TSaveParams params;

  SaveJob job;
  job.FileName = o.output;
  if (!streamed) job.Picture = picture.TakeOriginal();
  job.Related = picture.Related;
  job.Metadata = picture.Metadata;
  job.IccProfile = picture.IccProfile;
  job.Report = picture.BuildExifReport();
  job.Greyscale = o.greyscale;
  job.MetadataMode = MetadataModeFor(o.web ? params.SaveExifWeb : params.SaveExif, picture.SourceKind,
                                     !picture.Metadata.Empty());
  job.Quality = o.quality > 0 ? o.quality : o.web ? params.JPEGCompressionWeb : params.JPEGCompression;
  job.SearchSize = o.maxKB > 0;
  job.JPEGWebMaxKB = o.maxKB;
  job.Sharpening = WebSharpenRow(params.WebMaxSharpenIndex);
  job.PNGCompressionLevel = params.PNGCompressionLevel;

  TProcess engine;
  SaveSteps steps;
  std::unique_ptr<GuiForCaptions> gui;
  std::exception_ptr decodeFailure;
  if (!o.kvf.empty() && (set.TextChecked || HasTextChange(filterFile.Changes))) gui = std::make_unique<GuiForCaptions>();
  if (streamed) {
    if (!o.kvf.empty()) LoadEngine(engine, set, picture.PictureWidth, picture.PictureHeight);
    steps.Render = [&](Bitmap& b, const TExifReport& report, const std::atomic<bool>& terminated, RowGate* finished) {
      return RenderWhileDecoding(*streamed, b, o.kvf.empty() ? nullptr : &engine, PictureInfoFromReport(report, o.input),
                                 o.stage, terminated, finished, decodeFailure);
    };
  } else if (!o.kvf.empty()) {
    PrepareEngine(engine, set, job.Picture);
    const double noiseScale = filterFile.Changes.CropMagnification(job.Picture.Width(), job.Picture.Height());
    if (const int dpi = ReplayChanges(filterFile, job.Picture, engine, o.kvf); dpi > 0) job.Related.SetDpi(dpi, dpi);
    steps.Render = [&, noiseScale](Bitmap& b, const TExifReport& report, const std::atomic<bool>& terminated,
                                   RowGate* finished) {
      engine.Params().NoiseScale = noiseScale;  // grain keeps its size relative to the uncut scene
      return RunFullResolutionOrder(engine, b, PictureInfoFromReport(report, o.input), o.stage, terminated, true,
                                    finished);
    };
  }
  steps.Sharpen = [&](Bitmap& b, double strength, double radius, int threshold) {
    TProcess sharpener;
    sharpener.Params().SharpStrength = static_cast<float>(strength);
    sharpener.Params().SharpRadius = static_cast<float>(radius);
    sharpener.Params().SharpThreshold = threshold;
    sharpener.Sharpen(b);
  };
  const std::atomic<bool> running{false};
  const SaveResult result = SavePicture(std::move(job), steps, running);
  if (decodeFailure) {
    try {
      std::rethrow_exception(decodeFailure);
    } catch (const std::bad_alloc&) {
      throw CommandError("Fehler beim Öffnen: Nicht genug Speicher für diese Aktion " + o.input);
    } catch (const std::exception& e) {
      throw CommandError("Fehler beim Öffnen: " + std::string(e.what()) + " " + o.input);
    }
  }
  if (!result.Succeeded) throw CommandError(result.ErrorText);
  if (!result.ResultText.empty()) std::cout << result.ResultText << "\n";
  return 0;
}

int RunProbe(const std::vector<std::string>& args) {
  std::vector<std::string> positional;
  std::string kvf;
  int stage = kStageHistograms;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--kvf") kvf = OptionValue(args, i);
    else if (args[i] == "--stage") stage = ParseIntOption(OptionValue(args, i), "--stage", 0, 10);
    else if (args[i].starts_with("--")) throw UsageError("unbekannte Option " + args[i]);
    else positional.push_back(args[i]);
  }
  if (positional.size() != 3) throw UsageError("Aufruf: probe BILD X Y");
  const int x = ParseIntOption(positional[1], "X", 0, 1'000'000), y = ParseIntOption(positional[2], "Y", 0, 1'000'000);
  FilterFileContent filterFile;
  if (kvf.empty()) filterFile.Set = DefaultFilterSet();
  else filterFile = LoadFilterFile(kvf);
  const TFilterSet& set = filterFile.Set;
  TMyJpegImageEx picture = LoadPicture(positional[0]);
  Bitmap bitmap = picture.TakeOriginal();
  TProcess engine;
  PrepareEngine(engine, set, bitmap);
  std::unique_ptr<GuiForCaptions> gui;
  if (HasTextChange(filterFile.Changes)) gui = std::make_unique<GuiForCaptions>();
  if (!kvf.empty()) ReplayChanges(filterFile, bitmap, engine, kvf);
  if (x >= bitmap.Width() || y >= bitmap.Height())
    throw CommandError("Punkt " + std::to_string(x) + ", " + std::to_string(y) + " liegt außerhalb des Bilds (" +
                       std::to_string(bitmap.Width()) + " x " + std::to_string(bitmap.Height()) + ")");
  const auto values = engine.ProbePixel(bitmap, stage, x, y);
  char line[96];
  std::snprintf(line, sizeof line, "%.2f %.2f %.2f\n", values[0], values[1], values[2]);
  std::cout << line;
  return 0;
}

}  // namespace kv::cli
