/*
 * Builds and drives the alignment panel. A table of slider rows generates most of the panel, and
 * each slider writes its value into the shared AlignToolMemory. FromControls then turns those
 * controls into the alignment record, and Redraw draws either a grid or the perspective quad mesh,
 * inverted, over a copy of the preview and hands the copy to the show callback. Mouse events on
 * the preview rotate the picture, drag the distortion and edge tilts, or move the quad's corners.
 * Commit builds a TFormAligning scaled to full resolution, passes it to the commit callback, and
 * on success remembers it as the last setting. The updating_ flag keeps programmatic widget
 * changes from writing back into the memory.
 */
#include "ui/main/AlignTool.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "geometry/CropRatios.h"
#include "ui/main/MouseTrackBar.h"

namespace kv::ui {

namespace {

// Rounds half away from zero, so 2.5 gives 3 and -2.5 gives -3.
int RoundInt(double v) { return static_cast<int>(std::lround(v)); }
// Fixed decimals with a comma as separator, so -28.66 with one decimal reads "-28,7".
QString Decimal(double v, int decimals) { return QString::number(v, 'f', decimals).replace(QLatin1Char('.'), QLatin1Char(',')); }

// How AddSlider's handler turns a slider position into the text of its value button.
enum class ValueText { Angle, Dist, Percent, Plain, Horizon, WideAngle, Degree };

}  // namespace

// The sliders of the panel as data: name, label, range, neutral position, the control it moves
// and how its value reads.
struct TAlignTool::Row {
  // Object name of the slider and its key in sliders_ and rowWidgets_. Other code finds rows by
  // comparing these strings, so the mixed "TrackBar"/"Trackbar" spellings must match exactly.
  const char* name;
  const char* label;
  int min, max, neutral;
  // Member pointer written through by the slider's handler; a null pointer sends the value to
  // memory_.Mesh instead.
  int AlignControls::*field;  // null: the mesh width
  ValueText shown;
};

namespace {

using R = AlignControls;
// The rotation row's name, used by Rotate; OpenAlignTool gives the focus to the same slider by
// this string.
constexpr const char* kRotation = "AusrichtenTrackBar";

}  // namespace

// Declared ahead so that AddSlider's handler can walk the table, which is defined below it.
static const TAlignTool::Row* Rows(size_t* count);

// Appends one row: a flat caption, the slider, and a flat value button. Clicking the caption or
// the value button, or double-clicking the slider, sets the slider to its neutral position.
void TAlignTool::AddSlider(QGridLayout* grid, const Row& row) {
  auto* caption = new QPushButton(QString::fromUtf8(row.label));
  caption->setFlat(true);
  caption->setStyleSheet(QStringLiteral("text-align: left; padding: 0"));
  auto* slider = new TMouseTrackBar;
  slider->setObjectName(QString::fromUtf8(row.name));
  slider->setOrientation(Qt::Horizontal);
  slider->setRange(row.min, row.max);
  auto* value = new QPushButton;
  value->setFlat(true);
  value->setMinimumWidth(64);
  // Taking the grid's current row count places each row below everything added so far, headings
  // included.
  const int line = grid->rowCount();
  grid->addWidget(caption, line, 0);
  grid->addWidget(slider, line, 1);
  grid->addWidget(value, line, 2);
  sliders_[row.name] = slider;
  rowWidgets_[row.name] = {caption, slider, value};
  const std::string name = row.name;
  const int neutral = row.neutral;
  // The slider is looked up by name only when clicked. setValue then runs the normal change
  // handler, so a reset updates the memory and the drawing like a drag would.
  const auto reset = [this, name, neutral] { sliders_[name]->setValue(neutral); };
  connect(caption, &QPushButton::clicked, this, reset);
  connect(value, &QPushButton::clicked, this, reset);
  connect(slider, &TMouseTrackBar::doubleClicked, this, reset);
  // The handler keeps its own copy of the row rather than a reference to the caller's argument.
  const Row copy = row;
  connect(slider, &QSlider::valueChanged, this, [this, copy, value](int position) {
    // The value label.
    switch (copy.shown) {
      // The position is in thousandths of two radians, with the sign flipped. For example, 250
      // gives -(0.5 × 180 / 3.14), which shows as "-28,7°".
      case ValueText::Angle: value->setText(Decimal(-(position / 500.0) * 180 / 3.14, 1) + QStringLiteral("°")); break;
      case ValueText::Dist: value->setText(Decimal(position / 1000.0, 3)); break;
      case ValueText::Percent: value->setText(QString::number(position) + QStringLiteral("%")); break;
      case ValueText::Plain: value->setText(QString::number(position)); break;
      case ValueText::Horizon: value->setText(Decimal(position / 100.0, 2)); break;
      case ValueText::WideAngle:
        // Position 0 shows "Aus"; any other position p shows 35 - p, so 5 reads "30mm(KB)".
        value->setText(position == 0 ? QStringLiteral("Aus") : QString::number(35 - position) + QStringLiteral("mm(KB)"));
        break;
      // Each step is 5 percent, so the neutral 20 reads "100%".
      case ValueText::Degree: value->setText(QString::number(5 * position) + QStringLiteral("%")); break;
    }
    // The label above is always refreshed, but while updating_ is set the memory is left alone;
    // ControlsToWidgets relies on this.
    if (updating_) return;
    if (copy.field) {
      memory_.Controls.*copy.field = position;
      // With Shift held the opposite edges tilt together.
      if (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) {
        // Left pairs with right and top with bottom. With Shift held, moving one edge sets its
        // partner to the negated value, so left at 30 puts right at -30.
        const std::pair<const char*, const char*> pairs[] = {{"LinksAusrichtenTrackBar", "RechtsAusrichtenTrackbar"},
                                                             {"ObenAusrichtenTrackBar", "UntenAusrichtenTrackbar"}};
        for (auto [a, b] : pairs) {
          const char* other = copy.name == std::string(a) ? b : copy.name == std::string(b) ? a : nullptr;
          if (!other) continue;
          // The partner's handler runs with the flag set and so only updates its label; its memory
          // field is written directly below.
          updating_ = true;
          sliders_[other]->setValue(-position);
          updating_ = false;
          // Walks the table up to its null-name sentinel to find the partner's field.
          for (const Row* r = Rows(nullptr); r->name; ++r)
            if (other == std::string(r->name)) memory_.Controls.*r->field = -position;
        }
      }
    } else {
      memory_.Mesh = position;
    }
    // Every slider change, including the Shift pairing, ends in a single FromControls.
    FromControls();
  });
}

// The static slider table. Its order matters, because BuildPanel and ResetGrid index it by
// position: 0 is rotation, 1–4 the edges, 5–9 the distortion group, 10 the mesh, and 11–12 the
// quad percentages. The all-null last row is a sentinel that the count leaves out.
static const TAlignTool::Row* Rows(size_t* count) {
  static const TAlignTool::Row rows[] = {
      {kRotation, "Drehen", -400, 400, 0, &R::Rotation, ValueText::Angle},
      {"LinksAusrichtenTrackBar", "links", -88, 88, 0, &R::Left, ValueText::Angle},
      {"RechtsAusrichtenTrackbar", "rechts", -88, 88, 0, &R::Right, ValueText::Angle},
      {"ObenAusrichtenTrackBar", "oben", -88, 88, 0, &R::Top, ValueText::Angle},
      {"UntenAusrichtenTrackbar", "unten", -88, 88, 0, &R::Bottom, ValueText::Angle},
      {"KissenTonneTrackBar", "kissen- / tonnenförmige Verzeichnungen", -120, 120, 0, &R::Pincushion, ValueText::Dist},
      {"yxTrackbar", "Strecken in y-Richtung", 70, 200, 100, &R::yx, ValueText::Percent},
      {"xKorrTrackbar", "x-Korrektur", 0, 200, 0, &R::xKorr, ValueText::Plain},
      {"HorizontTrackBar", "Horizont", 2, 98, 50, &R::Horizon, ValueText::Horizon},
      {"WWmmTrackbar", "Weitwinkel- Anamorphosen", 0, 30, 0, &R::WideAngle, ValueText::WideAngle},
      {"MaschenDichteTrackbar", "Rasterweite", 20, 120, 70, nullptr, ValueText::Plain},
      {"HorzPercentTrackbar", "Horizontal", 0, 20, 20, &R::HorzPercent, ValueText::Degree},
      {"VertPercentTrackbar", "Vertikal", 0, 20, 20, &R::VertPercent, ValueText::Degree},
      {nullptr, nullptr, 0, 0, 0, nullptr, ValueText::Plain},
  };
  if (count) *count = std::size(rows) - 1;
  return rows;
}

// The order matters here. base_ must exist before BuildPanel and ResetGrid, because ResetGrid
// sizes the perspective quad from it. The widgets then show the memory, and FromControls computes
// the record and draws.
TAlignTool::TAlignTool(Picture picture, AlignToolMemory& memory, TEntzerrParameter& record, Callbacks callbacks,
                       QWidget* parent)
    : QWidget(parent), picture_(std::move(picture)), memory_(memory), record_(record), callbacks_(std::move(callbacks)) {
  setObjectName(QStringLiteral("AlignPanel"));
  // Redraw paints on a copy of base_, so the preview image itself stays unmarked.
  base_ = picture_.preview.convertToFormat(QImage::Format_RGB32);
  BuildPanel();
  // ResetPending is set when the picture changes (AlignMemory) and after a commit, so the panel
  // opens with neutral settings; the flag is cleared so that this happens once.
  if (memory_.ResetPending) {
    ResetGrid();
    memory_.ResetPending = false;
  }
  ControlsToWidgets();
  FromControls();
}

void TAlignTool::BuildPanel() {
  auto* layout = new QVBoxLayout(this);
  auto* title = new QPushButton(QStringLiteral("Bild ausrichten"));
  title->setFlat(true);
  title->setStyleSheet(QStringLiteral("font-weight: bold; text-align: left"));
  // Clicking the title does the same as "Gitter-Reset".
  connect(title, &QPushButton::clicked, this, [this] { ResetGrid(); });
  layout->addWidget(title);

  auto* presetRow = new QHBoxLayout;
  presets_ = new QComboBox;
  presets_->setObjectName(QStringLiteral("AlignPresetBox"));
  auto* create = new QPushButton(QStringLiteral("+ ..."));
  create->setToolTip(QStringLiteral("Preset erzeugen: Aktuelle Parameter als Preset speichern."));
  auto* manage = new QPushButton(QStringLiteral("..."));
  manage->setToolTip(QStringLiteral("Ausrichten-Presets verwalten"));
  presetRow->addWidget(presets_, 1);
  presetRow->addWidget(create);
  presetRow->addWidget(manage);
  layout->addLayout(presetRow);
  // At first only the placeholder entry is selected.
  FillPresets(-1);
  connect(presets_, &QComboBox::activated, this, [this](int index) {
    // Entry 0 is the placeholder, so a preset's index is the combo index minus one. The quad is
    // passed only to presets that align with a perspective quad.
    if (index <= 0 || !callbacks_.preset) return;
    if (const TFormAligning* p = callbacks_.preset(index - 1)) Restore(p->Params, p->Params.PerspWithQuad ? &p->Quad : nullptr);
  });
  connect(create, &QPushButton::clicked, this, [this] {
    if (!callbacks_.createPreset) return;
    // The callback returns the new preset's index, or a negative number when nothing was created.
    const int index = callbacks_.createPreset(record_, memory_.Quad);
    if (index >= 0) FillPresets(index);
  });
  connect(manage, &QPushButton::clicked, this, [this] {
    if (callbacks_.managePresets) callbacks_.managePresets();
    // The list is refilled after managing, since names and order may have changed. Nothing stays
    // selected.
    FillPresets(-1);
  });

  auto* grid = new QGridLayout;
  grid->setColumnStretch(1, 1);
  size_t count = 0;
  const Row* rows = Rows(&count);
  // Each heading spans all three columns of a new row, and clicking it runs the given reset.
  auto addHeading = [&](const QString& text, std::function<void()> reset) {
    auto* heading = new QPushButton(text);
    heading->setFlat(true);
    heading->setStyleSheet(QStringLiteral("text-align: left; font-weight: bold"));
    connect(heading, &QPushButton::clicked, this, std::move(reset));
    grid->addWidget(heading, grid->rowCount(), 0, 1, 3);
    return heading;
  };
  // Builds a reset closure that keeps its own copy of the names. Each named slider is set to its
  // table neutral through setValue, so the handlers update the memory. Names not found in the
  // table are skipped.
  const auto resetTo = [this](std::initializer_list<const char*> names) {
    return [this, list = std::vector<const char*>(names)] {
      size_t n = 0;
      const Row* all = Rows(&n);
      for (const char* name : list)
        for (size_t i = 0; i < n; ++i)
          if (name == std::string(all[i].name)) sliders_[name]->setValue(all[i].neutral);
    };
  };
  AddSlider(grid, rows[0]);
  addHeading(QStringLiteral("Perspektive"),
             resetTo({"LinksAusrichtenTrackBar", "RechtsAusrichtenTrackbar", "ObenAusrichtenTrackBar", "UntenAusrichtenTrackbar"}));
  for (size_t i = 1; i <= 4; ++i) AddSlider(grid, rows[i]);
  addHeading(QStringLiteral("kissen- / tonnenförmige Verzeichnungen"),
             resetTo({"KissenTonneTrackBar", "yxTrackbar", "xKorrTrackbar", "HorizontTrackBar"}));
  for (size_t i = 5; i <= 9; ++i) AddSlider(grid, rows[i]);
  // The three forms of the wide-angle correction.
  auto* wide = new QHBoxLayout;
  wideButtons_ = new QButtonGroup(this);
  const char* wideTexts[] = {"horiz.", "radial", "horiz.+vert."};
  for (int i = 0; i < 3; ++i) {
    auto* b = new QToolButton;
    b->setText(QString::fromUtf8(wideTexts[i]));
    b->setCheckable(true);
    b->setObjectName(QStringLiteral("WWSpeedBtn%1").arg(i + 1));
    // Button ids run from 1 to 3 and are stored as WideAngleButton. ControlsToWidgets checks a
    // button only when the stored value equals one of these ids.
    wideButtons_->addButton(b, i + 1);
    wide->addWidget(b);
    if (i == 0) wideFirst_ = b;
  }
  // A portrait picture is corrected along its longer side, the vertical.
  if (picture_.preview.height() > picture_.preview.width()) wideFirst_->setText(QStringLiteral("vert."));
  grid->addLayout(wide, grid->rowCount(), 1, 1, 2);
  connect(wideButtons_, &QButtonGroup::idClicked, this, [this](int id) {
    if (updating_) return;
    memory_.Controls.WideAngleButton = id;
    FromControls();
  });
  AddSlider(grid, rows[10]);
  layout->addLayout(grid);

  auto* modeBox = new QWidget;
  auto* modeLayout = new QGridLayout(modeBox);
  modeLayout->setContentsMargins(0, 0, 0, 0);
  modeLayout->addWidget(new QLabel(QStringLiteral("Modus")), 0, 0, 1, 2);
  modes_ = new QButtonGroup(this);
  const char* modeTexts[] = {"Normal", "Fischauge", "Panorama", "Perspektivisch"};
  for (int i = 0; i < 4; ++i) {
    auto* b = new QRadioButton(QString::fromUtf8(modeTexts[i]));
    // A button's id is the Controls.Mode value it selects; the buttons are laid out two per row.
    modes_->addButton(b, i);
    modeLayout->addWidget(b, 1 + i / 2, i % 2);
  }
  connect(modes_, &QButtonGroup::idClicked, this, [this](int id) {
    if (!updating_) SetMode(id);
  });
  layout->addWidget(modeBox);

  // "Perspektivisch": how far the quad is rectified, and the shape of the rectangle.
  perspective_ = new QWidget;
  auto* pl = new QVBoxLayout(perspective_);
  pl->setContentsMargins(0, 0, 0, 0);
  auto* degree = new QGridLayout;
  degree->setColumnStretch(1, 1);
  auto* degreeHeading = new QPushButton(QStringLiteral("Entzerrungsgrad"));
  degreeHeading->setFlat(true);
  degreeHeading->setStyleSheet(QStringLiteral("text-align: left; font-weight: bold"));
  connect(degreeHeading, &QPushButton::clicked, this, resetTo({"HorzPercentTrackbar", "VertPercentTrackbar"}));
  degree->addWidget(degreeHeading, 0, 0, 1, 3);
  AddSlider(degree, rows[11]);
  AddSlider(degree, rows[12]);
  pl->addLayout(degree);
  tabs_ = new QTabWidget;
  auto* automatic = new QLabel(QStringLiteral("Brennweite aus den Linien geschätzt"));
  automatic->setWordWrap(true);
  tabs_->addTab(automatic, QStringLiteral("Automatik"));
  auto* focal = new QWidget;
  auto* fl = new QHBoxLayout(focal);
  focal35_ = new QLineEdit(QStringLiteral("50"));
  fl->addWidget(new QLabel(QStringLiteral("KB-Äquivalent (mm)")));
  fl->addWidget(focal35_);
  tabs_->addTab(focal, QStringLiteral("Brennweite"));
  auto* ratio = new QWidget;
  auto* rl = new QHBoxLayout(ratio);
  ratioWidth_ = new QLineEdit(QStringLiteral("3"));
  ratioHeight_ = new QLineEdit(QStringLiteral("2"));
  rl->addWidget(new QLabel(QStringLiteral("Breite : Höhe =")));
  rl->addWidget(ratioWidth_);
  rl->addWidget(new QLabel(QStringLiteral(":")));
  rl->addWidget(ratioHeight_);
  tabs_->addTab(ratio, QStringLiteral("Verhältnis"));
  // The remembered tab is clamped to the three tabs that exist. The current tab later decides how
  // MakeAlignment fills the quad's Ratio.
  tabs_->setCurrentIndex(std::clamp(memory_.PerspectiveTab, 0, 2));
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int tab) { memory_.PerspectiveTab = tab; });
  pl->addWidget(tabs_);
  layout->addWidget(perspective_);

  autoCut_ = new QCheckBox(QStringLiteral("automatisch beschneiden"));
  wideLines_ = new QCheckBox(QStringLiteral("breite Linien"));
  layout->addWidget(autoCut_);
  layout->addWidget(wideLines_);
  connect(autoCut_, &QCheckBox::toggled, this, [this](bool on) {
    if (updating_) return;
    memory_.Controls.AutoCut = on;
    FromControls();
  });
  // Wide lines change only the drawing, not the record, so a redraw is enough.
  connect(wideLines_, &QCheckBox::toggled, this, [this](bool on) {
    memory_.WideLines = on;
    Redraw();
  });

  auto* reset = new QPushButton(QStringLiteral("Gitter-Reset"));
  last_ = new QPushButton(QStringLiteral("letzte Einstellung"));
  commit_ = new QPushButton(QStringLiteral("Bild ausrichten"));
  commit_->setObjectName(QStringLiteral("AlignButton"));
  commit_->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Abbrechen"));
  for (QPushButton* b : {reset, last_, commit_, cancel}) layout->addWidget(b);
  layout->addStretch();
  // Only enabled when a committed alignment has been remembered.
  last_->setEnabled(memory_.Last.has_value());
  connect(reset, &QPushButton::clicked, this, [this] { ResetGrid(); });
  connect(last_, &QPushButton::clicked, this, [this] { RestoreLast(); });
  connect(commit_, &QPushButton::clicked, this, [this] { Commit(); });
  connect(cancel, &QPushButton::clicked, this, [this] {
    if (callbacks_.cancel) callbacks_.cancel();
  });
}

// `selected` is a preset index, shown at combo index selected + 1. An index out of range falls
// back to the placeholder. With two presets, 1 selects entry 2, while 2 selects entry 0.
void TAlignTool::FillPresets(int selected) {
  presets_->clear();
  presets_->addItem(QStringLiteral("Ausrichten-Presets"));
  if (callbacks_.presetNames)
    for (const std::string& name : callbacks_.presetNames()) presets_->addItem(QString::fromStdString(name));
  presets_->setCurrentIndex(selected >= 0 && selected + 1 < presets_->count() ? selected + 1 : 0);
}

TMouseTrackBar* TAlignTool::Slider(const char* name) const {
  // Uses find, so an unknown name yields null and adds no entry.
  const auto it = sliders_.find(name);
  return it == sliders_.end() ? nullptr : it->second;
}

// The widgets show the remembered controls; the handlers stay quiet meanwhile.
void TAlignTool::ControlsToWidgets() {
  size_t count = 0;
  const Row* rows = Rows(&count);
  // Covers every table row, the mesh row and the quad percentage rows included.
  for (size_t i = 0; i < count; ++i) {
    TMouseTrackBar* s = sliders_[rows[i].name];
    const int value = rows[i].field ? memory_.Controls.*rows[i].field : memory_.Mesh;
    // The value label follows through the handler, which the flag keeps from acting.
    updating_ = true;
    s->setValue(value);
    // setValue emits valueChanged only when the value changes, so this explicit emit refreshes the
    // label even when the slider already held the value.
    emit s->valueChanged(s->value());
    updating_ = false;
  }
  // The flag also keeps the mode buttons, wide-angle buttons and auto-cut box from writing back
  // while they are set.
  updating_ = true;
  if (QAbstractButton* b = modes_->button(memory_.Controls.Mode)) b->setChecked(true);
  if (QAbstractButton* b = wideButtons_->button(memory_.Controls.WideAngleButton)) b->setChecked(true);
  autoCut_->setChecked(memory_.Controls.AutoCut);
  wideLines_->setChecked(memory_.WideLines);
  updating_ = false;
  ShowModeControls();
}

// Only the normal mode shows the wide-angle row and its buttons, and only the panorama mode shows
// the x-correction and horizon rows. The quad controls appear only in the perspective mode; the
// fisheye mode shows none of these.
void TAlignTool::ShowModeControls() {
  const int mode = memory_.Controls.Mode;
  const bool normal = mode == amNormal, panorama = mode == amPanorama;
  const auto setRow = [this](const char* name, bool visible) {
    for (QWidget* w : rowWidgets_[name]) w->setVisible(visible);
  };
  setRow("WWmmTrackbar", normal);
  for (QAbstractButton* b : wideButtons_->buttons()) b->setVisible(normal);
  setRow("xKorrTrackbar", panorama);
  setRow("HorizontTrackBar", panorama);
  perspective_->setVisible(mode == amPerspective);
}

void TAlignTool::SetMode(int mode) {
  // The mode is clamped to the four button ids. The callback receives 4 for perspective and 3
  // otherwise, the same mapping OpenAlignTool and Restore use.
  memory_.Controls.Mode = std::clamp(mode, 0, 3);
  updating_ = true;
  if (QAbstractButton* b = modes_->button(memory_.Controls.Mode)) b->setChecked(true);
  updating_ = false;
  if (callbacks_.mode) callbacks_.mode(memory_.Controls.Mode == amPerspective ? 4 : 3);
  FromControls();
}

// The change handler: the record follows the controls, then the grid is drawn again.
void TAlignTool::FromControls() {
  ShowModeControls();
  // The record is derived from the controls here, before any drawing.
  AlignmentFromControls(memory_.Controls, record_);
  if (memory_.Controls.Mode == amPerspective) {
    const int W = base_.width(), H = base_.height();
    // The quad is set up the first time it is needed, or when it does not fit the current preview
    // size.
    if (memory_.Quad.NeedsInit(W, H)) memory_.Quad.InitPerspective(W, H);
    memory_.Quad.UpdateCorners();
    // The Pincushion control is in thousandths, so 40 gives 0.04.
    memory_.Quad.BarrelDist = static_cast<float>(memory_.Controls.Pincushion / 1000.0);
  }
  Redraw();
}

void TAlignTool::ResetGrid() {
  size_t count = 0;
  const Row* rows = Rows(&count);
  // Only rows 0–10 go back to neutral. The quad percentages return to 20 (100%) only in the
  // perspective mode, together with a fresh quad.
  for (size_t i = 0; i <= 10; ++i) {
    if (rows[i].field) memory_.Controls.*rows[i].field = rows[i].neutral;
    else memory_.Mesh = rows[i].neutral;
  }
  // Neutral settings no longer match any preset, so the combo shows its placeholder again.
  presets_->setCurrentIndex(0);
  if (memory_.Controls.Mode == amPerspective) {
    memory_.Quad.InitPerspective(base_.width(), base_.height());
    memory_.Controls.HorzPercent = memory_.Controls.VertPercent = 20;
  }
  ControlsToWidgets();
  FromControls();
}

void TAlignTool::Restore(const TEntzerrParameter& record, const TQuad* quad) {
  // Without a quad, both percentages are passed as 100.
  memory_.Controls = ControlsFromAlignment(record, memory_.Controls, quad ? quad->HorzPercent : 100,
                                           quad ? quad->VertPercent : 100);
  // The quad is replaced only when the record uses one and one was given; otherwise the current
  // quad stays.
  if (record.PerspWithQuad && quad) {
    memory_.Quad.Assign(*quad);
    memory_.Quad.UpdateCorners();
  }
  ControlsToWidgets();
  // The callback lets the window's tool mode follow a mode the restored record may have changed.
  if (callbacks_.mode) callbacks_.mode(memory_.Controls.Mode == amPerspective ? 4 : 3);
  FromControls();
}

void TAlignTool::RestoreLast() {
  if (memory_.Last) Restore(*memory_.Last, memory_.Last->PerspWithQuad ? &memory_.LastQuad : nullptr);
}

// --- Mouse ------------------------------------------------------------------------------------------

// The left button turns the picture about its centre by the change of the pointer's direction.
void TAlignTool::Rotate(QPoint point) {
  const double W = base_.width(), H = base_.height();
  // phi is the pointer's angle from the picture's centre, from atan(dx / dy). The 0.0001 keeps the
  // divisor from being zero on the centre row.
  const double phi = std::atan((point.x() - W / 2) / (point.y() + 0.0001 - H / 2));
  // A press passes (-1, -1) as lastPoint_, so the first call only records the starting angle.
  if (button_ == Qt::LeftButton && lastPoint_ != QPoint(-1, -1)) {
    TMouseTrackBar* s = sliders_[kRotation];
    // The slider moves by 500 per radian, against the change of the angle. A turn of 0.1 rad
    // lowers it by 50, which reads 0.1 rad on the label.
    s->setValue(s->value() - RoundInt((phi - angle_) * 500));
  }
  angle_ = phi;
}

// The right button drags the distortion in the middle column and row, and the edge tilts in the
// corners, by the movement since the last event.
void TAlignTool::RightDrag(QPoint point) {
  const double W = base_.width(), H = base_.height();
  const int dX = point.x() - lastPoint_.x(), dY = point.y() - lastPoint_.y();
  const double x = point.x(), y = point.y();
  const auto add = [this](const char* name, int delta) {
    if (delta) sliders_[name]->setValue(sliders_[name]->value() + delta);
  };
  // The middle column is 3/8 to 5/8 of the width; with W = 800 that is x between 300 and 500. The
  // sign flips on the far half, so dragging away from the centre always acts the same way, at 4
  // steps per pixel.
  if (3 * W / 8 < x && x < 5 * W / 8) add("KissenTonneTrackBar", y < H / 2 ? 4 * dY : -4 * dY);
  else if (3 * H / 8 < y && y < 5 * H / 8) add("KissenTonneTrackBar", x < W / 2 ? 4 * dX : -4 * dX);
  else if (x < W / 4 && y < H / 4) add("LinksAusrichtenTrackBar", 2 * dX), add("ObenAusrichtenTrackBar", -2 * dY);
  else if (x < W / 4 && y > 3 * H / 4) add("LinksAusrichtenTrackBar", -2 * dX), add("UntenAusrichtenTrackbar", -2 * dY);
  else if (x > 3 * W / 4 && y < H / 4) add("RechtsAusrichtenTrackbar", 2 * dX), add("ObenAusrichtenTrackBar", 2 * dY);
  else if (x > 3 * W / 4 && y > 3 * H / 4) add("RechtsAusrichtenTrackbar", -2 * dX), add("UntenAusrichtenTrackbar", 2 * dY);
}

// A direction leads only when it is ahead by more than 5 pixels. A movement of (12, 6) is
// horizontal, while (8, 5) stays undecided.
TAlignTool::DragLock TAlignTool::LeadingDirection(QPoint moved) {
  const int ax = std::abs(moved.x()), ay = std::abs(moved.y());
  if (ax > ay + 5) return DragLock::Horizontal;
  if (ay > ax + 5) return DragLock::Vertical;
  return DragLock::Undecided;
}

// Points are compared directly with base_'s size and with the quad, so they are in the preview's
// pixel coordinates.
void TAlignTool::Mouse(QEvent::Type type, Qt::MouseButton button, QPoint point) {
  const bool perspective = memory_.Controls.Mode == amPerspective;
  switch (type) {
    case QEvent::MouseButtonPress: {
      button_ = button;
      lastPoint_ = point;
      if (perspective) {
        if (button != Qt::LeftButton) return;
        // CornerHit allows 10 pixels. A nonzero result is a corner, -1 means a press inside the
        // quad that drags the whole quad, and 0 means nothing is dragged.
        corner_ = memory_.Quad.CornerHit(point.x(), point.y(), 10);
        if (!corner_ && memory_.Quad.Contains(point.x(), point.y())) corner_ = -1;  // the whole quad moves
        return;
      }
      if (button == Qt::LeftButton) {
        // Rotate sees (-1, -1) and only records the angle, so pressing does not turn the picture.
        lastPoint_ = QPoint(-1, -1);
        Rotate(point);
        lastPoint_ = point;
      } else if (button == Qt::RightButton) {
        pressPoint_ = point;
        dragLock_ = DragLock::Undecided;
        // Only away from the centre: a quarter of the half diagonal.
        const double dx = point.x() - base_.width() / 2.0, dy = point.y() - base_.height() / 2.0;
        // A press within an eighth of the diagonal from the centre is ignored by clearing button_;
        // for 800×600 that is 125 pixels.
        if (std::hypot(dx, dy) < std::hypot(base_.width(), base_.height()) / 8) button_ = Qt::NoButton;
      }
      return;
    }
    case QEvent::MouseMove: {
      if (button_ == Qt::NoButton) return;
      if (perspective) {
        if (button_ != Qt::LeftButton || !corner_) return;
        // The move is tried on a copy and kept only if the quad stays convex. lastPoint_ advances
        // either way, so a rejected step is dropped rather than saved up.
        TQuad trial = memory_.Quad;
        const int dx = point.x() - lastPoint_.x(), dy = point.y() - lastPoint_.y();
        if (corner_ > 0) trial.MoveCorner(corner_, dx, dy);
        else trial.Left += dx, trial.Right += dx, trial.Top += dy, trial.Bottom += dy, trial.UpdateCorners();
        if (trial.IsConvex()) memory_.Quad = trial;
        lastPoint_ = point;
        Redraw();
        return;
      }
      if (button_ == Qt::LeftButton) Rotate(point);
      else if (button_ == Qt::RightButton) {
        QPoint acting = point;
        if (keyboardModifiers() & Qt::ShiftModifier) {
          // The leading direction is measured from the press point, so small wobbles before the
          // decision do not lock the wrong axis.
          if (dragLock_ == DragLock::Undecided) dragLock_ = LeadingDirection(point - pressPoint_);
          // Undecided: nothing moves, and the movement so far counts once a direction leads.
          if (dragLock_ == DragLock::Undecided) return;
          // The locked coordinate is held at the last point, so the other axis gets no movement.
          if (dragLock_ == DragLock::Horizontal) acting.setY(lastPoint_.y());
          else acting.setX(lastPoint_.x());
        } else {
          // Without Shift the lock is forgotten, and the next Shift drag decides again.
          dragLock_ = DragLock::Undecided;
        }
        RightDrag(acting);
      }
      lastPoint_ = point;
      return;
    }
    case QEvent::MouseButtonRelease:
      // Releasing ends any drag. The corner is cleared so that a later move without a press
      // changes nothing.
      button_ = Qt::NoButton;
      corner_ = 0;
      return;
    case QEvent::MouseButtonDblClick:
      Commit();
      return;
    default:
      return;
  }
}

void TAlignTool::PreviewChanged(const QImage& preview) {
  if (preview.isNull()) return;
  // The width ratio must be taken before base_ is replaced. For example, 800 to 1200 gives 1.5,
  // which rescales the quad to the new preview.
  const double f = static_cast<double>(preview.width()) / std::max(1, base_.width());
  picture_.preview = preview;
  base_ = preview.convertToFormat(QImage::Format_RGB32);
  if (std::abs(f - 1) > 1e-9) {
    memory_.Quad.Scale(f);
    memory_.Quad.UpdateCorners();
  }
  Redraw();
}

// --- Committing ------------------------------------------------------------------------------------

std::unique_ptr<TFormAligning> TAlignTool::MakeAlignment(bool* refused) const {
  // The quad is scaled from preview pixels to the full picture's width. The percentage controls
  // are multiplied by 5, so 20 becomes 100.
  auto alignment = std::make_unique<TFormAligning>();
  alignment->Params = record_;
  if (refused) *refused = false;
  if (record_.PerspWithQuad) {
    TQuad q = memory_.Quad;
    q.Scale(static_cast<double>(picture_.fullWidth) / std::max(1, base_.width()));
    q.Expand = true;
    q.VertPercent = 5 * memory_.Controls.VertPercent;
    q.HorzPercent = 5 * memory_.Controls.HorzPercent;
    q.BarrelDist = static_cast<float>(memory_.Controls.Pincushion / 1000.0);
    switch (tabs_->currentIndex()) {
      case 0: {
        // Ratio encodes the tab: -3 for automatic, -2 for a given focal length, and otherwise
        // height divided by width.
        q.Ratio = -3;
        TQuad estimate = q;
        estimate.Prepare(picture_.fullWidth, picture_.fullHeight);
        // The estimate runs on a copy. The test !(focal > 0) also catches a value that is not a
        // number. The result is refused only when the caller asked for it.
        if ((estimate.EstimateFailed || !(estimate.EstimatedFocal > 0)) && refused) *refused = true;
        break;
      }
      case 1: {
        const auto f = ParseDecimal(focal35_->text().toStdString());
        q.Ratio = -2;
        // Text that fails to parse, or is not positive, becomes 50.
        q.FocalLength = static_cast<float>(f && *f > 0 ? *f : 50);
        break;
      }
      default: {
        const auto w = ParseDecimal(ratioWidth_->text().toStdString());
        const auto h = ParseDecimal(ratioHeight_->text().toStdString());
        // Each missing side counts as 1, so 3 : 2 gives 2 / 3, about 0.667.
        q.Ratio = static_cast<float>((h && *h > 0 ? *h : 1) / (w && *w > 0 ? *w : 1));
        break;
      }
    }
    alignment->Quad.Assign(q);
    alignment->Quad.Expand = true;
  }
  return alignment;
}

bool TAlignTool::Commit() {
  bool refused = false;
  auto alignment = MakeAlignment(&refused);
  if (refused) {
    if (callbacks_.message)
      callbacks_.message(QStringLiteral(
          "Die Brennweite konnte nicht sicher ermittelt werden. Versuche die Auswahl neu zu setzen oder wechsle zum "
          "Reiter \"Brennweite\" oder \"Verhältnis\"."));
    return false;
  }
  // Record and quad are copied before the callback, so the remembered values are the ones
  // committed.
  const TEntzerrParameter record = record_;
  const TQuad quad = memory_.Quad;
  if (!callbacks_.commit || !callbacks_.commit(std::move(alignment))) return false;
  // The last setting is stored only on success. ResetPending makes the next opening start from
  // neutral settings.
  memory_.Last = record;
  memory_.LastQuad = quad;
  memory_.ResetPending = true;
  return true;
}

// --- Display --------------------------------------------------------------------------------------

void TAlignTool::Redraw() {
  if (base_.isNull()) return;
  QImage out = base_.copy();
  QPainter painter(&out);
  // XOR drawing keeps the lines visible on any picture.
  painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  if (memory_.Controls.Mode == amPerspective) DrawQuadMesh(painter);
  else DrawGrid(painter);
  painter.end();
  // Carries over the preview's pixel ratio so the overlay shows at the preview's size; shown_
  // keeps the last drawing.
  out.setDevicePixelRatio(picture_.preview.devicePixelRatio());
  shown_ = out;
  if (callbacks_.show) callbacks_.show(out);
}

// The grid of straight output lines, drawn where the mapping takes them from: lined up with lines
// of the picture, it shows that those will come out straight.
void TAlignTool::DrawGrid(QPainter& painter) {
  const TEntzerrParameter& p = record_;
  const int Wd = base_.width(), Hd = base_.height();
  const int He = EffectiveHeight(p, Hd);
  // The cell size in preview pixels is the mesh value times 3 at full resolution, scaled down,
  // with a minimum of 4. For Wd 800, full width 4000 and Mesh 70: 800 × 210 / 4000 = 42.
  const int c = std::max(4, RoundInt(Wd * (3.0 * memory_.Mesh / std::max(1, picture_.fullWidth))));
  const double cx = Wd / 2, cy = Hd / 2;
  // The vertical offset of the horizon from the centre; DistHorizon 0.5 gives 0.
  const double m = (p.DistHorizon - 0.5) * Hd;
  const double yScale = p.yxCorr / 100.0;
  QPen solid(Qt::white, memory_.WideLines ? 2 : 1);
  QPen dashed = solid;
  dashed.setDashPattern({2, 2});
  gridSegments_ = 0;
  // Input points are relative to the centre and mapped in place, then moved back and shifted by
  // the horizon offset.
  const auto mapped = [&](double x, double y) {
    double mx = x, my = y;
    MapAlignment(p, Wd, He, mx, my);
    return QPointF(cx + mx, cy + my + m);
  };
  const auto inside = [&](const QPointF& q) { return q.x() >= 0 && q.y() >= 0 && q.x() <= Wd && q.y() <= Hd; };
  // One line, cell by cell outward from the centre line in both directions; a direction ends
  // after the first segment that leaves the picture.
  const auto line = [&](bool horizontal, double at, bool centre) {
    for (int direction : {-1, 1}) {
      for (int j = 0;; ++j) {
        const double s0 = j * c * direction, s1 = (j + 1) * c * direction;
        const QPointF a = horizontal ? mapped(s0, at) : mapped(at, s0);
        const QPointF b = horizontal ? mapped(s1, at) : mapped(at, s1);
        if (centre) {
          // Dashed: the cell's fractions 0..1/8, 3/8..5/8 and 7/8..1.
          painter.setPen(solid);
          const auto part = [&](double f0, double f1) { painter.drawLine(a + (b - a) * f0, a + (b - a) * f1); };
          part(0, 0.125), part(0.375, 0.625), part(0.875, 1);
        } else {
          painter.setPen(solid);
          painter.drawLine(a, b);
        }
        ++gridSegments_;
        // The segment is drawn before the test, so the piece that crosses the edge still shows. j
        // > 1000 caps a line that never leaves the picture.
        if (!inside(a) || !inside(b) || j > 1000) break;
      }
    }
  };
  // Enough lines to cover half the picture, plus five. With Hd 600 and c 42 that is 7 + 5 = 12 on
  // each side.
  const int rows = Hd / (2 * c) + 5, columns = Wd / (2 * c) + 5;
  for (int i = -rows; i <= rows; ++i) line(true, RoundInt(i * c / yScale), i == 0);
  for (int k = -columns; k <= columns; ++k) line(false, k * c, k == 0);
  (void)dashed;
}

// The perspective quad as its mesh: circles at the corners, the sides, and square cells that
// continue the rectified rectangle beyond the quad.
void TAlignTool::DrawQuadMesh(QPainter& painter) {
  const int W = base_.width(), H = base_.height();
  TQuad q = memory_.Quad;
  // Prepare runs on a copy, so the remembered quad is not changed by drawing.
  q.Prepare(W, H);
  QPen pen(Qt::white, memory_.WideLines ? 2 : 1);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // Maps rectangle parameters, 0..1 across the quad, through the quad and then its barrel
  // distortion.
  const auto at = [&](double a, double b) {
    const QuadPoint p = q.Distort(q.MapPoint(a, b));
    return QPointF(p.x, p.y);
  };
  // Segments with an end more than 100 pixels outside the preview are skipped.
  const auto far = [&](const QPointF& p) { return p.x() < -100 || p.y() < -100 || p.x() > W + 100 || p.y() > H + 100; };
  gridSegments_ = 0;
  for (const QuadPoint& c : {q.C1, q.C2, q.C3, q.C4}) {
    painter.setPen(QPen(Qt::white, pen.widthF() + 1));
    painter.drawEllipse(QPointF(c.x, c.y), 7, 7);
  }
  painter.setPen(pen);
  // The sides, in ten pieces each so that the barrel correction bends them.
  for (int piece = 0; piece < 10; ++piece) {
    const double t0 = piece / 10.0, t1 = (piece + 1) / 10.0;
    painter.drawLine(at(0, t0), at(0, t1));
    painter.drawLine(at(1, t0), at(1, t1));
    painter.drawLine(at(t0, 0), at(t1, 0));
    painter.drawLine(at(t0, 1), at(t1, 1));
    gridSegments_ += 4;
  }
  // Square cells: n along the longer side of the rectangle.
  const Rect box = q.MeanRect();
  const double w = std::max(1, box.Width()), h = std::max(1, box.Height());
  // The mesh value sets the cell count: Mesh 70 gives 8 cells along the longer side, never fewer
  // than 2.
  const int n = std::max(2, 15 - memory_.Mesh / 10);
  const double cell = std::max(w, h) / n;
  // Parameter steps that make the cells square in the mean rectangle. With 400 × 300 and n = 8, a
  // cell is 50 pixels, so da = 1/6 and db = 1/8.
  const double da = cell / h, db = cell / w;
  QPen dashed = pen;
  dashed.setStyle(Qt::DashLine);
  painter.setPen(dashed);
  const auto segment = [&](QPointF a, QPointF b) {
    if (far(a) || far(b)) return;
    painter.drawLine(a, b);
    ++gridSegments_;
  };
  // Parameters from -1 to 2 extend the mesh one quad size beyond each side. The small tolerances
  // stop rounding from adding or losing a last line.
  for (double a = -1; a <= 2 + 1e-9; a += da)
    for (double b = -1; b < 2 - 1e-9; b += db) segment(at(a, b), at(a, b + db));
  for (double b = -1; b <= 2 + 1e-9; b += db)
    for (double a = -1; a < 2 - 1e-9; a += da) segment(at(a, b), at(a + da, b));
}

}  // namespace kv::ui
