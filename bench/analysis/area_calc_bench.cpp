// An analysis area over 20,000 enterprises and 12 months: sum, average,
// maximum, minimum and count of an income, for every return and for the
// returns with more than 5 staff, beside SQLite computing the same with
// GROUP BY on the same rows; and a list of the same units for the last
// month, the top 100 by income with a totals row, beside SQLite's ORDER BY
// ... LIMIT; and a grouped list of the last month's units in five income
// bands, each band's subtotal before its rows, written to the list's
// table, beside SQLite computing the band totals and the ordered detail and
// writing the same rows to a table with full syncs. Printed after the runs:
// the ratios with their aims.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "analysis/analysis_install.h"
#include "analysis/areas/fxq_calc.h"
#include "analysis/filters/filter_option.h"
#include "analysis/lists/list_calc.h"
#include "analysis/lists/list_run.h"
#include "analysis/lists/list_values.h"
#include "bench/ratio_reporter.h"
#include "bench/xbase/bench_folder.h"
#include "bench/xbase/sqlite_report.h"
#include "platform/rtl/number_text.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/task.h"
#include "tests/analysis/grouped_list_sheet.h"
#include "tests/support/calc_task_host.h"

namespace {

// Over the 12 months this makes 240,000 returns, the count both area benchmarks check.
constexpr int kAreaUnits = 20000;
// Four bands and 其他 above them.
constexpr const char *kBands = "(-~,0] (0,1000] (1000,2000] (2000,3000]";
constexpr int kAreaPeriods = 12;

// Months count from 0, so month 8 gives "202409--" and month 9 gives "202410--".
std::string AreaPeriod(int month) {
  return "2024" + std::string(month < 9 ? "0" : "") + std::to_string(month + 1) + "--";
}
// The codes run from E100000 to E119999; their equal length makes text order the same as unit
// order.
std::string AreaFirm(int unit) {
  return "E" + std::to_string(100000 + unit);
}
// The values run from -999.5 to 3999.5, reaching every band and the range above them. The added
// half keeps them off the band limits, so no unit hangs on which side of a band is closed. Unit
// 100 in month 11 gives 3821 - 1000 + 0.5 = 2821.5, in (2000,3000].
double AreaIncome(int unit, int month) {
  return static_cast<double>((unit * 37 + month * 11) % 5000) - 1000 + 0.5;
}
// The staff runs from 0 to 12, so the condition "more than 5" holds for seven of the thirteen
// values.
int AreaStaff(int unit, int month) {
  return (unit + month) % 13;
}

// The data shared by all the benchmarks: the task's tables, the same returns in a SQLite file, and
// the two analysis reports. It is built once, and the benchmarks reach it through AreaBench.
struct TAreaBench {
  std::string folder = benchfolder::BenchFolder("/tmp/analysis_benchXXXXXX");
  std::unique_ptr<testsupport::CalcTaskHost> host;
  std::unique_ptr<taskmodel::TReport> report;
  std::unique_ptr<calc::TCalcReport> grouped;
  sqlite3 *db = nullptr;

  TAreaBench() {
    using samples::builder::BuiltReport;
    samples::builder::BuiltTask task;
    task.name = "AREABENCH";
    task.reports = {
        BuiltReport{"UL", "单位", taskmodel::rkFixed, {{"名称", taskmodel::dtChar, 40, 0}}, {}},
        BuiltReport{"FIX",
                    "收入表",
                    taskmodel::rkFixed,
                    {{"收入", taskmodel::dtNumeric, 14, 2}, {"人数", taskmodel::dtInteger, 8, 0}},
                    {}}};
    // Only the head unit is declared here; the enterprises are appended straight to the tables
    // below, with it as their parent.
    task.units = {{"R", "总局", "", "9"}};
    for (int m = 0; m < kAreaPeriods; ++m)
      task.periods.push_back(AreaPeriod(m));
    task.values = [](const BuiltReport &, const samples::builder::BuiltUnit &,
                     const std::string &) { return std::vector<std::string>(); };
    host = std::make_unique<testsupport::CalcTaskHost>(samples::builder::BuildTask(folder, task),
                                                       nullptr);
    // The last month is made current, and the SQLite list queries name the same month, so both
    // sides list the same units.
    host->task->Context().CurrentBbq = AreaPeriod(kAreaPeriods - 1);
    taskmodel::TRpDataset &units = host->Table("UL");
    taskmodel::TRpDataset &data = host->Table("FIX");
    for (int m = 0; m < kAreaPeriods; ++m)
      for (int u = 0; u < kAreaUnits; ++u) {
        // An enterprise needs a row in the unit list and one in the data table for each month,
        // under the same BBQ, USERID and BTYPE.
        units.BeginAppend();
        units.SetFieldText("BBQ", AreaPeriod(m));
        units.SetFieldText("USERID", AreaFirm(u));
        units.SetFieldText("UPID", "R");
        units.SetFieldText("BTYPE", "0");
        units.Post();
        data.BeginAppend();
        data.SetFieldText("BBQ", AreaPeriod(m));
        data.SetFieldText("USERID", AreaFirm(u));
        data.SetFieldText("BTYPE", "0");
        // B2 is the income and B3 the staff; their counterparts in the SQLite table are F0 and F1.
        data.SetFieldText("B2", rtl::FloatToFixedText(AreaIncome(u, m), 2));
        data.SetFieldText("B3", std::to_string(AreaStaff(u, m)));
        data.Post();
      }
    // Both tables are flushed before a report is set up over them.
    units.Flush();
    data.Flush();

    analysis::InstallAnalysis();
    report = std::make_unique<taskmodel::TReport>(host->Report("UL").Task);
    report->Name = "AN";
    report->Kind = taskmodel::rkFormatCalc;
    report->SetGridSize(3, 6);
    // The area has to take in all twelve months and not just the current one, so the filter is set
    // to every period.
    report->AnalyseObj = std::make_unique<taskmodel::TFormatCal>(report.get(), host->task.get());
    dynamic_cast<analysis::TFilterOption &>(*report->AnalyseObj->FilterOption())
        .BBQOption.SelectOption = analysis::bsAllBBQ;
    auto area = std::make_unique<taskmodel::TFXQ>(report.get(), host->task.get());
    // This rectangle counts from 1 and CellAt from 0: columns 2 to 6 and rows 2 to 3 here are
    // columns 1 to 5 and rows 1 to 2 in the loop below.
    area->FxqRect = {2, 2, 6, 3};
    area->CalcConditions.Add("");
    area->CalcConditions.Add("FIX->B3>5");
    // Conditions make the rows and indicators the columns, in the order they are added. Count
    // comes fifth, which is why BM_AnalysisArea checks Cell(1, 5).
    for (std::uint8_t method : {taskmodel::cmSum, taskmodel::cmAverage, taskmodel::cmMax,
                                taskmodel::cmMin, taskmodel::cmCount})
      area->AddIndicator("FIX->B2", method);
    for (int row = 1; row <= 2; ++row)
      for (int col = 1; col <= 5; ++col) {
        taskmodel::TDataCell *cell = report->CellAt(row, col)->MainCell()->DataCell();
        cell->DataType = taskmodel::dtNumeric;
        cell->Len = 16;
        cell->Dec = 2;
      }
    report->AnalysisAreas.push_back(std::move(area));

    const std::string sqlitePath = folder + "/areas.sqlite";
    benchsqlite::FillReportTable(sqlitePath, {"BBQ", "USERID", "BTYPE"}, 2,
                                 kAreaUnits * kAreaPeriods, [](int i, sqlite3_stmt *st) {
                                   // Row i is split into month and unit in the order the task's
                                   // tables were filled: i = 45003 gives month 2 and unit 5003.
                                   const int m = i / kAreaUnits, u = i % kAreaUnits;
                                   const std::string bbq = AreaPeriod(m), code = AreaFirm(u);
                                   // bbq and code end with this call, so SQLite has to copy them;
                                   // the literal "0" lives on and may be bound as it is.
                                   sqlite3_bind_text(st, 1, bbq.c_str(), -1, SQLITE_TRANSIENT);
                                   sqlite3_bind_text(st, 2, code.c_str(), -1, SQLITE_TRANSIENT);
                                   sqlite3_bind_text(st, 3, "0", -1, SQLITE_STATIC);
                                   sqlite3_bind_double(st, 4, AreaIncome(u, m));
                                   sqlite3_bind_double(st, 5, AreaStaff(u, m));
                                   return true;
                                 });
    sqlite3_open(sqlitePath.c_str(), &db);

    listtest::GroupedListSheet sheet(*host->task, host->calc.get());
    sheet.Fill();
    grouped = sheet.TakeReport();
    auto query = std::make_unique<taskmodel::TListQuery>(grouped.get(), host->task.get());
    query->SortZbs = "FIX->B2";
    grouped->AnalyseObj = std::move(query);
    // The sheet's cell at row 1, column 1 carries the group definition. The cast to a reference
    // throws if it holds anything else, so a changed sheet shows up here.
    auto &group = dynamic_cast<taskmodel::TGroupDefCell &>(
        *grouped->CellAt(1, 1)->MainCell()->DataCell()->LinkedObject);
    group.Grouptype = taskmodel::gt_numfields;
    group.SelectExp.zzexp = "FIX->B2";
    // The four names in FieldsDisp belong to the four bands in order, so the two strings must be
    // changed together, as must the CASE in BM_SqliteGroupedList.
    group.Fields = kBands;
    group.FieldsDisp = "[负数][小额][中额][大额]";
  }
  ~TAreaBench() {
    // The calculator has to forget the grouped report while that still exists, and the host goes
    // last because both reports were made over its task.
    sqlite3_close(db);
    if (grouped)
      host->calc->ForgetReport(*grouped);
    grouped.reset();
    report.reset();
    host.reset();
  }
  double Cell(int row, int col) {
    // A cell without a number makes stod throw, so a calculation that wrote nothing does not pass
    // for a zero.
    return std::stod(report->CellAt(row, col)->MainCell()->DataCell()->ValueText);
  }
};

TAreaBench &AreaBench() {
  // Built on the first call and kept until the program ends; main makes that call, so the filling
  // stays out of the timings.
  static TAreaBench bench;
  return bench;
}

void BM_AnalysisArea(benchmark::State &state) {
  TAreaBench &b = AreaBench();
  for (auto _ : state)
    analysis::CalcFxqReport(*b.host->calc, *b.report);
  // The check comes after the timed loop, so it costs the measurement nothing.
  if (b.Cell(1, 5) != kAreaUnits * kAreaPeriods)
    state.SkipWithError("the area did not count every return");
  state.SetItemsProcessed(state.iterations() * kAreaUnits * kAreaPeriods);
}

// The same two rows: every return, and those with more than 5 staff.
void BM_SqliteGroupBy(benchmark::State &state) {
  TAreaBench &b = AreaBench();
  // F1>5 is 0 or 1, so the query gives two separate groups whose counts add up to all 240,000
  // returns; the sum of column 5 is checked below.
  const char *sql = "SELECT F1>5, SUM(F0), AVG(F0), MAX(F0), MIN(F0), COUNT(*) FROM t "
                    "WHERE BTYPE='0' GROUP BY F1>5";
  sqlite3_stmt *st = nullptr;
  sqlite3_prepare_v2(b.db, sql, -1, &st, nullptr);
  double total = 0;
  for (auto _ : state) {
    // The total starts again in each run, so the check sees one run's count and not a sum over
    // several.
    total = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
      total += sqlite3_column_double(st, 5);
    // The reset lets the same prepared statement run again, which keeps its preparation out of the
    // timing.
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  if (total != kAreaUnits * kAreaPeriods)
    state.SkipWithError("the query lost rows");
  state.SetItemsProcessed(state.iterations() * kAreaUnits * kAreaPeriods);
}

constexpr int kListTop = 100;

// The last month's units: income and staff, the top 100 by income
// descending, the totals row summing the income and taking the largest
// staff of the rows listed.
void BM_ListTopN(benchmark::State &state) {
  TAreaBench &b = AreaBench();
  analysis::TListRunSpec spec;
  spec.Columns = {{"FIX->B2", analysis::lmSum, true, 14, 2, true},
                  {"FIX->B3", analysis::lmMax, true, 8, 0, true}};
  // An index into Columns: 0 is the income.
  spec.SortColumns = {0};
  spec.Descending = true;
  spec.ReturnTop = true;
  spec.ReturnRecords = kListTop;
  analysis::TFilterOption option;
  analysis::TListResult result;
  for (auto _ : state)
    result = analysis::RunListStatistics(*b.host->calc, option, nullptr, spec);
  // One totals entry is expected for each of the two columns.
  if (result.Rows.size() < static_cast<std::size_t>(kListTop) || result.TotalsRow.size() != 2)
    state.SkipWithError("the list lost rows");
  state.SetItemsProcessed(state.iterations() * kAreaUnits);
}

void BM_SqliteOrderByLimit(benchmark::State &state) {
  TAreaBench &b = AreaBench();
  const std::string period = AreaPeriod(kAreaPeriods - 1);
  const std::string rows = "SELECT F0, F1 FROM t WHERE BBQ='" + period +
                           "' AND BTYPE='0' ORDER BY F0 DESC LIMIT " + std::to_string(kListTop);
  // The list query is nested here, so the totals cover just the 100 rows listed; SQLite therefore
  // selects them a second time.
  const std::string totals = "SELECT SUM(F0), MAX(F1) FROM (" + rows + ")";
  sqlite3_stmt *list = nullptr, *sum = nullptr;
  sqlite3_prepare_v2(b.db, rows.c_str(), -1, &list, nullptr);
  sqlite3_prepare_v2(b.db, totals.c_str(), -1, &sum, nullptr);
  int listed = 0;
  for (auto _ : state) {
    listed = 0;
    while (sqlite3_step(list) == SQLITE_ROW)
      ++listed;
    sqlite3_reset(list);
    // The value is not used further, so DoNotOptimize keeps the read of it in the measured work.
    while (sqlite3_step(sum) == SQLITE_ROW)
      benchmark::DoNotOptimize(sqlite3_column_double(sum, 0));
    sqlite3_reset(sum);
  }
  sqlite3_finalize(list);
  sqlite3_finalize(sum);
  if (listed != kListTop)
    state.SkipWithError("the query lost rows");
  state.SetItemsProcessed(state.iterations() * kAreaUnits);
}

// The list's table is made afresh each run, as the program does.
void BM_GroupedList(benchmark::State &state) {
  TAreaBench &b = AreaBench();
  taskmodel::TReportTable *table = nullptr;
  for (auto _ : state) {
    // The pointer is kept past the loop so the rows of the last run's table can be counted.
    table = &b.host->calc->Tables().OpenListTable(*b.grouped, true);
    analysis::CalcListAnalysis(*b.host->calc, *b.grouped, *table);
  }
  const auto rows = static_cast<std::size_t>(table->Table().CountRecords());
  // 合计, five band subtotals and every unit of the month.
  if (rows != kAreaUnits + 6)
    state.SkipWithError("the grouped list lost rows");
  state.SetItemsProcessed(state.iterations() * kAreaUnits);
}

// The band totals by GROUP BY, the detail ordered by band and income, and
// every row written to the list's table in one transaction.
void BM_SqliteGroupedList(benchmark::State &state) {
  TAreaBench &b = AreaBench();
  const std::string period = AreaPeriod(kAreaPeriods - 1);
  // The numbers 0 to 4 follow kBands, with the upper limit belonging to the band: 1500.5 gives 2,
  // and anything above 3000 gives 4.
  const std::string band = "CASE WHEN F0<=0 THEN 0 WHEN F0<=1000 THEN 1 WHEN F0<=2000 THEN 2 "
                           "WHEN F0<=3000 THEN 3 ELSE 4 END";
  const std::string where = " FROM t WHERE BBQ='" + period + "' AND BTYPE='0'";
  const std::string totals = "SELECT " + band + " AS g, SUM(F0)" + where + " GROUP BY g";
  // The detail must come ordered by band first, because the loop below writes a subtotal whenever
  // the band number rises.
  const std::string detail = "SELECT " + band + " AS g, USERID, F0" + where + " ORDER BY g, F0";
  sqlite3_stmt *sum = nullptr, *rows = nullptr, *put = nullptr;
  sqlite3_prepare_v2(b.db, totals.c_str(), -1, &sum, nullptr);
  sqlite3_prepare_v2(b.db, detail.c_str(), -1, &rows, nullptr);
  std::size_t written = 0;
  for (auto _ : state) {
    benchsqlite::Exec(b.db, "DROP TABLE IF EXISTS list");
    benchsqlite::Exec(b.db, "CREATE TABLE list(OPTION TEXT, GRP TEXT, ROWNO TEXT, SERIAL TEXT, "
                            "INCOME REAL)");
    benchsqlite::Exec(b.db, "BEGIN");
    // The insert is prepared inside the run, since it needs the table just created, and finalised
    // before the run ends.
    sqlite3_prepare_v2(b.db, "INSERT INTO list VALUES(?,?,?,?,?)", -1, &put, nullptr);
    // put is captured by value, so the lambda has to be made after the statement is prepared. A
    // row or serial number of 0 is written as an empty text, as in the total and subtotal rows.
    auto write = [put](const char *option, const std::string &name, int rowNo, int serial,
                       double income) {
      const std::string no = rowNo > 0 ? std::to_string(rowNo) : "";
      const std::string sn = serial > 0 ? std::to_string(serial) : "";
      sqlite3_bind_text(put, 1, option, -1, SQLITE_STATIC);
      sqlite3_bind_text(put, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(put, 3, no.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(put, 4, sn.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_double(put, 5, income);
      sqlite3_step(put);
      sqlite3_reset(put);
    };
    double all = 0;
    // The zeros stand for bands that the query does not return, so such a band still gets a
    // subtotal row.
    double bandSum[5] = {};
    while (sqlite3_step(sum) == SQLITE_ROW) {
      bandSum[sqlite3_column_int(sum, 0)] = sqlite3_column_double(sum, 1);
      all += sqlite3_column_double(sum, 1);
    }
    // Resetting ends the read; a statement still reading would block the DROP TABLE of the next
    // run.
    sqlite3_reset(sum);
    write("1", "合计", 0, 0, all);
    int current = -1, rowNo = 0, serial = 0;
    while (sqlite3_step(rows) == SQLITE_ROW) {
      const int g = sqlite3_column_int(rows, 0);
      // Writes the subtotal of every band up to g, including ones without units, and restarts the
      // row number. From current = -1, a first row in band 0 writes "@0"; going from band 0 to
      // band 2 would write "@1" and "@2". The serial number runs on across bands.
      for (; current < g; ++current, rowNo = 0)
        write("1", "@" + std::to_string(current + 1), 0, 0, bandSum[current + 1]);
      write("2", "@@" + std::string(reinterpret_cast<const char *>(sqlite3_column_text(rows, 1))),
            ++rowNo, ++serial, sqlite3_column_double(rows, 2));
    }
    sqlite3_reset(rows);
    // Bands after the last one met get their subtotals here, so five are written whatever the data
    // holds.
    for (; current < 4; ++current)
      write("1", "@" + std::to_string(current + 1), 0, 0, bandSum[current + 1]);
    sqlite3_finalize(put);
    benchsqlite::Exec(b.db, "COMMIT");
    // The serial number equals the detail rows written; the 6 are the grand total and the five
    // subtotals, matching the count BM_GroupedList expects.
    written = static_cast<std::size_t>(serial) + 6;
  }
  sqlite3_finalize(sum);
  sqlite3_finalize(rows);
  if (written != kAreaUnits + 6)
    state.SkipWithError("the query lost rows");
  state.SetItemsProcessed(state.iterations() * kAreaUnits);
}

// Each repetition times a single pass, and the repetitions supply several timings of each
// benchmark for the reporter.
BENCHMARK(BM_AnalysisArea)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_SqliteGroupBy)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ListTopN)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_SqliteOrderByLimit)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_GroupedList)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_SqliteGroupedList)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

} // namespace

int main(int argc, char **argv) {
  InitializeInterleaved(argc, argv);
  // Builds the shared data now, so the first benchmark does not pay for it.
  AreaBench();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double area = reporter.Time("BM_AnalysisArea");
  const double sqlite = reporter.Time("BM_SqliteGroupBy");
  // Both times must be above zero, so a pair that was not fully timed prints no ratio and nothing
  // is divided by zero. An aim of 1 means as fast as SQLite, 2 means twice its time.
  if (area > 0 && sqlite > 0)
    std::printf("analysis area over 20,000 units x 12 periods / SQLite GROUP BY: %.2f (aim 1)\n",
                area / sqlite);
  const double list = reporter.Time("BM_ListTopN");
  const double limit = reporter.Time("BM_SqliteOrderByLimit");
  if (list > 0 && limit > 0)
    std::printf("list of 20,000 units, top 100 with totals / SQLite ORDER BY LIMIT: %.2f (aim 2)\n",
                list / limit);
  reporter.PrintCpuRatio("BM_ListTopN", "BM_SqliteOrderByLimit");
  const double grouped = reporter.Time("BM_GroupedList");
  const double grouping = reporter.Time("BM_SqliteGroupedList");
  if (grouped > 0 && grouping > 0)
    std::printf("grouped list of 20,000 units in 5 bands / SQLite GROUP BY, detail and writing "
                "the rows: %.2f (aim 2)\n",
                grouped / grouping);
  reporter.PrintCpuRatio("BM_GroupedList", "BM_SqliteGroupedList");
  benchmark::Shutdown();
  return 0;
}
