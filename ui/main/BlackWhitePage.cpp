// The page "S/W": the black-and-white mixer with its presets, the toning with its presets, and
// the toning strip of the individual toning.
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <cmath>

#include "engine/Displays.h"
#include "filter/MixToneTables.h"
#include "ui/main/ControlColumn.h"
#include "ui/main/StripBox.h"

namespace kv::ui {

namespace {

// Tone presets from this index on have their saturations scaled by the toning strength, and only
// they react to the strength slider; lower indices keep the table's saturations unscaled.
constexpr int kToneOriginalColour = 2;

// Brings any hue into the range 0 to under 360: std::fmod keeps the sign of its first argument, so
// -30 stays -30 and then becomes 330, while 370 gives 10.
float WrapHue(double hue) {
  const double h = std::fmod(hue, 360.0);
  return static_cast<float>(h < 0 ? h + 360 : h);
}

}  // namespace

QWidget* TControlColumn::BuildBlackWhitePage() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  grid->setColumnStretch(1, 1);
  mixerCombo_ = new QComboBox;
  mixerCombo_->setObjectName(QStringLiteral("FilterSWComboBox"));
  for (const MixRow& row : kMixTable) mixerCombo_->addItem(QString::fromUtf8(row.name));
  mixerHold_ = HoldButton(QStringLiteral("neutrale Mischung, solange gedrückt"), 10);
  mixerHold_->setText(QStringLiteral("Neutral"));
  grid->addWidget(new QLabel(QStringLiteral("S/W-Filter")), 0, 0);
  grid->addWidget(mixerCombo_, 0, 1, 1, 2);
  grid->addWidget(mixerHold_, 0, 3);
  binding_->Add(grid, "SWrTrackBar");
  binding_->Add(grid, "SWgTrackBar");
  binding_->Add(grid, "SWbTrackBar");
  binding_->Add(grid, "SWStaerkeTrackBar");
  mixStrengthCaption_ = binding_->Caption("SWStaerkeTrackBar");

  toneCombo_ = new QComboBox;
  toneCombo_->setObjectName(QStringLiteral("TonungComboBox"));
  for (const ToneRow& row : kToneTable) toneCombo_->addItem(QString::fromUtf8(row.name));
  toneHold_ = HoldButton(QStringLiteral("Tonung aus, solange gedrückt"), 11);
  const int toneLine = grid->rowCount();
  grid->addWidget(new QLabel(QStringLiteral("Tonung")), toneLine, 0);
  grid->addWidget(toneCombo_, toneLine, 1, 1, 2);
  grid->addWidget(toneHold_, toneLine, 3);
  binding_->Add(grid, "TonungStaerkeTrackBar");
  // The strip paints straight from the document's current hues at every repaint, so a hue change
  // needs only an update() of the strip.
  toningStrip_ = new TStripBox([this](QImage& image) {
    const TProcessParams& p = document_.Params();
    PaintToningStrip(image, p.SpTrans, p.ToneWhiteHue, p.ToneBlackHue);
  });
  toningStrip_->setObjectName(QStringLiteral("TonungPaintBox"));
  toningStrip_->setToolTip(QStringLiteral("oben ziehen: Farbton der Lichter; unten ziehen: Farbton der Schatten"));
  grid->addWidget(toningStrip_, grid->rowCount(), 0, 1, 4);
  binding_->Add(grid, "TonungSatSchwTrackbar");
  binding_->Add(grid, "TonungSatWsTrackbar");

  // QComboBox emits activated for a choice by the user, not for setCurrentIndex, so these two
  // handlers are where byUser is true and a preset gets loaded.
  connect(mixerCombo_, &QComboBox::activated, this, [this](int index) {
    MixerChosen(index, true);
    Render();
  });
  connect(toneCombo_, &QComboBox::activated, this, [this](int index) {
    ToneChosen(index, true);
    Render();
  });
  // The strength of a preset toning scales the preset's saturations.
  binding_->OnChange("TonungStaerkeTrackBar", [this] {
    const int tone = toneCombo_->currentIndex();
    if (tone < kToneOriginalColour) return;
    TProcessParams& p = document_.Params();
    const ToneRow& row = kToneTable[static_cast<size_t>(tone)];
    p.ToneBlackSat = static_cast<float>(row.blackSat * p.ToneStrength);
    p.ToneWhiteSat = static_cast<float>(row.whiteSat * p.ToneStrength);
  });
  // Preset weights and toning saturations are the table's, finer than the sliders can show.
  binding_->showsOnly = [this](const ControlRow& row) {
    const std::string name = row.name;
    if (name == "SWrTrackBar" || name == "SWgTrackBar" || name == "SWbTrackBar")
      return document_.MixIndex() != kMixIndividual;
    if (name == "TonungSatSchwTrackbar" || name == "TonungSatWsTrackbar") return document_.ToneIndex() != kToneIndividual;
    return false;
  };
  // The tone combo is set first, with its signals blocked, because MixerChosen passes toneCombo_'s
  // current index to SetBlackWhiteRows; byUser false keeps the loaded values instead of
  // overwriting them with presets.
  AddRefresh([this] {
    const int mixer = document_.MixIndex(), tone = document_.ToneIndex();
    {
      const QSignalBlocker block(toneCombo_);
      toneCombo_->setCurrentIndex(tone);
    }
    MixerChosen(mixer, false);
    ToneChosen(tone, false);
  });

  // The toning strip: a drag in its top rows turns the lights' hue, lower the shadows' hue.
  struct Drag {
    int lastX = 0;
    bool top = false;
  };
  auto drag = std::make_shared<Drag>();
  toningStrip_->onPress = [drag](QMouseEvent* e) {
    drag->lastX = static_cast<int>(e->position().x());
    const int y = static_cast<int>(e->position().y());
    // Only a press within pixel rows 1 to 9 of the strip turns the lights' hue; a press on any
    // other row turns the shadows'.
    drag->top = y >= 1 && y <= 9;
  };
  toningStrip_->onMove = [this, drag](QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton)) return;
    // One pixel is worth width/160 degrees, rounded per event: on a strip 320 pixels wide, a drag
    // of 3 pixels to the right lowers the hue by 6.
    const double u = toningStrip_->width() / 160.0;
    const int x = static_cast<int>(e->position().x());
    const int dx = x - drag->lastX;
    // A shadow drag acts only on even steps; on an odd one lastX is kept, so a move of 1 followed
    // by 1 more is applied as a single step of 2.
    if (dx == 0 || (!drag->top && dx % 2 != 0)) return;
    TProcessParams& p = document_.Params();
    const double step = std::lrint(u * dx);
    if (drag->top) p.ToneWhiteHue = WrapHue(p.ToneWhiteHue - step);
    else p.ToneBlackHue = WrapHue(p.ToneBlackHue - step);
    drag->lastX = x;
    document_.ParameterChanged();
    toningStrip_->update();
  };
  toningStrip_->onRelease = [this](QMouseEvent*) { document_.ControlReleased(); };
  grid->setRowStretch(grid->rowCount(), 1);
  return page;
}

// Indices outside the table fall back to 0. Only a choice by the user of a preset other than the
// individual mixer loads the preset's weights, through the setter, which also writes them to the
// engine.
void TControlColumn::MixerChosen(int index, bool byUser) {
  if (index < 0 || index >= static_cast<int>(kMixTable.size())) index = 0;
  if (byUser && index != kMixIndividual) {
    const MixRow& row = kMixTable[static_cast<size_t>(index)];
    binding_->Set("SWrTrackBar", row.red);
    binding_->Set("SWgTrackBar", row.green);
    binding_->Set("SWbTrackBar", row.blue);
  }
  {
    const QSignalBlocker block(mixerCombo_);
    mixerCombo_->setCurrentIndex(index);
  }
  document_.SetBlackWhiteRows(index, toneCombo_->currentIndex());
  for (const char* name : {"SWrTrackBar", "SWgTrackBar", "SWbTrackBar"})
    binding_->SetRowVisible(name, index == kMixIndividual);
  UpdateBlackWhiteEnabled();
}

void TControlColumn::ToneChosen(int index, bool byUser) {
  if (index < 0 || index >= static_cast<int>(kToneTable.size())) index = 0;
  // A preset is loaded on a user's choice, except when switching to the individual toning from
  // anything other than kToneOriginalColour; then the current hues and saturations stay as the
  // starting point.
  if (byUser && !(index == kToneIndividual && previousTone_ != kToneOriginalColour)) {
    TProcessParams& p = document_.Params();
    const ToneRow& row = kToneTable[static_cast<size_t>(index)];
    p.ToneBlackHue = static_cast<float>(row.blackHue);
    p.ToneWhiteHue = static_cast<float>(row.whiteHue);
    // Example: a preset at index 3 with blackSat 0.4 and a strength of 0.5 gives 0.2; indices
    // below kToneOriginalColour use a scale of 1.
    const double scale = index >= kToneOriginalColour ? p.ToneStrength : 1.0;
    binding_->Set("TonungSatSchwTrackbar", row.blackSat * scale);
    binding_->Set("TonungSatWsTrackbar", row.whiteSat * scale);
    // The sliders cannot show a preset's negative or fine saturation: the row's value counts.
    p.ToneBlackSat = static_cast<float>(row.blackSat * scale);
    p.ToneWhiteSat = static_cast<float>(row.whiteSat * scale);
  }
  previousTone_ = index;
  {
    const QSignalBlocker block(toneCombo_);
    toneCombo_->setCurrentIndex(index);
  }
  document_.SetBlackWhiteRows(mixerCombo_->currentIndex(), index);
  UpdateBlackWhiteEnabled();
}

// Mixer index 0 disables the mixer strength, the tone combo, the mixer hold and the toning
// strength; tone index 0 also disables the toning strength and hold. The strip and the saturation
// rows appear only for the individual toning with a mixer above 0.
void TControlColumn::UpdateBlackWhiteEnabled() {
  const int mixer = mixerCombo_->currentIndex();
  const int tone = toneCombo_->currentIndex();
  binding_->SetRowEnabled("SWStaerkeTrackBar", mixer > 0);
  toneCombo_->setEnabled(mixer > 0);
  mixerHold_->setEnabled(mixer > 0);
  binding_->SetRowEnabled("TonungStaerkeTrackBar", mixer > 0 && tone > 0);
  toneHold_->setEnabled(tone > 0);
  const bool individual = mixer > 0 && tone == kToneIndividual;
  toningStrip_->setVisible(individual);
  binding_->SetRowVisible("TonungSatSchwTrackbar", individual);
  binding_->SetRowVisible("TonungSatWsTrackbar", individual);
  toningStrip_->update();
}

}  // namespace kv::ui
