/*
 * Checks an integer list that can keep itself sorted, from adding and searching to growth and
 * notification. The sorted flag and the duplicates rule are state that decides where Add places a
 * value, whether it is accepted, and whether a custom order has effect. Errors are compared by
 * message, and a refused call must leave the items as they were.
 */
#include "common/tables/int_list.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "platform/rtl/exception.h"

namespace {

std::vector<std::int32_t> Items(const common::TIntList &l) {
  std::vector<std::int32_t> v;
  for (int i = 0; i < l.Count(); ++i)
    v.push_back(l[i]);
  return v;
}

// Catches list errors alone, so an exception of another type fails the test instead of passing as
// a message.
std::string ErrorOf(const std::function<void()> &f) {
  try {
    f();
  } catch (const rtl::EListError &e) {
    return e.Message;
  }
  return "(no error)";
}

struct SortedAddCase {
  rtl::TDuplicates rule;
  std::vector<std::int32_t> adds;
  std::vector<int> indexes; // what each Add returns; -1 = raises
  std::vector<std::int32_t> result;
};

TEST(IntList, SortedAddFollowsTheDuplicatesRule) {
  // Traced for 5, 3, 5: the first goes to 0, then 3 goes before it at 0. The second 5 returns
  // index 1 in both permissive cases, but dupIgnore points at the item already there while
  // dupAccept inserts another one. The extreme values check that the comparison is signed and does
  // not overflow.
  const std::vector<SortedAddCase> cases = {
      {rtl::dupIgnore, {5, 3, 5}, {0, 0, 1}, {3, 5}},
      {rtl::dupAccept, {5, 3, 5, 4}, {0, 0, 1, 1}, {3, 4, 5, 5}},
      {rtl::dupError, {5, 3, 5}, {0, 0, -1}, {3, 5}},
      {rtl::dupIgnore, {INT_MAX, INT_MIN, -1, 0}, {0, 0, 1, 2}, {INT_MIN, -1, 0, INT_MAX}},
  };
  for (const auto &c : cases) {
    common::TIntList l;
    l.SetDuplicates(c.rule);
    l.SetSorted(true);
    for (std::size_t i = 0; i < c.adds.size(); ++i) {
      if (c.indexes[i] < 0)
        EXPECT_EQ(ErrorOf([&] { l.Add(c.adds[i]); }), "list does not allow duplicates");
      else
        EXPECT_EQ(l.Add(c.adds[i]), c.indexes[i]);
    }
    EXPECT_EQ(Items(l), c.result);
  }
}

TEST(IntList, SwitchingSortedOnSortsSignedValuesAndSearchesBinary) {
  common::TIntList l;
  const std::vector<std::int32_t> input = {7, INT_MAX, -3, INT_MIN, 7, 0, 12, -3, 100, 1, 2, 3};
  for (auto v : input)
    l.Add(v);
  // Still unsorted, so this is the place in the order of adding.
  EXPECT_EQ(l.IndexOf(100), 8);
  l.SetSorted(true);
  EXPECT_EQ(Items(l),
            (std::vector<std::int32_t>{INT_MIN, -3, -3, 0, 1, 2, 3, 7, 7, 12, 100, INT_MAX}));
  int at = -1;
  EXPECT_TRUE(l.Find(7, at));
  // Of two equal values the first is reported. For a missing value the index is where it would be
  // inserted: 8 belongs before 12, at 9.
  EXPECT_EQ(at, 7);
  EXPECT_FALSE(l.Find(8, at));
  EXPECT_EQ(at, 9);
  EXPECT_EQ(l.IndexOf(-3), 1);
  EXPECT_EQ(l.IndexOf(5), -1);

  // A caller's order applies only to an unsorted list.
  l.CustomSort([](std::int32_t a, std::int32_t b) { return b < a ? -1 : b > a; });
  // The comparison sorts downwards, so INT_MIN still in front shows that the call had no effect on
  // the sorted list.
  EXPECT_EQ(l[0], INT_MIN);
  l.SetSorted(false);
  l.CustomSort([](std::int32_t a, std::int32_t b) { return b < a ? -1 : b > a; });
  EXPECT_EQ(l[0], INT_MAX);
  EXPECT_EQ(l[11], INT_MIN);
}

TEST(IntList, BoundsErrorsNameTheValueAndChangeNothing) {
  common::TIntList l;
  for (int v : {1, 2, 3})
    l.Add(v);
  EXPECT_EQ(ErrorOf([&] { l.GetItem(3); }), "List index out of bounds (3)");
  EXPECT_EQ(ErrorOf([&] { l.SetItem(-1, 0); }), "List index out of bounds (-1)");
  EXPECT_EQ(ErrorOf([&] { l.Delete(3); }), "List index out of bounds (3)");
  EXPECT_EQ(ErrorOf([&] { l.Insert(4, 0); }), "List index out of bounds (4)");
  // Three items are held, so a capacity of 2 would cut one off and is refused.
  EXPECT_EQ(ErrorOf([&] { l.SetCapacity(2); }), "List capacity out of bounds (2)");
  EXPECT_EQ(ErrorOf([&] { l.SetCapacity(common::TIntList::MaxListSize + 1); }),
            "List capacity out of bounds (134217728)");
  EXPECT_EQ(ErrorOf([&] { l.SetCount(-1); }), "List count out of bounds (-1)");
  EXPECT_EQ(Items(l), (std::vector<std::int32_t>{1, 2, 3}));

  l.SetCount(5);
  // Raising the count fills the new places with zeros.
  EXPECT_EQ(Items(l), (std::vector<std::int32_t>{1, 2, 3, 0, 0}));
  l.Insert(0, 9);
  // The separator follows each number, the last one included.
  EXPECT_EQ(common::JoinInts(l, ","), "9,1,2,3,0,0,");
  l.Clear();
  EXPECT_EQ(l.Count(), 0);
  EXPECT_EQ(l.Capacity(), 0);
}

TEST(IntList, GrowthSteps) {
  common::TIntList l;
  std::vector<int> capacities;
  for (int i = 0; i < 200; ++i) {
    l.Add(i);
    if (capacities.empty() || capacities.back() != l.Capacity())
      capacities.push_back(l.Capacity());
  }
  // Capacity grows by 4 up to 12, then by 16 while it is at most 64, then by a quarter rounded
  // down: 76 + 19 = 95, and 95 + 23 = 118.
  EXPECT_EQ(capacities, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95, 118, 147, 183, 228}));
}

TEST(IntList, OnlyRemovalsAndChangesNotify) {
  common::TIntList l;
  int calls = 0;
  l.SetOnChange([&](common::TIntList *sender) {
    EXPECT_EQ(sender, &l);
    ++calls;
  });
  l.Add(1);
  l.Add(2);
  l.Insert(0, 3);
  EXPECT_EQ(calls, 0);
  l.Delete(0);
  EXPECT_EQ(calls, 1);
  l.SetItem(0, 5);
  // Replacing one item notifies twice, which takes the count from 1 to 3. Clearing the two items
  // left adds two more.
  EXPECT_EQ(calls, 3);
  l.Clear();
  EXPECT_EQ(calls, 5);
}

TEST(IntList, CopyAndAddList) {
  common::TIntList a;
  for (int v : {4, 1, 4})
    a.Add(v);
  auto copy = common::CopyIntList(a);
  // The source is unsorted, and the copy keeps its order and its repeated 4.
  EXPECT_FALSE(copy->Sorted());
  EXPECT_EQ(Items(*copy), Items(a));

  common::TIntList sorted;
  sorted.SetSorted(true);
  sorted.AddList(a);
  // No duplicates rule was set here, so the default applies and drops the second 4.
  EXPECT_EQ(Items(sorted), (std::vector<std::int32_t>{1, 4}));
  EXPECT_EQ(common::JoinInts(sorted, ","), "1,4,");
  EXPECT_EQ(common::JoinInts(common::TIntList(), ","), "");
}

} // namespace
