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
class TPresetCommands;

// The editor's main window: the picture view, the control column with the sliders of the first
// page, the menus for opening, saving and stepping through the folder, and the status bar.
class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  // `settingsFile` may be null (tests): nothing is read or written then.
  explicit MainWindow(TSettingsFile* settingsFile = nullptr, QWidget* parent = nullptr);
  ~MainWindow() override;

  TDocument& Document() { return *document_; }
  TPresetCommands& Presets() { return *presets_; }
  TSettings& Settings() { return settings_; }
  bool OpenPath(const QString& path);
  // For tests: the slider bound to a parameter by its caption.
  TMouseTrackBar* Slider(const QString& caption) const;
  QString FilterText() const;
  QString StatusText(int panel) const;

  // Message boxes are shown unless a test answers them: the last text shown is kept.
  std::function<bool(const QString&)> answerQuestion;
  QString lastMessage;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  struct Binding;
  void BuildMenus();
  QWidget* BuildControls();
  void AddSlider(QLayout* layout, Binding binding);
  QCheckBox* AddCheckBox(QLayout* layout, const QString& text, const QString& hint,
                         std::function<void(TProcessParams&, bool)> write);
  void ReadParametersIntoControls();
  void ResetBinding(Binding* b);
  void ShowPreview(const Bitmap& bitmap);
  void Message(const QString& text, bool error);
  void OpenDialog();
  void SaveAsDialog();
  void SaveWebDialog(bool maxSize);
  void UpdateRecentMenu();
  // "Drucken ...": the print dialog for the current picture; the settings are written afterwards.
  void PrintDialog();
  void ReadSettings();
  // With presets the write is deliberate: it replaces even a file that was damaged at reading.
  void WriteSettings(bool withPresets = false);

  TSettingsFile* settingsFile_;
  TSettings settings_;
  std::unique_ptr<TDocument> document_;
  PreviewView* view_ = nullptr;
  QLineEdit* filterEdit_ = nullptr;
  QLabel* histogram_ = nullptr;
  QLabel* status_[3] = {nullptr, nullptr, nullptr};
  QCheckBox* ycbcr_ = nullptr;
  QCheckBox* tonecontrol_ = nullptr;
  QCheckBox* balanced_ = nullptr;
  QToolButton* blackSeparate_ = nullptr;
  QMenu* recentMenu_ = nullptr;
  TPresetCommands* presets_ = nullptr;
  std::vector<std::unique_ptr<Binding>> bindings_;
  bool closeAllowed_ = false;
  PrintPreviewDialog* printDialog_ = nullptr;  // lives for the whole run
};

}  // namespace kv::ui
