// Copying 20,000 units of a task (the unit list and 5 reports of 20 money
// cells, one period) by an update script into a related task that holds
// none of them, beside SQLite copying the same rows from one database into
// another with INSERT ... SELECT in one transaction, into tables with the
// unit key our tables keep (a unique index on period, code and type) and
// full syncs. Printed after the runs: the ratio; the aim is SQLite's time.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/ratio_reporter.h"
#include "bench/xbase/bench_folder.h"
#include "bench/xbase/sqlite_report.h"
#include "datatools/scripts/script_copy.h"
#include "datatools/scripts/update_script.h"
#include "platform/fs/path.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace {

// Times two ways of filling an empty destination with the same units and divides the first time by
// the second. TScriptBench prepares the inputs once: a filled task that stays open as the source,
// an empty task folder used as a template, and a SQLite file with tables t0 to t5. Each benchmark
// makes a new destination while the timer is paused, then times the copy. Both sides take their
// report numbers from ScriptBenchValue, so they move equal amounts. main builds the inputs before
// the runs and reads the two times after them.
constexpr const char *kBbq = "202401--";
constexpr int kUnits = 20000;
constexpr int kReports = 5;
constexpr int kCells = 20;

// The remainder keeps values below 100,000, and the added quarter is exact in binary. Unit 10000,
// cell 1 gives 110005 % 100000 + 0.25 = 5.25.
double ScriptBenchValue(int unit, int cell) {
  return static_cast<double>((unit * 11 + cell * 5) % 100000) + 0.25;
}

// With units 0 the result has the same reports and period but no units, so source and destination
// differ only in name and content.
samples::builder::BuiltTask ScriptBenchTask(const char *name, int units) {
  using samples::builder::BuiltReport;
  samples::builder::BuiltTask built;
  built.name = name;
  built.caption = name;
  built.reports = {
      BuiltReport{"UL", "单位", taskmodel::rkFixed, {{"名称", taskmodel::dtChar, 40, 0}}, {}}};
  for (int r = 0; r < kReports; ++r) {
    BuiltReport report{
        "R" + std::to_string(r), "报表" + std::to_string(r), taskmodel::rkFixed, {}, {}};
    for (int i = 0; i < kCells; ++i)
      report.rows.push_back({"金额" + std::to_string(i), taskmodel::dtNumeric, 16, 2});
    built.reports.push_back(report);
  }
  // Starting at 100000 gives the codes one width, E100000 to E119999, so their text order is also
  // their numeric order.
  for (int u = 0; u < units; ++u)
    built.units.push_back({"E" + std::to_string(100000 + u), "企业", "", "0"});
  built.periods = {kBbq};
  built.values = [](const BuiltReport &report, const samples::builder::BuiltUnit &unit,
                    const std::string &) -> std::vector<std::string> {
    if (report.name == "UL")
      return {unit.name};
    // Recovers the unit's index from its code: "E100007" becomes 100007, then 7.
    const int u = std::stoi(unit.code.substr(1)) - 100000;
    std::vector<std::string> values;
    // The whole part is printed as an integer and ".25" appended, so 5.25 becomes "5.25";
    // std::to_string on the double would give "5.250000".
    for (int i = 0; i < kCells; ++i)
      values.push_back(std::to_string(static_cast<long long>(ScriptBenchValue(u, i))) + ".25");
    return values;
  };
  return built;
}

// The loader is declared before the task because the task is built with its address; it is
// therefore also destroyed after the task.
struct TOpenTask {
  taskmodel::TReportFileLoader loader;
  taskmodel::TTask task{&loader};
  explicit TOpenTask(const std::filesystem::path &folder) {
    task.OpenFolder(fs::FromNative(folder.string()), true);
  }
};

struct TScriptBench {
  std::string folder = benchfolder::BenchFolder("/tmp/script_copy_benchXXXXXX");
  std::filesystem::path empty; // the destination before any copy
  std::unique_ptr<TOpenTask> source;
  std::string sourceDb;

  TScriptBench() {
    source = std::make_unique<TOpenTask>(
        samples::builder::BuildTask(folder + "/src", ScriptBenchTask("SRCBENCH", kUnits)));
    empty = samples::builder::BuildTask(folder + "/dst", ScriptBenchTask("DSTBENCH", 0));
    sourceDb = folder + "/source.sqlite";
    sqlite3 *db = nullptr;
    sqlite3_open(sourceDb.c_str(), &db);
    for (int r = 0; r <= kReports; ++r) {
      const std::string file = folder + "/t" + std::to_string(r) + ".sqlite";
      benchsqlite::FillReportTable(file, {"BBQ", "USERID", "BTYPE"}, r == 0 ? 1 : kCells, kUnits,
                                   [](int u, sqlite3_stmt *st) {
                                     const std::string code = "E" + std::to_string(100000 + u);
                                     sqlite3_bind_text(st, 1, kBbq, -1, SQLITE_STATIC);
                                     // The code string dies when this callback returns, so SQLite
                                     // must take its own copy; the literals around it outlive the
                                     // statement and can be bound as static.
                                     sqlite3_bind_text(st, 2, code.c_str(), -1, SQLITE_TRANSIENT);
                                     sqlite3_bind_text(st, 3, "0", -1, SQLITE_STATIC);
                                     // SQLite numbers parameters from 1 and the three key columns
                                     // come first, so cell 0 is bound at 4 and cell 19 at 23.
                                     for (int i = 0; i < kCells; ++i)
                                       sqlite3_bind_double(st, 4 + i, ScriptBenchValue(u, i));
                                     return true;
                                   });
      const std::string n = std::to_string(r);
      benchsqlite::Exec(db, ("ATTACH '" + file + "' AS src").c_str());
      benchsqlite::Exec(db, ("CREATE TABLE t" + n + " AS SELECT * FROM src.t").c_str());
      // CREATE TABLE ... AS SELECT brings over columns and rows but no indexes, so the unit key is
      // made again here.
      benchsqlite::Exec(
          db, ("CREATE UNIQUE INDEX t" + n + "_MAIN ON t" + n + "(BBQ, USERID, BTYPE)").c_str());
      // Frees the name src for the next file in the loop.
      benchsqlite::Exec(db, "DETACH src");
    }
    sqlite3_close(db);
  }
};

// The static is constructed on the first call, which main makes before the runs, so building it
// falls in no measured time.
TScriptBench &ScriptBench() {
  static TScriptBench bench;
  return bench;
}

void BM_ScriptCopy(benchmark::State &state) {
  TScriptBench &b = ScriptBench();
  const std::filesystem::path work = b.folder + "/work.QRP";
  int copied = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The previous run's folder has to go first: a recursive copy without an overwrite option
    // fails on files that already exist, and the destination must start without units.
    std::filesystem::remove_all(work);
    std::filesystem::copy(b.empty, work, std::filesystem::copy_options::recursive);
    auto dest = std::make_unique<TOpenTask>(work);
    datatools::TUpdateScript script;
    script.SetTasks(&b.source->task, &dest->task);
    script.AddReportPair("UL", "UL", "xxb", "xxb")->MapCell("UL", "USERID", "USERID");
    for (int r = 0; r < kReports; ++r)
      script.AddReportPair("R" + std::to_string(r), "R" + std::to_string(r), "basic", "basic");
    script.AutoMapCells(2);
    state.ResumeTiming();
    copied = datatools::CopyScriptData(script, nullptr, {}).CopiedUnits;
    state.PauseTiming();
    // Destroying the destination task is kept out of the time, as closing the connection is on the
    // SQLite side.
    dest.reset();
    state.ResumeTiming();
  }
  // A copy that moved fewer units would look fast, so it is reported as an error instead of
  // passing as a result.
  if (copied != kUnits)
    state.SkipWithError("not every unit was copied");
  state.SetItemsProcessed(state.iterations() * kUnits);
}

// The same rows into a database of empty tables with the unit key.
void BM_SqliteInsertSelect(benchmark::State &state) {
  TScriptBench &b = ScriptBench();
  const std::string path = b.folder + "/dest.sqlite";
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(path);
    sqlite3 *db = nullptr;
    sqlite3_open(path.c_str(), &db);
    benchsqlite::Exec(db, "PRAGMA synchronous=FULL");
    benchsqlite::Exec(db, ("ATTACH '" + b.sourceDb + "' AS src").c_str());
    for (int r = 0; r <= kReports; ++r) {
      const std::string t = "t" + std::to_string(r);
      // WHERE 0 selects no rows, so only the columns are created.
      benchsqlite::Exec(db,
                        ("CREATE TABLE " + t + " AS SELECT * FROM src." + t + " WHERE 0").c_str());
      // The index exists before the timed insert, so its upkeep for each row is part of the
      // measured work.
      benchsqlite::Exec(
          db, ("CREATE UNIQUE INDEX " + t + "_MAIN ON " + t + "(BBQ, USERID, BTYPE)").c_str());
    }
    state.ResumeTiming();
    benchsqlite::Exec(db, "BEGIN");
    for (int r = 0; r <= kReports; ++r) {
      const std::string t = "t" + std::to_string(r);
      benchsqlite::Exec(db, ("INSERT INTO " + t + " SELECT * FROM src." + t).c_str());
    }
    benchsqlite::Exec(db, "COMMIT");
    state.PauseTiming();
    sqlite3_close(db);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kUnits);
}

// A fixed count of 1 stops the library from choosing its own; each of the three repetitions times
// one whole copy.
BENCHMARK(BM_ScriptCopy)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_SqliteInsertSelect)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char **argv) {
  InitializeInterleaved(argc, argv);
  ScriptBench();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double copy = reporter.Time("BM_ScriptCopy");
  const double sqlite = reporter.Time("BM_SqliteInsertSelect");
  // Nothing is printed unless both times are positive, which also rules out a division by zero.
  // Times of 300 and 200 print 1.50.
  if (copy > 0 && sqlite > 0)
    std::printf(
        "script copy of 20,000 units x 5 reports / SQLite INSERT ... SELECT: %.2f (aim 1)\n",
        copy / sqlite);
  benchmark::Shutdown();
  return 0;
}
