#pragma once
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "presets/Presets.h"

class QLineEdit;
class QListWidget;
class QGroupBox;

namespace kv::ui {

// "Filter-Preset erzeugen" (and, without the categories, "Ausrichten-Preset erzeugen"): a name,
// the existing names to pick one for overwriting, and the categories the preset keeps. OK is
// taken only for a storable choice; overwriting an existing name is confirmed first.
class TPresetCreateDlg : public QDialog {
  Q_OBJECT
 public:
  TPresetCreateDlg(const std::vector<std::string>& existingNames, const PresetCategories& initial, bool withCategories,
                   QWidget* parent = nullptr);

  std::string Name() const;
  PresetCategories Categories() const;
  void SetName(const QString& name);
  void SetCategory(int index, bool checked);
  void SelectAll(bool checked);
  // The existing entry chosen by a click (its name goes to the field).
  void PickExisting(int index);
  // Tests answer the confirmation and see the information instead of message boxes.
  std::function<bool(const QString&)> askYesNo;
  std::function<void(const QString&)> showInformation;

  void accept() override;

 private:
  std::vector<std::string> existing_;
  bool withCategories_;
  QLineEdit* name_ = nullptr;
  QListWidget* names_ = nullptr;
  QListWidget* categories_ = nullptr;
};

}  // namespace kv::ui
