/*
 * Maps the main window's zoom keys to menu command names, and decides which typed characters,
 * arrow keys and save keys the window treats specially. CommandForKey walks the table in order and
 * compares Ctrl, Alt and Meta exactly while ignoring Shift. It checks the keypad flag against each
 * row's pad rule, and the first matching row wins.
 */
#include "ui/main/KeyTable.h"

#include <QLocale>

namespace kv::ui {

namespace {

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;

// Because modifiers are compared exactly, Ctrl+Plus reaches only the view.100 row, and the
// asterisk fits the view only when it comes from the keypad.
const KeyRow kKeys[] = {
    {Qt::Key_X, kNone, KeyPad::Any, "view.fit"},
    {Qt::Key_Asterisk, kNone, KeyPad::Keypad, "view.fit"},
    {Qt::Key_Plus, kNone, KeyPad::Any, "view.larger"},
    {Qt::Key_Minus, kNone, KeyPad::Any, "view.smaller"},
    {Qt::Key_Plus, kCtrl, KeyPad::Any, "view.100"},
};

}  // namespace

std::span<const KeyRow> ViewKeyRows() { return kKeys; }

const char* CommandForKey(const QKeyEvent& event) {
  // Masking drops Shift and the keypad flag, so Shift+Minus still matches view.smaller.
  const Qt::KeyboardModifiers mods = event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  const bool keypad = event.modifiers().testFlag(Qt::KeypadModifier);
  for (const KeyRow& row : kKeys) {
    if (row.key != event.key() || row.modifiers != mods) continue;
    // Rows marked Any match both keyboards; Keypad rows need the keypad flag and Main rows need it
    // absent.
    if (row.pad == KeyPad::Keypad && !keypad) continue;
    if (row.pad == KeyPad::Main && keypad) continue;
    return row.command;
  }
  return nullptr;
}

bool CharacterPasses(const QString& text, bool centimetres) {
  if (text.isEmpty()) return true;  // not a character (arrows, function keys)
  for (const QChar c : text) {
    if (c.isDigit() || c == u'%' || c == u'\'' || c == u',' || c == u'.' || c == u'\b') continue;
    // The first character of the default locale's separator passes too.
    if (c == QLocale().decimalPoint().front()) continue;
    if (centimetres && (c == u'c' || c == u'm')) continue;
    if (c.category() == QChar::Other_Control) continue;  // Enter, Tab, Esc are keys, not text
    return false;
  }
  return true;
}

bool ArrowMovesCropHandle(const QKeyEvent& event, int toolMode, bool cropEditFocused, bool pixelSpinEditShown) {
  switch (event.key()) {
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down: break;
    default: return false;
  }
  if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
  // The arrows are claimed only in tool modes 1, 2 and 4, and only while no crop edit has focus
  // and the pixel spin edit is hidden.
  const bool cropMode = toolMode == 1 || toolMode == 2 || toolMode == 4;
  return cropMode && !cropEditFocused && !pixelSpinEditShown;
}

bool IsSaveKey(const QKeyEvent& event) {
  // Ctrl must be down and Alt up, while Shift and Meta do not matter: Ctrl+Shift+S counts, and
  // Ctrl+Alt+S does not.
  if ((event.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) != Qt::ControlModifier) return false;
  switch (event.key()) {
    case Qt::Key_S: case Qt::Key_F5: case Qt::Key_F8: case Qt::Key_F9: return true;
    default: return false;
  }
}

}  // namespace kv::ui
