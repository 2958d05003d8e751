// The hold-to-disable buttons: while the left button holds one, its group of parameters is
// switched off so that the user can compare; releasing brings the live values back.
#include <QComboBox>

#include "filter/MixToneTables.h"
#include "ui/main/ControlColumn.h"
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

void TControlColumn::HoldPressed(int tag) {
  if (!document_.PictureLoaded || holding_) return;
  backup_ = document_.Params();
  holding_ = true;
  SwitchOff(tag, document_.Params());
  if (tag == 10) {
    mixerBeforeHold_ = mixerCombo_->currentIndex();
    const QSignalBlocker block(mixerCombo_);
    mixerCombo_->setCurrentIndex(2);  // "Neutral"
  }
  Render();
  if (sharpenDialog_) sharpenDialog_->RefreshCrop();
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
  Render();
  if (sharpenDialog_) sharpenDialog_->RefreshCrop();
}

}  // namespace kv::ui
