#pragma once
// The menus of the main window as data: which menus exist, which items they hold, their texts,
// shortcuts and the rule that enables them. The window only binds handlers to command ids; a
// row whose command has no handler yet stays disabled, so a menu never offers an item that does
// nothing.
#include <QKeySequence>
#include <QString>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace kv::ui {

// What the enabling rules look at; the window fills it before the menus are refreshed.
struct MenuState {
  bool PictureLoaded = false;
  bool HasFile = false;        // the picture has an original file (not pasted or scanned)
  bool FilterMode = true;      // ToolMode 0
  bool CanGoBack = false, CanGoForward = false;
  bool SaveRunning = false;
  bool ChangesNotEmpty = false;     // the current change list holds changes
  bool LastSavedChanges = false;    // a change list of the last saved picture exists
  bool ClipboardPicture = false;
  bool LoupeVisible = false;
};

using EnableRule = bool (*)(const MenuState&);

// The rules, named after what they ask for.
bool Always(const MenuState&);
bool WithPicture(const MenuState&);
bool WithFile(const MenuState&);
bool SaveWithFile(const MenuState&);       // a file and no save running
bool SaveAnyPicture(const MenuState&);     // a picture and no save running
bool SaveAndNext(const MenuState&);
bool SaveAndPrevious(const MenuState&);
bool WithBack(const MenuState&);
bool WithForward(const MenuState&);
bool WithChanges(const MenuState&);
bool WithLastSavedChanges(const MenuState&);
bool ClipboardHasBitmap(const MenuState&);
bool ClipboardAndPicture(const MenuState&);
bool InFilterMode(const MenuState&);

struct MenuDef {
  const char* id;     // "file", "file/recent", ...: a slash makes a submenu of the part before it
  const char* title;
  EnableRule enable;  // the whole menu; its items follow it
  bool rightAligned = false;
};

struct MenuRow {
  const char* menu;     // id of the menu that holds the row
  const char* command;  // command id; nullptr for a separator, "@" + menu id places a submenu
  const char* text = "";
  const char* keys = "";       // shortcuts in portable form, several separated by ", "
  EnableRule enable = Always;
  bool checkable = false;
  const char* shownKeys = "";  // keys handled by the key table, only shown beside the text
};

std::span<const MenuDef> MainMenus();
std::span<const MenuRow> MainMenuRows();

// Builds the menus from the tables and keeps the command ids' actions.
class TMenuCommands {
 public:
  // Creates the menus on `bar` (actions owned by `owner`, so that their shortcuts work while
  // the menu bar is hidden in full screen).
  void Build(QMenuBar* bar, QWidget* owner, std::span<const MenuDef> menus, std::span<const MenuRow> rows);
  // Gives a command its handler. An id that no row declares is a programming error (throws).
  void Bind(std::string_view command, std::function<void()> handler);
  bool IsBound(std::string_view command) const;
  // A row that exists only while it has something to show (the recent pictures): false keeps
  // it disabled whatever its rule says.
  void SetAvailable(std::string_view command, bool available);
  // Enables each menu and row by its rule; rows without a handler stay disabled.
  void Refresh(const MenuState& state);
  QAction* Action(std::string_view command) const;
  QMenu* Menu(std::string_view id) const;
  QAction* MenuAction(std::string_view id) const;  // the menu's own entry in its parent
  // Runs a command as its menu item would (only when enabled); false when it did not run.
  bool Trigger(std::string_view command);

 private:
  struct Entry {
    const MenuRow* row = nullptr;
    QAction* action = nullptr;
    std::function<void()> handler;
    bool available = true;
  };
  struct MenuEntry {
    const MenuDef* def = nullptr;
    QMenu* menu = nullptr;
  };
  std::map<std::string, Entry, std::less<>> commands_;
  std::map<std::string, MenuEntry, std::less<>> menus_;
};

// Shortcut text as the user sees it in the window's language ("Strg+O").
QString ShownKeys(const char* portable);

}  // namespace kv::ui
