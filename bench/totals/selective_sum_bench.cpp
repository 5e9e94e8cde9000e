// Selective totals of 5,000 chosen enterprises out of 20,000, ten reports
// of 20 money cells each, beside SQLite summing the same rows of the chosen
// units per report. Printed after the runs: the ratio; the aim is SQLite's
// time or better.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/xbase/bench_folder.h"
#include "bench/xbase/sqlite_report.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task.h"
#include "tests/support/calc_task_host.h"
#include "totals/selective/selective_sum.h"

namespace {

// Builds the same rows twice, as a report task on disk and as an SQLite table, then times the
// program's selective totals against a grouped query over the chosen units. ChoiceValue,
// ChoiceFirm and ChoiceReportName feed both stores, so neither side can get different data. One
// shared TChoiceBench holds the open task, the sum's options and the database, and main builds it
// before the runs to keep its cost out of the times. Each benchmark then checks its last result
// before main divides the two times.
constexpr const char *kChoiceBbq = "202401--";
constexpr int kChoiceUnits = 20000;
constexpr int kChoiceEvery = 4; // every fourth enterprise is chosen
constexpr int kChoiceReports = 10;
constexpr int kChoiceCells = 20;

// The whole part of a cell, computed from its position so that both stores and the expected total
// agree without a shared array. Unit 4, report 1, cell 2 gives 124 + 7 + 34 = 165, stored as
// 165.25. The quarter is exact in binary, so adding these values in doubles brings no rounding at
// this size.
long long ChoiceValue(int unit, int report, int cell) {
  return (unit * 31 + report * 7 + cell * 17) % 100000;
}
// Adding 100000 keeps the codes at one length, "E100000" to "E119999", so their text order is also
// their number order.
std::string ChoiceFirm(int unit) {
  return "E" + std::to_string(100000 + unit);
}
std::string ChoiceReportName(int report) {
  return "R" + std::to_string(report);
}

struct TChoiceBench {
  std::string folder = benchfolder::BenchFolder("/tmp/selective_benchXXXXXX");
  std::string sqlitePath;
  std::unique_ptr<testsupport::CalcTaskHost> host;
  totals::TSelectiveSumOption option;
  double expected = 0; // the chosen units' first cell of the first report
  sqlite3 *db = nullptr;

  // The order matters: the task is built on disk, then opened through the host, then filled
  // through its tables. The SQLite copy comes last and is made from the same functions.
  TChoiceBench() {
    using samples::builder::BuiltReport;
    samples::builder::BuiltTask task;
    task.name = "CHOICEBENCH";
    task.reports = {
        BuiltReport{"UL", "单位", taskmodel::rkFixed, {{"名称", taskmodel::dtChar, 40, 0}}, {}}};
    for (int r = 0; r < kChoiceReports; ++r) {
      BuiltReport report{
          ChoiceReportName(r), "报表" + std::to_string(r), taskmodel::rkFixed, {}, {}};
      for (int i = 0; i < kChoiceCells; ++i)
        report.rows.push_back({"金额" + std::to_string(i), taskmodel::dtNumeric, 16, 2});
      report.autoSum = true;
      task.reports.push_back(report);
      // Joins the names with semicolons and no leading one: "R0;R1;" and so on up to "R9".
      option.Reports += (r ? ";" : "") + report.name;
    }
    // The builder is given only the root unit. The 20,000 enterprises are appended below through
    // the opened tables, which is why the values callback returns nothing for the money reports.
    task.units = {{"R", "总局", "", "9"}};
    task.periods = {kChoiceBbq};
    task.values = [](const BuiltReport &report, const samples::builder::BuiltUnit &unit,
                     const std::string &) -> std::vector<std::string> {
      if (report.name == "UL")
        return {unit.name};
      return {};
    };
    host = std::make_unique<testsupport::CalcTaskHost>(samples::builder::BuildTask(folder, task),
                                                       nullptr);
    taskmodel::TTaskContext &c = host->task->Context();
    c.CurrentBbq = kChoiceBbq;
    c.CurrentUnitId = "R";
    c.CurrentBtype = "9";
    taskmodel::TRpDataset &units = host->Table("UL");
    for (int u = 0; u < kChoiceUnits; ++u) {
      units.BeginAppend();
      units.SetFieldText("BBQ", kChoiceBbq);
      units.SetFieldText("USERID", ChoiceFirm(u));
      units.SetFieldText("UPID", "R");
      units.SetFieldText("BTYPE", "0");
      units.SetFieldText("USERNAME", "单位" + std::to_string(u));
      units.Post();
      // Units 0, 4, 8 and so on are chosen, 5,000 in all. The selection holds record numbers, not
      // codes, so the number is taken right after Post, while the table still stands on the new
      // record.
      if (u % kChoiceEvery == 0) {
        option.SelectedUnits.push_back(units.RecNo());
        // Follows the first cell of the first report only: unit 0 adds 0.25, unit 4 adds 124.25.
        expected += static_cast<double>(ChoiceValue(u, 0, 0)) + 0.25;
      }
    }
    units.Flush();
    for (int r = 0; r < kChoiceReports; ++r) {
      taskmodel::TReport &report = host->Report(ChoiceReportName(r));
      // Marks just the numeric cells for summing.
      for (taskmodel::TDataCell *cell : report.DataCells)
        cell->AutoSum = cell->IsNumeric();
      taskmodel::TRpDataset &data = host->Table(ChoiceReportName(r));
      // Rows are written for the unchosen units too, so that the sum has to pick its 5,000 out of
      // 20,000.
      for (int u = 0; u < kChoiceUnits; ++u) {
        data.BeginAppend();
        data.SetFieldText("BBQ", kChoiceBbq);
        data.SetFieldText("USERID", ChoiceFirm(u));
        data.SetFieldText("BTYPE", "0");
        for (int i = 0; i < kChoiceCells; ++i)
          data.SetFieldText(samples::builder::BuiltCellName(i),
                            std::to_string(ChoiceValue(u, r, i)) + ".25");
        data.Post();
      }
      data.Flush();
    }
    option.OnlySelected = true;
    option.UnitCode = "R";

    sqlitePath = folder + "/choice.sqlite";
    benchsqlite::FillReportTable(
        sqlitePath, {"BBQ", "USERID", "BTYPE", "RPT"}, kChoiceCells, kChoiceUnits * kChoiceReports,
        [](int row, sqlite3_stmt *st) {
          // Splits the running row number into unit and report: row 20003 is unit 3 of report 1.
          const int u = row % kChoiceUnits, r = row / kChoiceUnits;
          const std::string code = ChoiceFirm(u), report = ChoiceReportName(r);
          sqlite3_bind_text(st, 1, kChoiceBbq, -1, SQLITE_STATIC);
          // The code and report strings end with this callback, so SQLite must copy them. The
          // period and the "0" live as long as the program and can be bound without a copy.
          sqlite3_bind_text(st, 2, code.c_str(), -1, SQLITE_TRANSIENT);
          sqlite3_bind_text(st, 3, "0", -1, SQLITE_STATIC);
          sqlite3_bind_text(st, 4, report.c_str(), -1, SQLITE_TRANSIENT);
          for (int i = 0; i < kChoiceCells; ++i)
            sqlite3_bind_double(st, 5 + i, static_cast<double>(ChoiceValue(u, r, i)) + 0.25);
          return true;
        });
    sqlite3_open(sqlitePath.c_str(), &db);
    benchsqlite::Exec(db, "CREATE INDEX mainindex ON t(BBQ, USERID, BTYPE)");
    benchsqlite::Exec(db, "CREATE TABLE chosen(USERID TEXT PRIMARY KEY)");
    // One transaction for the 5,000 inserts; otherwise each insert would commit on its own.
    benchsqlite::Exec(db, "BEGIN");
    for (int u = 0; u < kChoiceUnits; u += kChoiceEvery)
      benchsqlite::Exec(db, ("INSERT INTO chosen VALUES('" + ChoiceFirm(u) + "')").c_str());
    benchsqlite::Exec(db, "COMMIT");
  }
  ~TChoiceBench() {
    sqlite3_close(db);
    host.reset();
  }
};

// Built at the first call and then shared. Main makes that call before the runs, so that no
// benchmark pays for the building.
TChoiceBench &ChoiceBench() {
  static TChoiceBench bench;
  return bench;
}

void BM_SelectiveSum(benchmark::State &state) {
  TChoiceBench &b = ChoiceBench();
  double first = 0;
  std::size_t added = 0;
  for (auto _ : state) {
    // A new sum object for each run, so that no results carry over from the one before.
    totals::TSelectiveSum sum(*b.host->calc, nullptr);
    sum.Run(b.option);
    // An empty result counts as 0, which cannot match the expected total and so ends in the error
    // below instead of reading past the end.
    first = sum.Results.empty() || sum.Results[0].Sums.empty()
                ? 0
                : static_cast<double>(sum.Results[0].Sums[0]);
    added = sum.Added.size();
  }
  // Checks the number of units added and one total against what the constructor worked out. The
  // 0.01 leaves room for the conversion to double.
  if (added != b.option.SelectedUnits.size() || std::fabs(first - b.expected) > 0.01)
    state.SkipWithError("the sums are not the chosen units'");
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(added));
}

// The same sums: the chosen units' rows of each report.
void BM_SqliteChosenSum(benchmark::State &state) {
  TChoiceBench &b = ChoiceBench();
  // Builds one SUM for each of the columns F0 to F19, after the report name.
  std::string sql = "SELECT RPT";
  for (int i = 0; i < kChoiceCells; ++i)
    sql += ", SUM(F" + std::to_string(i) + ")";
  sql += " FROM t WHERE BBQ=?1 AND BTYPE='0' AND USERID IN (SELECT USERID FROM chosen) GROUP BY "
         "RPT";
  sqlite3_stmt *st = nullptr;
  sqlite3_prepare_v2(b.db, sql.c_str(), -1, &st, nullptr);
  int reports = 0;
  for (auto _ : state) {
    // One row of 20 sums per report: the third group's cell 5 lands at 2 * 20 + 5 = 45. The table
    // holds ten report names, so the groups fit.
    std::vector<double> sums(kChoiceReports * kChoiceCells, 0);
    reports = 0;
    sqlite3_bind_text(st, 1, kChoiceBbq, -1, SQLITE_STATIC);
    while (sqlite3_step(st) == SQLITE_ROW) {
      // Column 0 is the report name, so the sums start at column 1.
      for (int i = 0; i < kChoiceCells; ++i)
        sums[static_cast<std::size_t>(reports * kChoiceCells + i)] =
            sqlite3_column_double(st, i + 1);
      ++reports;
    }
    // The statement must be reset before the next run can bind its period and step it again.
    sqlite3_reset(st);
    benchmark::DoNotOptimize(sums.data());
  }
  sqlite3_finalize(st);
  if (reports != kChoiceReports)
    state.SkipWithError("the query lost reports");
  state.SetItemsProcessed(state.iterations() * (kChoiceUnits / kChoiceEvery));
}

BENCHMARK(BM_SelectiveSum)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_SqliteChosenSum)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char **argv) {
  InitializeInterleaved(argc, argv);
  ChoiceBench();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double sum = reporter.Time("BM_SelectiveSum");
  const double sqlite = reporter.Time("BM_SqliteChosenSum");
  // Needs both times, which also keeps the division away from zero.
  if (sum > 0 && sqlite > 0)
    std::printf("selective totals of 5,000 of 20,000 units x 10 reports / SQLite: %.2f (aim 1)\n",
                sum / sqlite);
  benchmark::Shutdown();
  return 0;
}
