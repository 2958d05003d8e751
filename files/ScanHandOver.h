#pragma once
// The editor's side of the scanner helper's hand-over: the helper names, as the last line of its
// standard output, a bitmap file in the user's runtime folder. The name comes from another
// program, so the file is taken only when it lies directly in that folder, is a plain file (no
// link) of the helper's naming, belongs to the user and is readable by nobody else. A file that
// passed these checks is removed once read, whether or not it held a usable picture.
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/Bitmap.h"

namespace kv {

struct HandedOverScan {
  Bitmap picture;
  int xPixelsPerMetre = 0, yPixelsPerMetre = 0;  // 0 when the scanner reported no size
};

struct ScanHandOverResult {
  std::optional<HandedOverScan> scan;
  std::string error;  // German, naming the file; empty when the helper named nothing
};

ScanHandOverResult TakeHandedOverScan(std::string_view helperOutput, const std::filesystem::path& folder,
                                      uid_t owner = ::geteuid());

}  // namespace kv
