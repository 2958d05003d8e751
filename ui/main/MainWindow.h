#pragma once
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QEvent>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "controller/Document.h"
#include "engine/ViewDisplays.h"
#include "files/FileList.h"
#include "files/Settings.h"
#include "ui/main/MenuTable.h"

namespace kv::ui {

class PreviewView;
class PrintPreviewDialog;
class TLoupe;
class TLoupeTools;
class TLoupeParamsDlg;
class ScanImport;
class TMouseTrackBar;
class TControlColumn;
class TPresetCommands;
class TAlignPresetCommands;
class TStatusPanels;
struct CropToolMemory;
class TCropTool;
struct AlignToolMemory;
struct GradientToolMemory;

// The editor's main window: the picture view, the control column with the sliders of the first
// page, the menus for opening, saving and stepping through the folder, and the status bar.
class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  // `settingsFile` may be null (tests): nothing is read or written then.
  explicit MainWindow(TSettingsFile* settingsFile = nullptr, QWidget* parent = nullptr);
  ~MainWindow() override;

  TDocument& Document() { return *document_; }
  TPresetCommands& Presets() { return *presets_; }
  TAlignPresetCommands& AlignPresets() { return *alignPresets_; }
  TSettings& Settings() { return settings_; }
  bool OpenPath(const QString& path);
  // A folder becomes the source folder and its first picture opens.
  bool OpenFolderPath(const std::filesystem::path& folder);
  // Files dropped on the window (or handed over by a second start).
  void DropFiles(const QStringList& names);
  // The arguments of a second program start: the window comes to the front and opens them.
  // A second start's arguments: like the command line at start, the first one is opened.
  void HandOver(const std::vector<std::string>& args);
  void HandOver(const QString& path);
  TControlColumn& Controls() { return *controls_; }
  // For tests: the slider bound to a parameter by its caption or its name.
  TMouseTrackBar* Slider(const QString& caption) const;
  QString FilterText() const;
  // The document's panels: 0 size and zoom, 1 save state, 2 position in the folder.
  QString StatusText(int panel) const;
  // The status bar's own panels: 0 save state, 1 size and zoom, 2 ... 10 camera data.
  QString StatusPanelText(int panel) const;
  PreviewView* View() const { return view_; }
  int ToolMode() const { return toolMode_; }
  // Switches panels and menus; tool panels call it with 0 when they end.
  void SetToolMode(int mode);
  bool FitMode() const { return fitMode_; }
  // "platzsparend anordnen" (true) / "lockerer anordnen" (false).
  void SetSpaceSaving(bool compact);
  bool SpaceSaving() const { return spaceSaving_; }
  bool FullScreenOn() const { return fullScreen_; }
  // Runs a zoom command; false when refused (tool mode, limit reached).
  bool Zoom(const char* command);
  // Hook for the tools of later steps: a mouse event on the picture in a tool mode.
  std::function<void(QEvent::Type, Qt::MouseButton, QPoint)> toolMouse;
  // Hook for the tools: a key of a tool mode (the arrows in the crop modes, Enter in the gradient
  // mode). The window consumes the key either way.
  std::function<void(int key)> toolKey;
  // Tests answer the file and folder dialogs: (title, start, filter) -> chosen path or empty.
  std::function<QString(const QString&, const QString&, const QString&)> chooseFile;
  // Tests answer "Bild öffnen": (start folder, filters, chosen filter in/out) -> chosen files.
  std::function<QStringList(const QString&, const QStringList&, int&)> chooseOpenFiles;
  // The list type chosen last in the open dialog: folder lists hold these pictures.
  ListType OpenListType() const { return listType_; }
  // Hooks of the pipettes: end an armed pick (true when one was armed), re-arm the last one.
  std::function<bool()> endPick;
  std::function<void()> rearmLastPick;
  TMenuCommands& Commands() { return commands_; }
  // Enables the menu items by the current state.
  void RefreshMenus();
  ScanImport& Scanner() { return *scanImport_; }

  // Tests answer "Parameter für das Speichern und Öffnen": true for OK.
  std::function<bool(class TSaveParamsDlg&)> runSaveParamsDialog;
  // Tests answer the filter-file chooser: true for "Bild mit markierter Filter-Datei öffnen".
  std::function<bool(class TkvfOpenDlg&)> runFilterChooser;
  // A filter file dropped or handed over: applied to the open picture, else its picture opens.
  void OpenFilterFileFromOutside(const QString& path);

  // The measuring point (picture pixels of the preview; none when empty) and its values.
  void SetMeasuringPoint(std::optional<QPoint> point);
  std::optional<QPoint> MeasuringPoint() const { return measurePoint_; }
  QString MeasuringText() const;
  // A left click into the histogram box at `position` (box pixels).
  void HistogramPressed(QPoint position);
  QWidget* Histogram() const { return histogram_; }

  // The loupe over the picture view; tests answer its settings dialog (true for OK).
  TLoupe* Loupe() const { return loupe_; }
  // The clone stamp and the preset brush in the loupe.
  TLoupeTools* LoupeTools() const { return loupeTools_; }
  std::function<bool(TLoupeParamsDlg&)> runLoupeParamsDialog;

  // Message boxes are shown unless a test answers them: the last text shown is kept.
  std::function<bool(const QString&)> answerQuestion;
  QString lastMessage;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildMenus();
  // The loupe (LoupeCommands.cpp).
  void BuildLoupe();
  void UpdateLoupe(const TProcess* held);
  bool FullPointOfPreview(QPoint previewPoint, QPoint* full) const;
  void OpenLoupe(std::optional<QPoint> full, QPoint panelPoint, QPoint fallbackPanel);
  void ToggleLoupe(bool maximize);
  void MiddleClickLoupe(QPoint previewPoint);
  bool LoupeZoom(std::string_view command);
  void ShowViewCaption();
  void LoupeSettingsDialog();
  // The armed pick mode arms or ends the loupe's painting tools.
  void LoupePickModeChanged(int mode);
  // The painted full picture is reduced again for the preview.
  void RebuildFromPainted();
  // Alt in the clone stamp's mode picks its source while held.
  void LoupeAltKey(bool down);
  void BindViewCommands();
  void BindGeometryCommands();
  bool ApplyFormat(std::unique_ptr<TCustomFormChange> change);
  void OpenResizePanel();
  void RepeatResize();
  // The tools drawn on the preview (GeometryTools.cpp): each has its panel in place of the
  // control column while its tool mode lasts.
  void BindGeometryTools();
  void ShowToolPanel(QWidget* panel);
  void CloseToolPanel();
  TCropTool* OpenCropTool();  // nullptr when refused
  void CutWithLast();
  // A left drag on the picture in filter mode draws a crop rectangle; a click does not open the
  // tool, and with the sharpening dialog open it moves the dialog's 100 % piece there.
  void CropDragPressed(QPoint point);
  bool CropDragMoved(QPoint point);
  void CropDragReleased(QPoint point);
  // The alignment panel (AlignCommands.cpp).
  void BindAlignCommands();
  AlignToolMemory& AlignMemory();
  void OpenAlignTool();
  void AlignWithLast();
  bool CommitAlignment(std::unique_ptr<TFormAligning> alignment);
  void AlignmentAfterReload(std::unique_ptr<TFormAligning> undone);
  // The gradient tool (GradientCommands.cpp).
  void OpenGradientTool();
  QWidget* BuildSplitter(QWidget* column, QWidget* view);
  void BuildStatusBar();
  void SetDocumentStatus(int panel, const std::string& text);
  void PictureShown();
  void RefreshTitle();
  void FormResize();
  void RestoreWindow();
  void StoreWindow();
  void FitOnScreen();
  void SetFullScreen(bool on);
  void SetGrayBorder(bool on);
  void BackgroundDialog();
  void HoldPressed(bool warning, Qt::MouseButton button);
  void HoldReleased();
  void Readout(QPoint point, bool inside);
  void BindMeasuringPoint();
  void ShowMeasuringPoint();
  void PaintMeasuringPoint(QImage& histogram) const;
  bool HandleInput(QObject* watched, QEvent* event);
  friend class InputFilter;
  // File commands
  void BindFileCommands();
  QString ChooseSaveFile(const QString& title, const QString& start, const QString& filter);
  QString ChooseFolder(const QString& title, const QString& start);
  bool Confirm(const QString& text);
  void RenameOriginal();
  void TrashOriginal();
  void ShowEmpty(const QString& why);
  void ShowProperties();
  bool ChooseExternalProgram();
  void ShowExternalProgram();
  bool OpenWithExternalProgram(const std::filesystem::path& file);
  void SaveAndOpenExternally();
  void ChooseSourceFolder();
  void ChooseTargetFolder(bool web);
  void OpenFolder(const std::filesystem::path& folder);
  void ShowPictureList();
  void RefreshList();
  void SetIniLocation(bool programFolder);
  void ShowStoredOptions();
  void OpenHelpFile(const char* name);
  void PasteKeepingMetadata();
  void ChangeListCommand(const char* command);
  void ReadStoredChanges();
  void StoreChanges();
  void SaveRemembering(SaveCommand command, const std::filesystem::path& target = {}, bool greyscale = false);
  void BindCommand(std::string_view command, std::function<void()> handler);
  // Filter files of the current picture
  void BindFilterFileCommands();
  std::string ChooseBelongingFilterFile(const std::vector<std::string>& names);
  void RebuildBelongingMenu();
  void ChooseAndOpenBelonging();
  MenuState CurrentMenuState() const;
  void ApplyStoredSet(const TFilterSet& set, int state);
  void OpenRecent(int index);
  QWidget* BuildControls();
  QWidget* BuildLayoutButtons();
  void ReadParametersIntoControls();
  void ShowPreview(const Bitmap& bitmap);
  void ShowHistogram();
  void Message(const QString& text, bool error);
  void OpenDialog();
  void SaveAsDialog();
  void SaveWebDialog(bool maxSize);
  void UpdateRecentMenu();
  // "Drucken ...": the print dialog for the current picture; the settings are written afterwards.
  void PrintDialog();
  void ReadSettings();
  void AskResetSettings(const QString& question);
  // With presets the write is deliberate: it replaces even a file that was damaged at reading.
  void WriteSettings(bool withPresets = false);

  TSettingsFile* settingsFile_;
  TSettings settings_;
  std::unique_ptr<TDocument> document_;
  PreviewView* view_ = nullptr;
  QLineEdit* filterEdit_ = nullptr;
  QLabel* histogram_ = nullptr;
  TMenuCommands commands_;
  int toolMode_ = 0;
  bool fitMode_ = true;
  bool fullScreen_ = false;
  Qt::WindowStates stateBeforeFullScreen_;
  const void* shownPicture_ = nullptr;
  std::string shownFile_;
  QLabel* panels_[11] = {};
  TStatusPanels* statusRow_ = nullptr;  // lays out panels_
  QLabel* readout_ = nullptr;
  QLabel* measureLabel_ = nullptr;
  std::optional<QPoint> measurePoint_;
  QSize measureSize_;
  struct Measured {
    RgbReadout before, after;
  };
  std::optional<Measured> measured_;
  QToolButton* holdOriginal_ = nullptr;
  QToolButton* holdWarning_ = nullptr;
  QWidget* column_ = nullptr;
  QToolButton* fullScreenName_ = nullptr;
  QToolButton* compactButton_ = nullptr;
  QToolButton* looseButton_ = nullptr;
  bool spaceSaving_ = false;
  int ctrlTaps_ = 0;
  std::filesystem::path renameFolder_;
  ListType listType_ = ListType::AllPictures;
  class TPictureListPanel* listPanel_ = nullptr;
  std::vector<QAction*> belongingActions_;
  TFormChangeList lastSavedChanges_;
  QTimer* ctrlTimer_ = nullptr;
  bool clipboardPicture_ = false;
  TControlColumn* controls_ = nullptr;
  TPresetCommands* presets_ = nullptr;
  TAlignPresetCommands* alignPresets_ = nullptr;
  bool closeAllowed_ = false;
  PrintPreviewDialog* printDialog_ = nullptr;  // lives for the whole run
  ScanImport* scanImport_ = nullptr;
  // The last resize, repeated by "Bildgröße".
  struct LastResize {
    int Length = 0, Width = 0;
    bool Proportional = true;
    int Dpi = 0;
  };
  std::optional<LastResize> lastResize_;
  QPointer<QWidget> toolPanel_;
  // The open tool follows a rebuilt preview (a window resize refits it).
  std::function<void(const QImage&)> toolPreview_;
  std::shared_ptr<CropToolMemory> cropMemory_;
  std::optional<QPoint> cropPress_;         // a left press in filter mode, until it becomes a drag
  QPointer<TCropTool> cropFromFilterMode_;  // the crop tool a filter-mode drag opened
  QPoint cropDragFrom_;
  std::shared_ptr<AlignToolMemory> alignMemory_;
  std::shared_ptr<GradientToolMemory> gradientMemory_;
  // The open tool is told before its panel goes (Esc, another tool, its own end).
  std::function<void()> toolClosed_;
  TLoupe* loupe_ = nullptr;
  TLoupeTools* loupeTools_ = nullptr;  // a child of the loupe
  int armedPickMode_ = 0;              // the pick mode the loupe's tools last followed
  bool altPicksSource_ = false;        // Alt switched the clone stamp to picking its source
  int loupePictureVersion_ = -1;
  bool loupeShowsOriginal_ = false;  // the hold button shows the original in the loupe too
  // Last member: removed from the application first when the window goes.
  std::unique_ptr<QObject> inputFilter_;
};

// The lowest input value from which on the engine's luma curve stays above 0.996.
int HistogramWhitePoint(TProcess& engine);

}  // namespace kv::ui
