#pragma once
// The caption placeholders of a picture, filled from its EXIF report and file name.
#include <string>

#include "engine/PictureInfo.h"
#include "files/ExifReport.h"

namespace kv {

TPictureInfo PictureInfoFromReport(const TExifReport& report, const std::string& fileName);

}  // namespace kv
