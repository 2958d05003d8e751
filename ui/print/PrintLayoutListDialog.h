#pragma once
// "Liste der Druckerlayouts verwalten": renames, moves and deletes stored layouts on a copy of
// the list that OK hands back.
#include <QDialog>

#include "files/PrintLayout.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace kv::ui {

class PrintLayoutListDialog : public QDialog {
  Q_OBJECT
 public:
  PrintLayoutListDialog(const TPrinterLayoutList& layouts, QWidget* parent = nullptr);
  const TPrinterLayoutList& Layouts() const { return copy_; }

  QListWidget* List() const { return list_; }
  QLineEdit* NameEdit() const { return name_; }
  void Rename();
  void Move(int step);
  void DeleteSelected();

 private:
  void SelectionChanged();
  int SingleSelection() const;

  TPrinterLayoutList copy_;
  QListWidget* list_;
  QLineEdit* name_;
  QPushButton *rename_, *up_, *down_;
};

}  // namespace kv::ui
