#pragma once
// The loupe: a floating panel over the picture view that shows a part of the full-resolution
// working picture, processed as the saved picture is, at 100 % to 500 %. It is moved with the
// left button, its content panned with the right one, compared with the unprocessed picture
// while the left button is held, maximized over the view and closed with the middle button. Its
// toolbar holds the step bar and the buttons of the painting tools, whose options panel sits in
// the slot beside them.
#include <QEvent>
#include <QFrame>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <functional>

#include "base/Bitmap.h"
#include "controller/LoupeRender.h"

class QLabel;
class QPainter;
class QToolButton;

namespace kv::ui {

class TMouseTrackBar;
class LoupeImage;

// Pick modes of the painting tools (the pipettes are 1 to 16).
enum LoupePickMode { pmClone = 17, pmCloneSource = 18, pmBrush = 19 };
inline bool IsPaintingPickMode(int mode) { return mode >= pmClone && mode <= pmBrush; }

class TLoupe : public QFrame {
  Q_OBJECT
 public:
  static constexpr int kToolbarHeight = 26;

  // `parent` is the picture view's panel, over which the loupe floats. It starts hidden.
  explicit TLoupe(QWidget* parent);

  // The full-resolution working picture; not owned. The loupe reads it, the tools paint into it.
  void SetSource(Bitmap* source) { source_ = source; }
  Bitmap* Source() const { return source_; }

  // --- The main window's operations -------------------------------------------------------------
  // Hides the loupe; the size applies at the next opening.
  void SetViewSize(int width, int height);
  int ViewWidth() const { return viewWidth_; }
  int ViewHeight() const { return viewHeight_; }
  // Opens at the full-resolution point (x, y) with the panel centred on `panelPoint` (view panel
  // coordinates); the render follows with UpdateFromEngine.
  void OpenAt(int x, int y, QPoint panelPoint);
  void PlaceSource(int cx, int cy, bool maximized);
  void PlacePanel(QPoint panelPoint);
  // +1, -1 or 0 (back to 1); only while visible. True when the zoom changed.
  bool ChangeZoom(int step);
  int Zoom() const { return zoom_; }
  // Each picture load: zoom 1, the place forgotten, the cached stages dropped.
  void NewPicture();
  bool PositionUnknown() const { return positionUnknown_; }
  void SetPositionKnown() { positionUnknown_ = false; }
  // Takes the parameters of the preview engine as the save scales them and renders; with `hold`
  // the given parameters are shown but not kept. Shows a hidden loupe.
  void UpdateFromEngine(const TProcess& engine, bool hold, double grainScale, double scale,
                        const OpticalCentre& fullCentre);
  void Render(bool waitCursor);
  void CloseLoupe();
  bool IsMaximized() const;
  void SetMaximized(bool on);
  void StashView();
  void RestoreView();
  void SwapView();
  void ShowUnprocessed();

  // --- For the painting tools -------------------------------------------------------------------
  // The part of the picture shown (full-resolution pixels) and the size of the shown bitmap.
  const Rect& SourceRect() const { return sourceRect_; }
  Rect ViewRect() const { return Rect{0, 0, view_.Width(), view_.Height()}; }
  // A point of the picture area (logical widget coordinates) as a full-resolution point.
  LoupePoint ToPicture(QPoint areaPoint) const;
  // The view position (logical) of the full-resolution pixel under `areaPoint`: where outlines go.
  QPoint SnappedAreaPoint(QPoint areaPoint) const;
  // The picture was painted: what was cached from it is dropped. Call `refresh` afterwards.
  void SourceChanged();
  TLoupeRender& Renderer() { return render_; }
  QWidget* PictureArea() const;
  QWidget* ToolOptionsSlot() const { return optionsSlot_; }
  TMouseTrackBar* StepBar() const { return stepBar_; }
  QToolButton* ToolsOffButton() const { return toolsOff_; }
  QToolButton* CloneButton() const { return cloneButton_; }
  QToolButton* BrushButton() const { return brushButton_; }
  QLabel* CursorLabel() const { return cursorLabel_; }
  // The step panel is green while the stroke history holds strokes.
  void SetStrokesPresent(bool present);
  // Tools: shows the options slot and the cursor label in place of the tool buttons, and back.
  void ActivateTool(int tool);
  void ToolsOff();
  bool StrokesChanged = false;

  // The shown view and its stash, for tests and the live read-out.
  const Bitmap& View() const { return view_; }
  const Bitmap& Stash() const { return stash_; }
  int RenderCount() const { return renderCount_; }

  // --- Hooks set by the main window and the tools -----------------------------------------------
  std::function<int()> pickMode;                       // the armed pick mode (0 none)
  std::function<void(LoupePoint)> pipetteClick;        // a left click in pick modes 1 to 16
  // Mouse events in pick modes 17 to 19 (and the mouse leaving the picture area): the one place
  // where the painting tools take over.
  std::function<void(QEvent::Type, Qt::MouseButton, LoupePoint, QPoint areaPoint, Qt::KeyboardModifiers)> toolMouse;
  std::function<void()> released;                       // the left button came up after a compare
  std::function<void()> closed;                         // after CloseLoupe hid the loupe
  std::function<void(bool)> maximizedChanged;
  std::function<void()> zoomChanged;
  // Renders again with the main window's current parameters (after a stroke, a history step).
  std::function<void()> refresh;
  std::function<void(const Bitmap::Rgb*)> readout;      // the view's colour under the cursor, or none
  // The tools' own parts of these operations.
  std::function<void(int tool)> toolActivated;
  std::function<void()> toolsSwitchedOff;
  // Draws over the shown view (the tools' outlines), in picture area coordinates.
  std::function<void(QPainter&)> paintOverlay;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class LoupeImage;
  void AreaMouse(QMouseEvent* event);
  void BarMouse(QMouseEvent* event);
  void AreaDoubleClick(QMouseEvent* event);
  void ShowView();
  void Layout();
  qreal Ratio() const;
  bool ToolMode() const;

  Bitmap* source_ = nullptr;
  TLoupeRender render_;
  int viewWidth_ = 570, viewHeight_ = 350;
  int zoom_ = 1;
  Rect sourceRect_;
  Bitmap view_, stash_;
  int renderCount_ = 0;
  bool maximized_ = false;
  bool positionUnknown_ = true;
  QRect normalGeometry_;
  QPoint dragOrigin_;
  Qt::MouseButton dragButton_ = Qt::NoButton;
  bool strokeActive_ = false;

  QWidget* toolbar_ = nullptr;
  QWidget* stepPanel_ = nullptr;
  QWidget* toolPanel_ = nullptr;
  QWidget* optionsSlot_ = nullptr;
  TMouseTrackBar* stepBar_ = nullptr;
  QToolButton* toolsOff_ = nullptr;
  QToolButton* cloneButton_ = nullptr;
  QToolButton* brushButton_ = nullptr;
  QToolButton* textButton_ = nullptr;
  QLabel* cursorLabel_ = nullptr;
  LoupeImage* image_ = nullptr;
};

}  // namespace kv::ui
