// Listing the periods of a 300,000-record report table (24 periods, one
// record in 50 deleted): the engine's sequential scan, Vintrel on the plain
// table and on a copy with a tag led by BBQ, side by side with SQLite's
// SELECT DISTINCT on the same live rows and with reading the table's bytes.
// The ratios to the peers are printed after the runs.
#include "bench/ratio_reporter.h"
#include "bench/xbase/bench_folder.h"
#include "bench/xbase/sqlite_report.h"
#include "platform/xbase/d4api.h"
#include "platform/xbase/i4api.h"
#include "tools/vintrel/vintrel_core.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace xbase;

namespace {

constexpr int kRecords = 300000;
constexpr int kPeriods = 24;
constexpr int kNumbers = 20;

std::string Folder() {
  return benchfolder::BenchFolder("/tmp/vintrel-bench-XXXXXX");
}

// Records come period by period, as a task fills them month after month.
std::string Period(int i) {
  int p = i / (kRecords / kPeriods);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04dM%02d", 2023 + p / 12, p % 12 + 1);
  return buf;
}

bool Deleted(int i) {
  return i % 50 == 7;
}

std::vector<std::string> UnitCodes() {
  std::vector<std::string> codes;
  for (int i = 0; i < kRecords / kPeriods; ++i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%012d", i * 7 + 1000);
    codes.push_back(buf);
  }
  std::shuffle(codes.begin(), codes.end(), std::mt19937(42));
  return codes;
}

void XbaseFill(const std::string &path) {
  std::vector<FieldDef> fields{
      {"BBQ", 'C', 8, 0}, {"USERID", 'C', 18, 0}, {"BTYPE", 'C', 1, 0}, {"UPID", 'C', 18, 0}};
  for (int j = 0; j < kNumbers; ++j)
    fields.push_back({std::string("F").append(std::to_string(j)), 'N', 14, 2});
  Code4 code;
  code.Exclusive = true;
  Data4 *d = d4create(&code, path, fields);
  if (!d)
    std::abort();
  const std::vector<std::string> codes = UnitCodes();
  for (int i = 0; i < kRecords; ++i) {
    d4appendStart(d, 0);
    d4blank(d);
    f4assign(d4fieldJ(d, 1), Period(i));
    f4assign(d4fieldJ(d, 2), codes[size_t(i) % codes.size()]);
    f4assign(d4fieldJ(d, 3), "0");
    f4assign(d4fieldJ(d, 4), "--");
    for (int j = 0; j < kNumbers; ++j)
      f4assignDouble(d4fieldJ(d, 5 + j), double(i % 1000) + j * 0.25);
    if (d4append(d) != 0)
      std::abort();
    if (Deleted(i))
      d4delete(d);
  }
  d4close(d);
}

// The plain table, and a copy whose production index has the unit table's
// tag led by BBQ.
std::string PlainTable() {
  std::string path = Folder() + "/plain.dbf";
  if (!std::filesystem::exists(path))
    XbaseFill(path);
  return path;
}

std::string IndexedTable() {
  std::string path = Folder() + "/indexed.dbf";
  if (!std::filesystem::exists(path)) {
    std::filesystem::copy_file(PlainTable(), path);
    Code4 code;
    code.Exclusive = true;
    Data4 *d = d4open(&code, path);
    if (!d || !i4create(d, {{"TreeIndex", "BBQ+UPID+USERID", ".NOT. DELETED()", 0, false}}))
      std::abort();
    d4close(d);
  }
  return path;
}

std::string SqliteTable() {
  std::string path = Folder() + "/t.sqlite";
  if (std::filesystem::exists(path))
    return path;
  const std::vector<std::string> codes = UnitCodes();
  benchsqlite::FillReportTable(
      path, {"BBQ", "USERID", "BTYPE", "UPID"}, kNumbers, kRecords, [&](int i, sqlite3_stmt *st) {
        if (Deleted(i))
          return false;
        std::string bbq = Period(i);
        sqlite3_bind_text(st, 1, bbq.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, codes[size_t(i) % codes.size()].c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 3, "0", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 4, "--", -1, SQLITE_STATIC);
        for (int j = 0; j < kNumbers; ++j)
          sqlite3_bind_double(st, 5 + j, double(i % 1000) + j * 0.25);
        return true;
      });
  return path;
}

void CheckPeriods(const rtl::TStringList &periods) {
  if (periods.Count() != kPeriods || periods[0] != Period(0) ||
      periods[kPeriods - 1] != Period(kRecords - 1))
    std::abort();
}

void BM_EngineScan(benchmark::State &state) {
  std::string path = PlainTable();
  Code4 code;
  code.SkipDeleted = true;
  code.ReadOnly = true;
  Data4 *d = d4open(&code, path);
  Field4 *bbq = d4field(d, "BBQ");
  for (auto _ : state) {
    size_t bytes = 0;
    for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1))
      bytes += d->Raw(*bbq).size();
    benchmark::DoNotOptimize(bytes);
  }
  d4close(d);
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_VintrelScan(benchmark::State &state) {
  std::string path = PlainTable();
  for (auto _ : state)
    CheckPeriods(vintrel::ListPeriods(path));
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_VintrelIndexed(benchmark::State &state) {
  std::string path = IndexedTable();
  for (auto _ : state)
    CheckPeriods(vintrel::ListPeriods(path));
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_SqliteDistinct(benchmark::State &state) {
  std::string path = SqliteTable();
  sqlite3 *db = nullptr;
  sqlite3_open(path.c_str(), &db);
  for (auto _ : state) {
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "SELECT DISTINCT BBQ FROM t", -1, &st, nullptr);
    int rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
      rows += sqlite3_column_bytes(st, 0) > 0;
    sqlite3_finalize(st);
    if (rows != kPeriods)
      std::abort();
  }
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_ReadBytes(benchmark::State &state) {
  std::string path = PlainTable();
  std::vector<char> buf(1 << 20);
  for (auto _ : state) {
    int fd = open(path.c_str(), O_RDONLY);
    size_t total = 0;
    for (ssize_t n; (n = read(fd, buf.data(), buf.size())) > 0;)
      total += size_t(n);
    close(fd);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

} // namespace

BENCHMARK(BM_ReadBytes)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SqliteDistinct)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_EngineScan)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_VintrelScan)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_VintrelIndexed)->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  // The tables are made before the first timing.
  IndexedTable();
  SqliteTable();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto time = [&](const char *name) { return reporter.Time(name); };
  for (const char *name : {"BM_EngineScan", "BM_VintrelScan", "BM_VintrelIndexed"}) {
    if (time(name) <= 0)
      continue;
    if (time("BM_SqliteDistinct") > 0)
      std::printf("%-18s / SQLite DISTINCT: %.2f\n", name, time(name) / time("BM_SqliteDistinct"));
    if (time("BM_ReadBytes") > 0)
      std::printf("%-18s / reading bytes:   %.2f\n", name, time(name) / time("BM_ReadBytes"));
  }
  return 0;
}
