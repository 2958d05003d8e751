/*
 * Builds a tool window of shadow, light and mask sliders that the column's binding creates by
 * name, plus a mode combo box and a hold-to-show button. The combo writes the chosen index into
 * FillMM and re-renders. A refresh callback registered on the column pushes FillMM back into the
 * combo. The button swaps the document's parameters for a mask-drawing set while pressed and
 * restores the saved copy on release, sharing the backup and the holding flag with the column.
 */
#include "ui/main/MaskDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/main/ControlColumn.h"
#include "ui/main/DialogFit.h"

namespace kv::ui {

TMaskDialog::TMaskDialog(TControlColumn& column, QWidget* parent) : QDialog(parent, Qt::Tool), column_(column) {
  setWindowTitle(QStringLiteral("Schatten / Lichter"));
  setObjectName(QStringLiteral("TLichterDlg"));
  TControlBinding& b = column.Binding();
  auto* layout = new QVBoxLayout(ScrollingBody(this));

  auto* shadows = new QGroupBox(QStringLiteral("Schatten"));
  auto* sg = new QGridLayout(shadows);
  sg->setColumnStretch(1, 1);
  b.Add(sg, "SchattenTrackBar");
  // rowCount() - 1 is the row the preceding Add just filled, so the button must be added right
  // after that Add to sit beside its slider in column 3.
  sg->addWidget(column.HoldButton(QStringLiteral("Schatten und Lichter aus, solange gedrückt"), 2), sg->rowCount() - 1, 3);
  b.Add(sg, "SchattenSchwelleTrackBar");
  sg->addWidget(column.Pipette(QStringLiteral("P"), QStringLiteral("Obergrenze der Schatten aus dem Bild."), pmFillLevel),
                sg->rowCount() - 1, 3);
  b.Add(sg, "SchattenSaettTrackBar");
  layout->addWidget(shadows);

  auto* lights = new QGroupBox(QStringLiteral("Lichter"));
  auto* lg = new QGridLayout(lights);
  lg->setColumnStretch(1, 1);
  b.Add(lg, "LichterTrackBar");
  b.Add(lg, "LichterSchwelleTrackBar");
  lg->addWidget(column.Pipette(QStringLiteral("P"), QStringLiteral("Untergrenze der Lichter aus dem Bild."), pmLightsLevel),
                lg->rowCount() - 1, 3);
  b.Add(lg, "LichterSaettTrackBar");
  layout->addWidget(lights);

  auto* mask = new QGroupBox(QStringLiteral("Maske"));
  auto* mg = new QGridLayout(mask);
  mg->setColumnStretch(1, 1);
  b.Add(mg, "MaskeTrackBar");
  b.Add(mg, "HaloTrackBar");
  mode_ = new QComboBox;
  mode_->setObjectName(QStringLiteral("MaskModeComboBox"));
  mode_->addItems({QStringLiteral("Neutral"), QStringLiteral("Schatten"), QStringLiteral("Lichter")});
  mode_->setToolTip(QStringLiteral("gibt an, welche Tonwertbereiche von der Maske besonders berücksichtigt werden sollen"));
  // The mode row goes below every slider row already in the grid; the combo spans columns 1 and 2,
  // and the button takes column 3.
  const int line = mg->rowCount();
  mg->addWidget(new QLabel(QStringLiteral("Modus")), line, 0);
  mg->addWidget(mode_, line, 1, 1, 2);
  auto* show = new QToolButton;
  show->setObjectName(QStringLiteral("MaskeBtn"));
  show->setText(QStringLiteral("Maske"));
  show->setToolTip(QStringLiteral("zeigt die Maske, solange gedrückt"));
  mg->addWidget(show, line, 3);
  layout->addWidget(mask);
  layout->addStretch(1);

  // activated fires only on a user choice, not on the setCurrentIndex in the refresh below, so
  // refreshing never writes back or re-renders; indices 0 to 2 fit the uint8_t field.
  connect(mode_, &QComboBox::activated, this, [this](int index) {
    column_.document_.Params().FillMM = static_cast<uint8_t>(index);
    column_.Render();
  });
  connect(show, &QToolButton::pressed, this, [this] { ShowMask(true); });
  connect(show, &QToolButton::released, this, [this] { ShowMask(false); });
  // The blocker keeps index-change signals quiet while the combo mirrors the parameters; a stored
  // FillMM above 2, for example 5, shows as the last item, Lichter.
  column.AddRefresh([this] {
    const QSignalBlocker block(mode_);
    mode_->setCurrentIndex(std::min<int>(column_.document_.Params().FillMM, 2));
  });
}

// Fitting runs after the base show so that the dialog's final size is known.
void TMaskDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FitToScreen(this);
}

// A small fill light and a negative level make the engine draw the mask itself.
void TMaskDialog::ShowMask(bool show) {
  TDocument& document = column_.document_;
  // Without a picture neither branch runs and nothing renders, so a release after such a press
  // finds holding_ false.
  if (!document.PictureLoaded) return;
  if (show) {
    // The full parameter set is copied before any field changes, so release restores every value,
    // NoiseStrength included.
    column_.backup_ = document.Params();
    column_.holding_ = true;
    TProcessParams& p = document.Params();
    p.FillLight = 0.01f;
    p.FillLevel = -0.01f;
    p.NoiseStrength = 0;
  } else if (column_.holding_) {
    document.Params() = column_.backup_;
    column_.holding_ = false;
  }
  column_.Render();
}

}  // namespace kv::ui
