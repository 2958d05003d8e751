#pragma once
// The crop tool, panel "Bild beschneiden": a rectangle drawn on the preview, held to a ratio or
// a fixed size, moved and resized by its edges; dragging a corner turns it into a free
// quadrilateral that is rectified as the perspective image of a rectangle, with the rectangle's
// shape from the estimated focal length, a given focal length or a given ratio. The tool works
// in pixels of the shown preview; committing scales the quad to full resolution and hands it to
// the window as a cut.
#include <QEvent>
#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "files/ExifReport.h"
#include "geometry/CropRatios.h"
#include "geometry/FormCutting.h"
#include "geometry/Quad.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace kv::ui {

// What the tool keeps from one use to the next; the window owns it.
struct CropToolMemory {
  int Entry = kCropRatioFree;
  int CustomWidth = 18, CustomHeight = 13;   // "benutzerdefiniert", each at least 1
  int FixedWidth = 1000, FixedHeight = 750;  // "feste Größe", each at least 20
  bool Lines = false;
  int LineKind = 1;  // " Drittel"
  int PerspectiveTab = 0;
  std::optional<TQuad> LastCut;  // the last committed quad, full resolution
};

inline constexpr const char* kFocalNotEstimated =
    "Die Brennweite konnte nicht sicher ermittelt werden. Versuche die Auswahl neu zu setzen oder wechsle zum "
    "Reiter \"Brennweite\" oder \"Verhältnis\".";
inline constexpr const char* kFixedSizeTooLarge =
    "Bei der eingestellten Größe würde die Auswahl über den Bildrand hinausragen.";

class TCropTool : public QWidget {
  Q_OBJECT
 public:
  struct Picture {
    QImage preview;   // the shown preview: its pixels are the tool's coordinates
    Bitmap original;  // the same unprocessed, where an alignment's empty margins show
    int fullWidth = 0, fullHeight = 0;
    TExifReport exif;
  };
  struct Callbacks {
    std::function<void(const QImage&)> show;  // the preview with the tool's marks
    std::function<void(Qt::CursorShape)> cursor;
    std::function<void(const QString&)> message;
    std::function<void()> beep;
    // The cut at full resolution; false when it could not be applied (the tool stays).
    std::function<bool(std::unique_ptr<TFormCutting>)> commit;
    std::function<void()> cancel;
    std::function<void(int toolMode)> mode;  // 1 drawing, 2 a selection exists
    std::function<void()> camerasChanged;    // "als Vorgabe für diese Kamera"
  };
  TCropTool(Picture picture, CropToolMemory& memory, CameraCropList& cameras, Callbacks callbacks,
            QWidget* parent = nullptr);

  // A mouse event on the picture (preview pixels); moves come without buttons.
  void Mouse(QEvent::Type type, Qt::MouseButton button, QPoint point);
  // The arrow keys move the selected corner (or the selection) by one pixel.
  void Key(int key);
  // The window rebuilt its preview (another size after a window resize): the selection follows.
  void PreviewChanged(const QImage& preview);
  // "Beschneiden" / "Entzerren und beschneiden", or with `expand` "Entzerren (nicht beschneiden)".
  bool Commit(bool expand = false);
  // "Zurück zum Rechteck"; "Letzter Beschnittrahmen".
  void BackToRectangle();
  void LastFrame();
  // The ratio entry (0..11) as the box sets it.
  void SetEntry(int entry);

  bool HasSelection() const { return has_; }
  const TQuad& Quad() const { return quad_; }  // preview pixels
  QComboBox* RatioBox() const { return ratio_; }
  QPushButton* CutButton() const { return cut_; }
  QTabWidget* PerspectiveTabs() const { return tabs_; }
  QLineEdit* RatioWidthEdit() const { return ratioWidth_; }
  QLineEdit* RatioHeightEdit() const { return ratioHeight_; }
  QString SizeText() const;
  // The rectified selection as the panel shows it (empty for a rectangle).
  QImage RectifiedPreview() const { return rectified_; }

 private:
  enum class Drag { None, New, Corner, Edge, Move };
  void BuildPanel();
  void BuildPerspective(QWidget* page);
  void ProposeInitial();
  void DrawNew(QPoint point);
  bool DragEdgeOfRectangle(int edge, int dx, int dy);
  void Hover(QPoint point);
  void SetSelection(const TQuad& quad);
  void SelectionChanged();
  void Redraw();
  void RefreshLabels();
  void RefreshRectified();
  void ReadPictureInfo();
  // The perspective settings of the tabs applied to a quad at full resolution.
  void ApplyPerspective(TQuad& quad) const;
  double Ratio() const;  // width : height of the entry, 0 without one
  int PreviewWidth() const { return base_.width(); }
  int PreviewHeight() const { return base_.height(); }
  double FullPerPreview() const;
  bool CoversPicture() const;
  void ShowFieldsOfEntry();

  Picture picture_;
  CropToolMemory& memory_;
  CameraCropList& cameras_;
  Callbacks callbacks_;
  QImage base_, darkened_, rectified_;
  TQuad quad_;
  bool has_ = false;
  Drag drag_ = Drag::None;
  bool pressed_ = false, started_ = false;
  int corner_ = 0, edge_ = -1, selected_ = 0;
  QPoint press_, last_;

  QComboBox* ratio_ = nullptr;
  QWidget* customFields_ = nullptr;
  QWidget* fixedFields_ = nullptr;
  QLineEdit *customWidth_ = nullptr, *customHeight_ = nullptr, *fixedWidth_ = nullptr, *fixedHeight_ = nullptr;
  QCheckBox* lines_ = nullptr;
  QComboBox* lineKind_ = nullptr;
  QLabel *sizeLabel_ = nullptr, *pictureLabel_ = nullptr, *marginsLabel_ = nullptr, *ratioLabel_ = nullptr,
         *cornersLabel_ = nullptr, *rectifiedLabel_ = nullptr, *estimateLabel_ = nullptr;
  QWidget* perspective_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QLineEdit *focal_ = nullptr, *cropFactor_ = nullptr, *correction_ = nullptr, *focal35_ = nullptr;
  QLineEdit *ratioWidth_ = nullptr, *ratioHeight_ = nullptr;
  QComboBox *camera_ = nullptr, *sensor_ = nullptr;
  QPushButton *cut_ = nullptr, *expand_ = nullptr, *rectangle_ = nullptr, *lastFrame_ = nullptr;
};

}  // namespace kv::ui
