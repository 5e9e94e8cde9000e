// The returns of 20,000 units on a report of 200 numeric cells: loading
// each unit's record into the report's data cells and saving the cells
// back into the record, through the report table (seek by "MainIndex",
// record lock, flush), side by side with SQLite doing the same work on one
// row per unit and period under a unique index on the same key, each save
// its own transaction. Targets:
// the load pass at least as fast as SQLite's, the save pass within 1.2
// times SQLite's; the ratios are printed after the runs.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/xbase/bench_folder.h"
#include "bench/xbase/sqlite_report.h"
#include "platform/fs/path.h"
#include "taskmodel/tables/report_table.h"

namespace {

using namespace taskmodel;

constexpr int kUnits = 20000;
constexpr int kCells = 200;
constexpr const char *kBbq = "202401--";

std::string Folder() {
  return benchfolder::BenchFolder("/tmp/report-table-bench-XXXXXX");
}

std::string UnitCode(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "U%011d", i);
  return buf;
}

std::string CellValue(int cell, int pass) {
  return std::to_string((cell * 7919 + pass * 13) % 100000) + ".25";
}

class BenchTask : public IReportTask {
public:
  std::string UnitReportName() const override { return "FMB"; }
  TReport *ReportByName(std::string_view) const override { return nullptr; }
};

// A fixed report whose 200 numeric data cells stand in row 1.
std::unique_ptr<TReport> MakeBenchReport(BenchTask &task) {
  auto report = std::make_unique<TReport>(&task);
  report->Name = "ZCB";
  report->Kind = rkFixed;
  report->SetGridSize(1, kCells);
  for (int c = 0; c < kCells; ++c) {
    TDataCell *cell = report->CellAt(0, c)->MainCell()->DataCell();
    cell->Id = c + 1;
    cell->DataType = dtNumeric;
    cell->Len = 14;
    cell->Dec = 2;
  }
  report->AfterLoad();
  return report;
}

// The report, its table and the engine, with every unit's record saved
// once, shared by the xBase runs.
struct XbaseSide {
  BenchTask task;
  std::unique_ptr<TReport> report = MakeBenchReport(task);
  xbase::Code4 engine;
  TReportTable table{*report, engine, TReportTableOptions{}};
  XbaseSide() {
    table.Open(fs::FromNative(Folder() + "/ZCB.Dbf"));
    SavePass(0);
  }
  // Every unit's record written from the cells; the cells are filled once
  // per pass, as the peer binds one set of texts per pass.
  void SavePass(int pass) {
    for (int c = 0; c < kCells; ++c)
      report->DataCells[static_cast<std::size_t>(c)]->SetValue(CellValue(c, pass));
    for (int i = 0; i < kUnits; ++i) {
      report->RecordChanged = true;
      table.SaveRecord({kBbq, UnitCode(i), "0", "", ""});
    }
  }
};

XbaseSide &Xbase() {
  static XbaseSide side;
  return side;
}

std::string SqlitePath() {
  return Folder() + "/zcb.sqlite";
}

sqlite3 *SqliteDb() {
  static sqlite3 *db = [] {
    benchsqlite::FillReportTable(
        SqlitePath(), {"BBQ", "USERID", "BTYPE"}, kCells, kUnits, [](int i, sqlite3_stmt *st) {
          std::string user = UnitCode(i);
          sqlite3_bind_text(st, 1, kBbq, -1, SQLITE_STATIC);
          sqlite3_bind_text(st, 2, user.c_str(), -1, SQLITE_TRANSIENT);
          sqlite3_bind_text(st, 3, "0", -1, SQLITE_STATIC);
          for (int c = 0; c < kCells; ++c)
            sqlite3_bind_text(st, 4 + c, CellValue(c, 0).c_str(), -1, SQLITE_TRANSIENT);
          return true;
        });
    sqlite3 *opened = nullptr;
    sqlite3_open(SqlitePath().c_str(), &opened);
    benchsqlite::Exec(opened, "CREATE UNIQUE INDEX k ON t(BBQ, USERID, BTYPE)");
    benchsqlite::Exec(opened, "PRAGMA synchronous=OFF");
    return opened;
  }();
  return db;
}

void BM_ReportTableLoad(benchmark::State &state) {
  XbaseSide &side = Xbase();
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (int i = 0; i < kUnits; ++i) {
      if (!side.table.LoadRecord({kBbq, UnitCode(i), "0", "", ""}))
        std::abort();
      bytes += side.report->DataCells.back()->Value().size();
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * kUnits);
}

void BM_ReportTableSave(benchmark::State &state) {
  XbaseSide &side = Xbase();
  int pass = 1;
  for (auto _ : state)
    side.SavePass(pass++);
  state.SetItemsProcessed(state.iterations() * kUnits);
}

// The cells' texts of each unit's row, as the report keeps them.
void BM_SqliteLoad(benchmark::State &state) {
  sqlite3 *db = SqliteDb();
  sqlite3_stmt *st = nullptr;
  sqlite3_prepare_v2(db, "SELECT * FROM t WHERE BBQ=? AND USERID=? AND BTYPE=?", -1, &st, nullptr);
  std::vector<std::string> cells(kCells);
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (int i = 0; i < kUnits; ++i) {
      std::string user = UnitCode(i);
      sqlite3_bind_text(st, 1, kBbq, -1, SQLITE_STATIC);
      sqlite3_bind_text(st, 2, user.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 3, "0", -1, SQLITE_STATIC);
      if (sqlite3_step(st) != SQLITE_ROW)
        std::abort();
      for (int c = 0; c < kCells; ++c)
        cells[static_cast<std::size_t>(c)].assign(
            reinterpret_cast<const char *>(sqlite3_column_text(st, 3 + c)));
      bytes += cells.back().size();
      sqlite3_reset(st);
    }
    benchmark::DoNotOptimize(bytes);
  }
  sqlite3_finalize(st);
  state.SetItemsProcessed(state.iterations() * kUnits);
}

// Every unit's row updated in place, each in its own transaction: a saved
// return is the user's own act, visible to other programs at once, as the
// report table writes each record through to the file under its lock.
// Neither side waits for the disk (synchronous off).
void BM_SqliteSave(benchmark::State &state) {
  sqlite3 *db = SqliteDb();
  std::string sql = "UPDATE t SET ";
  for (int c = 0; c < kCells; ++c)
    sql += (c ? ",F" : "F") + std::to_string(c) + "=?";
  sql += " WHERE BBQ=? AND USERID=? AND BTYPE=?";
  sqlite3_stmt *st = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  int pass = 1;
  std::vector<std::string> values(kCells);
  for (auto _ : state) {
    for (int c = 0; c < kCells; ++c)
      values[static_cast<std::size_t>(c)] = CellValue(c, pass);
    for (int i = 0; i < kUnits; ++i) {
      std::string user = UnitCode(i);
      for (int c = 0; c < kCells; ++c)
        sqlite3_bind_text(st, 1 + c, values[static_cast<std::size_t>(c)].c_str(), -1,
                          SQLITE_STATIC);
      sqlite3_bind_text(st, kCells + 1, kBbq, -1, SQLITE_STATIC);
      sqlite3_bind_text(st, kCells + 2, user.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, kCells + 3, "0", -1, SQLITE_STATIC);
      if (sqlite3_step(st) != SQLITE_DONE)
        std::abort();
      sqlite3_reset(st);
    }
    ++pass;
  }
  sqlite3_finalize(st);
  state.SetItemsProcessed(state.iterations() * kUnits);
}

} // namespace

BENCHMARK(BM_ReportTableLoad)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_SqliteLoad)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ReportTableSave)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_SqliteSave)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  Xbase();
  SqliteDb();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double load = reporter.Time("BM_ReportTableLoad");
  const double sqliteLoad = reporter.Time("BM_SqliteLoad");
  const double save = reporter.Time("BM_ReportTableSave");
  const double sqliteSave = reporter.Time("BM_SqliteSave");
  if (load > 0 && sqliteLoad > 0)
    std::printf("loading 20,000 records / SQLite: %.2f (limit 1)\n", load / sqliteLoad);
  if (save > 0 && sqliteSave > 0)
    std::printf("saving 20,000 records / SQLite: %.2f (limit 1.2)\n", save / sqliteSave);
  sqlite3_close(SqliteDb());
  return 0;
}
