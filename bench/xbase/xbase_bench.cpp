// A report-like table (BBQ, USERID, BTYPE and 200 numeric fields, 50,000
// records): appending and reading it sequentially through the xBase engine,
// side by side with SQLite doing the same work.
#include "bench/xbase/bench_folder.h"
#include "bench/xbase/sqlite_report.h"
#include "platform/xbase/d4api.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace xbase;

namespace {

// Times two jobs in each engine: building the table from nothing, and scanning it whole while
// summing its numbers. Both fills take their data from Key and Value, so the two tables hold the
// same keys and amounts. The append benchmarks time the entire fill, creation and close included,
// while the read benchmarks fill a missing file before timing starts and then open it once. The
// column numbers used throughout rest on the three text columns coming before the numeric ones.
constexpr int kRecords = 50000;
constexpr int kNumbers = 200;

std::string BenchFolder() {
  return benchfolder::BenchFolder("/tmp/xbase-bench-XXXXXX");
}

// Pads with zeros on the left: Key(42, 12) gives "000000000042". The buffer holds at most 31
// characters, so a greater width would be cut.
std::string Key(int i, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*d", width, i);
  return buf;
}

double Value(int record, int field) {
  return double(record % 1000) + field * 0.25;
}

std::vector<FieldDef> ReportFields() {
  std::vector<FieldDef> fields{{"BBQ", 'C', 8, 0}, {"USERID", 'C', 18, 0}, {"BTYPE", 'C', 1, 0}};
  for (int j = 0; j < kNumbers; ++j)
    fields.push_back({std::string("F").append(std::to_string(j)), 'N', 14, 2});
  return fields;
}

void XbaseFill(const std::string &path) {
  Code4 code;
  code.Exclusive = true;
  Data4 *d = d4create(&code, path, ReportFields());
  if (!d)
    std::abort();
  // The field pointers are looked up once, so the record loop pays for assignment only. Positions
  // count from 1 and F0 follows three texts, hence 4 + j.
  std::vector<Field4 *> numbers;
  for (int j = 0; j < kNumbers; ++j)
    numbers.push_back(d4fieldJ(d, 4 + j));
  Field4 *bbq = d4field(d, "BBQ"), *user = d4field(d, "USERID"), *type = d4field(d, "BTYPE");
  for (int i = 0; i < kRecords; ++i) {
    d4appendStart(d, 0);
    d4blank(d);
    f4assign(bbq, "2024----");
    f4assign(user, Key(i, 12));
    f4assign(type, "0");
    for (int j = 0; j < kNumbers; ++j)
      f4assignDouble(numbers[size_t(j)], Value(i, j));
    d4append(d);
  }
  d4close(d);
}

void BM_XbaseAppend(benchmark::State &state) {
  std::string path = BenchFolder() + "/append.dbf";
  for (auto _ : state)
    XbaseFill(path);
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_XbaseSequentialRead(benchmark::State &state) {
  std::string path = BenchFolder() + "/read.dbf";
  if (!std::filesystem::exists(path))
    XbaseFill(path);
  Code4 code;
  Data4 *d = d4open(&code, path);
  for (auto _ : state) {
    double sum = 0;
    size_t keys = 0;
    // A nonzero code from d4top or d4skip ends the scan, whatever its cause.
    for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) {
      keys += f4str(d4fieldJ(d, 2)).size();
      // j runs from 1 here, so 3 + j covers the same fields 4 to 203 as the fill.
      for (int j = 1; j <= kNumbers; ++j)
        sum += f4double(d4fieldJ(d, 3 + j));
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(keys);
  }
  d4close(d);
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void SqliteFill(const std::string &path) {
  benchsqlite::FillReportTable(path, {"BBQ", "USERID", "BTYPE"}, kNumbers, kRecords,
                               [](int i, sqlite3_stmt *st) {
                                 std::string user = Key(i, 12);
                                 sqlite3_bind_text(st, 1, "2024----", -1, SQLITE_STATIC);
                                 // The key string dies when the lambda returns, before the row is
                                 // stepped, so SQLite must take its own copy; the literals outlive
                                 // the statement and need none.
                                 sqlite3_bind_text(st, 2, user.c_str(), -1, SQLITE_TRANSIENT);
                                 sqlite3_bind_text(st, 3, "0", -1, SQLITE_STATIC);
                                 for (int j = 0; j < kNumbers; ++j)
                                   sqlite3_bind_double(st, 4 + j, Value(i, j));
                                 return true;
                               });
}

void BM_SqliteAppend(benchmark::State &state) {
  std::string path = BenchFolder() + "/append.sqlite";
  for (auto _ : state)
    SqliteFill(path);
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_SqliteSequentialRead(benchmark::State &state) {
  std::string path = BenchFolder() + "/read.sqlite";
  if (!std::filesystem::exists(path))
    SqliteFill(path);
  sqlite3 *db = nullptr;
  sqlite3_open(path.c_str(), &db);
  for (auto _ : state) {
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM t", -1, &st, nullptr);
    double sum = 0;
    size_t keys = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      // Result columns count from 0, unlike bind parameters: 1 is USERID and 3 is F0.
      keys += size_t(sqlite3_column_bytes(st, 1));
      for (int j = 0; j < kNumbers; ++j)
        sum += sqlite3_column_double(st, 3 + j);
    }
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(keys);
  }
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kRecords);
}

} // namespace

BENCHMARK(BM_XbaseAppend)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SqliteAppend)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_XbaseSequentialRead)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SqliteSequentialRead)->Unit(benchmark::kMillisecond)->Iterations(2);
