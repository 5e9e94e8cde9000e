// Loading a package of 20,000 units of a task of ten reports (the unit
// list, eight fixed reports of ten numbers and a variable-length table of
// two rows a unit) through the load host into an installation that holds
// none of them, beside SQLite inserting the same rows into ten tables in
// one transaction, with the indexes our tables keep (a unique unit key on
// the fixed tables, the unit list's tree key, the variable-length table's
// two row keys), the marks a load sets (OPTION, SHTAG) and full syncs.
// Both package versions are loaded: version 1.0 (".PAT") and version 3.0
// (".WDT", checked whole before it is stored). Each load should take at
// most SQLite's time; the ratios are printed after the runs.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/exchange/scaled_units.h"
#include "bench/ratio_reporter.h"
#include "bench/xbase/bench_folder.h"
#include "bench/xbase/sqlite_report.h"
#include "exchange/access/net_task.h"
#include "exchange/load/load_host.h"
#include "exchange/packages/package10.h"
#include "exchange/packages/package30.h"
#include "platform/fs/path.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace {

constexpr int kUnits = 20000;
constexpr int kCells = 10;
constexpr const char *kBbq = "202401--";

// An opened builder task of the benchmark.
struct OpenTask {
  taskmodel::TReportFileLoader loader;
  taskmodel::TTask task{&loader};
  explicit OpenTask(const std::filesystem::path &folder) {
    task.OpenFolder(fs::FromNative(folder.string()), true);
    task.DataSets().SelectDataSet(taskmodel::MainDataSetName);
    task.Context().CurrentBbq = kBbq;
    task.RegInfo.Guid = "{LOADBENCH}";
    task.RegInfo.MainVersion = "1";
  }
  exchange::ITask &Access() { return exchange::TaskAccessOf(task); }
};

struct Bench {
  std::string folder = benchfolder::BenchFolder("/tmp/load-bench-XXXXXX");
  std::filesystem::path empty; // the upper level before any load
  std::string package;
  std::string package30;
  int rows = 0; // records and rows the package holds

  Bench() {
    auto lowerFolder = samples::builder::BuildTask(
        folder + "/lower", benchexchange::TenReportTask("LOADBENCH", kUnits, kCells, kBbq));
    empty = samples::builder::BuildTask(folder + "/upper",
                                        benchexchange::TenReportTask("LOADBENCH", 0, kCells, kBbq));
    OpenTask lower(lowerFolder);
    std::vector<int> records;
    exchange::IRpReportData *units = lower.Access().GetUnitReport()->GetData();
    for (bool more = units->First(); more; more = units->Next())
      records.push_back(units->GetRecNo());
    package = fs::FromNative(folder + "/LOWER.PAT");
    exchange::packages::TPackage10Writer writer;
    writer.Task = &lower.Access();
    if (writer.Write(package, records) != kUnits)
      std::abort();
    // As the submit host writes a version 3.0 package.
    package30 = fs::FromNative(folder + "/LOWER.WDT");
    exchange::packages::TBmlistBbhIterator units30(records, *units);
    exchange::packages::TMyTRpMakeDataPackage maker;
    maker.Task = &lower.Access();
    maker.Units = &units30;
    maker.UnitCount = kUnits;
    maker.SaveToFile(package30);
    rows = kUnits * (1 + 8 + 2);
  }
};

Bench &TheBench() {
  static Bench bench;
  return bench;
}

void LoadThroughHost(benchmark::State &state, const std::string &package) {
  Bench &bench = TheBench();
  const std::filesystem::path work = bench.folder + "/work.QRP";
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(work);
    std::filesystem::copy(bench.empty, work, std::filesystem::copy_options::recursive);
    auto upper = std::make_unique<OpenTask>(work);
    upper->task.Options().Option.RecieveUnExistUserMode = 2;
    exchange::load::TLoadDataHost host;
    host.Ask = [](const exchange::load::TLoadQuestion &, bool &dontAsk) {
      dontAsk = true;
      return 2; // no change log
    };
    host.SetTask(&upper->Access());
    state.ResumeTiming();
    const bool loaded = host.LoadPackageFile(nullptr, package);
    state.PauseTiming();
    upper.reset();
    state.ResumeTiming();
    if (!loaded || host.AcceptedUnits() != kUnits) {
      for (const std::string &line : host.Details())
        std::fprintf(stderr, "%s\n", line.c_str());
      state.SkipWithError("the package did not load whole");
      break;
    }
  }
  state.counters["rows"] = bench.rows;
}

void BM_LoadThroughHost(benchmark::State &state) {
  LoadThroughHost(state, TheBench().package);
}

void BM_Load30ThroughHost(benchmark::State &state) {
  LoadThroughHost(state, TheBench().package30);
}

void BM_SqliteInsertSameRows(benchmark::State &state) {
  Bench &bench = TheBench();
  const std::string path = bench.folder + "/peer.db";
  for (auto _ : state) {
    std::filesystem::remove(path);
    sqlite3 *db = nullptr;
    sqlite3_open(path.c_str(), &db);
    benchsqlite::Exec(db, "PRAGMA synchronous=FULL");
    const std::string keys = "BBQ TEXT, USERID TEXT, BTYPE TEXT";
    std::string numbers;
    for (int c = 0; c < kCells; ++c)
      numbers += ", F" + std::to_string(c) + " REAL";
    // The marks a load sets on what it stores: OPTION and SHTAG of a unit's
    // record, the check tag, total-row flag and option of a row.
    benchsqlite::Exec(
        db,
        ("CREATE TABLE DWXX(" + keys + ", UPID TEXT, NAME TEXT, OPTION TEXT, SHTAG TEXT)").c_str());
    benchsqlite::Exec(db, "CREATE UNIQUE INDEX DWXX_MAIN ON DWXX(BBQ, USERID, BTYPE)");
    benchsqlite::Exec(db, "CREATE INDEX DWXX_TREE ON DWXX(BBQ, UPID, USERID)");
    for (int r = 0; r < 8; ++r) {
      const std::string table = "B" + std::to_string(r);
      benchsqlite::Exec(db, ("CREATE TABLE " + table + "(" + keys + numbers + ")").c_str());
      benchsqlite::Exec(
          db,
          ("CREATE UNIQUE INDEX " + table + "_MAIN ON " + table + "(BBQ, USERID, BTYPE)").c_str());
    }
    benchsqlite::Exec(db, ("CREATE TABLE MX(" + keys +
                           ", ISHJ TEXT, NAME TEXT, AMOUNT REAL, SHTAG TEXT, OPTION TEXT)")
                              .c_str());
    benchsqlite::Exec(db, "CREATE INDEX MX_MAIN ON MX(BBQ, USERID, BTYPE, ISHJ)");
    benchsqlite::Exec(db, "CREATE INDEX MX_HZ ON MX(BBQ, USERID, BTYPE, ISHJ)");
    benchsqlite::Exec(db, "BEGIN");
    auto prepare = [db](const std::string &sql) {
      sqlite3_stmt *st = nullptr;
      sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
      return st;
    };
    std::string marks;
    for (int c = 0; c < kCells; ++c)
      marks += ",?";
    sqlite3_stmt *unit = prepare("INSERT INTO DWXX VALUES(?,?,?,'--',?,' 1','1')");
    std::vector<sqlite3_stmt *> fixed;
    for (int r = 0; r < 8; ++r)
      fixed.push_back(prepare("INSERT INTO B" + std::to_string(r) + " VALUES(?,?,?" + marks + ")"));
    sqlite3_stmt *row = prepare("INSERT INTO MX VALUES(?,?,?,'0',?,?,'','')");
    auto step = [](sqlite3_stmt *st) {
      if (sqlite3_step(st) != SQLITE_DONE)
        std::abort();
      sqlite3_reset(st);
    };
    auto bindKeys = [](sqlite3_stmt *st, const std::string &code) {
      sqlite3_bind_text(st, 1, kBbq, -1, SQLITE_STATIC);
      sqlite3_bind_text(st, 2, code.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 3, "0", -1, SQLITE_STATIC);
    };
    for (int u = 0; u < kUnits; ++u) {
      char code[16];
      std::snprintf(code, sizeof code, "U%06d", u);
      const std::string name = std::string("单位") + code;
      bindKeys(unit, code);
      sqlite3_bind_text(unit, 4, name.c_str(), -1, SQLITE_TRANSIENT);
      step(unit);
      for (sqlite3_stmt *st : fixed) {
        bindKeys(st, code);
        for (int c = 0; c < kCells; ++c)
          sqlite3_bind_double(st, 4 + c, c * 3 + 1.25);
        step(st);
      }
      for (const std::string &text : {"甲 " + std::string(code), "乙,\"" + std::string(code)}) {
        bindKeys(row, code);
        sqlite3_bind_text(row, 4, text.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(row, 5, 10.5);
        step(row);
      }
    }
    for (sqlite3_stmt *st : fixed)
      sqlite3_finalize(st);
    sqlite3_finalize(unit);
    sqlite3_finalize(row);
    benchsqlite::Exec(db, "COMMIT");
    sqlite3_close(db);
  }
  state.counters["rows"] = bench.rows;
}

} // namespace

BENCHMARK(BM_LoadThroughHost)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_SqliteInsertSameRows)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Load30ThroughHost)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int main(int argc, char **argv) {
  InitializeInterleaved(argc, argv);
  TheBench();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double sqlite = reporter.Time("BM_SqliteInsertSameRows");
  for (const auto &[name, version] :
       {std::pair{"BM_LoadThroughHost", "1.0"}, std::pair{"BM_Load30ThroughHost", "3.0"}}) {
    const double load = reporter.Time(name);
    if (load > 0 && sqlite > 0)
      std::printf("loading a 20,000-unit package of version %s / SQLite inserting the same rows "
                  "with the same indexes and full syncs: %.2f (limit 1); loading %.0f ms, SQLite "
                  "%.0f ms\n",
                  version, load / sqlite, load, sqlite);
  }
  return 0;
}
