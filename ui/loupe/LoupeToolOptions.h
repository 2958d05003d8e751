#pragma once
// The options panel of the loupe's painting tools (radius, opacity, hardness, the clone's
// " koppeln", the brush's " invert." and preset list) and the brush's blur-radius pop-up. The
// panel edits the tools' model; it computes no pixels.
#include <QComboBox>
#include <QFrame>
#include <QWidget>
#include <functional>

#include "controller/LoupeStrokes.h"
#include "files/Settings.h"

class QCheckBox;
class QLabel;
class QSpinBox;
class QToolButton;

namespace kv::ui {

class TMouseTrackBar;

// The brush's preset list: refilled each time it drops down.
class TPresetCombo : public QComboBox {
  Q_OBJECT
 public:
  using QComboBox::QComboBox;
  std::function<void()> aboutToShow;
  void showPopup() override;
};

// The pop-up with the radius of the blur mask of the two blur presets.
class TBlurRad : public QFrame {
  Q_OBJECT
 public:
  explicit TBlurRad(QWidget* parent);
  // Shows the pop-up with its top left at `globalTopLeft`.
  void Open(int radius, QPoint globalTopLeft);
  int Radius() const;
  QLabel* Label() const { return label_; }
  TMouseTrackBar* Slider() const { return slider_; }

 signals:
  // The pop-up closed (or the slider lost the focus) with another radius than it opened with.
  void radiusChosen(int radius);

 protected:
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Commit();
  QLabel* label_ = nullptr;
  TMouseTrackBar* slider_ = nullptr;
  int opened_ = 45;
};

class TLoupeToolOptions : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 455;

  explicit TLoupeToolOptions(TLoupeStrokes& model, QWidget* parent = nullptr);

  // The user's filter presets, listed after the built-in brush presets.
  std::function<const TFilterList&()> userPresets;
  // The brush painted the picture again (an opacity change of an inverted brush): the loupe
  // renders.
  std::function<void()> sourceChanged;
  // Where the focus goes after a choice (the loupe's step bar).
  std::function<void()> focusStepBar;

  // Shows the options of `tool` and activates it in the model.
  void ShowFor(LoupeTool tool);
  // Before each stamp: the edits are repaired and their values go to the model.
  ToolValues TakeValues();
  // A click into the picture in brush mode while the opacity edit is being edited: the edit is
  // left first, so that the stroke uses the new value.
  void LeaveOpacityEdit();

  void LoadSettings(const TSettings& settings);
  void StoreSettings(TSettings& settings) const;

  QSpinBox* RadiusEdit() const { return spins_[0]; }
  QSpinBox* OpacityEdit() const { return spins_[1]; }
  QSpinBox* HardnessEdit() const { return spins_[2]; }
  QLabel* SpinLabel(int i) const { return labels_[i]; }
  QCheckBox* CoupleBox() const { return couple_; }
  QCheckBox* InvertBox() const { return invert_; }
  TPresetCombo* PresetList() const { return presets_; }
  QToolButton* BlurButton() const { return blurButton_; }
  TBlurRad* BlurPopup() const { return blur_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  const TFilterList& UserPresets() const;
  void FillPresetList();
  void PresetChosen(int index);
  void InvertClicked();
  void OpacityLeft();
  void OpenBlurPopup();
  void BlurRadiusChosen(int radius);
  void ShowBlurButton();
  void AfterChoice();

  TLoupeStrokes& model_;
  QSpinBox* spins_[3] = {};
  QLabel* labels_[3] = {};
  QLabel* coupleLabel_ = nullptr;
  QCheckBox* couple_ = nullptr;
  QLabel* invertLabel_ = nullptr;
  QCheckBox* invert_ = nullptr;
  TPresetCombo* presets_ = nullptr;
  QToolButton* blurButton_ = nullptr;
  TBlurRad* blur_ = nullptr;
  int opacityOnEntry_ = 100;
};

}  // namespace kv::ui
