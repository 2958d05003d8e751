/*
 * Tests TFilterList, the indexed list of filter sets. getItem and setItem throw
 * FilterListRangeError for an index outside 0 to Count()-1. Delete, DeleteLast, Replace and
 * SetSharpRadius leave the list unchanged for such an index, and on an empty list. Named builds
 * each test set from the default set, so only the name and aperture differ.
 */
#include "filter/FilterList.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TFilterSet Named(const std::string& name, int aperture = 0) {
  TFilterSet s = DefaultFilterSet();
  s.Name = name;
  s.Aperture = aperture;
  return s;
}

// Returns the exception text getItem raises for the index, or "no error" if nothing is thrown, so
// the message and the index it carries can be compared.
std::string RangeMessage(const TFilterList& list, int index) {
  try {
    list.getItem(index);
  } catch (const FilterListRangeError& e) {
    return e.what();
  }
  return "no error";
}

TEST(TFilterList, ItemsRaiseTheRangeErrorForABadIndex) {
  TFilterList list;
  list.Add(Named("a"));
  list.Add(Named("b"));
  EXPECT_EQ(RangeMessage(list, -1), "ungültiger Index TFilterList.Items[-1]");
  EXPECT_EQ(RangeMessage(list, 2), "ungültiger Index TFilterList.Items[2]");
  EXPECT_THROW(list.setItem(2, Named("x")), FilterListRangeError);
  EXPECT_EQ(list.getItem(1).Name, "b");
}

TEST(TFilterList, BadIndicesAreIgnoredByTheOtherOperations) {
  TFilterList list;
  list.Delete(0);
  list.DeleteLast();
  EXPECT_EQ(list.Count(), 0);
  list.Add(Named("a"));
  list.Add(Named("b"));
  // The copy taken before the bad calls is the reference; whole-list equality proves that none of
  // the calls changed anything.
  const TFilterList before = list;
  list.Delete(-1);
  list.Delete(2);
  list.Replace(5, Named("z"), false);
  list.SetSharpRadius(-1, 20);
  EXPECT_EQ(list, before);
}

TEST(TFilterList, DeleteMovesTheFollowingSetsDown) {
  TFilterList list;
  for (const char* n : {"a", "b", "c"}) list.Add(Named(n));
  list.Delete(1);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.getItem(0).Name, "a");
  EXPECT_EQ(list.getItem(1).Name, "c");
  list.DeleteLast();
  EXPECT_EQ(list.Count(), 1);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(TFilterList, ReplaceWithKeepNameKeepsOnlyTheName) {
  TFilterList list;
  list.Add(Named("alt", 3));
  // With keepName true the stored name stays and every other field, here the aperture 8, comes
  // from the new set.
  list.Replace(0, Named("neu", 8), true);
  EXPECT_EQ(list.getItem(0).Name, "alt");
  EXPECT_EQ(list.getItem(0).Aperture, 8);
  list.Replace(0, Named("neu", 9), false);
  EXPECT_EQ(list.getItem(0).Name, "neu");
}

TEST(TFilterList, SetSharpRadiusNeedsARadiusOfAtLeastOne) {
  TFilterList list;
  list.Add(Named("a"));
  // A radius of 0 is below the minimum of 1, so the call is ignored and the default 10 stays.
  list.SetSharpRadius(0, 0);
  EXPECT_EQ(list.getItem(0).SharpRadius, 10);
  list.SetSharpRadius(0, 25);
  EXPECT_EQ(list.getItem(0).SharpRadius, 25);
}

// A copied list (the presets window edits a copy and keeps the original for "Abbrechen") is
// independent of the list it was copied from, in both directions.
TEST(TFilterList, ACopiedListIsIndependent) {
  TFilterList list;
  list.Add(Named("a", 1));
  // The copy must stay as it was after the original changes, and deleting from the copy must not
  // shrink the original.
  TFilterList copy = list;
  list.Replace(0, Named("b", 2), false);
  list.SetSharpRadius(0, 25);
  EXPECT_EQ(copy.getItem(0).Name, "a");
  EXPECT_EQ(copy.getItem(0).Aperture, 1);
  EXPECT_EQ(copy.getItem(0).SharpRadius, DefaultFilterSet().SharpRadius);
  copy.Delete(0);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.getItem(0).Name, "b");
}

}  // namespace
}  // namespace kv
