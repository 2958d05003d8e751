// The helper program as the editor sees it: its exit code, the file it names, its messages; and
// its device dialog built from the device's options.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>

#include "ScannerUiTest.h"
#include "files/BmpCodec.h"
#include "scanner/DeviceDialog.h"
#include "scanner/TwainForm.h"

namespace {

using namespace kv;
using kv::test::ScannerUiTest;
namespace fs = std::filesystem;

// The fixture comes from ScannerUiTest, which provides RunHelper, runtime(), HandOverFiles and
// WaitUntil.
class KvTwainTest : public ScannerUiTest {};

// On success the helper exits with 0 and prints exactly one line: the path of a BMP inside the
// runtime folder, with mode 0600 and owned by the effective user.
TEST_F(KvTwainTest, ScanIsHandedOverAsAPrivateFileNamedOnStandardOutput) {
  const HelperRun run = RunHelper({"--test-device", "test:0", "--test-option", "resolution=60", "0x0000ABCD"});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 1) << run.out.toStdString();
  const fs::path file = lines.front().toStdString();
  EXPECT_EQ(file.parent_path(), runtime());
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_uid, ::geteuid());
  const Bytes bytes = test::ReadBytes(file);
  const DecodedBmp bmp = DecodeBmp(bytes);
  // 80 mm / 25.4 × 60 = 188.98, truncated to 188; 100 mm gives 236.2, truncated to 236.
  EXPECT_EQ(bmp.picture.Width(), 188);  // 80 mm at 60 dpi
  EXPECT_EQ(bmp.picture.Height(), 236);
  // Bytes 38 to 41 of a BMP are the little-endian horizontal pixels per metre: 60 / 0.0254 =
  // 2362.2, truncated to 2362.
  const uint32_t ppm = bytes[38] | bytes[39] << 8 | bytes[40] << 16 | uint32_t(bytes[41]) << 24;
  EXPECT_EQ(ppm, 2362u);  // 60 dpi
}

// Every failure ends with exit code 1, an empty standard output and no handed-over file.
// Cancelling writes no message with the helper's "kvTwain:" prefix.
TEST_F(KvTwainTest, EndsWithCodeOneAndNoFileUnlessAPictureWasDelivered) {
  const struct {
    const char* what;
    bool noBackend;
    QStringList args;
    const char* message;  // expected on standard error; empty: none
  } cases[] = {
      {"Abbrechen", false, {"--test-cancel"}, ""},
      {"no backend", true, {"--test-device", "test:0"}, "Es wurde kein Gerät gefunden."},
      {"unknown device", false, {"--test-device", "test:7"}, "Es wurde kein Gerät gefunden."},
      {"paper jam", false, {"--test-device", "test:0", "--test-option", "read-return-value=SANE_STATUS_JAMMED"},
       "Fehler beim Scannen"},
      {"inactive option", false, {"--test-device", "test:0", "--test-option", "three-pass=yes"},
       "Option nicht einstellbar: three-pass=yes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the no-backend case switches SANE's configuration away from the test backend; each
    // iteration sets it again, so the cases do not affect one another.
    if (c.noBackend) test::UseNoSaneBackend();
    else test::UseSaneTestBackend();
    const HelperRun run = RunHelper(c.args);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    if (*c.message) EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << run.err.toStdString();
    else EXPECT_FALSE(run.err.contains("kvTwain:")) << run.err.toStdString();
    EXPECT_TRUE(HandOverFiles().empty());
  }
}

// The window in this process, so that its own code runs under the leak checks too.
TEST_F(KvTwainTest, WindowScansWithTheChosenDeviceOrEndsOnAbbrechen) {
  // Runs the form in this process twice. The scan run picks device test:1 at 30 dpi: 80 / 25.4 ×
  // 30 = 94.49, truncated to 94. The cancel run must give exit code 1 and no file.
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "Abbrechen" : "scan");
    kvtwain::TestScript script;
    if (cancel) script.cancel = true;
    else script.device = "test:1", script.options = {"resolution=30"};
    kvtwain::TTwainForm form(0, script);
    EXPECT_EQ(form.windowTitle(), "Bild scannen");
    form.show();
    WaitUntil([&] { return !form.isVisible(); });
    EXPECT_EQ(form.ExitCode(), cancel ? 1 : 0);
    const std::vector<std::string> files = HandOverFiles();
    EXPECT_EQ(files.size(), cancel ? 0u : 1u);
    for (const std::string& f : files) {
      EXPECT_EQ(DecodeBmp(test::ReadBytes(f)).picture.Width(), 94);  // 80 mm at 30 dpi
      // Removed so the next iteration's HandOverFiles sees only its own output.
      fs::remove(f);
    }
  }
}

// The dialog takes ownership of the opened device and reports errors through the callback.
// SetOptionText refuses inactive options, values beyond the device's range and unknown names;
// setting mode to Color activates three-pass.
TEST_F(KvTwainTest, DeviceDialogOffersTheDevicesOptionsWithTheirLimits) {
  kvtwain::SaneLibrary sane;
  std::string error;
  auto device = kvtwain::SaneDevice::Open(sane, "test:0", error);
  ASSERT_TRUE(device) << error;
  QStringList errors;
  kvtwain::DeviceDialog dialog(std::move(device), [&](const QString& e) { errors << e; }, nullptr);
  auto* resolution = dialog.findChild<QDoubleSpinBox*>();
  ASSERT_TRUE(resolution);
  // The first number option of the test device is its resolution.
  EXPECT_EQ(resolution->suffix(), " dpi");
  EXPECT_EQ(resolution->minimum(), 1);
  EXPECT_EQ(resolution->maximum(), 1200);
  EXPECT_EQ(resolution->value(), 50);
  QStringList modes;
  // The mode combo is the one whose items include "Color"; the test device starts in Gray.
  for (auto* combo : dialog.findChildren<QComboBox*>())
    if (combo->findData("Color") >= 0) modes << combo->currentData().toString();
  EXPECT_EQ(modes, QStringList{"Gray"});
  // Colour mode makes the three-pass choice available: the dialog follows the device.
  EXPECT_FALSE(dialog.SetOptionText("three-pass", "yes"));
  ASSERT_TRUE(dialog.SetOptionText("mode", "Color"));
  ASSERT_TRUE(dialog.SetOptionText("three-pass", "yes"));
  EXPECT_FALSE(dialog.SetOptionText("resolution", "5000")) << "beyond the device's range";
  EXPECT_FALSE(dialog.SetOptionText("no-such-option", "1"));
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  bool scanButton = false;
  for (auto* button : dialog.findChildren<QPushButton*>()) scanButton |= button->text() == "Scannen";
  EXPECT_TRUE(scanButton);
}

}  // namespace
