#pragma once
// "Speichern" in the main window, then kelvano-cli renders the original with the filter file the
// window wrote beside it: the window and the command line must give the same picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "../common/CliRun.h"
#include "WaitUntil.h"
#include "../files/Fixtures.h"
#include "files/JpegCodec.h"
#include "ui/main/MainWindow.h"

namespace kv::test {

// The largest difference of one channel between two pictures of the same size.
inline int WorstChannelDifference(const Bitmap& a, const Bitmap& b) {
  int worst = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width() * 3; ++x) worst = std::max(worst, std::abs(a.Row(y)[x] - b.Row(y)[x]));
  return worst;
}

// Saves the picture `stem`.jpg of `dir` with the window's "Speichern" and compares the saved
// `stem`_kv.jpg with kelvano-cli's render of the original and `stem`.kvf; both agree within the
// JPEG's rounding. Returns the window's saved picture (empty when there is none).
inline Bitmap ExpectSavedEqualsCommandLine(ui::MainWindow& window, const TempDir& dir, const std::string& stem) {
  EXPECT_TRUE(window.Commands().Trigger("file.save"));
  window.Document().WaitForSave();
  const auto saved = dir / (stem + "_kv.jpg"), kvf = dir / (stem + ".kvf");
  WaitUntil([&] { return std::filesystem::exists(saved) && std::filesystem::exists(kvf); });
  EXPECT_TRUE(std::filesystem::exists(saved) && std::filesystem::exists(kvf)) << ::testing::PrintToString(dir.Names());
  if (!std::filesystem::exists(saved) || !std::filesystem::exists(kvf)) return Bitmap();
  const auto original = dir / (stem + ".jpg"), cli = dir / (stem + "_cli.jpg");
  const CliResult r = RunCli(dir.Path(), "render " + original.string() + " -o " + cli.string() + " --kvf " + kvf.string());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const Bitmap editor = DecodeJpeg(ReadBytes(saved)).picture;
  if (r.exitCode != 0) return editor;
  const Bitmap command = DecodeJpeg(ReadBytes(cli)).picture;
  EXPECT_EQ(command.Width(), editor.Width());
  EXPECT_EQ(command.Height(), editor.Height());
  if (command.Width() == editor.Width() && command.Height() == editor.Height()) {
    EXPECT_LE(WorstChannelDifference(editor, command), 2);
  }
  return editor;
}

}  // namespace kv::test
