#pragma once
// The alignment presets: "Ausrichten-Preset erzeugen" stores the current alignment under a name,
// "Ausrichten-Presets verwalten" reorders, renames and deletes them, with the same two dialogs as
// the filter presets. The list lives in the settings file beside the filter presets.
#include <QObject>
#include <functional>
#include <string>
#include <vector>

#include "geometry/FormAligning.h"

class QWidget;

namespace kv {
class IniFile;
struct TSettings;
}  // namespace kv

namespace kv::ui {

class TPresetCreateDlg;
class TPresetListDlg;

class TAlignPresetCommands : public QObject {
  Q_OBJECT
 public:
  TAlignPresetCommands(QWidget* window, std::function<void()> writeSettings);

  const TFormAligningList& Presets() const { return presets_; }
  std::vector<std::string> Names() const;

  // "+ ...": the creation dialog without categories; OK stores `params` (and `quad` when the
  // alignment works with the quad) under the entered name, a new entry or an overwritten one.
  // Returns the index of the stored entry, -1 when nothing was stored.
  int Create(const TEntzerrParameter& params, const TQuad& quad);
  // "...": the list dialog on copies; OK replaces the list. False when nothing changed.
  bool Manage();

  // The settings file: read once after the settings, written before every settings write.
  void Read(const IniFile& ini);
  void Write(IniFile& ini, TSettings& settings) const;

  // Tests drive the dialogs.
  std::function<bool(TPresetCreateDlg&)> runCreateDialog;
  std::function<bool(TPresetListDlg&)> runListDialog;
  // The box of the alignment panel refills itself from here.
  std::function<void(int selected)> presetsChanged;

 private:
  QWidget* window_;
  std::function<void()> writeSettings_;
  TFormAligningList presets_;
};

}  // namespace kv::ui
