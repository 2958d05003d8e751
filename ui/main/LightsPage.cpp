// The page "Lichter...": highlight compression, mids, the black point with its separate channels,
// and the shadow and light sliders that the mask dialog mirrors.
#include <QGridLayout>
#include <QPushButton>
#include <QToolButton>

#include "ui/main/ControlColumn.h"
#include "ui/main/MaskDialog.h"
#include "ui/main/MouseTrackBar.h"

namespace kv::ui {

QWidget* TControlColumn::BuildLightsPage() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  grid->setColumnStretch(1, 1);
  binding_->Add(grid, "BalanceTrackBar");
  grid->addWidget(HoldButton(QStringLiteral("Lichter-Kompression aus, solange gedrückt"), 0), grid->rowCount() - 1, 3);
  grid->addWidget(Pipette(QStringLiteral("S"), QStringLiteral("Schwelle der Lichter-Kompression aus dem Bild."), pmThreshold),
                  grid->rowCount() - 1, 4);
  binding_->Add(grid, "MittenTrackBar");
  grid->addWidget(HoldButton(QStringLiteral("Mitten aus, solange gedrückt"), 1), grid->rowCount() - 1, 3);

  // The black point: one slider for all three channels, or three while "RGB" is down.
  binding_->Add(grid, "SchwarzRTrackbar");
  binding_->Add(grid, "SchwarzGTrackBar");
  const int greenLine = grid->rowCount() - 1;
  binding_->Add(grid, "SchwarzBTrackBar");
  blackSeparate_ = new QToolButton;
  blackSeparate_->setObjectName(QStringLiteral("RGBSchwarzSpdBtn"));
  blackSeparate_->setText(QStringLiteral("RGB"));
  blackSeparate_->setCheckable(true);
  blackSeparate_->setToolTip(QStringLiteral("Schwarzpunkt für die 3 Kanäle getrennt"));
  grid->addWidget(blackSeparate_, greenLine - 1, 3);
  grid->addWidget(HoldButton(QStringLiteral("Schwarzpunkt aus, solange gedrückt"), 3), greenLine, 3);
  grid->addWidget(Pipette(QStringLiteral("P"), QStringLiteral("Schwarzpunkt aus dem Bild."), pmBlackPoint), greenLine, 4);
  connect(blackSeparate_, &QToolButton::clicked, this, [this](bool separate) {
    BlackSeparateToggled(separate);
    Render();
  });
  // While the channels are not separate, red and blue follow the common slider.
  binding_->OnChange("SchwarzGTrackBar", [this] {
    if (blackSeparate_->isChecked()) return;
    const double g = document_.Params().BlackG;
    binding_->Set("SchwarzRTrackbar", g);
    binding_->Set("SchwarzBTrackBar", g);
  });
  auto resetBlack = [this] {
    for (const char* name : {"SchwarzRTrackbar", "SchwarzGTrackBar", "SchwarzBTrackBar"}) binding_->Set(name, 0);
    ResetAutoToneCaption();
  };
  for (const char* name : {"SchwarzRTrackbar", "SchwarzGTrackBar", "SchwarzBTrackBar"}) binding_->OnReset(name, resetBlack);
  AddRefresh([this] {
    const TProcessParams& p = document_.Params();
    const bool differ = p.BlackR != p.BlackG || p.BlackB != p.BlackG;
    if (differ && !blackSeparate_->isChecked()) blackSeparate_->setChecked(true);
    BlackSeparateToggled(blackSeparate_->isChecked());
  });

  binding_->Add(grid, "SchattenTrackBar2");
  grid->addWidget(HoldButton(QStringLiteral("Schatten und Lichter aus, solange gedrückt"), 2), grid->rowCount() - 1, 3);
  binding_->Add(grid, "LichterTrackBar2");
  auto* dialog = new QPushButton(QStringLiteral("Schatten / Lichter ..."));
  dialog->setToolTip(QStringLiteral("Einstellungen der Masken für Schatten und Lichter"));
  grid->addWidget(dialog, grid->rowCount(), 0, 1, 3);
  connect(dialog, &QPushButton::clicked, this, [this] {
    MaskDialog()->show();
    MaskDialog()->raise();
  });
  grid->setRowStretch(grid->rowCount(), 1);
  BlackSeparateToggled(false);
  return page;
}

// Separate channels show the red and blue sliders around the green one, whose label turns green.
// Joined channels take the common value at once, so the preview never keeps a hidden level.
void TControlColumn::BlackSeparateToggled(bool separate) {
  binding_->SetRowVisible("SchwarzRTrackbar", separate);
  binding_->SetRowVisible("SchwarzBTrackBar", separate);
  QLabel* caption = binding_->Caption("SchwarzGTrackBar");
  caption->setText(separate ? QStringLiteral("Schwarz Grün") : QStringLiteral("Schwarzpunkt"));
  caption->setStyleSheet(separate ? QStringLiteral("color: #00BB00") : QString());
  binding_->Slider("SchwarzGTrackBar")->setToolTip(separate ? QStringLiteral("Schwarzpunkt des grünen Kanals") : QString());
  if (!separate) {
    const double g = document_.Params().BlackG;
    binding_->Set("SchwarzRTrackbar", g);
    binding_->Set("SchwarzBTrackBar", g);
    if (chain_ == 3) chain_ = 0;
  }
}

}  // namespace kv::ui
