// The page "Vignette/Verlauf": vignette strength and profile, the vertical gradient, and the
// centre pipette that is offered only where a centre matters.
#include <QCheckBox>
#include <QGridLayout>
#include <QToolButton>

#include "ui/main/ControlColumn.h"

namespace kv::ui {

QWidget* TControlColumn::BuildVignettePage() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  grid->setColumnStretch(1, 1);
  binding_->Add(grid, "VignTrackBar");
  grid->addWidget(HoldButton(QStringLiteral("Vignette aus, solange gedrückt"), 12), grid->rowCount() - 1, 3);
  binding_->Add(grid, "VignFormTrackBar");
  AddCheck(grid, QStringLiteral("vertikaler Verlauf"), QString(), &TProcessParams::VignettingVert,
           [this] { UpdateVignettePipette(); });
  AddCheck(grid, QStringLiteral("invertiert"), QString(), &TProcessParams::VignettingInvert,
           [this] { UpdateVignettePipette(); });
  vignetteCentre_ = Pipette(QStringLiteral("Mitte"), QStringLiteral("Mitte der Vignette bzw. des Verlaufs im Bild setzen."),
                            pmVignetteCentre);
  vignetteCentre_->setObjectName(QStringLiteral("VignMitteSpdBtn"));
  grid->addWidget(vignetteCentre_, grid->rowCount(), 0);
  binding_->OnChange("VignTrackBar", [this] {
    const TProcessParams& p = document_.Params();
    // A brightening vignette without gradient has its centre in the middle again.
    if (p.VignettingStrength >= 0 && !p.VignettingVert && !p.VignettingInvert) document_.Params().VignettingDislocated = false;
    UpdateVignettePipette();
  });
  AddRefresh([this] { UpdateVignettePipette(); });
  grid->setRowStretch(grid->rowCount(), 1);
  return page;
}

void TControlColumn::UpdateVignettePipette() {
  const TProcessParams& p = document_.Params();
  vignetteCentre_->setVisible(p.VignettingStrength < 0 || p.VignettingVert || p.VignettingInvert);
}

}  // namespace kv::ui
