#pragma once
// "Neues Drucker-Layout": the name under which the current settings are stored, with the names
// already in use.
#include <QDialog>
#include <functional>

#include "files/PrintLayout.h"

class QLineEdit;
class QListWidget;

namespace kv::ui {

class PrintLayoutCreateDialog : public QDialog {
  Q_OBJECT
 public:
  PrintLayoutCreateDialog(const TPrinterLayoutList& layouts, QWidget* parent = nullptr);
  QString Name() const;
  // The index of the stored layout to overwrite, or -1 for a new entry. Valid after accept.
  int ReplaceIndex() const { return replaceIndex_; }
  QLineEdit* NameEdit() const { return name_; }
  QListWidget* Names() const { return names_; }
  // Answers the overwrite question; tests set it, otherwise a message box asks.
  std::function<bool(const QString&)> answerQuestion;
  void Confirm();

 private:
  const TPrinterLayoutList& layouts_;
  QLineEdit* name_;
  QListWidget* names_;
  int replaceIndex_ = -1;
};

}  // namespace kv::ui
