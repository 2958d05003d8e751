/*
 * Sends files to the user's trash through Qt and recycles a picture with its filter files,
 * updating both lists.
 */
#include "files/Trash.h"

#include <QFile>
#include <QString>

#include "files/FileList.h"
#include "files/FilterFile.h"
#include "files/LastPicsList.h"

namespace kv {

bool MoveToTrash(const std::filesystem::path& path) {
  return QFile::moveToTrash(QString::fromStdString(path.string()));
}

bool RecycleOriginal(const std::filesystem::path& picture, TLastPicsList& recent, TFileList& list) {
  // Listed before the picture moves; a filter file that cannot be trashed is ignored.
  const auto filterFiles = BelongingFilterFiles(picture);
  if (!MoveToTrash(picture)) return false;
  recent.RemovePath(picture.string());
  for (const auto& name : filterFiles) MoveToTrash(picture.parent_path() / name);
  list.CurrentDeleted = true;
  return true;
}

}  // namespace kv
