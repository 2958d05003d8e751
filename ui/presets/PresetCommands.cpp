/*
 * Connects the Filter menu's stored-settings commands to the document. Each menu action calls a
 * method here, which captures or applies a filter set on the document, sets its filter state and
 * refreshes the preview. FilterStateShown then makes the strength panel follow that state. The
 * preset menu items are rebuilt from the settings' preset list after each successful create or
 * manage, and each such change is followed by the write callback. The strength slider re-applies
 * only while the document is in the preset state, and it uses the set that ApplyPreset remembered.
 * When a test hook is set, it replaces the matching modal dialog or question.
 */
#include "ui/presets/PresetCommands.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <filesystem>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QSlider>

#include "controller/Document.h"
#include "ui/presets/PresetCreateDialog.h"
#include "ui/presets/PresetListDialog.h"

namespace kv::ui {

namespace {
// Slider positions run 0..40 in steps of 5 %, so 20 is 100 % and 40 is 200 %.
constexpr int kFullStrength = 20;  // slider position of 100 %
}

TPresetCommands::TPresetCommands(QWidget* window, TDocument& document, TSettings& settings,
                                 std::function<void()> writeSettingsWithPresets)
    : QObject(window), window_(window), document_(document), settings_(settings),
      writeSettings_(std::move(writeSettingsWithPresets)) {
  strengthPanel_ = new QWidget(window);
  auto* row = new QHBoxLayout(strengthPanel_);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(new QLabel(QStringLiteral("Stärke")));
  strength_ = new QSlider(Qt::Horizontal);
  strength_->setObjectName(QStringLiteral("FilterStaerkeTrackBar"));
  strength_->setRange(0, 40);
  strength_->setValue(kFullStrength);
  row->addWidget(strength_, 1);
  strengthLabel_ = new QLabel(QStringLiteral("100%"));
  strengthLabel_->setMinimumWidth(44);
  row->addWidget(strengthLabel_);
  // The panel starts hidden; FilterStateShown shows it once the document reaches the preset state.
  strengthPanel_->setVisible(false);
  // Moving the slider only re-applies the set and marks the parameters changed; the release tells
  // the document that the drag is over, which is when SetStrength expects the render to happen.
  connect(strength_, &QSlider::valueChanged, this, [this](int pos) { SetStrength(pos); });
  connect(strength_, &QSlider::sliderReleased, this, [this] { document_.ControlReleased(); });
}

void TPresetCommands::AddToMenu(QMenu* menu) {
  // AddToMenu and AttachPresetList both remember the menu, and the separator added last marks
  // where the preset items begin, because RebuildPresetMenu appends them at the menu's end.
  menu_ = menu;
  menu->addAction(QStringLiteral("wie letztes (gespeichertes) Bild"), QKeySequence(Qt::CTRL | Qt::Key_L), this,
                  [this] { ApplyLastSaved(); });
  menu->addAction(QStringLiteral("zuletzt aktive Filter-Einstellung"), QKeySequence(Qt::CTRL | Qt::Key_Z), this,
                  [this] { ApplyLastActive(); });
  menu->addAction(QStringLiteral("Filter-Datei laden ..."), this, [this] { LoadFilterFile(); });
  menu->addAction(QStringLiteral("Filter-Datei speichern ..."), this, [this] { SaveFilterFile(); });
  menu->addSeparator();
  menu->addAction(QStringLiteral("Preset neu ..."), QKeySequence(Qt::CTRL | Qt::Key_N), this, [this] { CreatePreset(); });
  menu->addAction(QStringLiteral("Presets verwalten ..."), this, [this] { ManagePresets(); });
  // Shift held while choosing it bakes the negative.
  menu->addAction(QStringLiteral("Filter anwenden für zweiten Bearbeitungsdurchgang"), this, [this] {
    // The modifiers are queried when the action fires, because the triggered action itself carries
    // no key state.
    ApplyForSecondPass(QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier));
  });
  presetSeparator_ = menu->addSeparator();
  RebuildPresetMenu();
}

void TPresetCommands::AttachPresetList(QMenu* menu) {
  menu_ = menu;
  presetSeparator_ = menu->addSeparator();
  RebuildPresetMenu();
}

// Only the actions in presetActions_ are removed, so the fixed commands and the separator stay;
// deleteLater hands the deletion to the event loop instead of destroying the action inside the
// current call.
void TPresetCommands::RebuildPresetMenu() {
  if (!menu_) return;
  for (QAction* a : presetActions_) {
    menu_->removeAction(a);
    a->deleteLater();
  }
  presetActions_.clear();
  for (const PresetMenuItem& item : PresetMenuItems(settings_.Presets)) {
    QAction* action = menu_->addAction(QString::fromStdString(item.Caption));
    // The tag is the index that ApplyPreset checks against the preset list; copying it into the
    // lambda ties each action to one index until the next rebuild.
    action->setData(item.Tag);
    if (!item.Shortcut.empty()) action->setShortcut(QKeySequence(QString::fromStdString(item.Shortcut)));
    const int tag = item.Tag;
    connect(action, &QAction::triggered, this, [this, tag] { ApplyPreset(tag); });
    presetActions_.push_back(action);
  }
  // An empty preset list hides the separator, so the menu does not end in a bare line.
  presetSeparator_->setVisible(!presetActions_.empty());
}

void TPresetCommands::CreatePreset() {
  std::vector<std::string> names;
  for (int i = 0; i < settings_.Presets.Count(); ++i) names.push_back(settings_.Presets.getItem(i).Name);
  // The snapshot is taken once: together with the standard settings it seeds the dialog's initial
  // categories, and it is also the set that gets stored.
  const TFilterSet captured = document_.CaptureFilterSet();
  TPresetCreateDlg dialog(names, InitialCategories(captured, settings_.Standard), true, window_);
  const bool ok = runCreateDialog ? runCreateDialog(dialog) : dialog.exec() == QDialog::Accepted;
  if (!ok) return;
  // The dialog asked about overwriting already.
  const CreateOutcome outcome = kv::CreatePreset(settings_.Presets, captured, dialog.Name(), dialog.Categories(), true);
  // A refused creation leaves the list unchanged, so neither the menu nor the settings file is
  // touched.
  if (outcome == CreateOutcome::Refused) return;
  RebuildPresetMenu();
  if (writeSettings_) writeSettings_();
}

void TPresetCommands::ApplyPreset(int index) {
  if (index < 0 || index >= settings_.Presets.Count()) return;
  // The settings in force before the preset become the last active set, so "zuletzt aktive
  // Filter-Einstellung" can return to them.
  document_.LastActiveSet = document_.CaptureFilterSet();
  document_.ApplyFilterSet(settings_.Presets.getItem(index), false, 1.0f);
  // PresetSet keeps what AppliedPreset derives from the preset and the standard settings; the
  // slider later re-applies this set at other strengths.
  document_.PresetSet = AppliedPreset(settings_.Presets, index, settings_.Standard);
  document_.PresetStrength = 1.0f;
  {
    // The blocker keeps the reset from reaching SetStrength, which would otherwise apply the set a
    // second time.
    const QSignalBlocker block(strength_);
    strength_->setValue(kFullStrength);
    strengthLabel_->setText(QStringLiteral("100%"));
  }
  document_.FilterState = fsPreset;
  document_.PreviewDirty = true;
  document_.UpdatePreview(true);
  document_.ShowFilterState();
  FilterStateShown();
}

void TPresetCommands::SetStrength(int position) {
  // Example: position 13 shows "65%" and gives strength 13 / 20 = 0.65. The label follows the
  // slider in every state, but only the preset state re-applies the set.
  strengthLabel_->setText(QString::number(position * 5) + QStringLiteral("%"));
  if (document_.FilterState != fsPreset) return;
  const float strength = static_cast<float>(position) / kFullStrength;
  document_.PresetStrength = strength;
  document_.ApplyFilterSet(document_.PresetSet, false, strength);
  document_.FilterState = fsPreset;
  document_.ParameterChanged();  // rendered when the slider is released
}

void TPresetCommands::FilterStateShown() { strengthPanel_->setVisible(document_.FilterState == fsPreset); }

void TPresetCommands::ManagePresets() {
  TPresetListDlg dialog(settings_.Presets, window_);
  const bool ok = runListDialog ? runListDialog(dialog) : dialog.exec() == QDialog::Accepted;
  if (!ok) return;
  // Only OK assigns the dialog's list back to the settings; Cancel leaves the settings, the menu
  // and the file as they were.
  settings_.Presets = dialog.Presets();
  RebuildPresetMenu();
  if (writeSettings_) writeSettings_();
}

namespace {
const QString kFilterFileFilter = QStringLiteral("Kelvano-Filter (*.KVF *.kvf)");
}

void TPresetCommands::LoadFilterFile() {
  if (!document_.PictureLoaded) return;
  const QString title = QStringLiteral("Filtereinstellungen öffnen");
  // The open dialog starts in the folder of the current picture.
  const QString start = QString::fromStdString(document_.CurrentFile().parent_path().string());
  const QString file = chooseFilterFile ? chooseFilterFile(title, start)
                                        : QFileDialog::getOpenFileName(window_, title, start, kFilterFileFilter);
  if (file.isEmpty()) return;
  document_.OpenFilterFile(file.toStdString());
  FilterStateShown();
}

void TPresetCommands::SaveFilterFile() {
  // A picture with a file name is required, because the proposed name is derived from it:
  // /a/b/img.jpg with no target folder proposes /a/b/img.kvf.
  if (!document_.PictureLoaded || document_.CurrentFile().empty()) return;
  const QString title = QStringLiteral("Filtereinstellungen speichern");
  const std::filesystem::path folder =
      document_.TargetFolder.empty() ? document_.CurrentFile().parent_path() : document_.TargetFolder;
  const QString proposed = QString::fromStdString((folder / document_.CurrentFile().stem()).string() + ".kvf");
  // The file dialog's own overwrite prompt is switched off because a suffix may be added
  // afterwards; the question below checks the final name.
  QString file = chooseFilterFile ? chooseFilterFile(title, proposed)
                                  : QFileDialog::getSaveFileName(window_, title, proposed, kFilterFileFilter, nullptr,
                                                                 QFileDialog::DontConfirmOverwrite);
  if (file.isEmpty()) return;
  // A name typed without an extension gets ".kvf", so "set" becomes "set.kvf" before the existence
  // check runs.
  if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".kvf");
  const QFileInfo info(file);
  if (info.exists()) {
    const QString question = QStringLiteral("Vorhandene Filter-Datei (") + info.fileName() +
                             QStringLiteral(") im Verzeichnis ") + info.absolutePath() + QStringLiteral(" überschreiben ?");
    const bool yes = askYesNo ? askYesNo(question)
                              : QMessageBox::warning(window_, QStringLiteral("Kelvano"), question,
                                                     QMessageBox::Yes | QMessageBox::Cancel) == QMessageBox::Yes;
    if (!yes) return;
  }
  document_.SaveFilterFile(file.toStdString());
}

void TPresetCommands::ApplyForSecondPass(bool invert) {
  // When the document reports that nothing was applied, the panel is left as it is.
  if (!document_.ApplyForSecondPass(invert)) return;
  FilterStateShown();
}

void TPresetCommands::ApplyLastSaved() {
  if (!document_.PictureLoaded) return;
  // Unlike ApplyPreset, this path does not update LastActiveSet; TakeLastSaved chooses from the
  // current, last saved and last active sets.
  const TFilterSet apply = TakeLastSaved(document_.CaptureFilterSet(), document_.LastSavedSet, document_.LastActiveSet);
  document_.ApplyFilterSet(apply, true, 1.0f);
  document_.FilterState = fsLastSaved;
  document_.PreviewDirty = true;
  document_.UpdatePreview(true);
  document_.ShowFilterState();
  FilterStateShown();
}

void TPresetCommands::ApplyLastActive() {
  if (!document_.PictureLoaded) return;
  document_.ShowFilterState();
  const bool neutral = document_.FilterState == fsNeutral;
  // TakeLastActive works on a copy of the last active set and may change it through `next`;
  // document_.LastActiveSet itself is left untouched until after the preview has been updated.
  TFilterSet next = document_.LastActiveSet;
  const TFilterSet apply = TakeLastActive(document_.CaptureFilterSet(), neutral, next);
  document_.ApplyFilterSet(apply, true, 1.0f);
  document_.FilterState = fsLastActive;
  document_.PreviewDirty = true;
  document_.UpdatePreview(true);
  document_.ShowFilterState();
  // The captured settings become the last active set only now, so that the state shown is the
  // one just applied; the next call toggles back.
  document_.LastActiveSet = next;
  FilterStateShown();
}

}  // namespace kv::ui
