// Grouped lists: the list table, read back by python3-dbf and put in the
// order of its index, holds the grand total, each group's subtotal before
// its detail rows (indented by level), row numbers within each group and
// subtotals that roll up through both grouping levels.
#include "analysis/lists/list_group.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "analysis/analysis_install.h"
#include "analysis/lists/list_calc.h"
#include "analysis/sheets/rpf_factory.h"
#include "calc/task/task_calc.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/task.h"
#include "tests/analysis/grouped_list_sheet.h"
#include "tests/analysis/list_test_task.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/held_table.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace {

// BBQ USERID BTYPE OPTION SHTAG ISHJ ADDTION ADDTIONTAG CODETAG COLORINDEX,
// then A2 .. D2.
constexpr std::size_t kGroupedOption = 3, kGroupedAddtion = 6, kGroupedAddtionTag = 7,
                      kGroupedColour = 9, kGroupedSerial = 10, kGroupedGroup = 11,
                      kGroupedRowNo = 12, kGroupedIncome = 13;

class ListGroupTest : public ::testing::Test {
protected:
  void SetUp() override {
    analysis::InstallAnalysis();
    samples::builder::BuiltTask built = listtest::ListTask();
    built.codeGroups = {
        {"区域", {1, 1}, {{"E", "东区"}, {"E0", "一"}, {"E1", "二"}, {"E2", "三"}, {"F", "西区"}}}};
    folder = samples::builder::BuildTask(dir.path(), built);
    host = std::make_unique<testsupport::CalcTaskHost>(folder, nullptr);
    host->task->Context().CurrentBbq = listtest::kListPeriod;
    host->task->RegInfo.UserId = "R";
    peer = listtest::ListPeerUnits(host->Table("FIX"));
    ASSERT_EQ(peer.size(), 8u);
    listtest::GroupedListSheet sheet(*host->task, host->calc.get());
    sheet.Fill();
    report = sheet.TakeReport();
    report->AnalyseObj = std::make_unique<taskmodel::TListQuery>(report.get(), host->task.get());
  }
  void TearDown() override {
    if (report)
      host->calc->ForgetReport(*report);
    report.reset();
    host.reset();
    taskmodel::RegisterAnalysisFilterFactory(nullptr);
    taskmodel::RegisterAnalysisTableKeys(nullptr);
  }
  taskmodel::TListQuery &Query() {
    return dynamic_cast<taskmodel::TListQuery &>(*report->AnalyseObj);
  }
  taskmodel::TGroupDefCell &Group() {
    return dynamic_cast<taskmodel::TGroupDefCell &>(
        *report->CellAt(1, 1)->MainCell()->DataCell()->LinkedObject);
  }
  void Run() {
    taskmodel::TReportTable &table = host->calc->Tables().OpenListTable(*report, true);
    analysis::CalcListAnalysis(*host->calc, *report, table);
  }
  // The records as python3-dbf reads them, in the order of the table's
  // index (reversed when the list is descending); rows of equal keys in
  // the order the serial numbers took them.
  std::vector<std::vector<std::string>> IndexOrder() {
    taskmodel::TReportTable *table = host->calc->Tables().TableOf(*report);
    if (!table)
      return {};
    auto records = testsupport::DbfPeerRecords("dbf", fs::ToNative(table->Table().FileName()));
    const int tie = Query().Descending ? -1 : 1;
    auto key = [tie](const std::vector<std::string> &r) {
      const int serial = r[kGroupedSerial].empty() ? 0 : std::stoi(r[kGroupedSerial]);
      return std::make_tuple(r[kGroupedAddtion], r[kGroupedAddtionTag],
                             std::stod(r[kGroupedIncome]), tie * serial);
    };
    for (const auto &record : records)
      if (record.size() <= kGroupedIncome)
        return {};
    std::sort(records.begin(), records.end(),
              [&key](const auto &a, const auto &b) { return key(a) < key(b); });
    if (Query().Descending)
      std::reverse(records.begin(), records.end());
    return records;
  }

  testsupport::TempDir dir;
  std::filesystem::path folder;
  std::unique_ptr<testsupport::CalcTaskHost> host;
  std::unique_ptr<calc::TCalcReport> report;
  std::vector<listtest::ListPeerUnit> peer;
};

TEST_F(ListGroupTest, SegmentsListEachGroupAfterItsSubtotalInEitherOrder) {
  struct Case {
    bool descending;
    bool top;
    int n;
  };
  const Case cases[] = {{false, false, 0}, {true, false, 0}, {false, true, 1}, {true, true, 2}};
  // Bands between the incomes, and bands ending on incomes that two units
  // share (10.50 and 30.00 lie in the band they close).
  struct Bands {
    const char *fields;
    std::vector<std::pair<std::string, std::pair<double, double>>> groups;
  };
  const Bands bandings[] = {
      {"(-~,0] (0,20] (20,50]",
       {{"负数", {-1e300, 0}}, {"小额", {0, 20}}, {"中额", {20, 50}}, {"其他", {50, 1e300}}}},
      {"(-~,0] (0,10.5] (10.5,30]",
       {{"负数", {-1e300, 0}}, {"小额", {0, 10.5}}, {"中额", {10.5, 30}}, {"其他", {30, 1e300}}}}};
  Group().Grouptype = taskmodel::gt_numfields;
  Group().SelectExp.zzexp = "FIX->B2";
  Group().FieldsDisp = "[负数][小额][中额]";
  Query().SortZbs = "FIX->B2";
  std::map<std::string, double> incomeOf;
  for (const listtest::ListPeerUnit &unit : peer)
    incomeOf["@@" + unit.name] = unit.income;

  for (const Bands &bands : bandings)
    for (const Case &c : cases) {
      Group().Fields = bands.fields;
      const auto &groups = bands.groups;
      Query().Descending = c.descending;
      Query().ReturnTop = c.top;
      Query().ReturnRecords = c.n;
      Run();
      // What the test expects: per group its subtotal, then its incomes in
      // the list's order, at most n of them in top mode.
      std::vector<std::tuple<std::string, double, std::string>> expected; // group, income, row no
      double all = 0;
      for (const auto &[caption, bounds] : groups) {
        std::vector<double> incomes;
        for (const listtest::ListPeerUnit &unit : peer)
          if (unit.income > bounds.first && unit.income <= bounds.second)
            incomes.push_back(unit.income);
        std::sort(incomes.begin(), incomes.end());
        if (c.descending)
          std::reverse(incomes.begin(), incomes.end());
        if (c.top && incomes.size() > static_cast<std::size_t>(c.n))
          incomes.resize(static_cast<std::size_t>(c.n));
        double sum = 0;
        for (double income : incomes)
          sum += income;
        all += sum;
        expected.emplace_back("@" + caption, sum, "");
        for (std::size_t i = 0; i < incomes.size(); ++i)
          expected.emplace_back("@@", incomes[i], std::to_string(i + 1));
      }
      expected.insert(expected.begin(), {"合计", all, ""});

      const auto records = IndexOrder();
      ASSERT_EQ(records.size(), expected.size()) << bands.fields << c.descending << c.top;
      int serial = 0;
      for (std::size_t i = 0; i < records.size(); ++i) {
        const auto &record = records[i];
        const auto &[group, income, rowNo] = expected[i];
        const bool detail = group == "@@";
        EXPECT_EQ(record[kGroupedOption], detail ? "2" : "1") << i;
        EXPECT_EQ(record[kGroupedGroup].substr(0, group.size()), group) << i;
        EXPECT_NEAR(std::stod(record[kGroupedIncome]), income, 1e-9) << i << " " << c.descending;
        EXPECT_EQ(record[kGroupedRowNo], rowNo) << i;
        if (detail) {
          // Each row names its own unit and is numbered in list order.
          EXPECT_DOUBLE_EQ(incomeOf.at(record[kGroupedGroup]), income) << record[kGroupedGroup];
          EXPECT_EQ(record[kGroupedSerial], std::to_string(++serial));
        } else {
          EXPECT_EQ(record[kGroupedColour], i == 0 ? "0" : "1");
          EXPECT_EQ(record[kGroupedSerial], "");
        }
      }
    }
}

// Another program holding a lock in the list's table: the run cannot hold
// the table whole and writes record by record, and the rows come out as
// they do alone, the numbers read through the other program's handle.
TEST_F(ListGroupTest, RowsAreNumberedAsAloneWhileAnotherProgramLocksTheList) {
  Group().Grouptype = taskmodel::gt_numfields;
  Group().SelectExp.zzexp = "FIX->B2";
  Group().Fields = "(-~,0] (0,20] (20,50]";
  Group().FieldsDisp = "[负数][小额][中额]";
  Query().SortZbs = "FIX->B2";
  Run();
  const auto alone = IndexOrder();
  std::size_t numbered = 0;
  for (const auto &record : alone)
    numbered += record[kGroupedSerial].empty() ? 0 : 1;
  ASSERT_GT(numbered, 0u);

  taskmodel::TReportTable &table = host->calc->Tables().OpenListTable(*report, true);
  testsupport::THeldTable other(
      fs::ToNative(table.Table().FileName()),
      [numbered](xbase::Data4 *d) {
        std::size_t seen = 0;
        for (long r = 1; r <= xbase::d4recCount(d); ++r)
          if (xbase::d4go(d, r) == 0 && rtl::Trim(xbase::f4str(xbase::d4field(d, "A2"))) != "")
            ++seen;
        return seen == numbered;
      },
      testsupport::THeldTable::LockRecord(100000));
  ASSERT_TRUE(other.Holding());
  analysis::CalcListAnalysis(*host->calc, *report, table);
  EXPECT_TRUE(other.Finish());
  EXPECT_EQ(IndexOrder(), alone);
}

TEST_F(ListGroupTest, CodeGroupsAndSegmentsRollUpThroughBothLevels) {
  // Codes below the listed level fall into their ancestor; codes the group
  // does not know form their own groups; an empty group still shows.
  Group().Grouptype = taskmodel::gt_codegroup;
  Group().CodeGroup = "区域";
  Group().SelectExp.zzexp = "ID()";
  Group().Selectfileds = 1;
  auto next = std::make_unique<taskmodel::TGroupDefCell>();
  next->Grouptype = taskmodel::gt_numfields;
  next->CodeGroup = "分段";
  next->SelectExp.zzexp = "FIX->B2";
  next->Fields = "(-~,20](20,~)";
  next->FieldsDisp = "[低][高]";
  Group().next = std::move(next);
  Query().IgnoreGroupNullRow = false;
  Query().OnlyxjRow = true;
  Run();

  std::vector<std::tuple<std::string, double, std::string>> expected = {
      {"合计", 208.5, "0"},      {"@低", 28.25, "0"},     {"@高", 180.25, "0"},
      {"@东区小计", 90.75, "1"}, {"@@低", 10.5, "2"},     {"@@高", 80.25, "2"},
      {"@西区小计", 0, "1"},     {"@E3小计", 10.5, "1"},  {"@@低", 10.5, "2"},
      {"@@高", 0, "2"},          {"@E4小计", 70, "1"},    {"@@低", 0, "2"},
      {"@@高", 70, "2"},         {"@E5小计", 30, "1"},    {"@@低", 0, "2"},
      {"@@高", 30, "2"},         {"@E6小计", -4.75, "1"}, {"@@低", -4.75, "2"},
      {"@@高", 0, "2"},          {"@E7小计", 12, "1"},    {"@@低", 12, "2"},
      {"@@高", 0, "2"}};
  const auto records = IndexOrder();
  ASSERT_EQ(records.size(), expected.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto &[group, income, colour] = expected[i];
    EXPECT_EQ(records[i][kGroupedGroup], group) << i;
    EXPECT_NEAR(std::stod(records[i][kGroupedIncome]), income, 1e-9) << group;
    EXPECT_EQ(records[i][kGroupedColour], colour) << group;
    EXPECT_EQ(records[i][kGroupedOption], "1") << group; // only subtotals are listed
  }
}

TEST_F(ListGroupTest, BadGroupingStopsTheRunBeforeAnyRow) {
  struct Case {
    std::uint8_t type;
    const char *code, *exp, *fields, *display, *next;
    std::string message;
  };
  const Case cases[] = {
      {taskmodel::gt_normal, "", "ID( +", "", "", nullptr, analysis::BadMainGroupText},
      {taskmodel::gt_normal, "", "ID()", "", "", "FIX->B2 +* 1", analysis::BadSubGroupText},
      {taskmodel::gt_numfields, "", "FIX->B2", "(0,1](1,2]", "[一]", nullptr,
       analysis::SegmentCountText},
      {taskmodel::gt_numfields, "", "FIX->B2", "(0,1](1,x]", "[一][二]", nullptr,
       std::string("x") + analysis::NotNumericBoundText},
      {taskmodel::gt_codegroup, "无此代码", "ID()", "", "", nullptr, ""},
  };
  for (const Case &c : cases) {
    Group().Reset();
    Group().Grouptype = c.type;
    Group().CodeGroup = c.code;
    Group().SelectExp.zzexp = c.exp;
    Group().Fields = c.fields;
    Group().FieldsDisp = c.display;
    if (c.next) {
      Group().next = std::make_unique<taskmodel::TGroupDefCell>();
      Group().next->Grouptype = taskmodel::gt_normal;
      Group().next->SelectExp.zzexp = c.next;
    }
    try {
      Run();
      ADD_FAILURE() << c.exp;
    } catch (const rtl::Exception &e) {
      if (!c.message.empty())
        EXPECT_EQ(e.Message, c.message);
      else
        EXPECT_NE(e.Message.find("无此代码"), std::string::npos) << e.Message;
    }
    EXPECT_TRUE(IndexOrder().empty()) << c.exp;
  }
}

TEST_F(ListGroupTest, FreeExpressionGroupsRollUpIntoTheGrandTotal) {
  // Each unit's name is a secondary group, captioned by the display
  // expression; groups found during the run roll up into the grand total's
  // breakdown like those known beforehand.
  Group().Grouptype = taskmodel::gt_codegroup;
  Group().CodeGroup = "区域";
  Group().SelectExp.zzexp = "ID()";
  auto next = std::make_unique<taskmodel::TGroupDefCell>();
  next->Grouptype = taskmodel::gt_normal;
  next->SelectExp.zzexp = "UL->B2";
  next->FieldsDisp = "\"组\"";
  Group().next = std::move(next);
  Run();
  const auto records = IndexOrder();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records[0][kGroupedGroup], "合计");
  double total = 0;
  int groups = 0, details = 0;
  for (const auto &record : records) {
    if (record[kGroupedOption] == "2") {
      ++details;
      EXPECT_EQ(record[kGroupedRowNo], "1"); // one unit per innermost group
    } else if (record[kGroupedAddtion].starts_with("000000001") &&
               record[kGroupedGroup] != "合计") {
      EXPECT_EQ(record[kGroupedGroup], "@组");
      total += std::stod(record[kGroupedIncome]);
      ++groups;
    }
  }
  EXPECT_EQ(details, 8);
  EXPECT_EQ(groups, 8);
  EXPECT_NEAR(total, 208.5, 1e-9);
}

} // namespace
