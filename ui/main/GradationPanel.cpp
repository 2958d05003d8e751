// The gradation panel: the two gradation sliders, the camera presets and "als Vorgabe"; and the
// filter panel with the strength of the applied preset.
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "ui/main/ControlColumn.h"
#include "ui/main/MouseTrackBar.h"

namespace kv::ui {

namespace {

// Each item carries its two values in its text: characters 1 and 3 are the digits of the
// gradation position, characters 7 and 9 those of the damping position.
const char* const kCameraPresets[] = {
    "5,6 - 0,0  Fuji F20",           "5,1 - 0,0  Minolta Dimage7i",  "5,1 - 0,0  Minolta Dimage S414",
    "5,8 - 0,0  Nikon D80",          "5,2 - 0,0  Olympus C-5060",    "4,5 - 0,1  Olympus E-410/510",
    "4,1 - 0,5  Olympus E-420/520",  "4,2 - 1,0  Olympus E-PL2",     "5,2 - 1,0  Panasonic DMC G3",
    "6,5 - 0,4  Panasonic DMC L1",   "5,0 - 1,0  Panasonic GF1",     "5,8 - 0,0  Samsung Digimax S500",
};

// An index past the end or a non-digit character gives -1. A short or malformed item then fails in
// GradationPresetPositions and is never read out of range.
int Digit(const QString& text, int index) {
  return index < text.size() && text[index].isDigit() ? text[index].digitValue() : -1;
}

}  // namespace

// The two positions an item of the camera list stands for; false for an item without them.
bool GradationPresetPositions(const QString& item, int& gradation, int& damping) {
  // The indices are counted from zero. For "5,6 - 0,0  Fuji F20" this gives g1=5, g2=6, d1=0 and
  // d2=0, so gradation is 56 and damping is 0. The combo handler turns these into 5.6 and 0.0.
  const int g1 = Digit(item, 0), g2 = Digit(item, 2), d1 = Digit(item, 6), d2 = Digit(item, 8);
  // One missing digit rejects the whole item and leaves both outputs untouched, so the combo
  // handler returns without moving a slider.
  if (g1 < 0 || g2 < 0 || d1 < 0 || d2 < 0) return false;
  gradation = g1 * 10 + g2;
  damping = d1 * 10 + d2;
  return true;
}

QWidget* TControlColumn::BuildGradationPanel() {
  auto* panel = new QGroupBox;
  // The group box is kept so that SetGradationPanelVisible and GradationPanelVisible can hide it
  // and query it later.
  gradationPanel_ = panel;
  auto* grid = new QGridLayout(panel);
  grid->setColumnStretch(1, 1);
  // The caption click sets both sliders to the stored defaults and renders. A double-click reset
  // below touches only one slider and does not call Render.
  auto* title = ClickableCaption(QStringLiteral("Gradations- Anpassung"), [this] {
    binding_->Set("GradationTrackBar", standard_.Gradation);
    binding_->Set("GradationLichterTrackBar", standard_.GradLightsDamp);
    UpdateGradationCaption();
    Render();
  });
  auto* store = new QPushButton(QStringLiteral("als Vorgabe"));
  store->setToolTip(QStringLiteral("die eingestellte Gradation und Lichter-Dämpfung als Vorgabe speichern"));
  // The button only copies the current gradation and damping into standard_. Those are the
  // defaults that the caption click and the double-click resets use.
  connect(store, &QPushButton::clicked, this, [this] {
    standard_.Gradation = static_cast<float>(document_.Params().Grad.GradationValue());
    standard_.GradLightsDamp = static_cast<float>(document_.Params().Grad.LightsDamp());
  });
  grid->addWidget(title, 0, 0, 1, 2);
  grid->addWidget(store, 0, 2);
  gradationCombo_ = new QComboBox;
  gradationCombo_->setObjectName(QStringLiteral("GradationComboBox"));
  // The neutral standard is at index 0 and the twelve camera presets follow at 1 to 12. Its "4,1 -
  // 0,5" text gives 4.1 and 0.5.
  gradationCombo_->addItem(QStringLiteral("4,1 - 0,5  Neutraler Standard"));
  for (const char* item : kCameraPresets) gradationCombo_->addItem(QString::fromUtf8(item));
  grid->addWidget(gradationCombo_, 1, 0, 1, 3);
  connect(gradationCombo_, &QComboBox::activated, this, [this](int index) {
    int gradation = 0, damping = 0;
    if (!GradationPresetPositions(gradationCombo_->itemText(index), gradation, damping)) return;
    // The parsed positions are in tenths, hence the division by 10.0.
    binding_->Set("GradationTrackBar", gradation / 10.0);
    binding_->Set("GradationLichterTrackBar", damping / 10.0);
    UpdateGradationCaption();
    Render();
  });
  binding_->Add(grid, "GradationTrackBar");
  binding_->Add(grid, "GradationLichterTrackBar");
  gradationCaption_ = new QLabel(panel);
  // The label is never shown. GradationMenuCaption reads its text for the menu, and
  // gradationCaptionChanged tells the owner when that text changes.
  gradationCaption_->setVisible(false);  // the caption the menu shows
  for (const char* name : {"GradationTrackBar", "GradationLichterTrackBar"}) {
    binding_->OnChange(name, [this] { UpdateGradationCaption(); });
  }
  // A double click resets one slider to the stored default and keeps the other.
  binding_->OnReset("GradationTrackBar", [this] {
    binding_->Set("GradationTrackBar", standard_.Gradation);
    UpdateGradationCaption();
  });
  binding_->OnReset("GradationLichterTrackBar", [this] {
    binding_->Set("GradationLichterTrackBar", standard_.GradLightsDamp);
    UpdateGradationCaption();
  });
  // Registering the caption update with the column's refresh hooks keeps the text in step with
  // parameter changes made outside these sliders.
  AddRefresh([this] { UpdateGradationCaption(); });
  panel->setObjectName(QStringLiteral("kvNeedsPicture"));
  return panel;
}

void TControlColumn::UpdateGradationCaption() {
  // The German locale writes one decimal with a comma, so 4.1 becomes "4,1", the same form as the
  // preset texts.
  const auto fixed = [](double v) { return QLocale(QLocale::German).toString(v, 'f', 1); };
  gradationCaption_->setText(QStringLiteral("Gradationsanpassung: ") + fixed(document_.Params().Grad.GradationValue()) +
                             QStringLiteral(" / ") + fixed(document_.Params().Grad.LightsDamp()));
  if (gradationCaptionChanged) gradationCaptionChanged();
}

void TControlColumn::SetGradationPanelVisible(bool visible) {
  // Hidden (not only out of view), so the column's layout gives its room to the other panels.
  gradationPanel_->setVisible(visible);
}

// isHidden reports the panel's own hidden flag, so the answer does not depend on whether the
// column around it is visible.
bool TControlColumn::GradationPanelVisible() const { return !gradationPanel_->isHidden(); }

QString TControlColumn::GradationMenuCaption() const { return gradationCaption_->text(); }

QWidget* TControlColumn::BuildFilterPanel() {
  filterPanel_ = new QGroupBox(QStringLiteral("Filter"));
  auto* row = new QHBoxLayout(filterPanel_);
  row->addWidget(new QLabel(QStringLiteral("Stärke")));
  presetStrength_ = new TMouseTrackBar;
  presetStrength_->setObjectName(QStringLiteral("FilterStaerkeTrackBar"));
  // Position 20 is 100%. The strength is position / 20, from 0 to 2.0, and the label shows
  // position * 5, so 7 shows 35% and 40 shows 200%.
  presetStrength_->setRange(0, 40);
  presetStrength_->setValue(20);
  presetStrength_->setToolTip(QStringLiteral("Stärke der angewendeten Vorgabe"));
  presetStrengthLabel_ = new QLabel(QStringLiteral("100%"));
  row->addWidget(presetStrength_, 1);
  row->addWidget(presetStrengthLabel_);
  // Every value change applies preset_ again at the new strength and marks the filter state as a
  // preset; ControlReleased runs only on release or double click.
  connect(presetStrength_, &QSlider::valueChanged, this, [this](int position) {
    presetStrengthLabel_->setText(QString::number(position * 5) + QStringLiteral("%"));
    document_.ApplyFilterSet(preset_, false, static_cast<float>(position / 20.0));
    document_.FilterState = fsPreset;
    document_.ParameterChanged();
  });
  connect(presetStrength_, &TMouseTrackBar::released, this, [this] { document_.ControlReleased(); });
  // setValue emits valueChanged only when the value differs, so a double click at 20 just calls
  // ControlReleased.
  connect(presetStrength_, &TMouseTrackBar::doubleClicked, this, [this] {
    presetStrength_->setValue(20);
    document_.ControlReleased();
  });
  // The panel follows the filter state: it shows only while FilterState is fsPreset.
  AddRefresh([this] { filterPanel_->setVisible(document_.FilterState == fsPreset); });
  filterPanel_->setVisible(false);
  return filterPanel_;
}

void TControlColumn::SetPreset(const TFilterSet& preset) {
  preset_ = preset;
  // The blocker keeps setValue(20) from running the valueChanged handler, so choosing a preset
  // does not apply it through the slider. That is why the label is set by hand.
  const QSignalBlocker block(presetStrength_);
  presetStrength_->setValue(20);
  presetStrengthLabel_->setText(QStringLiteral("100%"));
  filterPanel_->setVisible(true);
}

int TControlColumn::PresetStrengthPosition() const { return presetStrength_->value(); }

}  // namespace kv::ui
