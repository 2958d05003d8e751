#pragma once
// An ordered list of filter sets held by value: presets, regional presets, brush presets.
#include <stdexcept>
#include <vector>

#include "filter/FilterSet.h"

namespace kv {

class FilterListRangeError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

class TFilterList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  // Throws FilterListRangeError "ungültiger Index TFilterList.Items[<index>]" for a bad index.
  TFilterSet getItem(int index) const;
  void setItem(int index, const TFilterSet& set);
  void Clear() { items_.clear(); }
  void DeleteLast();
  void Delete(int index);  // a bad index is ignored
  void Add(const TFilterSet& set) { items_.push_back(set); }
  void Replace(int index, const TFilterSet& set, bool keepName);
  void SetSharpRadius(int index, int radius);

  bool operator==(const TFilterList&) const = default;

 private:
  bool Valid(int index) const { return index >= 0 && index < Count(); }
  void CheckIndex(int index) const;

  std::vector<TFilterSet> items_;
};

}  // namespace kv
