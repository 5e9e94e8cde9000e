// Importing an RSW history table of 50,000 records (1,250 units of 40
// rows) into three reports of 20, 10 and 10 value rows of a fresh task,
// beside SQLite inserting the same rows (the unit list and one row per
// unit and report) into tables with a unique index on the unit key, in
// one transaction with SQLite's default syncs. Neither side's timed run
// creates its tables: SQLite's are made before its clock starts, and ours
// (the unit list and the three reports' tables of the period) are opened,
// and so created, before ours starts, as they stand when a clerk imports
// into a task already in use. Printed after the runs: the ratio in real and
// in processor time; the aim is within twice SQLite's time.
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
#include "calc/task/task_eval_context.h"
#include "import/monthly_imports.h"
#include "platform/fs/path.h"
#include "platform/xbase/d4api.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace {

constexpr int kRswUnits = 1250;
constexpr int kRswRows[3] = {20, 10, 10};
constexpr int kRswRowsPerUnit = 40;
constexpr const char *kRswBbq = "202401--";

double RswValue(int unit, int row) {
  return static_cast<double>((unit * 31 + row * 7) % 100000) + 0.25;
}

// The last two characters of Z_DM: 1,296 codes "00" to "ZZ".
std::string RswUnitSuffix(int unit) {
  const char *digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  return {digits[unit / 36], digits[unit % 36]};
}

// Every question answered "import", never asked again.
class TBenchImportHost : public import::IImportHost {
public:
  int Ask(const std::string &, const std::string &, const std::string &) override {
    return import::AnswerFirst | import::AnswerNeverAsk;
  }
  void ShowError(const std::string &) override { ++errors; }
  int errors = 0;
};

struct TRswBench {
  std::string folder = benchfolder::BenchFolder("/tmp/import_benchXXXXXX");
  std::filesystem::path task;
  std::string table;

  TRswBench() {
    using samples::builder::BuiltReport;
    samples::builder::BuiltTask built;
    built.name = "RSWBENCH";
    built.reports = {
        BuiltReport{"UL", "单位", taskmodel::rkFixed, {{"名称", taskmodel::dtChar, 40, 0}}, {}}};
    for (int r = 0; r < 3; ++r) {
      BuiltReport report{std::string("F") + char('A' + r), "报表", taskmodel::rkFixed, {}, {}};
      for (int i = 0; i < kRswRows[r]; ++i)
        report.rows.push_back({"金额" + std::to_string(i), taskmodel::dtNumeric, 12, 2});
      built.reports.push_back(report);
    }
    built.units = {{"R", "总局", "", "9"}};
    built.periods = {kRswBbq};
    task = samples::builder::BuildTask(std::filesystem::path(folder) / "base", built);

    table = folder + "/A0012401.DBF";
    xbase::Code4 code;
    code.Exclusive = true;
    xbase::Data4 *d = xbase::d4create(
        &code, table, {{"Z_DM", 'C', 6, 0}, {"XH1", 'N', 4, 0}, {"A1", 'N', 12, 2}});
    if (!d)
      std::abort();
    xbase::Field4 *key = xbase::d4field(d, "Z_DM"), *row = xbase::d4field(d, "XH1"),
                  *value = xbase::d4field(d, "A1");
    for (int u = 0; u < kRswUnits; ++u)
      for (int r = 0; r < kRswRowsPerUnit; ++r) {
        xbase::d4appendStart(d, 0);
        xbase::d4blank(d);
        xbase::f4assign(key, "0000" + RswUnitSuffix(u));
        xbase::f4assignDouble(row, r + 1);
        xbase::f4assignDouble(value, RswValue(u, r));
        xbase::d4append(d);
      }
    xbase::d4close(d);
  }
};

TRswBench &RswBench() {
  static TRswBench bench;
  return bench;
}

void BM_RswHistoryImport(benchmark::State &state) {
  TRswBench &b = RswBench();
  static int run = 0;
  int imported = 0, errors = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::filesystem::path target =
        std::filesystem::path(b.folder) / ("run" + std::to_string(++run)) / b.task.filename();
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy(b.task, target, std::filesystem::copy_options::recursive);
    taskmodel::TReportFileLoader loader;
    taskmodel::TTask task(&loader);
    task.OpenFolder(fs::FromNative(target.string()), true);
    xbase::Code4 engine;
    calc::TTaskReportTables tables(task, engine);
    for (const char *report : {"UL", "FA", "FB", "FC"})
      tables.TableOf(*taskmodel::FileReportOf(task, report));
    TBenchImportHost host;
    state.ResumeTiming();
    import::TImportYuebaoRsw importer(task, tables, host);
    importer.MappingLines = {fs::FromNative(b.table) + "->FA+FB+FC"};
    importer.RunImport();
    tables.CloseAll();
    imported = importer.ImportedCount();
    errors = host.errors;
  }
  if (imported != kRswUnits || errors != 0)
    state.SkipWithError("not every unit was imported");
  state.SetItemsProcessed(state.iterations() * kRswUnits * kRswRowsPerUnit);
}

// The unit list and the three reports' rows, each table with its unique
// unit key, in one transaction.
void BM_SqliteInsert(benchmark::State &state) {
  TRswBench &b = RswBench();
  static int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = b.folder + "/insert" + std::to_string(++run) + ".sqlite";
    sqlite3 *db = nullptr;
    sqlite3_open(path.c_str(), &db);
    std::vector<std::string> inserts;
    for (int t = 0; t < 4; ++t) {
      const int numbers = t == 0 ? 0 : kRswRows[t - 1];
      const std::string name = "t" + std::to_string(t);
      std::string create = "CREATE TABLE " + name + "(BBQ TEXT, USERID TEXT, BTYPE TEXT";
      std::string insert = "INSERT INTO " + name + " VALUES(?,?,?";
      if (t == 0) {
        create += ", UPID TEXT, USERNAME TEXT";
        insert += ",?,?";
      }
      for (int i = 0; i < numbers; ++i) {
        create += ", F" + std::to_string(i) + " REAL";
        insert += ",?";
      }
      benchsqlite::Exec(db, (create + ")").c_str());
      benchsqlite::Exec(
          db, ("CREATE UNIQUE INDEX k" + name + " ON " + name + "(BBQ, USERID, BTYPE)").c_str());
      inserts.push_back(insert + ")");
    }
    state.ResumeTiming();
    benchsqlite::Exec(db, "BEGIN");
    std::vector<sqlite3_stmt *> statements;
    for (const std::string &insert : inserts) {
      sqlite3_stmt *st = nullptr;
      sqlite3_prepare_v2(db, insert.c_str(), -1, &st, nullptr);
      statements.push_back(st);
    }
    for (int u = 0; u < kRswUnits; ++u) {
      const std::string code = "A" + RswUnitSuffix(u);
      int row = 0;
      for (int t = 0; t < 4; ++t) {
        sqlite3_stmt *st = statements[static_cast<std::size_t>(t)];
        sqlite3_bind_text(st, 1, kRswBbq, -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 2, code.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, "0", -1, SQLITE_STATIC);
        if (t == 0) {
          sqlite3_bind_text(st, 4, "R", -1, SQLITE_STATIC);
          sqlite3_bind_text(st, 5, code.c_str(), -1, SQLITE_TRANSIENT);
        } else {
          for (int i = 0; i < kRswRows[t - 1]; ++i)
            sqlite3_bind_double(st, 4 + i, RswValue(u, row++));
        }
        if (sqlite3_step(st) != SQLITE_DONE)
          std::abort();
        sqlite3_reset(st);
      }
    }
    for (sqlite3_stmt *st : statements)
      sqlite3_finalize(st);
    benchsqlite::Exec(db, "COMMIT");
    sqlite3_close(db);
  }
  state.SetItemsProcessed(state.iterations() * kRswUnits * kRswRowsPerUnit);
}

BENCHMARK(BM_RswHistoryImport)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_SqliteInsert)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char **argv) {
  InitializeInterleaved(argc, argv);
  RswBench();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double import = reporter.Time("BM_RswHistoryImport");
  const double sqlite = reporter.Time("BM_SqliteInsert");
  if (import > 0 && sqlite > 0)
    std::printf("RSW history import of 50,000 records into 3 reports / SQLite: %.2f (aim 2)\n",
                import / sqlite);
  reporter.PrintCpuRatio("BM_RswHistoryImport", "BM_SqliteInsert");
  benchmark::Shutdown();
  return 0;
}
