/*
 * Builds a Qt form from the option descriptors a SaneDevice reports and keeps it in step with the
 * device. Each control writes through Apply or Press, which call the device and then queue one
 * rebuild of the whole form, so it shows what the device now holds, including options that the
 * change enabled, disabled or rounded. SetOptionText drives the same controls by option name and
 * runs any pending rebuild before and after. StartScan runs SaneDevice::Scan on worker_, and
 * progress and result come back to the GUI thread through queued calls. ScanDone joins the thread,
 * and the destructor and closeEvent cancel and join it before the dialog goes.
 */
#include "scanner/DeviceDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kvtwain {
namespace {

// The unit text shown after a number; an option without a unit gets none.
QString Suffix(OptionUnit unit) {
  switch (unit) {
    case OptionUnit::Pixel: return QStringLiteral(" px");
    case OptionUnit::Bit: return QStringLiteral(" bit");
    case OptionUnit::Mm: return QStringLiteral(" mm");
    case OptionUnit::Dpi: return QStringLiteral(" dpi");
    case OptionUnit::Percent: return QStringLiteral(" %");
    case OptionUnit::Microsecond: return QStringLiteral(" µs");
    case OptionUnit::None: break;
  }
  return {};
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Fixed-point values keep up to six significant digits in the user's locale. Integer options are
// rounded to a whole number first, so 300.0 shows as "300".
QString NumberText(double v, OptionType type) {
  return type == OptionType::Fixed ? QLocale().toString(v, 'g', 6) : QLocale().toString(static_cast<qlonglong>(std::llround(v)));
}

// Decimals a fixed-point value needs for its step.
int DecimalsFor(const OptionInfo& o) {
  if (o.type != OptionType::Fixed) return 0;
  // With no step known, two decimals are shown.
  if (o.quant <= 0) return 2;
  if (o.quant >= 1) return 0;
  // Example: a step of 0.01 gives ceil(2 - 1e-9) = 2 decimals and 0.1 gives 1. The small offset
  // stops a logarithm that lands a hair above a whole number from adding a decimal. At most four
  // decimals are used.
  return std::min(4, static_cast<int>(std::ceil(-std::log10(o.quant) - 1e-9)));
}

// Long entries (drivers' status names) must not widen the dialog beyond the screen.
QComboBox* NewCombo() {
  auto* combo = new QComboBox;
  // The combo is sized for about twelve characters rather than for its longest entry.
  combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  combo->setMinimumContentsLength(12);
  return combo;
}

bool ParseBool(const QString& text, bool& value) {
  // Accepts digits and English or German words, in any case and with spaces around them. On any
  // other text it returns false and leaves `value` as it was.
  const QString t = text.trimmed().toLower();
  if (t == "1" || t == "yes" || t == "true" || t == "ja") value = true;
  else if (t == "0" || t == "no" || t == "false" || t == "nein") value = false;
  else return false;
  return true;
}

}  // namespace

DeviceDialog::DeviceDialog(std::unique_ptr<SaneDevice> device, Messenger showError, QWidget* parent)
    : QDialog(parent), device_(std::move(device)), showError_(std::move(showError)) {
  setWindowTitle(QStringLiteral("Scannen: ") + Q(device_->Name()));
  auto* layout = new QVBoxLayout(this);
  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  layout->addWidget(scroll_, 1);
  progress_ = new QProgressBar(this);
  progress_->setRange(0, 100);
  progress_->setVisible(false);
  layout->addWidget(progress_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  scanButton_ = new QPushButton(QStringLiteral("Scannen"), this);
  scanButton_->setDefault(true);
  cancelButton_ = new QPushButton(QStringLiteral("Abbrechen"), this);
  buttons->addWidget(scanButton_);
  buttons->addWidget(cancelButton_);
  layout->addLayout(buttons);
  connect(scanButton_, &QPushButton::clicked, this, &DeviceDialog::StartScan);
  connect(cancelButton_, &QPushButton::clicked, this, &DeviceDialog::reject);
  // BuildOptions needs device_ and scroll_, so it runs after both are set.
  BuildOptions();
  // Tall enough for the usual options, never taller than the screen (scaled displays).
  const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1024, 768);
  // Example: on a 1366×768 screen the dialog becomes 520×640, and on a 480×600 screen it becomes
  // 440×520.
  resize(std::min(520, screen.width() - 40), std::min(640, screen.height() - 80));
}

// A joinable std::thread must not be destroyed, so the worker is cancelled and joined first.
DeviceDialog::~DeviceDialog() { StopWorker(); }

void DeviceDialog::StopWorker() {
  if (!worker_.joinable()) return;
  // Cancel makes a blocking sane_read in the worker return, so the join does not wait for the
  // whole scan.
  device_->Cancel();
  worker_.join();
}

void DeviceDialog::BuildOptions() {
  // Cleared at the start, so a change made after this rebuild queues a new one.
  rebuildPending_ = false;
  // The scroll position is read before the content is replaced and restored afterwards, so a
  // rebuild after each change does not jump back to the top.
  const int scrolled = scroll_->verticalScrollBar()->value();
  // The entries point to widgets that setWidget will delete, so the map is emptied before the new
  // widgets are made.
  controls_.clear();
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  QFormLayout* form = nullptr;
  // Each driver group becomes a box with its own form, and `form` is the one that rows are added
  // to.
  auto newGroup = [&](const QString& title) {
    auto* box = new QGroupBox(title, content);
    form = new QFormLayout(box);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    column->addWidget(box);
  };
  for (const OptionInfo& o : device_->Options()) {
    if (o.type == OptionType::Group) {
      newGroup(Q(o.title));
      continue;
    }
    // Options that come before any group go into a box named "Allgemein".
    if (!form) newGroup(QStringLiteral("Allgemein"));
    QWidget* control = ControlFor(o);
    const QString tip = Q(o.description);
    control->setToolTip(tip);
    // A control is usable only when its option is active and settable. Its label greys out only
    // for inactive options, so an active read-only value still reads normally.
    control->setEnabled(o.active && o.settable);
    if (o.type == OptionType::Button) {
      // Buttons carry their own title, so they take a whole row without a label.
      form->addRow(control);
    } else {
      auto* label = new QLabel(Q(o.title) + QLatin1Char(':'));
      label->setToolTip(tip);
      label->setEnabled(o.active);
      form->addRow(label, control);
    }
    // A later option with the same name replaces the earlier entry.
    controls_[o.name] = control;
  }
  column->addStretch(1);
  scroll_->setWidget(content);  // deletes the previous controls
  scroll_->verticalScrollBar()->setValue(scrolled);
}

QWidget* DeviceDialog::ControlFor(const OptionInfo& o) {
  // The lambdas keep the option index rather than the OptionInfo, because a reload replaces the
  // device's option list.
  const int index = o.index;
  const std::optional<OptionValue> value = device_->Get(o);
  // Inactive options read no value, so their controls start from 0 or from empty text.
  const double number = value && !value->numbers.empty() ? value->numbers.front() : 0.0;
  if (o.type == OptionType::Button) {
    auto* button = new QPushButton(Q(o.title));
    connect(button, &QPushButton::clicked, this, [this, index] { Press(index); });
    return button;
  }
  if (o.type == OptionType::Bool) {
    auto* box = new QCheckBox;
    // The state is set before the signal is connected, so building the control sends nothing to
    // the device. The same order holds for every control below.
    box->setChecked(number != 0);
    connect(box, &QCheckBox::toggled, this, [this, index](bool on) { Apply(index, OptionValue{{on ? 1.0 : 0.0}, {}}); });
    return box;
  }
  if (o.type == OptionType::String) {
    if (o.constraint == OptionConstraint::StringList) {
      auto* combo = NewCombo();
      for (size_t i = 0; i < o.strings.size(); ++i) combo->addItem(Q(o.stringTitles[i]), Q(o.strings[i]));
      // findData gives -1 when the device's text is not in the list, or when there is no value;
      // max then selects the first entry.
      combo->setCurrentIndex(std::max(0, combo->findData(value ? Q(value->text) : QString())));
      connect(combo, &QComboBox::currentIndexChanged, this, [this, index, combo](int i) {
        if (i >= 0) Apply(index, OptionValue{{}, combo->itemData(i).toString().toStdString()});
      });
      return combo;
    }
    auto* edit = new QLineEdit(value ? Q(value->text) : QString());
    // One byte of the option's size is left for the terminating zero that SaneDevice::Set
    // requires.
    edit->setMaxLength(std::max(0, o.byteSize - 1));
    connect(edit, &QLineEdit::editingFinished, this, [this, index, edit] {
      Apply(index, OptionValue{{}, edit->text().toStdString()});
    });
    return edit;
  }
  // Number options. Tables (gamma curves and the like) are shown but not edited here.
  if (o.count != 1) {
    auto* label = new QLabel(QStringLiteral("Tabelle mit %1 Werten").arg(o.count));
    return label;
  }
  if (o.constraint == OptionConstraint::NumberList) {
    auto* combo = NewCombo();
    for (double v : o.numbers) combo->addItem(NumberText(v, o.type) + Suffix(o.unit), v);
    // Falls back to the first entry, and when several entries match, the last one wins.
    int current = 0;
    for (int i = 0; i < combo->count(); ++i)
      if (std::abs(combo->itemData(i).toDouble() - number) < 1e-9) current = i;
    combo->setCurrentIndex(current);
    connect(combo, &QComboBox::currentIndexChanged, this, [this, index, combo](int i) {
      if (i >= 0) Apply(index, OptionValue{{combo->itemData(i).toDouble()}, {}});
    });
    return combo;
  }
  auto* spin = new QDoubleSpinBox;
  spin->setDecimals(DecimalsFor(o));
  // Without keyboard tracking, valueChanged fires when editing ends or a step is taken rather than
  // on each keystroke, so a partly typed number is not sent.
  spin->setKeyboardTracking(false);
  spin->setSuffix(Suffix(o.unit));
  if (o.constraint == OptionConstraint::Range) {
    // The range is set before setValue, so the value is not clamped to the spin box's default
    // range.
    spin->setRange(o.min, o.max);
    if (o.quant > 0) spin->setSingleStep(o.quant);
  } else {
    // Unconstrained fixed options get the integer range of SANE's 16.16 fixed-point words, and
    // integer options get the full int range.
    spin->setRange(o.type == OptionType::Fixed ? -32768.0 : double(INT_MIN), o.type == OptionType::Fixed ? 32767.0 : double(INT_MAX));
  }
  spin->setValue(number);
  connect(spin, &QDoubleSpinBox::valueChanged, this, [this, index](double v) { Apply(index, OptionValue{{v}, {}}); });
  return spin;
}

void DeviceDialog::Apply(int index, const OptionValue& value) {
  const OptionInfo* option = nullptr;
  // The option is looked up again at call time, because the list may have been replaced since the
  // control was built.
  for (const OptionInfo& o : device_->Options())
    if (o.index == index) option = &o;
  if (!option) return;
  const SetResult result = device_->Set(*option, value);
  // A failed change is reported but is still followed by a rebuild, which puts the control back to
  // the device's value.
  if (!result.ok && showError_) showError_(Q(result.error));
  // The device may have rounded the value or changed other options: show what it holds now.
  // The control that sent the change is still on the call stack, so the rebuild waits.
  if (!rebuildPending_) {
    // Several changes made before the event loop runs share one rebuild.
    rebuildPending_ = true;
    QMetaObject::invokeMethod(this, [this] { BuildOptions(); }, Qt::QueuedConnection);
  }
}

void DeviceDialog::Press(int index) {
  // The first option with that index is pressed. A missing index presses nothing but still
  // refreshes the form.
  for (const OptionInfo& o : device_->Options())
    if (o.index == index) {
      const SetResult result = device_->Press(o);
      if (!result.ok && showError_) showError_(Q(result.error));
      break;
    }
  if (!rebuildPending_) {
    rebuildPending_ = true;
    QMetaObject::invokeMethod(this, [this] { BuildOptions(); }, Qt::QueuedConnection);
  }
}

bool DeviceDialog::SetOptionText(const QString& name, const QString& text) {
  // Controls left over from before a queued rebuild may be stale, so the form is rebuilt first and
  // the lookup uses current controls.
  if (rebuildPending_) BuildOptions();
  const auto it = controls_.find(name.toStdString());
  // Inactive or read-only options are refused, since their controls are disabled.
  if (it == controls_.end() || !it->second->isEnabled()) return false;
  QWidget* control = it->second;
  if (auto* box = qobject_cast<QCheckBox*>(control)) {
    bool on = false;
    if (!ParseBool(text, on)) return false;
    box->setChecked(on);
  } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
    // String lists match the stored value text. Numeric lists match by number within 1e-9, so
    // "300" finds an entry with data 300.0. Only entries holding a double are compared this way.
    int found = combo->findData(text);
    bool isNumber = false;
    const double number = text.toDouble(&isNumber);
    for (int i = 0; found < 0 && isNumber && i < combo->count(); ++i)
      if (combo->itemData(i).typeId() == QMetaType::Double && std::abs(combo->itemData(i).toDouble() - number) < 1e-9)
        found = i;
    if (found < 0) return false;
    combo->setCurrentIndex(found);
  } else if (auto* spin = qobject_cast<QDoubleSpinBox*>(control)) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    // Text outside the spin box's range is refused rather than clamped.
    if (!ok || v < spin->minimum() || v > spin->maximum()) return false;
    spin->setValue(v);
  } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    edit->setText(text);
    // setText alone does not emit editingFinished, and Apply is connected to that signal.
    emit edit->editingFinished();
  } else {
    // Buttons and table labels cannot be set by text.
    return false;
  }
  // The change queued a rebuild through Apply; running it now lets the next call see the options
  // the change enabled or disabled. True is returned even when the device refused the value, which
  // showError_ reports.
  if (rebuildPending_) BuildOptions();
  return true;
}

void DeviceDialog::SetScanning(bool scanning) {
  scroll_->setEnabled(!scanning);
  scanButton_->setEnabled(!scanning);
  progress_->setVisible(scanning);
  // The range is reset because a busy bar from a scan of unknown length set it to 0..0.
  progress_->setRange(0, 100);
  progress_->setValue(0);
}

void DeviceDialog::StartScan() {
  if (Scanning()) return;
  // Brings the form up to date before it is disabled for the scan.
  if (rebuildPending_) BuildOptions();
  SetScanning(true);
  // The worker gets the raw device pointer. device_ lives as long as the dialog, and the
  // destructor joins the worker.
  SaneDevice* device = device_.get();
  worker_ = std::thread([this, device] {
    ScanResult result = device->Scan([this](double fraction) {
      // The progress callback runs on the worker thread; the queued call moves the widget update
      // to the GUI thread, with the dialog as context.
      QMetaObject::invokeMethod(this, [this, fraction] {
        if (fraction < 0) progress_->setRange(0, 0);  // length unknown: a busy bar
        else progress_->setValue(static_cast<int>(fraction * 100));
      }, Qt::QueuedConnection);
    });
    // The result is moved into the queued call, so ScanDone receives it on the GUI thread. This is
    // the worker's last step.
    QMetaObject::invokeMethod(this, [this, r = std::move(result)]() mutable { ScanDone(std::move(r)); },
                              Qt::QueuedConnection);
  });
}

void DeviceDialog::ScanDone(ScanResult result) {
  // The worker has already posted this call, so the join only waits for its return, and Scanning()
  // is false afterwards. After closeEvent has joined the thread, joinable is false and the join is
  // skipped.
  if (worker_.joinable()) worker_.join();
  SetScanning(false);
  BuildOptions();  // a scan may change what the device reports (a feeder's state)
  if (result.picture) {
    // The picture moves into a shared_ptr for the receivers of scanned.
    emit scanned(std::make_shared<ScanPicture>(std::move(*result.picture)));
  } else if (!result.cancelled && showError_) {
    showError_(Q(result.error));
  }
}

void DeviceDialog::reject() {
  // During a scan "Abbrechen" stops the scan; the dialog stays for another try.
  if (Scanning()) {
    device_->Cancel();
    return;
  }
  QDialog::reject();
}

void DeviceDialog::closeEvent(QCloseEvent* event) {
  // Closing the window cancels a running scan and waits for the worker before the dialog closes.
  StopWorker();
  QDialog::closeEvent(event);
}

}  // namespace kvtwain
