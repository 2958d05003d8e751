/*
 * Edits a preset list inside the dialog: moving, deleting, renaming, exporting selected entries
 * and importing from a preset file all work on the dialog's own presets_, and each then refills
 * the list widget from it. Fill and Select block the list's signals while they change it, then
 * call SelectionChanged themselves. This keeps the name field and the buttons up_, down_ and
 * rename_ in step with the selection. Those three buttons are enabled only when a single selected
 * row is also the current row. lastFolder carries the last used folder from one export or import
 * to the next.
 */
#include "ui/presets/PresetListDialog.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "presets/Presets.h"

namespace kv::ui {

TPresetListDlg::TPresetListDlg(const TFilterList& presets, QWidget* parent) : QDialog(parent), presets_(presets) {
  setWindowTitle(QStringLiteral("Preset-Liste verwalten"));
  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("aktuelle Presets")), 0, 0);
  list_ = new QListWidget;
  // Extended selection lets delete and export act on several rows; moving and renaming need
  // exactly one.
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  layout->addWidget(list_, 1, 0, 6, 1);

  up_ = new QPushButton;
  up_->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
  up_->setToolTip(QStringLiteral("um eine Position nach oben"));
  down_ = new QPushButton;
  down_->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
  down_->setToolTip(QStringLiteral("um eine Position nach unten"));
  auto* remove = new QPushButton(QStringLiteral("löschen"));
  remove->setToolTip(QStringLiteral("Preset aus ini-Datei löschen"));
  layout->addWidget(up_, 1, 1);
  layout->addWidget(down_, 2, 1);
  layout->addWidget(remove, 3, 1);
  layout->addWidget(new QLabel(QStringLiteral("gewählter Preset")), 4, 1);
  name_ = new QLineEdit;
  layout->addWidget(name_, 5, 1);
  rename_ = new QPushButton(QStringLiteral("umbenennen"));
  rename_->setToolTip(QStringLiteral("Preset umbenennen"));
  layout->addWidget(rename_, 6, 1);
  auto* exportButton = new QPushButton(QStringLiteral("exportieren ..."));
  exportButton->setToolTip(QStringLiteral("ausgewählte Presets in externer Preset-Datei  speichern"));
  auto* importButton = new QPushButton(QStringLiteral("importieren ..."));
  importButton->setToolTip(QStringLiteral("gespeicherte Presets aus externer Preset-Datei übernehmen"));
  layout->addWidget(exportButton, 7, 0);
  layout->addWidget(importButton, 8, 0);
  export_ = exportButton;
  import_ = importButton;
  auto* buttons = new QDialogButtonBox;
  buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
  layout->addWidget(buttons, 8, 1);

  // The file dialogs start in the presets folder beside the executable; after each confirmed
  // export or import, this becomes that file's folder.
  lastFolder = QCoreApplication::applicationDirPath() + QStringLiteral("/presets");
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
  connect(up_, &QPushButton::clicked, this, [this] { Move(-1); });
  connect(down_, &QPushButton::clicked, this, [this] { Move(1); });
  connect(remove, &QPushButton::clicked, this, [this] { DeleteSelected(); });
  connect(rename_, &QPushButton::clicked, this, [this] { Rename(name_->text()); });
  connect(exportButton, &QPushButton::clicked, this, [this] { Export(); });
  connect(importButton, &QPushButton::clicked, this, [this] { Import(); });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Fill(0) makes the first preset current; with an empty list nothing is selected.
  Fill(0);
}

void TPresetListDlg::Fill(int current) {
  // Blocking avoids one SelectionChanged per cleared or added item; the single call at the end
  // updates the buttons once.
  const QSignalBlocker block(list_);
  list_->clear();
  for (int i = 0; i < presets_.Count(); ++i) list_->addItem(QString::fromStdString(presets_.getItem(i).Name));
  if (current >= 0 && current < list_->count()) {
    list_->setCurrentRow(current, QItemSelectionModel::ClearAndSelect);
  }
  SelectionChanged();
}

std::vector<int> TPresetListDlg::SelectedRows() const {
  std::vector<int> rows;
  // Rows are sorted ascending, so DeletePresets and ExportPresets get them in list order, whatever
  // order they were picked in.
  for (const QModelIndex& index : list_->selectionModel()->selectedRows()) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

void TPresetListDlg::SelectionChanged() {
  const std::vector<int> rows = SelectedRows();
  // Example: rows {2} with current row 2 counts as one; rows {2} with current row 5 does not,
  // because Move and Rename act on the current row.
  const bool one = rows.size() == 1 && list_->currentRow() == rows.front();
  if (one) name_->setText(list_->item(rows.front())->text());
  else name_->clear();
  for (QPushButton* b : {up_, down_, rename_}) b->setEnabled(one);
}

void TPresetListDlg::Select(const std::vector<int>& rows, int focused) {
  const QSignalBlocker block(list_);
  list_->clearSelection();
  // NoUpdate sets the current row without touching the selection, so the rows chosen below are the
  // only ones selected.
  if (focused >= 0 && focused < list_->count()) list_->setCurrentRow(focused, QItemSelectionModel::NoUpdate);
  for (int r : rows)
    if (r >= 0 && r < list_->count()) list_->item(r)->setSelected(true);
  SelectionChanged();
}

void TPresetListDlg::DeleteSelected() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  DeletePresets(presets_, rows);
  // After a delete the first row becomes current, because the old row indices no longer hold.
  Fill(0);
}

void TPresetListDlg::Move(int delta) {
  const int row = list_->currentRow();
  // When MovePreset declines, the list is not refilled; otherwise the moved entry stays current at
  // row + delta, so up on row 3 refills with row 2 current.
  if (!MovePreset(presets_, row, delta)) return;
  Fill(row + delta);
}

void TPresetListDlg::Rename(const QString& name) {
  const int row = list_->currentRow();
  // An empty name is refused before RenamePreset is asked; a successful rename keeps the same row
  // current.
  if (name.isEmpty() || !RenamePreset(presets_, row, name.toStdString())) return;
  Fill(row);
}

void TPresetListDlg::Error(const QString& text) {
  if (showError) showError(text);
  else QMessageBox::critical(this, windowTitle(), text);
}

bool TPresetListDlg::Export() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return false;
  const QString title = QStringLiteral("Presets extern speichern");
  QString file = chooseExportFile
                     ? chooseExportFile(title, lastFolder)
                     : QFileDialog::getSaveFileName(this, title, lastFolder, QString::fromUtf8(kPresetFileFilter), nullptr,
                                                    QFileDialog::DontConfirmOverwrite);
  if (file.isEmpty()) return false;
  // A name typed without an extension gets ".kvp", so "mine" becomes "mine.kvp".
  if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".kvp");
  const QFileInfo info(file);
  if (info.exists()) {
    const QString question = QStringLiteral("Vorhandene Preset-Datei (") + info.fileName() +
                             QStringLiteral(") im Verzeichnis ") + info.absolutePath() + QStringLiteral(" überschreiben ?");
    const bool yes = askYesNo ? askYesNo(question)
                              : QMessageBox::warning(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::Cancel) ==
                                    QMessageBox::Yes;
    if (!yes) return false;
  }
  // lastFolder is updated once the target is confirmed, even if the export then fails.
  lastFolder = info.absolutePath();
  try {
    // The old file is replaced only once the new one is complete.
    ExportPresets(std::filesystem::path(file.toStdString()), presets_, rows);
  } catch (const std::exception& e) {
    Error(QString::fromStdString(e.what()));
    return false;
  }
  return true;
}

int TPresetListDlg::Import() {
  const QString title = QStringLiteral("Presets aus Presetdatei importieren");
  const QString file = chooseImportFile
                           ? chooseImportFile(title, lastFolder)
                           : QFileDialog::getOpenFileName(this, title, lastFolder, QString::fromUtf8(kPresetFileFilter));
  // Cancelling the file dialog imports nothing and returns 0.
  if (file.isEmpty()) return 0;
  lastFolder = QFileInfo(file).absolutePath();
  int added = 0;
  try {
    added = ImportPresets(std::filesystem::path(file.toStdString()), presets_);
  } catch (const std::exception& e) {
    Error(QString::fromStdString(e.what()));
    return 0;
  }
  // Import keeps the current row where there is one; with no current row (-1), the first row
  // becomes current.
  Fill(std::max(0, list_->currentRow()));
  return added;
}

void TPresetListDlg::SetFileButtonsVisible(bool visible) {
  export_->setVisible(visible);
  import_->setVisible(visible);
}

}  // namespace kv::ui
