// The options panel of the loupe's painting tools and the blur-radius pop-up.
#include "ui/loupe/LoupeToolOptions.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QRadialGradient>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "presets/Presets.h"
#include "ui/main/MouseTrackBar.h"

namespace kv::ui {

namespace {

// The three spin edits: label (a click sets the default), range, default, hint.
struct SpinRow {
  const char* label;
  const char* name;
  int min, max, def;
  const char* hint;
};
// Row order matters: index 0 is the radius, 1 the opacity and 2 the hardness. eventFilter treats
// index 1 specially and the constructor wires each index to its own model value.
constexpr SpinRow kSpins[] = {
    {"   Radius", "ToolRadius", kMinToolRadius, kMaxToolRadius, kDefaultToolRadius, nullptr},
    {" Deckkraft(%)", "ToolCovering", 1, 100, kDefaultToolOpacity, nullptr},
    {" Härte", "ToolRigidity", 1, 9, kDefaultToolHardness, "Der Rand des Werkzeugs kann weich oder hart gestaltet werden."},
};

constexpr const char* kCoupleHint = "Der Quellpunkt wandert mit.";
constexpr const char* kInvertHint = "Den Malbereich invertieren";
constexpr const char* kPresetHint = "Wähle ein Preset für den Pinsel";
// Used both as the pop-up slider's first value and as the blur button's first tooltip, before any
// preset has set a radius.
constexpr int kDefaultBlurRadius = 45;

QString BlurHint(int radius) { return QStringLiteral("Radius %1 px").arg(radius); }
QString BlurLabel(int radius) { return QStringLiteral("  %1 px   Radius der Unschärfe- Maske").arg(radius); }

// The blur button's glyph: a disc fading out to its rim.
QIcon BlurGlyph() {
  // An 18 by 18 pixmap with a disc of radius 8 centred at (9, 9) leaves a one-pixel margin for the
  // antialiased edge.
  QPixmap pixmap(18, 18);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QRadialGradient g(9, 9, 8);
  g.setColorAt(0, QColor(40, 40, 40));
  g.setColorAt(1, QColor(40, 40, 40, 0));
  p.setBrush(g);
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(9, 9), 8, 8);
  return QIcon(pixmap);
}

// Blocks the spin box's signals so the valueChanged lambdas do not write model_.Values. Callers
// that use this set the model themselves.
void SetQuietly(QSpinBox* spin, int value) {
  const QSignalBlocker block(spin);
  spin->setValue(value);
}

}  // namespace

// ---- preset list ----

void TPresetCombo::showPopup() {
  // The hook lets the owner refill the list from the current presets just before it drops down.
  if (aboutToShow) aboutToShow();
  QComboBox::showPopup();
}

// ---- blur-radius pop-up ----

TBlurRad::TBlurRad(QWidget* parent) : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint) {
  // As a Qt::Popup the frame hides itself on a click outside it, which reaches hideEvent and so
  // commits the radius.
  setObjectName(QStringLiteral("BlurRad"));
  setFrameShape(QFrame::Box);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  label_ = new QLabel(BlurLabel(kDefaultBlurRadius), this);
  label_->setObjectName(QStringLiteral("Label1"));
  layout->addWidget(label_);
  slider_ = new TMouseTrackBar(this);
  slider_->setObjectName(QStringLiteral("MouseTrackBar1"));
  slider_->setOrientation(Qt::Vertical);
  // Matches the clamp in Open, so an opened value always fits the slider.
  slider_->setRange(1, 300);
  slider_->setPageStep(50);
  slider_->setValue(kDefaultBlurRadius);
  slider_->setMinimumHeight(160);
  // The filter watches the slider's focus loss, which is a second way to commit.
  slider_->installEventFilter(this);
  layout->addWidget(slider_, 0, Qt::AlignHCenter);
  // The label follows every move, but radiusChosen is only emitted from Commit.
  connect(slider_, &QSlider::valueChanged, this, [this](int v) { label_->setText(BlurLabel(v)); });
}

void TBlurRad::Open(int radius, QPoint globalTopLeft) {
  // opened_ keeps the value at opening so that Commit can tell whether it moved. For example,
  // Open(500) shows 300.
  opened_ = std::clamp(radius, 1, 300);
  {
    // Blocked so the label lambda does not fire here; the label is set explicitly below.
    const QSignalBlocker block(slider_);
    slider_->setValue(opened_);
  }
  label_->setText(BlurLabel(opened_));
  adjustSize();
  move(globalTopLeft);
  show();
  // Gives the slider focus so that a later FocusOut commits.
  slider_->setFocus();
}

int TBlurRad::Radius() const { return slider_->value(); }

void TBlurRad::Commit() {
  // Both hideEvent and FocusOut can call Commit for one change. The first call sets opened_ to the
  // value, so the second emits nothing and the radius is reported once.
  if (slider_->value() == opened_) return;
  opened_ = slider_->value();
  emit radiusChosen(opened_);
}

void TBlurRad::hideEvent(QHideEvent* event) {
  QFrame::hideEvent(event);
  Commit();
}

bool TBlurRad::eventFilter(QObject* watched, QEvent* event) {
  if (watched == slider_ && event->type() == QEvent::FocusOut) Commit();
  return QFrame::eventFilter(watched, event);
}

// ---- the panel ----

TLoupeToolOptions::TLoupeToolOptions(TLoupeStrokes& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName(QStringLiteral("LoupeToolOptions"));
  setFixedWidth(kWidth);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  // Each label gets the event filter, so a click on it resets its spin box to the row's default.
  for (int i = 0; i < 3; ++i) {
    const SpinRow& s = kSpins[i];
    labels_[i] = new QLabel(QString::fromUtf8(s.label), this);
    labels_[i]->installEventFilter(this);
    spins_[i] = new QSpinBox(this);
    spins_[i]->setObjectName(QString::fromLatin1(s.name));
    spins_[i]->setRange(s.min, s.max);
    spins_[i]->setValue(s.def);
    if (s.hint) {
      labels_[i]->setToolTip(QString::fromUtf8(s.hint));
      spins_[i]->setToolTip(QString::fromUtf8(s.hint));
    }
    row->addWidget(labels_[i]);
    row->addWidget(spins_[i]);
  }
  // These keep model_.Values in step with every later change. They are connected after
  // setValue(s.def), so the defaults above did not reach the model.
  connect(spins_[0], &QSpinBox::valueChanged, this, [this](int v) { model_.Values.Radius = v; });
  connect(spins_[1], &QSpinBox::valueChanged, this, [this](int v) { model_.Values.Opacity = v; });
  connect(spins_[2], &QSpinBox::valueChanged, this, [this](int v) { model_.Values.Hardness = v; });
  // The filter records the opacity on FocusIn. editingFinished then lets OpacityLeft compare
  // against that value.
  OpacityEdit()->installEventFilter(this);
  connect(OpacityEdit(), &QSpinBox::editingFinished, this, &TLoupeToolOptions::OpacityLeft);

  coupleLabel_ = new QLabel(QStringLiteral(" koppeln"), this);
  couple_ = new QCheckBox(this);
  couple_->setObjectName(QStringLiteral("CloneCouple"));
  couple_->setChecked(true);
  for (QWidget* w : {static_cast<QWidget*>(coupleLabel_), static_cast<QWidget*>(couple_)}) {
    w->setToolTip(QString::fromUtf8(kCoupleHint));
    row->addWidget(w);
  }
  connect(couple_, &QCheckBox::toggled, this, [this](bool on) { model_.Coupled = on; });

  invertLabel_ = new QLabel(QStringLiteral(" invert."), this);
  invert_ = new QCheckBox(this);
  invert_->setObjectName(QStringLiteral("BrushInvert"));
  invert_->setChecked(true);
  for (QWidget* w : {static_cast<QWidget*>(invertLabel_), static_cast<QWidget*>(invert_)}) {
    w->setToolTip(QString::fromUtf8(kInvertHint));
    row->addWidget(w);
  }
  connect(invert_, &QCheckBox::clicked, this, &TLoupeToolOptions::InvertClicked);

  presets_ = new TPresetCombo(this);
  presets_->setObjectName(QStringLiteral("BrushPresets"));
  presets_->setFixedWidth(100);
  presets_->setMaxVisibleItems(25);
  presets_->setToolTip(QString::fromUtf8(kPresetHint));
  // The list is filled lazily, each time it is about to drop down.
  presets_->aboutToShow = [this] { FillPresetList(); };
  connect(presets_, &QComboBox::activated, this, &TLoupeToolOptions::PresetChosen);
  row->addWidget(presets_);

  blurButton_ = new QToolButton(this);
  blurButton_->setObjectName(QStringLiteral("BlurRadius"));
  blurButton_->setIcon(BlurGlyph());
  blurButton_->setAutoRaise(true);
  blurButton_->setToolTip(BlurHint(kDefaultBlurRadius));
  // Stays hidden until ShowBlurButton finds a blur preset selected.
  blurButton_->hide();
  connect(blurButton_, &QToolButton::clicked, this, &TLoupeToolOptions::OpenBlurPopup);
  row->addWidget(blurButton_);
  row->addStretch(1);

  blur_ = new TBlurRad(this);
  connect(blur_, &TBlurRad::radiusChosen, this, &TLoupeToolOptions::BlurRadiusChosen);

  // The panel shares the loupe's 26 pixel toolbar with the step bar and the cursor label: a
  // smaller font, and the labels keep their whole text while the edits give way.
  QFont compact = font();
  // Shrinks the font to 90 percent.
  compact.setPointSizeF(compact.pointSizeF() * 0.9);
  setFont(compact);
  // Minimum widths equal to each label's size hint make the layout squeeze the spin boxes before
  // the labels.
  for (QLabel* label : {labels_[0], labels_[1], labels_[2], coupleLabel_, invertLabel_})
    label->setMinimumWidth(label->sizeHint().width());

  // Seeds the model from the widgets, because their starting values were set before the
  // connections existed.
  model_.Values = {spins_[0]->value(), spins_[1]->value(), spins_[2]->value()};
  model_.Coupled = couple_->isChecked();
  model_.Invert = invert_->isChecked();
  // Starts with no tool, which hides the tool-specific widgets and switches the model's tools off.
  ShowFor(LoupeTool::None);
}

// The static empty list keeps the returned reference valid when no userPresets hook is set.
const TFilterList& TLoupeToolOptions::UserPresets() const {
  static const TFilterList none;
  return userPresets ? userPresets() : none;
}

void TLoupeToolOptions::ShowFor(LoupeTool tool) {
  const bool brush = tool == LoupeTool::Brush, clone = tool == LoupeTool::Clone;
  coupleLabel_->setVisible(clone);
  couple_->setVisible(clone);
  invertLabel_->setVisible(brush);
  invert_->setVisible(brush);
  presets_->setVisible(brush);
  // Re-enabled on every switch; the continuing brush branch below may disable it again.
  invert_->setEnabled(true);
  blur_->hide();
  if (tool == LoupeTool::None) {
    model_.ToolsOff();
    blurButton_->hide();
    return;
  }
  // Repairs and stores the edits' values before activation so the model starts from valid numbers.
  TakeValues();
  model_.Coupled = couple_->isChecked();
  model_.Invert = invert_->isChecked();
  const TLoupeStrokes::Activation a = model_.ActivateTool(tool, UserPresets());
  if (brush) {
    if (a.continuing) {
      // The brush goes on with the last stroke's preset: its name stands in the list.
      if (presets_->count() == 0 || presets_->currentIndex() < 0) {
        FillPresetList();
        presets_->setCurrentIndex(2);
      }
      presets_->setItemText(presets_->currentIndex(), QString::fromStdString(a.presetName));
      invert_->setChecked(a.invert);
      // Invert stays usable only when a list entry is selected.
      invert_->setEnabled(presets_->currentIndex() >= 0);
      // Also recorded as opacityOnEntry_, so the next OpacityLeft sees no change and does not
      // repaint.
      SetQuietly(OpacityEdit(), a.opacity);
      opacityOnEntry_ = a.opacity;
    } else if (model_.ChosenPreset < 0) {
      presets_->setCurrentIndex(-1);
    }
  }
  ShowBlurButton();
}

// Reads each edit's text rather than its value, so unfinished typing is repaired too. The repaired
// numbers are written back without signals and then stored in the model in one step.
ToolValues TLoupeToolOptions::TakeValues() {
  ToolTexts texts{spins_[0]->cleanText().toStdString(), spins_[1]->cleanText().toStdString(),
                  spins_[2]->cleanText().toStdString()};
  const ToolValues v = RepairToolTexts(texts);
  SetQuietly(spins_[0], v.Radius);
  SetQuietly(spins_[1], v.Opacity);
  SetQuietly(spins_[2], v.Hardness);
  model_.Values = v;
  return v;
}

void TLoupeToolOptions::LeaveOpacityEdit() {
  // If moving focus already led to OpacityLeft, opacityOnEntry_ was updated there, and the check
  // below does nothing.
  if (OpacityEdit()->hasFocus() && focusStepBar) focusStepBar();
  if (OpacityEdit()->value() != opacityOnEntry_) OpacityLeft();
}

void TLoupeToolOptions::LoadSettings(const TSettings& settings) {
  spins_[0]->setValue(settings.ToolRadius);
  spins_[1]->setValue(settings.ToolCovering);
  // Unblocked, so the valueChanged lambdas pass these values to the model. couple_'s toggled
  // connection does the same for Coupled.
  spins_[2]->setValue(settings.ToolRigidity);
  couple_->setChecked(settings.CloneToolArret);
  invert_->setChecked(settings.PresetToolInv);
  // invert_ is connected through clicked, which setChecked does not emit, so the model is set here
  // directly.
  model_.Invert = settings.PresetToolInv;
  opacityOnEntry_ = spins_[1]->value();
}

void TLoupeToolOptions::StoreSettings(TSettings& settings) const {
  settings.ToolRadius = spins_[0]->value();
  settings.ToolCovering = spins_[1]->value();
  settings.ToolRigidity = spins_[2]->value();
  settings.CloneToolArret = couple_->isChecked();
  settings.PresetToolInv = invert_->isChecked();
}

bool TLoupeToolOptions::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    for (int i = 0; i < 3; ++i)
      if (watched == labels_[i]) {
        // setValue updates the model through valueChanged. For the opacity, OpacityLeft also
        // applies the change to a brush. Returning true consumes the press.
        spins_[i]->setValue(kSpins[i].def);
        if (i == 1) OpacityLeft();
        return true;
      }
  }
  if (watched == OpacityEdit() && event->type() == QEvent::FocusIn) opacityOnEntry_ = OpacityEdit()->value();
  return QWidget::eventFilter(watched, event);
}

// ---- the brush preset ----

void TLoupeToolOptions::FillPresetList() {
  // Blocks the combo's signals while it is cleared and refilled.
  const QSignalBlocker block(presets_);
  const int previous = presets_->currentIndex();
  presets_->clear();
  const QFontMetrics metrics(window()->font());
  int width = 0;
  for (const std::string& name : model_.PresetEntries(UserPresets())) {
    const QString text = QString::fromStdString(name);
    presets_->addItem(text);
    if (const int w = metrics.horizontalAdvance(text); w > width) width = w + 30;
  }
  // Widens the drop-down list to the width found in the loop so its entries fit.
  presets_->view()->setMinimumWidth(width);
  // The previous selection is kept when it still exists; otherwise nothing is selected.
  presets_->setCurrentIndex(previous < presets_->count() ? previous : -1);
}

void TLoupeToolOptions::AfterChoice() {
  // Pairs with the setOverrideCursor that each caller sets before calling this.
  QApplication::restoreOverrideCursor();
  if (focusStepBar) focusStepBar();
}

void TLoupeToolOptions::PresetChosen(int index) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Invert and the repaired values reach the model before ChoosePreset uses them.
  model_.Invert = invert_->isChecked();
  TakeValues();
  model_.ChoosePreset(index, PresetTrigger::List, UserPresets());
  invert_->setEnabled(true);
  ShowBlurButton();
  AfterChoice();
}

void TLoupeToolOptions::InvertClicked() {
  model_.Invert = invert_->isChecked();
  // Only a brush with a chosen preset is rendered again; otherwise only the flag is stored.
  if (model_.Tool != LoupeTool::Brush || !model_.PresetChosen || model_.ChosenPreset < 0) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TakeValues();
  model_.ChoosePreset(model_.ChosenPreset, PresetTrigger::Invert, UserPresets());
  AfterChoice();
}

void TLoupeToolOptions::OpacityLeft() {
  // For example, with 50 on entry and 70 typed, model_.OpacityLeft(50) runs. A second call then
  // finds 70 on both sides and returns early.
  const int before = opacityOnEntry_;
  TakeValues();
  opacityOnEntry_ = model_.Values.Opacity;
  if (model_.Tool != LoupeTool::Brush || before == model_.Values.Opacity) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool painted = model_.OpacityLeft(before);
  QApplication::restoreOverrideCursor();
  // The loupe only learns of the change when the model reports that it painted.
  if (painted && sourceChanged) sourceChanged();
}

// ---- blur radius ----

void TLoupeToolOptions::ShowBlurButton() {
  const int index = presets_->currentIndex();
  // Only the first kBlurPresetCount list entries carry a blur radius (SharpRadius) for the button
  // and the pop-up.
  const bool blur = model_.Tool == LoupeTool::Brush && index >= 0 && index < kBlurPresetCount;
  blurButton_->setVisible(blur);
  if (blur) blurButton_->setToolTip(BlurHint(model_.BrushPresets.getItem(index).SharpRadius));
}

void TLoupeToolOptions::OpenBlurPopup() {
  const int index = presets_->currentIndex();
  if (index < 0 || index >= kBlurPresetCount) return;
  // Places the pop-up relative to the button, at the panel's height below its top and shifted to
  // the left.
  blur_->Open(model_.BrushPresets.getItem(index).SharpRadius, blurButton_->mapToGlobal(QPoint(-31, height())));
}

void TLoupeToolOptions::BlurRadiusChosen(int radius) {
  const int index = presets_->currentIndex();
  if (index < 0 || index >= kBlurPresetCount) return;
  // The radius is stored for that preset in any case, but the picture is rendered again only when
  // it is the brush's preset in use.
  model_.SetBlurRadius(index, radius);
  blurButton_->setToolTip(BlurHint(radius));
  if (model_.Tool == LoupeTool::Brush && model_.ChosenPreset == index) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TakeValues();
    model_.ChoosePreset(index, PresetTrigger::Reapply, UserPresets());
    AfterChoice();
  }
}

}  // namespace kv::ui
