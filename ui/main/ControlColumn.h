#pragma once
// The control column of the main window: the exposure panel, the gradation panel, the two tab
// controls with the pages of the filter parameters, the filter panel, and the two engine
// dialogs. Every slider comes from the control table through one binding; this class holds the
// state beyond the engine fields (chains, automatic tone, hold buttons, pipettes) and one file
// per page builds that page.
#include <QImage>
#include <QPoint>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <utility>

#include "controller/Document.h"
#include "ui/main/ControlBinding.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
class QVBoxLayout;

namespace kv::ui {

class TMaskDialog;
class TextEditDialog;
class TSharpenDialog;
class TStripBox;

// Picking modes of the pipettes; 0 = none.
enum PickMode {
  pmNone = 0, pmGreyPoint = 1, pmSkinTone = 2, pmFilm = 3, pmThreshold = 4, pmFillLevel = 5, pmLightsLevel = 6,
  pmContrastPosition = 7, pmHue = 8, pmBlackPoint = 9, pmFrameColour1 = 10, pmFrameColour2 = 11,
  pmFrameColour3 = 12, pmTextColour = 13, pmTextPosition = 14, pmVignetteCentre = 15, pmSmoothEmphasis = 16,
};

// The two slider positions a camera item of the gradation list stands for ("5,6 - 0,0  Fuji F20"
// gives 56 and 0); false for an item without them.
bool GradationPresetPositions(const QString& item, int& gradation, int& damping);

class TControlColumn : public QWidget {
  Q_OBJECT
 public:
  // `standard` holds the user's stored defaults ("als Vorgabe" writes them); it outlives the column.
  TControlColumn(TDocument& document, TStandardSet& standard, QWidget* parent = nullptr);
  ~TControlColumn() override;

  TControlBinding& Binding() { return *binding_; }
  // Every control from the engine's parameters (after a reset or a loaded set).
  void ShowParameters();
  // The parameters were replaced as a whole (reset, filter file, preset): the controls follow and
  // the automatic tone starts again from its first level.
  void ParametersReplaced();
  // Controls act only on a picture.
  void SetPictureLoaded(bool loaded);

  // The preset strength panel (shown while a preset is applied): moving it applies `preset`
  // again with the new strength.
  void SetPreset(const TFilterSet& preset);
  int PresetStrengthPosition() const;

  // Pipettes: the armed mode, and a click in the preview (picture coordinates of OrigBitmap).
  int PickMode() const { return pickMode_; }
  int LastPickMode() const { return lastPickMode_; }
  void SetPickMode(int mode);
  void PickAt(int x, int y, bool fullResolution = false);
  // A left click into the main view at a point of the shown preview (a frame around the picture
  // included); false when no pipette was armed.
  bool PickInView(QPoint point);
  // Ends an armed pipette (true when one was armed); arms the last one again (a short Ctrl tap).
  bool EndPick();
  void RearmLastPick();
  std::function<void(int mode)> pickModeChanged;

  // Runs the caption's text editor (tests answer it); true when its text is to be taken.
  std::function<bool(TextEditDialog&)> runTextEditor;

  // Automatic tone: the caption of the "A" button and one click on it.
  QString AutoToneCaption() const;
  // "Gradationsanpassung: " with both gradation values, for the menu.
  QString GradationMenuCaption() const;
  // Runs whenever the caption changes (a gradation slider moved, a preset or a reset).
  std::function<void()> gradationCaptionChanged;
  // The gradation panel is shown or hidden from the menu; the column's scroll range follows.
  void SetGradationPanelVisible(bool visible);
  bool GradationPanelVisible() const;
  void AutoToneClicked();

  TMaskDialog* MaskDialog();
  TSharpenDialog* SharpenDialog();
  QTabWidget* FirstTabs() const { return tabs1_; }
  QTabWidget* SecondTabs() const { return tabs2_; }
  QTabWidget* ThirdTabs() const { return tabs3_; }

  // A hold button is down: the loupe shows the switched-off state `off` (null on release).
  bool Holding() const { return holding_; }
  std::function<void(const TProcess* off)> holdShown;
  // Whether a hold button's switched-off preview is cached (until the next render).
  bool OffCacheValid(int tag) const;
  // Shows the document's preview bitmap without rendering (the hold buttons' cached previews).
  std::function<void()> showPreview;

  // Draws the markers over the painted histogram, by the page shown; the last drawn markers
  // (tone values, -1 when not drawn).
  void PaintHistogramMarkers(QImage& box);
  int WhitePointMarker() const { return whitePointMarker_; }
  int ThresholdMarker() const { return thresholdMarker_; }
  std::pair<int, int> ContrastBand() const { return contrastBand_; }
  // After every preview shown: what depends on the picture (enabled states, the frame's size).
  void PreviewShown();

  // Histogram display modes.
  bool ThreeChannelHistogram() const;
  bool EmphasisedHistogram() const;
  std::function<void()> histogramModeChanged;

 private:
  friend class TMaskDialog;
  friend class TSharpenDialog;

  QWidget* BuildExposurePanel();
  QWidget* BuildGradationPanel();
  QWidget* BuildFilterPanel();
  QWidget* BuildLightsPage();
  QWidget* BuildContrastPage();
  QWidget* BuildSpectrumPage();
  QWidget* BuildColoursPage();
  QWidget* BuildBlackWhitePage();
  QWidget* BuildFramePage();
  QWidget* BuildTextPage();
  QWidget* BuildSharpenPage();
  QWidget* BuildVignettePage();
  QWidget* BuildGrainPage();

  // A check box bound to an engine flag; renders at once. `after` runs after the flag was written.
  QCheckBox* AddCheck(QGridLayout* grid, const QString& text, const QString& hint, bool TProcessParams::*field,
                      std::function<void()> after = {});
  // A caption that resets something when clicked.
  QLabel* ClickableCaption(const QString& text, std::function<void()> onClick);
  QToolButton* Pipette(const QString& text, const QString& hint, int mode);
  QToolButton* HoldButton(const QString& hint, int tag);
  void Render();  // a control changed and was released at once
  void AddRefresh(std::function<void()> refresh) { refreshers_.push_back(std::move(refresh)); }

  // Special rules.
  void BlackSeparateToggled(bool separate);
  void SaturationModeChosen(int mode);
  void ResetSaturationGroup();
  void MixerChosen(int index, bool byUser);
  void ToneChosen(int index, bool byUser);
  void UpdateBlackWhiteEnabled();
  void UpdateVignettePipette();
  void UpdateFramePanels();
  void ShowFrameSize();
  void UpdateGradationCaption();
  void ExtendRatioEdited();
  void ShowExtendRatio();
  void ShowTextState();
  void ResetAutoToneCaption();

  // Chains (Shift). The active group, for tests and the link marks.
 public:
  int ActiveChain() const { return chain_; }

 private:
  void StartChain(const ControlRow& row);
  void EndChain(const ControlRow& row);
  void FollowChain(const char* moved);
  int GroupOf(const ControlRow& row) const;
  void ShowChainMarks();

  // Pipettes with more than one value to set.
  void PickTextPosition(QPoint point);
  void PickFilm(int x, int y);

  // Hold-to-disable buttons.
  void HoldPressed(int tag);
  void HoldReleased(int tag);
  void SwitchOff(int tag, TProcessParams& p);
  bool HoldCacheValid(int tag) const;
  void ShowHeldState(const TProcess& state, const Bitmap& bitmap);

  TDocument& document_;
  TStandardSet& standard_;
  std::unique_ptr<TControlBinding> binding_;
  std::vector<std::function<void()>> refreshers_;
  QWidget* pages_ = nullptr;
  QTabWidget* tabs1_ = nullptr;
  QTabWidget* tabs2_ = nullptr;
  QTabWidget* tabs3_ = nullptr;
  TMaskDialog* maskDialog_ = nullptr;
  TSharpenDialog* sharpenDialog_ = nullptr;

  // Exposure panel and automatic tone.
  QPushButton* autoButton_ = nullptr;
  int autoLevel_ = 0;
  struct SavedTone {
    double aperture = 0, blackR = 0, blackG = 0, blackB = 0, contAdjustment = 0;
    bool ycbcr = false;
  } savedTone_;

  // Gradation and filter panels.
  QComboBox* gradationCombo_ = nullptr;
  QLabel* gradationCaption_ = nullptr;
  QWidget* gradationPanel_ = nullptr;
  QWidget* filterPanel_ = nullptr;
  TMouseTrackBar* presetStrength_ = nullptr;
  QLabel* presetStrengthLabel_ = nullptr;
  TFilterSet preset_;

  // "Lichter..."
  QToolButton* blackSeparate_ = nullptr;

  // "Farben"
  std::array<QAbstractButton*, 3> saturationModes_{};
  QCheckBox* balanced_ = nullptr;
  QWidget* saturationPanel_ = nullptr;

  // "Spektrum" and "S/W"
  TStripBox* spectrumStrip_ = nullptr;
  TStripBox* toningStrip_ = nullptr;
  QComboBox* mixerCombo_ = nullptr;
  QComboBox* toneCombo_ = nullptr;
  QToolButton* mixerHold_ = nullptr;
  QToolButton* toneHold_ = nullptr;
  QLabel* mixStrengthCaption_ = nullptr;
  int mixerBeforeHold_ = 0;
  int previousTone_ = 0;

  // "Rahmen"
  QCheckBox* frameOn_ = nullptr;
  QCheckBox* frameInside_ = nullptr;
  QCheckBox* frameKeepRatio_ = nullptr;
  QCheckBox* frameExtend_ = nullptr;
  QLineEdit* extendEdit1_ = nullptr;
  QLineEdit* extendEdit2_ = nullptr;
  QWidget* transparencyPanel_ = nullptr;
  QLabel* newSizeLabel_ = nullptr;
  QWidget* framePaintBox_ = nullptr;

  // "Text"
  QCheckBox* textOn_ = nullptr;
  QPushButton* fontButton_ = nullptr;
  QWidget* textColourBox_ = nullptr;
  QWidget* anchorPanel_ = nullptr;
  std::array<QToolButton*, 9> anchors_{};
  std::array<QToolButton*, 3> alignButtons_{};
  QCheckBox* textSymmetric_ = nullptr;

  // "Vignette/Verlauf"
  QToolButton* vignetteCentre_ = nullptr;

  // Histogram modes and markers.
  QWidget* contrastPage_ = nullptr;
  int whitePointMarker_ = -1, thresholdMarker_ = -1;
  std::pair<int, int> contrastBand_{-1, -1};
  QToolButton* rgbHistogram_ = nullptr;
  QToolButton* emphasisHistogram_ = nullptr;

  // Chains: the active group (0 none) and the captures taken when it started.
  int chain_ = 0;
  std::array<double, 4> captures_{};
  double captureMean_ = 0;
  const void* chainMembers_ = nullptr;  // the active group's sliders
  bool chaining_ = false;

  // Hold buttons: the caches valid since the last render, and the parameters around a hold.
  std::array<bool, 15> offCacheValid_{};
  int cacheRenders_ = -1;  // the render that made the caches; any later one clears them
  std::unique_ptr<TProcess> holdNormal_, holdOff_;  // parameters and histograms of both previews
  Bitmap normalBitmap_, offBitmap_;
  TProcessParams backup_;
  bool holding_ = false;

  int pickMode_ = pmNone;
  int lastPickMode_ = pmNone;
};

}  // namespace kv::ui
