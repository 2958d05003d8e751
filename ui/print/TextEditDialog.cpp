#include "ui/print/TextEditDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv::ui {
namespace {

struct Placeholder {
  const char* label;
  const char* text;
};
// The table order is the list's row order, since InsertPlaceholder indexes this table by the
// clicked row; both must stay aligned.
const Placeholder kPlaceholders[] = {
    {"Dateiname", "[Filename]"},  {"Aufnahmedatum", "[RecDateTime]"},   {"Brennweite", "[FocalLength]"},
    {"Blende", "[Aperture]"},     {"Belichtungszeit", "[Shutterspeed]"}, {"ISO-Wert", "[ISO]"},
    {"Kamera", "[Model]"}};

}  // namespace

TextEditDialog::TextEditDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Editor für die Textaufschrift"));
  memo_ = new QPlainTextEdit(this);
  // With wrapping off, each visible line is exactly one caption line.
  memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  metadata_ = new QListWidget(this);
  metadata_->setToolTip(QStringLiteral("Klicke auf einen Eintrag, um einen Platzhalter in den Text einzufügen."));
  for (const auto& p : kPlaceholders) metadata_->addItem(QString::fromUtf8(p.label));
  connect(metadata_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    InsertPlaceholder(metadata_->row(item));
  });
  auto* copyright = new QPushButton(QStringLiteral("©"), this);
  copyright->setToolTip(QStringLiteral("bei mehrzeiligem Text: linksbündig"));
  connect(copyright, &QPushButton::clicked, this, [this] {
    // The sign is followed by a space so the text typed next is kept apart from it.
    memo_->insertPlainText(QStringLiteral("© "));
    memo_->setFocus();
  });
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* side = new QVBoxLayout;
  side->addWidget(new QLabel(QStringLiteral("Metadaten:"), this));
  side->addWidget(metadata_);
  side->addWidget(copyright);
  auto* top = new QHBoxLayout;
  top->addWidget(memo_, 1);
  top->addLayout(side);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(buttons);
  resize(560, 260);
  // Focus goes to the text field so typing starts there.
  memo_->setFocus();
}

void TextEditDialog::SetLines(const QStringList& lines) { memo_->setPlainText(lines.join(QLatin1Char('\n'))); }

QStringList TextEditDialog::Lines() const {
  const QString text = memo_->toPlainText();
  // Empty text gives no lines rather than one empty line, while a trailing newline still yields a
  // final empty line, so "a\n" gives "a" and "".
  return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void TextEditDialog::InsertPlaceholder(int row) {
  // Rows outside the table are ignored, such as -1 for an item not in the list.
  if (row < 0 || row >= static_cast<int>(std::size(kPlaceholders))) return;
  memo_->insertPlainText(QString::fromUtf8(kPlaceholders[row].text));
  memo_->setFocus();
}

}  // namespace kv::ui
