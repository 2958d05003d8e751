#pragma once
// The clone stamp and the preset brush at work in the loupe: the mouse in the loupe's picture area
// paints through the tools' model into the full-resolution working picture, the options panel sits
// in the loupe's toolbar, the step bar moves through the stroke history, and the outline of the
// brush (and the clone's source marker) follows the mouse. The main window arms the tools through
// its pick modes and rebuilds its preview from the painted picture.
#include <QEvent>
#include <QObject>
#include <QPoint>
#include <QTimer>
#include <functional>

#include "controller/LoupeStrokes.h"

class QPainter;

namespace kv::ui {

class TLoupe;
class TLoupeToolOptions;

class TLoupeTools : public QObject {
  Q_OBJECT
 public:
  // `source` and `changes` are the document's working picture and change list; the loupe owns
  // this object (a child of it).
  TLoupeTools(TLoupe& loupe, Bitmap& source, TFormChangeList& changes);

  TLoupeStrokes& Model() { return model_; }
  TLoupeToolOptions& Options() { return *options_; }

  // --- Hooks set by the main window ---------------------------------------------------------------
  std::function<int()> pickMode;
  std::function<void(int mode)> setPickMode;
  std::function<const TFilterList&()> userPresets;
  std::function<void(const QString&)> inform;
  // The painted picture reaches the preview (the reduced picture is rebuilt from it).
  std::function<void()> rebuildPreview;

  // --- The main window's operations ---------------------------------------------------------------
  // A new picture: the clone's points and the history belong to the old one.
  void ResetAnchors(bool clearStrokes);
  void ClearStrokes(bool invalidate);
  // The working picture changed by other means: a history the change list no longer ends with is
  // forgotten.
  void CheckHistory();
  // The armed pick mode changed (the cursor of the picture area and the outlines follow).
  void PickModeChanged(int mode);
  // The painted picture goes to the preview now rather than after the pause.
  void FlushPreview();
  bool PreviewPending() const { return previewTimer_.isActive(); }

  // The mode that arms the clone stamp: its source is asked for first.
  int CloneMode() const;

  // The brush outline is drawn (a tool is armed, the mouse is over the picture area).
  bool OutlineShown() const;

 private:
  void Activated(int tool);
  void SwitchedOff();
  void Mouse(QEvent::Type type, Qt::MouseButton button, LoupePoint point, QPoint areaPoint);
  void Press(LoupePoint point);
  // After one or more stamps, a history step or a replay: the loupe shows the painted picture.
  void Painted();
  void StrokeEnded();
  void StepReleased();
  void UpdateStepBar();
  void PaintOutlines(QPainter& painter) const;
  int Mode() const { return pickMode ? pickMode() : 0; }

  TLoupe& loupe_;
  TLoupeStrokes model_;
  TLoupeToolOptions* options_ = nullptr;
  QTimer previewTimer_;
  QPoint cursor_;
  bool cursorInside_ = false;
  bool strokePainted_ = false;
};

}  // namespace kv::ui
