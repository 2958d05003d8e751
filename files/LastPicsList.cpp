/*
 * Keeps the recent entries as a plain vector of paths, index 0 most recent. Only AddTop removes
 * duplicates; the other changes touch a single match.
 */
#include "files/LastPicsList.h"

#include <algorithm>

namespace kv {

void TLastPicsList::AddTop(const std::string& path) {
  // For example [b, a, c, a] with AddTop(a) becomes [a, b, c].
  std::erase(entries_, path);
  entries_.insert(entries_.begin(), path);
}

void TLastPicsList::RemovePath(const std::string& path) {
  const auto it = std::find(entries_.begin(), entries_.end(), path);
  if (it != entries_.end()) entries_.erase(it);
}

void TLastPicsList::RemoveAt(int index) {
  if (index >= 0 && index < Count()) entries_.erase(entries_.begin() + index);
}

void TLastPicsList::RenamePath(const std::string& oldPath, const std::string& newPath) {
  // Searching backwards makes the last equal entry the one replaced.
  const auto it = std::find(entries_.rbegin(), entries_.rend(), oldPath);
  if (it != entries_.rend()) *it = newPath;
}

std::string TLastPicsList::Take(int index) {
  if (index < 0 || index >= Count()) return {};
  // Copied before RemoveAt erases it.
  std::string entry = entries_[static_cast<size_t>(index)];
  RemoveAt(index);
  return entry;
}

std::array<LastPicsMenuItem, kLastPicsShown> TLastPicsList::MenuItems() const {
  std::array<LastPicsMenuItem, kLastPicsShown> items;
  for (int i = 0; i < kLastPicsShown; ++i) {
    // Slots past the end get a caption like "6 " and stay disabled.
    const std::string entry = i < Count() ? entries_[static_cast<size_t>(i)] : std::string();
    items[static_cast<size_t>(i)].Caption = std::to_string(i + 1) + " " + entry;
    items[static_cast<size_t>(i)].Enabled = !entry.empty();
  }
  return items;
}

}  // namespace kv
