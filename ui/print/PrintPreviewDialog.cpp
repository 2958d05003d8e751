/*
 * Print preview and print dialog. PaperView draws the paper, the border, the printable limits, the
 * preview picture and its caption at previewScale_, and passes drags and wheel steps back to the
 * dialog. LayoutFromControls turns the controls into a TPrinterLayout and ApplyLayout writes one
 * back. Relayout turns the current layout and page_ into placement_, caption_, the cut-off warning
 * and the size line. entries_ holds the current picture first (empty FileName) and then added
 * files, each with its own layout, mirrored row for row by `pictures`. Callers call Prepare and
 * then Run (Open, FitToScreen, exec). updatesSuppressed_ blocks Relayout while several controls
 * are being set at once.
 */
#include "ui/print/PrintPreviewDialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPrinterInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <map>

#include "engine/Caption.h"
#include "files/CaptionInfo.h"
#include "files/PictureError.h"
#include "files/PictureFile.h"
#include "filter/FontText.h"
#include "geometry/Resample.h"
#include "ui/print/PrintLayoutCreateDialog.h"
#include "ui/print/PrintLayoutListDialog.h"
#include "ui/print/Printer.h"
#include "ui/print/TextEditDialog.h"

namespace kv::ui {
namespace {

constexpr int kPad = 6;          // space around the paper on its panel
constexpr double kPanelSide = 430;  // the paper's longer side on screen

// std::lround rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
int Round(double v) { return static_cast<int>(std::lround(v)); }
// Page values are tenths of a millimetre; for example 2105 is shown as "210.5".
QString Mm1(int tenths) { return QString::number(tenths / 10.0, 'f', 1); }
// List text of the entry with an empty file name, which is the picture handed in through Prepare.
const QString kCurrentPicture = QStringLiteral("<aktuelles Bild>");

}  // namespace

// The paper panel: paper, border, printable limits, the preview picture and its caption.
class PaperView : public QWidget {
 public:
  // The panel size is the paper's longest drawn side plus kPad on each side; At() adds the same
  // kPad.
  explicit PaperView(PrintPreviewDialog* dialog) : QWidget(dialog), d_(dialog) {
    setObjectName(QStringLiteral("paper"));
    setFixedSize(static_cast<int>(kPanelSide) + 2 * kPad, static_cast<int>(kPanelSide) + 2 * kPad);
    setMouseTracking(false);
  }

 protected:
  // Converts page coordinates in tenths of a millimetre to panel pixels. previewScale_ maps the
  // longer paper side to 430 pixels; for A4 portrait, 2100 x 2970, the scale is about 0.145.
  QPointF At(double x, double y) const { return {kPad + x * d_->previewScale_, kPad + y * d_->previewScale_}; }
  QRectF Box(double l, double t, double w, double h) const {
    return {At(l, t), QSizeF(w * d_->previewScale_, h * d_->previewScale_)};
  }

  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const auto& page = d_->page_;
    const double s = d_->previewScale_;
    const QRectF paper = Box(0, 0, page.PaperWidth, page.PaperHeight);
    p.fillRect(paper, Qt::white);
    p.setPen(QColor(90, 90, 90));
    p.drawRect(paper.adjusted(0, 0, -1, -1));
    // Without any picture in the list, only the blank paper is drawn.
    if (d_->entries_.empty()) return;
    // The border spin box holds millimetres, and page coordinates are tenths of a millimetre.
    const int b = d_->border->value() * 10;
    const TOffset o = d_->offset_;
    // The area inside the border is shifted by the fine offset, just like the picture.
    const QRectF area = Box(b + o.dx, b + o.dy, page.PaperWidth - 2 * b, page.PaperHeight - 2 * b);
    // The picture, cut to its visible part.
    const TPlacement& pl = d_->placement_;
    // The picture's full extent is its pixel size times mmPerPixel_, which is in tenths of a
    // millimetre per pixel.
    const QRectF picture = Box(pl.X + o.dx, pl.Y + o.dy, d_->pictureWidth_ * d_->mmPerPixel_,
                               d_->pictureHeight_ * d_->mmPerPixel_);
    // Visible is given relative to the picture origin. When the page is filled, the picture
    // extends past it and is clipped to it below.
    const QRectF visible = Box(pl.X + pl.Visible.left + o.dx, pl.Y + pl.Visible.top + o.dy, pl.Visible.Width(),
                               pl.Visible.Height());
    if (!d_->previewImage_.isNull()) {
      p.save();
      // The clip is both the visible part and the paper, so nothing is drawn off the sheet.
      p.setClipRect(visible.intersected(paper));
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.drawImage(picture, d_->previewImage_);
      p.restore();
    }
    // The caption on a light box, never left of the area panel.
    const TCaptionOut& c = d_->caption_;
    if (!c.Empty()) {
      // The caption box never starts left of the area. All its lines move by the same shift; for
      // example Left 50 with an area edge at 100 gives a shift of 50.
      const double left = std::max(c.Left, static_cast<double>(b + o.dx));
      const double shift = left - c.Left;
      p.setPen(Qt::white);
      p.setBrush(QColor(230, 230, 230));
      p.drawRect(Box(left, c.Top, c.Width, c.Height));
      FontSpec fontText;
      try {
        // Unreadable font text falls back to a fixed default font description.
        fontText = FontFromText(d_->captionFont.toStdString());
      } catch (const FontTextError&) {
        fontText = FontFromText("Arial,18,0000,$00000000");
      }
      // The caption font height is scaled to the panel, with a minimum of one pixel.
      const QFont font = CaptionFont(fontText, std::max(1, Round(c.FontHeight * s)));
      p.setFont(font);
      // The font colour uses the same byte order as the other colours here: red in the low byte.
      p.setPen(QColor(fontText.colour & 0xFF, (fontText.colour >> 8) & 0xFF, (fontText.colour >> 16) & 0xFF));
      // drawText with a point places the baseline there. Adding the ascent makes line.Y the top of
      // the line.
      const double ascent = QFontMetricsF(font).ascent();
      for (const auto& line : c.Lines)
        p.drawText(At(line.X + shift, line.Y) + QPointF(0, ascent), QString::fromStdString(line.Text));
    }
    p.setBrush(Qt::NoBrush);
    // The dashed area outline appears only when there is a border.
    if (b > 0) {
      QPen dashed(QColor(128, 128, 128));
      dashed.setDashPattern({10, 10});
      p.setPen(dashed);
      p.drawRect(area.adjusted(0, 0, -1, -1));
    }
    // PrintMode 1 is the borderless mode without margins (see ReadPage), so only the other modes
    // get red lines at the printable limits.
    if (page.PrintMode != 1) {
      p.setPen(QColor(220, 0, 0));
      const double l = page.MarginLeft, t = page.MarginTop, r = page.PaperWidth - page.MarginRight,
                   bo = page.PaperHeight - page.MarginBottom;
      p.drawLine(At(l, 0), At(l, page.PaperHeight));
      p.drawLine(At(r, 0), At(r, page.PaperHeight));
      p.drawLine(At(0, t), At(page.PaperWidth, t));
      p.drawLine(At(0, bo), At(page.PaperWidth, bo));
    }
  }

  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) {
      dragging_ = true;
      last_ = e->position().toPoint();
    }
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!dragging_) return;
    const QPoint now = e->position().toPoint(), delta = now - last_;
    // A squared move under 7, which is less than about 2.6 pixels, is ignored without updating
    // last_. Small moves therefore add up until they are large enough.
    if (delta.x() * delta.x() + delta.y() * delta.y() < 7) return;
    last_ = now;
    d_->Dragged(delta);
  }
  void mouseReleaseEvent(QMouseEvent*) override {
    // A final Relayout runs when a drag ends.
    if (dragging_) d_->Relayout();
    dragging_ = false;
  }
  void wheelEvent(QWheelEvent* e) override {
    // One step per 120 units, which is one notch of a standard wheel. Smaller touchpad deltas give
    // 0 and are dropped, and the event is accepted either way so the scroll area does not scroll.
    const int steps = e->angleDelta().y() / 120;
    if (steps != 0) d_->Wheel(steps);
    e->accept();
  }

 private:
  PrintPreviewDialog* d_;
  bool dragging_ = false;
  QPoint last_;
};

// The info labels are created before BuildControls and SelectPrinter, because ReadPage fills them
// whenever paperName_ exists.
PrintPreviewDialog::PrintPreviewDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Druck-Vorschau"));
  paper_ = new PaperView(this);
  auto* left = new QVBoxLayout;
  paperSource_ = new QLabel(this);
  paperName_ = new QLabel(this);
  paperSize_ = new QLabel(this);
  printArea_ = new QLabel(this);
  margins_ = new QLabel(this);
  margins_->setWordWrap(true);
  size_ = new QLabel(this);
  warningLabel_ = new QLabel(QStringLiteral("⚠"), this);
  warningLabel_->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold"));
  warningLabel_->setToolTip(QStringLiteral("Der Drucker schneidet vom angezeigten Bildausschnitt oder vom Text etwas ab."));
  warningLabel_->hide();
  auto* info = new QGridLayout;
  info->addWidget(new QLabel(QStringLiteral("Papierquelle:"), this), 0, 0);
  info->addWidget(paperSource_, 0, 1);
  info->addWidget(new QLabel(QStringLiteral("Papiergröße:"), this), 1, 0);
  info->addWidget(paperName_, 1, 1);
  info->addWidget(paperSize_, 2, 1);
  info->addWidget(new QLabel(QStringLiteral("Druckbereich:"), this), 3, 0);
  info->addWidget(printArea_, 3, 1);
  info->addWidget(margins_, 4, 0, 1, 2);
  left->addWidget(paper_);
  auto* sizeRow = new QHBoxLayout;
  sizeRow->addWidget(size_, 1);
  sizeRow->addWidget(warningLabel_);
  left->addLayout(sizeRow);
  left->addLayout(info);
  left->addStretch();
  // Paper and controls scroll together: at a large text scale the dialog is taller than a
  // laptop screen, and every control must stay reachable.
  content_ = new QWidget(this);
  auto* layout = new QHBoxLayout(content_);
  layout->addLayout(left);
  layout->addWidget(BuildControls(), 1);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("printScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(content_);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll);
  // The dialog starts on the system's default printer; Open later restores whichever printer was
  // selected.
  SelectPrinter(DefaultPrinterName());
  ReadPage();
}

PrintPreviewDialog::~PrintPreviewDialog() = default;

QWidget* PrintPreviewDialog::BuildControls() {
  auto* panel = new QWidget(this);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  // With keyboard tracking off, a typed value emits valueChanged only on Enter or when focus
  // leaves, not on each keystroke.
  auto spin = [this](int lo, int hi, int value) {
    auto* s = new QSpinBox(this);
    s->setRange(lo, hi);
    s->setValue(value);
    s->setKeyboardTracking(false);
    return s;
  };

  // Printer.
  auto* printerBox = new QGroupBox(QStringLiteral("Drucker"), panel);
  auto* printerRow = new QHBoxLayout(printerBox);
  printers = new QComboBox(printerBox);
  auto* setup = new QPushButton(QStringLiteral("Druckeinrichtung ..."), printerBox);
  printerRow->addWidget(printers, 1);
  printerRow->addWidget(setup);
  column->addWidget(printerBox);
  // After a printer change, the centred-fit and fill modes (1 and 2) reset the border to 0.
  connect(printers, &QComboBox::activated, this, [this](int) {
    SelectPrinter(printers->currentText());
    if (modes[1]->isChecked() || modes[2]->isChecked()) border->setValue(0);
    Relayout();
  });
  connect(setup, &QPushButton::clicked, this, [this] {
    // The printer name before the setup dialog is kept to detect a printer changed inside that
    // dialog.
    const QString before = SelectedPrinterName(printer_);
    // The printer gets the dialog's orientation first, so the setup dialog opens with it.
    printer_.setPageOrientation(orientation_ ? QPageLayout::Landscape : QPageLayout::Portrait);
    QPageSetupDialog dialog(&printer_, this);
    if (dialog.exec() != QDialog::Accepted) return;
    const int now = printer_.pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0;
    // Choosing another orientation in the setup dialog turns automatic rotation off, so the
    // picture's shape does not override the choice.
    if (now != orientation_ && autoRotate->isChecked()) autoRotate->setChecked(false);
    SetOrientation(now);
    if (SelectedPrinterName(printer_) != before && (modes[1]->isChecked() || modes[2]->isChecked()))
      border->setValue(0);
    Relayout();
  });

  // Orientation.
  auto* orientationBox = new QGroupBox(QStringLiteral("Ausrichtung"), panel);
  auto* orientationRow = new QHBoxLayout(orientationBox);
  autoRotate = new QCheckBox(QStringLiteral("automatisch drehen"), orientationBox);
  autoRotate->setChecked(true);
  portrait = new QRadioButton(QStringLiteral("Hochformat"), orientationBox);
  landscape = new QRadioButton(QStringLiteral("Querformat"), orientationBox);
  portrait->setChecked(true);
  orientationRow->addWidget(autoRotate);
  orientationRow->addWidget(portrait);
  orientationRow->addWidget(landscape);
  column->addWidget(orientationBox);
  connect(autoRotate, &QCheckBox::toggled, this, [this](bool on) {
    portrait->setEnabled(!on);
    landscape->setEnabled(!on);
    if (on) FollowPictureOrientation();
    Relayout();
  });
  // The manual orientation radios start disabled because automatic rotation starts checked.
  portrait->setEnabled(false);
  landscape->setEnabled(false);
  connect(portrait, &QRadioButton::clicked, this, [this] { SetOrientation(0); Relayout(); });
  connect(landscape, &QRadioButton::clicked, this, [this] { SetOrientation(1); Relayout(); });

  // Scaling.
  auto* scaleBox = new QGroupBox(QStringLiteral("Größe und Lage"), panel);
  auto* scaleGrid = new QGridLayout(scaleBox);
  // The index of each mode is its button id and the value stored in InfixStyle.
  const char* modeNames[] = {"einpassen (links oben)", "einpassen (Bild zentrieren)", "Seite füllen (Bild beschneiden)",
                             "Originalgröße (nach dpi-Wert)", "benutzerdefiniert"};
  auto* modeGroup = new QButtonGroup(this);
  for (int i = 0; i < 5; ++i) {
    modes[i] = new QRadioButton(QString::fromUtf8(modeNames[i]), scaleBox);
    modeGroup->addButton(modes[i], i);
    scaleGrid->addWidget(modes[i], i, 0, 1, 4);
  }
  modes[0]->setChecked(true);
  connect(modeGroup, &QButtonGroup::idClicked, this, [this](int) { Relayout(); });
  // Long side in millimetres, 10 to 9999; positions from -300 to 300 mm.
  longSide = spin(10, 9999, 200);
  xPos = spin(-300, 300, 5);
  yPos = spin(-300, 300, 5);
  centred = new QCheckBox(QStringLiteral("zentriert"), scaleBox);
  auto* longLabel = new QLabel(QStringLiteral("Lange Seite:"), scaleBox);
  auto* xLabel = new QLabel(QStringLiteral("x-Position:"), scaleBox);
  auto* yLabel = new QLabel(QStringLiteral("y-Position:"), scaleBox);
  auto* xMm = new QLabel(QStringLiteral("mm"), scaleBox);
  auto* yMm = new QLabel(QStringLiteral("mm"), scaleBox);
  scaleGrid->addWidget(longLabel, 5, 0);
  scaleGrid->addWidget(longSide, 5, 1);
  scaleGrid->addWidget(new QLabel(QStringLiteral("mm"), scaleBox), 5, 2);
  scaleGrid->addWidget(centred, 5, 3);
  scaleGrid->addWidget(xLabel, 6, 0);
  scaleGrid->addWidget(xPos, 6, 1);
  scaleGrid->addWidget(xMm, 6, 2);
  scaleGrid->addWidget(yLabel, 7, 0);
  scaleGrid->addWidget(yPos, 7, 1);
  scaleGrid->addWidget(yMm, 7, 2);
  column->addWidget(scaleBox);
  for (QSpinBox* s : {longSide, xPos, yPos}) {
    connect(s, &QSpinBox::valueChanged, this, [this, s](int) {
      // Only a change typed by the user, while the box has focus, switches to the user-defined
      // mode. Relayout writes these boxes with their signals blocked.
      if (s->hasFocus()) SwitchToUserDefined();
      Relayout();
    });
  }
  connect(centred, &QCheckBox::toggled, this, [this](bool on) {
    if (updatesSuppressed_) return;
    xPos->setEnabled(!on);
    yPos->setEnabled(!on);
    // Checking "zentriert" also selects the user-defined mode, so the centred position is not
    // replaced by another mode.
    if (on) modes[4]->setChecked(true);
    Relayout();
  });
  // Clicks on the labels are caught in eventFilter, which runs the stored reset.
  ResetOnClick(xLabel, [this] { xPos->setValue(0); });
  ResetOnClick(xMm, [this] { xPos->setValue(0); });
  ResetOnClick(yLabel, [this] { yPos->setValue(0); });
  ResetOnClick(yMm, [this] { yPos->setValue(0); });

  // Border, fine offset, brightness, copies.
  auto* moreBox = new QGroupBox(panel);
  auto* more = new QGridLayout(moreBox);
  // Border in millimetres, 0 to 100; Relayout may lower it to fit the paper.
  border = spin(0, 100, 5);
  auto* borderLabel = new QLabel(QStringLiteral("Abstand  zum Papierrand"), moreBox);
  auto* borderMm = new QLabel(QStringLiteral("mm"), moreBox);
  more->addWidget(borderLabel, 0, 0);
  more->addWidget(border, 0, 1);
  more->addWidget(borderMm, 0, 2);
  connect(border, &QSpinBox::valueChanged, this, [this](int) { Relayout(); });
  ResetOnClick(borderLabel, [this] { border->setValue(0); });
  ResetOnClick(borderMm, [this] { border->setValue(0); });
  auto* fine = new QLabel(QStringLiteral("Feinjustierung (1/10 mm)"), moreBox);
  // Fine offsets in tenths of a millimetre, so -100 to 100 covers 10 mm either way.
  xOffset = spin(-100, 100, 0);
  yOffset = spin(-100, 100, 0);
  xOffsetLabel_ = new QLabel(QStringLiteral("horiz."), moreBox);
  yOffsetLabel_ = new QLabel(QStringLiteral("vertikal"), moreBox);
  more->addWidget(fine, 1, 0, 1, 3);
  more->addWidget(xOffsetLabel_, 2, 0);
  more->addWidget(xOffset, 2, 1);
  more->addWidget(yOffsetLabel_, 3, 0);
  more->addWidget(yOffset, 3, 1);
  for (QSpinBox* s : {xOffset, yOffset}) connect(s, &QSpinBox::valueChanged, this, [this](int) { Relayout(); });
  ResetOnClick(fine, [this] {
    xOffset->setValue(0);
    yOffset->setValue(0);
  });
  ResetOnClick(xOffsetLabel_, [this] { xOffset->setValue(0); });
  ResetOnClick(yOffsetLabel_, [this] { yOffset->setValue(0); });
  auto* gammaLabel = new QLabel(QStringLiteral("Helligkeitskorrektur"), moreBox);
  gamma = new QSlider(Qt::Horizontal, moreBox);
  // The layout stores slider / 127, so the extremes ±15 become a DeltaGamma of about ±0.118.
  gamma->setRange(-15, 15);
  gamma->setToolTip(QStringLiteral("Gamma-Korrektur"));
  gammaValue_ = new QLabel(QStringLiteral("0"), moreBox);
  gammaValue_->setToolTip(QStringLiteral("zurückstellen: Klick auf den Wert oder den Bezeichner"));
  // The filter resets the slider on a double click and moves focus to "Drucken" on a wheel turn.
  gamma->installEventFilter(this);
  more->addWidget(gammaLabel, 4, 0);
  more->addWidget(gamma, 4, 1);
  more->addWidget(gammaValue_, 4, 2);
  // The number label follows the slider even while updates are suppressed; rendering and layout
  // wait until then.
  connect(gamma, &QSlider::valueChanged, this, [this](int v) {
    gammaValue_->setText(QString::number(v));
    if (updatesSuppressed_) return;
    RenderPreview();
    Relayout();
  });
  ResetOnClick(gammaLabel, [this] { gamma->setValue(0); });
  ResetOnClick(gammaValue_, [this] { gamma->setValue(0); });
  copies = spin(1, 99, 1);
  more->addWidget(new QLabel(QStringLiteral("Anzahl Exemplare: "), moreBox), 5, 0);
  more->addWidget(copies, 5, 1);
  connect(copies, &QSpinBox::valueChanged, this, [this](int) { Relayout(); });
  column->addWidget(moreBox);

  // Caption.
  auto* captionBox = new QGroupBox(panel);
  auto* caption = new QGridLayout(captionBox);
  captionOn = new QCheckBox(QStringLiteral("Bildunterschrift"), captionBox);
  captionLines = new QListWidget(captionBox);
  captionLines->setMaximumHeight(60);
  // The filter sits on the viewport because mouse presses go to the viewport, not to the list
  // itself; a press opens the caption editor.
  captionLines->viewport()->installEventFilter(this);
  fontButton = new QPushButton(QStringLiteral("Arial"), captionBox);
  auto* alignGroup = new QButtonGroup(this);
  const char* alignNames[] = {"Links", "Rechts", "Mitte"};
  auto* alignRow = new QHBoxLayout;
  for (int i = 0; i < 3; ++i) {
    aligns[i] = new QRadioButton(QString::fromUtf8(alignNames[i]), captionBox);
    alignGroup->addButton(aligns[i], i);
  }
  // Shown in the order Links, Mitte, Rechts, while the ids stay 0 = Links, 1 = Rechts, 2 = Mitte,
  // and those ids are what TextAlign holds.
  for (int i : {0, 2, 1}) alignRow->addWidget(aligns[i]);
  aligns[0]->setChecked(true);
  caption->addWidget(captionOn, 0, 0);
  caption->addWidget(fontButton, 0, 1);
  caption->addWidget(captionLines, 1, 0, 1, 2);
  caption->addLayout(alignRow, 2, 0, 1, 2);
  column->addWidget(captionBox);
  connect(captionOn, &QCheckBox::toggled, this, [this](bool) { Relayout(); });
  connect(alignGroup, &QButtonGroup::idClicked, this, [this](int) { Relayout(); });
  connect(fontButton, &QPushButton::clicked, this, &PrintPreviewDialog::ChooseFont);

  // Layouts.
  auto* layoutBox = new QGroupBox(QStringLiteral("Layouts"), panel);
  auto* layouts = new QGridLayout(layoutBox);
  layoutList = new QComboBox(layoutBox);
  auto* manage = new QPushButton(QStringLiteral("Layouts verwalten ..."), layoutBox);
  auto* save = new QPushButton(QStringLiteral("Einstellungen speichern..."), layoutBox);
  save->setToolTip(QStringLiteral("Speichert die aktuellen Parameter als Layout."));
  auto* asDefault = new QPushButton(QStringLiteral("Einstellungen als Vorgabe"), layoutBox);
  asDefault->setToolTip(QStringLiteral("Speichert die aktuellen Parameter  als Vorgabewerte."));
  auto* back = new QPushButton(QStringLiteral("Zurück zur Vorgabe"), layoutBox);
  back->setToolTip(QStringLiteral("Stellt alle Parameter auf die Vorgabewerte zurück."));
  layouts->addWidget(layoutList, 0, 0);
  layouts->addWidget(manage, 0, 1);
  layouts->addWidget(save, 1, 0);
  layouts->addWidget(asDefault, 1, 1);
  layouts->addWidget(back, 2, 1);
  column->addWidget(layoutBox);
  // activated fires only for the user's own choice, and the chosen stored layout is applied.
  connect(layoutList, &QComboBox::activated, this, [this](int i) {
    if (i >= 0 && i < Layouts.Count()) ApplyLayout(Layouts.Items(i));
  });
  connect(manage, &QPushButton::clicked, this, &PrintPreviewDialog::ManageLayouts);
  connect(save, &QPushButton::clicked, this, &PrintPreviewDialog::SaveLayoutDialog);
  connect(asDefault, &QPushButton::clicked, this, &PrintPreviewDialog::StoreAsDefault);
  connect(back, &QPushButton::clicked, this, &PrintPreviewDialog::BackToDefault);

  // Pictures.
  auto* picturesBox = new QGroupBox(QStringLiteral("Bilder"), panel);
  auto* pics = new QGridLayout(picturesBox);
  pictures = new QListWidget(picturesBox);
  pictures->setMaximumHeight(90);
  // The filter turns the Delete key on this list into removing the selected picture.
  pictures->installEventFilter(this);
  auto* add = new QPushButton(QStringLiteral("Bilder hinzufügen"), picturesBox);
  auto* removeAll = new QPushButton(QStringLiteral("alle entfernen"), picturesBox);
  removeAll->setToolTip(QStringLiteral("einzelnes Bild entfernen mit 'Entf'"));
  // While this is checked, every Relayout copies the current layout to all entries.
  sameLayout = new QCheckBox(QStringLiteral("Layout für alle Bilder gleich"), picturesBox);
  sameLayout->setChecked(true);
  pics->addWidget(pictures, 0, 0, 3, 1);
  pics->addWidget(add, 0, 1);
  pics->addWidget(removeAll, 1, 1);
  pics->addWidget(sameLayout, 3, 0, 1, 2);
  column->addWidget(picturesBox);
  connect(add, &QPushButton::clicked, this, [this] {
    const QStringList files = QFileDialog::getOpenFileNames(this, QStringLiteral("Markiere die gewünschten Bilder"),
                                                            QString::fromStdString(folder_.string()),
                                                            QStringLiteral("JPEG-Grafikdatei (*.jpg *.jpeg)"));
    if (!files.isEmpty()) AddPictures(files);
  });
  connect(removeAll, &QPushButton::clicked, this, &PrintPreviewDialog::RemoveAllPictures);
  connect(pictures, &QListWidget::currentRowChanged, this, [this](int row) {
    // Row changes made while updates are suppressed, as in Open and AddPictures, do not load a
    // picture.
    if (row >= 0 && !updatesSuppressed_) SelectPicture(row);
  });

  // Print and close.
  auto* buttons = new QHBoxLayout;
  totalPages_ = new QLabel(this);
  printButton = new QPushButton(QStringLiteral("Drucken"), this);
  printButton->setDefault(true);
  auto* close = new QPushButton(QStringLiteral("Schließen"), this);
  buttons->addWidget(totalPages_, 1);
  buttons->addWidget(printButton);
  buttons->addWidget(close);
  column->addLayout(buttons);
  connect(printButton, &QPushButton::clicked, this, [this] { Print(); });
  // Closing rejects the dialog, which goes through done().
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  column->addStretch();
  return panel;
}

// One reset per widget: a second call for the same label replaces the first.
void PrintPreviewDialog::ResetOnClick(QWidget* label, std::function<void()> reset) {
  label->installEventFilter(this);
  resetters_[label] = std::move(reset);
}

// Order of checks: a press on a reset label comes first, then the caption viewport; a consumed
// press goes no further.
bool PrintPreviewDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    if (auto it = resetters_.find(watched); it != resetters_.end()) {
      it->second();
      return true;
    }
    if (watched == captionLines->viewport()) {
      EditCaption();
      return true;
    }
  }
  // A double click puts the slider back to 0.
  if (watched == gamma && event->type() == QEvent::MouseButtonDblClick) {
    gamma->setValue(0);
    return true;
  }
  if (watched == gamma && event->type() == QEvent::Wheel) {
    // The wheel over the slider leaves it for "Drucken", so that it does not change the brightness by chance.
    printButton->setFocus();
  }
  // Delete in the picture list removes only the selected entry and is consumed.
  if (watched == pictures && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    RemoveSelectedPicture();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void PrintPreviewDialog::keyPressEvent(QKeyEvent* event) {
  // Return and Enter print from anywhere in the dialog, for each key event that reaches the
  // dialog.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    Print();
    return;
  }
  QDialog::keyPressEvent(event);
}

void PrintPreviewDialog::done(int result) {
  // Between openings the dialog keeps only tiny preview bitmaps.
  previewSource_ = Bitmap(10, 10);
  // The converted preview image is dropped as well.
  previewImage_ = QImage();
  QDialog::done(result);
}

// Only the first call copies the engine; later calls leave the snapshot unchanged. The snapshot
// processes the pictures added from files.
void PrintPreviewDialog::TakeSnapshot(const TProcess& engine) {
  if (snapshot_) return;
  snapshot_ = std::make_unique<TProcess>();
  snapshot_->AssignFrom(engine, 1);
}

// Only the first call sets folder_, so a folder chosen later through AddPictures is kept. The
// pointers are stored without ownership, and LoadSource wraps them without deleting them, so they
// must stay valid while the dialog uses them.
void PrintPreviewDialog::Prepare(const std::filesystem::path& folder, const std::string& fileName,
                                 const TPictureInfo& info, double dpi, const Bitmap* full, const Bitmap* reduced,
                                 const TProcess* engine) {
  if (folder_.empty()) folder_ = folder;
  currentName_ = fileName;
  currentInfo_ = info;
  // A resolution of zero or less counts as 300 dpi.
  dpi_ = dpi > 0 ? dpi : 300;
  full_ = full;
  reduced_ = reduced;
  engine_ = engine;
  if (!snapshot_ && engine) TakeSnapshot(*engine);
}

void PrintPreviewDialog::Open() {
  // The lists are rebuilt under suppression, so their signals do not load pictures or lay out
  // midway.
  updatesSuppressed_ = true;
  RefillLayoutList();
  entries_.clear();
  pictures->clear();
  // Entry 0 is the current picture, with the layout the controls hold now.
  entries_.push_back({TPicLayout{{}, LayoutFromControls()}, kCurrentPicture});
  pictures->addItem(kCurrentPicture);
  pictures->setCurrentRow(0);
  // The selected printer is remembered before the combo box is refilled, so that it can be
  // selected again.
  const QString printer = SelectedPrinterName(printer_);
  printers->clear();
  printers->addItems(PrinterNames());
  printers->setCurrentText(printer);
  updatesSuppressed_ = false;
  ReadPage();
  LoadSelectedSource();
  // Only the first opening applies DefaultLayout; later openings keep the controls as they were
  // left.
  if (firstShow_) {
    firstShow_ = false;
    ApplyLayout(DefaultLayout);
  }
  // Entry 0 takes the layout again, because ApplyLayout may have changed the controls.
  entries_[0].Pic.Layout = LayoutFromControls();
  SelectMatchingLayout();
  if (autoRotate->isChecked()) FollowPictureOrientation();
  RenderPreview();
  Relayout();
  UpdatePrintButton();
  printButton->setFocus();
}

int PrintPreviewDialog::Run() {
  Open();
  FitToScreen();
  return exec();
}

// The whole content when the screen has room for it, else the screen's room; the rest scrolls.
void PrintPreviewDialog::FitToScreen() {
  QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
  if (!screen) return;
  // 40 pixels are kept free for the title bar and frame.
  const QRect room = screen->availableGeometry().adjusted(0, 0, 0, -40);  // title bar and frame
  // Room for both scroll bars, in case the content scrolls.
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
  const QSize wanted = content_->sizeHint() + QSize(bar, bar);
  resize(std::min(wanted.width(), room.width()), std::min(wanted.height(), room.height()));
  QRect g = frameGeometry();
  // The window is kept inside the available room. max keeps the upper bound at least the lower one
  // when the window is wider than the room; for example left 0, right 1919 and width 2000 give
  // bounds 0 and 0.
  g.moveLeft(std::clamp(g.left(), room.left(), std::max(room.left(), room.right() - g.width() + 1)));
  g.moveTop(std::clamp(g.top(), room.top(), std::max(room.top(), room.bottom() - g.height() + 1)));
  move(g.topLeft());
}

// --- Layouts -----------------------------------------------------------------------------------

TPrinterLayout PrintPreviewDialog::LayoutFromControls() const {
  // The layout name always comes from DefaultLayout, whatever stored layout is selected.
  TPrinterLayout l;
  l.Name = DefaultLayout.Name;
  l.AutoOrientation = autoRotate->isChecked();
  l.Orientation = orientation_;
  // Millimetre spin boxes are stored in tenths of a millimetre; the fine offsets already are.
  l.Border = border->value() * 10;
  l.InfixStyle = 0;
  // The checked mode wins; if none is checked, 0 remains.
  for (int i = 0; i < 5; ++i)
    if (modes[i]->isChecked()) l.InfixStyle = i;
  l.OriginX = xPos->value() * 10;
  l.OriginY = yPos->value() * 10;
  l.LongSide = longSide->value() * 10;
  l.Center = centred->isChecked();
  l.DeltaGamma = static_cast<float>(gamma->value() / 127.0);
  l.Copies = copies->value();
  l.OffsetX = xOffset->value();
  l.OffsetY = yOffset->value();
  QStringList lines;
  for (int i = 0; i < captionLines->count(); ++i) lines << captionLines->item(i)->text();
  std::vector<std::string> text;
  for (const QString& line : lines) text.push_back(line.toStdString());
  l.Text = JoinCaptionLines(text);
  l.TextFont = captionFont.toStdString();
  l.TextAlign = aligns[1]->isChecked() ? 1 : aligns[2]->isChecked() ? 2 : 0;
  l.TextOn = captionOn->isChecked();
  l.PaperWidth = page_.PaperWidth;
  l.PaperHeight = page_.PaperHeight;
  l.MarginLeft = page_.MarginLeft;
  l.MarginTop = page_.MarginTop;
  l.MarginRight = page_.MarginRight;
  l.MarginBottom = page_.MarginBottom;
  const QString printer = SelectedPrinterName(printer_);
  // On the system default printer the layout stores an empty printer name.
  l.Printer = printer == QPrinterInfo::defaultPrinterName() ? std::string() : printer.toStdString();
  return l;
}

// Under suppression the control handlers do no layout work. The centred handler returns early, so
// the enabled states are set here directly.
void PrintPreviewDialog::ApplyLayout(const TPrinterLayout& l) {
  updatesSuppressed_ = true;
  SelectPrinter(QString::fromStdString(l.Printer));
  autoRotate->setChecked(l.AutoOrientation);
  portrait->setEnabled(!l.AutoOrientation);
  landscape->setEnabled(!l.AutoOrientation);
  SetOrientation(l.Orientation);
  // Integer division truncates the border (55 gives 5), while the positions and the long side are
  // rounded.
  border->setValue(l.Border / 10);
  xPos->setValue(Round(l.OriginX / 10.0));
  yPos->setValue(Round(l.OriginY / 10.0));
  longSide->setValue(Round(l.LongSide / 10.0));
  xOffset->setValue(l.OffsetX);
  yOffset->setValue(l.OffsetY);
  centred->setChecked(l.Center);
  xPos->setEnabled(!l.Center);
  yPos->setEnabled(!l.Center);
  modes[std::clamp(l.InfixStyle, 0, 4)]->setChecked(true);
  // The inverse of LayoutFromControls; for example 0.0787 × 127 rounds to 10.
  gamma->setValue(Round(static_cast<double>(l.DeltaGamma) * 127));
  copies->setValue(l.Copies);
  captionOn->setChecked(l.TextOn);
  captionLines->clear();
  for (const auto& line : SplitCaptionLines(l.Text)) captionLines->addItem(QString::fromStdString(line));
  captionFont = QString::fromStdString(l.TextFont);
  // The button shows the font name, or "Arial" when the stored font text cannot be read.
  try {
    fontButton->setText(QString::fromStdString(FontFromText(l.TextFont).name));
  } catch (const FontTextError&) {
    fontButton->setText(QStringLiteral("Arial"));
  }
  aligns[std::clamp(l.TextAlign, 0, 2)]->setChecked(true);
  updatesSuppressed_ = false;
  // With automatic rotation on, the picture's shape overrides the stored orientation.
  if (autoRotate->isChecked()) FollowPictureOrientation();
  RenderPreview();
  Relayout();
}

void PrintPreviewDialog::RefillLayoutList() {
  layoutList->clear();
  for (int i = 0; i < Layouts.Count(); ++i) layoutList->addItem(QString::fromStdString(Layouts.Items(i).Name));
  // After refilling, no layout is shown as selected until SelectMatchingLayout or a save chooses
  // one.
  layoutList->setCurrentIndex(-1);
}

void PrintPreviewDialog::SelectMatchingLayout() {
  const TPrinterLayout now = LayoutFromControls();
  int match = -1;
  for (int i = 0; i < Layouts.Count(); ++i)
    if (LayoutsEqual(Layouts.Items(i), now)) match = i;
  layoutList->setCurrentIndex(match);
}

QString PrintPreviewDialog::LayoutListText() const { return layoutList->currentText(); }

// An existing layout with the same exact name (the last such) is replaced, otherwise one is added.
// The lookup uses the uncut name, but the stored name is cut to kLayoutNameMax.
void PrintPreviewDialog::SaveLayoutAs(const QString& name) {
  int index = -1;
  for (int i = 0; i < Layouts.Count(); ++i)
    if (Layouts.Items(i).Name == name.toStdString()) index = i;
  TPrinterLayout l = LayoutFromControls();
  // Saved layouts always hold one copy, whatever the copies box shows.
  l.Copies = 1;
  l.Name = name.left(kLayoutNameMax).toStdString();
  if (index >= 0) {
    Layouts.Replace(index, l);
  } else {
    Layouts.Add(l);
    index = Layouts.Count() - 1;
  }
  RefillLayoutList();
  layoutList->setCurrentIndex(index);
}

void PrintPreviewDialog::SaveLayoutDialog() {
  PrintLayoutCreateDialog dialog(Layouts, this);
  dialog.answerQuestion = answerQuestion;
  // The overwrite question in the create dialog goes to the same hook as this dialog's messages.
  if (dialog.exec() != QDialog::Accepted) return;
  if (dialog.ReplaceIndex() >= 0) {
    // The replace path saves under the stored entry's own name.
    SaveLayoutAs(QString::fromStdString(Layouts.Items(dialog.ReplaceIndex()).Name));
  } else {
    // A new entry even when the name is empty.
    TPrinterLayout l = LayoutFromControls();
    // As in SaveLayoutAs, a saved layout holds one copy.
    l.Copies = 1;
    l.Name = dialog.Name().toStdString();
    Layouts.Add(l);
    RefillLayoutList();
    layoutList->setCurrentIndex(Layouts.Count() - 1);
  }
}

// The layout list changes only when the manage dialog ends with OK.
void PrintPreviewDialog::ManageLayouts() {
  PrintLayoutListDialog dialog(Layouts, this);
  if (dialog.exec() != QDialog::Accepted) return;
  Layouts = dialog.Layouts();
  RefillLayoutList();
  SelectMatchingLayout();
}

// The default keeps its own name and always has the caption switched off.
void PrintPreviewDialog::StoreAsDefault() {
  const std::string name = DefaultLayout.Name;
  DefaultLayout = LayoutFromControls();
  DefaultLayout.Name = name;
  DefaultLayout.TextOn = false;
}

void PrintPreviewDialog::BackToDefault() { ApplyLayout(DefaultLayout); }

// --- Printer and page --------------------------------------------------------------------------

void PrintPreviewDialog::SelectPrinter(const QString& name) {
  // pdfFile is passed along, so a PDF file name can be applied together with the printer.
  kv::ui::SelectPrinter(printer_, name, pdfFile);
  if (printers) {
    // The combo box follows the printer actually selected, without emitting its signals.
    const bool blocked = printers->blockSignals(true);
    printers->setCurrentText(SelectedPrinterName(printer_));
    printers->blockSignals(blocked);
  }
  ReadPage();
}

void PrintPreviewDialog::SetOrientation(int orientation) {
  orientation_ = orientation ? 1 : 0;
  (orientation_ ? landscape : portrait)->setChecked(true);
  ReadPage();
}

// The orientation is applied to the printer before its page is read, so page_ matches the dialog's
// orientation.
void PrintPreviewDialog::ReadPage() {
  printer_.setPageOrientation(orientation_ ? QPageLayout::Landscape : QPageLayout::Portrait);
  page_ = ReadPrinterPage(printer_);
  // max with 1 keeps the scale finite for a printer that reports a zero-sized page.
  previewScale_ = kPanelSide / std::max({page_.PaperWidth, page_.PaperHeight, 1});
  // Without the labels, only page_ and the scale are updated.
  if (!paperName_) return;
  paperSource_->setText(PaperSourceName(printer_));
  paperName_->setText(PaperName(printer_));
  const TPrinterMetrics m = PrinterMetrics(printer_);
  // The nominal paper size is in tenths of a millimetre and is shown in whole millimetres.
  paperSize_->setText(QStringLiteral("%1 x %2 mm").arg(Round(m.NominalWidth / 10.0)).arg(Round(m.NominalHeight / 10.0)));
  printArea_->setText(Mm1(page_.PaperWidth) + QStringLiteral(" x ") + Mm1(page_.PaperHeight));
  const QString values = QStringLiteral("links %1   rechts %2   oben %3   unten %4")
                             .arg(Mm1(page_.MarginLeft), Mm1(page_.MarginRight), Mm1(page_.MarginTop), Mm1(page_.MarginBottom));
  // Mode 0 lists the unprintable margins, mode 1 is borderless without margins, and any other mode
  // lists how far the print area lies outside the paper.
  if (page_.PrintMode == 0)
    margins_->setText(QStringLiteral("Davon nicht bedruckbar (in mm):\n") + values);
  else if (page_.PrintMode == 1)
    margins_->setText(QStringLiteral("Randlos drucken:  dabei wird eventuell das Papiermaß etwas\n"
                                     "größer angenommen und über den Rand hinausgedruckt."));
  else
    margins_->setText(QStringLiteral("Randlos: vom Druckbereich liegen außerhalb des Papiers:\n") + values +
                      QStringLiteral("  mm"));
}

void PrintPreviewDialog::FollowPictureOrientation() {
  // Without a loaded picture the orientation stays as it is. A square picture counts as landscape.
  if (pictureWidth_ <= 0) return;
  SetOrientation(pictureWidth_ < pictureHeight_ ? 0 : 1);
}

// --- Pictures ----------------------------------------------------------------------------------

int PrintPreviewDialog::CurrentRow() const {
  // Falls back to row 0 while the list has no valid current row but entries exist, and gives -1
  // only when there are no entries.
  const int row = pictures->currentRow();
  return row >= 0 && row < static_cast<int>(entries_.size()) ? row : (entries_.empty() ? -1 : 0);
}

int PrintPreviewDialog::PictureCount() const { return static_cast<int>(entries_.size()); }

// An empty FileName means the current picture, which needs all three pointers from Prepare or else
// yields an empty Source. keep gives a shared_ptr that deletes nothing; a picture loaded from a
// file is owned by its Source.
PrintPreviewDialog::Source PrintPreviewDialog::LoadSource(const Entry& entry, bool fullResolution) const {
  Source s;
  const auto keep = [](const auto* p) { return std::shared_ptr<std::remove_pointer_t<decltype(p)>>(p, [](auto*) {}); };
  if (entry.Pic.FileName.empty()) {
    if (!full_ || !reduced_ || !engine_) return s;
    s.Picture = keep(fullResolution ? full_ : reduced_);
    s.Engine = keep(engine_);
    // The factor from the reduced to the full bitmap; for example 6000 / 1500 gives 4.
    s.Scale = reduced_->Width() > 0 ? static_cast<double>(full_->Width()) / reduced_->Width() : 1;
    s.Dpi = dpi_;
    s.Title = currentName_;
    s.Info = currentInfo_;
    // A positive frame size, as the engine reports it, replaces the bitmap's own size for layout.
    const TFrameLayout frame = engine_->FrameLayout(*full_);
    s.Width = frame.width > 0 ? frame.width : full_->Width();
    s.Height = frame.height > 0 ? frame.height : full_->Height();
    return s;
  }
  TMyJpegImageEx picture(entry.Pic.FileName);
  picture.Load();  // PictureError for an unreadable file
  auto bitmap = std::make_shared<Bitmap>(picture.TakeOriginal());
  const int dpi = picture.Related.DpiX();
  // A file without a resolution prints at 300 dpi in original size, like the current picture.
  s.Dpi = dpi > 0 ? dpi : 300;
  s.Title = std::filesystem::path(entry.Pic.FileName).filename().string();
  s.Info = PictureInfoFromReport(picture.BuildExifReport(), s.Title);
  // Files use the snapshot engine when one was taken, otherwise a default-constructed engine.
  s.Engine = snapshot_ ? keep(snapshot_.get()) : std::make_shared<const TProcess>();
  const TFrameLayout frame = s.Engine->FrameLayout(*bitmap);
  s.Width = frame.width > 0 ? frame.width : bitmap->Width();
  s.Height = frame.height > 0 ? frame.height : bitmap->Height();
  s.Picture = std::move(bitmap);
  return s;
}

void PrintPreviewDialog::LoadSelectedSource() {
  const int row = CurrentRow();
  // The source and size are cleared first, so a failed load leaves no picture and width 0.
  previewSource_ = Bitmap();
  pictureWidth_ = pictureHeight_ = 0;
  if (row < 0) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    const Source s = LoadSource(entries_[static_cast<size_t>(row)], false);
    if (s.Picture) {
      previewSource_ = *s.Picture;
      pictureWidth_ = s.Width;
      pictureHeight_ = s.Height;
      pictureDpi_ = s.Dpi;
      previewInfo_ = s.Info;
    }
  } catch (const std::exception& e) {
    // The wait cursor is removed before the error box appears.
    QApplication::restoreOverrideCursor();
    Message(QString::fromUtf8(e.what()), true);
    return;
  }
  QApplication::restoreOverrideCursor();
  // A large source is reduced before the preview renders it.
  const int longer = std::max(previewSource_.Width(), previewSource_.Height());
  // Sources with a longer side up to 1200 pixels are used as they are.
  if (longer > 1200) Resample(previewSource_, 1.0, longer / 800.0);
}

// The preview is processed by a copy of the engine, so the engine passed in or the snapshot is not
// changed. The current picture uses engine_, and files use the snapshot.
void PrintPreviewDialog::RenderPreview() {
  previewImage_ = QImage();
  const int row = CurrentRow();
  if (row < 0 || previewSource_.Empty()) return;
  const bool current = entries_[static_cast<size_t>(row)].Pic.FileName.empty();
  TProcess engine;
  if (current && engine_) engine.AssignFrom(*engine_, 1);
  else if (snapshot_) engine.AssignFrom(*snapshot_, 1);
  Bitmap copy = previewSource_;
  engine.Process(copy, copy.Bounds(), kStageHistograms);
  engine.DrawFrame(copy);
  try {
    engine.DrawCaption(copy, previewInfo_);
  } catch (const std::exception&) {
    // A malformed caption font shows the picture without its caption.
  }
  // The same slider / 127 correction that LayoutFromControls stores for printing.
  CorrectBrightness(copy, static_cast<float>(gamma->value() / 127.0));
  // copy() detaches the image from the local bitmap's buffer, which is freed on return.
  previewImage_ = QImage(copy.Data(), copy.Width(), copy.Height(), static_cast<qsizetype>(copy.Stride()),
                         QImage::Format_BGR888)
                      .copy();
}

// Each new entry takes the layout the controls hold now. folder_ becomes the first file's folder,
// and the first new entry is selected.
void PrintPreviewDialog::AddPictures(const QStringList& files) {
  if (files.isEmpty()) return;
  const int first = static_cast<int>(entries_.size());
  const TPrinterLayout layout = LayoutFromControls();
  updatesSuppressed_ = true;
  for (const QString& file : files) {
    entries_.push_back({TPicLayout{file.toStdString(), layout}, QFileInfo(file).fileName()});
    pictures->addItem(QFileInfo(file).fileName());
  }
  folder_ = std::filesystem::path(files.front().toStdString()).parent_path();
  updatesSuppressed_ = false;
  SelectPicture(first);
  UpdatePrintButton();
}

void PrintPreviewDialog::SelectPicture(int row) {
  if (row < 0 || row >= static_cast<int>(entries_.size())) return;
  if (pictures->currentRow() != row) {
    // Signals are blocked so that currentRowChanged does not call SelectPicture a second time.
    const bool blocked = pictures->blockSignals(true);
    pictures->setCurrentRow(row);
    pictures->blockSignals(blocked);
  }
  LoadSelectedSource();
  // The entry's layout goes into the controls. The Relayout inside ApplyLayout writes it back, and
  // to every entry while "Layout für alle Bilder gleich" is checked.
  ApplyLayout(entries_[static_cast<size_t>(row)].Pic.Layout);
  UpdatePrintButton();
}

void PrintPreviewDialog::RemoveSelectedPicture() {
  const int row = pictures->currentRow();
  if (row < 0 || row >= static_cast<int>(entries_.size())) return;
  entries_.erase(entries_.begin() + row);
  const bool blocked = pictures->blockSignals(true);
  delete pictures->takeItem(row);
  pictures->blockSignals(blocked);
  if (!entries_.empty()) {
    // The same row is selected again, or the new last row when the last one was removed.
    SelectPicture(std::min(row, static_cast<int>(entries_.size()) - 1));
  } else {
    previewImage_ = QImage();
    paper_->update();
  }
  UpdatePrintButton();
}

void PrintPreviewDialog::RemoveAllPictures() {
  entries_.clear();
  const bool blocked = pictures->blockSignals(true);
  pictures->clear();
  pictures->blockSignals(blocked);
  previewImage_ = QImage();
  paper_->update();
  UpdatePrintButton();
}

void PrintPreviewDialog::UpdatePrintButton() {
  const int n = PictureCount();
  // For example, two entries with 3 and 1 copies show "2 Bilder" and "Seiten gesamt: 4". The total
  // appears only when it exceeds the number of pictures.
  printButton->setText(n > 1 ? QStringLiteral("%1 Bilder").arg(n) : QStringLiteral("Drucken"));
  int pages = 0;
  for (const auto& e : entries_) pages += e.Pic.Layout.Copies;
  totalPages_->setText(pages > n ? QStringLiteral("Seiten gesamt: %1").arg(pages) : QString());
}

QString PrintPreviewDialog::PrintButtonText() const { return printButton->text(); }
QString PrintPreviewDialog::TotalPagesText() const { return totalPages_->text(); }
QString PrintPreviewDialog::SizeText() const { return size_->text(); }
bool PrintPreviewDialog::WarningShown() const { return warning_; }

// --- Laying out --------------------------------------------------------------------------------

void PrintPreviewDialog::Relayout() {
  // Nothing is laid out without pictures or while several controls are being set.
  if (entries_.empty() || updatesSuppressed_) return;
  ReadPage();
  // The border is lowered to fit the paper. Blocked signals keep that change from starting another
  // Relayout.
  const int fitted = FitBorderMm(border->value(), page_.PaperWidth, page_.PaperHeight);
  if (fitted != border->value()) {
    const bool blocked = border->blockSignals(true);
    border->setValue(fitted);
    border->blockSignals(blocked);
  }
  const int b = border->value() * 10;
  // The edits name directions on the paper as it lies in the printer, so in landscape the two
  // offsets swap to page coordinates.
  offset_ = orientation_ == 0 ? TOffset{xOffset->value(), yOffset->value()} : TOffset{yOffset->value(), xOffset->value()};
  // The two edits name the paper as it lies in the printer.
  xOffsetLabel_->setText(orientation_ == 0 ? QStringLiteral("horiz.") : QStringLiteral("vertikal"));
  yOffsetLabel_->setText(orientation_ == 0 ? QStringLiteral("vertikal") : QStringLiteral("horiz."));
  const QString right = QStringLiteral("Feinkorrektur: verschiebt die Druckposition nach rechts."),
                down = QStringLiteral("Feinkorrektur: verschiebt die Druckposition nach unten.");
  xOffset->setToolTip(orientation_ == 0 ? right : down);
  yOffset->setToolTip(orientation_ == 0 ? down : right);

  const TPrinterLayout layout = LayoutFromControls();
  // The scale is in tenths of a millimetre per pixel and is computed for the area inside the
  // border, with height first and then width.
  mmPerPixel_ = ScaleFactor(layout.InfixStyle, pictureWidth_, pictureHeight_, pictureDpi_, layout.LongSide,
                            page_.PaperHeight - 2 * b, page_.PaperWidth - 2 * b);
  const int row = CurrentRow();
  if (sameLayout->isChecked()) {
    for (auto& e : entries_) e.Pic.Layout = layout;
  } else if (row >= 0) {
    entries_[static_cast<size_t>(row)].Pic.Layout = layout;
  }
  placement_ = PlacePicture(layout, page_.PaperWidth, page_.PaperHeight, pictureWidth_, pictureHeight_, mmPerPixel_);

  TPrintParameters p;
  p.Orientation = orientation_;
  p.OffsetX = layout.OffsetX;
  p.OffsetY = layout.OffsetY;
  p.Page = page_;
  p.Placement = placement_;
  p.CaptionOn = layout.TextOn;
  p.CaptionText = layout.Text;
  p.CaptionFont = layout.TextFont;
  p.CaptionAlign = layout.TextAlign;
  caption_ = LayoutPrintCaption(p, previewInfo_);
  // The caption's bottom edge is passed as well, or 0 when there is no caption.
  warning_ = PrinterCutsOff(page_, offset_, placement_, caption_.Empty() ? 0 : caption_.Top + caption_.Height);
  warningLabel_->setVisible(warning_);

  const int longer = std::max(pictureWidth_, pictureHeight_);
  // A box with focus is not overwritten while the user types. Blocked signals avoid another
  // Relayout and the switch to user-defined.
  const auto show = [](QSpinBox* s, int v) {
    if (s->hasFocus()) return;
    const bool blocked = s->blockSignals(true);
    s->setValue(v);
    s->blockSignals(blocked);
  };
  show(xPos, Round(placement_.X / 10.0));
  show(yPos, Round(placement_.Y / 10.0));
  // For example 0.847 tenths of a millimetre per pixel times 3000 pixels is 2541, shown as 254 mm.
  show(longSide, Round(mmPerPixel_ * longer / 10.0));

  const Rect printed = PrintedRect(page_, offset_, placement_);
  sizeText_ = QStringLiteral("Bildgröße:  %1 x %2 mm    Ausgabe mit %3 dpi")
                  .arg(Mm1(printed.Width()), Mm1(printed.Height()))
                  .arg(mmPerPixel_ > 0 ? Round(254 / mmPerPixel_) : 0);
  size_->setText(sizeText_);
  UpdatePrintButton();
  paper_->update();
}

void PrintPreviewDialog::SwitchToUserDefined() {
  if (modes[4]->isChecked()) return;
  modes[4]->setChecked(true);
}

// Dragging unchecks "zentriert" under suppression, so that handler returns early; the position
// boxes are enabled here instead.
void PrintPreviewDialog::Dragged(QPoint delta) {
  SwitchToUserDefined();
  if (centred->isChecked()) {
    updatesSuppressed_ = true;
    centred->setChecked(false);
    xPos->setEnabled(true);
    yPos->setEnabled(true);
    updatesSuppressed_ = false;
  }
  // Pixels divided by previewScale_ give tenths of a millimetre, and a further division by 10
  // gives millimetres. For example 15 pixels at scale 0.1448 is 103.6 tenths, which rounds to 10
  // mm.
  const int dx = Round(delta.x() / previewScale_ / 10), dy = Round(delta.y() / previewScale_ / 10);
  if (dx == 0 && dy == 0) return;
  updatesSuppressed_ = true;
  xPos->setValue(xPos->value() + dx);
  yPos->setValue(yPos->value() + dy);
  updatesSuppressed_ = false;
  Relayout();
}

void PrintPreviewDialog::Wheel(int steps) {
  if (gamma->hasFocus()) printButton->setFocus();
  SwitchToUserDefined();
  int value = longSide->value();
  for (int i = 0; i < std::abs(steps); ++i) {
    // Above 99 mm each step changes the size by 0.8 percent, below it by 1 mm. For example 200
    // gives lround(201.6) = 202, and 100 gives 101.
    if (value > 99) value = Round(value * (steps > 0 ? 1.008 : 0.992));
    else value += steps > 0 ? 1 : -1;
  }
  updatesSuppressed_ = true;
  // The spin box clamps the result to 10 to 9999.
  longSide->setValue(value);
  updatesSuppressed_ = false;
  Relayout();
}

// --- Caption -----------------------------------------------------------------------------------

void PrintPreviewDialog::EditCaption() {
  // A non-empty result switches the caption on; an empty one leaves the checkbox as it was.
  TextEditDialog dialog(this);
  QStringList lines;
  for (int i = 0; i < captionLines->count(); ++i) lines << captionLines->item(i)->text();
  dialog.SetLines(lines);
  if (dialog.exec() != QDialog::Accepted) return;
  captionLines->clear();
  captionLines->addItems(dialog.Lines());
  if (!dialog.Lines().isEmpty()) captionOn->setChecked(true);
  Relayout();
}

// The dialog starts from the stored font or the fallback. A chosen font without a point size keeps
// the old size, and the colour is kept from the stored text. The button shows the family at 10
// points.
void PrintPreviewDialog::ChooseFont() {
  FontSpec fontText;
  try {
    fontText = FontFromText(captionFont.toStdString());
  } catch (const FontTextError&) {
    fontText = FontFromText("Arial,18,0000,$00000000");
  }
  QFont initial(QString::fromStdString(fontText.name));
  initial.setPointSize(std::max(fontText.size, 1));
  initial.setBold(fontText.bold);
  initial.setItalic(fontText.italic);
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, initial, this);
  if (!ok) return;
  fontText.name = chosen.family().toStdString();
  fontText.size = chosen.pointSize() > 0 ? chosen.pointSize() : fontText.size;
  fontText.bold = chosen.bold();
  fontText.italic = chosen.italic();
  fontText.underline = chosen.underline();
  fontText.strikeOut = chosen.strikeOut();
  captionFont = QString::fromStdString(FontToText(fontText));
  QFont shown = chosen;
  shown.setPointSize(10);
  fontButton->setFont(shown);
  fontButton->setText(chosen.family());
  Relayout();
}

// --- Printing ----------------------------------------------------------------------------------

void PrintPreviewDialog::Message(const QString& text, bool error) {
  // The text is always kept in lastMessage. While answerQuestion is set, no box is shown.
  lastMessage = text;
  if (answerQuestion) return;
  if (error) QMessageBox::critical(this, windowTitle(), text);
  else QMessageBox::information(this, windowTitle(), text);
}

// With no entries, the dialog only beeps. PDF output uses pdfFile when set; otherwise it asks for
// a file, suggesting the current file's stem in folder_, and returns false on cancel.
bool PrintPreviewDialog::Print() {
  if (entries_.empty()) {
    QApplication::beep();
    return false;
  }
  if (printer_.outputFormat() == QPrinter::PdfFormat) {
    QString file = pdfFile;
    if (file.isEmpty()) {
      const auto base = std::filesystem::path(currentName_).stem().string();
      file = QFileDialog::getSaveFileName(this, QStringLiteral("Als PDF-Datei drucken"),
                                          QString::fromStdString((folder_ / (base + ".pdf")).string()),
                                          QStringLiteral("PDF-Datei (*.pdf)"));
      if (file.isEmpty()) return false;
    }
    printer_.setOutputFileName(file);
  }
  // The selected row is remembered, because printing moves the list through every entry.
  const int selected = CurrentRow();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool printed = true;
  try {
    // PrintPictures asks this callback for each entry in turn. The callback loads the picture at
    // full resolution and plans its page with the entry's own layout and orientation.
    PrintPictures(printer_, PictureCount(), [this](int i) {
      const bool blocked = pictures->blockSignals(true);
      pictures->setCurrentRow(i);
      pictures->blockSignals(blocked);
      const Entry& entry = entries_[static_cast<size_t>(i)];
      const TPrinterLayout& l = entry.Pic.Layout;
      Source s = LoadSource(entry, true);
      if (!s.Picture) throw PrintError("Kein Bild zum Drucken.");
      // Each entry's own orientation is set on the printer before its page is read.
      printer_.setPageOrientation(l.Orientation ? QPageLayout::Landscape : QPageLayout::Portrait);
      const TPagePlan plan = PlanPage(l, ReadPrinterPage(printer_), l.Orientation, s.Width, s.Height, s.Dpi);
      TPrintItem item;
      TPrintParameters& p = item.Params;
      p.Source = s.Picture.get();
      p.Engine = s.Engine.get();
      p.Scale = s.Scale;
      p.DeltaGamma = l.DeltaGamma;
      p.Orientation = plan.Orientation;
      p.Copies = l.Copies;
      p.Page = plan.Page;
      p.Title = s.Title;
      p.OffsetX = l.OffsetX;
      p.OffsetY = l.OffsetY;
      p.MmPerPixel = plan.MmPerPixel;
      p.CaptionText = l.Text;
      p.CaptionFont = l.TextFont;
      p.CaptionAlign = l.TextAlign;
      p.CaptionOn = l.TextOn;
      p.Placement = plan.Placement;
      item.Info = s.Info;
      // The item keeps the shared pointers, so the picture and engine that Params points at raw
      // stay alive while it is printed.
      item.Picture = s.Picture;
      item.Engine = s.Engine;
      return item;
    });
  } catch (const std::exception& e) {
    printed = false;
    // The wait cursor is lifted for the error box and then set again, so the single restore below
    // stays balanced.
    QApplication::restoreOverrideCursor();
    Message(QString::fromUtf8(e.what()), true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  const bool blocked = pictures->blockSignals(true);
  // The earlier selection is restored without loading the picture again.
  pictures->setCurrentRow(selected);
  pictures->blockSignals(blocked);
  // The printer's orientation follows the dialog again.
  ReadPage();
  QApplication::restoreOverrideCursor();
  return printed;
}

}  // namespace kv::ui
