#pragma once
// The change-list commands name what they act on: "Schritt zurück" the step it takes back,
// "Zurücksetzen" every change it removes.
#include <QString>

#include "geometry/FormAligning.h"
#include "geometry/FormChangeList.h"

namespace kv::ui {

inline constexpr const char* kUndoCommandText = "Bildformat oder Werkzeug: Schritt zurück";
inline constexpr const char* kResetCommandText = "Bildformat und Werkzeug:  Zurücksetzen";

// The base text, followed by the changes in parentheses when the list holds any.
QString UndoCommandText(const TFormChangeList& list);
QString ResetCommandText(const TFormChangeList& list);

}  // namespace kv::ui
