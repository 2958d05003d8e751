#include "ui/presets/AlignPresetCommands.h"

#include "base/IniFile.h"
#include "files/Settings.h"
#include "filter/FilterList.h"
#include "ui/presets/PresetCreateDialog.h"
#include "ui/presets/PresetListDialog.h"

namespace kv::ui {

TAlignPresetCommands::TAlignPresetCommands(QWidget* window, std::function<void()> writeSettings)
    : QObject(window), window_(window), writeSettings_(std::move(writeSettings)) {}

std::vector<std::string> TAlignPresetCommands::Names() const {
  std::vector<std::string> names;
  for (int i = 0; i < presets_.Count(); ++i) names.push_back(presets_.At(i).Params.Name);
  return names;
}

int TAlignPresetCommands::Create(const TEntzerrParameter& params, const TQuad& quad) {
  TPresetCreateDlg dialog(Names(), PresetCategories{}, false, window_);
  const bool ok = runCreateDialog ? runCreateDialog(dialog) : dialog.exec() == QDialog::Accepted;
  if (!ok || dialog.Name().empty()) return -1;
  // The dialog confirmed overwriting an existing name already.
  int index = presets_.IndexOf(dialog.Name());
  if (index < 0) {
    presets_.Add(std::make_unique<TFormAligning>());
    index = presets_.Count() - 1;
  }
  TFormAligning& preset = presets_.At(index);
  preset.Params = params;
  preset.Params.Name = dialog.Name();
  preset.Quad.Assign(params.PerspWithQuad ? quad : TQuad{});
  preset.Quad.Expand = true;
  if (presetsChanged) presetsChanged(index);
  if (writeSettings_) writeSettings_();
  return index;
}

bool TAlignPresetCommands::Manage() {
  if (presets_.Count() == 0) return false;
  // The list dialog edits filter sets: each stands for one alignment preset by its name, and
  // carries the preset's index in its mixer index so that the order comes back.
  TFilterList names;
  for (int i = 0; i < presets_.Count(); ++i) {
    TFilterSet set;
    set.Name = presets_.At(i).Params.Name;
    set.MixIndex = i;
    names.Add(set);
  }
  TPresetListDlg dialog(names, window_);
  dialog.setWindowTitle(QStringLiteral("Ausrichten-Presets verwalten"));
  dialog.SetFileButtonsVisible(false);
  const bool ok = runListDialog ? runListDialog(dialog) : dialog.exec() == QDialog::Accepted;
  if (!ok) return false;
  TFormAligningList result;
  const TFilterList& kept = dialog.Presets();
  for (int i = 0; i < kept.Count(); ++i) {
    const TFilterSet set = kept.getItem(i);
    if (set.MixIndex < 0 || set.MixIndex >= presets_.Count()) continue;
    auto copy = std::make_unique<TFormAligning>();
    copy->Assign(presets_.At(set.MixIndex));
    copy->Params.Name = set.Name;
    result.Add(std::move(copy));
  }
  presets_.Assign(result);
  if (presetsChanged) presetsChanged(presets_.Count() > 0 ? 0 : -1);
  if (writeSettings_) writeSettings_();
  return true;
}

void TAlignPresetCommands::Read(const IniFile& ini) {
  try {
    presets_.ReadFrom(ini);
  } catch (const std::exception&) {
    presets_.Clear();  // a damaged list is not offered; the settings' own check reports the file
  }
  if (presetsChanged) presetsChanged(presets_.Count() > 0 ? 0 : -1);
}

void TAlignPresetCommands::Write(IniFile& ini, TSettings& settings) const {
  presets_.WriteTo(ini);
  // [Settings] is written anew from the settings record, which keeps the count among the keys
  // it does not own: it must carry the new count.
  const std::string count = std::to_string(presets_.Count());
  for (IniLine& line : settings.ForeignSettings)
    if (line.key == "AlignPresetCount") {
      line.value = count;
      return;
    }
  settings.ForeignSettings.push_back(IniLine{"AlignPresetCount", count});
}

}  // namespace kv::ui
