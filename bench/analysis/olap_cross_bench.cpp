// A cross table of a multi-dimensional analysis over 20,000 enterprises
// and 12 months: the income summed by industry (20, down the left) and by
// month (across), built from the definition and calculated, beside
// SQLite's GROUP BY over the same rows giving the same pivot. Printed
// after the runs: the ratio; the aim is SQLite's time.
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
#include "analysis/olap/olap_build.h"
#include "analysis/olap/olap_definition.h"
#include "bench/ratio_reporter.h"
#include "bench/xbase/bench_folder.h"
#include "bench/xbase/sqlite_report.h"
#include "calc/task/task_calc.h"
#include "platform/rtl/number_text.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/task.h"
#include "tests/support/calc_task_host.h"

namespace {

// One fixture is filled once with synthetic rows, and both timed functions read it: one builds and
// calculates the sheet from the report tables, the other steps a grouped query over an SQLite
// copy. The rows come from small functions of unit and month, so both stores hold the same figures
// and an expected sum can be recomputed without either engine. The main function builds the
// fixture first, runs the benchmarks, then divides their times.
constexpr int kCrossUnits = 20000;
constexpr int kCrossPeriods = 12;
constexpr int kCrossIndustries = 20;

// Month is zero-based and padded to two digits: 0 gives "202401--", 8 gives "202409--" and 9 gives
// "202410--".
std::string CrossPeriod(int month) {
  return "2024" + std::string(month < 9 ? "0" : "") + std::to_string(month + 1) + "--";
}
std::string CrossFirm(int unit) {
  return "E" + std::to_string(100000 + unit);
}
// Units cycle through I10 to I29, so unit 20 is back at I10 and each industry gets 1,000 units.
// The three characters just fill the width declared for the field.
std::string CrossIndustry(int unit) {
  return "I" + std::to_string(10 + unit % kCrossIndustries);
}
// Values run from -999.5 to 3999.5. The half is exact in a double and survives the two-decimal
// text, so storing the income as text loses nothing.
double CrossIncome(int unit, int month) {
  return static_cast<double>((unit * 37 + month * 11) % 5000) - 1000 + 0.5;
}

struct TCrossBench {
  std::string folder = benchfolder::BenchFolder("/tmp/olap_benchXXXXXX");
  std::unique_ptr<testsupport::CalcTaskHost> host;
  std::unique_ptr<analysis::TOlapAnalyseObj> olap;
  sqlite3 *db = nullptr;

  TCrossBench() {
    using samples::builder::BuiltReport;
    samples::builder::BuiltTask task;
    task.name = "OLAPBENCH";
    task.reports = {
        BuiltReport{"UL",
                    "单位",
                    taskmodel::rkFixed,
                    {{"名称", taskmodel::dtChar, 40, 0}, {"行业", taskmodel::dtChar, 3, 0}},
                    {}},
        BuiltReport{
            "FIX", "收入表", taskmodel::rkFixed, {{"收入", taskmodel::dtNumeric, 14, 2}}, {}}};
    task.units = {{"R", "总局", "", "9"}};
    for (int m = 0; m < kCrossPeriods; ++m)
      task.periods.push_back(CrossPeriod(m));
    // The builder gets no cell values; the loops below append the rows themselves.
    task.values = [](const BuiltReport &, const samples::builder::BuiltUnit &,
                     const std::string &) { return std::vector<std::string>(); };
    host = std::make_unique<testsupport::CalcTaskHost>(samples::builder::BuildTask(folder, task),
                                                       nullptr);
    // The current period is the last month, so the analysis needs the all-periods option set below
    // to cover all twelve.
    host->task->Context().CurrentBbq = CrossPeriod(kCrossPeriods - 1);
    taskmodel::TRpDataset &units = host->Table("UL");
    taskmodel::TRpDataset &data = host->Table("FIX");
    for (int m = 0; m < kCrossPeriods; ++m)
      for (int u = 0; u < kCrossUnits; ++u) {
        units.BeginAppend();
        units.SetFieldText("BBQ", CrossPeriod(m));
        units.SetFieldText("USERID", CrossFirm(u));
        units.SetFieldText("UPID", "R");
        units.SetFieldText("BTYPE", "0");
        units.SetFieldText("B3", CrossIndustry(u));
        units.Post();
        data.BeginAppend();
        data.SetFieldText("BBQ", CrossPeriod(m));
        data.SetFieldText("USERID", CrossFirm(u));
        data.SetFieldText("BTYPE", "0");
        data.SetFieldText("B2", rtl::FloatToFixedText(CrossIncome(u, m), 2));
        data.Post();
      }
    units.Flush();
    data.Flush();

    analysis::InstallAnalysis();
    olap = std::make_unique<analysis::TOlapAnalyseObj>(*host->task);
    olap->Name = "OLAP_1";
    // The reference cast throws if the option is of another type, so the setup stops instead of
    // going on with the periods unselected.
    dynamic_cast<analysis::TFilterOption &>(*olap->FilterOption()).BBQOption.SelectOption =
        analysis::bsAllBBQ;
    olap->AddDimension("UL->B3", "行业");
    olap->AddSpecialDimension(3);
    olap->AddIndicator("FIX->B2", "收入", taskmodel::cmSum);
    // Axes name dimensions by the order they were added: olap0 is the industry, olap1 the period.
    olap->TopAxis = {"olap1"};
    olap->LeftAxis = {"olap0"};

    const std::string sqlitePath = folder + "/cross.sqlite";
    // The row number unfolds to month and unit in the same order as the loops above: 20001 is
    // month 1, unit 1.
    benchsqlite::FillReportTable(sqlitePath, {"BBQ", "USERID", "BTYPE", "HY"}, 1,
                                 kCrossUnits * kCrossPeriods, [](int i, sqlite3_stmt *st) {
                                   const int m = i / kCrossUnits, u = i % kCrossUnits;
                                   const std::string bbq = CrossPeriod(m), code = CrossFirm(u),
                                                     industry = CrossIndustry(u);
                                   // The strings die when the lambda returns, so SQLite must copy
                                   // them; the literal "0" outlives the statement and needs no
                                   // copy.
                                   sqlite3_bind_text(st, 1, bbq.c_str(), -1, SQLITE_TRANSIENT);
                                   sqlite3_bind_text(st, 2, code.c_str(), -1, SQLITE_TRANSIENT);
                                   sqlite3_bind_text(st, 3, "0", -1, SQLITE_STATIC);
                                   sqlite3_bind_text(st, 4, industry.c_str(), -1, SQLITE_TRANSIENT);
                                   sqlite3_bind_double(st, 5, CrossIncome(u, m));
                                   return true;
                                 });
    sqlite3_open(sqlitePath.c_str(), &db);
  }
  // The analysis was built on the host's task, so it goes before the host.
  ~TCrossBench() {
    sqlite3_close(db);
    olap.reset();
    host.reset();
  }
};

// Built on the first call and shared by later ones, so repetitions don't fill the tables again.
TCrossBench &CrossBench() {
  static TCrossBench bench;
  return bench;
}

// Steps through one industry's units: for 0, 0 it adds units 0, 20, 40 and so on (-999.5, -259.5,
// ...), which comes to 1490500.
double CrossExpected(int industry, int month) {
  double sum = 0;
  for (int u = industry; u < kCrossUnits; u += kCrossIndustries)
    sum += CrossIncome(u, month);
  return sum;
}

void BM_OlapCrossTable(benchmark::State &state) {
  TCrossBench &b = CrossBench();
  std::unique_ptr<calc::TCalcReport> sheet;
  for (auto _ : state) {
    // The calculator must drop the old sheet while it still exists, since the assignment below
    // destroys it.
    if (sheet)
      b.host->calc->ForgetReport(*sheet);
    sheet = analysis::BuildOlapReport(*b.host->calc, *b.olap, nullptr);
    analysis::CalcFxqReport(*b.host->calc, *sheet);
  }
  // Row 1 is the first industry, column 1 the first month.
  const double first = rtl::StrToFloatDef(sheet->CellAt(1, 1)->MainCell()->DataCell()->Value(), -1);
  // The shape must be 21 rows by 13 columns, headings included. Of the sums, just the first cell
  // is compared; text that is no number reads as -1 and fails.
  if (sheet->RowCount != 1 + kCrossIndustries || sheet->ColCount != 1 + kCrossPeriods ||
      std::fabs(first - CrossExpected(0, 0)) > 0.01)
    state.SkipWithError("the cross table does not hold the sums");
  b.host->calc->ForgetReport(*sheet);
  state.SetItemsProcessed(state.iterations() * kCrossUnits * kCrossPeriods);
}

// The same pivot: one sum per industry and month.
void BM_SqliteGroupByPivot(benchmark::State &state) {
  TCrossBench &b = CrossBench();
  const char *sql = "SELECT HY, BBQ, SUM(F0) FROM t WHERE BTYPE='0' GROUP BY HY, BBQ";
  sqlite3_stmt *st = nullptr;
  // Prepared outside the loop, so parsing the SQL isn't timed. If it fails, the statement stays
  // null, no row is stepped and the cell count below reports the error.
  sqlite3_prepare_v2(b.db, sql, -1, &st, nullptr);
  int cells = 0;
  for (auto _ : state) {
    cells = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
      ++cells;
    // Rewinds the statement so that another iteration would run the whole query again.
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  if (cells != kCrossIndustries * kCrossPeriods)
    state.SkipWithError("the query lost cells");
  state.SetItemsProcessed(state.iterations() * kCrossUnits * kCrossPeriods);
}

BENCHMARK(BM_OlapCrossTable)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_SqliteGroupByPivot)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char **argv) {
  InitializeInterleaved(argc, argv);
  // Filling the tables here keeps that cost out of the first benchmark's time.
  CrossBench();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double cross = reporter.Time("BM_OlapCrossTable");
  const double sqlite = reporter.Time("BM_SqliteGroupByPivot");
  // A benchmark that gave no positive time leaves the ratio unprinted, which also avoids dividing
  // by zero.
  if (cross > 0 && sqlite > 0)
    std::printf("cross table over 20,000 units x 12 periods x 2 dimensions / SQLite GROUP BY: "
                "%.2f (aim 1)\n",
                cross / sqlite);
  benchmark::Shutdown();
  return 0;
}
