#pragma once
// How the scan reaches the editor: a bitmap file (with the scan's resolution in its header) in
// the user's runtime folder, readable only by the user, whose path is the one line the helper
// writes on standard output before it ends with code 0. The editor reads and removes it. A file
// survives the helper's end; a clipboard owned by the helper would not.
#include <QString>

#include "scanner/ScanFrames.h"

namespace kvtwain {

struct HandOverFile {
  QString path;   // empty when writing failed
  QString error;  // German, for the user
};

// The user's runtime folder, where the editor expects the file.
QString HandOverFolder();
HandOverFile WriteHandOverFile(const ScanPicture& picture, const QString& folder);

}  // namespace kvtwain
