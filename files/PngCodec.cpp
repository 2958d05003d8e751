/*
 * Decodes a PNG held in memory into a 3-byte-per-pixel BGR bitmap and encodes such a bitmap back
 * into PNG bytes, both through libpng, whose error callback throws a PictureError. Decoding checks
 * the signature and chunk lengths itself before libpng runs, then reads the header, keeps the pHYs
 * resolution, has libpng deliver every format as 8-bit BGRA and composes each row on white into
 * the bitmap. Encoding streams RGB or greyscale rows into a growing byte vector, with a pHYs chunk
 * only when asked. PngReader and PngWriter own the libpng structures, so a throw from inside
 * libpng still frees them.
 */
#include "files/PngCodec.h"

#include <png.h>

#include <algorithm>
#include <cstring>

#include "files/PictureError.h"

namespace kv {
namespace {

// libpng requires its error handler not to return; the throw carries the message out through
// libpng to the caller.
[[noreturn]] void ThrowPngError(png_structp, png_const_charp message) {
  throw PictureError(std::string("PNG-Datei fehlerhaft: ") + message);
}
// Warnings are discarded; only errors stop the decoding or encoding.
void IgnorePngWarning(png_structp, png_const_charp) {}

// `file` refers to the caller's bytes, which must outlive the decoding; `offset` is the next byte
// to hand out.
struct MemoryReader {
  const Bytes& file;
  size_t offset = 0;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  // Remaining bytes are compared with the request, so `offset` never passes the end and the
  // subtraction cannot wrap.
  if (reader->file.size() - reader->offset < length) throw PictureError("PNG-Datei unvollständig");
  std::memcpy(out, reader->file.data() + reader->offset, length);
  reader->offset += length;
}

// libpng allocates and clears a chunk's stated length before it reads the chunk, so a damaged
// length in a file of a few bytes would cost gigabytes and seconds. A chunk that runs past the
// end of the file makes it incomplete: found here, before libpng sees the file.
void CheckChunkLengths(const Bytes& file) {
  // Starts after the 8-byte signature. Each chunk is a 4-byte big-endian length, a 4-byte type,
  // the data and a 4-byte CRC, hence the step of 12 + length.
  size_t at = 8;
  // Fewer than 8 trailing bytes end the check without error. The tests below keep `at + 12 +
  // length` within the file, so `file.size() - at` never wraps.
  while (file.size() - at >= 8) {
    const size_t length = size_t{file[at]} << 24 | size_t{file[at + 1]} << 16 | size_t{file[at + 2]} << 8 | file[at + 3];
    // Both tests are subtractions to avoid overflow: the data must fit and 4 CRC bytes must
    // follow. Example: 100-byte file, at 8, length 90: 90 > 84, so it is incomplete.
    if (length > file.size() - at - 8 || file.size() - at - 8 - length < 4) throw PictureError("PNG-Datei unvollständig");
    // Bytes after IEND are not checked.
    if (std::memcmp(file.data() + at + 4, "IEND", 4) == 0) return;
    at += 12 + length;
  }
}

// Appends each block libpng produces; `out` is the Bytes given to png_set_write_fn.
void WriteToMemory(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

struct PngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngReader() {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ThrowPngError, IgnorePngWarning);
    if (png) info = png_create_info_struct(png);
    if (!png || !info) {
      // Frees whatever was created before reporting the lack of memory.
      png_destroy_read_struct(&png, &info, nullptr);
      throw PictureError("Nicht genug Speicher für diese Aktion");
    }
  }
  ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;
};

struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngWriter() {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, ThrowPngError, IgnorePngWarning);
    if (png) info = png_create_info_struct(png);
    if (!png || !info) {
      png_destroy_write_struct(&png, &info);
      throw PictureError("Nicht genug Speicher für diese Aktion");
    }
  }
  ~PngWriter() { png_destroy_write_struct(&png, &info); }
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;
};

// Every PNG colour type and bit depth arrives as 8-bit BGRA.
int RequestBgra(png_structp png, png_infop info) {
  // Expand turns palette and low-depth grey into 8-bit samples and a tRNS chunk into alpha; 16-bit
  // samples are stripped to 8, grey becomes RGB, order is swapped to BGR and pixels without alpha
  // get an opaque filler.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  // Updates the info so png_get_rowbytes reports the transformed row width.
  png_read_update_info(png, info);
  return passes;
}

// Transparent pixels are composed on white, as a viewer shows them on a light page.
void ComposeOnWhite(const uint8_t* bgra, uint8_t* bgr, int width) {
  for (int x = 0; x < width; ++x, bgra += 4, bgr += 3) {
    const int a = bgra[3];
    // Blends each channel with white, rounded. Example: a = 128, channel 0: (0 + 255 × 127 + 127)
    // / 255 = 127; a = 255 keeps the channel, a = 0 gives 255.
    for (int c = 0; c < 3; ++c) bgr[c] = static_cast<uint8_t>((bgra[c] * a + 255 * (255 - a) + 127) / 255);
  }
}

}  // namespace

DecodedPng DecodePng(const Bytes& file) {
  if (file.empty()) throw PictureError("Die Datei ist leer");
  if (file.size() < 8 || png_sig_cmp(file.data(), 0, 8) != 0) throw PictureError("Keine PNG-Datei");
  CheckChunkLengths(file);
  PngReader r;
  MemoryReader source{file};
  png_set_read_fn(r.png, &source, ReadFromMemory);
  // Raises libpng's own width and height limits; the size check after the header decides what is
  // accepted.
  png_set_user_limits(r.png, 0x7fffffff, 0x7fffffff);
  png_read_info(r.png, r.info);
  const png_uint_32 width = png_get_image_width(r.png, r.info), height = png_get_image_height(r.png, r.info);
  CheckPictureSize(width, height);
  DecodedPng result;
  png_uint_32 xppu = 0, yppu = 0;
  int unit = 0;
  // Without a pHYs chunk the result keeps its zero resolution and unitIsMetre false.
  if (png_get_pHYs(r.png, r.info, &xppu, &yppu, &unit)) {
    result.unitIsMetre = unit == PNG_RESOLUTION_METER;
    result.xPixelsPerUnit = xppu;
    result.yPixelsPerUnit = yppu;
  }
  const int passes = RequestBgra(r.png, r.info);
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  // The row buffer below assumes exactly 4 bytes per pixel; any other result of the transforms is
  // rejected rather than overrunning it.
  if (png_get_rowbytes(r.png, r.info) != rowBytes) throw PictureError("PNG-Format wird nicht unterstützt");
  result.picture.ResizeForOverwrite(static_cast<int>(width), static_cast<int>(height));
  // Interlaced files need the whole picture in BGRA; the others go row by row.
  std::vector<uint8_t> bgra(rowBytes * (passes > 1 ? height : 1));
  // Interlaced passes each refine rows in the full buffer, so composition waits until every pass
  // is done; single-pass files reuse one row.
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y) {
      uint8_t* row = bgra.data() + (passes > 1 ? rowBytes * y : 0);
      png_read_row(r.png, row, nullptr);
      if (passes == 1) ComposeOnWhite(row, result.picture.Row(static_cast<int>(y)), static_cast<int>(width));
    }
  if (passes > 1)
    for (png_uint_32 y = 0; y < height; ++y)
      ComposeOnWhite(bgra.data() + rowBytes * y, result.picture.Row(static_cast<int>(y)), static_cast<int>(width));
  // Reads the chunks after the image data; a damaged tail also throws.
  png_read_end(r.png, nullptr);
  return result;
}

Bytes EncodePng(const Bitmap& picture, const PngEncodeOptions& options) {
  if (picture.Empty()) throw PictureError("Kein Bild zum Speichern");
  Bytes out;
  PngWriter w;
  png_set_write_fn(w.png, &out, WriteToMemory, nullptr);
  // Out-of-range levels are clamped to zlib's 0..9.
  png_set_compression_level(w.png, std::clamp(options.compressionLevel, 0, 9));
  png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(picture.Width()), static_cast<png_uint_32>(picture.Height()), 8,
               options.greyscale ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (options.xPixelsPerMetre != 0 && options.yPixelsPerMetre != 0)
    png_set_pHYs(w.png, w.info, options.xPixelsPerMetre, options.yPixelsPerMetre, PNG_RESOLUTION_METER);
  png_write_info(w.png, w.info);
  // Set after the header, so libpng swaps the bitmap's BGR rows to RGB; greyscale rows are one
  // byte per pixel from LumaOf instead.
  if (!options.greyscale) png_set_bgr(w.png);
  std::vector<uint8_t> grey(options.greyscale ? static_cast<size_t>(picture.Width()) : 0);
  for (int y = 0; y < picture.Height(); ++y) {
    const uint8_t* row = picture.Row(y);
    if (options.greyscale) {
      for (int x = 0; x < picture.Width(); ++x) grey[static_cast<size_t>(x)] = LumaOf(row + 3 * x);
      row = grey.data();
    }
    png_write_row(w.png, const_cast<png_bytep>(row));
  }
  png_write_end(w.png, nullptr);
  return out;
}

}  // namespace kv
