/*
 * Asks for the name under which a printer layout is stored and lists the names already in use. A
 * click on a name copies it into the edit, and a double click also confirms. Confirm is the OK
 * path: it searches layouts_ for an equal name and, if the user agrees to overwrite, records that
 * index in replaceIndex_; otherwise the index stays -1. layouts_ is held by reference, so the list
 * passed in must outlive the dialog.
 */
#include "ui/print/PrintLayoutCreateDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv::ui {

PrintLayoutCreateDialog::PrintLayoutCreateDialog(const TPrinterLayoutList& layouts, QWidget* parent)
    : QDialog(parent), layouts_(layouts) {
  setWindowTitle(QStringLiteral("Neues Drucker-Layout"));
  name_ = new QLineEdit(this);
  // Name() cuts the text to the same limit as this edit.
  name_->setMaxLength(kLayoutNameMax);
  names_ = new QListWidget(this);
  for (int i = 0; i < layouts.Count(); ++i) names_->addItem(QString::fromStdString(layouts.Items(i).Name));
  connect(names_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { name_->setText(item->text()); });
  connect(names_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    name_->setText(item->text());
    Confirm();
  });
  auto* notice = new QLabel(QStringLiteral("Achtung: Spezielle Einstellungen, die in der Druckeinrichtung geändert "
                                           "wurden, werden nicht im Layout gespeichert, wie z.B.: "
                                           "Papierformat, Druckqualität, Druckerschacht ..."),
                            this);
  notice->setWordWrap(true);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
  // OK runs Confirm instead of accept, so that a "no" to the overwrite question can keep the
  // dialog open.
  connect(buttons, &QDialogButtonBox::accepted, this, &PrintLayoutCreateDialog::Confirm);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Name des Layouts:"), this));
  layout->addWidget(name_);
  layout->addWidget(new QLabel(QStringLiteral("bisherige Layouts:"), this));
  layout->addWidget(names_);
  layout->addWidget(notice);
  layout->addWidget(buttons);
  resize(380, 360);
  name_->setFocus();
}

QString PrintLayoutCreateDialog::Name() const { return name_->text().left(kLayoutNameMax); }

void PrintLayoutCreateDialog::Confirm() {
  // The comparison is an exact std::string match, and the first equal name ends the search.
  const std::string name = Name().toStdString();
  // The index is reset on each call, so a declined question leaves -1 and does not keep an older
  // answer.
  replaceIndex_ = -1;
  for (int i = 0; i < layouts_.Count(); ++i)
    if (layouts_.Items(i).Name == name) {
      const QString question = QStringLiteral("Soll das Layout gleichen Namens überschrieben werden?");
      const bool yes = answerQuestion ? answerQuestion(question)
                                      : QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No) ==
                                            QMessageBox::Yes;
      if (!yes) return;  // the dialog stays open
      replaceIndex_ = i;
      break;
    }
  accept();
}

}  // namespace kv::ui
