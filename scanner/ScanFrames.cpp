/*
 * Assembles the frames a SANE device reports into one 8-bit RGB buffer. Each frame runs
 * BeginFrame, then any number of Feed calls, then EndFrame. BeginFrame checks the parameters and
 * prepares a line buffer. Feed gathers bytes into whole device lines and hands each to AddRow,
 * which grows the picture during the first frame and converts the line into it. The first frame
 * fixes width and height, and later single-colour passes write their channel into rows that
 * already exist. Take hands the buffer over and resets every field.
 */
#include "scanner/ScanFrames.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kvtwain {
namespace {

// Padding a device may add to a line beyond its samples (some drivers waste pixels at the end).
constexpr long long kMaxLinePadding = 1 << 20;

// The byte a single-colour pass fills within an RGB pixel; -1 for grey and interleaved RGB, which
// SingleColour and the pass checks rely on.
int ChannelOf(SANE_Frame format) {
  switch (format) {
    case SANE_FRAME_RED: return 0;
    case SANE_FRAME_GREEN: return 1;
    case SANE_FRAME_BLUE: return 2;
    default: return -1;
  }
}

bool SingleColour(SANE_Frame format) { return ChannelOf(format) >= 0; }

// Keeps the high byte only, so 0x1234 becomes 0x12; memcpy avoids an unaligned read.
uint8_t Sample16(const uint8_t* p) {
  uint16_t v;  // SANE delivers 16-bit samples in the machine's byte order
  std::memcpy(&v, p, 2);
  return static_cast<uint8_t>(v >> 8);
}

// Bits are packed most significant first: index 10 reads byte 1 with shift 7 - 2 = 5.
bool Bit(const uint8_t* line, size_t index) { return (line[index >> 3] >> (7 - (index & 7))) & 1; }

}  // namespace

bool FrameAssembler::BeginFrame(const SANE_Parameters& p, std::string& error) {
  if (inFrame_) {
    error = "Das Gerät hat ein neues Teilbild begonnen, bevor das vorige endete.";
    return false;
  }
  if (Complete()) {
    error = "Das Gerät liefert mehr Teilbilder als ein Bild hat.";
    return false;
  }
  // The driver may write any number into the format; only known ones are read as the enum.
  int format = 0;
  static_assert(sizeof format == sizeof p.format);
  std::memcpy(&format, &p.format, sizeof format);
  if (format < SANE_FRAME_GRAY || format > SANE_FRAME_BLUE) {
    error = "Das Gerät liefert ein unbekanntes Bildformat (" + std::to_string(format) + ").";
    return false;
  }
  const bool single = SingleColour(p.format);
  if (p.depth != 1 && p.depth != 8 && p.depth != 16) {
    error = "Das Gerät liefert " + std::to_string(p.depth) + " Bit pro Farbwert; unterstützt sind 1, 8 und 16.";
    return false;
  }
  // A lines value of -1 means the length is unknown; 0 and values below -1 are rejected. A 10000 x
  // 200000 frame (2e9 pixels) exceeds kMaxScanPixels.
  if (p.pixels_per_line < 1 || p.pixels_per_line > kMaxScanWidth || p.lines == 0 || p.lines < -1 ||
      (p.lines > 0 && static_cast<long long>(p.lines) * p.pixels_per_line > kMaxScanPixels)) {
    error = "Das Gerät meldet eine unbrauchbare Bildgröße (" + std::to_string(p.pixels_per_line) + " x " +
            std::to_string(p.lines) + " Pixel).";
    return false;
  }
  const long long channels = p.format == SANE_FRAME_RGB ? 3 : 1;
  // Example: 1-bit grey at 1001 pixels needs (1001 + 7) / 8 = 126 bytes; 16-bit RGB at 100 pixels
  // needs 600.
  const long long needed = (static_cast<long long>(p.pixels_per_line) * channels * p.depth + 7) / 8;
  if (p.bytes_per_line < needed || p.bytes_per_line > needed + kMaxLinePadding) {
    error = "Das Gerät meldet eine unbrauchbare Zeilenlänge (" + std::to_string(p.bytes_per_line) + " Bytes).";
    return false;
  }
  if (framesDone_ > 0) {
    // Only the passes of a three-pass scan follow a first frame, each colour once, same size.
    const int channel = ChannelOf(p.format);
    // `single` is tested first, so channelDone_ is never indexed with -1; the line counts are
    // compared only when both are known.
    if (!single || wholeFrameDone_ || channelDone_[channel] || p.pixels_per_line != width_ ||
        (p.lines > 0 && announcedLines_ > 0 && p.lines != announcedLines_)) {
      error = "Die Teilbilder des Geräts passen nicht zusammen.";
      return false;
    }
  }
  try {
    // Only the first frame sizes the picture; later passes write into the rows it made.
    if (framesDone_ == 0) {
      width_ = p.pixels_per_line;
      announcedLines_ = p.lines > 0 ? p.lines : -1;
      height_ = 0;
      rgb_.clear();
      if (announcedLines_ > 0) rgb_.reserve(static_cast<size_t>(announcedLines_) * static_cast<size_t>(width_) * 3);
    }
    // The buffer spans the full bytes_per_line, padding included, so Feed cuts the stream at the
    // device's line boundaries.
    line_.assign(static_cast<size_t>(p.bytes_per_line), 0);
  } catch (const std::bad_alloc&) {
    error = "Nicht genug Speicher für den Scan.";
    return false;
  }
  params_ = p;
  lineBytes_ = static_cast<size_t>(needed);
  lineFill_ = 0;
  frameLine_ = 0;
  surplus_ = 0;
  inFrame_ = true;
  return true;
}

// Grey goes to all three bytes, and single-colour passes touch only their channel byte. In 1-bit
// RGB and single-colour data a set bit becomes 255, the opposite of grey line art.
void FrameAssembler::ConvertLine(const uint8_t* line, uint8_t* row) const {
  const size_t w = static_cast<size_t>(width_);
  const int depth = params_.depth;
  switch (params_.format) {
    case SANE_FRAME_GRAY:
      for (size_t x = 0; x < w; ++x) {
        // In line art a set bit is black.
        const uint8_t v = depth == 8 ? line[x] : depth == 16 ? Sample16(line + 2 * x) : (Bit(line, x) ? 0 : 255);
        row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = v;
      }
      break;
    case SANE_FRAME_RGB:
      if (depth == 8) {
        std::memcpy(row, line, 3 * w);
      } else {
        for (size_t i = 0; i < 3 * w; ++i) row[i] = depth == 16 ? Sample16(line + 2 * i) : (Bit(line, i) ? 255 : 0);
      }
      break;
    default: {
      const size_t c = static_cast<size_t>(ChannelOf(params_.format));
      for (size_t x = 0; x < w; ++x)
        row[3 * x + c] = depth == 8 ? line[x] : depth == 16 ? Sample16(line + 2 * x) : (Bit(line, x) ? 255 : 0);
    }
  }
}

bool FrameAssembler::AddRow(std::string& error) {
  const size_t rowBytes = static_cast<size_t>(width_) * 3;
  const bool first = framesDone_ == 0;
  // A later pass may not outgrow the rows the first frame made. frameLine_ counts every line,
  // dropped ones included.
  const bool beyond = first ? (announcedLines_ > 0 && frameLine_ >= announcedLines_) : frameLine_ >= height_;
  ++frameLine_;
  if (beyond) {
    // Data past the announced end is dropped; a device that never stops is not followed forever.
    surplus_ += params_.bytes_per_line;
    // Example: 100 rows of 300 bytes allow 30000 + 1048576 surplus bytes. A first frame of unknown
    // length is never "beyond"; kMaxScanPixels bounds it instead.
    const long long limit = static_cast<long long>(std::max(height_, 1)) * params_.bytes_per_line + kMaxLinePadding;
    if (surplus_ > limit) {
      error = "Das Gerät liefert mehr Bilddaten als angekündigt.";
      return false;
    }
    return true;
  }
  if (first) {
    if (static_cast<long long>(height_ + 1) * width_ > kMaxScanPixels) {
      error = "Der Scan ist zu groß (mehr als eine Milliarde Pixel).";
      return false;
    }
    try {
      rgb_.resize(rgb_.size() + rowBytes, 0);
    } catch (const std::bad_alloc&) {
      error = "Nicht genug Speicher für den Scan.";
      return false;
    }
    ++height_;
  }
  // frameLine_ - 1 is the row index; the beyond check keeps it below height_ for later passes.
  ConvertLine(line_.data(), rgb_.data() + rowBytes * static_cast<size_t>(frameLine_ - 1));
  return true;
}

// A line may span chunks. With 300-byte lines, chunks of 200 and 250 complete one line and leave
// 150 bytes pending.
bool FrameAssembler::Feed(const uint8_t* data, size_t size, std::string& error) {
  if (!inFrame_) {
    error = "Das Gerät liefert Bilddaten außerhalb eines Teilbilds.";
    return false;
  }
  while (size > 0) {
    const size_t take = std::min(size, line_.size() - lineFill_);
    std::memcpy(line_.data() + lineFill_, data, take);
    lineFill_ += take;
    data += take;
    size -= take;
    if (lineFill_ == line_.size()) {
      lineFill_ = 0;
      if (!AddRow(error)) return false;
    }
  }
  return true;
}

bool FrameAssembler::EndFrame(std::string& error) {
  // A second EndFrame is harmless.
  if (!inFrame_) return true;
  inFrame_ = false;
  lineFill_ = 0;  // an incomplete last line is dropped
  // Only an empty first frame fails; an empty later pass still counts its channel as done.
  if (framesDone_ == 0 && height_ == 0) {
    error = "Das Gerät hat kein Bild geliefert.";
    return false;
  }
  ++framesDone_;
  const int channel = ChannelOf(params_.format);
  if (channel >= 0) channelDone_[channel] = true;
  else wholeFrameDone_ = true;
  return true;
}

bool FrameAssembler::Complete() const {
  return wholeFrameDone_ || (channelDone_[0] && channelDone_[1] && channelDone_[2]);
}

double FrameAssembler::Progress() const {
  if (announcedLines_ <= 0) return -1;
  // Before any frame ends, the current frame's format decides. Example: a three-pass scan halfway
  // through its second pass gives (1 + 50/100) / 3 = 0.5.
  const bool threePass = framesDone_ > 0 ? !wholeFrameDone_ : SingleColour(params_.format);
  const double frames = threePass ? 3.0 : 1.0;
  const double lines = inFrame_ ? static_cast<double>(std::min(frameLine_, announcedLines_)) : 0.0;
  return std::min(1.0, (framesDone_ + lines / announcedLines_) / frames);
}

ScanPicture FrameAssembler::Take() {
  ScanPicture picture;
  // No rows yields an empty picture of width 0, and the dpi fields stay 0.
  picture.width = height_ > 0 ? width_ : 0;
  picture.height = height_;
  picture.rgb = std::move(rgb_);
  *this = FrameAssembler();
  return picture;
}

}  // namespace kvtwain
