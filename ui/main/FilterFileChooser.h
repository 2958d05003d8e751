#pragma once
// " zugehörige Filter-Datei auswählen": the filter files that belong to a picture, offered when the
// picture opens with several of them and from "Zugehörige Filter-Datei öffnen". The user sees
// what each file changes and when it was written, may rename or delete files, and picks one.
#include <QDialog>
#include <QImage>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;

namespace kv::ui {

class TkvfOpenDlg : public QDialog {
  Q_OBJECT
 public:
  // `names` are file names in the picture's folder; `thumbnail` may be null.
  TkvfOpenDlg(const std::filesystem::path& picture, std::vector<std::string> names, const QImage& thumbnail,
              QWidget* parent = nullptr);

  // The list as it stands (renames and deletions included) and the chosen entry.
  const std::vector<std::string>& Names() const { return names_; }
  int Selected() const;
  std::string SelectedName() const;

  void Select(int row);
  // Renames the selected file to the picture's name + `rest` + ".kvf"; false (with the message)
  // when that fails.
  bool Rename(const QString& rest);
  // Moves the selected file to the trash once the user agreed.
  bool DeleteSelected();
  QString ChangesText() const;
  QString DateText() const;
  QString FolderText() const;

  // Questions and messages; tests answer them.
  std::function<bool(const QString&)> askYesNo;
  std::function<void(const QString&)> inform;

  // The folder label's lines: broken before "/" or a blank so that no line is longer than
  // `width` characters, never within the first 20 characters of a line.
  static QString BreakFolder(const QString& folder, int width);

 private:
  void Fill(int current);
  void ShowSelected();

  std::filesystem::path folder_;
  std::string base_;  // the picture's name without extension
  std::vector<std::string> names_;
  QListWidget* list_ = nullptr;
  QLabel* changes_ = nullptr;
  QLabel* date_ = nullptr;
  QLabel* folderLabel_ = nullptr;
  QLineEdit* rest_ = nullptr;
};

}  // namespace kv::ui
