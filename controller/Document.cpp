#include "controller/Document.h"

#include <cmath>
#include <utility>

#include "base/NumberText.h"
#include "controller/FilterSetApply.h"
#include "engine/FilterSetRender.h"
#include "engine/FullResolution.h"
#include "engine/ReadOuts.h"
#include "files/CaptionInfo.h"
#include "files/Clipboard.h"
#include "files/FilterFile.h"
#include "files/Trash.h"
#include "files/PictureError.h"
#include "files/PictureKind.h"
#include "filter/FilterSetOps.h"
#include "geometry/FormScaling.h"
#include "geometry/FormTools.h"
#include "geometry/Resample.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

// The reader's own errors name the file already; anything else gets the name put in front.
std::string FilterFileReadMessage(const fs::path& kvf, const std::exception& e) {
  if (dynamic_cast<const FilterFileError*>(&e)) return e.what();
  return "Die Filterdatei " + kvf.filename().string() + " kann nicht gelesen werden: " + e.what();
}
// Only JPEG files below this size are read ahead: larger ones would hold memory for long.
constexpr uintmax_t kPrefetchMaxBytes = 14'680'064;
constexpr int kPlaceholderSize = 8;

// The resolution that replaying the list sets: that of the last scaling giving one, as the
// command line and the batch take it from the replay.
int ResolutionOfChanges(const TFormChangeList& list) {
  for (int i = list.Count() - 1; i >= 0; --i)
    if (list.TypeAt(i) == fcScaling)
      if (const int dpi = static_cast<const TFormScaling&>(list.At(i)).Dpi; dpi > 0) return dpi;
  return 0;
}
}  // namespace

TDocument::TDocument(DocumentView view, TSaveParams params) : SaveOptions(params), view_(std::move(view)) {
  OrigBitmap.Resize(kPlaceholderSize, kPlaceholderSize);
  PreviewProcess.LoadFromFilterSet(DefaultFilterSet());
  LastSavedSet = LastActiveSet = CaptureFilterSet();
}

TDocument::~TDocument() {
  if (saveThread_) saveThread_->Wait();
}

void TDocument::Post(std::function<void()> task) {
  // A task that fails reports its message; nothing it throws reaches the event loop.
  auto guarded = [this, task = std::move(task)] { Guarded(task); };
  if (view_.PostToWindowThread) view_.PostToWindowThread(std::move(guarded));
  else guarded();
}

bool TDocument::Guarded(const std::function<void()>& step) {
  try {
    step();
    return true;
  } catch (const std::bad_alloc&) {
    ReportEngineError("Nicht genug Speicher für diese Aktion");
  } catch (const std::exception& e) {
    ReportEngineError(e.what());
  }
  return false;
}

void TDocument::ReportEngineError(const std::string& message) {
  // The same fault on every render is told once, not at every slider movement.
  if (message == lastEngineError_) return;
  lastEngineError_ = message;
  if (view_.ShowError) view_.ShowError(message);
}

// --- View -------------------------------------------------------------------------------------

void TDocument::SetViewSize(int width, int height) {
  viewWidth_ = std::max(width, 16);
  viewHeight_ = std::max(height, 16);
}

void TDocument::FitToView() {
  if (!PictureLoaded || OrigBitmap2.Empty()) return;
  const float fit = AnpassenFaktor();
  if (fit == Faktor) return;
  Faktor = fit;
  OrigBitmap2NeuAnzeigen(true);
}

void TDocument::OrigBitmap2NeuAnzeigen(bool rescaleCentre) {
  if (!PictureLoaded) return;
  if (rescaleCentre && OrigBitmap.Width() > kPlaceholderSize) PreviewProcess.SetOpticalCentre(FullResolutionCentre());
  fullCentre_ = PreviewProcess.Centre();
  RebuildReduced(false);
  PreviewProcess.ScaleCentre(PreviewScale());
  PreviewProcess.ResetCaches();
  PreviewDirty = true;
  UpdatePreview(true);
}

double TDocument::PreviewScale() const {
  return static_cast<double>(OrigBitmap.Width()) / std::max(1, OrigBitmap2.Width());
}

// The preview's centre is the full-resolution one scaled down and rounded; scaling it back up
// would move it by up to a pixel and round the half-diagonal, so that the saved picture would
// differ from the command line's at the edges. While the two agree, the exact one is used.
OpticalCentre TDocument::FullResolutionCentre() const {
  const double up = static_cast<double>(OrigBitmap2.Width()) / std::max(1, OrigBitmap.Width());
  TProcess check;
  check.SetOpticalCentre(fullCentre_);
  check.ScaleCentre(1.0 / up);
  const OpticalCentre& preview = PreviewProcess.Centre();
  if (check.Centre().x == preview.x && check.Centre().y == preview.y &&
      check.Centre().halfDiagonal == preview.halfDiagonal)
    return fullCentre_;
  check.SetOpticalCentre(preview);
  check.ScaleCentre(up);
  return check.Centre();
}

float TDocument::AnpassenFaktor() const {
  if (OrigBitmap2.Empty()) return 1.0f;
  const float a = static_cast<float>(OrigBitmap2.Width()) / static_cast<float>(viewWidth_ - 2);
  const float b = static_cast<float>(OrigBitmap2.Height()) / static_cast<float>(viewHeight_ - 2);
  return std::max({a, b, 1.0f});  // never enlarged to fit
}

void TDocument::RebuildReduced(bool fromLoader) {
  ++FullPictureVersion;
  const int w = std::max(1, static_cast<int>(std::lrint(OrigBitmap2.Width() / Faktor)));
  const int h = std::max(1, static_cast<int>(std::lrint(OrigBitmap2.Height() / Faktor)));
  if (fromLoader && Picture && Picture->Reduced && Picture->Reduced->Width() == w &&
      Picture->Reduced->Height() == h) {
    OrigBitmap = std::move(*Picture->Reduced);  // released just below
  } else if (Faktor > 1.0f) {
    OrigBitmap.Resize(w, h);
    ReduceArea(OrigBitmap, OrigBitmap2);
  } else {
    OrigBitmap = OrigBitmap2;
  }
  if (Picture) Picture->ReleaseReduced();
  PreviewProcess.CountHistograms(OrigBitmap, true);
}

// --- Opening ------------------------------------------------------------------------------------

bool TDocument::OpenFromCommandLine(const fs::path& path, ListType type) {
  if (PictureKindOf(path.string()) != pkNone) {
    SourceFolder = TargetFolder = path.parent_path();
    Files.BuildFromFolder(path.string(), type, SaveOptions.WithoutProc);
    Files.Locate(path.string());
    return OpenPicture(path);
  }
  // A filter file: open the picture it names, from the filter file's folder.
  std::string name;
  try {
    name = RelatedPictureOf(path);
  } catch (const std::exception& e) {
    if (view_.ShowError) view_.ShowError(e.what());
    return false;
  }
  // Only a plain name stands for a picture beside the filter file; a path is never followed.
  const fs::path picture = path.parent_path() / (IsPlainFileName(name) ? name : std::string());
  std::error_code ec;
  if (!IsPlainFileName(name) || !fs::is_regular_file(picture, ec)) {
    if (view_.ShowInformation)
      view_.ShowInformation("Das zur Filterdatei gehörige Originalbild \"" + ShortEcho(name) +
                            "\" befindet sich nicht im gleichen Ordner!");
    return false;
  }
  SourceFolder = TargetFolder = path.parent_path();
  Files.BuildFromFolder(picture.string(), type, SaveOptions.WithoutProc);
  Files.Locate(picture.string());
  return OpenPicture(picture, path);
}

std::unique_ptr<TMyJpegImageEx> TDocument::LoadPicture(const fs::path& picture) {
  std::unique_ptr<TMyJpegImageEx> loaded;
  TakeBackHandedOver();
  // Going back to the picture shown before costs nothing: it kept its pixels.
  if (previous_ && previous_->Original && previous_->IsSameFile(picture)) return std::move(previous_);
  if (prefetch_ && prefetch_->IsFor(picture)) {
    loaded = prefetch_->TakeImage();  // waits while the reader is still at it
    prefetch_.reset();
    // A read that began before the file was rewritten (a save in place) holds the old pixels.
    if (loaded && (loaded->FileName.empty() || !loaded->IsSameFile(picture))) loaded.reset();
  }
  if (!loaded) {
    loaded = std::make_unique<TMyJpegImageEx>(picture);
    try {
      loaded->Load();
    } catch (const std::bad_alloc&) {
      if (view_.ShowError) view_.ShowError("Fehler beim Öffnen: Nicht genug Speicher für diese Aktion " + picture.string());
      return nullptr;
    } catch (const std::exception& e) {
      if (view_.ShowError) view_.ShowError("Fehler beim Öffnen: " + std::string(e.what()) + " " + picture.string());
      return nullptr;
    }
  }
  return loaded;
}

void TDocument::KeepAsPrevious(std::unique_ptr<TMyJpegImageEx> shown) {
  previous_.reset();
  // The pixels a running save holds for the picture left now come back to it when the save ends;
  // those of any other picture are not needed any more (the save thread keeps its own share).
  const bool handedOver = shown && handedOver_ && OrigBitmap2.Empty() && handedOverFile_ == shown->FileName;
  if (!handedOver) handedOver_.reset();
  const Bitmap& pixels = handedOver ? *handedOver_ : OrigBitmap2;
  // Only an unchanged JPEG of ordinary size is kept: its pixels are the file's.
  if (!shown || shown->SourceKind != pkJpeg || !Changes.Empty() || pixels.Empty() ||
      IsLargePicture(pixels.Width(), pixels.Height())) {
    handedOver_.reset();
    return;
  }
  if (!handedOver) shown->Original = std::move(OrigBitmap2);
  // Its preview-sized copy goes along, so that coming back skips the reduction of the full
  // picture; RebuildReduced takes it only when the view still asks for that very size.
  shown->ReleaseReduced();
  if (OrigBitmap.Width() > kPlaceholderSize) shown->Reduced = std::move(OrigBitmap);
  previous_ = std::move(shown);
}

bool TDocument::OpenPicture(const fs::path& picture, const std::optional<fs::path>& filterFile) {
  if (PictureLoaded && FilterState != fsFilterFile && !ActiveGroupsNeutral()) LastActiveSet = CaptureFilterSet();
  if (view_.SetWaitCursor) view_.SetWaitCursor(true);
  std::unique_ptr<TMyJpegImageEx> loaded = LoadPicture(picture);
  if (!loaded) {
    if (view_.SetWaitCursor) view_.SetWaitCursor(false);
    return false;
  }
  if (!loaded->MetadataProblem.empty() && view_.ShowInformation)
    view_.ShowInformation("Die Metadaten von " + picture.filename().string() +
                          " sind beschädigt; das Bild wird ohne sie geöffnet (" + loaded->MetadataProblem + ").");
  KeepAsPrevious(std::exchange(Picture, std::move(loaded)));
  NoOriginal = false;
  if (SourceFolder.empty()) SourceFolder = TargetFolder = picture.parent_path();
  ShowLoadedPicture(filterFile);
  return true;
}

void TDocument::ShowLoadedPicture(const std::optional<fs::path>& filterFile) {
  Changes.Clear();
  batchFile_.clear();
  captionInfo_ = PictureInfoFromReport(Picture->BuildExifReport(), Picture->FileName.string());
  if (!SaveOptions.NoReset) {
    FilterState = fsNeutral;
    PreviewDirty = false;
  }
  // A picture with a file hands its pixels over instead of copying them; the loader reads the
  // file again when a change list needs the original.
  // Not one conditional expression: its type would be const Bitmap, which is copied, not moved.
  if (Picture->SourceKind != pkNone) OrigBitmap2 = Picture->TakeOriginal();
  else OrigBitmap2 = Picture->GetOriginal();
  Faktor = AnpassenFaktor();
  OrigBitmap.Resize(kPlaceholderSize, kPlaceholderSize);
  PreviewProcess.ResetCaches();
  PreviewProcess.SetCentre(OrigBitmap2.Width(), OrigBitmap2.Height(), 0, true);
  if (view_.SetStatus) {
    view_.SetStatus(0, std::to_string(OrigBitmap2.Width()) + " x " + std::to_string(OrigBitmap2.Height()));
    view_.SetStatus(2, NoOriginal ? std::string() : Files.State().Caption);
  }
  if (!NoOriginal) StartPrefetch();
  if (!NoOriginal) ApplyBelongingFilterFile(filterFile);
  else if (!SaveOptions.NoReset) ResetAllControls();
  PictureLoaded = true;
  if (!Changes.Empty() && (!ChangeListWanted() || !ApplyChangeList())) Changes.Clear();
  // The loader's reduced copy serves the first display when it has the view's size.
  Faktor = AnpassenFaktor();
  RebuildReduced(true);
  fullCentre_ = PreviewProcess.Centre();
  PreviewProcess.ScaleCentre(PreviewScale());
  PreviewProcess.ResetCaches();
  PreviewDirty = true;
  UpdatePreview(true);
  if (view_.SetWaitCursor) view_.SetWaitCursor(false);
}

bool TDocument::CopyToClipboard() {
  if (!PictureLoaded || OrigBitmap2.Empty()) return false;  // a large picture is being saved
  if (view_.SetWaitCursor) view_.SetWaitCursor(true);
  bool copied = false;
  try {
    Bitmap full = OrigBitmap2;
    TProcess engine;
    engine.AssignFrom(PreviewProcess, static_cast<double>(OrigBitmap2.Width()) / std::max(1, OrigBitmap.Width()));
    engine.SetOpticalCentre(FullResolutionCentre());
    engine.Params().NoiseScale = Changes.CropMagnification(Picture->PictureWidth, Picture->PictureHeight);
    const std::atomic<bool> running{false};
    RunFullResolutionOrder(engine, full, captionInfo_, kStageColour, running);
    const int listDpi = ResolutionOfChanges(Changes);
    const int dpiX = listDpi > 0 ? listDpi : Picture->Related.DpiX();
    const int dpiY = listDpi > 0 ? listDpi : Picture->Related.DpiY();
    copied = WriteClipboardPicture(full, dpiX, dpiY);
    if (!copied && view_.ShowError) view_.ShowError("Nicht genug Speicher für diese Aktion");
  } catch (const std::bad_alloc&) {
    if (view_.ShowError) view_.ShowError("Nicht genug Speicher für diese Aktion");
  } catch (const std::exception& e) {
    if (view_.ShowError) view_.ShowError(e.what());
  }
  if (view_.SetWaitCursor) view_.SetWaitCursor(false);
  return copied;
}

bool TDocument::PasteAsNewPicture() {
  std::optional<ClipboardPicture> pasted = ReadClipboardPicture();
  if (!pasted) {
    if (view_.Beep) view_.Beep();
    return false;
  }
  return OpenNewPicture("Zwischenablage.jpg", std::move(pasted->picture), pasted->xPixelsPerMetre,
                        pasted->yPixelsPerMetre);
}

bool TDocument::OpenNewPicture(const std::string& name, Bitmap bitmap, int xPixelsPerMetre, int yPixelsPerMetre) {
  if (bitmap.Empty()) {
    if (view_.Beep) view_.Beep();
    return false;
  }
  if (PictureLoaded && FilterState != fsFilterFile && !ActiveGroupsNeutral()) LastActiveSet = CaptureFilterSet();
  auto picture = std::make_unique<TMyJpegImageEx>(name);
  picture->LoadFromBitmap(std::move(bitmap), xPixelsPerMetre, yPixelsPerMetre);
  KeepAsPrevious(std::exchange(Picture, std::move(picture)));
  NoOriginal = true;
  Files.CurrentIndex = -1;
  ShowLoadedPicture(std::nullopt);
  return true;
}

void TDocument::ApplyBelongingFilterFile(const std::optional<fs::path>& filterFile) {
  std::optional<fs::path> chosen = filterFile;
  if (!chosen && SaveOptions.LoadFilter) {
    const std::vector<std::string> belonging = BelongingFilterFiles(Picture->FileName);
    const fs::path folder = Picture->FileName.parent_path();
    if (belonging.size() == 1) {
      chosen = folder / belonging.front();
    } else if (belonging.size() > 1 && view_.ChooseFilterFile) {
      const std::string name = view_.ChooseFilterFile(belonging);
      // Only a plain name in the picture's folder.
      if (!name.empty() && fs::path(name).filename() == name) chosen = folder / name;
    }
  }
  if (chosen) {
    try {
      FilterFileContent content = ReadFilterFile(*chosen, Picture->FileName.filename().string());
      FilterFileSet = content.Set;
      FilterFileSet.Name = chosen->filename().string();
      ApplyFilterSet(content.Set, true, 1.0f);
      Changes = std::move(content.Changes);
      FilterState = fsFilterFile;
      batchFile_ = IsBatchFilterFile(*chosen) ? *chosen : fs::path();
      if (content.VersionMessage && view_.ShowInformation) view_.ShowInformation(*content.VersionMessage);
      return;
    } catch (const std::exception& e) {
      // A filter file that cannot be read never keeps the picture from opening.
      if (view_.ShowError)
        view_.ShowError(FilterFileReadMessage(*chosen, e));
    }
  }
  if (!SaveOptions.NoReset) ResetAllControls();
}

// A list made for this very picture at this size is replayed as it is; one made for another
// picture, or for another size that a cut no longer fits, only when the user says so.
bool TDocument::ChangeListWanted() {
  const bool ownList = Changes.RelatedJPEG == Picture->FileName.filename().string();
  if (ownList && Changes.FitsPicture(OrigBitmap2.Width(), OrigBitmap2.Height())) return true;
  return view_.AskYesNo && view_.AskYesNo(Changes.FilterFileNotice());
}

bool TDocument::ApplyChangeList() {
  try {
    TPictureInfo info;
    OrigBitmap2 = Picture->GetOriginal();
    PreviewProcess.SetCentre(OrigBitmap2.Width(), OrigBitmap2.Height(), 1, false);
    Changes.Apply(OrigBitmap2, PreviewProcess, info, false, false, DefaultFilterSet());
    PreviewProcess.ResetCaches();
    return true;
  } catch (const std::exception& e) {
    if (view_.ShowError) view_.ShowError(e.what());
    OrigBitmap2 = Picture->GetOriginal();
    PreviewProcess.SetCentre(OrigBitmap2.Width(), OrigBitmap2.Height(), 1, false);
    return false;
  }
}

void TDocument::StartPrefetch() {
  if (IsLargePicture(OrigBitmap2.Width(), OrigBitmap2.Height())) {
    prefetch_.reset();  // beside a large picture no second full picture is held
    return;
  }
  const int next = Files.CurrentIndex + 1;
  if (next < 0 || next >= Files.Count()) return;
  const fs::path file = Files.Entries()[size_t(next)];
  std::error_code ec;
  if (PictureKindOf(file.string()) != pkJpeg || fs::file_size(file, ec) >= kPrefetchMaxBytes || ec) return;
  if (prefetch_ && prefetch_->IsFor(file)) return;
  prefetchFile_ = file;
  prefetch_ = std::make_unique<TJpgOpenThread>(file, viewHeight_ - 2, viewWidth_ - 2, [this](TJpgOpenThread&) {
    Post([this] { CloseIfRequested(); });
  });
}

NavResult TDocument::Navigate(NavResult (TFileList::*step)(const OpenPictureFn&)) {
  const NavResult result = (Files.*step)([this](const std::string& entry, const std::string&) {
    return OpenPicture(entry);
  });
  if (result == NavResult::Beep && view_.Beep) view_.Beep();
  return result;
}

NavResult TDocument::Next() { return Navigate(&TFileList::Next); }
NavResult TDocument::Previous() { return Navigate(&TFileList::Previous); }
NavResult TDocument::First() { return Navigate(&TFileList::First); }
NavResult TDocument::Last() { return Navigate(&TFileList::Last); }
NavResult TDocument::Forward10() { return Navigate(&TFileList::Forward10); }
NavResult TDocument::Back10() { return Navigate(&TFileList::Back10); }

// --- Parameters and preview ---------------------------------------------------------------------

void TDocument::ParameterChanged() { PreviewDirty = true; }

void TDocument::ControlReleased() { UpdatePreview(true); }

// A caption or watermark that cannot be drawn (a font text from a file, an unreadable
// watermark) is left out; the picture stays open and the user reads why.
void TDocument::DrawFrameAndCaption() {
  const TProcessParams& p = PreviewProcess.Params();
  if (!p.FrameChecked && !p.TextChecked) {  // nothing to draw, and no copy of the preview for it
    lastEngineError_.clear();
    return;
  }
  Bitmap framed = PreviewBitmap;
  if (Guarded([&] {
        PreviewProcess.DrawFrame(framed);
        PreviewProcess.DrawCaption(framed, captionInfo_);
      })) {
    PreviewBitmap = std::move(framed);
    lastEngineError_.clear();
  } else {
    Guarded([&] { PreviewProcess.DrawFrame(PreviewBitmap); });
  }
}

double TDocument::FullResolutionGrainScale() const {
  return Changes.CropMagnification(Picture ? Picture->PictureWidth : OrigBitmap2.Width(),
                                   Picture ? Picture->PictureHeight : OrigBitmap2.Height());
}

void TDocument::UpdatePreview(bool render) {
  if (!PictureLoaded || UpdatesSuspended || !PreviewDirty) return;
  if (LoupeMaximized) {
    // Nothing of the view is visible; it renders when the loupe returns to its normal size.
    if (view_.PreviewRendered) view_.PreviewRendered();
    return;
  }
  if (view_.SetWaitCursor) view_.SetWaitCursor(true);
  PreviewBitmap = OrigBitmap;
  if (render) {
    PreviewProcess.Process(PreviewBitmap, PreviewBitmap.Bounds(), kStageHistograms);
    if (PreviewProcess.Params().NoiseStrength > 0) {
      PreviewProcess.Params().NoiseScale =
          Changes.CropMagnification(Picture ? Picture->PictureWidth : OrigBitmap2.Width(),
                                    Picture ? Picture->PictureHeight : OrigBitmap2.Height());
      PreviewProcess.AddGrain(PreviewBitmap, PreviewBitmap.Bounds());
    }
    DrawFrameAndCaption();
    ++Renders;
    if (view_.SetStatus && OrigBitmap2.Width() > 0) {
      const double zoom = OrigBitmap.Width() * 100.0 / OrigBitmap2.Width();
      view_.SetStatus(0, std::to_string(OrigBitmap2.Width()) + " x " + std::to_string(OrigBitmap2.Height()) +
                             "  " + std::to_string(static_cast<int>(std::lrint(zoom))) + "%");
    }
  } else {
    DrawFrameAndCaption();
    PreviewProcess.CountHistograms(PreviewBitmap, false);
  }
  if (view_.ShowPreview) view_.ShowPreview(PreviewBitmap);
  PreviewDirty = false;
  if (view_.SetWaitCursor) view_.SetWaitCursor(false);
  ShowFilterState();
  if (view_.PreviewRendered) view_.PreviewRendered();
}

bool TDocument::ActiveGroupsNeutral() const {
  std::array<bool, kActiveGroupCount> flags{};
  return ActiveGroups(PreviewProcess, mixIndex_, flags);
}

void TDocument::ResetAllControls() {
  UpdatesSuspended = true;
  const bool showSelection = PreviewProcess.Params().SpShowSelection;
  PreviewProcess.LoadFromFilterSet(Standard ? ResetPositions(*Standard) : DefaultFilterSet());
  PreviewProcess.Params().SpShowSelection = showSelection;
  PreviewProcess.Params().NoiseScale = 1.0;
  mixIndex_ = toneIndex_ = 0;
  // The image size set again resets the vignette centre and the gradient; the centre is that
  // of the full picture, scaled to the preview.
  if (OrigBitmap2.Empty()) {
    PreviewProcess.SetCentre(OrigBitmap.Width(), OrigBitmap.Height(), 0, true);
  } else {
    PreviewProcess.SetCentre(OrigBitmap2.Width(), OrigBitmap2.Height(), 0, true);
    fullCentre_ = PreviewProcess.Centre();
    if (OrigBitmap.Width() > kPlaceholderSize) PreviewProcess.ScaleCentre(PreviewScale());
  }
  UpdatesSuspended = false;
  FilterState = fsNeutral;
  PreviewDirty = true;
  if (view_.ParametersReplaced) view_.ParametersReplaced();
}

void TDocument::ApplyFilterSet(const TFilterSet& stored, bool complete, float strength) {
  const TFilterSet set = PrepareFilterSetForApply(stored, complete, strength, DefaultFilterSet(), CaptureFilterSet());
  UpdatesSuspended = true;
  if (complete) {
    ResetAllControls();
    UpdatesSuspended = true;
    TProcessParams& p = PreviewProcess.Params();
    const bool showSelection = p.SpShowSelection;
    PreviewProcess.LoadFromFilterSet(set);
    p.SpShowSelection = showSelection;
  } else {
    ApplyGroups(PreviewProcess.Params(), set);
  }
  mixIndex_ = set.MixIndex;
  toneIndex_ = set.ToneIndex;
  UpdatesSuspended = false;
  PreviewDirty = true;
  if (view_.ParametersReplaced) view_.ParametersReplaced();
}

bool TDocument::OpenFilterFile(const fs::path& kvf, bool fromOutside) {
  if (!PictureLoaded || !Picture) return false;
  std::error_code ec;
  if (!fs::is_regular_file(kvf, ec)) {
    if (view_.ShowError) view_.ShowError("Die Datei " + kvf.filename().string() + " existiert nicht.");
    return false;
  }
  const std::string pictureName = Picture->FileName.filename().string();
  FilterFileContent content;
  try {
    content = ReadFilterFile(kvf, NoOriginal ? std::string() : pictureName);
  } catch (const std::exception& e) {
    if (view_.ShowError)
      view_.ShowError(FilterFileReadMessage(kvf, e));
    return false;
  }
  if (!ActiveGroupsNeutral()) LastActiveSet = CaptureFilterSet();
  ApplyFilterSet(content.Set, content.Set.Complete, 1.0f);
  FilterFileSet = CaptureFilterSet();
  FilterFileSet.Name = kvf.filename().string();
  FilterState = fsFilterFile;
  batchFile_ = IsBatchFilterFile(kvf) ? kvf : fs::path();
  if (content.VersionMessage && view_.ShowInformation) view_.ShowInformation(*content.VersionMessage);

  const bool hadChanges = !Changes.Empty();
  if (!fromOutside) {
    // The picture's own edit: its geometry replaces the current one.
    Changes = std::move(content.Changes);
    const bool tried = !Changes.Empty();
    const bool applied = tried && ChangeListWanted() && ApplyChangeList();
    if (!applied) {
      Changes.Clear();
      if (hadChanges || tried) {
        OrigBitmap2 = Picture->GetOriginal();
        PreviewProcess.SetCentre(OrigBitmap2.Width(), OrigBitmap2.Height(), 1, false);
      }
    }
    if (hadChanges || tried) return ShowNewGeometry();
    PreviewDirty = true;
    UpdatePreview(true);
    return true;
  }
  FilterFileGeometry what = DecideOutsideFilterFile(content.Changes, pictureName, Picture->PictureWidth,
                                                    Picture->PictureHeight, hadChanges);
  if (what == FilterFileGeometry::Ask) {
    const bool yes = view_.AskYesNo && view_.AskYesNo(OutsideFilterFileQuestion(content.Changes, hadChanges));
    what = yes ? FilterFileGeometry::ApplyAtOnce : FilterFileGeometry::ClearAndRefresh;
  }
  bool geometry = false;
  if (what == FilterFileGeometry::ApplyAtOnce) {
    Changes = std::move(content.Changes);
    if (!ApplyChangeList()) Changes.Clear();
    geometry = true;
  } else if (what != FilterFileGeometry::RefreshOnly && hadChanges) {
    // The list is emptied: the picture goes back to its original geometry with it, so that what
    // is saved always matches the list.
    Changes.Clear();
    OrigBitmap2 = Picture->GetOriginal();
    geometry = true;
  } else if (what != FilterFileGeometry::RefreshOnly) {
    Changes.Clear();
  }
  if (geometry) {
    PreviewProcess.SetCentre(OrigBitmap2.Width(), OrigBitmap2.Height(), 1, false);
    return ShowNewGeometry();
  }
  PreviewDirty = true;
  UpdatePreview(true);
  return true;
}

// The working copy got another geometry: the view's factor, the preview and its centre follow
// (the full-resolution centre is recorded, so that a save uses it exactly), and the size shows.
bool TDocument::ShowNewGeometry() {
  Faktor = AnpassenFaktor();
  if (view_.SetStatus)
    view_.SetStatus(0, std::to_string(OrigBitmap2.Width()) + " x " + std::to_string(OrigBitmap2.Height()));
  OrigBitmap2NeuAnzeigen(false);
  return true;
}

bool TDocument::SaveFilterFile(const fs::path& kvf) {
  if (!PictureLoaded || !Picture) return false;
  try {
    Changes.SavedJPEG.clear();
    WriteFilterFile(kvf, Picture->FileName, CaptureFilterSet(), Picture->PictureHeight, Picture->PictureWidth, true,
                    Changes);
  } catch (const std::exception& e) {
    if (view_.ShowError) view_.ShowError(e.what());
    return false;
  }
  return true;
}

bool TDocument::ApplyForSecondPass(bool invert) {
  if (!PictureLoaded || OrigBitmap2.Empty()) return false;
  if (view_.SetWaitCursor) view_.SetWaitCursor(true);
  TFilterSet set = CaptureFilterSet();
  MarkAllPresent(set);
  set.Complete = true;
  set.Name = "Filter anwenden";
  auto gradient = std::make_unique<TFormGradient>();
  gradient->st = invert ? -2 : -1;
  // The same step the replay makes, so that saving, filter files and the batch repeat it.
  Bitmap filtered;
  RenderFilterSet(filtered, OrigBitmap2, set, captionInfo_, true);
  gradient->BlendGradient(OrigBitmap2, filtered);
  Changes.TrimPresets();
  Changes.Presets.Add(set);
  gradient->Nr = Changes.Presets.Count() - 1;
  Changes.Add(std::move(gradient));
  ResetAllControls();
  PreviewProcess.ResetCaches();
  PreviewDirty = true;
  // The reset placed the centre for the preview already: keep it where it is.
  OrigBitmap2NeuAnzeigen(true);
  if (view_.ParametersReplaced) view_.ParametersReplaced();
  if (view_.SetWaitCursor) view_.SetWaitCursor(false);
  return true;
}

TFilterSet TDocument::CaptureFilterSet() const {
  TFilterSet set = kv::CaptureFilterSet(PreviewProcess, mixIndex_, toneIndex_);
  MarkAllPresent(set);
  return set;
}

void TDocument::SetBlackWhiteRows(int mixIndex, int toneIndex) {
  mixIndex_ = mixIndex;
  toneIndex_ = toneIndex;
}

void TDocument::ShowFilterState() {
  if (FilterState >= fsFilterFile) {
    const TFilterSet* reference = FilterState == fsFilterFile ? &FilterFileSet
                                  : FilterState == fsLastSaved ? &LastSavedSet
                                  : FilterState == fsLastActive ? &LastActiveSet
                                  : FilterState == fsPreset && PresetStrength >= 1.0f ? &PresetSet
                                                                : nullptr;
    if (reference && !FilterSetsEqual(CaptureFilterSet(), *reference)) FilterState = fsIndividual;
  }
  if (FilterState < fsFilterFile) FilterState = ActiveGroupsNeutral() ? fsNeutral : fsIndividual;
  if (view_.ShowFilterText) view_.ShowFilterText(FilterText());
}

std::string TDocument::FilterText() const {
  switch (FilterState) {
    case fsNeutral: return "Filter: Aus";
    case fsIndividual: return "Filter: individuell";
    case fsFilterFile: return "Filter: " + FilterFileSet.Name;
    case fsPreset: return PresetSet.Name;
    case fsLastSaved: return "Filter: wie letztes Bild";
    case fsLastActive: return "Filter: zuletzt aktiv";
    default: return "Filter: individuell";
  }
}

// --- Saving -------------------------------------------------------------------------------------

fs::path TDocument::ProposedTarget() const {
  if (!Picture) return {};
  static constexpr TPictureKind kByFormat[] = {pkNone, pkJpeg, pkBmp, pkPng};
  TPictureKind kind = SaveOptions.SaveFormat <= 3 ? kByFormat[SaveOptions.SaveFormat] : pkJpeg;
  if (kind == pkNone) kind = Picture->SourceKind == pkNone ? pkJpeg : Picture->SourceKind;
  const fs::path folder = TargetFolder.empty() ? Picture->FileName.parent_path() : TargetFolder;
  return folder / (ProposedName(Picture->FileName, false, Changes.SavedJPEG) + ExtensionOfKind(kind));
}

fs::path TDocument::ProposedWebTarget() const {
  if (!Picture) return {};
  const fs::path folder = !WebTargetFolder.empty() ? WebTargetFolder
                          : TargetFolder.empty()   ? Picture->FileName.parent_path()
                                                   : TargetFolder;
  return folder / (ProposedName(Picture->FileName, true) + ".jpg");
}

bool TDocument::SaveBatchSettings() {
  if (!PictureLoaded || !Picture) return false;
  std::error_code ec;
  if (Picture->SourceKind == pkNone || !fs::exists(Picture->FileName, ec)) {
    if (view_.ShowInformation)
      view_.ShowInformation("Nur Einstellungen speichern ist nicht möglich, weil zu diesem Bild keine Originaldatei existiert.");
    return false;
  }
  LastSavedSet = LastActiveSet = CaptureFilterSet();
  try {
    WriteFilterFile(FilterFileName(ProposedTarget().string(), Picture->FileName, true), Picture->FileName,
                    CaptureFilterSet(), Picture->PictureHeight, Picture->PictureWidth, true, Changes);
  } catch (const std::exception& e) {
    if (view_.ShowError) view_.ShowError(std::string("Die Filterdatei kann nicht geschrieben werden: ") + e.what());
    return false;
  }
  return true;
}

bool TDocument::Save(SaveCommand command, const fs::path& chosenTarget, bool greyscale) {
  if (!PictureLoaded || !Picture || SaveRunning()) return false;
  if (OrigBitmap2.Empty()) RebuildAfterLargeSave();  // the last save's completion has not run yet
  if (OrigBitmap2.Empty()) return false;
  const bool web = command == SaveCommand::Web || command == SaveCommand::WebMaxSize;
  // A picture without a file has no folder to save beside: its name comes from a dialog.
  if (NoOriginal && chosenTarget.empty()) return false;
  fs::path target = web ? ProposedWebTarget() : ProposedTarget();
  if ((command == SaveCommand::SaveAs || web) && !chosenTarget.empty()) target = chosenTarget;
  if (web && PictureKindOf(target.string()) != pkJpeg) target.replace_extension(".jpg");
  if (PictureKindOf(target.string()) == pkNone) {
    if (view_.ShowError) view_.ShowError("Unbekanntes Dateiformat: " + target.string());
    return false;
  }
  std::error_code ec;
  if (fs::exists(target, ec)) {
    const std::string question = "Vorhandene Datei  \"" + target.filename().string() + "\"\r im Verzeichnis " +
                                 target.parent_path().string() + "\r überschreiben ?";
    if (!view_.AskYesNo || !view_.AskYesNo(question)) return false;
  }
  if (command == SaveCommand::SaveAs) TargetFolder = target.parent_path();
  if (web) WebTargetFolder = target.parent_path();
  LastSavedSet = LastActiveSet = CaptureFilterSet();

  // Taken before a large picture is handed over below, which leaves OrigBitmap2 empty.
  const double scale = static_cast<double>(OrigBitmap2.Width()) / std::max(1, OrigBitmap.Width());
  const OpticalCentre centre = FullResolutionCentre();
  SaveJob job;
  job.FileName = target;
  // A large picture is handed to the save thread instead of copied, so that only one
  // full-resolution copy exists; the window takes it back from the file when the save ends.
  const bool large = IsLargePicture(OrigBitmap2.Width(), OrigBitmap2.Height());
  std::shared_ptr<const Bitmap> source;  // pixels the save thread copies for itself
  if (large) {
    previous_.reset();
    job.Picture = std::move(OrigBitmap2);
    OrigBitmap2 = Bitmap();
    largeSaveFile_ = Picture->FileName;
  } else if (command == SaveCommand::SaveNext || command == SaveCommand::SavePrevious) {
    // The step away follows at once: the save thread makes its copy on its own thread, so that
    // the next picture is on screen sooner.
    handedOver_ = std::make_shared<Bitmap>(std::move(OrigBitmap2));
    OrigBitmap2 = Bitmap();
    handedOverFile_ = Picture->FileName;
    source = handedOver_;
  } else {
    job.Picture = OrigBitmap2;
  }
  job.Related = Picture->Related;
  if (const int listDpi = ResolutionOfChanges(Changes); listDpi > 0) job.Related.SetDpi(listDpi, listDpi);
  job.Metadata = Picture->Metadata;
  job.IccProfile = Picture->IccProfile;
  job.Report = Picture->BuildExifReport();
  job.Quality = web ? SaveOptions.JPEGCompressionWeb : SaveOptions.JPEGCompression;
  job.Greyscale = greyscale;
  job.MetadataMode = MetadataModeFor(web ? SaveOptions.SaveExifWeb : SaveOptions.SaveExif, Picture->SourceKind,
                                     !Picture->Metadata.Empty());
  job.SearchSize = command == SaveCommand::WebMaxSize;
  job.JPEGWebMaxKB = SaveOptions.JPEGWebMaxKB;
  job.Reduce = SaveOptions.WebMaxSize;
  job.WebMaxX = SaveOptions.WebMaxX;
  job.WebMaxY = SaveOptions.WebMaxY;
  job.FileTimeOption = SaveOptions.SubstFiletime;
  job.PNGCompressionLevel = SaveOptions.PNGCompressionLevel;
  job.Sharpening = WebSharpenRow(SaveOptions.WebMaxSharpenIndex);

  auto engine = std::make_shared<TProcess>();
  engine->AssignFrom(PreviewProcess, scale);
  engine->SetOpticalCentre(centre);
  engine->Params().NoiseScale = Changes.CropMagnification(Picture->PictureWidth, Picture->PictureHeight);
  SaveSteps steps;
  steps.Render = [engine, info = captionInfo_, source](Bitmap& b, const TExifReport&, const std::atomic<bool>& terminated,
                                                       RowGate* finished) mutable {
    if (source && finished && ProcessesRowsAsTheyArrive(*engine, kStageHistograms, true)) {
      // Copied in rows as the engine and the encoder take them, so that the copy needs fresh
      // memory only for a window of rows.
      const std::shared_ptr<const Bitmap> from = std::move(source);
      return RunFullResolutionOrderOnCopy(*engine, *from, b, info, kStageHistograms, terminated, true, *finished);
    }
    if (source) {
      b = *source;
      source.reset();  // the window's share alone decides how long the pixels live
    }
    return RunFullResolutionOrder(*engine, b, info, kStageHistograms, terminated, true, finished);
  };
  steps.Sharpen = [](Bitmap& b, double strength, double radius, int threshold) {
    TProcess sharpener;
    sharpener.Params().SharpStrength = static_cast<float>(strength);
    sharpener.Params().SharpRadius = static_cast<float>(radius);
    sharpener.Params().SharpThreshold = threshold;
    sharpener.Sharpen(b);
  };
  saveThread_.reset();
  // The completion carries its own result: a save started before it ran cannot hide it.
  saveThread_ = std::make_unique<TSaveThread>(std::move(job), std::move(steps), [this](const TSaveThread& done) {
    Post([this, result = done.Result(), file = done.FileName()] { SaveFinished(result, file); });
  });
  saveThread_->Start();
  LastSaveStatus = " Speichern ... ";
  if (view_.SetStatus) view_.SetStatus(1, LastSaveStatus);

  // The batch job of this picture is done once it is saved by hand.
  if (!batchFile_.empty()) {
    MoveToTrash(batchFile_);
    batchFile_.clear();
  }
  // The filter file beside the picture, so that the edit can be reopened and refined; saving for
  // the web never writes one.
  if (!web && SaveOptions.SaveFilter && fs::exists(Picture->FileName, ec)) {
    try {
      Changes.SavedJPEG = target.filename().string();
      WriteFilterFile(FilterFileName(target.string(), Picture->FileName, false), Picture->FileName,
                      CaptureFilterSet(), Picture->PictureHeight, Picture->PictureWidth, true, Changes);
    } catch (const std::exception& e) {
      if (view_.ShowError) view_.ShowError(std::string("Die Filterdatei kann nicht geschrieben werden: ") + e.what());
    }
  }
  if (command == SaveCommand::SaveNext) Next();
  else if (command == SaveCommand::SavePrevious) Previous();
  if (handedOver_ && OrigBitmap2.Empty() && Picture && Picture->FileName == handedOverFile_) {
    // No step happened (no next picture, or it could not be opened): the picture keeps its
    // pixels. Both threads only read them.
    OrigBitmap2 = *handedOver_;
    handedOver_.reset();
  }
  return true;
}

void TDocument::SaveFinished(const SaveResult& result, const fs::path& file) {
  if (result.Succeeded) {
    LastSaveStatus = result.ResultText.empty() ? " gespeichert: " + file.filename().string()
                                               : " " + result.ResultText;
  } else if (!result.Terminated) {
    LastSaveStatus = " Fehler beim Speichern ";
    if (view_.ShowError) view_.ShowError(result.ErrorText);
  }
  if (view_.SetStatus) view_.SetStatus(1, LastSaveStatus);
  if (!SaveRunning()) RebuildAfterLargeSave();  // a later save may hold the picture now
  CloseIfRequested();
}

void TDocument::RebuildAfterLargeSave() {
  const fs::path saved = std::exchange(largeSaveFile_, fs::path());
  if (saved.empty() || !Picture || Picture->FileName != saved || !OrigBitmap2.Empty()) return;
  if (view_.SetWaitCursor) view_.SetWaitCursor(true);
  // The full picture is read again and the change list replayed on it, which gives the pixels
  // the save started from; the live engine and its centre stay untouched.
  Bitmap full = Picture->GetOriginal();
  Picture->ReleaseOriginal();
  if (!Changes.Empty()) {
    TProcess scratch;
    scratch.AssignFrom(PreviewProcess, 1.0);
    scratch.SetCentre(full.Width(), full.Height(), 1, false);
    try {
      Changes.Apply(full, scratch, captionInfo_, false, false, DefaultFilterSet());
    } catch (const std::exception& e) {
      if (view_.ShowError) view_.ShowError(e.what());
    }
  }
  OrigBitmap2 = std::move(full);
  if (view_.SetWaitCursor) view_.SetWaitCursor(false);
}

void TDocument::TakeBackHandedOver() {
  if (!handedOver_ || SaveRunning() || !previous_ || previous_->Original || previous_->FileName != handedOverFile_) return;
  previous_->Original = std::move(*handedOver_);
  handedOver_.reset();
}

void TDocument::CloseIfRequested() {
  if (!CloseRequested || SaveRunning() || (prefetch_ && !prefetch_->Finished())) return;
  CloseRequested = false;
  if (view_.CloseNow) view_.CloseNow();
}

void TDocument::WaitForSave() {
  if (saveThread_) saveThread_->Wait();
}

bool TDocument::RequestClose() {
  const auto busy = [this] { return SaveRunning() || (prefetch_ && !prefetch_->Finished()); };
  if (busy()) {
    // The message box runs the event loop: a save or read that ends while it is open must not
    // close the window from inside this close request (the window would ignore that close and
    // stay open), so the request is recorded only afterwards.
    if (view_.ShowInformation)
      view_.ShowInformation("Das Programm wird erst geschlossen, wenn die Operation beendet ist!");
    if (busy()) {
      CloseRequested = true;
      return false;
    }
  }
  if (PictureLoaded && !ActiveGroupsNeutral()) LastActiveSet = CaptureFilterSet();
  return true;
}

}  // namespace kv
