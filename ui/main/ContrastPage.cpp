// The page "Kontrast": the contrast curve in a band of the histogram, the contrast adjustment and
// clarity.
#include <QGridLayout>
#include <QToolButton>

#include "ui/main/ControlColumn.h"

namespace kv::ui {

QWidget* TControlColumn::BuildContrastPage() {
  auto* page = new QWidget;
  contrastPage_ = page;
  auto* grid = new QGridLayout(page);
  grid->setColumnStretch(1, 1);
  binding_->Add(grid, "lokKontTrackBar");
  grid->addWidget(HoldButton(QStringLiteral("Kontrast aus, solange gedrückt"), 4), grid->rowCount() - 1, 3);
  binding_->Add(grid, "lokKontPosTrackBar");
  // The "P" pipette arms pmContrastPosition, to pick the band's position from the picture.
  grid->addWidget(Pipette(QStringLiteral("P"), QStringLiteral("Position des Kontrastbereichs aus dem Bild."),
                          pmContrastPosition),
                  grid->rowCount() - 1, 3);
  binding_->Add(grid, "lokKontBreiteTrackBar");
  binding_->Add(grid, "KontrastAusgleichTrackBar");
  grid->addWidget(HoldButton(QStringLiteral("Kontrast-Ausgleich aus, solange gedrückt"), 5), grid->rowCount() - 1, 3);
  binding_->Add(grid, "KlarheitTrackBar");
  grid->addWidget(HoldButton(QStringLiteral("Klarheit aus, solange gedrückt"), 13), grid->rowCount() - 1, 3);
  grid->setRowStretch(grid->rowCount(), 1);
  return page;
}

}  // namespace kv::ui
