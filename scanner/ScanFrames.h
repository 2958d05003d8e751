#pragma once
// Turns the byte stream of a scanning device into one 8-bit RGB picture: grey, interleaved
// colour and three single-colour passes, at 1, 8 or 16 bits per sample. The frame parameters and
// the amount of data come from the device driver, so they are checked before they size anything.
#include <sane/sane.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvtwain {

struct ScanPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // rows of width × 3 bytes, red first, no padding
  // Resolution of the delivered picture; 0 when the device reports no physical size.
  int dpiX = 0, dpiY = 0;
};

// Bounds for what a device may announce. A gigapixel is already three gigabytes in memory.
inline constexpr long long kMaxScanPixels = 1'000'000'000;
inline constexpr int kMaxScanWidth = 1'000'000;

class FrameAssembler {
 public:
  // Starts the next frame of the picture with the parameters the device reports after
  // sane_start. False (with a German text in `error`) when they cannot be used.
  bool BeginFrame(const SANE_Parameters& p, std::string& error);
  // Bytes of the current frame as they arrive, in any chunking.
  bool Feed(const uint8_t* data, size_t size, std::string& error);
  // The device reported the end of the current frame.
  bool EndFrame(std::string& error);
  // True when the picture needs no further frame: a grey or colour frame, or all three passes.
  bool Complete() const;
  // Fraction of the picture received, or -1 while the length is unknown.
  double Progress() const;
  // The picture assembled so far (only complete lines); the assembler is empty afterwards.
  ScanPicture Take();

 private:
  void ConvertLine(const uint8_t* line, uint8_t* row) const;
  bool AddRow(std::string& error);

  SANE_Parameters params_{};
  bool inFrame_ = false;
  int width_ = 0;
  int announcedLines_ = -1;  // lines of the first frame, -1 while unknown
  int framesDone_ = 0;
  bool channelDone_[3] = {false, false, false};
  bool wholeFrameDone_ = false;
  size_t lineBytes_ = 0;      // bytes of the samples of one line
  std::vector<uint8_t> line_;  // the line being received (bytes_per_line)
  size_t lineFill_ = 0;
  int frameLine_ = 0;        // lines of the current frame received
  int height_ = 0;           // rows of the picture
  long long surplus_ = 0;    // bytes beyond the announced lines
  std::vector<uint8_t> rgb_;
};

}  // namespace kvtwain
