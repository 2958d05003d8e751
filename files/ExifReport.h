#pragma once
// The picture information taken from the EXIF data for the status bar, captions and the
// perspective tool's crop factor. German texts.
#include <cstdint>
#include <string>

namespace Exiv2 { class ExifData; }

namespace kv {

struct TExifReport {
  std::string FocalLengthText, FocalLength35Text, DigitalZoomText, ApertureText, ExposureText,
      IsoText, ExposureBiasText, CameraModel, FlashText, MeteringModeText, WhiteBalanceText, DateText;
  double DateTaken = 0;  // days since 1899-12-30; 0 when absent
  uint16_t CropSource = 0;  // 1 both focal lengths, 2 focal length only, 3 camera model only
  std::string FocalLengthValue = "50", FocalLength35Value = "50";
  std::string CropFactorText;
  std::string CorrectionFactorText = "1,000";
};

TExifReport BuildExifReport(const Exiv2::ExifData& exif);

// The names of the value tables; empty outside the table.
std::string FlashModeName(long mode);
std::string MeteringModeName(long mode);
std::string LightSourceName(long source);
// The exposure time as shown: "1/250", "2,5", "30"; other texts unchanged.
std::string FormatExposureTime(const std::string& tagText);

}  // namespace kv
