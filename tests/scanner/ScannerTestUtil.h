#pragma once
// SANE's test backend as the scanning device of the tests, and scanimage (the SANE project's own
// front end) as an independent reading of what the device delivers.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace kv::test {

// A SANE configuration with only the test backend (KV_SANE_CONFIG_DIR), or with no backend.
inline void UseSaneTestBackend() { setenv("SANE_CONFIG_DIR", KV_SANE_CONFIG_DIR, 1); }
inline void UseNoSaneBackend() { setenv("SANE_CONFIG_DIR", KV_SANE_EMPTY_CONFIG_DIR, 1); }

// 8-bit RGB rows without padding, as both the helper and the editor's check see them.
struct RgbPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* At(int x, int y) const { return rgb.data() + (static_cast<size_t>(y) * width + x) * 3; }
};

// Reads scanimage's PNM output: P4 (a set bit is black), P5 and P6 with 8 or 16 bits (the high
// byte is kept). scanimage copies bytes a device wastes at the end of each line into its rows:
// `wastedPerLine` skips them.
inline RgbPicture ParsePnm(const QByteArray& data, size_t wastedPerLine = 0) {
  RgbPicture p;
  size_t at = 0;
  auto token = [&]() {
    std::string t;
    while (at < size_t(data.size())) {
      const char c = data[qsizetype(at)];
      if (c == '#') {
        while (at < size_t(data.size()) && data[qsizetype(at)] != '\n') ++at;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++at;
        if (!t.empty()) return t;
      } else {
        t += c;
        ++at;
      }
    }
    return t;
  };
  const std::string magic = token();
  p.width = std::stoi(token());
  p.height = std::stoi(token());
  const int max = magic == "P4" ? 1 : std::stoi(token());
  const int channels = magic == "P6" ? 3 : 1;
  const int bytesPerSample = max > 255 ? 2 : 1;
  const uint8_t* src = reinterpret_cast<const uint8_t*>(data.constData()) + at;
  const size_t available = size_t(data.size()) - at;
  p.rgb.resize(size_t(p.width) * p.height * 3);
  const size_t rowBytes =
      (magic == "P4" ? (size_t(p.width) + 7) / 8 : size_t(p.width) * channels * bytesPerSample) + wastedPerLine;
  if (available < rowBytes * size_t(p.height)) {
    ADD_FAILURE() << "PNM too short";
    return {};
  }
  for (int y = 0; y < p.height; ++y) {
    const uint8_t* row = src + rowBytes * size_t(y);
    for (int x = 0; x < p.width; ++x) {
      uint8_t* out = p.rgb.data() + (size_t(y) * p.width + x) * 3;
      if (magic == "P4") {
        const bool black = (row[x / 8] >> (7 - x % 8)) & 1;
        out[0] = out[1] = out[2] = black ? 0 : 255;
      } else {
        for (int c = 0; c < 3; ++c) {
          const int sample = channels == 3 ? c : 0;
          out[c] = row[(size_t(x) * channels + sample) * bytesPerSample];  // high byte first in PNM
        }
      }
    }
  }
  return p;
}

// The same scan through scanimage: options as "name=value", passed as --name=value.
inline RgbPicture ScanWithScanimage(const std::string& device, const QStringList& options, size_t wastedPerLine = 0) {
  QStringList args{QStringLiteral("-d"), QString::fromStdString(device), QStringLiteral("--format=pnm")};
  // scanimage names the scan area by its corner, width and height: -l -t -x -y.
  double tl[2] = {-1, -1}, br[2] = {-1, -1};
  for (const QString& o : options) {
    const QString name = o.section(QLatin1Char('='), 0, 0), value = o.section(QLatin1Char('='), 1);
    if (name == QLatin1String("tl-x")) tl[0] = value.toDouble();
    else if (name == QLatin1String("tl-y")) tl[1] = value.toDouble();
    else if (name == QLatin1String("br-x")) br[0] = value.toDouble();
    else if (name == QLatin1String("br-y")) br[1] = value.toDouble();
    else args << QStringLiteral("--") + o;
  }
  if (tl[0] >= 0) args << QStringLiteral("-l") << QString::number(tl[0]);
  if (tl[1] >= 0) args << QStringLiteral("-t") << QString::number(tl[1]);
  if (br[0] >= 0) args << QStringLiteral("-x") << QString::number(br[0] - std::max(0.0, tl[0]));
  if (br[1] >= 0) args << QStringLiteral("-y") << QString::number(br[1] - std::max(0.0, tl[1]));
  // About one scanimage run in fifty never ends here: the test backend's reader thread waits for
  // the allocator's lock at its exit while scanimage joins it. The scan is deterministic, so a
  // hung run is ended and repeated.
  for (int attempt = 1;; ++attempt) {
    QProcess scan;
    scan.start(QStringLiteral("scanimage"), args);
    if (!scan.waitForFinished(20000) && attempt < 3) {
      scan.kill();
      scan.waitForFinished(5000);
      continue;
    }
    EXPECT_EQ(scan.state(), QProcess::NotRunning) << "scanimage did not finish";
    EXPECT_EQ(scan.exitCode(), 0) << scan.readAllStandardError().toStdString();
    return ParsePnm(scan.readAllStandardOutput(), wastedPerLine);
  }
}

}  // namespace kv::test
