// The statistics of list columns over tables of values, percentage
// columns of either written form, and the top-N sort with its ties.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/lists/list_sort.h"
#include "analysis/lists/list_values.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"

namespace {

TEST(ListValuesTest, EachMethodOverATableOfValues) {
  struct Case {
    std::uint8_t method;
    std::vector<double> values;
    long double expected;
  };
  const Case cases[] = {
      {analysis::lmSum, {1, 2, 3.5}, 6.5},
      {analysis::lmCount, {0, 0, 7}, 3}, // zero counts
      {analysis::lmAverage, {1, 2, 6}, 3},
      {analysis::lmMax, {-5, -3}, -3},
      {analysis::lmMin, {2, 2, 7}, 2},
      {analysis::lmMeanDeviation, {1, 2, 3, 6}, 1.5},
      {analysis::lmVariance, {1, 2, 3, 4}, 1.25},
      {analysis::lmStdDeviation, {1, 2, 3, 4}, std::sqrt(1.25L)},
      {11, {4, 9, 2}, 2}, // an unknown code keeps the last value
  };
  for (const Case &c : cases) {
    analysis::TValueBuffer buffer;
    buffer.AddIndicatorSlot(c.method);
    buffer.AddEmptySlot();
    analysis::TQueryValues totals(buffer);
    for (double v : c.values) {
      buffer.SetSlotValue(0, v);
      buffer.SetSlotValue(1, 1);
      totals.AddFromBuffer();
    }
    EXPECT_NEAR(static_cast<double>(totals.ValueAt(0)), static_cast<double>(c.expected), 1e-12)
        << analysis::ListMethodName(c.method);
    EXPECT_EQ(totals.ValueAt(1), static_cast<long double>(c.values.size()));
    totals.ResetAll();
    EXPECT_EQ(totals.ValueAt(0), 0) << "reset " << int(c.method);
  }
  // Nothing added: every method gives 0.
  for (std::uint8_t code = 0; code <= analysis::lmPercent; ++code)
    EXPECT_EQ(analysis::MakeListValue(code)->GetValue(), 0) << int(code);
}

TEST(ListValuesTest, PercentagesSumTheirPartsAndRefuseOtherForms) {
  analysis::TValueBuffer buffer;
  buffer.AddIndicatorSlot(analysis::lmPercent);
  analysis::TQueryValues totals(buffer);
  buffer.SetSlotParts(0, 1, 4);
  totals.AddFromBuffer();
  buffer.SetSlotParts(0, 2, 4);
  totals.AddFromBuffer();
  EXPECT_DOUBLE_EQ(static_cast<double>(totals.ValueAt(0)), 37.5);
  auto zero = analysis::MakeListValue(analysis::lmPercent);
  zero->AddValue(5, 0);
  EXPECT_EQ(zero->GetValue(), 0);
  EXPECT_THROW(zero->AddValue(5), rtl::Exception);

  // Both written forms give the same row value: the factor 100 once, and
  // each part whole.
  EXPECT_EQ(analysis::PercentRowFormula("B2-B3/B4+B5"), "100*(B2-B3)/(B4+B5)");
  EXPECT_EQ(analysis::PercentRowFormula("B2 / B4 * 100"), "100*(B2)/(B4)");
  try {
    analysis::PercentRowFormula("B2*B4");
    FAIL() << "no split";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "百分比指标:B2*B4不正确!");
  }
  EXPECT_EQ(analysis::ListMethodOfName("标准差"), analysis::lmStdDeviation);
  EXPECT_EQ(analysis::ListMethodOfName("中位数"), analysis::lmSum);
}

analysis::TKeys NumberKey(double n) {
  return {analysis::MakeSortKey(rtl::FloatToStr(n), true, 12)};
}

std::vector<double> SortedTop(const std::vector<double> &keys, int top, bool ascending) {
  analysis::TListObjCalcItems items;
  items.TopCount = top;
  items.Ascending = ascending;
  long recNo = 0;
  for (double k : keys)
    items.Insert(NumberKey(k), ++recNo);
  items.Trim();
  std::vector<double> out;
  for (const auto &item : items.Items)
    out.push_back(item.Keys[0].Number);
  return out;
}

TEST(ListSortTest, TopNKeepsTiesAndAtLeastOneRow) {
  struct Case {
    std::vector<double> keys;
    int top;
    bool ascending;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {{3, 1, 4, 3, 2}, 3, true, {1, 2, 3, 3}},
      {{2, 4, 1, 3, 2}, 3, false, {2, 2, 3, 4}},
      {{5, 1, 3}, 10, true, {1, 3, 5}},
      {{5, 1, 3}, 0, true, {1}},   // a stored count below 1
      {{5, 1, 3}, -4, false, {5}}, // ... keeps one row either way
      {{7, 7, 7}, 1, false, {7, 7, 7}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(SortedTop(c.keys, c.top, c.ascending), c.expected) << c.top;
}

TEST(ListSortTest, EqualKeysKeepTheirArrivalOrderReversedAndTextsPad) {
  analysis::TListObjCalcItems items;
  items.TopCount = 100;
  for (long recNo : {1L, 2L, 3L})
    items.Insert(NumberKey(5), recNo);
  items.Insert({analysis::MakeSortKey("", true, 8)}, 4); // empty counts as 0
  ASSERT_EQ(items.Items.size(), 4u);
  EXPECT_EQ(items.Items[0].RecNo, 4);
  // An equal key goes before the one it meets.
  EXPECT_EQ(items.Items[1].RecNo, 3);
  EXPECT_EQ(items.Items[3].RecNo, 1);

  const analysis::TKey text = analysis::MakeSortKey(" 企业甲 ", false, 4);
  EXPECT_EQ(text.Text, "企业");
  EXPECT_EQ(analysis::MakeSortKey("ab", false, 4).Text, "ab  ");
  EXPECT_LT(analysis::CompareKeys({analysis::MakeSortKey("ab", false, 4)},
                                  {analysis::MakeSortKey("b", false, 4)}),
            0);
  EXPECT_NE(analysis::CompareKeys({analysis::MakeSortKey("ab", false, 4)},
                                  {analysis::MakeSortKey("AB", false, 4)}),
            0);
}

// Settling added items must give the order inserting them one by one
// gives, ties included, whichever equal item each bisection meets: few
// distinct keys (long runs of ties, two keys deep), after items already
// inserted and with items added again after settling.
TEST(ListSortTest, SettledItemsLieWhereInsertingEachPutsThem) {
  std::uint32_t seed = 12345;
  const auto next = [&seed](std::uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % below;
  };
  for (const std::uint32_t distinct : {1u, 3u, 17u, 400u})
    for (const std::size_t firstInserted : {std::size_t{0}, std::size_t{5}}) {
      analysis::TListObjCalcItems inserted, added;
      for (long recNo = 0; recNo < 3000; ++recNo) {
        const analysis::TKeys keys = {
            analysis::MakeSortKey(std::to_string(next(distinct)), true, 8),
            analysis::MakeSortKey(next(2) ? "b" : "a", false, 2)};
        inserted.Insert(keys, recNo);
        if (static_cast<std::size_t>(recNo) < firstInserted)
          added.Insert(keys, recNo);
        else
          added.Add(keys, recNo);
        if (recNo == 1500)
          added.Settle();
      }
      added.Settle();
      std::vector<long> want, got;
      for (const auto &item : inserted.Items)
        want.push_back(item.RecNo);
      for (const auto &item : added.Items)
        got.push_back(item.RecNo);
      EXPECT_EQ(got, want) << distinct << " distinct keys";
    }
}

// A list kept to its top while adding must list what adding every item,
// settling and trimming lists, in the same order: ties at the cut, long
// runs of equal keys, keys rising (each item ahead of all before it) and
// falling, both directions.
TEST(ListSortTest, AListKeptToItsTopListsWhatTrimmingEveryItemLists) {
  std::uint32_t seed = 777;
  const auto next = [&seed](std::uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % below;
  };
  struct Case {
    const char *what;
    std::uint32_t distinct; // 0: rising keys, 1 with falling: falling keys
    bool falling;
    int top;
    bool bounded; // few ties: the rows kept stay near the count
  };
  const Case cases[] = {
      {"ties everywhere", 3, false, 5, false},  {"few keys", 17, false, 100, false},
      {"many keys", 400, false, 100, true},     {"one key", 1, false, 2, false},
      {"a count below 1", 17, false, 0, false}, {"more than there are", 400, false, 5000, false},
      {"rising", 0, false, 10, true},           {"falling", 0, true, 10, true},
  };
  for (const Case &c : cases)
    for (const bool ascending : {true, false}) {
      analysis::TListObjCalcItems all;
      all.TopCount = c.top;
      all.Ascending = ascending;
      analysis::TTopListItems top(c.top, ascending);
      std::vector<long> bySlot;
      for (long recNo = 0; recNo < 3000; ++recNo) {
        const long number =
            c.distinct ? static_cast<long>(next(c.distinct)) : (c.falling ? -recNo : recNo);
        const analysis::TKeys keys = {analysis::MakeSortKey(std::to_string(number), true, 8),
                                      analysis::MakeSortKey(next(2) ? "b" : "a", false, 2)};
        all.Add(keys, recNo);
        if (const std::optional<std::size_t> slot = top.Add(keys)) {
          bySlot.resize(std::max(bySlot.size(), *slot + 1));
          bySlot[*slot] = recNo;
        }
      }
      all.Trim();
      std::vector<long> want, got;
      for (const auto &item : all.Items)
        want.push_back(item.RecNo);
      for (const auto &item : top.Trim())
        got.push_back(bySlot.at(static_cast<std::size_t>(item.RecNo)));
      EXPECT_EQ(got, want) << c.what << (ascending ? " ascending" : " descending");
      // Rows were kept for about twice the count at most, ties aside.
      if (c.bounded) {
        EXPECT_LE(top.Slots(), 2 * static_cast<std::size_t>(c.top) + 8) << c.what;
      }
    }
}

} // namespace
