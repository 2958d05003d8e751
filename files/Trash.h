#pragma once
// The recycle bin: the freedesktop trash of the user.
#include <filesystem>
#include <string>
#include <vector>

namespace kv {

class TFileList;
class TLastPicsList;

// Moves a file to the trash; false when that was not possible (the file stays).
bool MoveToTrash(const std::filesystem::path& path);

// "Original in Papierkorb verschieben" after the user confirmed: the picture goes to the trash;
// when that worked it leaves the recent list, its filter files follow it into the trash and the
// folder list drops its entry at the next step. Returns false when the picture stayed.
bool RecycleOriginal(const std::filesystem::path& picture, TLastPicsList& recent, TFileList& list);

}  // namespace kv
