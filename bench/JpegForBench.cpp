/*
 * Decodes a JPEG with libjpeg one scanline at a time, directly into a Bitmap's rows; the FILE is
 * closed by its unique_ptr on every return path.
 */
#include "JpegForBench.h"

#include <cstdio>
#include <jpeglib.h>
#include <memory>
#include <stdexcept>

namespace kv::bench {

Bitmap DecodeJpeg(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) throw std::runtime_error("cannot open " + path);
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file.get());
  jpeg_read_header(&info, TRUE);
  // libjpeg-turbo's BGR output matches the bitmap's byte order, so no conversion pass follows.
  info.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&info);
  Bitmap bitmap(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = bitmap.Row(static_cast<int>(info.output_scanline));
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return bitmap;
}

}  // namespace kv::bench
