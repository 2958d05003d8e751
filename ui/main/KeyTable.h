#pragma once
// The keys and the mouse wheel of the main window as data. The window sees every key first:
// a row of the key table runs a menu command (the zoom keys, which some edits must not lose to
// a shortcut), a named rule handles what a plain command cannot (Esc, the Ctrl tap, typed
// characters, the save keys while saving).
#include <QKeyEvent>
#include <span>

namespace kv::ui {

enum class KeyPad { Any, Main, Keypad };

struct KeyRow {
  int key;
  Qt::KeyboardModifiers modifiers;  // Ctrl and Alt must match exactly; Shift is ignored
  KeyPad pad;
  const char* command;  // the menu command it runs
};

std::span<const KeyRow> ViewKeyRows();
// The command of the first row that matches, or nullptr.
const char* CommandForKey(const QKeyEvent& event);

// Typed characters in the window's number edits: digits, "%", "'", ",", ".", the locale's
// decimal separator and backspace pass; "c" and "m" only where centimetres may be typed.
bool CharacterPasses(const QString& text, bool centimetres);

// Object name of the crop tool's pixel spin edit: while it is shown, the arrows are its own.
inline constexpr const char* kPixelSpinEditName = "PixelSpinEdit";

// The arrows in the crop modes (tool modes 1, 2 and 4) move the selected handle of the crop
// quadrilateral by one pixel, unless one of the crop or perspective edits has the focus or the
// pixel spin edit is shown. Ctrl and Alt leave the arrows to the shortcuts.
bool ArrowMovesCropHandle(const QKeyEvent& event, int toolMode, bool cropEditFocused, bool pixelSpinEditShown);

// Ctrl+S, Ctrl+F5, Ctrl+F8, Ctrl+F9: the save keys that a running save answers with its notice.
bool IsSaveKey(const QKeyEvent& event);

}  // namespace kv::ui
