/*
 * Ties each row of the control table to its widgets and keeps the widgets, the engine parameters
 * and the document in step. Add builds a Control per row and stores it in controls_, whose heap
 * entries stay put, so the widget lambdas can hold raw pointers to them. A move by the user runs
 * UserMoved, which writes the engine through Set, reports the change and runs the chain and change
 * hooks. Programmatic moves go through Place, whose updating flag keeps them from coming back as
 * user moves. Resets come from a slider's double click or a click on a reset label, caught by
 * eventFilter.
 */
#include "ui/main/ControlBinding.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <cstring>

#include "ui/main/MouseTrackBar.h"

namespace kv::ui {

namespace {

const QString kResetHint = QStringLiteral("zurückstellen: Klick auf den Wert oder den Bezeichner");
const QString kResetValueHint = QStringLiteral("zurückstellen: Klick auf den Wert");

}  // namespace

// Each spin change restarts this single-shot timer, so ControlReleased fires once, 500 ms after
// the last change.
TControlBinding::TControlBinding(TDocument& document, const TStandardSet& standard, QObject* parent)
    : QObject(parent), document_(document), standard_(standard) {
  // Spin edits render once typing or stepping has paused.
  spinTimer_.setSingleShot(true);
  spinTimer_.setInterval(500);
  connect(&spinTimer_, &QTimer::timeout, this, [this] { document_.ControlReleased(); });
}

// Linear search by row name: the first match wins, and an unknown name gives nullptr, which each
// public caller turns into a no-op or a null or zero result.
TControlBinding::Control* TControlBinding::Find(const char* name) {
  for (auto& c : controls_)
    if (std::strcmp(c->row->name, name) == 0) return c.get();
  return nullptr;
}

const TControlBinding::Control* TControlBinding::Find(const char* name) const {
  for (const auto& c : controls_)
    if (std::strcmp(c->row->name, name) == 0) return c.get();
  return nullptr;
}

void TControlBinding::Add(QGridLayout* grid, const char* name) {
  const ControlRow* row = FindControlRow(name);
  if (!row) return;
  auto owned = std::make_unique<Control>();
  Control* c = owned.get();
  c->row = row;
  const int line = grid->count() == 0 ? 0 : grid->rowCount();
  c->caption = new QLabel(QString::fromUtf8(row->caption));
  c->caption->setObjectName(QString::fromUtf8(row->name) + QStringLiteral("Caption"));
  grid->addWidget(c->caption, line, 0);
  const QString hint = QString::fromUtf8(row->hint);
  if (row->spin) {
    c->spin = new QSpinBox;
    c->spin->setObjectName(QString::fromUtf8(row->name));
    c->spin->setRange(row->min, row->max);
    c->spin->setValue(row->start);
    if (!hint.isEmpty()) c->spin->setToolTip(hint);
    grid->addWidget(c->spin, line, 1, 1, 2);
    // updating is true while Place moves the control, so only real user moves reach UserMoved.
    connect(c->spin, &QSpinBox::valueChanged, this, [this, c](int position) {
      if (!c->updating) UserMoved(*c, position);
    });
  } else {
    c->slider = new TMouseTrackBar;
    c->slider->setObjectName(QString::fromUtf8(row->name));
    c->slider->setRange(row->min, row->max);
    c->slider->setValue(row->start);
    if (!hint.isEmpty()) c->slider->setToolTip(hint);
    c->value = new QLabel(row->label(row->start));
    c->value->setObjectName(QString::fromUtf8(row->name) + QStringLiteral("Value"));
    c->value->setMinimumWidth(c->value->fontMetrics().horizontalAdvance(QStringLiteral("-0,00%")) + 4);
    c->value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(c->slider, line, 1);
    grid->addWidget(c->value, line, 2);
    connect(c->slider, &QSlider::valueChanged, this, [this, c](int position) {
      if (!c->updating) UserMoved(*c, position);
    });
    connect(c->slider, &TMouseTrackBar::released, this, [this] { document_.ControlReleased(); });
    connect(c->slider, &TMouseTrackBar::doubleClicked, this, [this, c] { Reset(c->row->name); });
    connect(c->slider, &TMouseTrackBar::pressedWith, this, [this, c](bool shift) {
      if (pressed) pressed(*c->row, shift);
    });
    connect(c->slider, &TMouseTrackBar::shiftReleased, this, [this, c] {
      if (shiftReleased) shiftReleased(*c->row);
    });
    connect(c->slider, &TMouseTrackBar::focused, this, [this, c] {
      if (focused) focused(*c->row);
    });
  }
  // The reset label is the value label, or the caption where there is no value label; the caption
  // is added as a second one unless the row is on the text page. Clicks reach eventFilter through
  // the kvRow property.
  if (row->labelResets) {
    // The text page resets by its value only: its captions sit close to the text controls.
    const bool valueOnly = row->page == Page::Text;
    QList<QLabel*> labels{c->value ? c->value : c->caption};
    if (!valueOnly && c->value) labels << c->caption;
    for (QLabel* label : labels) {
      label->setToolTip(valueOnly ? kResetValueHint : kResetHint);
      label->setCursor(Qt::PointingHandCursor);
      label->setProperty("kvRow", QString::fromUtf8(row->name));
      label->installEventFilter(this);
    }
  }
  controls_.push_back(std::move(owned));
}

// The label is written from the position, not from the value, so it shows what the control can
// hold.
void TControlBinding::Place(Control& c, double value) {
  const ControlRow& row = *c.row;
  const int position = PositionOf(row, value);
  c.updating = true;
  if (c.slider) c.slider->setValue(position);
  if (c.spin) c.spin->setValue(position);
  c.updating = false;
  if (c.value) c.value->setText(row.label(position));
}

// The engine gets the value of the position PositionOf gives, not the exact value passed in. Then
// every control sharing the row's key is placed from that engine value, this one included.
void TControlBinding::Set(const char* name, double value) {
  Control* c = Find(name);
  if (!c) return;
  const int position = PositionOf(*c->row, value);
  c->row->put(document_.Params(), ValueAt(*c->row, position));
  // A key shown on a page and in a dialog moves both controls.
  for (auto& other : controls_)
    if (std::strcmp(other->row->key, c->row->key) == 0) Place(*other, c->row->get(document_.Params()));
}

// Rows for which showsOnly holds keep the engine's exact value; every other row first has its
// engine value snapped to its control's position.
void TControlBinding::SetAllFromEngine() {
  for (auto& c : controls_) {
    const int position = PositionOf(*c->row, c->row->get(document_.Params()));
    if (!showsOnly || !showsOnly(*c->row)) c->row->put(document_.Params(), ValueAt(*c->row, position));
    Place(*c, c->row->get(document_.Params()));
  }
}

// Order: write the engine, report the change, restart the spin timer for spin boxes, then run the
// anyChange hook and the row's own handlers in the order they were registered.
void TControlBinding::UserMoved(Control& c, int position) {
  const ControlRow& row = *c.row;
  Set(row.name, ValueAt(row, position));
  document_.ParameterChanged();
  if (c.spin) spinTimer_.start();
  if (anyChange) anyChange(row);
  auto it = onChange_.find(row.name);
  if (it != onChange_.end())
    for (auto& handler : it->second) handler();
}

// Builds neutral parameters, loads the reset positions of the user's standard set into them and
// reads the row's value from the result, anew on every call.
double TControlBinding::ResetValue(const ControlRow& row) const {
  TProcessParams defaults = NeutralParams();
  LoadParams(defaults, ResetPositions(standard_));
  return row.get(defaults);
}

// An OnReset handler replaces both the setter and the change hooks; either way the reset ends with
// ParameterChanged and ControlReleased. An unknown name returns before either.
void TControlBinding::Reset(const char* name) {
  Control* c = Find(name);
  if (!c) return;
  auto special = onReset_.find(name);
  if (special != onReset_.end()) {
    special->second();
  } else {
    Set(name, ResetValue(*c->row));
    if (anyChange) anyChange(*c->row);
    auto it = onChange_.find(name);
    if (it != onChange_.end())
      for (auto& handler : it->second) handler();
  }
  document_.ParameterChanged();
  document_.ControlReleased();
}

int TControlBinding::Position(const char* name) const {
  const Control* c = Find(name);
  if (!c) return 0;
  return c->slider ? c->slider->value() : c->spin->value();
}

TMouseTrackBar* TControlBinding::Slider(const char* name) const {
  const Control* c = Find(name);
  return c ? c->slider : nullptr;
}
QSpinBox* TControlBinding::Spin(const char* name) const {
  const Control* c = Find(name);
  return c ? c->spin : nullptr;
}
QLabel* TControlBinding::Caption(const char* name) const {
  const Control* c = Find(name);
  return c ? c->caption : nullptr;
}
QLabel* TControlBinding::ValueLabel(const char* name) const {
  const Control* c = Find(name);
  return c ? c->value : nullptr;
}

void TControlBinding::SetRowVisible(const char* name, bool visible) {
  Control* c = Find(name);
  if (!c) return;
  for (QWidget* w : {static_cast<QWidget*>(c->caption), static_cast<QWidget*>(c->slider),
                     static_cast<QWidget*>(c->spin), static_cast<QWidget*>(c->value)})
    if (w) w->setVisible(visible);
}

void TControlBinding::SetRowEnabled(const char* name, bool enabled) {
  Control* c = Find(name);
  if (!c) return;
  for (QWidget* w : {static_cast<QWidget*>(c->caption), static_cast<QWidget*>(c->slider),
                     static_cast<QWidget*>(c->spin), static_cast<QWidget*>(c->value)})
    if (w) w->setEnabled(enabled);
}

// Handlers accumulate, whereas OnReset below keeps only the last one given for a row.
void TControlBinding::OnChange(const char* name, std::function<void()> handler) {
  onChange_[name].push_back(std::move(handler));
}

void TControlBinding::OnReset(const char* name, std::function<void()> handler) { onReset_[name] = std::move(handler); }

// A press of any mouse button on an enabled reset label resets its row and is consumed; on a
// disabled label the press passes on.
bool TControlBinding::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    const QVariant row = watched->property("kvRow");
    auto* widget = qobject_cast<QWidget*>(watched);
    if (row.isValid() && widget && widget->isEnabled()) {
      Reset(row.toString().toUtf8().constData());
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kv::ui
