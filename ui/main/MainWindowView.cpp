// The main window's view: layout with the splitter, zoom and fitting, full screen, border and
// background, the status panels and the caption, the hold buttons, the dispatch of mouse events
// on the picture and the key and wheel rules.
#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QWheelEvent>
#include <cmath>

#include "controller/ViewTexts.h"
#include "engine/ViewDisplays.h"
#include "ui/main/BGColorDialog.h"
#include "ui/main/ControlColumn.h"
#include "ui/main/KeyTable.h"
#include "ui/loupe/Loupe.h"
#include "ui/loupe/LoupeTools.h"
#include "ui/main/MainWindow.h"
#include "ui/main/MouseTrackBar.h"
#include "ui/main/PictureListPanel.h"
#include "ui/main/PickMarker.h"
#include "ui/main/PreviewView.h"
#include "ui/main/StatusPanels.h"

namespace kv::ui {

namespace {

// Shown by HoldPressed when the preview and the original differ in size.
const QString kFrameNotice =
    QStringLiteral(" Bitte den Rahmen abschalten! Diese Funktion arbeitet nicht mit dem Rahmen zusammen.");
// Shown by HandleInput when a save key arrives while a save is still running.
const QString kSavingNotice = QStringLiteral(
    "Das Speichern ist erst wieder möglich, wenn diese Meldung verschwindet. Das Speichern des letzten Bildes dauert "
    "noch an.");

// Wraps the bitmap's rows as BGR888 with the bitmap's stride. copy() gives the image its own
// pixels, so it no longer depends on the bitmap's memory. The device pixel ratio makes one bitmap
// pixel draw as one device pixel.
QImage ImageOf(const Bitmap& bitmap, qreal ratio) {
  QImage image = QImage(bitmap.Data(), bitmap.Width(), bitmap.Height(), static_cast<qsizetype>(bitmap.Stride()),
                        QImage::Format_BGR888)
                     .copy();
  image.setDevicePixelRatio(ratio);
  return image;
}

// The widget designer's scale: the column was laid out for a 13-pixel line of text.
double ColumnScale(const QWidget& w) { return std::max(1.0, w.fontMetrics().height() / 13.0); }

// Edits in which the zoom keys are text, not commands.
bool ZoomKeysIgnoredIn(const QWidget* focus) {
  // No focused widget means no edit, so the zoom keys stay commands.
  if (!focus) return false;
  static const QStringList kEdits = {QStringLiteral("BreiteEdit"), QStringLiteral("HoeheEdit"),
                                     QStringLiteral("BreiteFEdit"), QStringLiteral("HoeheFEdit"),
                                     QStringLiteral("spTransEdit")};
  // Matched by object name.
  return kEdits.contains(focus->objectName());
}

// Crop modes: the crop rectangle, the free crop and the perspective quad of the alignment.
bool IsCropMode(int toolMode) { return toolMode == 1 || toolMode == 2 || toolMode == 4; }

// Covers both the main Return key and the keypad Enter.
bool IsEnterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// The two edits of the frame's extension ratio: the only line edits of the "Rahmen" page.
bool IsFrameRatioEdit(const QWidget* focus, const TControlColumn* column) {
  // Only line edits qualify, and without a column there is no frame page to search.
  if (!qobject_cast<const QLineEdit*>(focus) || !column) return false;
  // Looks through both tab widgets for a page titled "Rahmen" that contains the focused edit.
  for (const QTabWidget* t : {column->FirstTabs(), column->SecondTabs()})
    for (int i = 0; i < t->count(); ++i)
      if (t->tabText(i) == QStringLiteral("Rahmen") && t->widget(i)->isAncestorOf(focus)) return true;
  return false;
}

// Editable line edits and any spin box count as number edits; read-only line edits do not.
bool IsNumberEdit(const QWidget* focus) {
  if (!focus) return false;
  if (const auto* edit = qobject_cast<const QLineEdit*>(focus)) return !edit->isReadOnly();
  return qobject_cast<const QAbstractSpinBox*>(focus) != nullptr;
}

}  // namespace

// Sees every key and wheel event of the application before the widgets do; only those of this
// window are handled.
class InputFilter : public QObject {
 public:
  explicit InputFilter(MainWindow* window) : window_(window) {}
  // Returning true swallows the event for every widget; false lets it go on.
  bool eventFilter(QObject* watched, QEvent* event) override { return window_->HandleInput(watched, event); }

 private:
  MainWindow* window_;
};

// --- Layout --------------------------------------------------------------------------------------

QWidget* MainWindow::BuildSplitter(QWidget* column, QWidget* view) {
  // Kept for StoreWindow, which saves the column's width, and for SetToolMode, which hides it.
  column_ = column;
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setObjectName(QStringLiteral("Splitter1"));
  // Neither side can be dragged shut.
  splitter->setChildrenCollapsible(false);
  // The column was designed 250 pixels wide (233 to 320) for a smaller font; it never gets
  // narrower than its controls need.
  const double scale = ColumnScale(*this);
  // needed is the scroll area's content width plus its vertical scroll bar and 4 pixels.
  int needed = 0;
  if (auto* area = qobject_cast<QScrollArea*>(column); area && area->widget())
    needed = area->widget()->sizeHint().width() + area->verticalScrollBar()->sizeHint().width() + 4;
  // Worked example: with a 15.6-pixel font the scale is 1.2. The lower bound is then 280; if the
  // controls need 300, the minimum is 300, the maximum is max(384, 360) = 384, and the initial
  // width is max(300, 300) = 300.
  const int minimum = std::max(static_cast<int>(std::lround(233 * scale)), needed);
  column->setMinimumWidth(minimum);
  column->setMaximumWidth(std::max(static_cast<int>(std::lround(320 * scale)), minimum + 60));
  splitter->addWidget(column);
  splitter->addWidget(view);
  // Only the view grows when the window is resized.
  splitter->setStretchFactor(1, 1);
  // The 1000 for the view is a proportion; the splitter scales both sizes to the room it has.
  splitter->setSizes({std::max(static_cast<int>(std::lround(250 * scale)), minimum), 1000});

  // The view may pan in the filter mode (0) and with the hand (6).
  view_->canPan = [this] { return toolMode_ == 0 || toolMode_ == 6; };
  // Press dispatch, first match wins: an armed pipette, the middle-button loupe, a right-button
  // temporary hand, a left-button crop drag in mode 0, and finally the tool's mouse callback in
  // the other modes.
  connect(view_, &PreviewView::picturePressed, this,
          [this](Qt::MouseButton button, QPoint point, Qt::KeyboardModifiers modifiers, bool inside) {
            // An armed pipette takes the click; its marker stays there unless Ctrl is held.
            if (button == Qt::LeftButton && inside && toolMode_ == 0 && controls_->PickInView(point)) {
              if (!(modifiers & Qt::ControlModifier)) ShowPickMarker(view_->Picture(), point, view_->Image().size());
              return;
            }
            if (button == Qt::MiddleButton && (toolMode_ == 0 || toolMode_ == 6)) {
              MiddleClickLoupe(point);
            } else if (button == Qt::RightButton && toolMode_ == 0 && view_->Panning()) {
              toolMode_ = 6;  // the hand, until the button is released
              view_->Picture()->setCursor(Qt::ClosedHandCursor);
            } else if (button == Qt::LeftButton && toolMode_ == 0 && inside && document_->PictureLoaded) {
              CropDragPressed(point);
            } else if (toolMode_ != 0 && toolMode_ != 6 && toolMouse && inside) {
              toolMouse(QEvent::MouseButtonPress, button, point);
            }
          });
  // A right release ends the temporary hand from the press handler. A left release always reaches
  // CropDragReleased, whatever the mode.
  connect(view_, &PreviewView::pictureReleased, this, [this](Qt::MouseButton button, QPoint point) {
    if (button == Qt::RightButton && toolMode_ == 6) {
      toolMode_ = 0;
      view_->Picture()->setCursor(Qt::CrossCursor);
    } else if (toolMode_ != 0 && toolMode_ != 6 && toolMouse) {
      toolMouse(QEvent::MouseButtonRelease, button, point);
    }
    if (button == Qt::LeftButton) CropDragReleased(point);
  });
  // The colour readout follows the mouse only while no button is held. A crop drag that takes the
  // move stops it from reaching the tool.
  connect(view_, &PreviewView::pictureMoved, this, [this](QPoint point, Qt::MouseButtons buttons, bool inside) {
    if (buttons == Qt::NoButton) Readout(point, inside);
    if ((buttons & Qt::LeftButton) && CropDragMoved(point)) return;
    if (toolMode_ != 0 && toolMode_ != 6 && toolMouse) toolMouse(QEvent::MouseMove, Qt::NoButton, point);
  });
  // In mode 0, a double click outside the picture, or with no picture loaded, opens the file
  // dialog.
  connect(view_, &PreviewView::pictureDoubleClicked, this, [this](QPoint point, bool inside) {
    if (toolMode_ == 0 && (!inside || !document_->PictureLoaded)) commands_.Trigger("file.open");
    else if (toolMode_ != 0 && toolMouse) toolMouse(QEvent::MouseButtonDblClick, Qt::LeftButton, point);
  });
  view_->Picture()->setCursor(Qt::CrossCursor);

  // Installed on the whole application and owned by the window through the unique_ptr.
  inputFilter_ = std::make_unique<InputFilter>(this);
  qApp->installEventFilter(inputFilter_.get());
  // Tells a Ctrl tap from a held Ctrl. Pressing sets ctrlTaps_ to 1 and starts the timer. A
  // release within a second still sees 1 and re-arms the pipette. If the timeout comes first, the
  // count goes to 2 and the release re-arms nothing.
  ctrlTimer_ = new QTimer(this);
  ctrlTimer_->setInterval(1000);
  connect(ctrlTimer_, &QTimer::timeout, this, [this] {
    // A second press within the second also makes the count 2, so that release does not re-arm
    // either.
    if (ctrlTaps_ > 0) ++ctrlTaps_;  // a held Ctrl is no tap
    ctrlTimer_->stop();
  });
  return splitter;
}

void MainWindow::BuildStatusBar() {
  // Eleven panels. panels_ keeps direct pointers for StatusPanelText and for the colouring in
  // SetDocumentStatus.
  statusRow_ = new TStatusPanels(11, this);
  for (int i = 0; i < 11; ++i) panels_[i] = statusRow_->Panel(i);
  statusBar()->addWidget(statusRow_, 1);
  statusRow_->SetText(0, QStringLiteral(" Exif-Daten: "));
  readout_ = new QLabel(this);
  readout_->setObjectName(QStringLiteral("RGBLabel"));
  statusBar()->addPermanentWidget(readout_);
  // The hold buttons are driven through HandleInput's mouse branch, which lets both the left and
  // the right button reach HoldPressed.
  holdOriginal_ = new QToolButton(this);
  holdOriginal_->setObjectName(QStringLiteral("OrigSpeedBtn"));
  holdOriginal_->setText(QStringLiteral("Original"));
  holdOriginal_->setToolTip(QStringLiteral("gedrückt halten:  zeigt das Original"));
  holdWarning_ = new QToolButton(this);
  holdWarning_->setObjectName(QStringLiteral("WarnungSpeedBtn"));
  holdWarning_->setText(QStringLiteral("Warnung"));
  holdWarning_->setToolTip(QStringLiteral(
      "gedrückt halten:  zeigt die übersteuerten Bildteile\nrechte Maustaste: übersteuert schon im Original"));
  // Permanent widgets sit at the right end of the status bar, after the readout.
  for (QToolButton* b : {holdOriginal_, holdWarning_}) {
    statusBar()->addPermanentWidget(b);
  }
}

// --- Status texts and caption --------------------------------------------------------------------

void MainWindow::SetDocumentStatus(int panel, const std::string& text) {
  // Document panel 1 is shown in status panel 0 and document panel 0 in status panel 1; StatusText
  // reverses this mapping. Panel 0 turns red while its text contains "Speichern ..." and green
  // otherwise.
  if (panel == 1) {
    statusRow_->SetText(0, QString::fromStdString(text));
    const bool saving = text.find("Speichern ...") != std::string::npos;
    panels_[0]->setStyleSheet(saving ? QStringLiteral("background: #d02020; color: white")
                                     : QStringLiteral("background: #20a020; color: white"));
    // Menu availability follows the save state that this text reports.
    RefreshMenus();
  } else if (panel == 0) {
    const TDocument& d = *document_;
    // Without a second bitmap there is no size or zoom to report, so the text is shown as given.
    if (d.OrigBitmap2.Empty()) {
      statusRow_->SetText(1, QString::fromStdString(text));
      return;
    }
    // The percentage is OrigBitmap's width over OrigBitmap2's width; for example, 1000 over 4000
    // gives 25%. Up to 8 pixels wide, 100% is assumed.
    const double zoom = d.OrigBitmap.Width() > 8 ? d.OrigBitmap.Width() * 100.0 / d.OrigBitmap2.Width() : 100.0;
    statusRow_->SetText(1, QString::fromStdString(SizeStatusText(d.OrigBitmap2.Width(), d.OrigBitmap2.Height(), zoom)));
    // With the loupe visible the caption comes from ShowViewCaption; otherwise the view menu's
    // title shows the rounded percentage.
    if (loupe_ && loupe_->isVisible()) ShowViewCaption();
    else if (QAction* view = commands_.MenuAction("view"))
      view->setText(QStringLiteral(" &Ansicht: %1% ").arg(std::lrint(zoom)));
  }
}

QString MainWindow::StatusPanelText(int panel) const {
  // Out-of-range panel numbers give an empty text.
  return panel >= 0 && panel < 11 ? panels_[panel]->text() : QString();
}

QString MainWindow::StatusText(int panel) const {
  if (panel == 0) return panels_[1]->text();
  if (panel == 1) return panels_[0]->text();
  // Panel 2 stands for the file list's navigation caption.
  if (panel == 2) return QString::fromStdString(document_->Files.State().Caption);
  return {};
}

void MainWindow::PictureShown() {
  const void* picture = document_->Picture.get();
  const std::string file = document_->CurrentFile().string();
  // A new picture object or a new file path each counts as another picture; both are compared, so
  // either change refits the view and resets the loupe.
  if (picture != shownPicture_ || file != shownFile_) {
    // Another picture: the view fits it, the status bar shows its camera data.
    shownPicture_ = picture;
    shownFile_ = file;
    fitMode_ = true;
    if (loupe_) loupe_->NewPicture();
    if (loupeTools_) loupeTools_->ResetAnchors(true);
    const std::vector<std::string> fields =
        document_->Picture ? ExifStatusFields(document_->Picture->BuildExifReport()) : std::vector<std::string>();
    // Status panels 2 to 10 take EXIF fields 0 to 8. With five fields, panels 2 to 6 are filled
    // and 7 to 10 are cleared; fields past the ninth are not shown.
    for (int i = 2; i < 11; ++i) {
      const bool shown = size_t(i - 2) < fields.size();
      statusRow_->SetText(i, shown ? QStringLiteral(" %1 ").arg(QString::fromStdString(fields[size_t(i - 2)])) : QString());
    }
  }
  // An empty text refreshes the size and zoom panel from the bitmaps.
  SetDocumentStatus(0, std::string());
  RefreshTitle();
  RefreshMenus();
}

void MainWindow::RefreshTitle() {
  if (!document_->PictureLoaded) {
    setWindowTitle(QStringLiteral("Kelvano"));
    return;
  }
  const QString caption = QString::fromStdString(WindowCaption(document_->CurrentFile(), !document_->NoOriginal));
  setWindowTitle(caption);
  if (fullScreenName_) {
    // Keeps the caption from four characters past its first colon; with no colon, indexOf gives -1
    // and the text starts at position 3.
    const QString name = caption.mid(caption.indexOf(QLatin1Char(':')) + 4);
    fullScreenName_->setText(name + QStringLiteral("   - Vollbildmodus -  [x]"));
  }
}

// --- Zoom, fitting, screen -----------------------------------------------------------------------

void MainWindow::FormResize() {
  // Refits only in fit mode; a chosen fixed zoom survives resizing.
  if (!document_->PictureLoaded) return;
  if (fitMode_) document_->FitToView();
}

// Returns false when no picture is shown, a tool is active or the command is not a zoom. The loupe
// gets the first chance to take the command.
bool MainWindow::Zoom(const char* command) {
  TDocument& d = *document_;
  if (!d.PictureLoaded || toolMode_ != 0 || d.OrigBitmap2.Empty()) return false;
  const std::string_view c = command;
  if (LoupeZoom(c)) return true;
  const float fit = d.AnpassenFaktor();
  std::optional<float> next;
  if (c == "view.fit") next = fit;
  else if (c == "view.larger") next = ZoomLarger(d.Faktor);
  else if (c == "view.smaller") next = ZoomSmaller(d.Faktor, fit);
  else if (c == "view.100") next = 1.0f;
  else {
    // A command's position in this list is the level passed to FixedZoomFaktor.
    static const char* const kFixed[] = {"view.100", "view.71", "view.50", "view.35", "view.25", "view.18", "view.12"};
    for (int i = 0; i < kFixedZoomLevels; ++i)
      if (c == kFixed[i]) next = FixedZoomFaktor(i);
  }
  if (!next) return false;
  // Set before the equality check, so choosing fit when already at the fit factor still re-enters
  // fit mode, and a fixed level leaves it.
  fitMode_ = c == "view.fit";
  if (std::abs(*next - d.Faktor) < 1e-5f) return true;
  // The cached preview, stretched to the new size, shows the change at once; the render at the
  // new size replaces it.
  const qreal ratio = view_->devicePixelRatioF();
  // Faktor divides the original size. A 4000-pixel width at Faktor 2 gives 2000 device pixels,
  // which is 1000 logical pixels at ratio 2.
  const int w = std::max(1, static_cast<int>(std::lrint(d.OrigBitmap2.Width() / *next)));
  const int h = std::max(1, static_cast<int>(std::lrint(d.OrigBitmap2.Height() / *next)));
  view_->StretchTo(QSize(w, h) / ratio);
  // Painted at once, so the stretched preview appears before the slower render.
  view_->repaint();
  d.Faktor = *next;
  d.OrigBitmap2NeuAnzeigen(true);
  return true;
}

void MainWindow::FitOnScreen() {
  QScreen* screen = QGuiApplication::screenAt(geometry().center());
  if (!screen) screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  // Room for the title bar and frame that the window manager adds.
  const QRect room = screen->availableGeometry().adjusted(0, 0, 0, -32);
  QRect g = geometry();
  g.setWidth(std::min(g.width(), room.width()));
  g.setHeight(std::min(g.height(), room.height()));
  // Keeps the window inside the room. For a room 0 to 1919 wide and a width of 800, the left edge
  // is clamped to 0 to 1120.
  g.moveLeft(std::clamp(g.left(), room.left(), room.right() - g.width() + 1));
  g.moveTop(std::clamp(g.top(), room.top(), room.bottom() - g.height() + 1));
  setGeometry(g);
}

void MainWindow::RestoreWindow() {
  if (settings_.Bounds)
    setGeometry(settings_.Bounds->Left, settings_.Bounds->Top, settings_.Bounds->Width, settings_.Bounds->Height);
  // The stored bounds are applied first, so that FitOnScreen can pull them onto the current
  // screen.
  FitOnScreen();
  if (settings_.WindowState == "max") setWindowState(Qt::WindowMaximized);
  else if (settings_.WindowState == "full") QTimer::singleShot(0, this, [this] { SetFullScreen(true); });
  view_->SetGrayBorder(settings_.GrayBorder);
  // BGColor holds red in the low byte, then green, then blue, as StoreWindow packs it: 0x102030
  // gives red 0x30, green 0x20 and blue 0x10.
  view_->SetBackground(QColor(settings_.BGColor & 0xff, (settings_.BGColor >> 8) & 0xff, (settings_.BGColor >> 16) & 0xff));
  if (QAction* border = commands_.Action("view.grayBorder")) border->setChecked(settings_.GrayBorder);
  if (settings_.SpaceSaving != spaceSaving_) SetSpaceSaving(settings_.SpaceSaving);
}

void MainWindow::StoreWindow() {
  settings_.WindowState = fullScreen_ ? "full" : isMaximized() ? "max" : "norm";
  // A minimized window stores no bounds.
  if (isMinimized()) {
    settings_.Bounds.reset();
  } else {
    // In full screen or maximized, the normal geometry is stored so that a restore returns to the
    // window's own size.
    const QRect g = (fullScreen_ || isMaximized()) ? normalGeometry() : geometry();
    settings_.Bounds = TWindowBounds{g.x(), g.y(), g.width(), g.height()};
  }
  if (column_) settings_.Splitter = column_->width();
  settings_.SpaceSaving = spaceSaving_;
  settings_.GrayBorder = view_->GrayBorder();
  const QColor bg = view_->Background();
  settings_.BGColor = static_cast<TColor>(bg.red() | (bg.green() << 8) | (bg.blue() << 16));
}

void MainWindow::SetFullScreen(bool on) {
  if (on == fullScreen_) return;
  fullScreen_ = on;
  if (on) {
    // The earlier state is kept without the full-screen flag, so leaving restores, for example, a
    // maximized window.
    stateBeforeFullScreen_ = windowState() & ~Qt::WindowFullScreen;
    showFullScreen();
  } else {
    setWindowState(stateBeforeFullScreen_);
    show();
  }
  // The corner button is created once, on first use; clicking it leaves full screen.
  if (!fullScreenName_) {
    fullScreenName_ = new QToolButton(menuBar());
    fullScreenName_->setAutoRaise(true);
    fullScreenName_->setObjectName(QStringLiteral("FilenameMenuItem"));
    connect(fullScreenName_, &QToolButton::clicked, this, [this] { SetFullScreen(false); });
    menuBar()->setCornerWidget(fullScreenName_, Qt::TopRightCorner);
  }
  fullScreenName_->setVisible(on);
  if (QAction* item = commands_.Action("view.fullscreen")) item->setChecked(on);
  RefreshTitle();
  if (document_->PictureLoaded) {
    // The view's size changes with full screen, so the fit factor is computed again before the
    // display is refreshed.
    if (fitMode_) document_->Faktor = document_->AnpassenFaktor();
    document_->OrigBitmap2NeuAnzeigen(true);
  }
}

void MainWindow::SetGrayBorder(bool on) {
  view_->SetGrayBorder(on);
  if (QAction* border = commands_.Action("view.grayBorder")) border->setChecked(on);
  fitMode_ = true;
  if (document_->PictureLoaded) {
    // The border changes the view's usable size, so the document learns the new size before it
    // fits the picture.
    document_->SetViewSize(view_->DeviceViewSize().width(), view_->DeviceViewSize().height());
    document_->FitToView();
  }
}

void MainWindow::BackgroundDialog() {
  const QColor workspace = QApplication::palette().color(QPalette::Dark);
  // The dialog starts from the grey level of the current background and of the palette's dark
  // workspace colour.
  TBGColorDialog dialog(GreyLevel(view_->Background()), GreyLevel(workspace), this);
  if (dialog.exec() != QDialog::Accepted) return;
  const int grey = dialog.Grey();
  // The chosen grey goes into all three channels.
  view_->SetBackground(QColor(grey, grey, grey));
}

void MainWindow::SetToolMode(int mode) {
  // The loupe closes even when the mode does not change.
  if (loupe_) loupe_->CloseLoupe();
  if (mode == toolMode_) return;
  toolMode_ = mode;
  // Modes 0, 6 and 7 have no tool panel.
  if (mode == 0 || mode == 6 || mode == 7) CloseToolPanel();
  // The picture list and the tool panels take the place of the control column.
  if (listPanel_) listPanel_->setVisible(mode == 7);
  // The column is hidden for the picture list (mode 7) and while a tool panel exists.
  if (column_) column_->setVisible(mode != 7 && !toolPanel_);
  if (mode == 0) {
    view_->Picture()->setCursor(Qt::CrossCursor);
    if (document_->PictureLoaded) {
      document_->PreviewDirty = true;
      document_->UpdatePreview(true);  // the preview without the tool's marks
    }
  } else if (mode == 6) {
    view_->Picture()->setCursor(Qt::OpenHandCursor);
  }
  // Every tool mode other than 0 and 6 ends an armed pipette.
  if (mode != 0 && mode != 6 && endPick) endPick();
  RefreshMenus();
}

// --- Hold buttons ----------------------------------------------------------------------------------

void MainWindow::HoldPressed(bool warning, Qt::MouseButton button) {
  // A pending wheel change on the focused slider is applied first, so the comparison shows the
  // latest setting.
  if (auto* slider = qobject_cast<TMouseTrackBar*>(QApplication::focusWidget())) slider->FlushWheel();
  TDocument& d = *document_;
  if (!d.PictureLoaded || d.PreviewBitmap.Empty()) return;
  // A frame outside the picture makes the result larger than the original: nothing to compare.
  if (d.PreviewBitmap.Width() != d.OrigBitmap.Width() || d.PreviewBitmap.Height() != d.OrigBitmap.Height()) {
    view_->ShowNotice(kFrameNotice);
    return;
  }
  const qreal ratio = view_->devicePixelRatioF();
  if (!warning) {
    // Holding Original shows OrigBitmap in place of the preview. A visible loupe stashes its view,
    // shows the unprocessed picture and sets the flag that HoldReleased uses to restore it.
    view_->SetOverride(ImageOf(d.OrigBitmap, ratio));
    if (loupe_ && loupe_->isVisible()) {
      loupe_->StashView();
      loupe_->ShowUnprocessed();
      loupeShowsOriginal_ = true;
    }
    return;
  }
  Bitmap marked = d.PreviewBitmap;
  // The marks are drawn on a copy of the preview. The right button marks what already clips in the
  // original, and any other button marks what clips in the preview.
  MarkClipped(marked, button == Qt::RightButton ? d.OrigBitmap : d.PreviewBitmap);
  view_->SetOverride(ImageOf(marked, ratio));
}

void MainWindow::HoldReleased() {
  view_->ClearNotice();
  // Clears both the notice and the override, whichever HoldPressed set.
  view_->ClearOverride();
  if (loupeShowsOriginal_ && loupe_) loupe_->RestoreView();
  loupeShowsOriginal_ = false;
}

void MainWindow::Readout(QPoint point, bool inside) {
  if (!inside || !document_->PictureLoaded) {
    readout_->clear();
    return;
  }
  // Reads the preview bitmap at the point given by the view.
  const RgbReadout v = ReadoutAt(document_->PreviewBitmap, point.x(), point.y());
  readout_->setText(QStringLiteral(" R: %1  G: %2  B: %3 ").arg(v.r).arg(v.g).arg(v.b));
}

// --- Keys and wheel ------------------------------------------------------------------------------------

bool MainWindow::HandleInput(QObject* watched, QEvent* event) {
  // Only key, wheel and mouse-button events are looked at; all others pass unchanged.
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::Wheel &&
      type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
    return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  // Events of other windows, such as dialogs, are left alone.
  if (!widget || widget->window() != this) return false;

  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) {
    // Handling the hold buttons here gives them every press and release, of any button. setDown
    // keeps their pressed look in step.
    if (watched != holdOriginal_ && watched != holdWarning_) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (type == QEvent::MouseButtonPress) HoldPressed(watched == holdWarning_, mouse->button());
    else HoldReleased();
    static_cast<QToolButton*>(watched)->setDown(type == QEvent::MouseButtonPress);
    return true;
  }

  if (type == QEvent::Wheel) {
    // The wheel moves the focused parameter slider, wherever the mouse is.
    auto* slider = qobject_cast<TMouseTrackBar*>(QApplication::focusWidget());
    // sendEvent passes through this filter again with the slider as the watched object; the slider
    // == watched test lets that second pass through.
    if (!slider || slider == watched || slider->window() != this) return false;
    QApplication::sendEvent(slider, event);
    return true;
  }

  auto* key = static_cast<QKeyEvent*>(event);
  // Alt switches the clone stamp to taking its source whichever widget sees the key (the menu bar
  // may take the focus on Alt); seeing it twice changes nothing.
  if (key->key() == Qt::Key_Alt && !key->isAutoRepeat()) LoupeAltKey(type == QEvent::KeyPress);
  // Only the focused widget's key event counts once (the filter also sees its parents).
  if (widget != QApplication::focusWidget() && QApplication::focusWidget()) return false;
  // From here on, the event belongs to the focused widget, or to the watched one when nothing has
  // focus.
  QWidget* focus = QApplication::focusWidget();

  // On a Ctrl release, ending an armed pipette comes first; only a single short tap re-arms the
  // last one. Releases are never swallowed.
  if (type == QEvent::KeyRelease) {
    if (key->key() == Qt::Key_Control && !key->isAutoRepeat()) {
      ctrlTimer_->stop();
      if (endPick && endPick()) {
      } else if (ctrlTaps_ == 1 && rearmLastPick) {
        rearmLastPick();  // a short tap re-arms the last pipette
      }
      ctrlTaps_ = 0;
    }
    return false;
  }

  // Auto-repeat does not count as another tap.
  if (key->key() == Qt::Key_Control) {
    if (!key->isAutoRepeat()) {
      ++ctrlTaps_;
      ctrlTimer_->start();
    }
    return false;
  }
  // Save keys are swallowed while a save is running, with a notice explaining why.
  if (document_->SaveRunning() && IsSaveKey(*key)) {
    Message(kSavingNotice, false);
    return true;
  }
  // Esc first ends an armed pipette, then leaves a tool mode, then leaves full screen; otherwise
  // it passes on.
  if (key->key() == Qt::Key_Escape) {
    if (endPick && endPick()) return true;  // Esc first ends an armed pipette
    if (toolMode_ != 0 && toolMode_ != 6) SetToolMode(0);
    else if (fullScreen_) SetFullScreen(false);
    else return false;
    return true;
  }
  // Crop modes: the arrows move the selected corner by one pixel. The filter column is hidden
  // there, so a focused number edit is one of the crop or perspective edits.
  if (IsCropMode(toolMode_)) {
    // Whether the pixel spin edit is visible is handed to ArrowMovesCropHandle along with the
    // focus test.
    const QWidget* pixelSpin = findChild<QWidget*>(QString::fromLatin1(kPixelSpinEditName));
    if (ArrowMovesCropHandle(*key, toolMode_, ZoomKeysIgnoredIn(focus) || IsNumberEdit(focus),
                             pixelSpin && pixelSpin->isVisible())) {
      if (toolKey) toolKey(key->key());
      return true;
    }
  }
  // In crop modes and in the frame ratio edits, Enter moves the focus to the next control.
  if (IsEnterKey(key->key())) {
    if (IsCropMode(toolMode_) || IsFrameRatioEdit(focus, controls_)) {
      focusNextChild();
      return true;
    }
    if (toolMode_ == 8) {
      if (toolKey) toolKey(key->key());  // applies the gradient
      return true;
    }
  }
  // A key with a command triggers it, except in the edits where the zoom keys are text.
  if (const char* command = CommandForKey(*key)) {
    if (ZoomKeysIgnoredIn(focus)) return false;
    commands_.Trigger(command);
    return true;
  }
  // Without Ctrl, Alt or Meta, characters that CharacterPasses rejects are dropped in number
  // edits. The edit's kvCentimetres property chooses the rule.
  const bool shortcut = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (!shortcut && IsNumberEdit(focus) &&
      !CharacterPasses(key->text(), focus->property("kvCentimetres").toBool()))
    return true;  // text is entered in dialogs; the window's edits take numbers
  return false;
}

// --- Commands of the view -------------------------------------------------------------------------------

void MainWindow::BindViewCommands() {
  // Each zoom id is bound to Zoom with its own name; Zoom's result is not used here.
  for (const char* c : {"view.fit", "view.larger", "view.smaller", "view.100", "view.71", "view.50", "view.35",
                        "view.25", "view.18", "view.12"})
    BindCommand(c, [this, c] { Zoom(c); });
  BindCommand("view.fullscreen", [this] { SetFullScreen(!fullScreen_); });
  // Made checkable so that SetFullScreen can mark the current state.
  commands_.Action("view.fullscreen")->setCheckable(true);
  // Reads the action's checked state when the handler runs.
  BindCommand("view.grayBorder", [this] { SetGrayBorder(commands_.Action("view.grayBorder")->isChecked()); });
  BindCommand("view.background", [this] { BackgroundDialog(); });
}

}  // namespace kv::ui
