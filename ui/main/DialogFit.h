#pragma once
// Dialogs of the control column on small or scaled screens: their controls scroll instead of
// being cut off at the screen's edge.
class QDialog;
class QWidget;

namespace kv::ui {

// Gives `dialog` a scroll area filling it and returns the widget inside, which takes the
// dialog's layout.
QWidget* ScrollingBody(QDialog* dialog);
// Sizes the dialog to show its whole body, but never larger than the screen it is on (with room
// for a title bar); the body scrolls in what remains. Call it when the dialog is shown.
void FitToScreen(QDialog* dialog);

}  // namespace kv::ui
