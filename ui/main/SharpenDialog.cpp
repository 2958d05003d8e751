/*
 * Shows a tool window with the sharpening, smoothing and chromatic-aberration controls of a
 * TControlColumn, plus two square previews of a piece of the full-resolution picture at 100 % and
 * 400 %. The sliders are created through the column's binding and act on the document's
 * parameters, which this dialog also reads and writes directly through the column's document_ and
 * standard_. Releasing any detail slider, showing the dialog or moving the crop centre runs
 * RefreshCrop, which processes the piece with a copy of the preview process and redraws both
 * views. Clicks on the 100 % view either pick a value for the column's active pick mode or move
 * the crop centre.
 */
#include "ui/main/SharpenDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <atomic>

#include "engine/FullResolution.h"
#include "ui/main/ControlColumn.h"
#include "ui/main/DialogFit.h"
#include "ui/main/MouseTrackBar.h"

namespace kv::ui {

namespace {

// Side length in pixels of both square preview views.
constexpr int kViewSize = 160;

// Wraps the bitmap's BGR rows with their stride and deep-copies them, so the image no longer
// refers to the bitmap's memory.
QImage ToImage(const Bitmap& b) {
  return QImage(b.Data(), b.Width(), b.Height(), static_cast<qsizetype>(b.Stride()), QImage::Format_BGR888).copy();
}

}  // namespace

TSharpenDialog::TSharpenDialog(TControlColumn& column, QWidget* parent) : QDialog(parent, Qt::Tool), column_(column) {
  setWindowTitle(QStringLiteral("Schärfen / Glätten / CA"));
  setObjectName(QStringLiteral("TSchaerfenDlg"));
  TControlBinding& b = column.Binding();
  auto* layout = new QVBoxLayout(ScrollingBody(this));
  auto* views = new QHBoxLayout;
  crop100_ = new QLabel;
  crop400_ = new QLabel;
  for (QLabel* view : {crop100_, crop400_}) {
    view->setFixedSize(kViewSize, kViewSize);
    view->setFrameShape(QFrame::Box);
    view->setAlignment(Qt::AlignCenter);
    // Mouse presses on the views are handled in eventFilter.
    view->installEventFilter(this);
  }
  crop100_->setToolTip(QStringLiteral("100 %; Klick: diese Stelle zeigen"));
  crop400_->setToolTip(QStringLiteral("400 %"));
  views->addWidget(crop100_);
  views->addWidget(crop400_);
  layout->addLayout(views);

  auto* sharpen = new QGroupBox(QStringLiteral("Schärfen"));
  auto* sg = new QGridLayout(sharpen);
  sg->setColumnStretch(1, 1);
  // A click on "Unscharfmaske" brings radius and threshold back to the stored values.
  sg->addWidget(column.ClickableCaption(QStringLiteral("Unscharfmaske"),
                                        [this] {
                                          TControlBinding& binding = column_.Binding();
                                          binding.Set("SchaerfeRadiusTrackBar", column_.standard_.SharpRadius);
                                          binding.Set("SchaerfeSchwelleTrackBar", column_.standard_.SharpThreshold);
                                          RefreshCrop();
                                        }),
                0, 0, 1, 3);
  for (const char* name : {"SchaerfeTrackBar", "SchaerfeRadiusTrackBar", "SchaerfeSchwelleTrackBar"}) b.Add(sg, name);
  auto* store = new QPushButton(QStringLiteral("als Vorgabe"));
  store->setToolTip(QStringLiteral("Speichert die aktuellen Werte von Radius und Schwelle als Vorgabewerte."));
  sg->addWidget(store, sg->rowCount(), 0, 1, 2);
  connect(store, &QPushButton::clicked, this, [this] {
    // Stores the document's current radius and threshold as the column's standard values, which
    // the "Unscharfmaske" caption restores.
    column_.standard_.SharpRadius = column_.document_.Params().SharpRadius;
    column_.standard_.SharpThreshold = column_.document_.Params().SharpThreshold;
  });
  layout->addWidget(sharpen);

  auto* smooth = new QGroupBox(QStringLiteral("Glätten"));
  auto* mg = new QGridLayout(smooth);
  mg->setColumnStretch(1, 1);
  b.Add(mg, "GlaettenTrackBar");
  emphasisOn_ = new QCheckBox(QStringLiteral("Tonwert betonen"));
  emphasisOn_->setToolTip(QStringLiteral("die Glättung der Tonwertübergänge um einen Tonwert herum betonen"));
  mg->addWidget(emphasisOn_, mg->rowCount(), 0, 1, 3);
  b.Add(mg, "VerlaufTonwertTrackbar");
  mg->addWidget(column.Pipette(QStringLiteral("P"), QStringLiteral("Tonwert aus dem Bild."), pmSmoothEmphasis),
                mg->rowCount() - 1, 3);
  b.Add(mg, "VerlaufSchwelleTrackbar");
  layout->addWidget(smooth);
  // Smoothing emphasis is on while SmoothEmphasis is 0 or more and off at -1. This syncs the
  // checkbox and the enabled state of the tone slider with that value, with the checkbox's signals
  // blocked while it is set.
  auto showEmphasis = [this] {
    const bool on = column_.document_.Params().SmoothEmphasis >= 0;
    const QSignalBlocker block(emphasisOn_);
    emphasisOn_->setChecked(on);
    column_.Binding().SetRowEnabled("VerlaufTonwertTrackbar", on);
  };
  connect(emphasisOn_, &QCheckBox::clicked, this, [this, showEmphasis](bool on) {
    // Turning the box on takes the tone slider's current position as the emphasised value, and
    // turning it off stores -1. The picture and the crop views are then redrawn.
    column_.document_.Params().SmoothEmphasis = on ? column_.Binding().Position("VerlaufTonwertTrackbar") : -1;
    showEmphasis();
    column_.Render();
    RefreshCrop();
  });
  // Resetting the tone slider also switches the emphasis off and puts the slider back to 127.
  column.Binding().OnReset("VerlaufTonwertTrackbar", [this, showEmphasis] {
    column_.document_.Params().SmoothEmphasis = -1;
    column_.Binding().Set("VerlaufTonwertTrackbar", 127);
    showEmphasis();
  });
  // Registered with the column so that a refresh of the column re-syncs the checkbox with the
  // document.
  column.AddRefresh(showEmphasis);

  auto* ca = new QGroupBox(QStringLiteral("Chromatische Aberration (CA)"));
  ca->setToolTip(QStringLiteral("Regler verketten mit \"Shift\""));
  auto* cg = new QGridLayout(ca);
  cg->setColumnStretch(1, 1);
  b.Add(cg, "CArTrackBar");
  b.Add(cg, "CAbTrackBar");
  layout->addWidget(ca);
  layout->addStretch(1);

  // The views follow every release of a detail control.
  for (const char* name : {"SchaerfeTrackBar", "SchaerfeTrackBar2", "SchaerfeRadiusTrackBar", "SchaerfeSchwelleTrackBar",
                           "GlaettenTrackBar", "VerlaufTonwertTrackbar", "VerlaufSchwelleTrackbar", "CArTrackBar",
                           "CAbTrackBar"})
    if (TMouseTrackBar* slider = b.Slider(name))
      connect(slider, &TMouseTrackBar::released, this, [this] { RefreshCrop(); });
  // A key pressed on a CA slider with Shift held links the two until Shift is released: red
  // sets blue to −red / 2, blue sets red to −2 × blue.
  for (const char* name : {"CArTrackBar", "CAbTrackBar"}) {
    TMouseTrackBar* slider = b.Slider(name);
    // Only a press with Shift starts the link; a press without it leaves the current state.
    connect(slider, &TMouseTrackBar::pressedWith, this, [this](bool shift) {
      if (shift) caLinked_ = true;
    });
    connect(slider, &TMouseTrackBar::shiftReleased, this, [this] { caLinked_ = false; });
  }
  b.OnChange("CArTrackBar", [this] {
    // Integer division truncates towards zero: red 5 sets blue to -2, and red -7 sets blue to 3.
    if (caLinked_) column_.Binding().Set("CAbTrackBar", -column_.document_.Params().CARed / 2);
  });
  b.OnChange("CAbTrackBar", [this] {
    // For example, blue 3 sets red to -6.
    if (caLinked_) column_.Binding().Set("CArTrackBar", -2 * column_.document_.Params().CABlue);
  });
}

void TSharpenDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // RefreshCrop does nothing while the dialog is hidden, so the views are filled here once it is
  // visible.
  FitToScreen(this);
  RefreshCrop();
}

void TSharpenDialog::SetCropCentre(QPoint centre) {
  centre_ = centre;
  RefreshCrop();
}

void TSharpenDialog::RefreshCrop() {
  TDocument& document = column_.document_;
  const Bitmap& full = document.OrigBitmap2;
  // Without a loaded picture, a full-resolution bitmap or a preview width there is nothing to
  // show, and the views keep their last content.
  if (!isVisible() || !document.PictureLoaded || full.Empty() || document.OrigBitmap.Width() <= 0) return;
  // A centre outside the full-resolution bitmap is replaced by the picture's middle.
  if (centre_.x() < 0 || centre_.x() >= full.Width() || centre_.y() < 0 || centre_.y() >= full.Height())
    centre_ = QPoint(full.Width() / 2, full.Height() / 2);
  // A margin around the piece lets the neighbourhood operations see real pixels at its edge.
  constexpr int kMargin = 16;
  // The piece is the view plus a margin on each side, 192 x 192, or the whole picture along any
  // side shorter than that.
  const int w = std::min(full.Width(), kViewSize + 2 * kMargin), h = std::min(full.Height(), kViewSize + 2 * kMargin);
  // Clamping keeps the piece inside the bitmap, so near an edge the centre is no longer in the
  // middle of the piece.
  const int left = std::clamp(centre_.x() - w / 2, 0, full.Width() - w);
  const int top = std::clamp(centre_.y() - h / 2, 0, full.Height() - h);
  Bitmap piece(w, h);
  // Uses three bytes per pixel: each row copies w pixels starting at column left.
  for (int y = 0; y < h; ++y) std::copy_n(full.Row(top + y) + 3 * left, 3 * w, piece.Row(y));
  TProcess engine;
  // The preview process's settings are copied with the ratio of full to preview width, for example
  // 6000 / 1500 = 4.0.
  engine.AssignFrom(document.PreviewProcess, static_cast<double>(full.Width()) / document.OrigBitmap.Width());
  const std::atomic<bool> running{false};
  RunFullResolutionOrder(engine, piece, TPictureInfo{}, kStageColour, running, false);
  view100_ = ToImage(piece);
  // Cuts the margin off again where there is one: with w = 192, mx is 16 and the view shows the
  // middle 160 columns, while a picture only 100 wide gives mx = 0 and the whole width.
  const int mx = std::min(kMargin, (w - std::min(w, kViewSize)) / 2), my = std::min(kMargin, (h - std::min(h, kViewSize)) / 2);
  crop100_->setPixmap(QPixmap::fromImage(view100_.copy(mx, my, std::min(w, kViewSize), std::min(h, kViewSize))));
  const int quarter = kViewSize / 4;
  // The 400 % view is a 40 x 40 square from the middle of the processed piece, enlarged four times
  // with nearest-pixel scaling so that single pixels show as blocks.
  const QImage centre = view100_.copy(w / 2 - quarter / 2, h / 2 - quarter / 2, quarter, quarter);
  crop400_->setPixmap(QPixmap::fromImage(centre.scaled(kViewSize, kViewSize, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
}

bool TSharpenDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == crop100_ && event->type() == QEvent::MouseButtonPress) {
    auto* e = static_cast<QMouseEvent*>(event);
    // The click's distance from the view's centre is taken as full-resolution pixels, since the
    // view is at 100 %.
    const QPoint offset = e->position().toPoint() - QPoint(kViewSize / 2, kViewSize / 2);
    // In a pick mode other than none, text position and vignette centre, the click picks at that
    // full-resolution point; otherwise it moves the crop centre by the offset.
    if (column_.PickMode() != pmNone && column_.PickMode() != pmTextPosition && column_.PickMode() != pmVignetteCentre) {
      column_.PickAt(centre_.x() + offset.x(), centre_.y() + offset.y(), true);
    } else {
      SetCropCentre(centre_ + offset);
    }
    // Presses on the 100 % view are consumed either way.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace kv::ui
