#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "files/Settings.h"
#include "presets/Presets.h"

class QAction;
class QLabel;
class QMenu;
class QSlider;
class QWidget;

namespace kv {
class TDocument;
}

namespace kv::ui {

class TPresetCreateDlg;
class TPresetListDlg;

// The stored filter settings of the Filter menu: the presets (create, apply with the preset
// strength slider, manage, their menu items with Ctrl+1 ... Ctrl+0), "wie letztes (gespeichertes)
// Bild" and "zuletzt aktive Filter-Einstellung". The window hands over its menu, document and
// settings; every call into the document's filter sets goes through this one class.
class TPresetCommands : public QObject {
  Q_OBJECT
 public:
  TPresetCommands(QWidget* window, TDocument& document, TSettings& settings,
                  std::function<void()> writeSettingsWithPresets);

  // Adds the commands to the Filter menu (after the items already there) and keeps the preset
  // items at its end.
  void AddToMenu(QMenu* filterMenu);
  // Keeps the preset items at the end of a Filter menu whose fixed commands come from elsewhere.
  void AttachPresetList(QMenu* filterMenu);
  // The preset strength panel ("Stärke"), shown only while a preset is applied.
  QWidget* StrengthPanel() const { return strengthPanel_; }
  QSlider* StrengthSlider() const { return strength_; }

  void RebuildPresetMenu();
  void CreatePreset();
  void ApplyPreset(int index);
  void ManagePresets();
  void ApplyLastSaved();
  void ApplyLastActive();
  // "Filter-Datei laden ..." and "Filter-Datei speichern ...".
  void LoadFilterFile();
  void SaveFilterFile();
  // "Filter anwenden für zweiten Bearbeitungsdurchgang" (Shift: `invert`).
  void ApplyForSecondPass(bool invert);
  // The preset strength slider moved (position 0..40, 20 = 100 %).
  void SetStrength(int position);
  // After the filter state changed: the strength panel follows it.
  void FilterStateShown();

  const std::vector<QAction*>& PresetActions() const { return presetActions_; }

  // Tests configure the dialogs before they are shown (answer questions, set names).
  std::function<bool(TPresetCreateDlg&)> runCreateDialog;
  std::function<bool(TPresetListDlg&)> runListDialog;
  std::function<QString(const QString& title, const QString& proposed)> chooseFilterFile;
  std::function<bool(const QString&)> askYesNo;

 private:
  QWidget* window_;
  TDocument& document_;
  TSettings& settings_;
  std::function<void()> writeSettings_;
  QMenu* menu_ = nullptr;
  QAction* presetSeparator_ = nullptr;
  std::vector<QAction*> presetActions_;
  QWidget* strengthPanel_ = nullptr;
  QSlider* strength_ = nullptr;
  QLabel* strengthLabel_ = nullptr;
};

}  // namespace kv::ui
