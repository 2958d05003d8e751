#pragma once
#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

#include "filter/FilterList.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace kv::ui {

// "Preset-Liste verwalten": reorders, renames and deletes the presets and exchanges them with
// preset files. It works on its own copy; OK hands the copy back, Abbrechen discards it.
class TPresetListDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TPresetListDlg(const TFilterList& presets, QWidget* parent = nullptr);

  const TFilterList& Presets() const { return presets_; }

  // The dialog's buttons, callable by tests.
  void Select(const std::vector<int>& rows, int focused);
  void DeleteSelected();
  void Move(int delta);
  void Rename(const QString& name);
  bool Export();  // false when nothing was written
  int Import();   // the number of presets added

  // The alignment presets have no preset files: their list hides export and import.
  void SetFileButtonsVisible(bool visible);

  // Tests answer the file dialogs and message boxes.
  std::function<QString(const QString& title, const QString& folder)> chooseExportFile;
  std::function<QString(const QString& title, const QString& folder)> chooseImportFile;
  std::function<bool(const QString&)> askYesNo;
  std::function<void(const QString&)> showError;

  // The folder both file dialogs start in; each remembers the other's last folder.
  QString lastFolder;

 private:
  void Fill(int current);
  void SelectionChanged();
  std::vector<int> SelectedRows() const;
  void Error(const QString& text);

  TFilterList presets_;
  QListWidget* list_ = nullptr;
  QLineEdit* name_ = nullptr;
  QPushButton* up_ = nullptr;
  QPushButton* down_ = nullptr;
  QPushButton* rename_ = nullptr;
  QPushButton* export_ = nullptr;
  QPushButton* import_ = nullptr;
};

// The filter of the preset file dialogs.
inline const char* const kPresetFileFilter = "Kelvano-Presets (*.KVP *.kvp)";

}  // namespace kv::ui
