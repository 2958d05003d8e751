#pragma once
// What the saver needs to know about the source file: its kind, file times and print
// resolution, and the capture date.
#include <chrono>
#include <cstdint>
#include <filesystem>

#include "files/JpegCodec.h"  // Bytes
#include "files/PictureKind.h"

namespace Exiv2 { class ExifData; }

namespace kv {

using FileTime = std::chrono::system_clock::time_point;

struct THeader {
  uint16_t XDensity = 0, YDensity = 0;
  uint8_t Units = 1;  // 1 dots per inch, 2 dots per centimetre
};

struct TRelatedFields {
  TPictureKind Kind = pkNone;
  FileTime CreationTime{}, LastAccessTime{}, LastWriteTime{};
  double ExifDate = 0;  // days since 1899-12-30, local time; 0 = unknown
  THeader Header;
  bool ResolutionChanged = false;

  TRelatedFields() { Reset(); }
  void Reset();
  int DpiX() const;
  int DpiY() const;

  // Kind, file times and the resolution of the file's own header (JFIF, BMP); a PNG's
  // resolution comes through SetPngResolution.
  void ReadFromFile(const std::filesystem::path& name, const Bytes& contents);
  void SetPngResolution(bool unitIsMetre, uint32_t xPixelsPerMetre, uint32_t yPixelsPerMetre);
  // The EXIF resolution, taken only when it is complete and in inch or centimetre.
  void TakeExifResolution(const Exiv2::ExifData& exif);
  void SetClipboardResolution(int xPixelsPerMetre, int yPixelsPerMetre);
  void SetDpi(int x, int y);
  void SetExifDate(double date) { ExifDate = date; }

  // Puts the resolution into the header of an encoded file (JPEG: JFIF; BMP: bitmap header;
  // PNG writes its own). Only when both densities are non-zero.
  void WriteResolution(Bytes& encoded, TPictureKind kind) const;
  // 0: nothing; 1: modification time := LastWriteTime; 2: := ExifDate when known.
  void ApplyFileTime(const std::filesystem::path& name, int option) const;
};

// The position of "JFIF\0" in the first 50 bytes, or -1.
int FindJfif(const Bytes& file);

// Conversions of the day-count date used for capture dates.
double DaysFromLocalTime(int year, int month, int day, int hour, int minute, int second);
FileTime FileTimeFromDays(double days);

}  // namespace kv
