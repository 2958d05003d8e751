#pragma once
// The help files beside the program: "readme.rtf", shown in a window of its own, and
// "Handbuch.pdf", opened with the desktop's viewer.
#include <QTextBrowser>
#include <filesystem>
#include <string>

namespace kv::ui {

// The program's folder first (a build tree, a portable copy), then the installed data folder
// ../share/kelvano beside it. Empty when neither holds the file.
std::filesystem::path FindHelpFile(const std::string& name);

class ReadmeWindow : public QTextBrowser {
  Q_OBJECT
 public:
  // Reads `file` now; a file that cannot be read shows a German line saying so.
  ReadmeWindow(const std::filesystem::path& file, QWidget* parent);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
};

}  // namespace kv::ui
