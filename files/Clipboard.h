#pragma once
// The picture on the clipboard with its resolution: the processed picture is copied there, and
// a picture there (from another program or the scanner helper) can be opened. Needs a
// QGuiApplication.
#include <optional>

#include "base/Bitmap.h"

class QImage;

namespace kv {

struct ClipboardPicture {
  Bitmap picture;
  int xPixelsPerMetre = 0, yPixelsPerMetre = 0;  // 0 when the clipboard carries none
};

bool ClipboardHasPicture();
// The picture of a clipboard image (any format, turned into 24 bits); empty for a null or
// empty image.
std::optional<ClipboardPicture> PictureFromImage(const QImage& image);
std::optional<ClipboardPicture> ReadClipboardPicture();
// Resolution in dots per inch; 0 leaves it unset. False when the clipboard refused the picture.
bool WriteClipboardPicture(const Bitmap& picture, int dpiX, int dpiY);

}  // namespace kv
