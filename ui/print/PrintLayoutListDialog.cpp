/*
 * Renames, moves and deletes entries of a copy of the printer layout list. list_ mirrors copy_ row
 * for row. Each action changes copy_ and the matching item together and then reads the item text
 * back from copy_, so the indices stay aligned. Rename and the two move buttons act only when
 * exactly one row is selected, while delete removes every selected row. SelectionChanged refreshes
 * the name edit and enables the single-row buttons after each selection change.
 */
#include "ui/print/PrintLayoutListDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <vector>

namespace kv::ui {

PrintLayoutListDialog::PrintLayoutListDialog(const TPrinterLayoutList& layouts, QWidget* parent)
    : QDialog(parent), copy_(layouts) {
  setWindowTitle(QStringLiteral("Liste der Druckerlayouts verwalten"));
  list_ = new QListWidget(this);
  // Extended selection lets several rows be deleted at once; the single-row buttons are disabled
  // while more than one row is selected.
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  for (int i = 0; i < copy_.Count(); ++i) list_->addItem(QString::fromStdString(copy_.Items(i).Name));
  name_ = new QLineEdit(this);
  name_->setMaxLength(kLayoutNameMax);
  rename_ = new QPushButton(QStringLiteral("umbenennen"), this);
  rename_->setToolTip(QStringLiteral("Layout umbenennen"));
  up_ = new QPushButton(QStringLiteral("▲"), this);
  up_->setToolTip(QStringLiteral("um eine Position nach oben"));
  down_ = new QPushButton(QStringLiteral("▼"), this);
  down_->setToolTip(QStringLiteral("um eine Position nach unten"));
  auto* remove = new QPushButton(QStringLiteral("löschen"), this);
  remove->setToolTip(QStringLiteral("Layout aus der ini-Datei \"Kelvo.ini\" löschen"));
  connect(rename_, &QPushButton::clicked, this, &PrintLayoutListDialog::Rename);
  connect(up_, &QPushButton::clicked, this, [this] { Move(-1); });
  connect(down_, &QPushButton::clicked, this, [this] { Move(1); });
  connect(remove, &QPushButton::clicked, this, &PrintLayoutListDialog::DeleteSelected);
  connect(list_, &QListWidget::itemSelectionChanged, this, &PrintLayoutListDialog::SelectionChanged);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("aktuelle Layouts"), this), 0, 0);
  grid->addWidget(list_, 1, 0, 5, 1);
  grid->addWidget(up_, 1, 1);
  grid->addWidget(down_, 2, 1);
  grid->addWidget(new QLabel(QStringLiteral("gewähltes Layout"), this), 6, 0);
  grid->addWidget(name_, 7, 0);
  grid->addWidget(rename_, 7, 1);
  grid->addWidget(remove, 8, 1);
  grid->addWidget(buttons, 9, 0, 1, 2);
  resize(400, 380);
  // The last layout starts out selected, which fills the name edit through SelectionChanged.
  if (list_->count() > 0) list_->item(list_->count() - 1)->setSelected(true);
  SelectionChanged();
}

int PrintLayoutListDialog::SingleSelection() const {
  const auto selected = list_->selectedItems();
  // Returns -1 both when no row is selected and when several rows are.
  return selected.size() == 1 ? list_->row(selected.front()) : -1;
}

void PrintLayoutListDialog::SelectionChanged() {
  const int row = SingleSelection();
  name_->setText(row >= 0 ? list_->item(row)->text() : QString());
  rename_->setEnabled(row >= 0);
  up_->setEnabled(row >= 0);
  down_->setEnabled(row >= 0);
}

void PrintLayoutListDialog::Rename() {
  const int row = SingleSelection();
  // An empty name is ignored. The item then shows whatever name copy_ stored, which may differ
  // from the typed text.
  if (row < 0 || name_->text().isEmpty()) return;
  copy_.Rename(row, name_->text().toStdString());
  list_->item(row)->setText(QString::fromStdString(copy_.Items(row).Name));
}

void PrintLayoutListDialog::Move(int step) {
  const int row = SingleSelection(), other = row + step;
  // Moves past either end are ignored; for example row 0 with step -1 gives other = -1.
  if (row < 0 || other < 0 || other >= list_->count()) return;
  copy_.Exchange(row, other);
  list_->item(row)->setText(QString::fromStdString(copy_.Items(row).Name));
  list_->item(other)->setText(QString::fromStdString(copy_.Items(other).Name));
  // The selection follows the moved layout, and the current row is set without changing the
  // selection again.
  list_->clearSelection();
  list_->item(other)->setSelected(true);
  list_->setCurrentRow(other, QItemSelectionModel::Current);
}

void PrintLayoutListDialog::DeleteSelected() {
  std::vector<int> rows;
  for (QListWidgetItem* item : list_->selectedItems()) rows.push_back(list_->row(item));
  // Descending order means that removing a higher row never shifts a lower row still waiting to be
  // removed. For example, with rows 1 and 3 selected, 3 is removed first and then 1.
  std::sort(rows.rbegin(), rows.rend());
  for (int row : rows) {
    copy_.Remove(row);
    delete list_->takeItem(row);
  }
  list_->clearSelection();
  // After a delete the first remaining layout is selected.
  if (list_->count() > 0) list_->item(0)->setSelected(true);
  SelectionChanged();
}

}  // namespace kv::ui
