#pragma once
// The alignment panel "Bild ausrichten": rotation, the tilt of each edge, pincushion and barrel
// distortion in the modes "Normal", "Fischauge", "Panorama" and "Perspektivisch", the stretch in
// y and the wide-angle correction. While it is open the preview stays unchanged and shows a grid
// deformed by the same mapping (in the perspective mode the quad's mesh), so that the user lines
// it up with lines of the picture; committing warps the full-resolution picture once.
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "geometry/Alignment.h"
#include "geometry/FormAligning.h"
#include "geometry/Quad.h"

class QButtonGroup;
class QGridLayout;
class QPainter;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace kv::ui {

class TMouseTrackBar;

// What the panel keeps from one use to the next; the window owns it.
struct AlignToolMemory {
  AlignControls Controls;
  int Mesh = 70;  // "Rasterweite"
  bool WideLines = false;
  TQuad Quad;                // the perspective quad, preview pixels
  int PerspectiveTab = 0;
  // Set when a picture is loaded and after a commit: the next opening starts from neutral.
  bool ResetPending = true;
  const void* Picture = nullptr;  // the picture the state belongs to
  std::optional<TEntzerrParameter> Last;  // "letzte Einstellung"
  TQuad LastQuad;                         // its quad, preview pixels
};

inline constexpr const char* kAlignFrameNotice = "Bitte zum Ausrichten den Rahmen abschalten.";

class TAlignTool : public QWidget {
  Q_OBJECT
 public:
  struct Row;
  struct Picture {
    QImage preview;  // the shown preview; the grid is drawn over it
    int fullWidth = 0, fullHeight = 0;
  };
  struct Callbacks {
    std::function<void(const QImage&)> show;
    std::function<void(const QString&)> message;
    // The alignment at full resolution; false when it could not be applied (the panel stays).
    std::function<bool(std::unique_ptr<TFormAligning>)> commit;
    std::function<void()> cancel;
    std::function<void(int toolMode)> mode;  // 3, or 4 for "Perspektivisch"
    // The alignment presets: their names, "+ ..." (returns the stored index) and "...".
    std::function<std::vector<std::string>()> presetNames;
    std::function<const TFormAligning*(int index)> preset;
    std::function<int(const TEntzerrParameter&, const TQuad&)> createPreset;
    std::function<void()> managePresets;
  };
  // `record` is the engine's current alignment, which the controls make.
  TAlignTool(Picture picture, AlignToolMemory& memory, TEntzerrParameter& record, Callbacks callbacks,
             QWidget* parent = nullptr);

  void Mouse(QEvent::Type type, Qt::MouseButton button, QPoint point);
  void PreviewChanged(const QImage& preview);
  // "Bild ausrichten" (also a double click in the picture); false when refused.
  bool Commit();
  // "Gitter-Reset" and "letzte Einstellung".
  void ResetGrid();
  void RestoreLast();
  // Puts a record (and its quad, preview pixels) into the controls: presets, undo.
  void Restore(const TEntzerrParameter& record, const TQuad* quad);
  void FillPresets(int selected);

  // For tests: the slider of a control by its name ("AusrichtenTrackBar", ...).
  TMouseTrackBar* Slider(const char* name) const;
  void SetMode(int mode);
  const AlignControls& Controls() const { return memory_.Controls; }
  QComboBox* PresetBox() const { return presets_; }
  QPushButton* CommitButton() const { return commit_; }
  // How many grid segments the last drawing showed (the grid follows the controls).
  int GridSegments() const { return gridSegments_; }
  QImage Shown() const { return shown_; }
  // Where the tool reads whether Shift is held; tests put their own state here.
  std::function<Qt::KeyboardModifiers()> keyboardModifiers = [] { return QGuiApplication::keyboardModifiers(); };

  // The full-resolution alignment the controls describe now (the quad scaled from the preview).
  std::unique_ptr<TFormAligning> MakeAlignment(bool* refused) const;

 private:
  void BuildPanel();
  void AddSlider(QGridLayout* grid, const Row& row);
  void FromControls();  // the change handler: controls -> record, labels, grid
  void ControlsToWidgets();
  void ShowModeControls();
  void Redraw();
  void DrawGrid(QPainter& painter);
  void DrawQuadMesh(QPainter& painter);
  void Rotate(QPoint point);
  void RightDrag(QPoint point);

  Picture picture_;
  AlignToolMemory& memory_;
  TEntzerrParameter& record_;
  Callbacks callbacks_;
  QImage base_, shown_;
  std::map<std::string, TMouseTrackBar*> sliders_;
  // Caption, slider and value of each row, shown and hidden together.
  std::map<std::string, std::vector<QWidget*>> rowWidgets_;
  QButtonGroup* modes_ = nullptr;
  QButtonGroup* wideButtons_ = nullptr;
  QToolButton* wideFirst_ = nullptr;
  QCheckBox *autoCut_ = nullptr, *wideLines_ = nullptr;
  QComboBox* presets_ = nullptr;
  QWidget* perspective_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QLineEdit *focal35_ = nullptr, *ratioWidth_ = nullptr, *ratioHeight_ = nullptr;
  QPushButton *commit_ = nullptr, *last_ = nullptr;
  bool updating_ = false;
  int gridSegments_ = 0;
  // Mouse state
  Qt::MouseButton button_ = Qt::NoButton;
  double angle_ = 0;
  QPoint lastPoint_;
  int corner_ = 0;
  // A right drag with Shift acts in one direction only, the one that led by more than 5 pixels.
  enum class DragLock { Undecided, Horizontal, Vertical };
  QPoint pressPoint_;
  DragLock dragLock_ = DragLock::Undecided;
  static DragLock LeadingDirection(QPoint moved);
};

}  // namespace kv::ui
