#pragma once
// The recent pictures and folders, most recent first. The list itself is not limited; the menu
// shows and the settings file stores its first eight entries.
#include <array>
#include <string>
#include <vector>

namespace kv {

inline constexpr int kLastPicsShown = 8;

struct LastPicsMenuItem {
  std::string Caption;  // "3 /path/to/picture.jpg"
  bool Enabled = false;
};

class TLastPicsList {
 public:
  const std::vector<std::string>& Entries() const { return entries_; }
  int Count() const { return static_cast<int>(entries_.size()); }
  // Removes every entry equal to the path and puts it at the top.
  void AddTop(const std::string& path);
  // Removes the first entry equal to the path.
  void RemovePath(const std::string& path);
  void RemoveAt(int index);  // a bad index is ignored
  // Replaces the last entry equal to the old path.
  void RenamePath(const std::string& oldPath, const std::string& newPath);
  // Takes entry `index` out of the list (clicking a menu item); empty for a bad index.
  std::string Take(int index);
  // The eight menu items LB1 ... LB8.
  std::array<LastPicsMenuItem, kLastPicsShown> MenuItems() const;

  bool operator==(const TLastPicsList&) const = default;

 private:
  std::vector<std::string> entries_;
};

}  // namespace kv
