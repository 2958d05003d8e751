/*
 * Wraps the SANE C interface. SaneLibrary initialises it and lists devices, and SaneDevice opens
 * one device, holds its option descriptors as checked OptionInfo values, reads and writes their
 * values and runs a scan. Texts, sizes and lists from the driver are bounded before use. A set
 * that makes the driver ask for a reload refreshes options_, so the setters work on copies of
 * descriptors and callers look options up again afterwards. Scan runs on one thread while Cancel
 * may come from another; both end the scan through EndScan, which holds a lock around sane_cancel.
 */
#include "scanner/SaneDevice.h"

#include <libintl.h>
#include <pthread.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace kvtwain {
namespace {

// Option 0 reports the option count, and a larger count is cut to this many.
constexpr int kMaxOptions = 4096;
constexpr int kMaxValues = 65536;        // elements of a number option (gamma tables have 4096)
constexpr int kMaxStringBytes = 65536;   // size of a string option
constexpr size_t kMaxListEntries = 4096;  // entries of a constraint list
constexpr size_t kMaxText = 1024;         // characters kept of a name, title or description

// A text from the driver: bounded, without control characters.
std::string SafeText(const char* text, size_t max = kMaxText) {
  if (!text) return {};
  // strnlen stops at `max`, so an unterminated text is not read past it.
  std::string s(text, strnlen(text, max));
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 && c != '\n') c = ' ';
  return s;
}

// Driver titles and descriptions have translations in the sane-backends catalogue.
std::string Translated(const char* text, size_t max = kMaxText) {
  // Empty texts are skipped because gettext maps an empty key to the catalogue's header. A text
  // with no translation comes back from dgettext unchanged.
  if (!text || !*text) return {};
  return SafeText(dgettext("sane-backends", text), max);
}

std::string StatusText(SANE_Status status) {
  const char* text = sane_strstatus(status);
  // When the library gives no text, the status number is shown instead.
  return text ? Translated(text) : "Status " + std::to_string(static_cast<int>(status));
}

SANE_Word ToWord(double v, OptionType type) {
  // Fixed values are scaled by 2^SANE_FIXED_SCALE_SHIFT (16), so 1.5 becomes 98304.
  const double scaled = type == OptionType::Fixed ? v * (1 << SANE_FIXED_SCALE_SHIFT) : v;
  if (!std::isfinite(scaled)) return 0;
  // Non-finite values give 0, and other values are clamped to the int range before rounding, so
  // the conversion stays defined.
  return static_cast<SANE_Word>(std::lrint(std::clamp(scaled, double(INT_MIN), double(INT_MAX))));
}

double FromWord(SANE_Word w, OptionType type) { return type == OptionType::Fixed ? SANE_UNFIX(w) : double(w); }

// The descriptor of option `index`, checked; nullopt when it is unusable.
std::optional<OptionInfo> ReadDescriptor(SANE_Handle handle, int index) {
  const SANE_Option_Descriptor* d = sane_get_option_descriptor(handle, index);
  // Unknown types are dropped before the cast to OptionType.
  if (!d || d->type < SANE_TYPE_BOOL || d->type > SANE_TYPE_GROUP) return std::nullopt;
  OptionInfo o;
  o.index = index;
  o.name = SafeText(d->name, 256);
  o.title = Translated(d->title);
  // Falls back to the name when the option has no title.
  if (o.title.empty()) o.title = o.name;
  o.description = Translated(d->desc, 4 * kMaxText);
  o.type = static_cast<OptionType>(d->type);
  // A unit outside the known range is shown as none.
  o.unit = d->unit >= SANE_UNIT_NONE && d->unit <= SANE_UNIT_MICROSECOND ? static_cast<OptionUnit>(d->unit)
                                                                         : OptionUnit::None;
  o.active = SANE_OPTION_IS_ACTIVE(d->cap);
  o.settable = SANE_OPTION_IS_SETTABLE(d->cap);
  o.automatic = (d->cap & SANE_CAP_AUTOMATIC) != 0;
  o.advanced = (d->cap & SANE_CAP_ADVANCED) != 0;
  switch (o.type) {
    case OptionType::Bool:
      // A Bool value must be exactly one word.
      if (d->size != static_cast<SANE_Int>(sizeof(SANE_Word))) return std::nullopt;
      o.byteSize = d->size;
      break;
    case OptionType::Int:
    case OptionType::Fixed:
      // Numbers need whole words, at least one and at most kMaxValues. For example, 16384 bytes
      // give a count of 4096.
      if (d->size < static_cast<SANE_Int>(sizeof(SANE_Word)) || d->size % sizeof(SANE_Word) != 0 ||
          d->size / static_cast<SANE_Int>(sizeof(SANE_Word)) > kMaxValues)
        return std::nullopt;
      o.byteSize = d->size;
      o.count = d->size / static_cast<int>(sizeof(SANE_Word));
      break;
    case OptionType::String:
      if (d->size < 1 || d->size > kMaxStringBytes) return std::nullopt;
      o.byteSize = d->size;
      break;
    case OptionType::Button:
    case OptionType::Group:
      // Buttons and groups have no value or constraint, and a group is never settable.
      o.settable = o.type == OptionType::Button && o.settable;
      return o;
  }
  const bool number = o.type == OptionType::Int || o.type == OptionType::Fixed;
  if (d->constraint_type == SANE_CONSTRAINT_RANGE && number && d->constraint.range) {
    const SANE_Range* r = d->constraint.range;
    // A reversed range is ignored, and the option stays unconstrained.
    if (r->min <= r->max) {
      o.constraint = OptionConstraint::Range;
      o.min = FromWord(r->min, o.type);
      o.max = FromWord(r->max, o.type);
      // A step of 0 means any value within the range.
      o.quant = r->quant > 0 ? FromWord(r->quant, o.type) : 0;
    }
  } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && number && d->constraint.word_list) {
    const SANE_Word* list = d->constraint.word_list;
    // The first word is the number of entries that follow it.
    if (list[0] >= 0 && static_cast<size_t>(list[0]) <= kMaxListEntries) {
      o.constraint = OptionConstraint::NumberList;
      for (SANE_Word i = 1; i <= list[0]; ++i) o.numbers.push_back(FromWord(list[i], o.type));
    }
  } else if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST && o.type == OptionType::String &&
             d->constraint.string_list) {
    o.constraint = OptionConstraint::StringList;
    // The list ends at a null entry or after kMaxListEntries entries. Each entry is bounded by the
    // option's size, and its title is its translation.
    for (size_t i = 0; i < kMaxListEntries && d->constraint.string_list[i]; ++i) {
      o.strings.push_back(SafeText(d->constraint.string_list[i], static_cast<size_t>(o.byteSize)));
      o.stringTitles.push_back(Translated(o.strings.back().c_str()));
    }
  }
  return o;
}

}  // namespace

// Example: vendor "V", model "M" and name "dev:1" give "V M (dev:1)". With neither vendor nor
// model the label is just the name.
std::string DeviceEntry::Label() const {
  std::string label = vendor;
  if (!model.empty()) label += (label.empty() ? "" : " ") + model;
  return label.empty() ? name : label + " (" + name + ")";
}

namespace {

// Backends end their reader threads with pthread_exit and stop them with an asynchronous
// pthread_cancel, often both at once at the end of a scan. The first of these in a process makes
// glibc load its unwinder, under the loader's lock; a cancel that lands in that load ends the
// thread with the lock still held, and the next library load of this program (a Qt plugin while
// painting) waits forever. A thread that ends the same way before any scan has the unwinder
// loaded while nothing can cancel it.
void LoadThreadUnwinder() {
  // The static makes this run once per process, however many SaneLibrary objects are made. If the
  // thread cannot be created, the step is skipped.
  static const bool loaded = [] {
    pthread_t thread{};
    if (pthread_create(&thread, nullptr, [](void*) -> void* { pthread_exit(nullptr); }, nullptr) != 0) return false;
    pthread_join(thread, nullptr);
    return true;
  }();
  (void)loaded;
}

}  // namespace

SaneLibrary::SaneLibrary() {
  // Runs before sane_init, so before any backend can start threads.
  LoadThreadUnwinder();
  // Without a working library, Devices lists nothing and Open refuses.
  available_ = sane_init(&version_, nullptr) == SANE_STATUS_GOOD;
}

SaneLibrary::~SaneLibrary() {
  // Only a successful sane_init is matched by sane_exit.
  if (available_) sane_exit();
}

std::string SaneLibrary::Version() const {
  return std::to_string(SANE_VERSION_MAJOR(version_)) + "." + std::to_string(SANE_VERSION_MINOR(version_)) + "." +
         std::to_string(SANE_VERSION_BUILD(version_));
}

std::vector<DeviceEntry> SaneLibrary::Devices(std::string& error) const {
  std::vector<DeviceEntry> devices;
  if (!available_) return devices;
  const SANE_Device** list = nullptr;
  // SANE_TRUE asks for local devices only.
  const SANE_Status status = sane_get_devices(&list, SANE_TRUE);
  if (status != SANE_STATUS_GOOD || !list) {
    error = "Die Geräteliste ist nicht lesbar: " + StatusText(status);
    return devices;
  }
  for (size_t i = 0; i < kMaxListEntries && list[i]; ++i) {
    DeviceEntry e{SafeText(list[i]->name, 256), SafeText(list[i]->vendor, 256), SafeText(list[i]->model, 256),
                  SafeText(list[i]->type, 256)};
    // Entries without a name cannot be opened and are left out.
    if (!e.name.empty()) devices.push_back(std::move(e));
  }
  return devices;
}

std::unique_ptr<SaneDevice> SaneDevice::Open(const SaneLibrary& library, const std::string& name, std::string& error) {
  if (!library.Available()) {
    error = "Kein Twain-Treiber gefunden";
    return nullptr;
  }
  SANE_Handle handle = nullptr;
  const SANE_Status status = sane_open(name.c_str(), &handle);
  if (status != SANE_STATUS_GOOD || !handle) {
    error = "Das Gerät " + name + " lässt sich nicht öffnen: " + StatusText(status);
    return nullptr;
  }
  std::unique_ptr<SaneDevice> device(new SaneDevice(handle, name));
  // Options() is filled right after the device is opened.
  device->ReloadOptions();
  return device;
}

SaneDevice::SaneDevice(SANE_Handle handle, std::string name) : handle_(handle), name_(std::move(name)) {}

SaneDevice::~SaneDevice() {
  // Any running scan is ended before the handle is closed.
  EndScan();
  sane_close(handle_);
}

void SaneDevice::ReloadOptions() {
  options_.clear();
  SANE_Int count = 0;
  // Option 0 holds the number of options, itself included, so descriptors start at 1. If that
  // number cannot be read, the list stays empty.
  if (sane_control_option(handle_, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD) return;
  count = std::clamp<SANE_Int>(count, 0, kMaxOptions);
  for (int i = 1; i < count; ++i)
    if (auto o = ReadDescriptor(handle_, i)) options_.push_back(std::move(*o));
}

const OptionInfo* SaneDevice::Find(std::string_view name) const {
  for (const OptionInfo& o : options_)
    if (o.name == name && o.type != OptionType::Group) return &o;
  return nullptr;
}

std::optional<OptionValue> SaneDevice::Get(const OptionInfo& option) const {
  // Inactive options, buttons and groups have no value to read.
  if (!option.active || option.type == OptionType::Button || option.type == OptionType::Group) return std::nullopt;
  // One spare word, zeroed, so that an unterminated string stays inside the buffer.
  std::vector<SANE_Word> buffer(static_cast<size_t>(option.byteSize) / sizeof(SANE_Word) + 2, 0);
  if (sane_control_option(handle_, option.index, SANE_ACTION_GET_VALUE, buffer.data(), nullptr) != SANE_STATUS_GOOD)
    return std::nullopt;
  OptionValue value;
  if (option.type == OptionType::String) {
    value.text = SafeText(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(option.byteSize));
  } else {
    // Each of the option's `count` words becomes a number, with fixed-point words unscaled.
    for (int i = 0; i < option.count; ++i) value.numbers.push_back(FromWord(buffer[static_cast<size_t>(i)], option.type));
  }
  return value;
}

SetResult SaneDevice::Control(const OptionInfo& option, SANE_Action action, void* value) {
  SetResult result;
  // An inactive or read-only option is refused before the driver is asked.
  if (!option.active || !option.settable) {
    result.error = "Die Einstellung \"" + option.title + "\" ist nicht veränderbar.";
    return result;
  }
  SANE_Int info = 0;
  const SANE_Status status = sane_control_option(handle_, option.index, action, value, &info);
  if (status != SANE_STATUS_GOOD) {
    result.error = "Die Einstellung \"" + option.title + "\" wurde nicht übernommen: " + StatusText(status);
    return result;
  }
  result.ok = true;
  // These are the driver's info flags. A reload request refreshes options_ at once, and an inexact
  // value means the driver stored a different value from the one sent.
  result.reloadOptions = (info & SANE_INFO_RELOAD_OPTIONS) != 0;
  result.inexact = (info & SANE_INFO_INEXACT) != 0;
  if (result.reloadOptions) ReloadOptions();
  return result;
}

SetResult SaneDevice::Set(const OptionInfo& option, const OptionValue& value) {
  const OptionInfo copy = option;  // a reload replaces the descriptor list
  if (copy.type == OptionType::String) {
    // The text must leave room for the terminating zero, so a size-32 option takes at most 31
    // characters.
    if (value.text.size() >= static_cast<size_t>(copy.byteSize)) {
      SetResult r;
      r.error = "Der Wert für \"" + copy.title + "\" ist zu lang.";
      return r;
    }
    // The buffer is the option's full size and zero-filled, so the text always ends in a zero.
    std::vector<char> buffer(static_cast<size_t>(copy.byteSize), 0);
    std::memcpy(buffer.data(), value.text.data(), value.text.size());
    return Control(copy, SANE_ACTION_SET_VALUE, buffer.data());
  }
  if (copy.type != OptionType::Bool && copy.type != OptionType::Int && copy.type != OptionType::Fixed) {
    SetResult r;
    r.error = "Die Einstellung \"" + copy.title + "\" hat keinen Wert.";
    return r;
  }
  // A number option takes exactly `count` values, so a 4096-entry gamma table needs all 4096.
  if (value.numbers.size() != static_cast<size_t>(copy.count)) {
    SetResult r;
    r.error = "Die Einstellung \"" + copy.title + "\" braucht " + std::to_string(copy.count) + " Werte.";
    return r;
  }
  std::vector<SANE_Word> words;
  // Booleans become SANE_TRUE or SANE_FALSE, and other numbers are converted by ToWord.
  for (double v : value.numbers) words.push_back(copy.type == OptionType::Bool ? (v != 0 ? SANE_TRUE : SANE_FALSE)
                                                                               : ToWord(v, copy.type));
  return Control(copy, SANE_ACTION_SET_VALUE, words.data());
}

SetResult SaneDevice::SetAutomatic(const OptionInfo& option) {
  const OptionInfo copy = option;
  // Asks the driver to pick the value itself, so no value is passed.
  return Control(copy, SANE_ACTION_SET_AUTO, nullptr);
}

SetResult SaneDevice::Press(const OptionInfo& option) {
  const OptionInfo copy = option;
  // Buttons are pressed by a set that carries no value.
  return Control(copy, SANE_ACTION_SET_VALUE, nullptr);
}

double SaneDevice::AreaMm(const char* from, const char* to) const {
  const OptionInfo* a = Find(from);
  const OptionInfo* b = Find(to);
  // The size is the bottom-right coordinate minus the top-left one, so 0 to 215.9 gives 215.9 mm.
  // Areas not in millimetres give 0, and the resolution is then left unknown.
  if (!a || !b || a->unit != OptionUnit::Mm || b->unit != OptionUnit::Mm) return 0;
  const auto va = Get(*a), vb = Get(*b);
  if (!va || !vb || va->numbers.size() != 1 || vb->numbers.size() != 1) return 0;
  return vb->numbers[0] - va->numbers[0];
}

int DotsPerInch(long long pixels, double millimetres, double nominal) {
  // The test !(millimetres > 0) also rejects NaN.
  if (pixels <= 0 || !(millimetres > 0)) return 0;
  // Cutting the area to whole pixels loses up to one pixel, which shifts a small area's
  // resolution: the device's own figure is taken when it explains the size.
  if (nominal >= 1 && nominal <= 1e6 && std::abs(nominal * millimetres / 25.4 - static_cast<double>(pixels)) <= 1.0)
    return static_cast<int>(std::lrint(nominal));
  const double dpi = static_cast<double>(pixels) * 25.4 / millimetres;
  // Implausible results give 0.
  return dpi >= 1 && dpi <= 1e6 ? static_cast<int>(std::lrint(dpi)) : 0;
}

double SaneDevice::NominalDpi(const char* axisOption) const {
  // The axis's own resolution option is tried before the common one, and inactive or non-dpi
  // options are passed over.
  for (const char* name : {axisOption, SANE_NAME_SCAN_RESOLUTION}) {
    const OptionInfo* o = Find(name);
    if (!o || !o->active || o->unit != OptionUnit::Dpi) continue;
    const auto v = Get(*o);
    if (v && v->numbers.size() == 1) return v->numbers[0];
  }
  return 0;
}

ScanResult SaneDevice::Scan(const std::function<void(double)>& progress) {
  ScanResult result;
  // Resets the flag, so a cancel left from an earlier scan does not end this one.
  cancelRequested_ = false;
  // The picture's physical size is that of the scan area; its resolution follows from it.
  const double widthMm = AreaMm(SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_BR_X);
  const double heightMm = AreaMm(SANE_NAME_SCAN_TL_Y, SANE_NAME_SCAN_BR_Y);
  // Read before sane_start, while the settings still describe the coming scan.
  const double nominalX = NominalDpi(SANE_NAME_SCAN_X_RESOLUTION), nominalY = NominalDpi(SANE_NAME_SCAN_Y_RESOLUTION);
  FrameAssembler frames;
  std::vector<uint8_t> buffer(64 * 1024);
  int announcedLines = -1;
  // -2 differs from every percent and from -1, so the first reading is always reported.
  int lastPercent = -2;
  // Every early return goes through here: the scan is ended, and the result is either marked
  // cancelled or carries the message, never both.
  auto fail = [&](std::string text) {
    EndScan();
    if (cancelRequested_) result.cancelled = true;
    else result.error = std::move(text);
    return result;
  };
  // SANE sends a colour picture either as one frame or as one frame per channel, so up to three
  // passes are made. The loop ends sooner when the assembler is complete or a frame is marked
  // last.
  for (int pass = 0; pass < 3 && !frames.Complete(); ++pass) {
    if (cancelRequested_) return fail({});
    SANE_Status status = sane_start(handle_);
    // A start that the driver answers as cancelled is reported as a cancel, not as an error.
    if (status == SANE_STATUS_CANCELLED) cancelRequested_ = true;
    if (status != SANE_STATUS_GOOD) return fail("Das Gerät kann nicht scannen: " + StatusText(status));
    SANE_Parameters p{};
    status = sane_get_parameters(handle_, &p);
    if (status != SANE_STATUS_GOOD) return fail("Das Gerät meldet keine Bildgröße: " + StatusText(status));
    // Takes the line count of the first frame. SANE reports -1 when the length is unknown, and
    // dpiY is then 0.
    if (pass == 0) announcedLines = p.lines;
    std::string error;
    if (!frames.BeginFrame(p, error)) return fail(error);
    for (;;) {
      SANE_Int length = 0;
      status = sane_read(handle_, buffer.data(), static_cast<SANE_Int>(buffer.size()), &length);
      if (status == SANE_STATUS_EOF) break;
      if (status == SANE_STATUS_CANCELLED || cancelRequested_) {
        cancelRequested_ = true;
        return fail({});
      }
      if (status != SANE_STATUS_GOOD) return fail("Fehler beim Scannen: " + StatusText(status));
      // Guards Feed against a length that the buffer cannot have held.
      if (length < 0 || static_cast<size_t>(length) > buffer.size())
        return fail("Das Gerät meldet eine unmögliche Datenmenge.");
      if (!frames.Feed(buffer.data(), static_cast<size_t>(length), error)) return fail(error);
      const double fraction = frames.Progress();
      const int percent = fraction < 0 ? -1 : static_cast<int>(fraction * 100);
      // Reports progress only when the whole percent changes; -1 stands for an unknown length.
      if (percent != lastPercent && progress) progress(fraction);
      lastPercent = percent;
    }
    // Some drivers answer a cancel with the end of the data: what came is not the picture.
    if (cancelRequested_) return fail({});
    if (!frames.EndFrame(error)) return fail(error);
    if (p.last_frame) break;
  }
  // Ends this picture; a document feeder keeps its further pages.
  EndScan();
  ScanPicture picture = frames.Take();
  picture.dpiX = DotsPerInch(picture.width, widthMm, nominalX);
  // The vertical resolution uses the announced line count, not the rows received.
  picture.dpiY = DotsPerInch(announcedLines > 0 ? announcedLines : 0, heightMm, nominalY);
  // Both axes or neither: a picture with only one axis known gets no resolution.
  if (picture.dpiX == 0 || picture.dpiY == 0) picture.dpiX = picture.dpiY = 0;
  result.picture = std::move(picture);
  return result;
}

void SaneDevice::Cancel() {
  // The flag is set before sane_cancel, so Scan, woken from sane_read, treats what follows as a
  // cancel. This may be called from another thread while Scan runs.
  cancelRequested_ = true;
  EndScan();  // a running sane_read then returns
}

void SaneDevice::EndScan() {
  // Serialises sane_cancel between Cancel and Scan's own ending, which may run on different
  // threads.
  std::lock_guard lock(endingScan_);
  sane_cancel(handle_);
}

}  // namespace kvtwain
