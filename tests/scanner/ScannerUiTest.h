/*
 * A gtest fixture for the scanner's window tests. It creates one QApplication for the whole suite.
 * For each test it selects the SANE test backend and creates a private runtime folder inside the
 * test's TempDir. XDG_RUNTIME_DIR points to that folder until TearDown puts back the earlier
 * value. The helper runs as a separate process, and the files it leaves are found by their name
 * prefix in that folder.
 */
#pragma once
// A QApplication for the scanner's window tests, a runtime folder of the test's own (where the
// helper hands its scans over) and the helper run as a program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <functional>
#include <memory>

#include "../files/Fixtures.h"
#include "ScannerTestUtil.h"

namespace kv::test {

class ScannerUiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QApplication keeps references to argc and argv, so both are static and outlive the
    // application object made below.
    static int argc = 1;
    static char name[] = "scanner_ui_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  static void TearDownTestSuite() { app_.reset(); }

  void SetUp() override {
    UseSaneTestBackend();
    // The XDG base directory specification requires a runtime folder that only its owner may
    // enter, hence mode 0700 right after creating it.
    fs::create_directories(runtime());
    ::chmod(runtime().c_str(), 0700);
    // The earlier value is kept for TearDown; an unset variable is kept as an empty string.
    const char* before = std::getenv("XDG_RUNTIME_DIR");
    runtimeBefore_ = before ? before : "";
    setenv("XDG_RUNTIME_DIR", runtime().c_str(), 1);
  }
  void TearDown() override { setenv("XDG_RUNTIME_DIR", runtimeBefore_.c_str(), 1); }

  fs::path runtime() const { return dir / "run"; }
  // Full paths of the folder's entries whose file name begins with kvTwain-; rfind with position 0
  // is a prefix test. Their order follows directory iteration, which is unspecified.
  std::vector<std::string> HandOverFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(runtime()))
      if (e.path().filename().string().rfind("kvTwain-", 0) == 0) names.push_back(e.path().string());
    return names;
  }

  // Spins the event loop in slices of up to 20 ms until done() holds or 60 s have passed; it
  // returns either way, so callers check the condition again themselves.
  static void WaitUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  }

  struct HelperRun {
    int exitCode = -1;
    QString out, err;
  };
  static HelperRun RunHelper(const QStringList& args) {
    QProcess helper;
    helper.start(QStringLiteral(KV_TWAIN_PATH), args);
    EXPECT_TRUE(helper.waitForFinished(60000));
    // A crash or a kill is not a normal exit and is reported as exit code -1, so it can never pass
    // as success.
    return {helper.exitStatus() == QProcess::NormalExit ? helper.exitCode() : -1,
            QString::fromLocal8Bit(helper.readAllStandardOutput()), QString::fromLocal8Bit(helper.readAllStandardError())};
  }

  static inline std::unique_ptr<QApplication> app_;
  TempDir dir;
  std::string runtimeBefore_;
};

}  // namespace kv::test
