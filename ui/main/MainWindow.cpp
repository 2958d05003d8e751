#include "ui/main/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollArea>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "engine/Displays.h"
#include "files/Clipboard.h"
#include "files/PictureKind.h"
#include "ui/batch/TodoDialog.h"
#include "ui/main/MouseTrackBar.h"
#include "ui/main/PreviewView.h"
#include "ui/main/SaveParamsDialog.h"
#include "ui/print/PrintPreviewDialog.h"
#include "ui/presets/PresetCommands.h"
#include <QInputDialog>

namespace kv::ui {

namespace {

int Round(double v) { return static_cast<int>(std::lrint(v)); }

QString Fixed(double value, int decimals) { return QLocale(QLocale::German).toString(value, 'f', decimals); }

const QString kResetHint = QStringLiteral("zurückstellen: Klick auf den Wert oder den Bezeichner");

}  // namespace

// One slider and the engine parameter it moves: the position from the parameter, the parameter
// from the position (so the engine always holds what the slider can show), and the label.
struct MainWindow::Binding {
  QString caption, hint;
  int min = 0, max = 0;
  std::function<int(const TProcessParams&)> position;
  std::function<void(TProcessParams&, int)> write;
  std::function<QString(int)> label;
  std::function<void(TProcessParams&)> reset;
  TMouseTrackBar* slider = nullptr;
  QLabel* value = nullptr;
  bool updating = false;
};

MainWindow::MainWindow(TSettingsFile* settingsFile, QWidget* parent)
    : QMainWindow(parent), settingsFile_(settingsFile) {
  setWindowTitle(QStringLiteral("Kelvano"));
  setAcceptDrops(true);
  resize(1024, 675);

  DocumentView view;
  view.ShowPreview = [this](const Bitmap& b) { ShowPreview(b); };
  view.SetWaitCursor = [](bool wait) {
    if (wait) QApplication::setOverrideCursor(Qt::WaitCursor);
    else QApplication::restoreOverrideCursor();
  };
  view.SetStatus = [this](int panel, const std::string& text) {
    if (panel >= 0 && panel < 3) status_[panel]->setText(QString::fromStdString(text));
    if (panel == 1) {
      const bool saving = text.find("Speichern ...") != std::string::npos;
      status_[1]->setStyleSheet(saving ? "background: #d02020; color: white" : "background: #20a020; color: white");
    }
  };
  view.ShowFilterText = [this](const std::string& text) {
    filterEdit_->setText(QString::fromStdString(text));
    if (presets_) presets_->FilterStateShown();
  };
  view.Beep = [] { QApplication::beep(); };
  view.ShowError = [this](const std::string& text) { Message(QString::fromStdString(text), true); };
  view.ShowInformation = [this](const std::string& text) { Message(QString::fromStdString(text), false); };
  view.AskYesNo = [this](const std::string& text) {
    const QString question = QString::fromStdString(text).replace('\r', '\n');
    if (answerQuestion) return answerQuestion(question);
    return QMessageBox::warning(this, QStringLiteral("Kelvano"), question, QMessageBox::Yes | QMessageBox::Cancel) ==
           QMessageBox::Yes;
  };
  view.ParametersReplaced = [this] { ReadParametersIntoControls(); };
  view.ChooseFilterFile = [this](const std::vector<std::string>& files) {
    QStringList names;
    for (const auto& f : files) names << QString::fromStdString(f);
    bool ok = false;
    const QString chosen = QInputDialog::getItem(this, QStringLiteral("Filterdatei wählen"),
                                                 QStringLiteral("Zu diesem Bild gehören mehrere Filterdateien:"),
                                                 names, 0, false, &ok);
    return ok ? static_cast<int>(names.indexOf(chosen)) : -1;
  };
  view.PostToWindowThread = [this](std::function<void()> task) {
    QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
  };
  view.CloseNow = [this] {
    closeAllowed_ = true;
    close();
  };
  document_ = std::make_unique<TDocument>(std::move(view));
  presets_ = new TPresetCommands(this, *document_, settings_, [this] { WriteSettings(true); });

  view_ = new PreviewView(this);
  // The picture follows the window's size once the user has stopped resizing.
  auto* refit = new QTimer(this);
  refit->setSingleShot(true);
  refit->setInterval(150);
  connect(refit, &QTimer::timeout, this, [this] { document_->FitToView(); });
  connect(view_, &PreviewView::resized, this, [this, refit](int w, int h) {
    document_->SetViewSize(w, h);
    refit->start();
  });
  auto* scroll = new QScrollArea(this);
  scroll->setWidget(BuildControls());
  scroll->setWidgetResizable(true);
  scroll->setFixedWidth(330);
  auto* central = new QWidget(this);
  auto* row = new QHBoxLayout(central);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(scroll);
  row->addWidget(view_, 1);
  setCentralWidget(central);

  for (auto*& label : status_) {
    label = new QLabel(this);
    statusBar()->addWidget(label, 1);
  }
  status_[1]->setText(QStringLiteral(" Exif-Daten: "));
  BuildMenus();
  // The print dialog prints added pictures with the parameters of the window's first activation.
  QTimer::singleShot(0, this, [this] {
    if (!printDialog_) {
      printDialog_ = new PrintPreviewDialog(this);
      printDialog_->TakeSnapshot(document_->PreviewProcess);
    }
  });
  ReadSettings();
  ReadParametersIntoControls();
}

MainWindow::~MainWindow() = default;

// --- Menus ------------------------------------------------------------------------------------

void MainWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&Datei"));
  file->addAction(QStringLiteral("Öffnen ..."), QKeySequence::Open, this, [this] { OpenDialog(); });
  recentMenu_ = file->addMenu(QStringLiteral("Zuletzt geöffnet"));
  file->addSeparator();
  file->addAction(QStringLiteral("Speichern"), QKeySequence(Qt::CTRL | Qt::Key_S), this,
                  [this] { document_->Save(SaveCommand::Save); });
  file->addAction(QStringLiteral("Speichern unter ..."), this, [this] { SaveAsDialog(); });
  // Pictures without a file (pasted, scanned) are saved through the dialog.
  file->addAction(QStringLiteral("Speichern / nächste Datei"), QKeySequence(Qt::CTRL | Qt::Key_F9), this,
                  [this] { document_->NoOriginal ? SaveAsDialog() : void(document_->Save(SaveCommand::SaveNext)); });
  file->addAction(QStringLiteral("Speichern / vorige Datei"), QKeySequence(Qt::CTRL | Qt::Key_F8), this,
                  [this] { document_->NoOriginal ? SaveAsDialog() : void(document_->Save(SaveCommand::SavePrevious)); });
  file->addAction(QStringLiteral("Fürs Web speichern ..."), QKeySequence(Qt::CTRL | Qt::Key_W), this,
                  [this] { SaveWebDialog(false); });
  QAction* webMax = file->addAction(QString(), this, [this] { SaveWebDialog(true); });
  QAction* batch = file->addAction(QString(), QKeySequence(Qt::ALT | Qt::Key_S), this,
                                   [this] { document_->SaveBatchSettings(); });
  // The captions carry the current limits and the batch file's name.
  connect(file, &QMenu::aboutToShow, this, [this, webMax, batch] {
    const TSaveParams& p = document_->SaveOptions;
    webMax->setText(p.WebMaxSize ? QStringLiteral("Fürs Web speichern (max. %1KB; %2x%3px) ...")
                                       .arg(p.JPEGWebMaxKB).arg(p.WebMaxX).arg(p.WebMaxY)
                                 : QStringLiteral("Fürs Web speichern (max. %1KB) ...").arg(p.JPEGWebMaxKB));
    const QString stem = QString::fromStdString(document_->CurrentFile().stem().string());
    batch->setText(QStringLiteral("Einstellungen speichern für Stapel-Verarbeitung \"%1_todo.kvf\"").arg(stem));
  });
  file->addAction(QStringLiteral("Stapel-Bearbeitung ..."), QKeySequence(Qt::ALT | Qt::Key_T), this,
                  [this] { ShowTodoDialog(this, *document_); });
  file->addSeparator();
  file->addAction(QStringLiteral("Drucken ..."), QKeySequence::Print, this, [this] { PrintDialog(); });
  file->addSeparator();
  file->addAction(QStringLiteral("Beenden"), QKeySequence::Quit, this, &QWidget::close);

  QMenu* options = menuBar()->addMenu(QStringLiteral("&Optionen"));
  options->addAction(QStringLiteral("Speichern / Öffnen ..."), this, [this] {
    TSaveParamsDlg dialog(document_->SaveOptions, this);
    if (dialog.exec() == QDialog::Accepted) document_->SaveOptions = dialog.Params();
  });

  QMenu* edit = menuBar()->addMenu(QStringLiteral("&Bearbeiten"));
  edit->addAction(QStringLiteral("Kopieren"), QKeySequence(Qt::CTRL | Qt::Key_C), this,
                  [this] { document_->CopyToClipboard(); });
  QAction* paste = edit->addAction(QStringLiteral("Einfügen als neues Bild"), QKeySequence(Qt::CTRL | Qt::Key_V), this,
                                   [this] {
                                     if (document_->PasteAsNewPicture())
                                       setWindowTitle(QStringLiteral("Kelvano - Zwischenablage"));
                                   });
  // Pasting is offered while the clipboard holds a picture.
  auto* clipboardTimer = new QTimer(this);
  connect(clipboardTimer, &QTimer::timeout, this, [paste] { paste->setEnabled(ClipboardHasPicture()); });
  clipboardTimer->start(1000);

  QMenu* nav = menuBar()->addMenu(QStringLiteral("&Navigation"));
  nav->addAction(QStringLiteral("Nächste Datei"), QKeySequence(Qt::Key_F9), this, [this] { document_->Next(); });
  nav->addAction(QStringLiteral("Vorige Datei"), QKeySequence(Qt::Key_F8), this, [this] { document_->Previous(); });
  nav->addAction(QStringLiteral("10 Bilder vor"), QKeySequence(Qt::ALT | Qt::Key_F9), this, [this] { document_->Forward10(); });
  nav->addAction(QStringLiteral("10 Bilder zurück"), QKeySequence(Qt::ALT | Qt::Key_F8), this, [this] { document_->Back10(); });
  nav->addAction(QStringLiteral("Erstes Bild"), this, [this] { document_->First(); });
  nav->addAction(QStringLiteral("Letztes Bild"), this, [this] { document_->Last(); });
  // The arrows on the menu bar step through the folder with one click.
  menuBar()->addAction(QStringLiteral("   << "), this, [this] { document_->Previous(); });
  menuBar()->addAction(QStringLiteral(" >>   "), this, [this] { document_->Next(); });

  QMenu* filter = menuBar()->addMenu(QStringLiteral("&Filter"));
  filter->addAction(QStringLiteral("Alle Filter zurücksetzen"), this, [this] {
    document_->ResetAllControls();
    document_->UpdatePreview(true);
  });
  presets_->AddToMenu(filter);
  UpdateRecentMenu();
}

void MainWindow::UpdateRecentMenu() {
  recentMenu_->clear();
  for (const std::string& path : settings_.LastPictures.Entries()) {
    const QString name = QString::fromStdString(path);
    recentMenu_->addAction(name, this, [this, name] { OpenPath(name); });
  }
  recentMenu_->setEnabled(!recentMenu_->isEmpty());
}

// --- Controls -----------------------------------------------------------------------------------

void MainWindow::AddSlider(QLayout* layout, Binding binding) {
  auto owned = std::make_unique<Binding>(std::move(binding));
  Binding* b = owned.get();
  auto* box = new QWidget;
  auto* grid = new QHBoxLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  auto* caption = new QLabel(b->caption);
  caption->setToolTip(kResetHint);
  caption->setMinimumWidth(92);
  b->slider = new TMouseTrackBar;
  b->slider->setRange(b->min, b->max);
  b->slider->setObjectName(b->caption);
  if (!b->hint.isEmpty()) b->slider->setToolTip(b->hint);
  b->value = new QLabel;
  b->value->setMinimumWidth(44);
  b->value->setToolTip(kResetHint);
  grid->addWidget(caption);
  grid->addWidget(b->slider, 1);
  grid->addWidget(b->value);
  layout->addWidget(box);

  connect(b->slider, &QSlider::valueChanged, this, [this, b](int pos) {
    b->value->setText(b->label(pos));
    if (b->updating) return;
    b->write(document_->Params(), pos);
    document_->ParameterChanged();  // rendered when the slider is released
  });
  connect(b->slider, &TMouseTrackBar::released, this, [this] { document_->ControlReleased(); });
  connect(b->slider, &TMouseTrackBar::doubleClicked, this, [this, b] { ResetBinding(b); });
  // A click on the caption or the value resets, as a double click on the slider does.
  for (QLabel* label : {caption, b->value}) {
    label->setCursor(Qt::PointingHandCursor);
    label->setProperty("kvBinding", QVariant::fromValue(static_cast<qulonglong>(bindings_.size())));
    label->installEventFilter(this);
  }
  bindings_.push_back(std::move(owned));
}

// Check boxes write their engine flag and render at once.
QCheckBox* MainWindow::AddCheckBox(QLayout* layout, const QString& text, const QString& hint,
                                   std::function<void(TProcessParams&, bool)> write) {
  auto* box = new QCheckBox(text);
  if (!hint.isEmpty()) box->setToolTip(hint);
  layout->addWidget(box);
  connect(box, &QCheckBox::clicked, this, [this, write = std::move(write)](bool on) {
    write(document_->Params(), on);
    document_->ParameterChanged();
    document_->ControlReleased();
  });
  return box;
}

QWidget* MainWindow::BuildControls() {
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  filterEdit_ = new QLineEdit(QStringLiteral("Filter: Aus"));
  filterEdit_->setReadOnly(true);
  layout->addWidget(filterEdit_);
  layout->addWidget(presets_->StrengthPanel());
  histogram_ = new QLabel;
  histogram_->setFixedSize(290, 120);
  histogram_->setToolTip(QStringLiteral("oben: Bearbeitung, unten: Original"));
  layout->addWidget(histogram_);

  auto* exposure = new QGroupBox(QStringLiteral("Belichtung"));
  auto* exposureLayout = new QVBoxLayout(exposure);
  AddSlider(exposureLayout, {QStringLiteral("Aufhellen"), QStringLiteral("Belichtungskorrektur in Blendenstufen"), -10, 30,
                             [](const TProcessParams& p) { return Round(p.Aperture * 10); },
                             [](TProcessParams& p, int pos) { p.Aperture = pos / 10.0; },
                             [](int pos) { return pos == 0 ? QStringLiteral("0") : Fixed(pos / 10.0, 1); },
                             [](TProcessParams& p) { p.Aperture = 0; }});
  layout->addWidget(exposure);

  auto* gradation = new QGroupBox(QStringLiteral("Gradations- Anpassung"));
  auto* gradationLayout = new QVBoxLayout(gradation);
  AddSlider(gradationLayout, {QStringLiteral("Gradation"), QString(), 20, 80,
                              [](const TProcessParams& p) { return Round(p.Grad.GradationValue() * 10.0); },
                              [](TProcessParams& p, int pos) { p.Grad.Set(pos / 10.0f, p.Grad.LightsDamp()); },
                              [](int pos) { return Fixed(pos / 10.0, 1); },
                              [this](TProcessParams& p) { p.Grad.Set(settings_.Standard.Gradation, p.Grad.LightsDamp()); }});
  AddSlider(gradationLayout, {QStringLiteral("Lichter-Dämpfung"), QStringLiteral("0 = linear, 1 = stark gedämpft"), 0, 10,
                              [](const TProcessParams& p) { return Round(p.Grad.LightsDamp() * 10.0); },
                              [](TProcessParams& p, int pos) { p.Grad.Set(p.Grad.GradationValue(), pos / 10.0f); },
                              [](int pos) { return Fixed(pos / 10.0, 1); },
                              [this](TProcessParams& p) { p.Grad.Set(p.Grad.GradationValue(), settings_.Standard.GradLightsDamp); }});
  layout->addWidget(gradation);

  auto* tone = new QGroupBox(QStringLiteral("Lichter, Mitten, Schatten"));
  auto* toneLayout = new QVBoxLayout(tone);
  AddSlider(toneLayout, {QStringLiteral("Mitten"), QStringLiteral("Rechts: Tiefen spreizen"), 78, 178,
                         [](const TProcessParams& p) { return Round(255.0 - p.Mids * 127.0); },
                         [](TProcessParams& p, int pos) { p.Mids = (255.0 - pos) / 127.0; },
                         [](int pos) { return QString::number(pos - 128); },
                         [](TProcessParams& p) { p.Mids = 1.0; }});
  blackSeparate_ = new QToolButton;
  blackSeparate_->setText(QStringLiteral("RGB"));
  blackSeparate_->setCheckable(true);
  blackSeparate_->setToolTip(QStringLiteral("Schwarzpunkt für die 3 Kanäle getrennt"));
  toneLayout->addWidget(blackSeparate_);
  // While the channels are not separate, red and blue follow the common (green) black point.
  AddSlider(toneLayout, {QStringLiteral("Schwarzpunkt"), QString(), 0, 128,
                         [](const TProcessParams& p) { return Round(p.BlackG); },
                         [this](TProcessParams& p, int pos) {
                           p.BlackG = pos;
                           if (!blackSeparate_->isChecked()) p.BlackR = p.BlackB = pos;
                         },
                         [](int pos) { return QString::number(pos); },
                         [](TProcessParams& p) { p.BlackR = p.BlackG = p.BlackB = 0; }});
  AddSlider(toneLayout, {QStringLiteral("Schwarz Rot"), QString(), 0, 128,
                         [](const TProcessParams& p) { return Round(p.BlackR); },
                         [](TProcessParams& p, int pos) { p.BlackR = pos; },
                         [](int pos) { return QString::number(pos); },
                         [](TProcessParams& p) { p.BlackR = 0; }});
  AddSlider(toneLayout, {QStringLiteral("Schwarz Blau"), QString(), 0, 128,
                         [](const TProcessParams& p) { return Round(p.BlackB); },
                         [](TProcessParams& p, int pos) { p.BlackB = pos; },
                         [](int pos) { return QString::number(pos); },
                         [](TProcessParams& p) { p.BlackB = 0; }});
  auto showSeparate = [this](bool separate) {
    for (auto& b : bindings_)
      if (b->caption == QStringLiteral("Schwarz Rot") || b->caption == QStringLiteral("Schwarz Blau"))
        b->slider->parentWidget()->setVisible(separate);
  };
  connect(blackSeparate_, &QToolButton::toggled, this, showSeparate);
  layout->addWidget(tone);

  auto* colour = new QGroupBox(QStringLiteral("Farbkorrektur"));
  auto* colourLayout = new QVBoxLayout(colour);
  struct Channel { const char* caption; float TProcessParams::*field; };
  for (const Channel& c : {Channel{"Rot", &TProcessParams::Red}, Channel{"Grün", &TProcessParams::Green},
                           Channel{"Blau", &TProcessParams::Blue}}) {
    const auto field = c.field;
    AddSlider(colourLayout, {QString::fromUtf8(c.caption), QString(), -120, 120,
                             [field](const TProcessParams& p) { return Round(p.*field * 100.0); },
                             [field](TProcessParams& p, int pos) { p.*field = pos / 100.0f; },
                             [](int pos) { return Fixed(pos / 100.0, 2); },
                             [field](TProcessParams& p) { p.*field = 0; }});
  }
  tonecontrol_ = AddCheckBox(colourLayout, QStringLiteral("Farbton-Kontrolle"),
                             QStringLiteral("verhindert unerwünschte Farbverschiebungen beim Aufhellen und beim Weißabgleich"),
                             [](TProcessParams& p, bool on) { p.Tonecontrol = on; });
  layout->addWidget(colour);

  auto* saturation = new QGroupBox(QStringLiteral("Sättigung"));
  saturation->setToolTip(QStringLiteral("Verstärkt oder reduziert die Farben."));
  auto* saturationLayout = new QVBoxLayout(saturation);
  AddSlider(saturationLayout, {QStringLiteral("Sättigung"), QString(), -100, 100,
                               [](const TProcessParams& p) { return Round((p.Saturation[0] - 1.0) * 100.0); },
                               [](TProcessParams& p, int pos) { p.Saturation[0] = 1.0 + pos / 100.0; },
                               [](int pos) { return QString::number(pos) + "%"; },
                               [](TProcessParams& p) { p.Saturation[0] = 1.0; }});
  balanced_ = AddCheckBox(saturationLayout, QStringLiteral("balanciert"),
                          QStringLiteral("Macht die Sättigung vorsichtig und hautschonend"),
                          [](TProcessParams& p, bool on) { p.SaturationMode = on ? 1 : 0; });
  ycbcr_ = AddCheckBox(saturationLayout, QStringLiteral("Nur Helligkeit beeinflussen"), QString(),
                       [](TProcessParams& p, bool on) { p.YCbCr = on; });
  layout->addWidget(saturation);
  layout->addStretch(1);
  showSeparate(false);
  return column;
}

void MainWindow::ResetBinding(Binding* b) {
  b->reset(document_->Params());
  ReadParametersIntoControls();
  document_->ParameterChanged();
  document_->ControlReleased();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    const QVariant index = watched->property("kvBinding");
    if (index.isValid() && index.toULongLong() < bindings_.size()) {
      ResetBinding(bindings_[index.toULongLong()].get());
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::ReadParametersIntoControls() {
  const TProcessParams& p = document_->Params();
  for (auto& b : bindings_) {
    b->updating = true;
    b->slider->setValue(b->position(p));
    b->value->setText(b->label(b->slider->value()));
    // The engine keeps exactly what the slider can show.
    b->write(document_->Params(), b->slider->value());
    b->updating = false;
  }
  ycbcr_->setChecked(p.YCbCr);
  tonecontrol_->setChecked(p.Tonecontrol);
  balanced_->setChecked(p.SaturationMode == 1);
  blackSeparate_->setChecked(p.BlackR != p.BlackG || p.BlackB != p.BlackG);
}

TMouseTrackBar* MainWindow::Slider(const QString& caption) const {
  for (const auto& b : bindings_)
    if (b->caption == caption) return b->slider;
  return nullptr;
}

QString MainWindow::FilterText() const { return filterEdit_->text(); }
QString MainWindow::StatusText(int panel) const { return panel >= 0 && panel < 3 ? status_[panel]->text() : QString(); }

// --- Pictures ------------------------------------------------------------------------------------

void MainWindow::ShowPreview(const Bitmap& bitmap) {
  // The view keeps its own copy: the document's bitmap changes with the next render.
  const QImage wrapped(bitmap.Data(), bitmap.Width(), bitmap.Height(), static_cast<qsizetype>(bitmap.Stride()),
                       QImage::Format_BGR888);
  view_->SetImage(wrapped.copy());
  QImage histogram(histogram_->size(), QImage::Format_RGB32);
  PaintHistogram(document_->PreviewProcess, histogram, false, false);
  histogram_->setPixmap(QPixmap::fromImage(histogram));
}

bool MainWindow::OpenPath(const QString& path) {
  const bool opened = document_->OpenFromCommandLine(path.toStdString());
  if (opened) {
    settings_.LastPictures.AddTop(document_->CurrentFile().string());
    UpdateRecentMenu();
    setWindowTitle(QStringLiteral("Kelvano - ") + QString::fromStdString(document_->CurrentFile().filename().string()));
  }
  return opened;
}

void MainWindow::OpenDialog() {
  const QString start = QString::fromStdString(settings_.LastDirectory);
  const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Bild öffnen"), start,
                                                    QStringLiteral("Bilder (*.jpg *.jpeg *.bmp *.png);;Filterdateien (*.kvf)"));
  if (!file.isEmpty()) OpenPath(file);
}

void MainWindow::SaveAsDialog() {
  if (!document_->PictureLoaded) return;
  const QString proposed = QString::fromStdString(document_->ProposedTarget().string());
  QString selected;
  const QString file = QFileDialog::getSaveFileName(
      this, QStringLiteral("Speichern unter"), proposed,
      QStringLiteral("JPEG (*.jpg);;Bitmap (*.bmp);;PNG (*.png);;Graustufen 8 bit (*.jpg);;Graustufen 8 bit (*.bmp)"),
      &selected, QFileDialog::DontConfirmOverwrite);
  if (file.isEmpty()) return;
  document_->Save(SaveCommand::SaveAs, file.toStdString(), selected.startsWith(QStringLiteral("Graustufen")));
}

void MainWindow::SaveWebDialog(bool maxSize) {
  if (!document_->PictureLoaded) return;
  const TSaveParams& p = document_->SaveOptions;
  const QString title =
      !maxSize ? QStringLiteral("Fürs Web Speichern unter  (jpeg-Qualität: %1%)").arg(p.JPEGCompressionWeb)
      : p.WebMaxSize ? QStringLiteral("Fürs Web Speichern unter  (max. jpeg-Größe %1KB; max. Pixelmaße %2/%3)")
                           .arg(p.JPEGWebMaxKB).arg(p.WebMaxX).arg(p.WebMaxY)
                     : QStringLiteral("Fürs Web Speichern unter  (max. jpeg-Größe %1KB)").arg(p.JPEGWebMaxKB);
  const QString file = QFileDialog::getSaveFileName(this, title, QString::fromStdString(document_->ProposedWebTarget().string()),
                                                    QStringLiteral("JPEG (*.jpg)"), nullptr, QFileDialog::DontConfirmOverwrite);
  if (file.isEmpty()) return;
  document_->Save(maxSize ? SaveCommand::WebMaxSize : SaveCommand::Web, file.toStdString());
}

void MainWindow::Message(const QString& text, bool error) {
  lastMessage = text;
  if (answerQuestion) return;  // a test is driving the window
  if (error) QMessageBox::critical(this, QStringLiteral("Kelvano"), text);
  else QMessageBox::information(this, QStringLiteral("Kelvano"), text);
}

// --- Settings and closing -------------------------------------------------------------------------

void MainWindow::PrintDialog() {
  if (!document_->PictureLoaded || document_->OrigBitmap2.Empty()) {
    QApplication::beep();
    return;
  }
  if (!printDialog_) {
    printDialog_ = new PrintPreviewDialog(this);
    printDialog_->TakeSnapshot(document_->PreviewProcess);
  }
  printDialog_->DefaultLayout = settings_.PrintDefault;
  printDialog_->Layouts = settings_.PrintLayouts;
  // The resolution of the last scaling, else the file's, else 300 dpi.
  double dpi = document_->Changes.LastDpi();
  if (dpi <= 0 && document_->Picture) dpi = document_->Picture->Related.DpiX();
  if (dpi <= 0) dpi = 300;
  const auto file = document_->CurrentFile();
  printDialog_->Prepare(document_->SourceFolder, file.filename().string(), document_->CaptionInfo(), dpi,
                        &document_->OrigBitmap2, &document_->OrigBitmap, &document_->PreviewProcess);
  printDialog_->Run();
  settings_.PrintDefault = printDialog_->DefaultLayout;
  settings_.PrintLayouts = printDialog_->Layouts;
  WriteSettings();
}

void MainWindow::ReadSettings() {
  if (!settingsFile_) return;
  const SettingsReadReport report = settingsFile_->Read(settings_);
  document_->SaveOptions = settings_.Save;
  if (!settings_.LastTargetDir.empty()) document_->TargetFolder = settings_.LastTargetDir;
  if (settings_.Bounds) setGeometry(settings_.Bounds->Left, settings_.Bounds->Top, settings_.Bounds->Width, settings_.Bounds->Height);
  presets_->RebuildPresetMenu();
  if (report.Damaged) QTimer::singleShot(0, this, [this, q = report.Question()] { Message(QString::fromStdString(q), false); });
}

void MainWindow::WriteSettings(bool withPresets) {
  if (!settingsFile_) return;
  settings_.Save = document_->SaveOptions;
  settings_.LastActive = document_->LastActiveSet;
  settings_.LastSaved = document_->LastSavedSet;
  if (!document_->SourceFolder.empty()) settings_.LastDirectory = document_->SourceFolder.string();
  if (!document_->TargetFolder.empty()) settings_.LastTargetDir = document_->TargetFolder.string();
  settings_.Bounds = TWindowBounds{x(), y(), width(), height()};
  try {
    settingsFile_->Write(settings_, withPresets, withPresets);
  } catch (const std::exception& e) {
    Message(QString::fromStdString(e.what()), true);
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!closeAllowed_ && !document_->RequestClose()) {
    event->ignore();  // closes by itself when the running save or load ends
    return;
  }
  WriteSettings();
  event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const auto urls = event->mimeData()->urls();
  if (urls.isEmpty()) return;
  const QString path = urls.front().toLocalFile();
  if (PictureKindOf(path.toStdString()) == pkNone && !path.endsWith(QStringLiteral(".kvf"), Qt::CaseInsensitive)) {
    QApplication::beep();
    return;
  }
  OpenPath(path);
}

}  // namespace kv::ui
