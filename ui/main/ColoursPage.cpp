// The page "Farben": the colour correction with its pipettes, the saturation in its four modes,
// tone control and "Nur Helligkeit beeinflussen".
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>

#include "ui/main/ControlColumn.h"

namespace kv::ui {

namespace {

// The first set is shown only in saturation mode 2 ("diff. A"), the second only in mode 3
// ("diff.B"), and ResetSaturationGroup resets each set as a whole.
const char* const kSaturationA[] = {"SatRTrackBar", "SatYTrackbar", "SatGTrackbar", "SatBTrackbar"};
const char* const kSaturationB[] = {"SatOTrackbar", "SatG2Trackbar", "SatSTrackbar", "SatMTrackbar"};
const QString kSaturationHint = QStringLiteral("Verstärkt oder reduziert die Farben.");

}  // namespace

// Builds the page top to bottom on one four-column grid; the saturation panel is a nested grid
// placed in the main one.
QWidget* TControlColumn::BuildColoursPage() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  grid->setColumnStretch(1, 1);
  // Clicking the caption sets all three colour sliders to 0 through the setter, which writes the
  // engine too, then renders once.
  auto* title = ClickableCaption(QStringLiteral("Farbkorrektur"), [this] {
    for (const char* name : {"rTrackBar", "gTrackBar", "bTrackBar"}) binding_->Set(name, 0);
    Render();
  });
  grid->addWidget(title, 0, 0, 1, 2);
  // Each pipette is a checkable button that arms its picking mode through SetPickMode; unchecking
  // it returns to pmNone.
  auto* grey = Pipette(QStringLiteral("Grau"), QStringLiteral("für Weißabgleich eine graue Stelle aus dem Bild picken."), pmGreyPoint);
  grey->setObjectName(QStringLiteral("GraupunktSpdBtn"));
  auto* skin = Pipette(QStringLiteral("Haut"), QStringLiteral("für neutralen Hautton eine Stelle im Gesicht picken."), pmSkinTone);
  skin->setObjectName(QStringLiteral("HauttonSpdBtn"));
  auto* film = Pipette(QStringLiteral("Film"), QStringLiteral("Negativfilm-Invertierung; klicke auf den unbelichteten Filmrand."), pmFilm);
  film->setObjectName(QStringLiteral("FilmSpdBtn"));
  auto* tools = new QHBoxLayout;
  tools->addWidget(grey);
  tools->addWidget(skin);
  tools->addWidget(film);
  tools->addWidget(HoldButton(QStringLiteral("Farbkorrektur aus, solange gedrückt"), 8));
  grid->addLayout(tools, 0, 2, 1, 2);
  binding_->Add(grid, "rTrackBar");
  binding_->Add(grid, "gTrackBar");
  binding_->Add(grid, "bTrackBar");
  AddCheck(grid, QStringLiteral("Farbton-Kontrolle"),
           QStringLiteral("verhindert unerwünschte Farbverschiebungen beim Aufhellen und beim Weißabgleich"),
           &TProcessParams::Tonecontrol);

  // Saturation: the mode buttons choose which sliders are shown.
  saturationPanel_ = new QGroupBox(QStringLiteral("Sättigung"));
  saturationPanel_->setToolTip(kSaturationHint);
  auto* sat = new QGridLayout(saturationPanel_);
  sat->setColumnStretch(1, 1);
  auto* modes = new QHBoxLayout;
  auto* group = new QButtonGroup(this);
  // Three buttons serve four modes: "normal" stands for modes 0 and 1, which the "balanciert" box
  // tells apart.
  const QString modeTexts[3] = {QStringLiteral("normal"), QStringLiteral("diff. A"), QStringLiteral("diff.B")};
  const QString modeHints[3] = {QStringLiteral("eine Sättigung für alle Farben"),
                                QStringLiteral("Sättigung getrennt für Rot, Gelbgrün, Türkis und Blaulila"),
                                QStringLiteral("Sättigung getrennt für Orange, Grün, Himmelblau und Magenta")};
  for (int i = 0; i < 3; ++i) {
    auto* button = new QRadioButton(modeTexts[i]);
    button->setToolTip(modeHints[i]);
    group->addButton(button, i);
    modes->addWidget(button);
    saturationModes_[static_cast<size_t>(i)] = button;
  }
  modes->addWidget(HoldButton(QStringLiteral("Sättigung aus, solange gedrückt"), 9));
  sat->addLayout(modes, 0, 0, 1, 4);
  binding_->Add(sat, "SaettigungTrackBar");
  balanced_ = new QCheckBox(QStringLiteral("balanciert"));
  balanced_->setToolTip(QStringLiteral("Macht die Sättigung vorsichtig und hautschonend"));
  sat->addWidget(balanced_, sat->rowCount(), 0, 1, 3);
  for (const char* name : kSaturationA) binding_->Add(sat, name);
  for (const char* name : kSaturationB) binding_->Add(sat, name);
  grid->addWidget(saturationPanel_, grid->rowCount(), 0, 1, 4);
  // Button ids map to modes: id 0 gives 1 when "balanciert" is checked and 0 otherwise; id 1 gives
  // 2 and id 2 gives 3.
  connect(group, &QButtonGroup::idClicked, this, [this](int id) {
    SaturationModeChosen(id == 0 ? (balanced_->isChecked() ? 1 : 0) : id + 1);
    Render();
  });
  // The box is visible only in modes 0 and 1, so it switches between those two.
  connect(balanced_, &QCheckBox::clicked, this, [this](bool on) {
    SaturationModeChosen(on ? 1 : 0);
    Render();
  });
  // A double click resets the group of the mode shown.
  for (const char* name : {"SaettigungTrackBar", "SatRTrackBar", "SatYTrackbar", "SatGTrackbar", "SatBTrackbar",
                           "SatOTrackbar", "SatG2Trackbar", "SatSTrackbar", "SatMTrackbar"})
    binding_->OnReset(name, [this] { ResetSaturationGroup(); });
  // Every refresh reapplies the stored mode, so the right button and slider set show after a new
  // set of parameters is loaded.
  AddRefresh([this] { SaturationModeChosen(document_.Params().SaturationMode); });

  // After the switch, the auto-tone caption is reset before the render.
  AddCheck(grid, QStringLiteral("Nur Helligkeit beeinflussen"),
           QStringLiteral("die Filter ändern nur die Helligkeit, nicht die Farben"), &TProcessParams::YCbCr,
           [this] { ResetAutoToneCaption(); });
  grid->setRowStretch(grid->rowCount(), 1);
  return page;
}

// Out-of-range modes become 0, and the mode is written to the parameters. Modes 0 and 1 check
// button 0, and modes 2 and 3 check buttons 1 and 2. The single slider and the box show for modes
// up to 1, and each four-slider set only for its own mode.
void TControlColumn::SaturationModeChosen(int mode) {
  if (mode < 0 || mode > 3) mode = 0;
  document_.Params().SaturationMode = static_cast<uint8_t>(mode);
  const int button = mode <= 1 ? 0 : mode - 1;
  {
    const QSignalBlocker block(balanced_);
    balanced_->setChecked(mode == 1);
  }
  saturationModes_[static_cast<size_t>(button)]->setChecked(true);
  binding_->SetRowVisible("SaettigungTrackBar", mode <= 1);
  balanced_->setVisible(mode <= 1);
  for (const char* name : kSaturationA) binding_->SetRowVisible(name, mode == 2);
  for (const char* name : kSaturationB) binding_->SetRowVisible(name, mode == 3);
  // In the diff. modes the tooltip is the mode button's hint plus the note on chaining with Shift.
  saturationPanel_->setToolTip(mode >= 2 ? saturationModes_[static_cast<size_t>(button)]->toolTip() +
                                               QStringLiteral("; Regler verketten mit \"Shift\"")
                                         : kSaturationHint);
}

// Sets the group of the current mode to 1.0 without rendering; TControlBinding::Reset, which calls
// this in place of its plain reset, renders afterwards.
void TControlColumn::ResetSaturationGroup() {
  const int mode = document_.Params().SaturationMode;
  if (mode == 2)
    for (const char* name : kSaturationA) binding_->Set(name, 1.0);
  else if (mode == 3)
    for (const char* name : kSaturationB) binding_->Set(name, 1.0);
  else
    binding_->Set("SaettigungTrackBar", 1.0);
}

}  // namespace kv::ui
