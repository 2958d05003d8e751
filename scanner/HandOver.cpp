/*
 * Writes a scan as an uncompressed 24-bit BMP into a temporary file and returns its path or a
 * German error. The pixel buffer, the size and the folder are checked before any file is made. On
 * a write failure QTemporaryFile deletes the partial file, so only a complete file is kept.
 */
#include "scanner/HandOver.h"

#include <QFileDevice>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <cmath>
#include <cstring>
#include <vector>

namespace kvtwain {
namespace {

// Little-endian, as BMP header fields are.
void Put16(uint8_t* at, uint32_t v) { at[0] = v & 0xFF; at[1] = (v >> 8) & 0xFF; }
void Put32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = (v >> (8 * i)) & 0xFF;
}

// Example: 300 dpi gives 300 × 100 / 2.54 ≈ 11811 pixels per metre. An unknown resolution writes
// 0.
uint32_t PixelsPerMetre(int dpi) { return dpi > 0 ? static_cast<uint32_t>(std::lrint(dpi * 100.0 / 2.54)) : 0; }

}  // namespace

QString HandOverFolder() { return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation); }

HandOverFile WriteHandOverFile(const ScanPicture& picture, const QString& folder) {
  HandOverFile result;
  const size_t rowBytes = static_cast<size_t>(picture.width) * 3;
  // Each row is padded to a multiple of four bytes, so a row of 3 pixels (9 bytes) takes 12.
  const size_t stride = (rowBytes + 3) & ~size_t{3};
  const unsigned long long total = 54ull + stride * static_cast<unsigned long long>(picture.height);
  // `rgb` must hold exactly width × height pixels of three bytes each, top row first.
  if (picture.width <= 0 || picture.height <= 0 || picture.rgb.size() != rowBytes * static_cast<size_t>(picture.height)) {
    result.error = QStringLiteral("Der Scan ist leer.");
    return result;
  }
  // The file-size field of the header is 32 bits wide.
  if (total > 0xFFFFFFFFull) {
    result.error = QStringLiteral("Der Scan ist zu groß für die Übergabe (mehr als 4 GB).");
    return result;
  }
  if (folder.isEmpty()) {
    result.error = QStringLiteral("Es gibt keinen Laufzeit-Ordner für die Übergabe des Scans.");
    return result;
  }
  QTemporaryFile file(folder + QStringLiteral("/kvTwain-XXXXXX.bmp"));
  if (!file.open()) {
    result.error = QStringLiteral("Die Übergabe-Datei in %1 lässt sich nicht anlegen: %2").arg(folder, file.errorString());
    return result;
  }
  // Only the user can read or write the file.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  uint8_t header[54] = {};
  header[0] = 'B';
  header[1] = 'M';
  Put32(header + 2, static_cast<uint32_t>(total));
  Put32(header + 10, 54);
  Put32(header + 14, 40);
  Put32(header + 18, static_cast<uint32_t>(picture.width));
  // A positive height marks bottom-up rows. The compression field at offset 30 stays zero, which
  // means none.
  Put32(header + 22, static_cast<uint32_t>(picture.height));
  Put16(header + 26, 1);
  Put16(header + 28, 24);
  Put32(header + 34, static_cast<uint32_t>(total - 54));
  Put32(header + 38, PixelsPerMetre(picture.dpiX));
  Put32(header + 42, PixelsPerMetre(picture.dpiY));
  bool written = file.write(reinterpret_cast<const char*>(header), sizeof header) == sizeof header;
  // Rows bottom-up, blue first, padded to four bytes.
  std::vector<uint8_t> row(stride, 0);
  for (int y = picture.height - 1; written && y >= 0; --y) {
    const uint8_t* src = picture.rgb.data() + rowBytes * static_cast<size_t>(y);
    for (size_t x = 0; x < rowBytes; x += 3) {
      row[x] = src[x + 2];
      row[x + 1] = src[x + 1];
      row[x + 2] = src[x];
    }
    written = file.write(reinterpret_cast<const char*>(row.data()), static_cast<qint64>(stride)) ==
              static_cast<qint64>(stride);
  }
  if (!written || !file.flush()) {
    result.error = QStringLiteral("Der Scan lässt sich nicht in %1 schreiben: %2").arg(folder, file.errorString());
    return result;  // the temporary file removes itself
  }
  // The file is kept on disk for the editor, which removes it.
  file.setAutoRemove(false);
  result.path = file.fileName();
  return result;
}

}  // namespace kvtwain
