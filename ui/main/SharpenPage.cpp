// The page "Schärfen/CA": the sharpening strength (the rest lives in the sharpening dialog).
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "ui/main/ControlColumn.h"
#include "ui/main/SharpenDialog.h"

namespace kv::ui {

// Builds the page as the strength slider row, a note and a button that opens the sharpening
// dialog.
QWidget* TControlColumn::BuildSharpenPage() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  grid->setColumnStretch(1, 1);
  // Add puts the slider's row into the grid, so the later widgets are placed at grid->rowCount(),
  // below it.
  binding_->Add(grid, "SchaerfeTrackBar2");
  auto* note = new QLabel(QStringLiteral("Schärfen, Glätten und CA wirken auf das gespeicherte Bild und sind in der Lupe "
                                         "und im Dialog zu sehen."));
  note->setWordWrap(true);
  grid->addWidget(note, grid->rowCount(), 0, 1, 3);
  auto* dialog = new QPushButton(QStringLiteral("Schärfen / Glätten / CA ..."));
  grid->addWidget(dialog, grid->rowCount(), 0, 1, 3);
  connect(dialog, &QPushButton::clicked, this, [this] {
    // Both calls are needed: show() does nothing for a dialog that is already open, and raise()
    // brings that dialog to the front.
    SharpenDialog()->show();
    SharpenDialog()->raise();
  });
  // The stretch goes into the empty row below the last widget and keeps the controls at the top of
  // a taller page.
  grid->setRowStretch(grid->rowCount(), 1);
  return page;
}

}  // namespace kv::ui
