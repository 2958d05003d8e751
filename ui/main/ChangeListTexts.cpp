#include "ui/main/ChangeListTexts.h"

namespace kv::ui {

namespace {

// A long list would make the menu as wide as the screen.
constexpr int kLongestDescription = 60;

QString WithDescription(const char* base, const std::string& description) {
  QString text = QString::fromUtf8(base);
  if (description.empty()) return text;
  QString shown = QString::fromStdString(description);
  if (shown.size() > kLongestDescription) shown = shown.left(kLongestDescription - 4) + QStringLiteral(" ...");
  return text + QStringLiteral("  (") + shown + QLatin1Char(')');
}

}  // namespace

QString UndoCommandText(const TFormChangeList& list) {
  if (list.Empty()) return QString::fromUtf8(kUndoCommandText);
  // The step is what the undo removes: a run of clones or strokes counts as one.
  TFormChangeList rest;
  rest.Assign(list);
  rest.UndoStep();
  TFormChangeList step;
  for (int i = rest.Count(); i < list.Count(); ++i) step.Add(list.At(i).Clone());
  return WithDescription(kUndoCommandText, step.Describe(true));
}

QString ResetCommandText(const TFormChangeList& list) { return WithDescription(kResetCommandText, list.Describe(true)); }

}  // namespace kv::ui
