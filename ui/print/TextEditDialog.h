#pragma once
// "Editor für die Textaufschrift": the lines of a caption, with the placeholders of the picture's
// metadata inserted at the cursor.
#include <QDialog>
#include <QStringList>

class QPlainTextEdit;
class QListWidget;

namespace kv::ui {

class TextEditDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TextEditDialog(QWidget* parent = nullptr);
  void SetLines(const QStringList& lines);
  QStringList Lines() const;
  // Inserts the placeholder of the metadata entry at `row` (0 "Dateiname" .. 6 "Kamera").
  void InsertPlaceholder(int row);
  QPlainTextEdit* Memo() const { return memo_; }

 private:
  QPlainTextEdit* memo_;
  QListWidget* metadata_;
};

}  // namespace kv::ui
