// A picture on the clipboard: whatever bitmap another program put there, as the editor takes
// it over.
#include <QImage>
#include <cstdint>

#include "files/Clipboard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const QImage image = QImage::fromData(data, static_cast<int>(size), "BMP");
  (void)kv::PictureFromImage(image);
  return 0;
}
