#pragma once
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QToolButton>
#include <functional>
#include <memory>
#include <vector>

#include "controller/Document.h"
#include "files/Settings.h"

namespace kv::ui {

class PreviewView;
class PrintPreviewDialog;
class TMouseTrackBar;
class TControlColumn;

// The editor's main window: the picture view, the control column with the sliders of the first
// page, the menus for opening, saving and stepping through the folder, and the status bar.
class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  // `settingsFile` may be null (tests): nothing is read or written then.
  explicit MainWindow(TSettingsFile* settingsFile = nullptr, QWidget* parent = nullptr);
  ~MainWindow() override;

  TDocument& Document() { return *document_; }
  bool OpenPath(const QString& path);
  TControlColumn& Controls() { return *controls_; }
  // For tests: the slider bound to a parameter by its caption or its name.
  TMouseTrackBar* Slider(const QString& caption) const;
  QString FilterText() const;
  QString StatusText(int panel) const;

  // Message boxes are shown unless a test answers them: the last text shown is kept.
  std::function<bool(const QString&)> answerQuestion;
  QString lastMessage;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildMenus();
  QWidget* BuildControls();
  void ReadParametersIntoControls();
  void ShowPreview(const Bitmap& bitmap);
  void ShowHistogram();
  void Message(const QString& text, bool error);
  void OpenDialog();
  void SaveAsDialog();
  void SaveWebDialog(bool maxSize);
  void UpdateRecentMenu();
  // "Drucken ...": the print dialog for the current picture; the settings are written afterwards.
  void PrintDialog();
  void ReadSettings();
  void WriteSettings();

  TSettingsFile* settingsFile_;
  TSettings settings_;
  std::unique_ptr<TDocument> document_;
  PreviewView* view_ = nullptr;
  QLineEdit* filterEdit_ = nullptr;
  QLabel* histogram_ = nullptr;
  QLabel* status_[3] = {nullptr, nullptr, nullptr};
  TControlColumn* controls_ = nullptr;
  QMenu* recentMenu_ = nullptr;
  bool closeAllowed_ = false;
  PrintPreviewDialog* printDialog_ = nullptr;  // lives for the whole run
};

}  // namespace kv::ui
