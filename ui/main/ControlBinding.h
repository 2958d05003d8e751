#pragma once
// The one binding of every row of the control table: it makes the caption, the control and the
// value label of a row, and gives each row its setter (move the control to a value, write back
// into the engine what the control can show, write the label; never render), its change
// handler and its reset.
#include <QLabel>
#include <QObject>
#include <QSpinBox>
#include <QTimer>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "controller/Document.h"
#include "ui/main/ControlTable.h"

class QGridLayout;

namespace kv::ui {

class TMouseTrackBar;

class TControlBinding : public QObject {
  Q_OBJECT
 public:
  // Resets go to the user's standard values where a row has one (`standard` outlives the binding).
  TControlBinding(TDocument& document, const TStandardSet& standard, QObject* parent);

  // Adds the row's caption, control and value label as one line of `grid`.
  void Add(QGridLayout* grid, const char* name);

  // The setter: the control at the value's position, the engine at the position's value.
  void Set(const char* name, double value);
  // Every row's setter with the engine's current value (after a whole set was loaded).
  void SetAllFromEngine();
  // The row's reset value (the default set's) through the setter, then a render.
  void Reset(const char* name);
  int Position(const char* name) const;

  TMouseTrackBar* Slider(const char* name) const;
  QSpinBox* Spin(const char* name) const;
  QLabel* Caption(const char* name) const;
  QLabel* ValueLabel(const char* name) const;
  // Shows or hides the whole line of the row.
  void SetRowVisible(const char* name, bool visible);
  void SetRowEnabled(const char* name, bool enabled);
  // The value a reset gives: the row's start position with the user's standard values.
  double ResetValue(const ControlRow& row) const;

  // Extra behaviour of one row after a change by the user (chains, special rules).
  void OnChange(const char* name, std::function<void()> handler);
  // Replaces the plain reset of a row (group resets, check boxes that go with it).
  void OnReset(const char* name, std::function<void()> handler);
  // True while a row only shows a value that something else owns (the weights of a mixer
  // preset): its setter then moves the control but leaves the engine as it is.
  std::function<bool(const ControlRow&)> showsOnly;
  // Runs after every change by the user of any row.
  std::function<void(const ControlRow&)> anyChange;
  // Mouse down or key down on a row's slider, with Shift held or not; Shift released; focus in.
  std::function<void(const ControlRow&, bool shift)> pressed;
  std::function<void(const ControlRow&)> shiftReleased;
  std::function<void(const ControlRow&)> focused;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Control {
    const ControlRow* row = nullptr;
    QLabel* caption = nullptr;
    TMouseTrackBar* slider = nullptr;
    QSpinBox* spin = nullptr;
    QLabel* value = nullptr;
    bool updating = false;
  };
  Control* Find(const char* name);
  const Control* Find(const char* name) const;
  void Place(Control& c, double value);
  void UserMoved(Control& c, int position);

  TDocument& document_;
  const TStandardSet& standard_;
  std::vector<std::unique_ptr<Control>> controls_;
  std::map<std::string, std::vector<std::function<void()>>> onChange_;
  std::map<std::string, std::function<void()>> onReset_;
  QTimer spinTimer_;
};

}  // namespace kv::ui
