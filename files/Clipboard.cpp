/*
 * Moves pictures between the system clipboard and 24-bit bitmaps through QImage in BGR byte order,
 * so rows copy across directly; resolution travels as dots per metre on the image.
 */
#include "files/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <cmath>
#include <cstring>

namespace kv {

bool ClipboardHasPicture() {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
  return data && data->hasImage();
}

std::optional<ClipboardPicture> ReadClipboardPicture() {
  if (!ClipboardHasPicture()) return std::nullopt;
  return PictureFromImage(QGuiApplication::clipboard()->image());
}

std::optional<ClipboardPicture> PictureFromImage(const QImage& source) {
  if (source.isNull()) return std::nullopt;
  // Converting to BGR888 gives the same 3-byte layout that WriteClipboardPicture uses, whatever
  // format the clipboard delivered.
  const QImage image = source.convertToFormat(QImage::Format_BGR888);
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return std::nullopt;
  ClipboardPicture result;
  result.picture.Resize(image.width(), image.height());
  const size_t rowBytes = static_cast<size_t>(image.width()) * 3;
  // Only width×3 bytes per row are copied because QImage scan lines are padded to 4 bytes; a width
  // of 5 copies 15 of 16 bytes.
  for (int y = 0; y < image.height(); ++y) std::memcpy(result.picture.Row(y), image.constScanLine(y), rowBytes);
  result.xPixelsPerMetre = image.dotsPerMeterX();
  result.yPixelsPerMetre = image.dotsPerMeterY();
  return result;
}

bool WriteClipboardPicture(const Bitmap& picture, int dpiX, int dpiY) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard || picture.Empty()) return false;
  QImage image(picture.Data(), picture.Width(), picture.Height(), static_cast<qsizetype>(picture.Stride()),
               QImage::Format_BGR888);
  // The wrapping QImage only points at the bitmap's memory; the deep copy gives the clipboard
  // pixels of its own.
  QImage copy = image.copy();
  if (copy.isNull()) return false;
  if (dpiX > 0 && dpiY > 0) {
    // Inches to metres: 300 dpi × 100 / 2.54 rounds to 11811 dots per metre.
    copy.setDotsPerMeterX(static_cast<int>(std::lrint(dpiX * 100.0 / 2.54)));
    copy.setDotsPerMeterY(static_cast<int>(std::lrint(dpiY * 100.0 / 2.54)));
  }
  clipboard->setImage(copy);
  return true;
}

}  // namespace kv
