// A list over the cells of a variable-length table whose stored text names
// no source table: the check passes and the refresh lists every row of the
// period's units once, with its own values, as python3-dbf reads both
// tables; the list names its table from then on.
#include <gtest/gtest.h>

#include <algorithm>

#include "analysis/analysis_install.h"
#include "analysis/lists/list_objects.h"
#include "analysis/sheets/rpf_factory.h"
#include "calc/task/task_calc.h"
#include "platform/fs/path.h"
#include "samples/builder/task_builder.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/task.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace {

using samples::builder::BuiltReport;
using samples::builder::BuiltTask;
using samples::builder::BuiltUnit;

// Characters 4 and 5 of a period, "01" or "02" here, go into each item text, so rows of the two
// periods can never compare equal.
constexpr const char *kOld = "202401--", *kNow = "202402--";

// Three units under a summary unit; each has a different number of rows
// in each period, every row's item and amount its own.
BuiltTask PlanarListTask() {
  BuiltTask task;
  task.name = "PLIST";
  BuiltReport units{"UL", "单位", taskmodel::rkFixed, {}, {}};
  units.rows = {{"名称", taskmodel::dtChar, 40, 0}};
  BuiltReport planar{"PL", "明细", taskmodel::rkPlanar, {}, {}};
  planar.rows = {{"品名", taskmodel::dtChar, 20, 0}, {"金额", taskmodel::dtNumeric, 14, 2}};
  task.reports = {units, planar};
  task.units = {{"R", "总局", "", "9"},
                {"E1", "企业1", "R", "0"},
                {"E2", "企业2", "R", "0"},
                {"E3", "企业3", "R", "0"}};
  task.periods = {kOld, kNow};
  // One text for the single row of UL, the same in both periods; the rows of PL come from
  // planarRows instead.
  task.values = [](const BuiltReport &, const BuiltUnit &unit,
                   const std::string &) -> std::vector<std::string> { return {unit.name}; };
  task.planarRows = [](const BuiltReport &, const BuiltUnit &unit, const std::string &bbq) {
    std::vector<std::vector<std::string>> rows;
    // The summary unit stores no rows of its own, so each expected row belongs to E1, E2 or E3.
    if (unit.btype == "9")
      return rows;
    // The unit's number is the single digit after "E". In kNow the units get 2, 3 and 4 rows, nine
    // together; in kOld they get one row each.
    const int u = unit.code[1] - '0', count = bbq == kNow ? u + 1 : 1;
    // For E2 in kNow the third row is item "E2-02-3" with amount 203.35: 2 * 100 + 3, then the
    // digit 3 and a closing 5.
    for (int k = 1; k <= count; ++k)
      rows.push_back({unit.code + "-" + bbq.substr(4, 2) + "-" + std::to_string(k),
                      std::to_string(u * 100 + k) + "." + std::to_string(k) + "5"});
    return rows;
  };
  return task;
}

// Item and amount of the table's rows.
class PlanarListSheet : public analysis::TRpfFactory {
public:
  using TRpfFactory::TRpfFactory;
  void SetReportProperties() override {
    Report->Kind = taskmodel::rkList;
    Report->Name = "LQ";
  }
  // Row 0 takes the captions and row 1 the data cells. The loop dereferences what CellAt returns,
  // so the sizes are set and the cells built before it, and AfterLoad runs once both columns have
  // their indicators.
  void Fill() {
    SetRowCount(2);
    SetColCount(2);
    NewReport();
    BuildCells();
    const struct {
      const char *caption;
      char letter;
      int dec, width;
      const char *indicator;
    } columns[] = {{"品名", 'C', 0, 20, "PL->A3"}, {"金额", 'N', 2, 14, "PL->B3"}};
    for (int c = 0; c < 2; ++c) {
      analysis::PutTitleCell(*this, Report->CellAt(0, c), columns[c].caption, 2);
      taskmodel::TCell &cell = *Report->CellAt(1, c);
      analysis::PutDataCell(*this, cell, columns[c].letter, columns[c].dec, columns[c].width);
      auto zb = std::make_unique<taskmodel::TZb>();
      // These indicator texts are the only place where the sheet mentions PL.
      zb->Name = columns[c].indicator;
      cell.MainCell()->DataCell()->LinkedObject = std::move(zb);
    }
    Report->AfterLoad();
  }
};

TEST(PlanarListSource, AListWithoutANamedTableListsTheRowsOfItsIndicatorsTable) {
  analysis::InstallAnalysis();
  testsupport::TempDir dir;
  const auto folder = samples::builder::BuildTask(dir.path(), PlanarListTask());
  testsupport::CalcTaskHost host(folder, nullptr);
  host.task->Context().CurrentBbq = kNow;
  host.task->RegInfo.UserId = "R";
  PlanarListSheet sheet(*host.task, host.calc.get());
  sheet.Fill();
  // The test owns the report from here on, while the query made next holds plain pointers to the
  // report and the task, so both must outlive its use.
  std::unique_ptr<calc::TCalcReport> report = sheet.TakeReport();
  report->AnalyseObj = std::make_unique<taskmodel::TListQuery>(report.get(), host.task.get());
  auto &query = dynamic_cast<taskmodel::TListQuery &>(*report->AnalyseObj);
  // The case under test depends on this: with a table already named, the later comparison with
  // "PL" would prove nothing.
  ASSERT_TRUE(query.PlanarRpf.empty());

  // An empty message means no complaint. The check has to run before the refresh, which fills in
  // PlanarRpf and so ends the unnamed case.
  EXPECT_EQ(analysis::CheckListQuery(*host.calc, *report, query), "");
  EXPECT_TRUE(query.PlanarRpf.empty()); // the check changes nothing

  {
    // The book lives only in this block, so it is gone before the tables are read back.
    sheet::model::TBookModel book(*host.task, *host.calc);
    sheet::model::TBookSheet *shown = book.FindSheet(report.get(), true);
    ASSERT_NE(shown, nullptr);
    book.RefreshAnalysis(*shown);
  }
  EXPECT_EQ(query.PlanarRpf, "PL");

  // The period's rows of the units, as the peer reads the source table.
  std::vector<std::string> expected, listed;
  // Item and amount are the last two fields, so counting from the end avoids depending on how many
  // key fields precede them.
  for (const auto &f :
       testsupport::DbfPeerRecords("dbf", fs::ToNative(host.Table("PL").FileName())))
    if (f[0] == kNow)
      expected.push_back(f[f.size() - 2] + "|" + f.back());
  taskmodel::TReportTable *table = host.calc->Tables().TableOf(*report);
  ASSERT_NE(table, nullptr);
  // No period filter here: a kOld row such as "E1-01-1" in the list must make the comparison fail.
  for (const auto &f : testsupport::DbfPeerRecords("dbf", fs::ToNative(table->Table().FileName())))
    listed.push_back(f[f.size() - 2] + "|" + f.back());
  // Row order is not tested. Sorting keeps duplicates, so a row listed twice still shows up.
  std::sort(expected.begin(), expected.end());
  std::sort(listed.begin(), listed.end());
  // 2 + 3 + 4 rows; without this count two empty lists would pass as equal.
  EXPECT_EQ(expected.size(), 9u);
  EXPECT_EQ(listed, expected);
  // ForgetReport takes the live report, so it comes before the reset, which also ends the query
  // reference. The two registrations are not held by the host and are cleared last.
  host.calc->ForgetReport(*report);
  report.reset();
  taskmodel::RegisterAnalysisFilterFactory(nullptr);
  taskmodel::RegisterAnalysisTableKeys(nullptr);
}

} // namespace
