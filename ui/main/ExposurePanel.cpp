// The exposure panel above the pages: the exposure slider, automatic tone ("A") and the modes of
// the histogram.
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QToolButton>

#include "engine/AutoTone.h"
#include "ui/main/ControlColumn.h"

namespace kv::ui {

QWidget* TControlColumn::BuildExposurePanel() {
  auto* panel = new QGroupBox(QStringLiteral("Belichtung"));
  auto* grid = new QGridLayout(panel);
  grid->setColumnStretch(1, 1);
  binding_->Add(grid, "BlendenTrackBar");
  autoButton_ = new QPushButton(QStringLiteral("A"));
  autoButton_->setObjectName(QStringLiteral("AutoBtn"));
  autoButton_->setProperty("kvNeedsPictureButton", true);
  autoButton_->setToolTip(QStringLiteral("automatische Tonwertkorrektur; jeder Klick: nächste Stufe, dann zurück"));
  // The button is wide enough for the longer captions such as "A2", so it keeps its width from one
  // level to the next.
  autoButton_->setFixedWidth(autoButton_->fontMetrics().horizontalAdvance(QStringLiteral("A2")) + 16);
  // The button takes column 3 of the row the binding has just added, beside the exposure slider.
  grid->addWidget(autoButton_, grid->rowCount() - 1, 3);
  connect(autoButton_, &QPushButton::clicked, this, [this] { AutoToneClicked(); });

  rgbHistogram_ = new QToolButton;
  rgbHistogram_->setText(QStringLiteral("RGB"));
  rgbHistogram_->setCheckable(true);
  rgbHistogram_->setToolTip(QStringLiteral("Histogramm der drei Farbkanäle"));
  emphasisHistogram_ = new QToolButton;
  emphasisHistogram_->setText(QStringLiteral("+"));
  emphasisHistogram_->setCheckable(true);
  emphasisHistogram_->setToolTip(QStringLiteral("kleine Häufigkeiten hervorheben"));
  // Both toggles only notify the listener. The histogram modes are read back through
  // ThreeChannelHistogram and EmphasisedHistogram.
  for (QToolButton* b : {rgbHistogram_, emphasisHistogram_})
    connect(b, &QToolButton::toggled, this, [this] {
      if (histogramModeChanged) histogramModeChanged();
    });
  auto* modes = new QHBoxLayout;
  modes->addStretch(1);
  modes->addWidget(new QLabel(QStringLiteral("Histogramm:")));
  modes->addWidget(rgbHistogram_);
  modes->addWidget(emphasisHistogram_);
  // The mode row goes below everything else and spans all four columns.
  grid->addLayout(modes, grid->rowCount(), 0, 1, 4);

  // Any manual change of what automatic tone sets shows the plain "A" again.
  for (const char* name : {"BlendenTrackBar", "SchwarzGTrackBar", "SchwarzRTrackbar", "SchwarzBTrackBar",
                           "KontrastAusgleichTrackBar"})
    binding_->OnChange(name, [this] { ResetAutoToneCaption(); });
  return panel;
}

bool TControlColumn::ThreeChannelHistogram() const { return rgbHistogram_->isChecked(); }
bool TControlColumn::EmphasisedHistogram() const { return emphasisHistogram_->isChecked(); }

QString TControlColumn::AutoToneCaption() const { return autoButton_->text(); }

void TControlColumn::ResetAutoToneCaption() {
  autoButton_->setText(QStringLiteral("A"));
  // Level 0 means no proposal is in effect. The next click starts again at level 1 and saves the
  // current values anew.
  autoLevel_ = 0;
}

// Each click goes one level on: the first proposal, the second, then back to what was set before.
void TControlColumn::AutoToneClicked() {
  if (!document_.PictureLoaded) return;
  TProcessParams& p = document_.Params();
  const int previous = autoLevel_;
  // The caption decides the start: a plain "A" always leads to level 1, otherwise the levels cycle
  // 1, 2, 0. For example, a click at level 2 gives (2+1)%3 = 0, which restores the saved values.
  autoLevel_ = autoButton_->text() == QStringLiteral("A") ? 1 : (autoLevel_ + 1) % 3;
  // The user's values are saved only when leaving level 0. Stepping from A1 to A2 therefore keeps
  // the values from before A1 for the return.
  if (previous == 0 && autoLevel_ != 0)
    savedTone_ = {p.Aperture, p.BlackR, p.BlackG, p.BlackB, p.ContAdjustment, p.YCbCr};
  if (autoLevel_ == 0) {
    binding_->Set("BlendenTrackBar", savedTone_.aperture);
    binding_->Set("SchwarzRTrackbar", savedTone_.blackR);
    binding_->Set("SchwarzGTrackBar", savedTone_.blackG);
    binding_->Set("SchwarzBTrackBar", savedTone_.blackB);
    binding_->Set("KontrastAusgleichTrackBar", savedTone_.contAdjustment);
    // YCbCr has no slider, so it is restored on the params directly.
    p.YCbCr = savedTone_.ycbcr;
    autoButton_->setText(QStringLiteral("A"));
  } else {
    const AutoToneProposal proposal = AutoTone(document_.PreviewProcess.Histograms(), p.Grad, autoLevel_);
    // Without a proposal the sliders stay as they are, but the caption still advances to the new
    // level.
    if (proposal.proposed) {
      binding_->Set("BlendenTrackBar", proposal.aperture);
      for (const char* black : {"SchwarzRTrackbar", "SchwarzGTrackBar", "SchwarzBTrackBar"})
        binding_->Set(black, proposal.black);
      binding_->Set("KontrastAusgleichTrackBar", proposal.contrast);
      // A proposal can only switch the luma mode on, never off.
      if (!p.YCbCr) p.YCbCr = proposal.lumaMode;
    }
    autoButton_->setText(QStringLiteral("A%1").arg(autoLevel_));
  }
  // The refreshers bring the other controls in line with the changed params before rendering.
  for (auto& refresh : refreshers_) refresh();
  Render();
}

}  // namespace kv::ui
