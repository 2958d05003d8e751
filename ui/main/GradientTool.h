#pragma once
// The gradient tool "Verlauf hinzufügen": a preset (the active filters, a loupe brush preset or
// a filter preset) blended into the picture along a linear or radial gradient that the user
// draws and adjusts on the preview. Committing blends it into the full-resolution picture as a
// step of the change list, which keeps the preset.
#include <QEvent>
#include <QImage>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "base/Bitmap.h"
#include "engine/PictureInfo.h"
#include "filter/FilterList.h"
#include "filter/FilterSet.h"
#include "geometry/FormTools.h"

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;

namespace kv {
class TDocument;
}

namespace kv::ui {

// What the tool keeps from one use to the next; the window owns it.
struct GradientToolMemory {
  std::optional<TFormGradient::Geometry> Last;  // "Letzte Geometrie"
  int BlurRadius = -1;                          // full-resolution radius of the blur presets
};

class TGradientTool : public QWidget {
  Q_OBJECT
 public:
  struct Callbacks {
    std::function<void(const QImage&)> show;  // the blended preview with the gradient's marks
    std::function<void(Qt::CursorShape)> cursor;
    std::function<void()> committed;          // the gradient is part of the picture now
    std::function<void()> cancel;
    std::function<void()> renderShown;        // the document rendered the blend: show it
  };
  // `filterPresets` are the user's presets, offered after the built-in brush presets.
  TGradientTool(TDocument& document, const TFilterList& filterPresets, GradientToolMemory& memory, Callbacks callbacks,
                QWidget* parent = nullptr);

  void Mouse(QEvent::Type type, Qt::MouseButton button, QPoint point);
  // The document showed a new preview: the marks are drawn over it.
  void PreviewShown(const QImage& preview);
  // "Verlauf anwenden" (also Enter and a double click); false without a geometry.
  bool Commit();
  // The tool closes without change: the preview returns to the working copy.
  void RestorePreview();
  void ChoosePreset(int entry);
  void SetRadial(bool radial);
  void ResetGeometry();
  void LastGeometry();

  QComboBox* PresetBox() const { return presets_; }
  QSlider* Opacity() const { return opacity_; }
  bool HasGeometry() const { return state_ != 0; }
  const TFormGradient& Gradient() const { return gradient_; }
  QPushButton* ApplyButton() const { return apply_; }

 private:
  void BuildPanel();
  void RenderEffect();  // the preset on the preview
  void ShowBlend();     // the blend rendered by the document, then the marks
  void DrawMarks();
  TFilterSet PresetWithRadius(int fullRadius, int width) const;
  int FullRadius() const;

  TDocument& document_;
  const TFilterList& filterPresets_;
  GradientToolMemory& memory_;
  Callbacks callbacks_;
  Bitmap plain_, effect_;  // the unprocessed preview and the preset rendered on it
  TFilterSet preset_;
  int entry_ = -1;  // the chosen entry of the box; -1 none yet
  bool activeFilters_ = false;
  TFormGradient gradient_;
  int state_ = 0;  // 0 no geometry; 1 rotate; 2 midpoint; 3 start; 4 end; 5 centre
  bool pressed_ = false;
  bool hidden_ = false;  // "Verlauf Aus" held
  bool committed_ = false;
  TFormGradient::Pt previous_;
  QImage shown_;

  QComboBox* presets_ = nullptr;
  QWidget* blurRow_ = nullptr;
  QSlider* blur_ = nullptr;
  QLabel* blurValue_ = nullptr;
  QLabel* hint_ = nullptr;
  QRadioButton *linear_ = nullptr, *radial_ = nullptr;
  QPushButton *horizontal_ = nullptr, *vertical_ = nullptr;
  QSlider* opacity_ = nullptr;
  QLabel* opacityValue_ = nullptr;
  QPushButton* apply_ = nullptr;
};

}  // namespace kv::ui
