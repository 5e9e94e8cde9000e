// The query-list report built from the wizard's columns on the list task,
// and its options applied to a report already built.
#include "analysis/lists/query_list_report.h"

#include <gtest/gtest.h>

#include "analysis/analysis_install.h"
#include "analysis/areas/indicator_rules.h"
#include "analysis/lists/list_calc.h"
#include "calc/task/task_calc.h"
#include "platform/rtl/text_case.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/reports/report_labels.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "tests/analysis/list_test_task.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/temp_dir.h"

namespace {

class QueryListMeasure : public taskmodel::ITextMeasure {
public:
  int TextWidth(const taskmodel::TCellFont &, std::string_view text) const override {
    return 6 * static_cast<int>(text.size());
  }
  int TextHeight(const taskmodel::TCellFont &, std::string_view) const override { return 14; }
};

class QueryListReport : public ::testing::Test {
protected:
  void SetUp() override {
    analysis::InstallAnalysis();
    folder = samples::builder::BuildTask(dir.path(), listtest::ListTask());
    host = std::make_unique<testsupport::CalcTaskHost>(folder, nullptr);
  }
  void TearDown() override {
    host.reset();
    taskmodel::RegisterAnalysisFilterFactory(nullptr);
    taskmodel::RegisterAnalysisTableKeys(nullptr);
  }
  std::unique_ptr<taskmodel::TListQuery> Query(bool totals) {
    auto query = std::make_unique<taskmodel::TListQuery>(nullptr, host->task.get());
    query->NeedTotalRow = totals;
    query->Redefined = true;
    return query;
  }
  // Name, caption and type letter of the data row, column by column.
  std::vector<std::string> Columns(taskmodel::TReport &report, int dataRow) {
    std::vector<std::string> texts;
    for (int c = 0; c < report.ColCount; ++c) {
      taskmodel::TMainCell &head = *report.CellAt(0, c)->MainCell();
      taskmodel::TDataCell *data = report.CellAt(dataRow, c)->MainCell()->DataCell();
      auto *zb = data ? dynamic_cast<taskmodel::TZb *>(data->LinkedObject.get()) : nullptr;
      texts.push_back(head.Text + "|" + (data ? std::string(1, data->TypeLetter()) : "-") + "|" +
                      (zb     ? zb->Name
                       : data ? data->DetailName
                              : ""));
    }
    return texts;
  }
  std::string Text(taskmodel::TReport &report, int row, int col) {
    return report.CellAt(row, col)->MainCell()->Text;
  }

  testsupport::TempDir dir;
  std::filesystem::path folder;
  std::unique_ptr<testsupport::CalcTaskHost> host;
  QueryListMeasure measure;
};

TEST_F(QueryListReport, NewReportsGetAColumnPerIndicatorAndTheNextFreeName) {
  analysis::TQueryListDefinition three;
  three.Columns = {{"UL->B2", "名称", 0},
                   {"FIX->B2", "收入", analysis::lmSum},
                   {"FIX->B3", "人数人数人数人数人数人数人数人数人数人数人数", analysis::lmMax}};
  calc::TCalcReport &first =
      analysis::MakeQueryListReport(*host->calc, nullptr, Query(false), three, measure);
  EXPECT_EQ(first.Name, "Query0");
  EXPECT_EQ(taskmodel::FileReportOf(*host->task, "Query0"), &first);
  EXPECT_EQ(first.Kind, taskmodel::rkList);
  EXPECT_NE(dynamic_cast<taskmodel::TListQuery *>(first.AnalyseObj.get()), nullptr);
  ASSERT_EQ(first.RowCount, 2);
  EXPECT_EQ(Columns(first, 1),
            (std::vector<std::string>{"名称|C|UL->B2", "收入|N|FIX->B2",
                                      "人数人数人数人数人数人数人数人数人数人数人数|I|FIX->B3"}));
  // A short caption gets its type's minimum; a long one is cut to the
  // maximum (integers 120) and wraps onto more lines.
  EXPECT_EQ(first.ColWidths[0], 100);
  EXPECT_EQ(first.ColWidths[2], 120);
  EXPECT_EQ(first.RowHeights[0], 3 * analysis::QueryListRowHeight);

  // With a totals row: "合 计" under a first column that is not numeric,
  // "-" under the others that are not, numeric columns left to the totals
  // record.
  analysis::TQueryListDefinition mixed;
  mixed.Columns = {{"UL->B2", "名称", 0}, {"FIX->B2", "收入", 0}, {"UL->B2", "又名", 0}};
  calc::TCalcReport &second =
      analysis::MakeQueryListReport(*host->calc, nullptr, Query(true), mixed, measure);
  EXPECT_EQ(second.Name, "Query1");
  ASSERT_EQ(second.RowCount, 3);
  EXPECT_EQ(Text(second, 2, 0), "合 计");
  EXPECT_EQ(Text(second, 2, 1), "");
  EXPECT_EQ(Text(second, 2, 2), "-");
  // Captions and the totals' words wrap and do not shrink; a totals cell
  // under a number is laid out as the number.
  const auto flags = [&second](int row, int col) {
    return second.CellAt(row, col)->MainCell()->Flags;
  };
  for (auto [row, col] : {std::pair{0, 1}, {2, 0}, {2, 2}}) {
    EXPECT_EQ(flags(row, col) & 0x60, 0x40) << row << "," << col;
  }
  EXPECT_EQ(flags(2, 1), flags(1, 1));
  EXPECT_EQ(second.PrintOption.RowsPerPage, 30);
  // The list analysis fills it: one row per basic unit of the period.
  host->task->Context().CurrentBbq = listtest::kListPeriod;
  host->task->RegInfo.UserId = "R";
  analysis::CalcListAnalysis(*host->calc, second, host->calc->Tables().OpenListTable(second, true));
  EXPECT_EQ(analysis::CountPlanarRows(*host->calc, second), 8);

  analysis::TQueryListDefinition none;
  EXPECT_THROW(analysis::MakeQueryListReport(*host->calc, nullptr, Query(false), none, measure),
               rtl::Exception);
}

TEST_F(QueryListReport, OptionsAddAndRemoveTheirColumnsAndTheTotalsRow) {
  analysis::TQueryListDefinition two;
  two.Columns = {{"UL->B2", "名称", 0}, {"FIX->B2", "收入", 0}};
  calc::TCalcReport &report =
      analysis::MakeQueryListReport(*host->calc, nullptr, Query(false), two, measure);

  auto options = Query(true);
  options->Redefined = false;
  options->NeedSerial = true;
  options->NeedRowNumber = true;
  options->Title = "收入清单";
  analysis::TQueryListDefinition grouped;
  grouped.GroupDef = std::make_unique<taskmodel::TGroupDefCell>();
  analysis::MakeQueryListReport(*host->calc, &report, std::move(options), grouped, measure);
  EXPECT_EQ(Columns(report, 1),
            (std::vector<std::string>{"序号|C|序号", "企业|C|企业", "行次|C|行次", "名称|C|UL->B2",
                                      "收入|N|FIX->B2"}));
  EXPECT_NE(dynamic_cast<taskmodel::TGroupDefCell *>(
                report.CellAt(1, 1)->MainCell()->DataCell()->LinkedObject.get()),
            nullptr);
  EXPECT_EQ(report.ColWidths[1], 240);
  EXPECT_EQ(report.CellAt(1, 1)->MainCell()->DataCell()->Len, 40); // the unit name's width
  EXPECT_EQ(report.RowCount, 3);
  EXPECT_EQ(report.DetailName, "收入清单");
  EXPECT_EQ(report.CellAt(2, 4)->MainCell()->Borders[taskmodel::bdBottom].Width, 2);

  // Everything off again: back to the indicators alone.
  auto plain = Query(false);
  plain->Redefined = false;
  analysis::MakeQueryListReport(*host->calc, &report, std::move(plain),
                                analysis::TQueryListDefinition{}, measure);
  EXPECT_EQ(Columns(report, 1), (std::vector<std::string>{"名称|C|UL->B2", "收入|N|FIX->B2"}));
  EXPECT_EQ(report.RowCount, 2);

  // Indicators redefined: the report is rebuilt in place under its name.
  analysis::TQueryListDefinition one;
  one.Columns = {{"FIX->B3", "人数", 0}};
  calc::TCalcReport &rebuilt =
      analysis::MakeQueryListReport(*host->calc, &report, Query(true), one, measure);
  EXPECT_EQ(&rebuilt, &report);
  EXPECT_EQ(report.Name, "Query0");
  EXPECT_EQ(Columns(report, 1), (std::vector<std::string>{"人数|I|FIX->B3"}));
  EXPECT_EQ(report.RowCount, 3);
  EXPECT_EQ(taskmodel::FileReportOf(*host->task, "Query0"), &report);
}

// The totals row gives every numeric column its statistic, also where the
// source cell is not summed in the unit totals (the list task marks none)
// and for a percentage, which totals as 100 * sum(income) / sum(people).
TEST_F(QueryListReport, TheTotalsRowHoldsEveryNumericColumnsStatistic) {
  analysis::TQueryListDefinition columns;
  columns.Columns = {{"UL->B2", "名称", 0},
                     {"FIX->B2", "收入", analysis::lmSum},
                     {"FIX->B3", "人数", analysis::lmMax},
                     {"FIX->B2/FIX->B3", "人均", analysis::lmPercent}};
  calc::TCalcReport &report =
      analysis::MakeQueryListReport(*host->calc, nullptr, Query(true), columns, measure);
  host->task->Context().CurrentBbq = listtest::kListPeriod;
  host->task->RegInfo.UserId = "R";
  taskmodel::TReportTable &table = host->calc->Tables().OpenListTable(report, true);
  analysis::CalcListAnalysis(*host->calc, report, table);
  taskmodel::TRpDataset &records = table.Table();
  std::vector<std::string> totals;
  for (records.First(); !records.Eof(); records.Next())
    if (records.GetFieldText("ISHJ") == "1")
      for (taskmodel::TDataCell *cell : report.DataCells)
        totals.push_back(rtl::Trim(records.GetFieldText(cell->FieldName())));
  EXPECT_EQ(totals, (std::vector<std::string>{"-", "208.5", "7", "718.97"}));
}

TEST_F(QueryListReport, ATemplateGivesItsLayoutWithItsCellsAsIndicators) {
  analysis::TQueryListDefinition copied;
  copied.PlanarTemplate = taskmodel::FileReportOf(*host->task, "FIX");
  calc::TCalcReport &report =
      analysis::MakeQueryListReport(*host->calc, nullptr, Query(false), copied, measure);
  std::vector<std::string> names;
  for (taskmodel::TDataCell *cell : report.DataCells)
    if (auto *zb = dynamic_cast<taskmodel::TZb *>(cell->LinkedObject.get()))
      names.push_back(zb->Name);
  EXPECT_EQ(names, (std::vector<std::string>{"FIX->B2", "FIX->B3"}));
  EXPECT_EQ(report.Kind, taskmodel::rkList);
}

} // namespace
