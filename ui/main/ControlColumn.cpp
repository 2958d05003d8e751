/*
 * Builds the whole control column: an exposure panel, three tab widgets of pages, a gradation
 * panel and a filter panel, then the mask and sharpen dialogs. Rows of the control table go
 * through the binding, whose hooks are wired here to the Shift chaining of slider groups. Widgets
 * outside the table register a refresher, which ShowParameters runs after the binding has shown
 * the engine's values. Pipette buttons share one picking mode, kept in pickMode_ and mirrored on
 * every button by SetPickMode.
 */
#include "ui/main/ControlColumn.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/main/MaskDialog.h"
#include "ui/main/MouseTrackBar.h"
#include "ui/main/SharpenDialog.h"

namespace kv::ui {

namespace {

// Forwards a left click on a label to a handler.
class ClickFilter : public QObject {
 public:
  ClickFilter(std::function<void()> onClick, QObject* parent) : QObject(parent), onClick_(std::move(onClick)) {}

 protected:
  // A left press is consumed whether or not the label is enabled, but the handler runs only when
  // it is; other events pass on.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget && widget->isEnabled()) onClick_();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> onClick_;
};

}  // namespace

// The binding's hooks are wired before any page is built: Shift on a slider starts a chain,
// releasing Shift ends it, and every user change is passed to FollowChain.
TControlColumn::TControlColumn(TDocument& document, TStandardSet& standard, QWidget* parent)
    : QWidget(parent), document_(document), standard_(standard),
      binding_(std::make_unique<TControlBinding>(document, standard, this)) {
  binding_->pressed = [this](const ControlRow& row, bool shift) {
    if (shift) StartChain(row);
  };
  binding_->shiftReleased = [this](const ControlRow& row) { EndChain(row); };
  binding_->focused = [this](const ControlRow& row) {
    // Focusing a slider of another group moves an active link there.
    const int group = GroupOf(row);
    // chain_ 0 means no chain is active, and a group of 0 means the row belongs to none; only a
    // move to a different, real group restarts the chain.
    if (chain_ != 0 && group != 0 && group != chain_) StartChain(row);
  };
  binding_->anyChange = [this](const ControlRow& row) { FollowChain(row.name); };

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(4);
  // From the top: the exposure panel, three tab controls (tone, colour, detail), the gradation
  // panel and the filter panel. Three controls keep every tab title readable in a narrow column.
  layout->addWidget(BuildExposurePanel());

  pages_ = new QWidget;
  auto* pagesLayout = new QVBoxLayout(pages_);
  pagesLayout->setContentsMargins(0, 0, 0, 0);
  tabs1_ = new QTabWidget;
  tabs1_->addTab(BuildLightsPage(), QStringLiteral("Lichter..."));
  tabs1_->addTab(BuildContrastPage(), QStringLiteral("Kontrast"));
  tabs1_->addTab(BuildSpectrumPage(), QStringLiteral("Spektrum"));
  tabs2_ = new QTabWidget;
  tabs2_->addTab(BuildColoursPage(), QStringLiteral("Farben"));
  tabs2_->addTab(BuildBlackWhitePage(), QStringLiteral("S/W"));
  tabs2_->addTab(BuildFramePage(), QStringLiteral("Rahmen"));
  tabs2_->addTab(BuildTextPage(), QStringLiteral("Text"));
  tabs3_ = new QTabWidget;
  tabs3_->addTab(BuildSharpenPage(), QStringLiteral("Schärfen/CA"));
  tabs3_->addTab(BuildVignettePage(), QStringLiteral("Vignette/Verlauf"));
  tabs3_->addTab(BuildGrainPage(), QStringLiteral("Korn"));
  // A tab change ends an armed pipette; the histogram's markers depend on the page.
  for (QTabWidget* tabs : {tabs1_, tabs2_, tabs3_}) {
    tabs->setUsesScrollButtons(true);
    connect(tabs, &QTabWidget::currentChanged, this, [this] {
      // Only modes from pmGreyPoint to pmVignetteCentre are cleared; other modes stay armed across
      // tab changes.
      if (pickMode_ >= pmGreyPoint && pickMode_ <= pmVignetteCentre) SetPickMode(pmNone);
      if (histogramModeChanged) histogramModeChanged();
    });
    pagesLayout->addWidget(tabs);
  }
  layout->addWidget(pages_);
  layout->addWidget(BuildGradationPanel());
  layout->addWidget(BuildFilterPanel());
  layout->addStretch(1);

  maskDialog_ = new TMaskDialog(*this, this);
  sharpenDialog_ = new TSharpenDialog(*this, this);
  // The controls show the engine's values first, then start disabled until a picture is loaded.
  ShowParameters();
  SetPictureLoaded(false);
}

TControlColumn::~TControlColumn() = default;

TMaskDialog* TControlColumn::MaskDialog() { return maskDialog_; }
TSharpenDialog* TControlColumn::SharpenDialog() { return sharpenDialog_; }

// The binding goes first, so the refreshers read parameters already snapped to control positions.
void TControlColumn::ShowParameters() {
  binding_->SetAllFromEngine();
  for (auto& refresh : refreshers_) refresh();
}

void TControlColumn::ParametersReplaced() {
  ResetAutoToneCaption();
  ShowParameters();
}

// Besides the pages, every child widget named kvNeedsPicture and both dialogs follow the loaded
// state.
void TControlColumn::SetPictureLoaded(bool loaded) {
  pages_->setEnabled(loaded);
  for (QWidget* w : findChildren<QWidget*>(QStringLiteral("kvNeedsPicture"))) w->setEnabled(loaded);
  if (maskDialog_) maskDialog_->setEnabled(loaded);
  if (sharpenDialog_) sharpenDialog_->setEnabled(loaded);
}

void TControlColumn::PreviewShown() {
  SetPictureLoaded(document_.PictureLoaded);
  ShowFrameSize();
}

// The same pair that TControlBinding::Reset sends: report a change, then the release that ends it.
void TControlColumn::Render() {
  document_.ParameterChanged();
  document_.ControlReleased();
}

// The field is written through the member pointer, `after` runs before the render, and the
// refresher sets the box with its signals blocked, so a reload neither writes nor renders.
QCheckBox* TControlColumn::AddCheck(QGridLayout* grid, const QString& text, const QString& hint,
                                    bool TProcessParams::*field, std::function<void()> after) {
  auto* box = new QCheckBox(text);
  if (!hint.isEmpty()) box->setToolTip(hint);
  grid->addWidget(box, grid->rowCount(), 0, 1, 3);
  connect(box, &QCheckBox::clicked, this, [this, field, after = std::move(after)](bool on) {
    document_.Params().*field = on;
    if (after) after();
    Render();
  });
  AddRefresh([this, box, field] {
    const QSignalBlocker block(box);
    box->setChecked(document_.Params().*field);
  });
  return box;
}

QLabel* TControlColumn::ClickableCaption(const QString& text, std::function<void()> onClick) {
  auto* label = new QLabel(text);
  label->setCursor(Qt::PointingHandCursor);
  label->setToolTip(QStringLiteral("zurückstellen: Klick auf den Wert oder den Bezeichner"));
  // The filter is a child of the label, so it is deleted together with the label.
  label->installEventFilter(new ClickFilter(std::move(onClick), label));
  return label;
}

QToolButton* TControlColumn::Pipette(const QString& text, const QString& hint, int mode) {
  // The buttons' names, by picking mode.
  static const char* const kNames[] = {"",
                                       "GraupunktSpdBtn",
                                       "HauttonSpdBtn",
                                       "FilmSpdBtn",
                                       "LichterkompSchwelleSpdBtn",
                                       "SchattenschwelleSpdBtn",
                                       "LichterSchwelleSpdBtn",
                                       "KontrastPositionSpdBtn",
                                       "FarbtonSpdBtn",
                                       "SchwarzSpdBtn",
                                       "RahmenSpdBtn1",
                                       "RahmenSpdBtn2",
                                       "RahmenSpdBtn3",
                                       "TextColorSpeedBtn",
                                       "TextPosSpdBtn",
                                       "VignMitteSpdBtn",
                                       "VerlaufTonwertSpdBtn"};
  auto* button = new QToolButton;
  // kNames is indexed by picking mode; mode 0 and modes beyond the table get no object name.
  if (mode > 0 && mode < static_cast<int>(std::size(kNames))) button->setObjectName(QString::fromUtf8(kNames[mode]));
  button->setText(text);
  button->setCheckable(true);
  button->setToolTip(hint + QStringLiteral(" Zum Wiederholen kurz Strg drücken."));
  // SetPickMode finds the pipettes by this property.
  button->setProperty("kvPickMode", mode);
  // Unchecking a pipette sets pmNone.
  connect(button, &QToolButton::clicked, this, [this, mode](bool on) { SetPickMode(on ? mode : pmNone); });
  return button;
}

// The object name carries the tag as kvHold<tag>, and press and release pass the same tag to
// HoldPressed and HoldReleased.
QToolButton* TControlColumn::HoldButton(const QString& hint, int tag) {
  auto* button = new QToolButton;
  button->setText(QStringLiteral("aus"));
  button->setToolTip(hint);
  button->setObjectName(QStringLiteral("kvHold%1").arg(tag));
  connect(button, &QToolButton::pressed, this, [this, tag] { HoldPressed(tag); });
  connect(button, &QToolButton::released, this, [this, tag] { HoldReleased(tag); });
  return button;
}

// lastPickMode_ keeps the last mode other than pmNone. Each pipette is checked only when its mode
// is the one set, and pmNone unchecks them all; the anchor panel shows only for pmTextPosition.
void TControlColumn::SetPickMode(int mode) {
  pickMode_ = mode;
  if (mode != pmNone) lastPickMode_ = mode;
  for (QToolButton* button : findChildren<QToolButton*>()) {
    const QVariant m = button->property("kvPickMode");
    if (m.isValid()) {
      const QSignalBlocker block(button);
      button->setChecked(m.toInt() == mode && mode != pmNone);
    }
  }
  if (anchorPanel_) anchorPanel_->setVisible(mode == pmTextPosition);
  if (pickModeChanged) pickModeChanged(mode);
}

}  // namespace kv::ui
