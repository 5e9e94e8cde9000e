// 10,000 unit-code changes from a list over a task of 12 periods and 3
// data sets (the unit list and a report of 5 numbers; each change all or
// nothing over every set, under the task's journal), beside SQLite making
// the same changes in three attached databases, one transaction a change,
// with the indexes our tables keep (the unit key, the unit list's tree
// key) and full syncs. Printed after the run: the ratio; the aim is
// SQLite's time.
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
#include "calc/compiler/formula_compiler.h"
#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "datatools/batch/unit_recode_sets.h"
#include "datatools/data_set_copy.h"
#include "platform/fs/path.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "units/codes/batch_unit_recode.h"

namespace {

// Measures renaming every unit of a task through a list of code changes and divides the time by
// that of equivalent SQL updates. TRecodeBench builds the inputs once: a task folder whose main
// set is copied into the other sets, and one SQLite file for each set. Each benchmark works on
// fresh copies of these, because a run changes the codes it searches for. RecodeOld and RecodeNew
// supply the same pairs of codes to both sides. main builds the inputs, runs the benchmarks and
// then reads their times.
constexpr int kRecodeUnits = 10000;
constexpr int kRecodeCells = 5;
// The first name matters: SQLite calls a connection's own database "main", so "main.ul" works
// there without an ATTACH. The loops that start at 1, for copying sets and attaching files, rely
// on main being first.
const std::vector<std::string> kRecodeSets = {"main", "s2", "s3"};

// Month 3 gives "202403--"; the eight characters and the terminator fit well within the buffer.
std::vector<std::string> RecodePeriods() {
  std::vector<std::string> periods;
  for (int m = 1; m <= 12; ++m) {
    char code[16];
    std::snprintf(code, sizeof code, "2024%02d--", m);
    periods.push_back(code);
  }
  return periods;
}

std::string RecodeOld(int u) {
  return "E" + std::to_string(100000 + u);
}
// Unit 7 goes from "E100007" to "N100007". Old and new codes differ in their first letter, so no
// change can run into a code still in use under the unique key.
std::string RecodeNew(int u) {
  return "N" + std::to_string(100000 + u);
}

// The task opened to calculate, as the main window holds it.
struct TRecodeTask {
  taskmodel::TReportFileLoader loader;
  xbase::Code4 engine;
  calc::TFormulaCompiler compiler{nullptr};
  std::unique_ptr<taskmodel::TTask> task;
  std::unique_ptr<calc::TTaskReportTables> tables;
  std::unique_ptr<calc::TTaskCalc> calc;
  explicit TRecodeTask(const std::filesystem::path &folder) {
    task = std::make_unique<taskmodel::TTask>(&loader);
    task->OpenFolder(fs::FromNative(folder.string()), true);
    tables = std::make_unique<calc::TTaskReportTables>(*task, engine);
    calc = std::make_unique<calc::TTaskCalc>(*task, *tables, compiler);
  }
  // Released in the reverse of the order they were built: calc was built from the tables and the
  // task, and the tables from the task.
  ~TRecodeTask() {
    calc.reset();
    tables.reset();
    task.reset();
  }
};

struct TRecodeBench {
  std::string folder = benchfolder::BenchFolder("/tmp/unit_recode_benchXXXXXX");
  std::filesystem::path built;

  TRecodeBench() {
    using samples::builder::BuiltReport;
    samples::builder::BuiltTask task;
    task.name = "RECODEBENCH";
    task.reports = {
        BuiltReport{"UL", "单位", taskmodel::rkFixed, {{"名称", taskmodel::dtChar, 40, 0}}, {}},
        BuiltReport{"R0", "报表", taskmodel::rkFixed, {}, {}}};
    for (int i = 0; i < kRecodeCells; ++i)
      task.reports[1].rows.push_back({"金额" + std::to_string(i), taskmodel::dtNumeric, 16, 2});
    for (int u = 0; u < kRecodeUnits; ++u)
      task.units.push_back({RecodeOld(u), "企业" + std::to_string(u), "", "0"});
    task.periods = RecodePeriods();
    task.values = [](const BuiltReport &report, const samples::builder::BuiltUnit &unit,
                     const std::string &) -> std::vector<std::string> {
      if (report.name == "UL")
        return {unit.name};
      // The same amount in each cell as the 12.5 written to the SQLite rows below.
      return std::vector<std::string>(kRecodeCells, "12.50");
    };
    built = samples::builder::BuildTask(folder + "/built", task);
    // Stays open until the constructor ends, so the folder is closed again before a benchmark
    // copies it.
    TRecodeTask open(built);
    for (std::size_t s = 1; s < kRecodeSets.size(); ++s) {
      datatools::TDataSetCopyJob job;
      job.Sources = {"main"};
      job.Target = kRecodeSets[s];
      job.Mode = datatools::OverwriteExisting;
      datatools::CopyDataSets(*open.task, job);
    }

    // The same records in one database a set.
    const std::string periods = [] {
      std::string list;
      for (const std::string &p : RecodePeriods())
        list += (list.empty() ? "'" : ",'") + p + "'";
      return list;
    }();
    for (const std::string &set : kRecodeSets) {
      const std::string path = folder + "/" + set + ".sqlite";
      sqlite3 *db = nullptr;
      sqlite3_open(path.c_str(), &db);
      benchsqlite::Exec(
          db, "CREATE TABLE ul(BBQ TEXT, USERID TEXT, BTYPE TEXT, UPID TEXT, USERNAME TEXT)");
      std::string numbers;
      for (int i = 0; i < kRecodeCells; ++i)
        numbers += ", F" + std::to_string(i) + " REAL";
      benchsqlite::Exec(
          db, ("CREATE TABLE r0(BBQ TEXT, USERID TEXT, BTYPE TEXT" + numbers + ")").c_str());
      // One transaction covers all 240,000 rows of a set (12 periods x 10,000 units x 2 tables),
      // which avoids a commit for each insert.
      benchsqlite::Exec(db, "BEGIN");
      sqlite3_stmt *ul = nullptr, *r0 = nullptr;
      sqlite3_prepare_v2(db, "INSERT INTO ul VALUES(?,?,'0','',?)", -1, &ul, nullptr);
      sqlite3_prepare_v2(db, "INSERT INTO r0 VALUES(?,?,'0',12.5,12.5,12.5,12.5,12.5)", -1, &r0,
                         nullptr);
      for (const std::string &bbq : RecodePeriods())
        for (int u = 0; u < kRecodeUnits; ++u) {
          const std::string code = RecodeOld(u), name = "企业" + std::to_string(u);
          // Both statements take period and code as parameters 1 and 2; only the unit list has a
          // third, the name.
          for (sqlite3_stmt *st : {ul, r0}) {
            sqlite3_bind_text(st, 1, bbq.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, code.c_str(), -1, SQLITE_TRANSIENT);
            if (st == ul)
              sqlite3_bind_text(st, 3, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
          }
        }
      // Statements must be finalized before sqlite3_close, which otherwise refuses to close the
      // connection.
      sqlite3_finalize(ul);
      sqlite3_finalize(r0);
      benchsqlite::Exec(db, "COMMIT");
      // Indexes are made after the load, so they are built once from the finished tables and not
      // updated row by row.
      benchsqlite::Exec(db, "CREATE UNIQUE INDEX ul_main ON ul(BBQ, USERID, BTYPE)");
      benchsqlite::Exec(db, "CREATE INDEX ul_tree ON ul(BBQ, UPID, USERID)");
      benchsqlite::Exec(db, "CREATE UNIQUE INDEX r0_main ON r0(BBQ, USERID, BTYPE)");
      sqlite3_close(db);
    }
    sqlPeriods = periods;
  }
  // Although declared below the constructor, this member is initialized before the constructor's
  // body assigns it.
  std::string sqlPeriods;
};

// Built on the first call, which comes from main before the timed runs.
TRecodeBench &RecodeBench() {
  static TRecodeBench bench;
  return bench;
}

void BM_UnitRecodeList(benchmark::State &state) {
  TRecodeBench &b = RecodeBench();
  const std::filesystem::path work = b.folder + "/work.QRP";
  int done = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A used work folder already holds the new codes, so each run starts from a fresh copy of the
    // built task.
    std::filesystem::remove_all(work);
    std::filesystem::copy(b.built, work, std::filesystem::copy_options::recursive);
    auto open = std::make_unique<TRecodeTask>(work);
    units::TUpdateUserinfos list;
    for (int u = 0; u < kRecodeUnits; ++u)
      list.Add(RecodeOld(u), RecodeNew(u), "");
    state.ResumeTiming();
    {
      // The inner block destroys recode before the timer pauses, so whatever its destructor does
      // is counted, and before open, whose calc it was given, is released.
      datatools::TEverySetRecode recode(*open->calc);
      datatools::RunListRecode(list, recode, [](const std::string &, bool) {});
    }
    state.PauseTiming();
    done = 0;
    // Each comparison adds 1 or 0, so done equals the number of changes that reached usDone in the
    // latest iteration.
    for (int i = 0; i < list.Count(); ++i)
      done += list.At(i).state == units::usDone;
    open.reset();
    state.ResumeTiming();
  }
  if (done != kRecodeUnits)
    state.SkipWithError("not every change was made");
  state.SetItemsProcessed(state.iterations() * kRecodeUnits);
}

void BM_SqliteUpdateKeys(benchmark::State &state) {
  TRecodeBench &b = RecodeBench();
  for (auto _ : state) {
    state.PauseTiming();
    // The updates alter these files, so the work copies are replaced before every iteration.
    for (const std::string &set : kRecodeSets)
      std::filesystem::copy_file(b.folder + "/" + set + ".sqlite",
                                 b.folder + "/work-" + set + ".sqlite",
                                 std::filesystem::copy_options::overwrite_existing);
    sqlite3 *db = nullptr;
    sqlite3_open((b.folder + "/work-main.sqlite").c_str(), &db);
    benchsqlite::Exec(db, "PRAGMA synchronous=FULL");
    for (std::size_t s = 1; s < kRecodeSets.size(); ++s)
      benchsqlite::Exec(
          db, ("ATTACH '" + b.folder + "/work-" + kRecodeSets[s] + ".sqlite' AS " + kRecodeSets[s])
                  .c_str());
    // Holds nine statements, three for each set, prepared before timing starts so that the timed
    // loop only binds, steps and resets them.
    std::vector<sqlite3_stmt *> updates;
    for (const std::string &set : kRecodeSets) {
      for (const char *table : {"ul", "r0"}) {
        sqlite3_stmt *st = nullptr;
        // Parameter 1 is the new code and 2 the old one, the same in all nine statements, so one
        // pair of binds serves them all.
        sqlite3_prepare_v2(db,
                           ("UPDATE " + set + "." + table + " SET USERID=?1 WHERE BBQ IN (" +
                            b.sqlPeriods + ") AND USERID=?2 AND BTYPE='0'")
                               .c_str(),
                           -1, &st, nullptr);
        updates.push_back(st);
      }
      // Rows that name the changed unit in UPID must follow it to the new code; the ul_tree index,
      // led by BBQ and UPID, fits this search.
      sqlite3_stmt *children = nullptr;
      sqlite3_prepare_v2(
          db,
          ("UPDATE " + set + ".ul SET UPID=?1 WHERE BBQ IN (" + b.sqlPeriods + ") AND UPID=?2")
              .c_str(),
          -1, &children, nullptr);
      updates.push_back(children);
    }
    state.ResumeTiming();
    for (int u = 0; u < kRecodeUnits; ++u) {
      const std::string from = RecodeOld(u), to = RecodeNew(u);
      // Each change is its own transaction over the three databases. Unit 7 has its USERID
      // rewritten in 72 rows: 12 periods x 2 tables x 3 sets.
      benchsqlite::Exec(db, "BEGIN");
      for (sqlite3_stmt *st : updates) {
        sqlite3_bind_text(st, 1, to.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, from.c_str(), -1, SQLITE_TRANSIENT);
        // An UPDATE without RETURNING yields no rows, so success is SQLITE_DONE at the first step;
        // any other result ends the process, and no time is reported for incomplete work.
        if (sqlite3_step(st) != SQLITE_DONE)
          std::abort();
        // Without the reset, binding the next unit's codes to this statement would be refused as
        // misuse.
        sqlite3_reset(st);
      }
      benchsqlite::Exec(db, "COMMIT");
    }
    state.PauseTiming();
    for (sqlite3_stmt *st : updates)
      sqlite3_finalize(st);
    sqlite3_close(db);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRecodeUnits);
}

// One pass already makes 10,000 changes, so each side runs a single iteration and is not repeated.
BENCHMARK(BM_UnitRecodeList)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);
BENCHMARK(BM_SqliteUpdateKeys)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);

} // namespace

// The inputs are built before the runs, and the ratio is printed only when both times are
// positive, so leaving out one benchmark with a filter gives no misleading figure.
int main(int argc, char **argv) {
  InitializeInterleaved(argc, argv);
  RecodeBench();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double recode = reporter.Time("BM_UnitRecodeList");
  const double sqlite = reporter.Time("BM_SqliteUpdateKeys");
  if (recode > 0 && sqlite > 0)
    std::printf("10,000 unit-code changes x 12 periods x 3 sets / SQLite updates: %.2f (aim 1)\n",
                recode / sqlite);
  benchmark::Shutdown();
  return 0;
}
