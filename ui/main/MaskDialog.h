#pragma once
// The dialog "Schatten / Lichter": the masks of fill light and lights. Its sliders share the
// engine fields with the page "Lichter...".
#include <QDialog>

class QComboBox;

namespace kv::ui {

class TControlColumn;

class TMaskDialog : public QDialog {
  Q_OBJECT
 public:
  TMaskDialog(TControlColumn& column, QWidget* parent);
  QComboBox* ModeCombo() const { return mode_; }
  // The mask is shown while the button is held.
  void ShowMask(bool show);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TControlColumn& column_;
  QComboBox* mode_ = nullptr;
};

}  // namespace kv::ui
