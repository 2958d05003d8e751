// The page "Spektrum": spectral selection by hue, width and shift, with its interactive strip.
#include <QCheckBox>
#include <QGridLayout>
#include <QMouseEvent>
#include <QSpinBox>
#include <QToolButton>
#include <cmath>

#include "engine/Displays.h"
#include "ui/main/ControlColumn.h"
#include "ui/main/StripBox.h"

namespace kv::ui {

namespace {

// The drag on the spectrum strip, in strip pixels; u is the strip width / 160.
struct SpectrumDrag {
  // Sets lastX to the x last applied. widthDrag means the press hit a width handle. leftHalf means
  // it was left of the centre at 80·u, and top means it was in pixel rows 1..9.
  int lastX = 0, startY = 0;
  bool widthDrag = false, leftHalf = false, top = false;
  int pendingOdd = 0;
};

}  // namespace

QWidget* TControlColumn::BuildSpectrumPage() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  grid->setColumnStretch(1, 1);
  // The strip repaints from the current parameters with the engine's painter on each update()
  // call.
  spectrumStrip_ = new TStripBox([this](QImage& image) {
    const TProcessParams& p = document_.Params();
    PaintSpectrumStrip(image, p.SpInvert, p.SpWidth, p.SpTrans, p.SpHue);
  });
  spectrumStrip_->setObjectName(QStringLiteral("SpektrumPaintBox"));
  spectrumStrip_->setToolTip(QStringLiteral(
      "oben ziehen: Farbton; unten ziehen: Verschiebung; an den Rändern des Bereichs oder mit der rechten Maustaste: Breite"));
  grid->addWidget(spectrumStrip_, 0, 0, 1, 4);
  binding_->Add(grid, "spHueEdit");
  grid->addWidget(Pipette(QStringLiteral("P"), QStringLiteral("Farbton aus dem Bild."), pmHue), grid->rowCount() - 1, 3);
  // Wrapping lets the hue step from 359 to 0 and back.
  binding_->Spin("spHueEdit")->setWrapping(true);
  binding_->Add(grid, "spWidthEdit");
  grid->addWidget(HoldButton(QStringLiteral("Spektrum aus, solange gedrückt"), 6), grid->rowCount() - 1, 3);
  binding_->Add(grid, "spTransEdit");
  binding_->Add(grid, "spSaettigungTrackBar");
  binding_->Add(grid, "spHelligkeitTrackBar");
  AddCheck(grid, QStringLiteral("Bereich invertieren"), QString(), &TProcessParams::SpInvert,
           [this] { spectrumStrip_->update(); });
  auto* region = HoldButton(QStringLiteral("zeigt den betroffenen Bereich, solange gedrückt"), 7);
  region->setText(QStringLiteral("Bereich"));
  grid->addWidget(region, grid->rowCount(), 0);
  // Any change of hue, width or shift repaints the strip at once; the picture itself is rendered
  // on release.
  for (const char* name : {"spHueEdit", "spWidthEdit", "spTransEdit"})
    binding_->OnChange(name, [this] { spectrumStrip_->update(); });
  AddRefresh([this] { spectrumStrip_->update(); });

  // Shared by the press and move callbacks, which are copied into separate std::function members.
  auto drag = std::make_shared<SpectrumDrag>();
  spectrumStrip_->onPress = [this, drag](QMouseEvent* e) {
    const double u = spectrumStrip_->width() / 160.0;
    const int x = static_cast<int>(e->position().x()), y = static_cast<int>(e->position().y());
    // half is the band's half-width in pixels. For a strip 160 pixels wide, u = 1, and a width of
    // 40 gives half = 10. The handles are then x in [90, 101) and (59, 70), in the upper half
    // only.
    const int half = static_cast<int>(std::lrint(document_.Params().SpWidth * u / 4));
    drag->lastX = x;
    drag->startY = y;
    drag->top = y >= 1 && y <= 9;
    drag->leftHalf = x < 80 * u;
    drag->pendingOdd = 0;
    drag->widthDrag = y < spectrumStrip_->height() / 2 &&
                      ((x >= 80 * u + half && x < 91 * u + half) || (x > 69 * u - half && x < 80 * u - half));
  };
  spectrumStrip_->onMove = [this, drag](QMouseEvent* e) {
    const double u = spectrumStrip_->width() / 160.0;
    const int x = static_cast<int>(e->position().x());
    const int dx = x - drag->lastX;
    if (dx == 0) return;
    const TProcessParams& p = document_.Params();
    // The right button always changes the width. Each pixel is 4/u width units, and on the left
    // half the sign is reversed so that dragging outward widens the band: with u = 1, dx = 2 on
    // the left gives -8.
    if (e->buttons() & Qt::RightButton || (e->buttons() & Qt::LeftButton && drag->widthDrag)) {
      const int step = static_cast<int>(std::lrint(dx * 4 / u));
      binding_->Spin("spWidthEdit")->setValue(p.SpWidth + (drag->leftHalf ? -step : step));
      drag->lastX = x;
    } else if (e->buttons() & Qt::LeftButton) {
      if (drag->top) {
        int hue = static_cast<int>(std::lrint(p.SpHue)) - static_cast<int>(std::lrint(dx * 2 / u));
        // The double modulo maps negative values into 0..359: hue 5 with dx 5 and u 1 gives -5,
        // which becomes 355.
        hue = ((hue % 360) + 360) % 360;
        binding_->Spin("spHueEdit")->setValue(hue);
        drag->lastX = x;
      } else {
        // lastX is not updated here, so an odd step counts toward the next move.
        if (dx % 2 != 0) return;  // the shift moves by even distances only
        const int shift = p.SpTrans - static_cast<int>(std::lrint(dx * 2 / u));
        // A shift outside ±180 is dropped, but lastX still advances, so that part of the drag is
        // lost.
        if (shift >= -180 && shift <= 180) binding_->Spin("spTransEdit")->setValue(shift);
        drag->lastX = x;
      }
    }
  };
  // Moves change only the spins and the strip; the full render runs once, when the mouse is
  // released.
  spectrumStrip_->onRelease = [this](QMouseEvent*) { Render(); };
  grid->setRowStretch(grid->rowCount(), 1);
  return page;
}

}  // namespace kv::ui
