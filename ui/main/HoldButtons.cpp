// The hold-to-disable buttons: while the left button holds one, its group of parameters is
// switched off so that the user can compare; releasing brings the live values back.
#include <QApplication>
#include <QComboBox>

#include "filter/MixToneTables.h"
#include "ui/main/ControlColumn.h"
#include "ui/main/MouseTrackBar.h"
#include "ui/main/SharpenDialog.h"
#include "ui/main/StripBox.h"

namespace kv::ui {

void TControlColumn::SwitchOff(int tag, TProcessParams& p) {
  switch (tag) {
    case 0: p.Balance = 0; break;
    case 1: p.Mids = 1; break;
    case 2: p.FillLight = p.FillSaturation = p.LightsExposure = p.LightsSaturation = 0; break;
    case 3: p.BlackR = p.BlackG = p.BlackB = 0; break;
    case 4: p.LocalContStrength = 0; break;
    case 5: p.ContAdjustment = 0; break;
    case 6: p.SpWidth = 0; p.SpInvert = false; break;
    case 7: p.SpShowSelection = true; p.NoiseStrength = 0; break;
    case 8: p.Red = p.Green = p.Blue = 0; break;
    case 9: p.Saturation.fill(1.0); p.Tonecontrol = false; p.SaturationMode = 0; break;
    case 10: {
      const MixRow& neutral = kMixTable[2];
      p.MixRed = static_cast<float>(neutral.red);
      p.MixGreen = static_cast<float>(neutral.green);
      p.MixBlue = static_cast<float>(neutral.blue);
      break;
    }
    case 11: {
      const ToneRow& off = kToneTable[0];
      p.ToneBlackHue = static_cast<float>(off.blackHue);
      p.ToneWhiteHue = static_cast<float>(off.whiteHue);
      p.ToneBlackSat = static_cast<float>(off.blackSat);
      p.ToneWhiteSat = static_cast<float>(off.whiteSat);
      p.ToneStrength = 1;
      break;
    }
    case 12: p.VignettingStrength = 0; break;
    case 13: p.ClarityStrength = 0; break;
    case 14: p.NoiseStrength = 0; break;
    default: break;
  }
}

// The first press renders the preview with the group switched off and keeps both previews;
// until the next render further presses only exchange the two.
bool TControlColumn::HoldCacheValid(int tag) const {
  return offCacheValid_[static_cast<size_t>(tag)] && cacheRenders_ == document_.Renders && holdNormal_ && holdOff_;
}

void TControlColumn::ShowHeldState(const TProcess& state, const Bitmap& bitmap) {
  // The histogram and the read-outs follow the shown preview; the live values stay.
  const TProcessParams live = document_.Params();
  document_.PreviewProcess.AssignFrom(state, 1.0);
  document_.Params() = live;
  document_.PreviewBitmap = bitmap;
  if (showPreview) showPreview();
}

void TControlColumn::HoldPressed(int tag) {
  if (!document_.PictureLoaded || holding_) return;
  // A pending wheel or spin change is rendered first: the cached preview must be the live one.
  if (auto* slider = qobject_cast<TMouseTrackBar*>(QApplication::focusWidget())) slider->FlushWheel();
  if (document_.PreviewDirty) document_.UpdatePreview(true);
  backup_ = document_.Params();
  holding_ = true;
  if (tag == 10) {
    mixerBeforeHold_ = mixerCombo_->currentIndex();
    const QSignalBlocker block(mixerCombo_);
    mixerCombo_->setCurrentIndex(2);  // "Neutral"
  }
  if (HoldCacheValid(tag)) {
    ShowHeldState(*holdOff_, offBitmap_);
  } else {
    if (!holdNormal_) holdNormal_ = std::make_unique<TProcess>();
    if (!holdOff_) holdOff_ = std::make_unique<TProcess>();
    holdNormal_->AssignFrom(document_.PreviewProcess, 1.0);
    normalBitmap_ = document_.PreviewBitmap;
    SwitchOff(tag, document_.Params());
    document_.PreviewDirty = true;
    document_.UpdatePreview(true);
    holdOff_->AssignFrom(document_.PreviewProcess, 1.0);
    offBitmap_ = document_.PreviewBitmap;
    offCacheValid_.fill(false);
    offCacheValid_[static_cast<size_t>(tag)] = true;
    cacheRenders_ = document_.Renders;
  }
  if (sharpenDialog_) sharpenDialog_->RefreshCrop();
  if (holdShown) holdShown(holdOff_.get());
}

void TControlColumn::HoldReleased(int tag) {
  if (!holding_) return;
  document_.Params() = backup_;
  holding_ = false;
  if (tag == 10) {
    const QSignalBlocker block(mixerCombo_);
    mixerCombo_->setCurrentIndex(mixerBeforeHold_);
  }
  if (tag == 6) spectrumStrip_->update();
  if (HoldCacheValid(tag)) {
    ShowHeldState(*holdNormal_, normalBitmap_);
  } else {
    document_.PreviewDirty = true;
    document_.UpdatePreview(true);
  }
  if (sharpenDialog_) sharpenDialog_->RefreshCrop();
  if (holdShown) holdShown(nullptr);
}

bool TControlColumn::OffCacheValid(int tag) const { return tag >= 0 && tag < 15 && HoldCacheValid(tag); }

}  // namespace kv::ui
