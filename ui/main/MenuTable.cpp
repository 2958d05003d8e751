/*
 * Turns the static menu and row tables into a Qt menu bar, with each command's QAction kept under
 * its id. Build must run first: it creates every menu, places submenus through "@" rows and leaves
 * each action disabled. Bind attaches handlers later; each triggered action looks its handler up
 * by id at the moment it fires. Refresh then enables each menu by its rule, and each action by its
 * handler, its availability flag, its own rule and the rules of every enclosing menu. Trigger runs
 * an action only if the last Refresh left it enabled.
 */
#include "ui/main/MenuTable.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>
#include <stdexcept>

namespace kv::ui {

bool Always(const MenuState&) { return true; }
bool WithPicture(const MenuState& s) { return s.PictureLoaded; }
// A pasted or scanned picture counts as loaded but has no file, so file-bound rows stay off for
// it.
bool WithFile(const MenuState& s) { return s.PictureLoaded && s.HasFile; }
bool SaveWithFile(const MenuState& s) { return WithFile(s) && !s.SaveRunning; }
bool SaveAnyPicture(const MenuState& s) { return s.PictureLoaded && !s.SaveRunning; }
// A picture without a file is saved through the dialog and then stays; one with a file steps on.
bool SaveAndNext(const MenuState& s) { return SaveAnyPicture(s) && (!s.HasFile || s.CanGoForward); }
// Unlike SaveAndNext, this rule does not look at CanGoBack, so the row stays enabled at the first
// picture too.
bool SaveAndPrevious(const MenuState& s) { return SaveAnyPicture(s); }
bool WithBack(const MenuState& s) { return s.PictureLoaded && s.CanGoBack; }
bool WithForward(const MenuState& s) { return s.PictureLoaded && s.CanGoForward; }
bool WithChanges(const MenuState& s) { return s.PictureLoaded && s.ChangesNotEmpty; }
bool WithLastSavedChanges(const MenuState& s) { return s.PictureLoaded && s.LastSavedChanges; }
bool ClipboardHasBitmap(const MenuState& s) { return s.ClipboardPicture; }
bool ClipboardAndPicture(const MenuState& s) { return s.ClipboardPicture && s.PictureLoaded; }
bool InFilterMode(const MenuState& s) { return s.FilterMode; }

namespace {

// The menu bar, left to right. Datei, Bild, Filter, Ansicht and the position menu serve filter
// mode only; a tool mode disables them.
constexpr MenuDef kMenus[] = {
    {"file", "&Datei   ", InFilterMode},
    {"file/recent", "Letzte Bilder", Always},
    {"file/belonging", "Zugehörige Filter-Datei öffnen", WithFile},
    {"image", "  &Bild   ", InFilterMode},
    {"filter", "&Filter  ", InFilterMode},
    {"view", " &Ansicht ", InFilterMode},
    {"options", "&Optionen", Always},
    {"help", " ? ", Always},
    {"position", ".../...", InFilterMode},
};

// Commands whose handlers other parts of the window supply are declared here all the same: the
// row stays disabled until its handler is bound.
constexpr MenuRow kRows[] = {
    // --- Datei
    {"file", "file.open", "Öffnen...", "Ctrl+O"},
    {"file", "@file/recent"},
    {"file", "@file/belonging"},
    {"file/recent", "recent.1", "1", ""},
    {"file/recent", "recent.2", "2", ""},
    {"file/recent", "recent.3", "3", ""},
    {"file/recent", "recent.4", "4", ""},
    {"file/recent", "recent.5", "5", ""},
    {"file/recent", "recent.6", "6", ""},
    {"file/recent", "recent.7", "7", ""},
    {"file/recent", "recent.8", "8", ""},
    {"file/belonging", "filterfile.chooser", "Öffnen-Dialog ...", "", WithFile},
    {"file", nullptr},
    {"file", "file.save", "Speichern", "Ctrl+S", SaveWithFile},
    {"file", "file.saveAs", "Speichern unter ...", "", SaveAnyPicture},
    {"file", "file.saveWeb", "Fürs Web speichern ...", "Ctrl+W", SaveAnyPicture},
    {"file", "file.saveWebMax", "Fürs Web speichern (max. Dateigröße) ...", "", SaveAnyPicture},
    {"file", "file.saveNext", "Speichern / nächste Datei", "Ctrl+F9", SaveAndNext},
    {"file", "file.savePrevious", "Speichern / vorige Datei", "Ctrl+F8", SaveAndPrevious},
    {"file", "file.saveExternal", "Speichern / Extern öffnen ", "Ctrl+F5", SaveAnyPicture},
    {"file", "file.batchSettings", "Einstellungen speichern für Stapel-Verarbeitung", "Alt+S", WithFile},
    {"file", "batch.dialog", "Stapel-Bearbeitung ...", "Alt+T"},
    {"file", nullptr},
    {"file", "file.openExternal", "Original extern öffnen", "F5", WithFile},
    {"file", "file.rename", "Original umbenennen / verschieben ...", "Ctrl+U", WithFile},
    {"file", "file.trash", "Original in Papierkorb verschieben", "Del", WithFile},
    {"file", "file.properties", "Eigenschaften ...", "", WithFile},
    {"file", nullptr},
    {"file", "print.dialog", "Drucken ...", "Ctrl+P", WithPicture},
    {"file", nullptr},
    {"file", "file.quit", "Beenden", "Alt+X"},

    // --- Bild
    {"image", "image.copy", "Kopieren", "Ctrl+C", WithPicture},
    {"image", "image.paste", "Einfügen als neues Bild", "Ctrl+V", ClipboardHasBitmap},
    {"image", "image.pasteKeepMetadata", "Einfügen, aber Metadaten erhalten", "Ctrl+Ins", ClipboardAndPicture},
    {"image", "scanner.scanAndPaste", "Scannen und einfügen ...", ""},
    {"image", nullptr},
    {"image", "tool.crop", "Beschneiden ...", "Ctrl+B", WithPicture},
    {"image", "tool.cropLast", "Beschneiden mit letzter Einstellung", "F4", WithPicture},
    {"image", "tool.align", "Ausrichten ...", "Ctrl+A", WithPicture},
    {"image", "tool.alignLast", "Ausrichten mit letzter Einstellung", "F3", WithPicture},
    {"image", "tool.resize", "Bildgröße ...", "Ctrl+G", WithPicture},
    {"image", "tool.resizeLast", "Bildgröße", "F2", WithPicture},
    {"image", "tool.gradient", "Verlauf hinzufügen ...", "Ctrl+Q", WithPicture},
    {"image", nullptr},
    {"image", "geometry.rotateRight", "90° rechts drehen", "", WithPicture},
    {"image", "geometry.rotateLeft", "90° links drehen", "", WithPicture},
    {"image", "geometry.mirrorHorizontal", "Horizontal spiegeln", "", WithPicture},
    {"image", "geometry.mirrorVertical", "Vertikal spiegeln", "", WithPicture},
    {"image", nullptr},
    {"image", "changes.undo", "Bildformat oder Werkzeug: Schritt zurück", "", WithChanges},
    {"image", "changes.reset", "Bildformat und Werkzeug:  Zurücksetzen", "", WithChanges},
    {"image", "changes.original", "Zurück zum Original", "", WithPicture},
    {"image", "changes.applyLastSaved", "Letzte gespeicherte Bildformatierung anwenden", "", WithLastSavedChanges},
    {"image", "presets.secondPass", "Filter anwenden für zweiten Bearbeitungsdurchgang", "", WithPicture},

    // --- Filter
    {"filter", "filter.reset", "Reset", "Ctrl+R"},
    {"filter", "filter.lastSaved", "wie letztes (gespeichertes) Bild", "Ctrl+L"},
    {"filter", "filter.lastActive", "zuletzt aktive Filter-Einstellung", "Ctrl+Z"},
    {"filter", "filterfile.load", "Filter-Datei laden ...", "", WithPicture},
    {"filter", "filterfile.save", "Filter-Datei speichern ...", "", WithPicture},
    {"filter", nullptr},
    {"filter", "presets.new", "Preset neu ...", "Ctrl+N"},
    {"filter", "presets.manage", "Presets verwalten ..."},

    // --- Ansicht (the zoom keys live in the key table: they are ignored in some edits)
    {"view", "view.fit", "anpassen", "", WithPicture, false, "X"},
    {"view", "view.larger", "größer", "", WithPicture, false, "+"},
    {"view", "view.smaller", "kleiner", "", WithPicture, false, "-"},
    {"view", "view.100", "100%", "", WithPicture, false, "Ctrl++"},
    {"view", "view.71", "71%", "", WithPicture},
    {"view", "view.50", "50%", "", WithPicture},
    {"view", "view.35", "35%", "", WithPicture},
    {"view", "view.25", "25%", "", WithPicture},
    {"view", "view.18", "18%", "", WithPicture},
    {"view", "view.12", "12,5%", "", WithPicture},
    {"view", nullptr},
    {"view", "view.fullscreen", "Vollbild", "F11"},
    {"view", "view.grayBorder", "mit grauem Rand", "", Always, true},
    {"view", "view.background", "Hintergrund-Helligkeit ...", ""},
    {"view", nullptr},
    {"view", "loupe.toggle", "Lupe", "F12", WithPicture},
    {"view", "loupe.maximize", "Lupe maximieren", "Shift+F12", WithPicture},
    {"view", nullptr},
    {"view", "list.show", "Bilderliste anzeigen", "Ctrl+Alt+B", WithFile},
    {"view", "list.refresh", "Bilderliste aktualisieren", "", WithFile},

    // --- Optionen
    {"options", "options.saveParams", "Speichern / Öffnen ...", ""},
    {"options", "options.externalProgram", "Externes Programm: ...", ""},
    {"options", "loupe.settings", "Bildschirmlupe Einstellungen ...", ""},
    // Shows or hides the gradation panel; the caption carries the current gradation pair.
    {"options", "options.gradation", "Gradationsanpassung", "", Always, true},
    {"options", nullptr},
    {"options", "options.oneInstance", "Nur eine Programm-Instanz zulassen", "", Always, true},
    {"options", "options.iniAppData", "ini-Datei bei den  Anwendungsdaten ablegen (Standard)", "", Always, true},
    {"options", "options.iniProgramFolder", "ini-Datei im Programmordner ablegen (für portable Version)", "", Always, true},

    // --- ?
    {"help", "help.readme", "readme", ""},
    {"help", "help.manual", "Handbuch.pdf", "F1"},
    {"help", "help.about", "Über ...", ""},

    // --- Position ".../...": stepping through the folder, then the folder commands
    {"position", "nav.previous", "Vorige Datei", "F8", WithPicture},
    {"position", "nav.next", "Nächste Datei", "F9", WithPicture},
    {"position", "nav.back10", "10 Bilder zurück", "Alt+F8", WithBack},
    {"position", "nav.forward10", "10 Bilder vor", "Alt+F9", WithForward},
    {"position", "nav.first", "Erstes Bild", "", WithBack},
    {"position", "nav.last", "Letztes Bild", "", WithForward},
    {"position", nullptr},
    {"position", "folder.source", "Quelle:  ...", ""},
    {"position", "folder.target", "Ziel:  ...", ""},
    {"position", "folder.web", "fürs Web:  ...", ""},
    {"position", nullptr},
    {"position", "folder.openSource", "Quellverzeichnis öffnen", ""},
    {"position", "folder.openTarget", "Zielverzeichnis öffnen", ""},
    {"position", "folder.openWeb", "Ziel (fürs Web) öffnen", ""},

    // --- On the menu bar itself: the arrows step with one click
    {"", "nav.barPrevious", "   << ", "", WithBack},
    {"", "nav.barNext", " >>   ", "", WithForward},
};

// Splits on ", " and parses each part as portable text; an empty string gives an empty list, so
// setShortcuts leaves such a row without shortcuts.
QList<QKeySequence> Sequences(const char* portable) {
  QList<QKeySequence> keys;
  for (const QString& part : QString::fromUtf8(portable).split(QStringLiteral(", "), Qt::SkipEmptyParts))
    keys << QKeySequence::fromString(part, QKeySequence::PortableText);
  return keys;
}

}  // namespace

std::span<const MenuDef> MainMenus() { return kMenus; }
std::span<const MenuRow> MainMenuRows() { return kRows; }

// Each sequence is turned into the platform's native text, and the results are joined with ", "
// again.
QString ShownKeys(const char* portable) {
  QStringList shown;
  for (const QKeySequence& k : Sequences(portable)) shown << k.toString(QKeySequence::NativeText);
  return shown.join(QStringLiteral(", "));
}

void TMenuCommands::Build(QMenuBar* bar, QWidget* owner, std::span<const MenuDef> menus, std::span<const MenuRow> rows) {
  for (const MenuDef& def : menus) {
    // A std::string copy gives rfind and substr; for "file/recent" the slash sits at 4 and the
    // parent id is "file".
    const std::string id = def.id;
    const auto slash = id.rfind('/');
    QMenu* menu = nullptr;
    if (slash == std::string::npos) {
      menu = bar->addMenu(QString::fromUtf8(def.title));
    } else {
      // A submenu goes where a row of its parent places it ("@" + its id).
      if (!Menu(std::string_view(id).substr(0, slash))) throw std::logic_error("menu without parent: " + id);
      // A submenu is not put on the bar here; owner holds it until an "@" row inserts it.
      menu = new QMenu(QString::fromUtf8(def.title), owner);
    }
    menu->setObjectName(QString::fromStdString(id));
    // Only a pointer into the span is kept, so the table must outlive this object; Refresh reads
    // the rule through it.
    menus_[id] = MenuEntry{&def, menu};
  }
  for (const MenuRow& row : rows) {
    // An empty menu id puts the row directly on the bar, as with the two arrow commands; a
    // non-empty id that is not built throws.
    QMenu* menu = *row.menu ? Menu(row.menu) : nullptr;
    if (*row.menu && !menu) throw std::logic_error(std::string("row in unknown menu: ") + row.menu);
    if (!row.command) {
      // A separator row with an empty menu id is dropped, since there is no menu to hold it.
      if (menu) menu->addSeparator();
      continue;
    }
    if (row.command[0] == '@') {
      // row.command + 1 skips the '@'; all menus exist by now, because the first loop has
      // finished.
      QMenu* submenu = Menu(row.command + 1);
      if (!submenu || !menu) throw std::logic_error(std::string("no submenu ") + row.command);
      menu->addMenu(submenu);
      continue;
    }
    QString text = QString::fromUtf8(row.text);
    auto* action = new QAction(text, owner);
    action->setObjectName(QString::fromUtf8(row.command));
    action->setShortcuts(Sequences(row.keys));
    // Keys that the key table handles are shown, not bound: a bound shortcut would fire in the
    // edits where the table ignores them.
    if (*row.shownKeys) action->setText(text + QLatin1Char('\t') + ShownKeys(row.shownKeys));
    action->setCheckable(row.checkable);
    // Every action starts disabled; only Refresh can enable it.
    action->setEnabled(false);
    owner->addAction(action);  // shortcuts work while the menu bar is hidden (full screen)
    if (menu) menu->addAction(action);
    else bar->addAction(action);
    Entry& entry = commands_[row.command];
    entry.row = &row;
    entry.action = action;
    // The lambda captures the id, not a handler, so a later Bind takes effect without
    // reconnecting, and an unbound command does nothing when fired.
    QObject::connect(action, &QAction::triggered, action, [this, id = std::string(row.command)] {
      const auto it = commands_.find(id);
      if (it != commands_.end() && it->second.handler) it->second.handler();
    });
  }
}

// A second Bind replaces the earlier handler. Binding does not enable the action; that waits for
// the next Refresh.
void TMenuCommands::Bind(std::string_view command, std::function<void()> handler) {
  const auto it = commands_.find(command);
  if (it == commands_.end()) throw std::logic_error("no menu row for command " + std::string(command));
  it->second.handler = std::move(handler);
}

bool TMenuCommands::IsBound(std::string_view command) const {
  const auto it = commands_.find(command);
  return it != commands_.end() && static_cast<bool>(it->second.handler);
}

// An unknown id is ignored here, unlike in Bind. Setting true enables nothing at once; false
// disables at once, without waiting for Refresh.
void TMenuCommands::SetAvailable(std::string_view command, bool available) {
  const auto it = commands_.find(command);
  if (it == commands_.end()) return;
  it->second.available = available;
  if (!available) it->second.action->setEnabled(false);
}

// Example: recent.1 needs a handler, availability and Always, then "file/recent" (Always), then
// "file" (InFilterMode), so in a tool mode it ends up disabled.
void TMenuCommands::Refresh(const MenuState& state) {
  for (auto& [id, m] : menus_) m.menu->menuAction()->setEnabled(m.def->enable(state));
  for (auto& [id, entry] : commands_) {
    bool enabled = entry.handler && entry.available && entry.row->enable(state);
    // An item of a disabled menu is disabled too, so that its shortcut does nothing either.
    for (std::string menu = entry.row->menu; enabled && !menu.empty();) {
      const auto m = menus_.find(menu);
      // A menu id with no definition leaves the result as it was, and the walk goes on to the
      // parent.
      if (m != menus_.end()) enabled = m->second.def->enable(state);
      const auto slash = menu.rfind('/');
      // Cutting at the last slash climbs one level; "file" has no slash, so the walk ends after
      // it.
      menu = slash == std::string::npos ? std::string() : menu.substr(0, slash);
    }
    entry.action->setEnabled(enabled);
  }
}

QAction* TMenuCommands::Action(std::string_view command) const {
  const auto it = commands_.find(command);
  return it == commands_.end() ? nullptr : it->second.action;
}

QMenu* TMenuCommands::Menu(std::string_view id) const {
  const auto it = menus_.find(id);
  return it == menus_.end() ? nullptr : it->second.menu;
}

QAction* TMenuCommands::MenuAction(std::string_view id) const {
  QMenu* menu = Menu(id);
  return menu ? menu->menuAction() : nullptr;
}

// isEnabled reflects the last Refresh or SetAvailable, so a command whose rule has changed since
// then still follows the older state.
bool TMenuCommands::Trigger(std::string_view command) {
  QAction* action = Action(command);
  if (!action || !action->isEnabled()) return false;
  action->trigger();
  return true;
}

}  // namespace kv::ui
