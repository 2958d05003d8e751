/*
 * A panel of file names with multiple selection and a two-column grid of seven buttons, each of
 * which only emits a request signal for whatever is connected. Fill rebuilds the rows from a
 * TFileList in entry order, so a row index is also an index into that list. Selected and Select
 * translate between the list's selection and such row indices, and the open request carries one of
 * them.
 */
#include "ui/main/PictureListPanel.h"

#include <QGridLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "files/FileList.h"

namespace kv::ui {

TPictureListPanel::TPictureListPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PictureListPanel"));
  auto* layout = new QVBoxLayout(this);
  list_ = new QListWidget;
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  layout->addWidget(list_, 1);
  auto* buttons = new QGridLayout;
  // One row of the button table: caption, tooltip and the action run on a click.
  struct Button {
    const char* text;
    const char* hint;
    std::function<void()> clicked;
  };
  const Button rows[] = {
      {"zurück", "Listen-Ansicht schließen", [this] { emit closeRequested(); }},
      {"Bild öffnen", "Öffnen klappt auch mit Doppelklick auf den Dateinamen",
       [this] {
         // Opens the first selected row in list order, or asks with -1 when nothing is selected.
         const auto rows = Selected();
         emit openRequested(rows.empty() ? -1 : rows.front());
       }},
      {"Liste aktualisieren", "Liest das gesamte Verzeichnis neu ein.", [this] { emit refreshRequested(); }},
      {"aus Liste entfernen", "entfernt die markierten Bilder aus der Liste ", [this] { emit removeRequested(false); }},
      {"löschen ( ! )", "löscht die markierten Bilder  (verschiebt sie in den Papierkorb)",
       [this] { emit removeRequested(true); }},
      {"_kv .*  markieren", "markiert alle Bilder, die von kv bearbeitet wurden", [this] { emit markRequested(true); }},
      {"andere  markieren", "markiert alle Bilder, die nicht von kv bearbeitet wurden",
       [this] { emit markRequested(false); }},
  };
  int index = 0;
  for (const Button& b : rows) {
    auto* button = new QPushButton(QString::fromUtf8(b.text));
    button->setToolTip(QString::fromUtf8(b.hint));
    // With the panel as context, the connections end when the panel is destroyed.
    connect(button, &QPushButton::clicked, this, b.clicked);
    // Index / 2 is the grid row and index % 2 the column, so the seven buttons fill rows 0 to 3
    // with one button left at (3, 0).
    buttons->addWidget(button, index / 2, index % 2);
    ++index;
  }
  layout->addLayout(buttons);
  // A double click opens the clicked row whatever else is selected.
  connect(list_, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { emit openRequested(list_->row(item)); });
}

void TPictureListPanel::Fill(const TFileList& files) {
  // Clearing first keeps each row equal to its entry's index.
  list_->clear();
  for (const std::string& entry : files.Entries())
    list_->addItem(QString::fromStdString(std::filesystem::path(entry).filename().string()));
  // An index outside the rows, such as -1, leaves no row current.
  if (files.CurrentIndex >= 0 && files.CurrentIndex < list_->count()) {
    list_->setCurrentRow(files.CurrentIndex);
    list_->scrollToItem(list_->item(files.CurrentIndex));
  }
}

// Rows come back in ascending order, whatever order they were selected in.
std::vector<int> TPictureListPanel::Selected() const {
  std::vector<int> rows;
  for (int i = 0; i < list_->count(); ++i)
    if (list_->item(i)->isSelected()) rows.push_back(i);
  return rows;
}

void TPictureListPanel::Select(const std::vector<int>& rows) {
  // The selection afterwards is exactly the given rows; rows out of range are skipped and
  // duplicates do no harm.
  list_->clearSelection();
  for (int row : rows)
    if (row >= 0 && row < list_->count()) list_->item(row)->setSelected(true);
}

}  // namespace kv::ui
