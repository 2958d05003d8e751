#pragma once
// Scanning devices through SANE, without any window: the library's lifetime, the device list, one
// opened device with its options, and the acquisition of one picture. Everything a driver reports
// (names, option descriptors, value sizes, frame sizes) is checked before it is used.
#include <sane/sane.h>

#include <atomic>
#include <mutex>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/ScanFrames.h"

namespace kvtwain {

struct DeviceEntry {
  std::string name, vendor, model, type;
  // "Vendor Model (name)": two devices of the same model stay apart by their names.
  std::string Label() const;
};

// sane_init on construction, sane_exit on destruction. Devices must be closed before it ends.
class SaneLibrary {
 public:
  SaneLibrary();
  ~SaneLibrary();
  SaneLibrary(const SaneLibrary&) = delete;
  SaneLibrary& operator=(const SaneLibrary&) = delete;

  bool Available() const { return available_; }
  std::string Version() const;  // "1.0.x" of the library's interface
  // Devices attached to this computer; network scanners are not probed (that takes seconds).
  std::vector<DeviceEntry> Devices(std::string& error) const;

 private:
  bool available_ = false;
  SANE_Int version_ = 0;
};

enum class OptionType { Bool, Int, Fixed, String, Button, Group };
enum class OptionUnit { None, Pixel, Bit, Mm, Dpi, Percent, Microsecond };
enum class OptionConstraint { None, Range, NumberList, StringList };

// One option of a device as its descriptor reports it, copied and checked.
struct OptionInfo {
  int index = 0;
  std::string name, title, description;
  OptionType type = OptionType::Group;
  OptionUnit unit = OptionUnit::None;
  int count = 1;  // values of a number option (more than one: a table, such as a gamma curve)
  int byteSize = 0;
  bool active = false, settable = false, automatic = false, advanced = false;
  OptionConstraint constraint = OptionConstraint::None;
  double min = 0, max = 0, quant = 0;  // range, in the option's unit
  std::vector<double> numbers;         // allowed numbers
  std::vector<std::string> strings;    // allowed texts
  std::vector<std::string> stringTitles;  // the same, translated for display
};

struct OptionValue {
  std::vector<double> numbers;  // bool (0/1), int and fixed options, one per element
  std::string text;             // string options
};

struct SetResult {
  bool ok = false;
  std::string error;
  bool reloadOptions = false;  // other options changed (activity, ranges, values)
  bool inexact = false;        // the device took a nearby value
};

struct ScanResult {
  std::optional<ScanPicture> picture;
  std::string error;
  bool cancelled = false;
};

class SaneDevice {
 public:
  // Nullptr with a German text in `error` when the device cannot be opened.
  static std::unique_ptr<SaneDevice> Open(const SaneLibrary& library, const std::string& name, std::string& error);
  ~SaneDevice();
  SaneDevice(const SaneDevice&) = delete;
  SaneDevice& operator=(const SaneDevice&) = delete;

  const std::string& Name() const { return name_; }
  const std::vector<OptionInfo>& Options() const { return options_; }
  // Reads the descriptors again (after a change that reported new ones).
  void ReloadOptions();
  const OptionInfo* Find(std::string_view name) const;
  std::optional<OptionValue> Get(const OptionInfo& option) const;
  SetResult Set(const OptionInfo& option, const OptionValue& value);
  SetResult SetAutomatic(const OptionInfo& option);
  SetResult Press(const OptionInfo& option);

  // Acquires one picture (all passes of it) and stops the device: a document feeder's further
  // pages are not taken. Blocks; runs on a worker thread. `progress` gets 0..1, or -1 while the
  // length is unknown.
  ScanResult Scan(const std::function<void(double)>& progress);
  // Stops a running Scan from another thread.
  void Cancel();

 private:
  SaneDevice(SANE_Handle handle, std::string name);
  SetResult Control(const OptionInfo& option, SANE_Action action, void* value);
  // Millimetres of the scan area, 0 when the device has no such options in millimetres.
  double AreaMm(const char* from, const char* to) const;
  // The resolution the device is set to for one axis, 0 when it has no such option in dpi.
  double NominalDpi(const char* axisOption) const;

  SANE_Handle handle_;
  std::string name_;
  std::vector<OptionInfo> options_;
  // Ends the scan. Never two at once: a backend ends its reader thread in sane_cancel, and a
  // second call while the first still waits for that thread would wait for it again.
  void EndScan();

  std::atomic<bool> cancelRequested_{false};
  std::mutex endingScan_;
};

// Dots per inch of `pixels` spread over `millimetres` of the scan area; 0 when there is no
// usable size. `nominal` is the device's resolution setting (0: none).
int DotsPerInch(long long pixels, double millimetres, double nominal);

}  // namespace kvtwain
