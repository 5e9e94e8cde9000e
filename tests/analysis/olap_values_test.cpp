// The values the dimensions take over a small task: two firms under one
// office in three months, an income, a size code group (3 codes) and a
// kind code group (4 codes).
#include "analysis/olap/olap_values.h"

#include <gtest/gtest.h>

#include "analysis/analysis_install.h"
#include "analysis/filters/filter_option.h"
#include "analysis/olap/olap_definition.h"
#include "analysis/olap/olap_trees.h"
#include "platform/rtl/exception.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/temp_dir.h"

namespace {

using analysis::TOLAP;
using analysis::TOlapAnalyseObj;
using analysis::TTreeNode;

// Unit names alike in their first 52 bytes.
const std::string kLongName = [] {
  // 26 two-byte characters fill the 52 bytes, so the endings "一" and "二" of the firms' names come
  // after them.
  std::string name;
  for (int i = 0; i < 26; ++i)
    name += "长";
  return name;
}();

// The rows of "UL" are addressed in order as B2 to B5 by the tests, so a row added in between
// would shift the later addresses. Income is B3, size B4 and kind B5.
samples::builder::BuiltTask ValuesTask() {
  samples::builder::BuiltTask task;
  task.name = "DIMS";
  samples::builder::BuiltReport units{"UL", "单位", taskmodel::rkFixed, {}, {}};
  units.rows = {{"名称", taskmodel::dtChar, 80, 0},
                {"收入", taskmodel::dtNumeric, 14, 2},
                {"规模", taskmodel::dtChar, 1, 0, {}, "GM"},
                {"类型", taskmodel::dtChar, 1, 0, {}, "LX"}};
  task.reports = {units};
  task.codeGroups = {{"GM", {1}, {{"1", "大"}, {"2", "中"}, {"3", "小"}}},
                     {"LX", {1}, {{"a", "甲"}, {"b", "乙"}, {"c", "丙"}, {"d", "丁"}}}};
  // F2 is listed before F1, while the tests expect F1 first when units are collected by code.
  task.units = {{"R", "总局", "", "9"},
                {"F2", kLongName + "二", "R", "0"},
                {"F1", kLongName + "一", "R", "0"}};
  task.periods = {"202401--", "202402--", "202403--"};
  task.values = [](const samples::builder::BuiltReport &, const samples::builder::BuiltUnit &unit,
                   const std::string &bbq) -> std::vector<std::string> {
    // F1 earns 50 a month, F2 150 (out of the intervals in March).
    const std::string income = unit.code == "F1" ? "50.00" : bbq == "202403--" ? "-5.00" : "150.00";
    // The records use sizes "1" and "3" and kind "a"; the other codes occur in the code groups
    // alone, which the full span test relies on.
    return {unit.name, income, unit.code == "F1" ? "1" : "3", "a"};
  };
  return task;
}

class OlapValuesTest : public ::testing::Test {
protected:
  // The host comes before the analysis object, which is built on the host's task. Each test starts
  // with all three months selected.
  void SetUp() override {
    analysis::InstallAnalysis();
    host = std::make_unique<testsupport::CalcTaskHost>(
        samples::builder::BuildTask(dir.path(), ValuesTask()), nullptr);
    host->task->Context().CurrentBbq = "202403--";
    olap = std::make_unique<TOlapAnalyseObj>(*host->task);
    Option().BBQOption.SelectOption = analysis::bsAllBBQ;
  }
  // The analysis object was built on the host's task, so it goes first.
  void TearDown() override {
    olap.reset();
    host.reset();
  }
  // The cast to a reference throws if the option is of another type, which fails the test at once.
  analysis::TFilterOption &Option() {
    return dynamic_cast<analysis::TFilterOption &>(*olap->FilterOption());
  }
  // Each node as "key:display" with its children in brackets.
  static std::string Shape(const TTreeNode &node) {
    std::string text;
    for (int i = 0; i < node.ChildCount(); ++i) {
      const TTreeNode &child = *node.Child(i);
      // Siblings are parted by a blank, and the text holds keys alone: a unit with two months
      // reads "F1[202401-- 202402--]".
      text += (i ? " " : "") + child.Key();
      if (child.HasChildren())
        text += "[" + Shape(child) + "]";
    }
    return text;
  }
  // The order of the dimensions is the order of nesting, the first one outermost. The tree is gone
  // on return, but the values collected stay readable through each dimension's ValueAt.
  std::string Collect(std::initializer_list<TOLAP *> dims) {
    TTreeNode tree;
    analysis::TOlapTreeCollector collector(*host->calc, *olap, tree);
    for (TOLAP *dim : dims)
      collector.AddDimension(*dim);
    collector.Collect();
    return Shape(tree);
  }

  // Members are destroyed in reverse order, so the directory holding the built task outlasts the
  // host and the analysis object.
  testsupport::TempDir dir;
  std::unique_ptr<testsupport::CalcTaskHost> host;
  std::unique_ptr<TOlapAnalyseObj> olap;
};

TEST_F(OlapValuesTest, TheTreeHoldsTheCombinationsWithPeriodChanges) {
  TOLAP &units = olap->AddSpecialDimension(0);
  TOLAP &periods = olap->AddSpecialDimension(1);
  EXPECT_EQ(Collect({&units, &periods}),
            "F1[202401-- 202402-- 202403--] F2[202401-- 202402-- 202403--]");
  // A unit's value is its code, its display the name, and its filter a condition that picks out
  // that unit.
  EXPECT_EQ(units.ValueAt(0)->Display, kLongName + "一");
  EXPECT_EQ(units.ValueAt(0)->Filter, "USERID()=\"F1\"");
  EXPECT_EQ(periods.ValueAt(0)->Display, "2024年01月");

  Option().BBQOption.SelectOption = analysis::bsFixBBQ;
  Option().BBQOption.FixedPeriods = {"202401--", "202402--"};
  periods.needIncrement = periods.needIncrerate = true;
  // In a tree the two change entries stand once per unit, after its last month.
  EXPECT_EQ(Collect({&units, &periods}),
            "F1[202401-- 202402-- 增减额 增减%] F2[202401-- 202402-- 增减额 增减%]");
}

TEST_F(OlapValuesTest, IntervalsLeaveOutRecordsOutsideThemAndSubtotalsJoinTheirChildren) {
  TOLAP &income = olap->AddDimension("UL->B3", "收入");
  // F1's 50 falls into the first interval and F2's 150 into the second. F2's -5 in March fits
  // neither, so "100,200" has no 202403--.
  income.Fields = "(0,100](100,200]";
  income.Needxj = true;
  TOLAP &periods = olap->AddSpecialDimension(3);
  EXPECT_EQ(Collect({&income, &periods}),
            "0,100[xj 202401-- 202402-- 202403--] 100,200[xj 202401-- 202402--]");
  // Subtotals go first (the last made first of all), each joining its
  // own children.
  EXPECT_EQ(income.ValueAt(0)->Display, "小计");
  // The subtotal of "100,200" was made last and so stands at 0, joining two months; that of
  // "0,100" follows with three.
  EXPECT_EQ(income.ValueAt(0)->Filter, "((BBQ(0)=\"202401--\")|(BBQ(0)=\"202402--\"))");
  EXPECT_EQ(income.ValueAt(1)->Filter,
            "((BBQ(0)=\"202401--\")|(BBQ(0)=\"202402--\")|(BBQ(0)=\"202403--\"))");
}

TEST_F(OlapValuesTest, FullSpanCrossesTheCodeGroupsWithoutRecords) {
  olap->fullspan = true;
  // No record passes this condition, so the 12 leaves must come from the code groups: 3 sizes
  // times 4 kinds.
  Option().FilterExp.zzexp = "1=2";
  TOLAP &size = olap->AddDimension("UL->B4", "规模");
  TOLAP &kind = olap->AddDimension("UL->B5", "类型");
  TTreeNode tree;
  analysis::TOlapTreeCollector collector(*host->calc, *olap, tree);
  collector.AddDimension(size);
  collector.AddDimension(kind);
  collector.Collect();
  EXPECT_EQ(tree.LeafCount(), 12);
  EXPECT_EQ(size.ValueAt(2)->Display, "小");
}

TEST_F(OlapValuesTest, SingleDimensionsCollectTheirOwnValues) {
  // One collector serves several dimensions in turn; each call fills the values of the dimension
  // passed to it, with no tree involved.
  analysis::TOlapDimensionCollector collector(*host->calc, *olap);
  TOLAP &units = olap->AddSpecialDimension(2);
  collector.Collect(units);
  ASSERT_EQ(units.ValueCount(), 2);
  EXPECT_EQ(units.ValueAt(0)->Extra, "0");

  TOLAP &periods = olap->AddSpecialDimension(1);
  periods.needIncrement = true;
  collector.Collect(periods);
  std::vector<std::string> keys;
  for (int i = 0; i < periods.ValueCount(); ++i)
    keys.push_back(periods.ValueAt(i)->Value);
  // Here the change entry follows every month that has one before it, so January has none. In the
  // tree it comes once, at the end.
  EXPECT_EQ(keys,
            (std::vector<std::string>{"202401--", "202402--", "增减额", "202403--", "增减额"}));

  TOLAP &year = olap->AddDimension("t(1)", "年");
  collector.Collect(year);
  // The three months share one year, so equal results collapse into a single value.
  ASSERT_EQ(year.ValueCount(), 1);
  EXPECT_EQ(year.ValueAt(0)->Display, "2024");

  Option().FilterExp.zzexp = "1=2";
  TOLAP &income = olap->AddDimension("UL->B3", "收入");
  collector.Collect(income);
  // With no record left the dimension still gets one placeholder value, shown as "NULL", rather
  // than an empty list.
  ASSERT_EQ(income.ValueCount(), 1);
  EXPECT_EQ(income.ValueAt(0)->Value, ".FALSE.");
  EXPECT_EQ(income.ValueAt(0)->Display, "NULL");
}

TEST_F(OlapValuesTest, BrowsersGiveEachAxisItsDistinctCombinations) {
  TOLAP &names = olap->AddDimension("UL->B2", "名称");
  TOLAP &periods = olap->AddSpecialDimension(1);
  analysis::TOlapValueCalcFactory factory(*host->calc, *olap);
  factory.AddDimension(names);
  factory.AddDimension(periods);
  factory.Collect();
  // Two names times three months.
  EXPECT_EQ(factory.Count(), 6);
  // Names alike for 52 bytes stay apart.
  analysis::TOlapValueBrowser byName = factory.MakeBrowser({0});
  ASSERT_EQ(byName.Count(), 2);
  EXPECT_EQ(factory.MakeBrowser({1}).Count(), 3);
  // Browsers name dimensions by their position in the order of adding. An empty list, or a
  // position past the last one, gives an empty browser.
  EXPECT_EQ(factory.MakeBrowser({}).Count(), 0);
  EXPECT_EQ(factory.MakeBrowser({2}).Count(), 0);

  // The positions also set the order inside each combination: with {1, 0} the period comes first,
  // which is why Next()[0] below is a month.
  analysis::TOlapValueBrowser both = factory.MakeBrowser({1, 0});
  const analysis::TOlapValues first = byName.Next();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0]->Value, kLongName + "二"); // pinyin order: er before yi
  // Keeps the combinations holding the third month, one for each of the two names.
  analysis::TOlapValueBrowser march = both.Filter({periods.ValueAt(2)});
  ASSERT_EQ(march.Count(), 2);
  EXPECT_EQ(march.Next()[0]->Value, "202403--");

  // Set after Collect, yet the next browser takes it into account: three months and a subtotal
  // make four.
  periods.Needxj = true;
  analysis::TOlapValueBrowser withTotal = factory.MakeBrowser({1});
  ASSERT_EQ(withTotal.Count(), 4);
  // Next moves on with each call, so these two checks depend on their order: the subtotal comes
  // first, then January.
  EXPECT_EQ(withTotal.Next()[0]->Display, "小计");
  EXPECT_EQ(withTotal.Next()[0]->Value, "202401--");
}

} // namespace
