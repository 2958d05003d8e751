/*
 * Reads uncompressed and bit-field BMP files of 1 to 32 bits per pixel into a Bitmap of B, G, R
 * rows, and writes 24-bit colour or 8-bit grey BMP files. ReadLayout parses and checks the header;
 * ReadPalette and DecodeRow then turn each padded file row, in bottom-up or top-down order, into a
 * picture row.
 */
#include "files/BmpCodec.h"

#include <array>
#include <bit>
#include <cstring>

#include "files/PictureError.h"

namespace kv {
namespace {

uint32_t U16(const Bytes& b, size_t at) { return b[at] | (b[at + 1] << 8); }
uint32_t U32(const Bytes& b, size_t at) {
  // The top byte is widened to uint32_t first, since shifting a promoted int left by 24 overflows
  // for bytes of 128 and above.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
void Put16(Bytes& b, size_t at, uint32_t v) { b[at] = v & 0xFF; b[at + 1] = (v >> 8) & 0xFF; }
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = (v >> (8 * i)) & 0xFF;
}

struct BmpLayout {
  long long width = 0, height = 0;
  bool topDown = false;
  int bits = 0;
  uint32_t compression = 0;
  uint32_t masks[3] = {0, 0, 0};  // red, green, blue for bit fields
  size_t paletteAt = 0, paletteEntrySize = 4, paletteCount = 0;
  size_t pixelsAt = 0;
};

// One channel from a bit-field mask, scaled to 0..255.
uint8_t FromMask(uint32_t value, uint32_t mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const uint32_t max = mask >> shift;
  // The field is scaled so its largest value gives 255: mask 0x7C00 has shift 10 and max 31, so a
  // field of 16 gives 16 * 255 / 31 = 131.
  return static_cast<uint8_t>(((value & mask) >> shift) * 255u / max);
}

BmpLayout ReadLayout(const Bytes& file) {
  if (file.empty()) throw PictureError("Die Datei ist leer");
  if (file.size() < 26 || file[0] != 'B' || file[1] != 'M') throw PictureError("Keine BMP-Datei");
  BmpLayout l;
  const uint32_t headerSize = U32(file, 14);
  l.pixelsAt = U32(file, 10);
  // A 12-byte core header holds unsigned 16-bit sizes and three-byte palette entries, so its
  // pictures are always bottom-up.
  if (headerSize == 12) {
    l.width = U16(file, 18);
    l.height = U16(file, 20);
    l.bits = static_cast<int>(U16(file, 24));
    l.paletteEntrySize = 3;
  } else if (headerSize >= 40 && file.size() >= 14 + static_cast<size_t>(headerSize)) {
    l.width = static_cast<int32_t>(U32(file, 18));
    l.height = static_cast<int32_t>(U32(file, 22));
    l.bits = static_cast<int>(U16(file, 28));
    l.compression = U32(file, 30);
    l.paletteCount = U32(file, 46);
    // Masks are read at offset 54 for a 40-byte header and for headers of 52 bytes or more,
    // otherwise right after the header.
    const size_t masksAt = headerSize >= 52 ? 54 : 14 + headerSize;
    if (l.compression == 3 && file.size() >= masksAt + 12)
      for (int i = 0; i < 3; ++i) l.masks[i] = U32(file, masksAt + 4 * static_cast<size_t>(i));
  } else {
    throw PictureError("BMP-Datei fehlerhaft: unbekannter Kopf");
  }
  l.topDown = l.height < 0;
  if (l.topDown) l.height = -l.height;
  if (l.compression != 0 && l.compression != 3)
    throw PictureError("BMP-Datei mit Kompression " + std::to_string(l.compression) + " wird nicht unterstützt");
  if (l.bits != 1 && l.bits != 4 && l.bits != 8 && l.bits != 16 && l.bits != 24 && l.bits != 32)
    throw PictureError("BMP-Datei mit " + std::to_string(l.bits) + " Bit pro Pixel wird nicht unterstützt");
  if (l.compression == 0 && l.bits == 16) l.masks[0] = 0x7C00, l.masks[1] = 0x03E0, l.masks[2] = 0x001F;
  if (l.compression == 0 && l.bits == 32) l.masks[0] = 0xFF0000, l.masks[1] = 0xFF00, l.masks[2] = 0xFF;
  // Masks that follow a 40-byte header push the palette back by their 12 bytes.
  l.paletteAt = 14 + headerSize + (l.compression == 3 && headerSize == 40 ? 12 : 0);
  // A palette count that is missing or too large is taken as the full 2^bits entries.
  if (l.bits <= 8 && (l.paletteCount == 0 || l.paletteCount > (1u << l.bits))) l.paletteCount = 1u << l.bits;
  if (l.bits > 8) l.paletteCount = 0;
  return l;
}

std::array<Bitmap::Rgb, 256> ReadPalette(const Bytes& file, const BmpLayout& l) {
  // Entries past paletteCount stay black, so a pixel index beyond the palette reads black.
  std::array<Bitmap::Rgb, 256> palette{};
  for (size_t i = 0; i < l.paletteCount; ++i) {
    const size_t at = l.paletteAt + i * l.paletteEntrySize;
    if (at + 3 > file.size()) throw PictureError("BMP-Datei unvollständig");
    palette[i] = {file[at + 2], file[at + 1], file[at]};
  }
  return palette;
}

void DecodeRow(const uint8_t* src, uint8_t* dst, const BmpLayout& l, const std::array<Bitmap::Rgb, 256>& palette) {
  for (long long x = 0; x < l.width; ++x, dst += 3) {
    Bitmap::Rgb c{};
    if (l.bits <= 8) {
      const long long bit = x * l.bits;
      // Packed pixels start at the top bit: with 4 bits, x = 3 starts at bit 12 and reads byte 1
      // with shift 0, its low nibble.
      const int shift = 8 - l.bits - static_cast<int>(bit % 8);
      c = palette[(src[bit / 8] >> shift) & ((1 << l.bits) - 1)];
    } else if (l.bits == 24) {
      c = {src[3 * x + 2], src[3 * x + 1], src[3 * x]};
    } else {
      const size_t n = static_cast<size_t>(l.bits / 8);
      uint32_t v = 0;
      for (size_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(src[static_cast<size_t>(x) * n + i]) << (8 * i);
      c = {FromMask(v, l.masks[0]), FromMask(v, l.masks[1]), FromMask(v, l.masks[2])};
    }
    dst[0] = c.b; dst[1] = c.g; dst[2] = c.r;
  }
}

}  // namespace

DecodedBmp DecodeBmp(const Bytes& file) {
  const BmpLayout l = ReadLayout(file);
  CheckPictureSize(l.width, l.height);
  // Rows are padded to whole 4-byte words: width 3 at 24 bits gives 12 bytes, and width 5 at 1 bit
  // gives 4.
  const size_t stride = static_cast<size_t>((l.width * l.bits + 31) / 32 * 4);
  // Dividing instead of multiplying stride by height keeps the check free of overflow; every row,
  // including the last one's padding, must be present.
  if (l.pixelsAt > file.size() || (file.size() - l.pixelsAt) / stride < static_cast<size_t>(l.height))
    throw PictureError("BMP-Datei unvollständig");
  const auto palette = ReadPalette(file, l);
  DecodedBmp result;
  result.bitsPerPixel = l.bits;
  result.picture.Resize(static_cast<int>(l.width), static_cast<int>(l.height));
  for (long long y = 0; y < l.height; ++y) {
    // Without a negative height the file stores the bottom row first.
    const long long fileRow = l.topDown ? y : l.height - 1 - y;
    DecodeRow(file.data() + l.pixelsAt + stride * static_cast<size_t>(fileRow),
              result.picture.Row(static_cast<int>(y)), l, palette);
  }
  return result;
}

Bytes EncodeBmp(const Bitmap& picture, const BmpEncodeOptions& options) {
  if (picture.Empty()) throw PictureError("Kein Bild zum Speichern");
  const int bits = options.greyscale ? 8 : 24;
  // Width 3 gives 4 bytes per row in grey and 12 in colour.
  const size_t stride = (static_cast<size_t>(picture.Width()) * bits / 8 + 3) & ~size_t{3};
  const size_t paletteBytes = options.greyscale ? 1024 : 0;
  const size_t pixelsAt = 54 + paletteBytes;
  const size_t total = pixelsAt + stride * static_cast<size_t>(picture.Height());
  // The file size must fit its 32-bit field at offset 2.
  if (total > 0xFFFFFFFFull) throw PictureError("Das Bild ist zu groß für eine BMP-Datei");
  Bytes out(total, 0);
  out[0] = 'B';
  out[1] = 'M';
  Put32(out, 2, static_cast<uint32_t>(total));
  Put32(out, 10, static_cast<uint32_t>(pixelsAt));
  Put32(out, 14, 40);
  Put32(out, 18, static_cast<uint32_t>(picture.Width()));
  Put32(out, 22, static_cast<uint32_t>(picture.Height()));
  Put16(out, 26, 1);
  Put16(out, 28, static_cast<uint32_t>(bits));
  Put32(out, 34, static_cast<uint32_t>(stride * static_cast<size_t>(picture.Height())));
  Put32(out, 38, options.xPixelsPerMetre);
  Put32(out, 42, options.yPixelsPerMetre);
  if (options.greyscale) {
    Put32(out, 46, 256);
    // Grey palette: entry i has blue, green and red i and a reserved byte of 0; the compression
    // field at offset 30 stays 0 from the zero fill.
    for (uint32_t i = 0; i < 256; ++i) Put32(out, 54 + 4 * i, i | (i << 8) | (i << 16));
  }
  for (int y = 0; y < picture.Height(); ++y) {
    const uint8_t* src = picture.Row(y);
    // Rows are written bottom-up to match the positive height, and padding bytes stay 0.
    uint8_t* dst = out.data() + pixelsAt + stride * static_cast<size_t>(picture.Height() - 1 - y);
    if (!options.greyscale) std::memcpy(dst, src, static_cast<size_t>(picture.Width()) * 3);
    else
      for (int x = 0; x < picture.Width(); ++x) dst[x] = LumaOf(src + 3 * x);
  }
  return out;
}

}  // namespace kv
