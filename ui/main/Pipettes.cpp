// The pipettes: an armed picking mode takes its value from the next click into the picture.
#include <QCheckBox>
#include <QColor>
#include <QTabWidget>
#include <QToolButton>
#include <cmath>

#include "engine/AutoTone.h"
#include "engine/Frame.h"
#include "filter/FontText.h"
#include "geometry/FormChangeList.h"
#include "geometry/FormInvertNegative.h"
#include "ui/main/ControlColumn.h"
#include "ui/main/MouseTrackBar.h"
#include "ui/main/StripBox.h"

namespace kv::ui {

namespace {

double Mean(const std::array<double, 3>& s) { return (s[0] + s[1] + s[2]) / 3; }
double Luminance(const std::array<double, 3>& s) { return 0.299 * s[0] + 0.587 * s[1] + 0.114 * s[2]; }
TColor ColourOf(const std::array<double, 3>& s) {
  auto byte = [](double v) { return static_cast<TColor>(std::clamp<long>(std::lrint(v), 0, 255)); };
  return byte(s[0]) | byte(s[1]) << 8 | byte(s[2]) << 16;
}

}  // namespace

bool TControlColumn::PickInView(QPoint point) {
  if (pickMode_ == pmNone || !document_.PictureLoaded || document_.OrigBitmap.Empty()) return false;
  if (pickMode_ == pmTextPosition) {
    PickTextPosition(point);
    return true;
  }
  // A frame around the picture moves the picture inside the preview.
  const Bitmap& shown = document_.OrigBitmap;
  const TFrameLayout frame = FrameLayoutFor(document_.Params(), shown.Width(), shown.Height());
  const int x = std::clamp(point.x() - frame.ox, 0, shown.Width() - 1);
  const int y = std::clamp(point.y() - frame.oy, 0, shown.Height() - 1);
  PickAt(x, y);
  return true;
}

bool TControlColumn::EndPick() {
  if (pickMode_ == pmNone) return false;
  SetPickMode(pmNone);
  return true;
}

void TControlColumn::RearmLastPick() {
  const int mode = lastPickMode_;
  if (mode < pmGreyPoint || mode > pmSmoothEmphasis || !document_.PictureLoaded) return;
  // The centre pipette only while a centre matters.
  if (mode == pmVignetteCentre && vignetteCentre_->isHidden()) return;
  SetPickMode(mode);
}

// The text position: two percentages of the preview's longer side, measured from the edge or the
// middle that the anchor names; the free anchor takes the point as parts of width and height.
void TControlColumn::PickTextPosition(QPoint point) {
  SetPickMode(pmNone);
  const Bitmap& shown = document_.PreviewBitmap.Empty() ? document_.OrigBitmap : document_.PreviewBitmap;
  const int w = std::max(1, shown.Width()), h = std::max(1, shown.Height());
  const double longer = std::max(w, h);
  TProcessParams& p = document_.Params();
  const int anchor = p.TextAnkor % 9;
  const int column = anchor % 3, row = anchor / 3;
  const double x = point.x(), y = point.y();
  if (anchor == 4) {
    p.TextPosX = static_cast<int32_t>(std::lrint(x * 100 / w));
    p.TextPosY = static_cast<int32_t>(std::lrint(y * 100 / h));
    p.TextPosFrameX = p.TextPosFrameY = 50;
  } else {
    const double fromX = column == 0 ? x : column == 1 ? x - w / 2 : w - x;
    const double fromY = row == 0 ? y : row == 1 ? y - h / 2 : h - y;
    p.TextPosFrameX = static_cast<int32_t>(std::lrint(fromX * 100 / longer));
    p.TextPosFrameY = static_cast<int32_t>(std::lrint(fromY * 100 / longer));
  }
  p.TextAnkor = static_cast<uint16_t>(anchor + (textSymmetric_ && textSymmetric_->isChecked() ? 9 : 0));
  if (p.TextChecked) Render();
}

// The film pipette: the unexposed film border becomes neutral, the negative is inverted into the
// working picture as a change of the list, and the black point is found where the user clicked.
void TControlColumn::PickFilm(int x, int y) {
  TDocument& d = document_;
  TProcessParams& p = d.Params();
  const auto s = d.PreviewProcess.ProbePixel(d.OrigBitmap, kStageBlackPoints, x, y);
  const auto gains = NeutralBalance(p.Grad, s[0], s[1], s[2]);
  auto inversion = std::make_unique<TFormInvertNegative>();
  inversion->R = static_cast<float>(std::lrint(gains[0] * 100) / 100.0);
  inversion->G = static_cast<float>(std::lrint(gains[1] * 100) / 100.0);
  inversion->B = static_cast<float>(std::lrint(gains[2] * 100) / 100.0);
  inversion->Aperture = p.Aperture;
  inversion->Gradation = static_cast<float>(p.Grad.GradationValue());
  inversion->GradLightsDamp = static_cast<float>(p.Grad.LightsDamp());
  d.ResetAllControls();
  // The working picture gets the inversion exactly as a replay of the change list makes it.
  TProcess full;
  full.AssignFrom(d.PreviewProcess, static_cast<double>(d.OrigBitmap2.Width()) / std::max(1, d.OrigBitmap.Width()));
  ApplyAndAppend(d.Changes, std::move(inversion), d.OrigBitmap2, full);
  d.ResetAllControls();
  d.UpdatesSuspended = true;  // the rebuilt preview renders once the black point is found
  d.OrigBitmap2NeuAnzeigen(true);
  d.UpdatesSuspended = false;
  // The black point rises until the clicked film border is black.
  const char* names[3] = {"SchwarzRTrackbar", "SchwarzGTrackBar", "SchwarzBTrackBar"};
  for (int level = 0; level <= 128; ++level) {
    for (const char* name : names) binding_->Set(name, level);
    if (Mean(d.PreviewProcess.ProbePixel(d.OrigBitmap, kStageBlackPoints, x, y)) <= 4) break;
  }
  ResetAutoToneCaption();
  ShowParameters();
}

void TControlColumn::PickAt(int x, int y, bool fullResolution) {
  const int mode = pickMode_;
  if (mode == pmNone || !document_.PictureLoaded) return;
  SetPickMode(pmNone);
  // Clicks in the main view sample the preview's picture with the live parameters; clicks in a
  // full-resolution view sample the full picture with the parameters scaled to it.
  Bitmap& source = fullResolution ? document_.OrigBitmap2 : document_.OrigBitmap;
  TProcess scaled;
  if (fullResolution)
    scaled.AssignFrom(document_.PreviewProcess,
                      static_cast<double>(document_.OrigBitmap2.Width()) / std::max(1, document_.OrigBitmap.Width()));
  TProcess& engine = fullResolution ? scaled : document_.PreviewProcess;
  auto probe = [&](int stage) { return engine.ProbePixel(source, stage, x, y); };
  auto syncScaled = [&] {
    if (fullResolution)
      scaled.AssignFrom(document_.PreviewProcess,
                        static_cast<double>(document_.OrigBitmap2.Width()) / std::max(1, document_.OrigBitmap.Width()));
  };
  TProcessParams& p = document_.Params();
  switch (mode) {
    case pmGreyPoint:
    case pmSkinTone: {
      const auto s = probe(kStageBlackPoints);
      const auto correction = mode == pmGreyPoint ? NeutralBalance(p.Grad, s[0], s[1], s[2]) : SkinBalance(p.Grad, s[0], s[1], s[2]);
      binding_->Set("rTrackBar", std::lrint(correction[0] * 100) / 100.0);
      binding_->Set("gTrackBar", std::lrint(correction[1] * 100) / 100.0);
      binding_->Set("bTrackBar", std::lrint(correction[2] * 100) / 100.0);
      if (tabs2_->currentIndex() == 0 && binding_->Slider("rTrackBar")) binding_->Slider("rTrackBar")->setFocus();
      break;
    }
    case pmFilm:
      if (fullResolution) return;
      PickFilm(x, y);
      break;
    case pmThreshold:
      p.Threshold = std::clamp(std::lrint(Mean(probe(kStageExposure))), 4L, 254L);
      break;
    case pmFillLevel:
      binding_->Set("SchattenSchwelleTrackBar", Luminance(probe(kStageContrastCurve)) / 255.0);
      break;
    case pmLightsLevel:
      binding_->Set("LichterSchwelleTrackBar", Luminance(probe(kStageContrastCurve)) / 255.0);
      break;
    case pmContrastPosition: {
      const long position = std::clamp(std::lrint(Mean(probe(kStageHighlightsMids))), 1L, 254L);
      binding_->Set("lokKontPosTrackBar", position / 256.0);
      if (p.LocalContStrength == 0) return;
      break;
    }
    case pmHue: {
      const auto s = probe(kStageClarity);
      const int hue = QColor::fromRgb(static_cast<int>(std::lrint(s[0])), static_cast<int>(std::lrint(s[1])),
                                      static_cast<int>(std::lrint(s[2])))
                          .hsvHue();
      if (hue >= 0) binding_->Set("spHueEdit", hue);
      spectrumStrip_->update();
      if (!(p.SpWidth >= 1 && (p.SpSat != 1 || p.SpLight != 1 || p.SpTrans != 0))) return;
      break;
    }
    case pmBlackPoint: {
      // The black levels rise from 0 until the sample is black; the vignette stays out of it.
      const float vignette = p.VignettingStrength;
      p.VignettingStrength = 0;
      const char* names[3] = {"SchwarzRTrackbar", "SchwarzGTrackBar", "SchwarzBTrackBar"};
      for (const char* name : names) binding_->Set(name, 0);
      syncScaled();
      if (blackSeparate_->isChecked()) {
        for (size_t c = 0; c < 3; ++c) {
          for (int level = 0; level <= 128; ++level) {
            binding_->Set(names[c], level);
            syncScaled();
            if (probe(kStageBlackPoints)[c] <= 5 || level == 128) break;
          }
        }
      } else {
        for (int level = 0; level <= 128; ++level) {
          for (const char* name : names) binding_->Set(name, level);
          syncScaled();
          if (Mean(probe(kStageBlackPoints)) <= 4 || level == 128) break;
        }
      }
      p.VignettingStrength = vignette;
      ResetAutoToneCaption();
      break;
    }
    case pmFrameColour1:
    case pmFrameColour2:
    case pmFrameColour3:
      p.FrameColor[static_cast<size_t>(mode - pmFrameColour1)] = ColourOf(probe(kStageColour));
      framePaintBox_->update();
      if (!p.FrameChecked) return;
      break;
    case pmTextColour: {
      FontSpec font;
      try {
        font = FontFromText(p.TextFont);
      } catch (const FontTextError&) {
        font = FontFromText("Arial,20,0000,$00FFFF65");
      }
      font.colour = ColourOf(probe(kStageColour));
      p.TextFont = FontToText(font);
      ShowTextState();
      if (!p.TextChecked) return;
      break;
    }
    case pmTextPosition:
      return;  // only the main view places the text (PickInView)
    case pmVignetteCentre: {
      if (fullResolution) return;
      const Bitmap& shown = document_.OrigBitmap;
      if (p.VignettingVert) {
        p.VertFilterY1 = 0;
        p.VertFilterY3 = 1;
        p.VertFilterY2 = static_cast<float>(static_cast<double>(y) / std::max(1, shown.Height()));
      } else {
        p.VignettingCenterNewX = static_cast<float>(static_cast<double>(x) / std::max(1, shown.Width()));
        p.VignettingCenterNewY = static_cast<float>(static_cast<double>(y) / std::max(1, shown.Height()));
        p.VignettingDislocated = true;
      }
      break;
    }
    case pmSmoothEmphasis: {
      const long tone = std::clamp(std::lrint(Luminance(probe(kStageColour))), 0L, 255L);
      p.SmoothEmphasis = static_cast<int32_t>(tone);
      ShowParameters();
      return;  // the main preview does not show smoothing
    }
    default:
      return;
  }
  Render();
}

}  // namespace kv::ui
