/*
 * Wraps libjpeg decoding and encoding around in-memory byte buffers. Decompressor and Compressor
 * own the library's state and turn its errors into PictureError exceptions, so a throw unwinds
 * through destructors that release that state. Decode keeps the APP2 markers for the colour
 * profile, picks CMYK or BGR output, sizes the bitmap and fills it row by row, publishing progress
 * on a RowGate when one is given. Encode waits on the gate before any row not yet known to be
 * ready, then feeds rows to the compressor, whose output BytesDestination gathers into the
 * Compressor's own byte vector.
 */
#include "files/JpegCodec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "base/Parallel.h"
#include "files/PictureError.h"

namespace kv {
namespace {

// format_message writes the text for the library's current message code into the buffer, which is
// sized to the library's own maximum.
std::string LibraryMessage(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX] = {};
  (*info->err->format_message)(info, text);
  return text;
}

// Installed as error_exit, which libjpeg requires never to return; the exception takes the place
// of the usual longjmp, and unwinding reaches the owner's destructor and its jpeg_destroy call.
[[noreturn]] void ThrowOnError(j_common_ptr info) {
  throw PictureError("JPEG-Datei fehlerhaft: " + LibraryMessage(info));
}

// Warnings are ignored (cameras write many harmless ones), except an early end of the data:
// libjpeg would fill the rest with grey and report success.
void ThrowOnTruncation(j_common_ptr info, int level) {
  // A level below zero marks a warning; trace messages (level zero and up) and every other warning
  // are dropped.
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
    throw PictureError("JPEG-Datei unvollständig: " + LibraryMessage(info));
}

// Owns a decompression object over `file`. The memory source reads the caller's bytes in place, so
// `file` must outlive this object.
struct Decompressor {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  explicit Decompressor(const Bytes& file) {
    // Checked before any libjpeg call, so an empty file gets its own message.
    if (file.empty()) throw PictureError("Die Datei ist leer");
    info.err = jpeg_std_error(&errors);
    // A lambda without captures converts to the plain function pointer that libjpeg expects.
    errors.error_exit = [](j_common_ptr i) { ThrowOnError(i); };
    errors.emit_message = ThrowOnTruncation;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
  }
  ~Decompressor() { jpeg_destroy_decompress(&info); }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
};

// The encoder's output goes straight into the file's bytes through a small buffer of its own.
// The bytes have room reserved (not touched) for the file as large as it usually gets, so they
// are neither copied into larger room as they grow nor copied out at the end.
struct BytesDestination {
  // Must stay the first member: Of casts the manager pointer that libjpeg holds back to the whole
  // struct.
  jpeg_destination_mgr manager{};
  Bytes* out = nullptr;
  std::array<JOCTET, 65536> buffer{};

  static BytesDestination& Of(j_compress_ptr info) { return *reinterpret_cast<BytesDestination*>(info->dest); }
  // Hands the whole buffer back to the encoder; runs at jpeg_start_compress and after each flush.
  static void Init(j_compress_ptr info) {
    BytesDestination& d = Of(info);
    d.manager.next_output_byte = d.buffer.data();
    d.manager.free_in_buffer = d.buffer.size();
  }
  // libjpeg calls this only when the buffer is full, so all 65536 bytes are appended. Returning
  // TRUE means room is available again.
  static boolean Empty(j_compress_ptr info) {
    BytesDestination& d = Of(info);
    d.out->insert(d.out->end(), d.buffer.begin(), d.buffer.end());
    Init(info);
    return TRUE;
  }
  // Appends only the used part, e.g. 60000 bytes still free leaves 65536 − 60000 = 5536 bytes to
  // append.
  static void Term(j_compress_ptr info) {
    BytesDestination& d = Of(info);
    d.out->insert(d.out->end(), d.buffer.begin(),
                  d.buffer.begin() + static_cast<std::ptrdiff_t>(d.buffer.size() - d.manager.free_in_buffer));
  }
};

// destination.out and info.dest point into this object's own members, which is why copying is
// deleted.
struct Compressor {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  Bytes bytes;
  BytesDestination destination;
  explicit Compressor(size_t expected = 0) {
    info.err = jpeg_std_error(&errors);
    errors.error_exit = [](j_common_ptr i) { ThrowOnError(i); };
    jpeg_create_compress(&info);
    // Room is only reserved: a request the system refuses costs nothing but the growing.
    try {
      // Capped at 2^30 bytes, so a 65500 × 65500 picture reserves 1 GiB rather than about 6.4 GB.
      // On bad_alloc the vector simply grows as needed.
      bytes.reserve(std::min(expected, size_t{1} << 30));
    } catch (const std::bad_alloc&) {
    }
    destination.out = &bytes;
    destination.manager.init_destination = BytesDestination::Init;
    destination.manager.empty_output_buffer = BytesDestination::Empty;
    destination.manager.term_destination = BytesDestination::Term;
    info.dest = &destination.manager;
  }
  ~Compressor() { jpeg_destroy_compress(&info); }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
};

// greyscale follows the file's colour space, not its component count.
JpegHeader HeaderOf(const jpeg_decompress_struct& info) {
  return {static_cast<int>(info.image_width), static_cast<int>(info.image_height), info.num_components,
          info.jpeg_color_space == JCS_GRAYSCALE};
}

// CMYK and YCCK files (Adobe writes them inverted) come out as CMYK; turn each row into BGR.
void CmykRowToBgr(const uint8_t* cmyk, uint8_t* bgr, int width, bool inverted) {
  for (int x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
    int c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
    // In Adobe files the stored values are already amounts of light; plain CMYK stores ink and is
    // complemented first.
    if (!inverted) { c = 255 - c; m = 255 - m; y = 255 - y; k = 255 - k; }
    // For example uninverted c=0, m=0, y=255, k=0 becomes 255, 255, 0, 255, giving
    // B=(0·255+127)/255=0, G=255, R=255: yellow.
    bgr[0] = static_cast<uint8_t>((y * k + 127) / 255);
    bgr[1] = static_cast<uint8_t>((m * k + 127) / 255);
    bgr[2] = static_cast<uint8_t>((c * k + 127) / 255);
  }
}

// With `rows`, every few rows are published there as they are written.
void ReadRows(Decompressor& d, Bitmap& picture, RowGate* rows, const RowWindow& window) {
  // Decode asks for CMYK output only for CMYK and YCCK files. Only those need a 4-byte staging
  // row; other rows go straight into the bitmap.
  const bool cmyk = d.info.out_color_space == JCS_CMYK;
  std::vector<uint8_t> cmykRow(cmyk ? static_cast<size_t>(picture.Width()) * 4 : 0);
  while (d.info.output_scanline < d.info.output_height) {
    const int y = static_cast<int>(d.info.output_scanline);
    // At each 16-row block, waits with y + 16 − window.rows, e.g. y=128 and window.rows=64 pass
    // 80.
    if (window.taken && y % 16 == 0) window.taken->WaitTaken(y + 16 - window.rows);
    JSAMPROW row = cmyk ? cmykRow.data() : picture.Row(y);
    // A short read is taken as the data ending early.
    if (jpeg_read_scanlines(&d.info, &row, 1) != 1) throw PictureError("JPEG-Datei unvollständig");
    if (cmyk) CmykRowToBgr(cmykRow.data(), picture.Row(y), picture.Width(), d.info.saw_Adobe_marker);
    // Published per 16-row block and at the last row: a 100-row picture publishes 16, 32, …, 96,
    // then 100.
    if (rows && (y % 16 == 15 || y + 1 == picture.Height())) rows->Publish(y + 1);
  }
}

// Reassembles the profile from the saved APP2 markers. Callers must have called jpeg_save_markers
// for APP2 before jpeg_read_header. The library's malloc'd buffer is freed here once copied.
Bytes IccProfileOf(jpeg_decompress_struct& info) {
  Bytes profile;
  JOCTET* icc = nullptr;
  unsigned int iccLength = 0;
  if (jpeg_read_icc_profile(&info, &icc, &iccLength) && icc) {
    profile.assign(icc, icc + iccLength);
    std::free(icc);
  }
  return profile;
}

DecodedJpeg Decode(const Bytes& file, Bitmap& picture, RowGate* rows, const RowWindow& window) {
  Decompressor d(file);
  // Must precede jpeg_read_header, or the APP2 segments are discarded before IccProfileOf can read
  // them.
  jpeg_save_markers(&d.info, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&d.info, TRUE);
  // The size is checked from the header, before any pixel memory is allocated.
  CheckPictureSize(d.info.image_width, d.info.image_height);
  DecodedJpeg result;
  result.greyscale = d.info.jpeg_color_space == JCS_GRAYSCALE;
  result.iccProfile = IccProfileOf(d.info);
  const bool cmyk = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
  // The library converts YCCK to CMYK. Every other file is asked for BGR directly, matching the
  // bitmap's byte order.
  d.info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  d.info.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&d.info);
  // The output size is known only after jpeg_start_decompress. The bitmap is sized before the
  // first row is published.
  picture.ResizeForOverwrite(static_cast<int>(d.info.output_width), static_cast<int>(d.info.output_height));
  ReadRows(d, picture, rows, window);
  jpeg_finish_decompress(&d.info);
  return result;
}

}  // namespace

uint8_t LumaOf(const uint8_t* bgr) {
  const float luma = 0.299f * bgr[2] + 0.587f * bgr[1] + 0.114f * bgr[0];
  return static_cast<uint8_t>(std::min(255.0f, std::nearbyint(luma)));
}

JpegHeader ReadJpegHeader(const Bytes& file) {
  Decompressor d(file);
  jpeg_read_header(&d.info, TRUE);
  return HeaderOf(d.info);
}

JpegHeader ReadJpegHeader(const Bytes& file, Bytes& iccProfile) {
  Decompressor d(file);
  jpeg_save_markers(&d.info, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&d.info, TRUE);
  iccProfile = IccProfileOf(d.info);
  return HeaderOf(d.info);
}

DecodedJpeg DecodeJpeg(const Bytes& file) {
  Bitmap picture;
  // Decode fills a local bitmap and returns a result without it; the bitmap is moved in here.
  DecodedJpeg result = Decode(file, picture, nullptr, {});
  result.picture = std::move(picture);
  return result;
}

DecodedJpeg DecodeJpeg(const Bytes& file, Bitmap& picture, RowGate& rows, RowWindow window) {
  return Decode(file, picture, &rows, window);
}

namespace {

Bytes Encode(const Bitmap& picture, const JpegEncodeOptions& options, RowGate* rows,
             const std::function<void(int)>& taken) {
  if (picture.Empty()) throw PictureError("Kein Bild zum Speichern");
  // The format's own limit, said as such rather than as a damaged file.
  constexpr int kMaxJpegSide = 65500;
  if (picture.Width() > kMaxJpegSide || picture.Height() > kMaxJpegSide)
    throw PictureError("Das Bild ist mit " + std::to_string(picture.Width()) + " x " + std::to_string(picture.Height()) +
                       " Pixeln zu groß für das JPEG-Format (höchstens " + std::to_string(kMaxJpegSide) +
                       " Pixel je Seite)");
  // A photograph at high quality takes up to about one and a half bytes a pixel.
  Compressor c(static_cast<size_t>(picture.Width()) * static_cast<size_t>(picture.Height()) * 3 / 2 + 65536);
  c.info.image_width = static_cast<JDIMENSION>(picture.Width());
  c.info.image_height = static_cast<JDIMENSION>(picture.Height());
  c.info.input_components = options.greyscale ? 1 : 3;
  c.info.in_color_space = options.greyscale ? JCS_GRAYSCALE : JCS_EXT_BGR;
  // Must follow in_color_space, which the defaults depend on. It must also precede the quality and
  // density settings, which it would otherwise overwrite.
  jpeg_set_defaults(&c.info);
  // Out-of-range quality is clamped, e.g. 0 becomes 1 and 120 becomes 100.
  jpeg_set_quality(&c.info, std::clamp(options.quality, 1, 100), TRUE);
  c.info.dct_method = JDCT_ISLOW;
  c.info.write_JFIF_header = TRUE;
  c.info.density_unit = options.densityUnit;
  c.info.X_density = options.xDensity;
  c.info.Y_density = options.yDensity;
  jpeg_start_compress(&c.info, TRUE);
  // Written between jpeg_start_compress and the first scanline, the only place libjpeg accepts it.
  if (!options.iccProfile.empty())
    jpeg_write_icc_profile(&c.info, options.iccProfile.data(), static_cast<unsigned>(options.iccProfile.size()));
  std::vector<uint8_t> grey(options.greyscale ? static_cast<size_t>(picture.Width()) : 0);
  // Without a gate every row counts as ready. With one, row 0 is ready because the public overload
  // already waited for it.
  int ready = rows ? 1 : picture.Height();
  while (c.info.next_scanline < c.info.image_height) {
    const int y = static_cast<int>(c.info.next_scanline);
    // WaitFor's result becomes the new limit, e.g. y=32 getting 48 encodes rows 32…47 without
    // waiting. A result not beyond y means the gate closed: the partial output is dropped and the
    // Compressor destructor aborts the library state.
    if (y >= ready && (ready = rows->WaitFor(y + 1)) <= y) return {};
    const uint8_t* source = picture.Row(y);
    if (options.greyscale)
      for (int x = 0; x < picture.Width(); ++x) grey[static_cast<size_t>(x)] = LumaOf(source + 3 * x);
    // JSAMPROW is non-const, but the library only reads input rows.
    JSAMPROW row = options.greyscale ? grey.data() : const_cast<uint8_t*>(source);
    jpeg_write_scanlines(&c.info, &row, 1);  // copies the row into the encoder's own buffers
    // Reports in 16-row blocks and at the last row, once those rows have been copied into the
    // encoder.
    if (taken && (y % 16 == 15 || y + 1 == picture.Height())) taken(y + 1);
  }
  jpeg_finish_compress(&c.info);
  return std::move(c.bytes);
}

}  // namespace

Bytes EncodeJpeg(const Bitmap& picture, const JpegEncodeOptions& options) {
  return Encode(picture, options, nullptr, {});
}

Bytes EncodeJpeg(const Bitmap& picture, const JpegEncodeOptions& options, RowGate& rows,
                 const std::function<void(int)>& taken) {
  // Waits for the first row before Encode reads anything of the picture, even its size.
  if (rows.WaitFor(1) < 1) return {};
  return Encode(picture, options, &rows, taken);
}

}  // namespace kv
