// What a list report reads off its cells: the linked indicators and
// grouping basis, the variable-length source of its indicators, and the
// generated name of a new list.
#include "analysis/lists/list_objects.h"

#include <gtest/gtest.h>

#include "analysis/areas/indicator_rules.h"
#include "analysis/sheets/rpf_row_col_change.h"
#include "platform/rtl/exception.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/task.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/temp_dir.h"

namespace {

using samples::builder::BuiltReport;
using samples::builder::BuiltTask;

// Four reports, two fixed (UL, FIX) and two planar (PL, PL2), on which the tests below rely cell
// by cell: FIX->B2 is a numeric cell of a fixed table, while PL->A3, PL->B3 and PL2->A3 lie in
// planar data rows. Renaming or reordering rows here changes what those references mean.
BuiltTask ListObjectsTask() {
  BuiltTask task;
  task.name = "LISTOBJ";
  BuiltReport units{"UL", "单位", taskmodel::rkFixed, {}, {}};
  units.rows = {{"名称", taskmodel::dtChar, 40, 0}};
  // The second string matters too: together with the one of PL2 it takes the numbers 1 and 3 of
  // the generated list names, leaving 2 as the gap that the default name test expects.
  BuiltReport fix{"FIX", "清单列表1", taskmodel::rkFixed, {}, {}};
  fix.rows = {{"收入", taskmodel::dtNumeric, 14, 2}};
  BuiltReport planar{"PL", "明细", taskmodel::rkPlanar, {}, {}};
  planar.rows = {{"品名", taskmodel::dtChar, 20, 0}, {"金额", taskmodel::dtNumeric, 14, 2}};
  BuiltReport other{"PL2", "清单列表3", taskmodel::rkPlanar, {}, {}};
  other.rows = {{"数量", taskmodel::dtNumeric, 14, 2}};
  task.reports = {units, fix, planar, other};
  task.units = {{"A1", "企业A1", "", "0"}};
  task.periods = {"202401--"};
  return task;
}

// GoogleTest makes a new fixture for each test, so the task is built afresh every time and a
// change to its reports cannot reach another test.
class ListObjectsTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder = samples::builder::BuildTask(dir.path(), ListObjectsTask());
    host = std::make_unique<testsupport::CalcTaskHost>(folder, nullptr);
    // PL gets a total row below its data row.
    analysis::TRpfRowColChange change(*host->calc, host->Report("PL"));
    // The data row of PL is row 3, so the inserted row is row 4. The references to PL->B4 in the
    // tests below need it.
    ASSERT_TRUE(change.InsertRows(3, true, 1));
  }

  // Members are destroyed in reverse order, so the host goes before the directory that holds its
  // task folder.
  testsupport::TempDir dir;
  std::filesystem::path folder;
  std::unique_ptr<testsupport::CalcTaskHost> host;
};

TEST_F(ListObjectsTest, ThePlanarSourceIsTheLastIndicatorsTable) {
  struct Case {
    std::vector<std::string> indicators;
    std::string named;
    const char *source; // nullptr: none
  };
  // The last indicator decides, but not alone: PL->A3 in front of FIX->B2 gives no source, and
  // neither does PL->A3 at the end when %利润% precedes it. A name passed in wins even over a last
  // indicator from a fixed table.
  const Case cases[] = {
      {{"PL->A3", "PL->B3"}, "", "PL"},     {{"PL->A3", "PL2->A3"}, "", "PL2"},
      {{"PL->A3", "FIX->B2"}, "", nullptr}, {{"PL->B4"}, "", nullptr}, // a total-row cell
      {{"%利润%", "PL->A3"}, "", nullptr},  {{"FIX->B2"}, "PL", "PL"}, // a named source stands
  };
  for (const Case &c : cases) {
    // Passed in and out: it starts as the named source and receives the name of the table found.
    // When there is none it must keep what it held.
    std::string planarRpf = c.named;
    taskmodel::TReport *source =
        analysis::ResolvePlanarSource(*host->task, host->Report("UL"), c.indicators, planarRpf);
    EXPECT_EQ(source ? source->Name : std::string("-"), c.source ? c.source : "-")
        << c.indicators.back();
    EXPECT_EQ(planarRpf, c.source ? c.source : c.named);
  }
}

// A blank name asks for a generated one, and a name that is given comes back unchanged. The rest
// follows captions and grouping through a hand-built list of three data cells.
TEST_F(ListObjectsTest, NamesIndicatorsAndGroupingOfAListReport) {
  EXPECT_EQ(analysis::ListDefaultName(*host->task, " "), "清单列表2");
  EXPECT_EQ(analysis::ListDefaultName(*host->task, "收入清单"), "收入清单");

  taskmodel::TReport list(host->Report("UL").Task);
  list.Name = "LQ";
  list.Kind = taskmodel::rkList;
  list.SetGridSize(2, 3);
  list.CellAt(0, 0)->MainCell()->SetLabelText("企业名称");
  list.CellAt(0, 1)->MainCell()->SetLabelText("收入");
  for (int c = 0; c < 3; ++c)
    list.CellAt(1, c)->MainCell()->DataCell();
  auto named = std::make_unique<taskmodel::TZb>();
  named->Name = "UL->B2";
  list.CellAt(1, 0)->MainCell()->DataCell()->LinkedObject = std::move(named);
  auto captioned = std::make_unique<taskmodel::TZb>();
  captioned->Name = "FIX->B2";
  // This cell has both a label above it (收入) and a detail name. The detail name must win as the
  // caption, while the first cell, which has none, falls back to its label.
  list.CellAt(1, 1)->MainCell()->DataCell()->DetailName = "本期收入";
  list.CellAt(1, 1)->MainCell()->DataCell()->LinkedObject = std::move(captioned);
  list.CellAt(1, 2)->MainCell()->DataCell()->LinkedObject =
      std::make_unique<taskmodel::TGroupDefCell>();
  list.AfterLoad();

  const analysis::TListIndicators found = analysis::CollectIndicators(list);
  ASSERT_EQ(found.Indicators.size(), 2u);
  EXPECT_EQ(found.Indicators[0].first, "UL->B2");
  EXPECT_EQ(found.Indicators[0].second->Caption, "企业名称");
  EXPECT_EQ(found.Indicators[1].second->Caption, "本期收入");
  // The third cell carries a grouping basis, so it is reported here and not counted among the two
  // indicators.
  EXPECT_TRUE(found.HasGrouping);
  EXPECT_NE(found.GroupDef, nullptr);
  // The cells stay as they were; changing the kind alone must be enough for nothing to be
  // collected.
  list.Kind = taskmodel::rkFormatCalc;
  EXPECT_TRUE(analysis::CollectIndicators(list).Indicators.empty());
}

// A list report on the task's unit side: a label row, then one data cell
// per link (an indicator reference, or "@" + a grouping expression).
std::unique_ptr<taskmodel::TReport> MakeListReport(taskmodel::TReport &units, int kind,
                                                   const std::vector<std::string> &links) {
  auto list = std::make_unique<taskmodel::TReport>(units.Task);
  list->Name = "lq";
  list->Kind = kind;
  // One column more than there are links, so an empty list of links still gives a valid grid, and
  // the last data cell never has a linked object.
  list->SetGridSize(2, static_cast<int>(links.size()) + 1);
  for (std::size_t c = 0; c < links.size(); ++c) {
    taskmodel::TDataCell *cell = list->CellAt(1, static_cast<int>(c))->MainCell()->DataCell();
    if (links[c].starts_with("@")) {
      auto group = std::make_unique<taskmodel::TGroupDefCell>();
      group->CodeGroup = "HY";
      // Drops the marker, so "@B3+" becomes the expression "B3+".
      group->SelectExp.zzexp = links[c].substr(1);
      cell->LinkedObject = std::move(group);
    } else {
      auto zb = std::make_unique<taskmodel::TZb>();
      zb->Name = links[c];
      cell->LinkedObject = std::move(zb);
    }
  }
  list->AfterLoad();
  return list;
}

TEST_F(ListObjectsTest, ListQueryCheckNamesTheFaultAndTheHint) {
  const std::string header = "在清单查询表lq中发现以下错误:\r\n";
  const std::string hint = std::string("\r\n") + analysis::RedefineIndicatorsHint;
  struct Case {
    std::vector<std::string> links;
    std::string planarRpf;
    std::string fault; // empty: the check passes
  };
  // Indicators of a fixed table may stand beside those of the named planar table, but PL2->A3 may
  // not when the source is PL. "@B3+" fails because its expression is incomplete, and an empty
  // list fails although its source exists.
  const Case cases[] = {
      {{}, "PL", "指标不能全为空!"},
      {{"PL->A3", "PL->B3", "FIX->B2"}, "PL", ""},
      {{"PL->A3", "PL2->A3"},
       "PL",
       std::string("指标:PL2->A3非法,") + analysis::PlanarIndicatorRuleText},
      {{"PL->A3", "@B3+"}, "PL", "分组依据公式B3+有误!"},
      {{"PL->A3", "@A3"}, "PL", ""},
      {{"PL->A3"}, "NONE", "报表NONE不存在!"},
  };
  for (const Case &c : cases) {
    auto report = MakeListReport(host->Report("UL"), taskmodel::rkList, c.links);
    // The query is given a plain pointer to the report, so it is declared after it and destroyed
    // first.
    taskmodel::TListQuery query(report.get(), host->task.get());
    query.PlanarRpf = c.planarRpf;
    const std::string message = analysis::CheckListQuery(*host->calc, *report, query);
    // A passing check returns an empty string, without header or hint.
    EXPECT_EQ(message, c.fault.empty() ? "" : header + c.fault + hint) << c.links.size();
  }
  // A grouping expression that compiles keeps its compiled form.
  auto grouped = MakeListReport(host->Report("UL"), taskmodel::rkList, {"PL->A3", "@A3"});
  const analysis::TListIndicators found = analysis::CollectIndicators(*grouped);
  ASSERT_NE(found.GroupDef, nullptr);
  // A3 names no table, so the expression is compiled against PL. An empty result means success.
  EXPECT_EQ(analysis::CompileGroupExp(*host->calc, host->Report("PL"), *found.GroupDef), "");
  EXPECT_FALSE(found.GroupDef->SelectExp.hzexp.empty());
}

TEST_F(ListObjectsTest, HorizontalListCheckRaisesWithTheReportName) {
  struct Case {
    std::vector<std::string> links;
    const char *fault; // nullptr: passes
  };
  // PL->B4 passes here although a total-row cell yields no planar source above. The fault is only
  // searched for within the message, so for FIX->A2 the reference itself is enough.
  const Case cases[] = {
      {{}, "指标不能全为空!"},
      {{"FIX->B2", "PL->B4"}, nullptr},
      {{"FIX->A2"}, "FIX->A2"}, // a text cell
  };
  for (const Case &c : cases) {
    auto report = MakeListReport(host->Report("UL"), taskmodel::rkHoriList, c.links);
    try {
      analysis::CheckHoriList(*host->task, *report);
      // Reached only when nothing was raised, so a case that expects a fault fails here.
      EXPECT_EQ(c.fault, nullptr);
    } catch (const rtl::Exception &e) {
      ASSERT_NE(c.fault, nullptr) << e.Message;
      // The helper names the report "lq"; this message shows it in capitals, unlike the list
      // query's.
      EXPECT_TRUE(e.Message.starts_with("在横向列表:LQ中发现以下错误:\r\n")) << e.Message;
      EXPECT_NE(e.Message.find(c.fault), std::string::npos) << e.Message;
    }
  }
}

TEST_F(ListObjectsTest, AGroupingBasisTravelsInItsCellsProperties) {
  auto report = MakeListReport(host->Report("UL"), taskmodel::rkList, {"PL->A3", "@A3*2"});
  taskmodel::TMainCell *main = report->CellAt(1, 1)->MainCell();
  // This reference is used again after the properties are read, so the test relies on the cell
  // refilling the same object instead of replacing it.
  auto &group = dynamic_cast<taskmodel::TGroupDefCell &>(*main->DataCell()->LinkedObject);
  // A second level, to show that the whole chain is stored and not just the first grouping.
  group.next = std::make_unique<taskmodel::TGroupDefCell>();
  group.next->CodeGroup = "DQ";
  main->WriteProperties();
  const std::string stored = group.SaveToText();

  // Clearing the object first proves that the values compared below come from the cell's
  // properties and are not left over in memory.
  group.Reset();
  main->ReadProperties();
  EXPECT_EQ(group.SaveToText(), stored);
  EXPECT_EQ(group.SelectExp.zzexp, "A3*2");
  ASSERT_NE(group.NextLevel(), nullptr);
  EXPECT_EQ(group.NextLevel()->CodeGroup, "DQ");
}

} // namespace
