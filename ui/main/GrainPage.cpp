// The page "Korn": film grain.
#include <QGridLayout>
#include <QToolButton>

#include "ui/main/ControlColumn.h"

namespace kv::ui {

QWidget* TControlColumn::BuildGrainPage() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  grid->setColumnStretch(1, 1);
  binding_->Add(grid, "NoiseStrengthTrackBar");
  // The hold button sits in column 3 of the strength row just added; tag 14 zeroes NoiseStrength
  // while it is held.
  grid->addWidget(HoldButton(QStringLiteral("Korn aus, solange gedrückt"), 14), grid->rowCount() - 1, 3);
  binding_->Add(grid, "NoiseRadiusTrackbar");
  // An empty stretching row below keeps the sliders at the top.
  grid->setRowStretch(grid->rowCount(), 1);
  return page;
}

}  // namespace kv::ui
