// Single-record saves as the workbook makes them (find the unit's record,
// lock it, read it again, write the cells, unlock), 20,000 of them on a
// shared table that stays open, beside SQLite with its default journal
// saving each row in a transaction of its own. The table's cost of power-cut
// safety is a sync when it starts and stops being written, not one a save.
#include "bench/ratio_reporter.h"
#include "bench/xbase/bench_folder.h"
#include "bench/xbase/sqlite_report.h"
#include "platform/xbase/d4api.h"
#include "platform/xbase/i4api.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace xbase;

namespace {

constexpr int kUnits = 2000;
constexpr int kSaves = 20000;
constexpr int kCells = 20;

std::string SaveFolder() {
  return benchfolder::BenchFolder("/tmp/xbase-save-bench-XXXXXX");
}

std::string UnitKey(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%012d", i);
  return buf;
}

std::vector<FieldDef> SaveFields() {
  std::vector<FieldDef> fields{{"BBQ", 'C', 8, 0}, {"USERID", 'C', 12, 0}};
  for (int j = 0; j < kCells; ++j)
    fields.push_back({"F" + std::to_string(j), 'N', 14, 2});
  return fields;
}

std::string SaveTable() {
  const std::string path = SaveFolder() + "/saves.dbf";
  std::filesystem::remove(path);
  std::filesystem::remove(SaveFolder() + "/saves.cdx");
  Code4 code;
  Data4 *d = d4createIndexed(&code, path, SaveFields(), {{"KEY", "USERID", "", 0, false}});
  if (!d)
    std::abort();
  d4lockAll(d);
  for (int i = 0; i < kUnits; ++i) {
    d4appendStart(d, 0);
    d4blank(d);
    f4assign(d4field(d, "BBQ"), "2024----");
    f4assign(d4field(d, "USERID"), UnitKey(i));
    d4append(d);
  }
  d4close(d);
  return path;
}

void BM_SavesXbase(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = SaveTable();
    state.ResumeTiming();
    Code4 code;
    Data4 *d = d4open(&code, path);
    d4tagSelect(d, d4tag(d, "KEY"));
    std::vector<Field4 *> cells;
    for (int j = 0; j < kCells; ++j)
      cells.push_back(d4field(d, "F" + std::to_string(j)));
    for (int s = 0; s < kSaves; ++s) {
      if (d4seek(d, UnitKey(s % kUnits)) != 0 || d4lock(d, d4recNo(d)) != 0)
        std::abort();
      d4refresh(d);
      for (int j = 0; j < kCells; ++j)
        f4assignDouble(cells[size_t(j)], double(s) + j * 0.25);
      if (d4flush(d) != 0)
        std::abort();
      d4unlock(d);
    }
    d4close(d);
  }
  state.SetItemsProcessed(state.iterations() * kSaves);
}

void BM_SavesSqlite(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = SaveFolder() + "/saves.sqlite";
    std::filesystem::remove(path);
    sqlite3 *db = nullptr;
    sqlite3_open(path.c_str(), &db);
    std::string create = "CREATE TABLE t(BBQ TEXT, USERID TEXT PRIMARY KEY";
    std::string update = "UPDATE t SET ";
    for (int j = 0; j < kCells; ++j) {
      create += ", F" + std::to_string(j) + " REAL";
      update += (j ? ", F" : "F") + std::to_string(j) + "=?";
    }
    benchsqlite::Exec(db, (create + ")").c_str());
    benchsqlite::Exec(db, "BEGIN");
    for (int i = 0; i < kUnits; ++i)
      benchsqlite::Exec(
          db, ("INSERT INTO t(BBQ, USERID) VALUES('2024----', '" + UnitKey(i) + "')").c_str());
    benchsqlite::Exec(db, "COMMIT");
    sqlite3_close(db);
    state.ResumeTiming();
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, (update + " WHERE USERID=?").c_str(), -1, &st, nullptr);
    for (int s = 0; s < kSaves; ++s) {
      // Each save its own transaction, as each workbook save is on its own.
      for (int j = 0; j < kCells; ++j)
        sqlite3_bind_double(st, j + 1, double(s) + j * 0.25);
      const std::string key = UnitKey(s % kUnits);
      sqlite3_bind_text(st, kCells + 1, key.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(st) != SQLITE_DONE)
        std::abort();
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  state.SetItemsProcessed(state.iterations() * kSaves);
}

BENCHMARK(BM_SavesXbase)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SavesSqlite)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double ours = reporter.Time("BM_SavesXbase"), peer = reporter.Time("BM_SavesSqlite");
  if (ours > 0 && peer > 0)
    std::printf("%d single-record saves, table / SQLite (default journal): %.2f (goal 1.2 "
                "or less)\n",
                kSaves, ours / peer);
  return 0;
}
