/*
 * Copies the display texts of an EXIF report into the caption placeholders of a picture, using
 * only the last path component of the file name.
 */
#include "files/CaptionInfo.h"

#include <filesystem>

namespace kv {

TPictureInfo PictureInfoFromReport(const TExifReport& report, const std::string& fileName) {
  TPictureInfo info;
  info.FileName = std::filesystem::path(fileName).filename().string();
  info.RecDateTime = report.DateText;
  info.FocalLength = report.FocalLengthText;
  info.FocalLength35 = report.FocalLength35Text;
  info.Aperture = report.ApertureText;
  info.Shutterspeed = report.ExposureText;
  info.ISO = report.IsoText;
  info.Model = report.CameraModel;
  return info;
}

}  // namespace kv
