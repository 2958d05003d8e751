/*
 * Builds the preset creation dialog: a name field, the list of existing names (a click copies one
 * into the field), and a checkable list with one item per preset category. When withCategories is
 * false, the category panel is hidden and Categories reports every category as chosen. accept is
 * the gate: it asks before overwriting an existing name, and it refuses an empty name or a choice
 * without any category. A caller that sees Accepted therefore gets a non-empty name and at least
 * one category. When test hooks are set, they replace the message boxes.
 */
#include "ui/presets/PresetCreateDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace kv::ui {

TPresetCreateDlg::TPresetCreateDlg(const std::vector<std::string>& existingNames, const PresetCategories& initial,
                                   bool withCategories, QWidget* parent)
    : QDialog(parent), existing_(existingNames), withCategories_(withCategories) {
  setWindowTitle(withCategories ? QStringLiteral("Filter-Preset erzeugen") : QStringLiteral("Ausrichten-Preset erzeugen"));
  auto* layout = new QHBoxLayout(this);

  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(QStringLiteral("Name des Preset:")));
  name_ = new QLineEdit;
  left->addWidget(name_);
  left->addWidget(new QLabel(QStringLiteral("bisherige Presets:")));
  names_ = new QListWidget;
  for (const std::string& n : existing_) names_->addItem(QString::fromStdString(n));
  left->addWidget(names_, 1);
  layout->addLayout(left, 1);

  auto* right = new QVBoxLayout;
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("categories"));
  auto* panelLayout = new QVBoxLayout(panel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  auto* caption = new QLabel(QStringLiteral("Folgende Filtereinstellungen werden in dem Preset gespeichert"));
  caption->setWordWrap(true);
  panelLayout->addWidget(caption);
  categories_ = new QListWidget;
  for (int i = 0; i < kPresetCategoryCount; ++i) {
    // Items are created in category order, so row i matches index i of PresetCategories;
    // Categories and SetCategory rely on this.
    auto* item = new QListWidgetItem(QString::fromUtf8(kPresetCategoryNames[static_cast<size_t>(i)]), categories_);
    // Without ItemIsSelectable, a row can be checked but never selected.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(initial[static_cast<size_t>(i)] ? Qt::Checked : Qt::Unchecked);
  }
  // The list is made tall enough to show every category row without scrolling, plus a small
  // margin.
  categories_->setMinimumHeight(categories_->sizeHintForRow(0) * kPresetCategoryCount + 8);
  panelLayout->addWidget(categories_);
  auto* allRow = new QHBoxLayout;
  auto* all = new QPushButton(QStringLiteral("alle wählen"));
  auto* none = new QPushButton(QStringLiteral("alle abwählen"));
  allRow->addWidget(all);
  allRow->addWidget(none);
  panelLayout->addLayout(allRow);
  // The panel is hidden rather than left out, so categories_ still exists for SetCategory,
  // SelectAll and Categories.
  panel->setVisible(withCategories);
  right->addWidget(panel);
  auto* buttons = new QDialogButtonBox;
  buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
  right->addStretch(1);
  right->addWidget(buttons);
  layout->addLayout(right);

  connect(all, &QPushButton::clicked, this, [this] { SelectAll(true); });
  connect(none, &QPushButton::clicked, this, [this] { SelectAll(false); });
  // A single click only copies the name; a double click also runs accept, which then asks about
  // overwriting.
  connect(names_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { PickExisting(names_->row(item)); });
  connect(names_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    PickExisting(names_->row(item));
    accept();
  });
  // The accepted signal goes to the overriding accept, so the checks below also apply to the OK
  // button.
  connect(buttons, &QDialogButtonBox::accepted, this, &TPresetCreateDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

std::string TPresetCreateDlg::Name() const { return name_->text().toStdString(); }

PresetCategories TPresetCreateDlg::Categories() const {
  PresetCategories c{};
  // The alignment presets keep no filter groups: every category counts as chosen.
  for (int i = 0; i < kPresetCategoryCount; ++i)
    c[static_cast<size_t>(i)] = !withCategories_ || categories_->item(i)->checkState() == Qt::Checked;
  return c;
}

void TPresetCreateDlg::SetName(const QString& name) { name_->setText(name); }

void TPresetCreateDlg::SetCategory(int index, bool checked) {
  // An index outside the list is ignored.
  if (index >= 0 && index < categories_->count()) categories_->item(index)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TPresetCreateDlg::SelectAll(bool checked) {
  for (int i = 0; i < categories_->count(); ++i) SetCategory(i, checked);
}

void TPresetCreateDlg::PickExisting(int index) {
  // The index is a row of names_, which was filled from existing_ in the same order.
  if (index >= 0 && index < static_cast<int>(existing_.size())) name_->setText(QString::fromStdString(existing_[static_cast<size_t>(index)]));
}

void TPresetCreateDlg::accept() {
  const std::string name = Name();
  // The comparison is exact and case-sensitive: "Portrait" and "portrait" count as different
  // names.
  if (std::find(existing_.begin(), existing_.end(), name) != existing_.end()) {
    const QString question = QString::fromUtf8(kPresetOverwriteQuestion);
    const bool yes = askYesNo ? askYesNo(question)
                              : QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No) ==
                                    QMessageBox::Yes;
    // Declining the overwrite keeps the dialog open so another name can be entered.
    if (!yes) return;
  }
  // Even an overwrite must keep something: a preset without a category would change nothing.
  const PresetCategories c = Categories();
  // An empty name, or every category unchecked, shows the refusal and leaves the dialog open. The
  // overwrite question comes first, so an existing name with nothing checked is asked about and
  // then still refused.
  if (name.empty() || std::none_of(c.begin(), c.end(), [](bool b) { return b; })) {
    const QString text = QString::fromUtf8(kPresetRefusal);
    if (showInformation) showInformation(text);
    else QMessageBox::information(this, windowTitle(), text);
    return;
  }
  QDialog::accept();
}

}  // namespace kv::ui
