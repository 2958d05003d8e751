/*
 * Edits the save and open options of a TSaveParams: output format, JPEG quality for normal and web
 * saving, an optional maximum size for web saving with a sharpening choice, PNG compression level,
 * filter-file handling, EXIF copying, file-time source and skipping edited pictures. Show copies a
 * TSaveParams into the controls and remembers it in shown_, and Params reads the controls back
 * into a fresh TSaveParams. Radio groups use the list position as button id, so stored values map
 * directly to ids. Each JPEG slider has a value label that, when clicked, returns the slider to
 * the default-constructed value.
 */
#include "ui/main/SaveParamsDialog.h"

#include <QButtonGroup>
#include <functional>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QVBoxLayout>

namespace kv::ui {
namespace {

// Creates a horizontal slider whose label text follows every later value change through the given
// formatter; the label only gets text once the value changes after this connection.
QSlider* Slider(int min, int max, QLabel* label, const std::function<QString(int)>& text) {
  auto* s = new QSlider(Qt::Horizontal);
  s->setRange(min, max);
  QObject::connect(s, &QSlider::valueChanged, label, [label, text](int v) { label->setText(text(v)); });
  return s;
}

// A value label that resets its slider when clicked.
class ResetLabel : public QLabel {
 public:
  // Takes the address of the slider pointer rather than the slider, because the labels are created
  // before their sliders exist. The pointer is read at click time, and a still-null slider is
  // ignored.
  ResetLabel(QSlider** slider, std::function<int()> standard) : slider_(slider), standard_(std::move(standard)) {
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Klick: Standardwert"));
  }

 protected:
  // Only a left-button release resets. The value comes from standard_ on each click, and the
  // slider's valueChanged then updates this label.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && *slider_) (*slider_)->setValue(standard_());
  }

 private:
  QSlider** slider_;
  std::function<int()> standard_;
};

// Adds one radio button per text to the layout, with the text's index as id; the group is owned by
// the layout object. Buttons in a QButtonGroup are exclusive by default, so one id at a time is
// checked.
QButtonGroup* Radios(QLayout* layout, const QStringList& texts) {
  auto* group = new QButtonGroup(layout);
  for (int i = 0; i < texts.size(); ++i) {
    auto* b = new QRadioButton(texts[i]);
    group->addButton(b, i);
    layout->addWidget(b);
  }
  return group;
}

}  // namespace

TSaveParamsDlg::TSaveParamsDlg(const TSaveParams& params, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Parameter für das Speichern und Öffnen"));
  auto* layout = new QVBoxLayout(this);

  auto* formatBox = new QGroupBox(QStringLiteral("Dateiformat"));
  auto* formatLayout = new QVBoxLayout(formatBox);
  format_ = Radios(formatLayout, {QStringLiteral("wie geöffnetes Bild (Standard)"), QStringLiteral("immer JPG"),
                                  QStringLiteral("immer BMP"), QStringLiteral("immer PNG")});
  layout->addWidget(formatBox);

  auto* jpegBox = new QGroupBox(QStringLiteral("JPEG-Qualität"));
  auto* jpeg = new QFormLayout(jpegBox);
  // A default-constructed TSaveParams supplies the values that the reset labels restore; each
  // lambda captures its own copy.
  const TSaveParams standard;
  QLabel* qLabel = new ResetLabel(&quality_, [standard] { return int(standard.JPEGCompression); });
  QLabel* qwLabel = new ResetLabel(&qualityWeb_, [standard] { return int(standard.JPEGCompressionWeb); });
  // The KB slider counts tens of kilobytes, so the default is rounded to the nearest ten: 125 KB
  // becomes (125 + 5) / 10 = 13, shown as 130 KB.
  QLabel* kbLabel = new ResetLabel(&maxKB_, [standard] { return (standard.JPEGWebMaxKB + 5) / 10; });
  auto percent = [](int v) { return QString::number(v) + "%"; };
  quality_ = Slider(30, 100, qLabel, percent);
  quality_->setTickInterval(5);
  quality_->setTickPosition(QSlider::TicksBelow);
  qualityWeb_ = Slider(30, 100, qwLabel, percent);
  // The range 3 to 100 covers 30 KB to 1000 KB in steps of 10 KB.
  maxKB_ = Slider(3, 100, kbLabel, [](int v) { return QString::number(v * 10) + " KB"; });
  auto row = [](QSlider* s, QLabel* l) {
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(s, 1);
    h->addWidget(l);
    return w;
  };
  jpeg->addRow(QStringLiteral("bei normalem Speichern"), row(quality_, qLabel));
  jpeg->addRow(QStringLiteral("bei \"fürs Web speichern\""), row(qualityWeb_, qwLabel));
  jpeg->addRow(QStringLiteral("bei \"fürs Web speichern (max. Größe)\""), row(maxKB_, kbLabel));
  reduce_ = new QCheckBox(QStringLiteral("Bild automatisch verkleinern"));
  jpeg->addRow(reduce_);
  // Accepts one to five digits, so at most 99999; an empty field passes while typing and is
  // handled in Params.
  auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{1,5}")), this);
  maxX_ = new QLineEdit;
  maxY_ = new QLineEdit;
  maxX_->setValidator(digits);
  maxY_->setValidator(digits);
  jpeg->addRow(QStringLiteral("max. Breite:"), maxX_);
  jpeg->addRow(QStringLiteral("max. Höhe:"), maxY_);
  auto* sharpenBox = new QGroupBox(QStringLiteral("und danach schärfen:"));
  auto* sharpenLayout = new QVBoxLayout(sharpenBox);
  QStringList rows;
  // The three sharpening choices take their captions from WebSharpenRow in index order, matching
  // WebMaxSharpenIndex.
  for (int i = 0; i < 3; ++i) rows << QString::fromUtf8(WebSharpenRow(i).DialogText);
  sharpen_ = Radios(sharpenLayout, rows);
  jpeg->addRow(sharpenBox);
  layout->addWidget(jpegBox);

  auto* pngBox = new QGroupBox(QStringLiteral("PNG-Kompressionstiefe"));
  auto* pngLayout = new QHBoxLayout(pngBox);
  png_ = new QSlider(Qt::Horizontal);
  // Levels run from 0 to 9, from the uncompressed label on the left to the strongly compressed one
  // on the right.
  png_->setRange(0, 9);
  pngLayout->addWidget(new QLabel(QStringLiteral("unkomprimiert")));
  pngLayout->addWidget(png_, 1);
  pngLayout->addWidget(new QLabel(QStringLiteral("stark komprimiert")));
  layout->addWidget(pngBox);

  saveFilter_ = new QCheckBox(QStringLiteral("kvf-Datei automatisch speichern (Standard)"));
  loadFilter_ = new QCheckBox(QStringLiteral("kvf-Datei automatisch laden (Standard)"));
  noReset_ = new QCheckBox(QStringLiteral("beim Bildwechsel beibehalten, kein Reset"));
  for (QCheckBox* c : {saveFilter_, loadFilter_, noReset_}) layout->addWidget(c);
  // Loading filter files and keeping the settings exclude each other.
  connect(loadFilter_, &QCheckBox::toggled, this, [this](bool on) { if (on) noReset_->setChecked(false); });
  // Counterpart of the handler above; turning either box off changes nothing in the other.
  connect(noReset_, &QCheckBox::toggled, this, [this](bool on) { if (on) loadFilter_->setChecked(false); });

  auto* exifBox = new QGroupBox(QStringLiteral(" Bei JPEG:   EXIF-/ Meta-Daten  "));
  auto* exifLayout = new QVBoxLayout(exifBox);
  exif_ = new QCheckBox(QStringLiteral("übernehmen beim Speichern"));
  exifWeb_ = new QCheckBox(QStringLiteral("übernehmen bei \"Fürs Web speichern\""));
  exifLayout->addWidget(exif_);
  exifLayout->addWidget(exifWeb_);
  layout->addWidget(exifBox);

  auto* timeBox = new QGroupBox(QStringLiteral("Als Änderungsdatum der Datei"));
  auto* timeLayout = new QVBoxLayout(timeBox);
  fileTime_ = Radios(timeLayout, {QStringLiteral("heutiges Datum übernehmen"),
                                  QStringLiteral("Änderungsdatum des Originalbilds übernehmen"),
                                  QStringLiteral("Exif-Aufnahmedatum übernehmen")});
  layout->addWidget(timeBox);
  withoutProc_ = new QCheckBox(QStringLiteral("bearbeitete Bilder überspringen"));
  layout->addWidget(withoutProc_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  auto* defaults = buttons->addButton(QStringLiteral("Auf Standardwerte zurücksetzen"), QDialogButtonBox::ResetRole);
  // Resetting goes through Show, so shown_ also becomes the defaults, and an emptied size field
  // then falls back to the default size.
  connect(defaults, &QPushButton::clicked, this, [this] { Show(TSaveParams{}); });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  Show(params);
}

void TSaveParamsDlg::Show(const TSaveParams& p) {
  // Kept for Params, which uses it for size fields left empty or zero.
  shown_ = p;
  // Values above the last button are clamped to it, so an unknown format selects "immer PNG".
  format_->button(std::min<int>(p.SaveFormat, 3))->setChecked(true);
  quality_->setValue(p.JPEGCompression);
  qualityWeb_->setValue(p.JPEGCompressionWeb);
  // Rounds to the slider's tens and keeps the slider minimum: 20 KB gives (20 + 5) / 10 = 2, which
  // is raised to 3, that is 30 KB.
  maxKB_->setValue(std::max(3, (p.JPEGWebMaxKB + 5) / 10));
  reduce_->setChecked(p.WebMaxSize);
  maxX_->setText(QString::number(p.WebMaxX));
  maxY_->setText(QString::number(p.WebMaxY));
  // Clamped to the three sharpening rows; the null check covers a group without that button.
  if (auto* b = sharpen_->button(std::clamp(p.WebMaxSharpenIndex, 0, 2))) b->setChecked(true);
  png_->setValue(p.PNGCompressionLevel);
  saveFilter_->setChecked(p.SaveFilter);
  loadFilter_->setChecked(p.LoadFilter);
  noReset_->setChecked(p.NoReset);
  exif_->setChecked(p.SaveExif);
  exifWeb_->setChecked(p.SaveExifWeb);
  // File-time values above the last button select the last one, the Exif capture date.
  fileTime_->button(std::min<int>(p.SubstFiletime, 2))->setChecked(true);
  withoutProc_->setChecked(p.WithoutProc);
}

TSaveParams TSaveParamsDlg::Params() const {
  TSaveParams p;
  // The checked button's id is the stored value, since Radios numbered the buttons by position.
  p.SaveFormat = static_cast<uint8_t>(format_->checkedId());
  p.JPEGCompression = static_cast<uint8_t>(quality_->value());
  p.JPEGCompressionWeb = static_cast<uint8_t>(qualityWeb_->value());
  // Converts slider units back to kilobytes: 13 becomes 130, so a stored 125 comes back as 130
  // after a round trip through the dialog.
  p.JPEGWebMaxKB = maxKB_->value() * 10;
  p.WebMaxSize = reduce_->isChecked();
  // An emptied or zero size field keeps the size shown: a limit of one pixel would shrink every
  // picture saved for the web to a line.
  auto size = [](const QLineEdit* edit, int shown) {
    // toInt gives 0 for an empty or unparsable text, so both fall back: with 1600 shown, clearing
    // the field stores 1600 again.
    const int v = edit->text().toInt();
    return v > 0 ? v : shown;
  };
  p.WebMaxX = size(maxX_, shown_.WebMaxX);
  p.WebMaxY = size(maxY_, shown_.WebMaxY);
  p.WebMaxSharpenIndex = sharpen_->checkedId();
  p.PNGCompressionLevel = static_cast<uint8_t>(png_->value());
  p.SaveFilter = saveFilter_->isChecked();
  p.LoadFilter = loadFilter_->isChecked();
  p.NoReset = noReset_->isChecked();
  p.SaveExif = exif_->isChecked();
  p.SaveExifWeb = exifWeb_->isChecked();
  p.SubstFiletime = static_cast<uint8_t>(fileTime_->checkedId());
  p.WithoutProc = withoutProc_->isChecked();
  return p;
}

}  // namespace kv::ui
