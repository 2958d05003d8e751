/*
 * Lists a picture's filter files beside a thumbnail. For the current row it reads the file to
 * describe its changes, shows the modification date in German, and fills the rename field with the
 * part of the name after the picture's stem. names_ is the dialog's own list: Rename and
 * DeleteSelected change the disk first and names_ after, then Fill rebuilds the list widget from
 * names_ and reselects a clamped row. When askYesNo and inform are set, they take the place of the
 * message boxes.
 */
#include "ui/main/FilterFileChooser.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "files/FilterFile.h"
#include "files/Trash.h"

namespace kv::ui {

namespace fs = std::filesystem;

namespace {

QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

constexpr int kThumbnailSide = 160;

}  // namespace

// Each pass cuts at the separator nearest to index `width`, and the separator starts the next
// line. For example, with width 60, a 90-character path whose last "/" at or below index 60 is at
// 52 gives lines of 52 and 38 characters.
QString TkvfOpenDlg::BreakFolder(const QString& folder, int width) {
  QStringList lines;
  QString rest = folder;
  while (rest.size() > width) {
    // The last "/" or blank that keeps the line within the width, not within its first 20 characters.
    int cut = -1;
    // The search starts at index `width`, so the kept part never exceeds `width` characters. It
    // stops at 20, so a cut never leaves a line shorter than 20.
    for (int i = std::min<int>(width, static_cast<int>(rest.size()) - 1); i >= 20; --i)
      if (rest[i] == u'/' || rest[i] == u' ') {
        cut = i;
        break;
      }
    // When there is no separator in range, the remaining text stays as one line even though it is
    // too long.
    if (cut < 0) break;
    lines << rest.left(cut);
    rest = rest.mid(cut);
  }
  lines << rest;
  // Each line break is preceded by a blank.
  return lines.join(QStringLiteral(" \n"));
}

TkvfOpenDlg::TkvfOpenDlg(const fs::path& picture, std::vector<std::string> names, const QImage& thumbnail,
                         QWidget* parent)
    : QDialog(parent), folder_(picture.parent_path()), base_(picture.stem().string()), names_(std::move(names)) {
  setWindowTitle(QStringLiteral(" zugehörige Filter-Datei auswählen"));
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(QStringLiteral("zu öffnendes Bild:  <b>%1</b>").arg(Q(picture.filename()).toHtmlEscaped())));
  left->addWidget(new QLabel(QStringLiteral("Zu diesem Bild enthält das Verzeichnis die angezeigten Filter-Dateien:")));
  list_ = new QListWidget;
  list_->setObjectName(QStringLiteral("kvfList"));
  left->addWidget(list_, 1);
  folderLabel_ = new QLabel(QStringLiteral("Verzeichnis:  ") + BreakFolder(Q(folder_), 60));
  left->addWidget(folderLabel_);
  top->addLayout(left, 1);

  auto* preview = new QLabel;
  preview->setObjectName(QStringLiteral("kvfPreview"));
  preview->setFixedSize(kThumbnailSide, kThumbnailSide);
  preview->setAlignment(Qt::AlignCenter);
  // Thumbnails that fit are shown unscaled, so small ones are not blown up. Larger ones shrink to
  // the square and keep their ratio.
  if (!thumbnail.isNull()) {
    const QImage shown = thumbnail.width() <= kThumbnailSide && thumbnail.height() <= kThumbnailSide
                             ? thumbnail
                             : thumbnail.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    preview->setPixmap(QPixmap::fromImage(shown));
  }
  top->addWidget(preview, 0, Qt::AlignTop);
  layout->addLayout(top, 1);

  changes_ = new QLabel;
  changes_->setWordWrap(true);
  layout->addWidget(changes_);
  date_ = new QLabel;
  layout->addWidget(date_);

  auto* renameBox = new QGroupBox(QStringLiteral("Filter-Datei umbenennen"));
  renameBox->setToolTip(QStringLiteral("Der erste Teil des Dateinamen muss mit dem Namen des Originals übereinstimmen."));
  auto* renameRow = new QHBoxLayout(renameBox);
  auto* baseEdit = new QLineEdit(QString::fromStdString(base_));
  baseEdit->setReadOnly(true);
  rest_ = new QLineEdit;
  rest_->setObjectName(QStringLiteral("kvfRest"));
  auto* extension = new QLineEdit(QStringLiteral(".kvf"));
  extension->setReadOnly(true);
  extension->setMaximumWidth(extension->fontMetrics().horizontalAdvance(QStringLiteral(".kvf0000")));
  auto* rename = new QPushButton(QStringLiteral("Umbenennen"));
  rename->setAutoDefault(false);
  renameRow->addWidget(baseEdit);
  renameRow->addWidget(rest_, 1);
  renameRow->addWidget(extension);
  renameRow->addWidget(rename);
  layout->addWidget(renameBox);
  connect(rename, &QPushButton::clicked, this, [this] { Rename(rest_->text()); });
  connect(rest_, &QLineEdit::returnPressed, this, [this] { Rename(rest_->text()); });

  auto* buttons = new QDialogButtonBox;
  auto* open = buttons->addButton(QStringLiteral("Bild mit markierter Filter-Datei öffnen"), QDialogButtonBox::AcceptRole);
  auto* none = buttons->addButton(QStringLiteral("keine Filter-Datei laden"), QDialogButtonBox::RejectRole);
  auto* remove = buttons->addButton(QStringLiteral("Datei löschen"), QDialogButtonBox::ActionRole);
  open->setDefault(true);
  remove->setAutoDefault(false);
  none->setAutoDefault(false);
  // With no current row, "open" rejects, so the dialog is never accepted without a selection.
  connect(open, &QPushButton::clicked, this, [this] { Selected() >= 0 ? accept() : reject(); });
  connect(none, &QPushButton::clicked, this, &QDialog::reject);
  connect(remove, &QPushButton::clicked, this, [this] { DeleteSelected(); });
  layout->addWidget(buttons);

  connect(list_, &QListWidget::currentRowChanged, this, [this] { ShowSelected(); });
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
  // Fill(0) selects the first file, or none when the list is empty.
  Fill(0);
}

void TkvfOpenDlg::Fill(int current) {
  // Signals are blocked while the list is rebuilt, so clearing and refilling do not call
  // ShowSelected. Select then shows the chosen row explicitly.
  list_->blockSignals(true);
  list_->clear();
  for (const auto& n : names_) list_->addItem(QString::fromStdString(n));
  list_->blockSignals(false);
  // The row is clamped. For example, with 3 names and row 2 deleted, Fill(2) sees 2 names and
  // selects row 1, the new last entry.
  Select(names_.empty() ? -1 : std::clamp(current, 0, static_cast<int>(names_.size()) - 1));
}

void TkvfOpenDlg::Select(int row) {
  list_->setCurrentRow(row);
  // The direct call covers a row that is already current, for which setCurrentRow emits nothing.
  ShowSelected();
}

int TkvfOpenDlg::Selected() const {
  const int row = list_->currentRow();
  // A row that names_ does not have counts as no selection, -1, just like no current row.
  return row >= 0 && row < static_cast<int>(names_.size()) ? row : -1;
}

std::string TkvfOpenDlg::SelectedName() const {
  const int row = Selected();
  return row < 0 ? std::string() : names_[size_t(row)];
}

void TkvfOpenDlg::ShowSelected() {
  const int row = Selected();
  if (row < 0) {
    changes_->setText(QStringLiteral("Die Filter-Datei enthält folgende Format- bzw. lokale Änderungen:   -/-"));
    date_->setText(QStringLiteral("Dateidatum:"));
    rest_->clear();
    return;
  }
  const std::string name = names_[size_t(row)];
  const fs::path file = folder_ / name;
  QString described;
  try {
    const FilterFileContent content = ReadFilterFile(file);
    described = QString::fromStdString(content.Changes.Describe(true)).trimmed();
  } catch (const std::exception&) {
    described.clear();  // an unreadable file describes nothing; opening it reports why
  }
  changes_->setText(QStringLiteral("Die Filter-Datei enthält folgende Format- bzw. lokale Änderungen: ") +
                    (described.isEmpty() ? QStringLiteral("  -/-") : described));
  const QDateTime modified = QFileInfo(Q(file)).lastModified();
  const QLocale german(QLocale::German, QLocale::Germany);
  date_->setText(QStringLiteral("Dateidatum:  ") + german.toString(modified, QStringLiteral("dd. MMMM yyyy")) +
                 QStringLiteral(", ") + german.toString(modified, QStringLiteral("hh:mm")));
  // The part after the picture's name; a file that belongs only through its RelatedJPEG keeps
  // its whole name there.
  std::string stem = fs::path(name).stem().string();
  // rfind at position 0 tests only for a prefix. For picture "IMG_1" and the file "IMG_1
  // hell.kvf", the field gets " hell".
  if (stem.rfind(base_, 0) == 0) stem = stem.substr(base_.size());
  rest_->setText(QString::fromStdString(stem));
}

QString TkvfOpenDlg::ChangesText() const { return changes_->text(); }
QString TkvfOpenDlg::DateText() const { return date_->text(); }
QString TkvfOpenDlg::FolderText() const { return folderLabel_->text(); }

bool TkvfOpenDlg::Rename(const QString& rest) {
  const int row = Selected();
  if (row < 0) return false;
  const std::string newName = base_ + rest.toStdString() + ".kvf";
  const fs::path from = folder_ / names_[size_t(row)];
  const fs::path to = folder_ / newName;
  // Renaming to the same name counts as success and does not touch the disk.
  if (to == from) return true;
  std::error_code ec;
  // The new name stays a plain name in the picture's folder and replaces no other file.
  const bool plain = !rest.contains(u'/') && fs::path(newName).filename() == newName;
  // The comma expression renames only after the earlier tests pass and then yields its error code.
  // An unsafe name, an existing target and a failed rename all lead to the same message.
  if (!plain || fs::exists(to, ec) || (fs::rename(from, to, ec), ec)) {
    const QString text = QStringLiteral("Die Datei konnte nicht umbenannt werden.");
    if (inform) inform(text);
    else QMessageBox::information(this, windowTitle(), text);
    return false;
  }
  // The entry keeps its row, and names_ changes only after the disk rename has succeeded.
  names_[size_t(row)] = newName;
  Fill(row);
  return true;
}

bool TkvfOpenDlg::DeleteSelected() {
  const int row = Selected();
  if (row < 0) return false;
  const QString question =
      QStringLiteral("Soll die Datei \"%1\" in den Papierkorb verschoben werden?").arg(QString::fromStdString(names_[size_t(row)]));
  const bool yes = askYesNo ? askYesNo(question)
                            : QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No,
                                                    QMessageBox::No) == QMessageBox::Yes;
  // Declining, or a failed move to the trash, leaves names_ and the list as they were.
  if (!yes || !MoveToTrash(folder_ / names_[size_t(row)])) return false;
  names_.erase(names_.begin() + row);
  // Fill(row) selects the entry that moved into the deleted place, or the new last one.
  Fill(row);
  return true;
}

}  // namespace kv::ui
