// "platzsparend anordnen" / "lockerer anordnen": in the compact layout the pages of the second
// tab control (Farben, S/W, Rahmen, Text) join the first one, so that the column needs the height
// of one page only; the loose layout gives them back their own control below.
#include <QHBoxLayout>
#include <QTabWidget>
#include <QToolButton>

#include "ui/main/ControlColumn.h"
#include "ui/main/MainWindow.h"

namespace kv::ui {

namespace {

const char* const kSecondPages[] = {"Farben", "S/W", "Rahmen", "Text"};

void MovePages(QTabWidget* from, QTabWidget* to) {
  for (const char* name : kSecondPages)
    for (int i = 0; i < from->count(); ++i)
      if (from->tabText(i) == QString::fromUtf8(name)) {
        QWidget* page = from->widget(i);
        from->removeTab(i);
        to->addTab(page, QString::fromUtf8(name));
        break;
      }
}

}  // namespace

QWidget* MainWindow::BuildLayoutButtons() {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addStretch(1);
  compactButton_ = new QToolButton;
  compactButton_->setObjectName(QStringLiteral("PlatzSparenBitBtn1"));
  compactButton_->setText(QStringLiteral("platzsparend anordnen"));
  compactButton_->setToolTip(QStringLiteral("Alle Seiten in einem Register: die Spalte braucht weniger Höhe"));
  looseButton_ = new QToolButton;
  looseButton_->setObjectName(QStringLiteral("PlatzSparenBitBtn2"));
  looseButton_->setText(QStringLiteral("lockerer anordnen"));
  looseButton_->setToolTip(QStringLiteral("Farben, S/W, Rahmen und Text in einem zweiten Register"));
  for (QToolButton* b : {compactButton_, looseButton_}) {
    b->setAutoRaise(true);
    layout->addWidget(b);
  }
  connect(compactButton_, &QToolButton::clicked, this, [this] { SetSpaceSaving(true); });
  connect(looseButton_, &QToolButton::clicked, this, [this] { SetSpaceSaving(false); });
  looseButton_->hide();
  return row;
}

void MainWindow::SetSpaceSaving(bool compact) {
  QTabWidget* first = controls_->FirstTabs();
  QTabWidget* second = controls_->SecondTabs();
  if (compact) MovePages(second, first);
  else MovePages(first, second);
  second->setVisible(!compact);
  spaceSaving_ = compact;
  compactButton_->setVisible(!compact);
  looseButton_->setVisible(compact);
  for (int i = 0; i < first->count(); ++i)
    if (first->tabText(i) == QStringLiteral("Lichter...")) first->setCurrentIndex(i);
}

}  // namespace kv::ui
