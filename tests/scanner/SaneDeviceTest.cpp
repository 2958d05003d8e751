// The helper's device access against SANE's test backend: listing, options with their limits,
// and scans in every frame format the backend offers, read back the same as scanimage reads them.
#include "scanner/SaneDevice.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "ScannerTestUtil.h"

namespace {

using namespace kvtwain;
using kv::test::RgbPicture;

// The test backend keeps its settings while the library is loaded, so every case that needs the
// defaults starts a library of its own. (SANE reads its configuration folder once per process:
// the case without any backend runs the helper as a program.)
class SaneDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { kv::test::UseSaneTestBackend(); }

  // Opens test:0 with the options "name=value" set as they are named.
  std::unique_ptr<SaneDevice> OpenWith(const SaneLibrary& sane, const QStringList& options) {
    std::string error;
    auto device = SaneDevice::Open(sane, "test:0", error);
    EXPECT_TRUE(device) << error;
    if (!device) return nullptr;
    for (const QString& o : options) {
      const std::string name = o.section('=', 0, 0).toStdString();
      const QString text = o.section('=', 1);
      const OptionInfo* option = device->Find(name);
      EXPECT_TRUE(option) << name;
      if (!option) return nullptr;
      OptionValue value;
      if (option->type == OptionType::String) value.text = text.toStdString();
      else if (option->type == OptionType::Bool) value.numbers = {text == "yes" ? 1.0 : 0.0};
      else value.numbers = {text.toDouble()};
      const SetResult set = device->Set(*option, value);
      EXPECT_TRUE(set.ok) << name << ": " << set.error;
    }
    return device;
  }
};

TEST_F(SaneDeviceTest, ListsTheTestDevicesByName) {
  SaneLibrary sane;
  ASSERT_TRUE(sane.Available());
  std::string error;
  const std::vector<DeviceEntry> devices = sane.Devices(error);
  EXPECT_TRUE(error.empty()) << error;
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].name, "test:0");
  EXPECT_EQ(devices[1].name, "test:1");
  // Same model twice: the label keeps them apart.
  EXPECT_EQ(devices[0].Label(), "Noname frontend-tester (test:0)");
  EXPECT_NE(devices[0].Label(), devices[1].Label());
}

TEST_F(SaneDeviceTest, OptionsCarryTypesUnitsAndLimits) {
  SaneLibrary sane;
  auto device = OpenWith(sane, {});
  ASSERT_TRUE(device);
  const OptionInfo* resolution = device->Find("resolution");
  ASSERT_TRUE(resolution);
  EXPECT_EQ(resolution->unit, OptionUnit::Dpi);
  EXPECT_EQ(resolution->constraint, OptionConstraint::Range);
  EXPECT_DOUBLE_EQ(resolution->min, 1);
  EXPECT_DOUBLE_EQ(resolution->max, 1200);
  const OptionInfo* mode = device->Find("mode");
  ASSERT_TRUE(mode);
  EXPECT_EQ(mode->type, OptionType::String);
  EXPECT_EQ(mode->strings, (std::vector<std::string>{"Gray", "Color"}));
  EXPECT_EQ(mode->stringTitles.size(), mode->strings.size());
  const OptionInfo* right = device->Find("br-x");
  ASSERT_TRUE(right);
  EXPECT_EQ(right->unit, OptionUnit::Mm);
  EXPECT_DOUBLE_EQ(right->max, 200);
  // Groups are not options with values.
  EXPECT_FALSE(device->Find(""));
}

TEST_F(SaneDeviceTest, SettingAnOptionCanChangeOthers) {
  SaneLibrary sane;
  auto device = OpenWith(sane, {});
  ASSERT_TRUE(device);
  ASSERT_TRUE(device->Find("three-pass"));
  EXPECT_FALSE(device->Find("three-pass")->active);  // only in colour mode
  const SetResult set = device->Set(*device->Find("mode"), OptionValue{{}, "Color"});
  ASSERT_TRUE(set.ok) << set.error;
  EXPECT_TRUE(set.reloadOptions);
  EXPECT_TRUE(device->Find("three-pass")->active);
  EXPECT_EQ(device->Get(*device->Find("mode"))->text, "Color");
}

TEST_F(SaneDeviceTest, RefusesValuesThatDoNotFit) {
  SaneLibrary sane;
  auto device = OpenWith(sane, {});
  ASSERT_TRUE(device);
  const OptionInfo mode = *device->Find("mode");
  EXPECT_FALSE(device->Set(mode, OptionValue{{}, std::string(size_t(mode.byteSize), 'x')}).ok);  // no room for the end
  EXPECT_FALSE(device->Set(*device->Find("resolution"), OptionValue{{75, 75}, {}}).ok);          // one value, not two
  EXPECT_FALSE(device->Set(*device->Find("three-pass"), OptionValue{{1}, {}}).ok);               // inactive
  EXPECT_EQ(device->Get(mode)->text, "Gray");
}

TEST_F(SaneDeviceTest, ResolutionFollowsFromTheScanArea) {
  // A full bed scan at 300 dpi, as the flatbed's whole page gives its own resolution, and a small
  // area at another resolution: the picture's size over the area's size.
  struct Case {
    QStringList options;
    int width, height, dpi;
  } cases[] = {
      {{"resolution=300", "br-x=200", "br-y=200"}, 2362, 2362, 300},
      {{"resolution=75", "tl-x=10", "tl-y=20", "br-x=50", "br-y=50"}, 118, 88, 75},
      {{"resolution=50"}, 157, 196, 50},
      {{"resolution=600", "tl-x=100", "tl-y=100", "br-x=103", "br-y=101"}, 70, 23, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.join(' ').toStdString());
    SaneLibrary sane;
    auto device = OpenWith(sane, c.options);
    ASSERT_TRUE(device);
    const ScanResult result = device->Scan({});
    ASSERT_TRUE(result.picture) << result.error;
    EXPECT_EQ(result.picture->width, c.width);
    EXPECT_EQ(result.picture->height, c.height);
    EXPECT_EQ(result.picture->dpiX, c.dpi);
    EXPECT_EQ(result.picture->dpiY, c.dpi);
  }
}

TEST_F(SaneDeviceTest, UnknownLengthGivesNoResolution) {
  SaneLibrary sane;
  auto device = OpenWith(sane, {"hand-scanner=yes", "resolution=30"});
  ASSERT_TRUE(device);
  const ScanResult result = device->Scan({});
  ASSERT_TRUE(result.picture) << result.error;
  EXPECT_GT(result.picture->height, 0);
  EXPECT_EQ(result.picture->dpiX, 0);
  EXPECT_EQ(result.picture->dpiY, 0);
}

// Every frame format of the backend, read as scanimage reads it. Small reads and wasted pixels
// at the line ends check the line assembly.
TEST_F(SaneDeviceTest, FramesMatchScanimage) {
  const QStringList cases[] = {
      {"mode=Gray", "depth=8", "test-picture=Color pattern"},
      {"mode=Gray", "depth=16", "test-picture=Color pattern"},
      {"mode=Gray", "depth=1", "test-picture=Grid"},
      {"mode=Color", "depth=8", "test-picture=Color pattern"},
      {"mode=Color", "depth=16", "test-picture=Color pattern"},
      {"mode=Color", "three-pass=yes", "test-picture=Color pattern"},
      {"mode=Color", "three-pass=yes", "three-pass-order=GBR", "test-picture=Color pattern"},
      {"mode=Color", "test-picture=Color pattern", "read-limit=yes", "read-limit-size=7"},
      {"mode=Color", "test-picture=Color pattern", "ppl-loss=5"},
      {"mode=Gray", "hand-scanner=yes", "test-picture=Grid"},
  };
  for (const QStringList& options : cases) {
    SCOPED_TRACE(options.join(' ').toStdString());
    SaneLibrary sane;
    QStringList all = options;
    all << "resolution=40";
    auto device = OpenWith(sane, all);
    ASSERT_TRUE(device);
    const ScanResult result = device->Scan({});
    ASSERT_TRUE(result.picture) << result.error;
    const size_t wasted = options.contains("ppl-loss=5") ? 5 * 3 : 0;
    const RgbPicture expected = kv::test::ScanWithScanimage("test:0", all, wasted);
    ASSERT_EQ(result.picture->width, expected.width);
    ASSERT_EQ(result.picture->height, expected.height);
    EXPECT_TRUE(result.picture->rgb == expected.rgb);
  }
}

TEST_F(SaneDeviceTest, OneBitColourSetsFullChannels) {
  // scanimage cannot read this format; the 8-bit scan of a solid picture tells what it must be.
  for (const char* picture : {"Solid white", "Solid black"}) {
    SaneLibrary sane;
    auto device = OpenWith(sane, {"mode=Color", "depth=1", QString("test-picture=") + picture, "resolution=20"});
    ASSERT_TRUE(device);
    const ScanResult result = device->Scan({});
    ASSERT_TRUE(result.picture) << result.error;
    const uint8_t expected = std::string(picture) == "Solid white" ? 255 : 0;
    for (uint8_t v : result.picture->rgb) ASSERT_EQ(v, expected) << picture;
  }
}

TEST_F(SaneDeviceTest, FeederGivesOnePictureAndKeepsTheRest) {
  SaneLibrary sane;
  auto device = OpenWith(sane, {"source=Automatic Document Feeder", "resolution=30"});
  ASSERT_TRUE(device);
  const ScanResult first = device->Scan({});
  ASSERT_TRUE(first.picture) << first.error;
  EXPECT_EQ(first.picture->height, 118);  // one page of 100 mm, not several
  // The next page is still in the feeder for another scan.
  const ScanResult second = device->Scan({});
  EXPECT_TRUE(second.picture) << second.error;
}

TEST_F(SaneDeviceTest, DeviceErrorsAreReportedInWords) {
  SaneLibrary sane;
  auto device = OpenWith(sane, {});
  ASSERT_TRUE(device);
  const OptionInfo* status = device->Find("read-return-value");
  ASSERT_TRUE(status);
  ASSERT_TRUE(device->Set(*status, OptionValue{{}, "SANE_STATUS_JAMMED"}).ok);
  const ScanResult result = device->Scan({});
  EXPECT_FALSE(result.picture);
  EXPECT_FALSE(result.cancelled);
  EXPECT_NE(result.error.find("Fehler beim Scannen"), std::string::npos) << result.error;
}

TEST_F(SaneDeviceTest, CancelStopsARunningScan) {
  SaneLibrary sane;
  // Slow delivery (64 bytes every 0.2 s): the scan is surely running when it is cancelled.
  auto device = OpenWith(sane, {"read-delay=yes", "read-delay-duration=200000", "read-limit=yes",
                                "read-limit-size=64", "resolution=300"});
  ASSERT_TRUE(device);
  std::atomic<bool> started{false};
  ScanResult result;
  std::thread worker([&] { result = device->Scan([&](double) { started = true; }); });
  while (!started) std::this_thread::yield();
  device->Cancel();
  worker.join();
  EXPECT_TRUE(result.cancelled);
  EXPECT_FALSE(result.picture);
  EXPECT_TRUE(result.error.empty()) << result.error;
}

}  // namespace

namespace {

TEST(DotsPerInchTest, FromTheAreaOrTheDevicesSettingWhenItExplainsTheSize) {
  const struct {
    long long pixels;
    double mm, nominal;
    int dpi;
  } cases[] = {
      {2480, 8.27 * 25.4, 0, 300},   // A4 width
      {3508, 11.69 * 25.4, 0, 300},  // A4 height
      {70, 3, 600, 600},             // 70.9 pixels cut to 70
      {70, 3, 0, 593},
      {70, 3, 300, 593},             // a setting that does not fit the size is not believed
      {0, 10, 300, 0},
      {100, 0, 300, 0},
      {100, -5, 0, 0},
      {100, std::numeric_limits<double>::quiet_NaN(), 0, 0},
      {1, 1e9, 0, 0},                // far below one dot per inch
  };
  for (const auto& c : cases)
    EXPECT_EQ(kvtwain::DotsPerInch(c.pixels, c.mm, c.nominal), c.dpi) << c.pixels << " px / " << c.mm << " mm";
}

}  // namespace
