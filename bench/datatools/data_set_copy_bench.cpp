// Copying every unit of a data set (20,000 enterprises, a unit list and 10
// reports of 20 money cells each, one period) into a new data set, beside
// SQLite copying the same rows table by table with INSERT ... SELECT in
// one transaction. Printed after the runs: the ratio; the aim is SQLite's
// time.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/xbase/bench_folder.h"
#include "bench/xbase/sqlite_report.h"
#include "datatools/data_set_copy.h"
#include "platform/fs/path.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace {

// The one period in the data. The SQLite rows bind this same text without a copy, which works
// because a string literal lives as long as the program.
constexpr const char *kCopyBbq = "202401--";
constexpr int kCopyUnits = 20000;
constexpr int kCopyReports = 10;
constexpr int kCopyCells = 20;

// Both sides take their cell values from here, so they copy equal numbers. Unit 2, cell 3 gives 26
// + 21 = 47, so 47.5; unit 10000, cell 0 wraps, 130000 % 100000 = 30000, so 30000.5. The half is
// exact in binary, so the double and the two-decimal text agree.
double CopyBenchValue(int unit, int cell) {
  return static_cast<double>((unit * 13 + cell * 7) % 100000) + 0.5;
}

// Holds the sources of both sides, which the runs only read. The loader is declared before the
// task that gets its address, so it is also destroyed after it.
struct TCopyBench {
  std::string folder = benchfolder::BenchFolder("/tmp/datatools_benchXXXXXX");
  taskmodel::TReportFileLoader loader;
  std::unique_ptr<taskmodel::TTask> task;
  std::string sqlitePath;
  sqlite3 *db = nullptr;

  TCopyBench() {
    using samples::builder::BuiltReport;
    samples::builder::BuiltTask built;
    built.name = "COPYBENCH";
    built.reports = {
        BuiltReport{"UL", "单位", taskmodel::rkFixed, {{"名称", taskmodel::dtChar, 40, 0}}, {}}};
    for (int r = 0; r < kCopyReports; ++r) {
      BuiltReport report{
          "R" + std::to_string(r), "报表" + std::to_string(r), taskmodel::rkFixed, {}, {}};
      for (int i = 0; i < kCopyCells; ++i)
        report.rows.push_back({"金额" + std::to_string(i), taskmodel::dtNumeric, 16, 2});
      built.reports.push_back(report);
    }
    // The parent of every enterprise: it makes one unit more than kCopyUnits, which the check on
    // the copied count allows for.
    built.units.push_back({"R", "总局", "", "9"});
    for (int u = 0; u < kCopyUnits; ++u)
      built.units.push_back({"E" + std::to_string(100000 + u), "企业", "R", "0"});
    built.periods = {kCopyBbq};
    built.values = [](const BuiltReport &report, const samples::builder::BuiltUnit &unit,
                      const std::string &) -> std::vector<std::string> {
      if (report.name == "UL")
        return {unit.name};
      // "E100007" gives 7; the top unit "R" carries no number and takes the values of unit 0.
      const int u = unit.code[0] == 'E' ? std::stoi(unit.code.substr(1)) - 100000 : 0;
      std::vector<std::string> values;
      // The cast drops the half and the text puts it back: 47.5 becomes "47" and then "47.5",
      // where std::to_string of the double would give "47.500000".
      for (int i = 0; i < kCopyCells; ++i)
        values.push_back(std::to_string(static_cast<long long>(CopyBenchValue(u, i))) + ".5");
      return values;
    };
    const std::filesystem::path path = samples::builder::BuildTask(folder, built);
    task = std::make_unique<taskmodel::TTask>(&loader);
    task->OpenFolder(fs::FromNative(path.string()), true);

    sqlitePath = folder + "/copy.sqlite";
    for (int r = 0; r <= kCopyReports; ++r) {
      const std::string file = folder + "/t" + std::to_string(r) + ".sqlite";
      benchsqlite::FillReportTable(file, {"BBQ", "USERID", "BTYPE"}, r == 0 ? 1 : kCopyCells,
                                   kCopyUnits, [](int u, sqlite3_stmt *st) {
                                     const std::string code = "E" + std::to_string(100000 + u);
                                     sqlite3_bind_text(st, 1, kCopyBbq, -1, SQLITE_STATIC);
                                     // SQLite must copy this text, as the string is gone once the
                                     // callback returns.
                                     sqlite3_bind_text(st, 2, code.c_str(), -1, SQLITE_TRANSIENT);
                                     sqlite3_bind_text(st, 3, "0", -1, SQLITE_STATIC);
                                     for (int i = 0; i < kCopyCells; ++i)
                                       sqlite3_bind_double(st, 4 + i, CopyBenchValue(u, i));
                                     return true;
                                   });
    }
    // One file holds every table, as one data set holds them.
    sqlite3_open(sqlitePath.c_str(), &db);
    // The files are attached one at a time under the same name, so each must be detached before
    // the next. Eleven at once would also pass SQLite's default limit of ten attached databases.
    for (int r = 0; r <= kCopyReports; ++r) {
      const std::string n = std::to_string(r);
      benchsqlite::Exec(db, ("ATTACH '" + folder + "/t" + n + ".sqlite' AS src").c_str());
      benchsqlite::Exec(db, ("CREATE TABLE t" + n + " AS SELECT * FROM src.t").c_str());
      benchsqlite::Exec(db, "DETACH src");
    }
  }
  ~TCopyBench() {
    sqlite3_close(db);
    task.reset();
  }
};

// Built on the first call and shared by both benchmarks, so the costly set-up happens once.
TCopyBench &CopyBench() {
  static TCopyBench bench;
  return bench;
}

void BM_CopyDataSet(benchmark::State &state) {
  TCopyBench &b = CopyBench();
  // Static, because each repetition calls this function again: the targets become copy1, copy2,
  // copy3, and no run meets the data set of an earlier one.
  static int run = 0;
  int copied = 0;
  for (auto _ : state) {
    datatools::TDataSetCopyJob job;
    job.Sources = {"main"};
    job.Target = "copy" + std::to_string(++run);
    job.Mode = datatools::OverwriteExisting;
    copied = datatools::CopyDataSets(*b.task, job);
  }
  if (copied != kCopyUnits + 1)
    state.SkipWithError("not every unit was copied");
  // Counts the enterprises without their parent, as the SQLite side does, so that the two rates
  // compare.
  state.SetItemsProcessed(state.iterations() * kCopyUnits);
}

// The same rows into fresh tables of the same columns, in one transaction.
void BM_SqliteInsertSelect(benchmark::State &state) {
  TCopyBench &b = CopyBench();
  static int run = 0;
  for (auto _ : state) {
    const std::string suffix = std::to_string(++run);
    // Without the transaction each of the 22 statements below would commit on its own.
    benchsqlite::Exec(b.db, "BEGIN");
    for (int r = 0; r <= kCopyReports; ++r) {
      const std::string table = "c" + std::to_string(r) + "_" + suffix;
      const std::string from = "t" + std::to_string(r);
      // WHERE 0 selects no row, so this makes only the columns; the INSERT then does the copying.
      benchsqlite::Exec(
          b.db, ("CREATE TABLE " + table + " AS SELECT * FROM " + from + " WHERE 0").c_str());
      benchsqlite::Exec(b.db, ("INSERT INTO " + table + " SELECT * FROM " + from).c_str());
    }
    benchsqlite::Exec(b.db, "COMMIT");
  }
  state.SetItemsProcessed(state.iterations() * kCopyUnits);
}

// One iteration per repetition keeps the library from repeating a long copy to fill its time; each
// run leaves its copy in place, so more runs need more disk.
BENCHMARK(BM_CopyDataSet)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_SqliteInsertSelect)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char **argv) {
  InitializeInterleaved(argc, argv);
  // Builds the task and the database before any run, which would otherwise pay for them in its
  // time.
  CopyBench();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double copy = reporter.Time("BM_CopyDataSet");
  const double sqlite = reporter.Time("BM_SqliteInsertSelect");
  // A command-line filter can leave one side out; a ratio needs both times.
  if (copy > 0 && sqlite > 0)
    std::printf("copying 20,000 units x 10 reports / SQLite INSERT ... SELECT: %.2f (aim 1)\n",
                copy / sqlite);
  benchmark::Shutdown();
  return 0;
}
