#pragma once
// The document of the main window: the picture being edited, the bitmaps derived from it, the
// engine that holds the live parameters, the change list and the file context, and the cycle
// that keeps the preview in step with the parameters. It runs without a window: the window (or a
// test) supplies the view callbacks.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Bitmap.h"
#include "engine/PictureInfo.h"
#include "engine/Process.h"
#include "files/FileList.h"
#include "files/JpgOpenThread.h"
#include "files/PictureFile.h"
#include "files/SaveParams.h"
#include "files/SaveThread.h"
#include "filter/FilterSet.h"
#include "geometry/FormChangeList.h"

namespace kv {

// What the document asks of its view. Every member may be left empty.
struct DocumentView {
  std::function<void(const Bitmap&)> ShowPreview;
  std::function<void(bool)> SetWaitCursor;
  // Panel 0: picture size and zoom; 1: save state; 2: file position ("2/5").
  std::function<void(int panel, const std::string&)> SetStatus;
  std::function<void(const std::string&)> ShowFilterText;
  std::function<void()> Beep;
  std::function<void(const std::string&)> ShowError;
  std::function<void(const std::string&)> ShowInformation;
  std::function<bool(const std::string&)> AskYesNo;
  // Several filter files belong to the picture: the name of the one to apply (the user may have
  // renamed it meanwhile), or empty.
  std::function<std::string(const std::vector<std::string>&)> ChooseFilterFile;
  // The engine's parameters changed as a whole (reset, filter file): move the controls.
  std::function<void()> ParametersReplaced;
  // Runs `task` on the window's thread later; worker threads hand their results over with it.
  std::function<void(std::function<void()> task)> PostToWindowThread;
  // The window may close now (a close was requested while a thread ran).
  std::function<void()> CloseNow;
  // The preview cycle ran (rendered or not): the loupe takes the parameters from here.
  std::function<void()> PreviewRendered;
};

// Where the current parameters came from.
enum TFilterState { fsNeutral = 0, fsIndividual = 1, fsFilterFile = 2, fsPreset = 3, fsLastSaved = 4, fsLastActive = 5 };

enum class SaveCommand {
  Save,           // "Speichern"
  SaveNext,       // "Speichern / nächste Datei"
  SavePrevious,   // "Speichern / vorige Datei"
  SaveAs,         // "Speichern unter ...", with a target chosen by the user
  Web,            // "Fürs Web speichern ...": JPEG, web name, no filter file
  WebMaxSize,     // "Fürs Web speichern (max. Dateigröße) ...": with the size search
};

class TDocument {
 public:
  explicit TDocument(DocumentView view, TSaveParams params = {});
  ~TDocument();
  TDocument(const TDocument&) = delete;
  TDocument& operator=(const TDocument&) = delete;

  // --- View ---------------------------------------------------------------------------
  void SetViewSize(int width, int height);
  // The view follows the window: a new size refits the picture and renders again.
  void FitToView();
  // Rebuilds the reduced picture from the full one, keeps the optical centre on the same
  // content and renders.
  void OrigBitmap2NeuAnzeigen(bool rescaleCentre);
  bool ShowNewGeometry();
  float AnpassenFaktor() const;

  // --- Opening and stepping through the folder ---------------------------------------------
  // Opens a picture and lists its folder with `type` (the open dialog's last choice); a filter file
  // given instead opens its picture.
  bool OpenFromCommandLine(const std::filesystem::path& path, ListType type = ListType::AllPictures);
  bool OpenPicture(const std::filesystem::path& picture,
                   const std::optional<std::filesystem::path>& filterFile = std::nullopt);
  NavResult Next();
  NavResult Previous();
  NavResult First();
  NavResult Last();
  NavResult Forward10();
  NavResult Back10();

  // --- Parameters and the preview -------------------------------------------------------
  TProcessParams& Params() { return PreviewProcess.Params(); }
  // A control moved: the preview is rendered when the control is released.
  void ParameterChanged();
  // The control was released (mouse up, key up, wheel and spin timers, check boxes).
  void ControlReleased();
  void UpdatePreview(bool render);
  void ResetAllControls();
  // Moves the parameters to a stored set; a complete set first resets everything. A strength
  // below 1 moves the blended values only that part of the way from neutral.
  void ApplyFilterSet(const TFilterSet& set, bool complete, float strength);
  TFilterSet CaptureFilterSet() const;
  // A filter file for the open picture. From outside ("Filter-Datei laden ...", a dropped file) its
  // geometry is applied only where it fits (asking when it was made for another picture); a file
  // that belongs to the picture (its submenu, the chooser) first returns the picture to its
  // original geometry and then applies the file's change list.
  bool OpenFilterFile(const std::filesystem::path& kvf, bool fromOutside = true);
  // "Filter-Datei speichern ...": the current settings and change list, without a saved name.
  bool SaveFilterFile(const std::filesystem::path& kvf);
  // "Filter anwenden für zweiten Bearbeitungsdurchgang": the current filters are baked into the
  // working picture as a step of the change list (its negative with `invert`), and the controls
  // start again from neutral. False without a picture.
  bool ApplyForSecondPass(bool invert);
  // A format command ("90° rechts drehen", "Horizontal spiegeln", a resize): applied at once to
  // the full-resolution working copy, appended to the change list, the preview rebuilt from it.
  // False without a picture or when the change cannot be applied (reported, nothing appended).
  bool ApplyFormatChange(std::unique_ptr<TCustomFormChange> change);
  void ShowFilterState();
  std::string FilterText() const;
  void SetBlackWhiteRows(int mixIndex, int toneIndex);
  int MixIndex() const { return mixIndex_; }
  int ToneIndex() const { return toneIndex_; }

  // --- Saving ------------------------------------------------------------------------------
  std::filesystem::path ProposedTarget() const;
  std::filesystem::path ProposedWebTarget() const;
  // "Einstellungen speichern für Stapel-Verarbeitung": only the batch filter file is written.
  bool SaveBatchSettings();
  // Starts the save thread; false when nothing was started (no picture, a save runs, the user
  // declined to overwrite). SaveNext and SavePrevious open the neighbour picture at once.
  bool Save(SaveCommand command, const std::filesystem::path& chosenTarget = {}, bool greyscale = false);
  bool SaveRunning() const { return saveThread_ && !saveThread_->Finished(); }
  // Waits for a running save (tests, closing at program end).
  void WaitForSave();

  // --- Clipboard ---------------------------------------------------------------------------
  // "Kopieren": the picture processed at full resolution, with its resolution.
  bool CopyToClipboard();
  // "Einfügen als neues Bild": the clipboard's picture becomes a document without a file.
  bool PasteAsNewPicture();
  // A picture without a file ("Zwischenablage.jpg", "Scan.jpg") becomes the document.
  bool OpenNewPicture(const std::string& name, Bitmap picture, int xPixelsPerMetre, int yPixelsPerMetre);
  bool NoOriginal = false;

  // --- Closing -----------------------------------------------------------------------------
  // False while a save or load runs: the window then closes by itself via CloseNow.
  bool RequestClose();

  // --- State the window reads --------------------------------------------------------------
  TProcess PreviewProcess;
  Bitmap OrigBitmap2, OrigBitmap, PreviewBitmap;
  float Faktor = 1.0f;
  std::unique_ptr<TMyJpegImageEx> Picture;
  TFormChangeList Changes;
  TFileList Files;
  TSaveParams SaveOptions;
  std::filesystem::path SourceFolder, TargetFolder, WebTargetFolder;
  TFilterSet LastSavedSet, LastActiveSet, FilterFileSet;
  // The preset applied last (its neutral groups unmarked, named with its menu caption) and the
  // strength it is applied with; state 3 lasts while the parameters equal it at full strength.
  TFilterSet PresetSet;
  float PresetStrength = 1.0f;
  int FilterState = fsNeutral;
  // The user's standard values the reset goes to (frame, caption, gradation, sharpening); the
  // built-in ones while null.
  const TStandardSet* Standard = nullptr;
  bool PictureLoaded = false;
  bool PreviewDirty = false;
  // Counts the rebuilds of the reduced picture from the full one: every change of OrigBitmap2
  // (a load, a geometry change, a stroke taken over) comes with one.
  int FullPictureVersion = 0;
  // The loupe covers the view: the preview cycle hands the parameters on without rendering.
  bool LoupeMaximized = false;
  // The optical centre at full resolution, as the save takes it.
  OpticalCentre FullResolutionCentre() const;
  // The grain scale of the full-resolution outputs: grain keeps its size relative to the uncut scene.
  double FullResolutionGrainScale() const;
  bool UpdatesSuspended = false;
  bool CloseRequested = false;
  int Renders = 0;  // how often the preview was rendered (the cycle's rules in tests)
  std::string LastSaveStatus;
  // The picture the background reader is decoding ahead; empty when none.
  std::filesystem::path PrefetchTarget() const { return prefetch_ ? prefetchFile_ : std::filesystem::path(); }
  std::filesystem::path CurrentFile() const { return Picture ? Picture->FileName : std::filesystem::path(); }
  // The texts a caption of the current picture may show (printing draws them too).
  const TPictureInfo& CaptionInfo() const { return captionInfo_; }

 private:
  std::unique_ptr<TMyJpegImageEx> LoadPicture(const std::filesystem::path& picture);
  // The picture shown before stays with its pixels, so that stepping back is immediate.
  void KeepAsPrevious(std::unique_ptr<TMyJpegImageEx> shown);
  // The picture object is loaded: prepares the bitmaps, filter settings and preview.
  void ShowLoadedPicture(const std::optional<std::filesystem::path>& filterFile);
  void StartPrefetch();
  void ApplyBelongingFilterFile(const std::optional<std::filesystem::path>& filterFile);
  bool ChangeListWanted();
  bool ApplyChangeList();
  void RebuildReduced(bool fromLoader);
  double PreviewScale() const;  // preview width / full width
  void SaveFinished(const SaveResult& result, const std::filesystem::path& file);
  // Runs a step whose faults (engine, files, geometry) are reported instead of thrown on.
  bool Guarded(const std::function<void()>& step);
  void ReportEngineError(const std::string& message);
  void DrawFrameAndCaption();
  bool ActiveGroupsNeutral() const;
  // The window closes once the last running save or load has ended.
  void CloseIfRequested();
  // After a large picture was saved, its full-resolution bitmap is read back.
  void RebuildAfterLargeSave();
  // The picture kept for going back gets its pixels back from a save that has ended.
  void TakeBackHandedOver();
  NavResult Navigate(NavResult (TFileList::*step)(const OpenPictureFn&));
  void Post(std::function<void()> task);

  DocumentView view_;
  int viewWidth_ = 1024, viewHeight_ = 675;
  int mixIndex_ = 0, toneIndex_ = 0;
  std::unique_ptr<TJpgOpenThread> prefetch_;
  std::unique_ptr<TMyJpegImageEx> previous_;
  std::filesystem::path prefetchFile_;
  std::unique_ptr<TSaveThread> saveThread_;
  std::filesystem::path batchFile_;      // the "_todo.kvf" the picture was opened with
  std::filesystem::path largeSaveFile_;  // a large picture whose bitmap the save thread holds
  // The full picture of a save followed at once by a step away: the save thread copies it on its
  // own thread, and once the save has ended it returns to the picture kept for going back.
  std::shared_ptr<Bitmap> handedOver_;
  std::filesystem::path handedOverFile_;
  OpticalCentre fullCentre_;  // the optical centre at full resolution
  std::string lastEngineError_;  // the fault told last, so that a render does not repeat it
  TPictureInfo captionInfo_;  // the texts a caption may show, from the picture's metadata
};

}  // namespace kv
