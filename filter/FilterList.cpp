/*
 * Gives index-checked access to the vector of filter sets declared in the header. getItem and
 * setItem throw through CheckIndex on an index outside 0..Count()-1, while Delete, Replace and
 * SetSharpRadius ignore such an index and DeleteLast ignores an empty list.
 */
#include "filter/FilterList.h"

#include <string>

namespace kv {

void TFilterList::CheckIndex(int index) const {
  if (!Valid(index))
    throw FilterListRangeError("ungültiger Index TFilterList.Items[" + std::to_string(index) + "]");
}

TFilterSet TFilterList::getItem(int index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)];
}

void TFilterList::setItem(int index, const TFilterSet& set) {
  CheckIndex(index);
  items_[static_cast<size_t>(index)] = set;
}

void TFilterList::DeleteLast() {
  if (!items_.empty()) items_.pop_back();
}

void TFilterList::Delete(int index) {
  if (Valid(index)) items_.erase(items_.begin() + index);
}

void TFilterList::Replace(int index, const TFilterSet& set, bool keepName) {
  if (!Valid(index)) return;
  auto& slot = items_[static_cast<size_t>(index)];
  // The old name is copied before the assignment overwrites it, so with keepName the slot takes
  // every field of set except Name.
  std::string name = slot.Name;
  slot = set;
  if (keepName) slot.Name = std::move(name);
}

void TFilterList::SetSharpRadius(int index, int radius) {
  // A radius below 1 is ignored as well.
  if (Valid(index) && radius >= 1) items_[static_cast<size_t>(index)].SharpRadius = radius;
}

}  // namespace kv
