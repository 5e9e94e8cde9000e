// The report-like table with its main tag BBQ+USERID+BTYPE (50,000 and
// 500,000 records): appending with the index kept, random seeks reading ten
// fields, a walk in tag order summing a field, each unit's first record
// (what the unit panel lists), and a reindex; side by side with SQLite doing
// the same work (indexed table, prepared statements, one transaction).
#include "bench/ratio_reporter.h"
#include "bench/xbase/bench_folder.h"
#include "platform/xbase/d4api.h"
#include "platform/xbase/i4api.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace xbase;

namespace {

constexpr int kIdxNumbers = 20;
constexpr int kSeeks = 100000;

std::string IndexBenchFolder() {
  return benchfolder::BenchFolder("/tmp/index-bench-XXXXXX");
}

// Unit codes in a shuffled order, so appends land all over the tag.
const std::vector<std::string> &UnitCodes(int records) {
  static std::map<int, std::vector<std::string>> cache;
  auto &codes = cache[records];
  if (codes.empty()) {
    for (int i = 0; i < records; ++i) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%012d", i * 7 + 1000);
      codes.push_back(buf);
    }
    std::shuffle(codes.begin(), codes.end(), std::mt19937(42));
  }
  return codes;
}

std::string Period(int i) {
  return i % 2 ? "2024-01 " : "2024-02 ";
}

double IdxValue(int record, int field) {
  return double(record % 1000) + field * 0.25;
}

std::vector<FieldDef> IndexBenchFields() {
  std::vector<FieldDef> fields{
      {"BBQ", 'C', 8, 0}, {"USERID", 'C', 18, 0}, {"BTYPE", 'C', 1, 0}, {"ISHJ", 'C', 1, 0}};
  for (int j = 0; j < kIdxNumbers; ++j)
    fields.push_back({std::string("F").append(std::to_string(j)), 'N', 14, 2});
  return fields;
}

void XbaseIndexedFill(const std::string &path, int records) {
  std::filesystem::remove(path);
  std::filesystem::remove(path.substr(0, path.size() - 4) + ".cdx");
  Code4 code;
  Data4 *d = d4createIndexed(
      &code, path, IndexBenchFields(),
      {{"MainIndex", "BBQ+USERID+BTYPE", ".NOT. DELETED()", r4uniqueContinue, false}});
  if (!d)
    std::abort();
  d4lockAll(d);
  std::vector<Field4 *> numbers;
  for (int j = 0; j < kIdxNumbers; ++j)
    numbers.push_back(d4fieldJ(d, 5 + j));
  Field4 *bbq = d4field(d, "BBQ"), *user = d4field(d, "USERID"), *type = d4field(d, "BTYPE");
  const auto &codes = UnitCodes(records);
  for (int i = 0; i < records; ++i) {
    d4appendStart(d, 0);
    d4blank(d);
    f4assign(bbq, Period(i));
    f4assign(user, codes[size_t(i)]);
    f4assign(type, "0");
    for (int j = 0; j < kIdxNumbers; ++j)
      f4assignDouble(numbers[size_t(j)], IdxValue(i, j));
    if (d4append(d) != 0)
      std::abort();
  }
  d4unlock(d);
  d4close(d);
}

void IdxExec(sqlite3 *db, const char *sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
    std::abort();
}

void SqliteIndexedFill(const std::string &path, int records) {
  std::filesystem::remove(path);
  sqlite3 *db = nullptr;
  sqlite3_open(path.c_str(), &db);
  std::string create = "CREATE TABLE t(BBQ TEXT, USERID TEXT, BTYPE TEXT, ISHJ TEXT";
  std::string insert = "INSERT INTO t VALUES(?,?,?,?";
  for (int j = 0; j < kIdxNumbers; ++j) {
    create.append(", F").append(std::to_string(j)).append(" REAL");
    insert += ",?";
  }
  IdxExec(db, (create + ")").c_str());
  IdxExec(db, "CREATE INDEX MainIndex ON t(BBQ, USERID, BTYPE)");
  IdxExec(db, "BEGIN");
  sqlite3_stmt *st = nullptr;
  sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &st, nullptr);
  const auto &codes = UnitCodes(records);
  for (int i = 0; i < records; ++i) {
    std::string bbq = Period(i);
    sqlite3_bind_text(st, 1, bbq.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, codes[size_t(i)].c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 3, "0", -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 4, "0", -1, SQLITE_STATIC);
    for (int j = 0; j < kIdxNumbers; ++j)
      sqlite3_bind_double(st, 5 + j, IdxValue(i, j));
    if (sqlite3_step(st) != SQLITE_DONE)
      std::abort();
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  IdxExec(db, "COMMIT");
  sqlite3_close(db);
}

std::string XbaseTable(int records) {
  std::string path = IndexBenchFolder() + "/rep" + std::to_string(records) + ".dbf";
  if (!std::filesystem::exists(path))
    XbaseIndexedFill(path, records);
  return path;
}

std::string SqliteTable(int records) {
  std::string path = IndexBenchFolder() + "/rep" + std::to_string(records) + ".sqlite";
  if (!std::filesystem::exists(path))
    SqliteIndexedFill(path, records);
  return path;
}

// The keys the seeks look for, in a random order.
std::vector<std::pair<std::string, std::string>> SeekKeys(int records) {
  const auto &codes = UnitCodes(records);
  std::mt19937 rng(9);
  std::vector<std::pair<std::string, std::string>> keys;
  for (int i = 0; i < kSeeks; ++i) {
    int at = int(rng() % unsigned(records));
    keys.emplace_back(Period(at), codes[size_t(at)]);
  }
  return keys;
}

void BM_IndexAppendXbase(benchmark::State &state) {
  int records = int(state.range(0));
  std::string path = IndexBenchFolder() + "/append.dbf";
  for (auto _ : state)
    XbaseIndexedFill(path, records);
  state.SetItemsProcessed(state.iterations() * records);
}

void BM_IndexAppendSqlite(benchmark::State &state) {
  int records = int(state.range(0));
  std::string path = IndexBenchFolder() + "/append.sqlite";
  for (auto _ : state)
    SqliteIndexedFill(path, records);
  state.SetItemsProcessed(state.iterations() * records);
}

void BM_IndexSeekXbase(benchmark::State &state) {
  int records = int(state.range(0));
  std::string path = XbaseTable(records);
  auto keys = SeekKeys(records);
  Code4 code;
  Data4 *d = d4open(&code, path);
  d4tagSelect(d, d4tag(d, "MainIndex"));
  std::vector<Field4 *> fields;
  for (int j = 0; j < 10; ++j)
    fields.push_back(d4fieldJ(d, 5 + j));
  for (auto _ : state) {
    double sum = 0;
    for (auto &[bbq, user] : keys) {
      std::string key = bbq;
      key += user;
      key.resize(8 + 18, ' ');
      key += '0';
      if (d4seek(d, key) != r4success)
        std::abort();
      for (Field4 *f : fields)
        sum += f4double(f);
    }
    benchmark::DoNotOptimize(sum);
  }
  d4close(d);
  state.SetItemsProcessed(state.iterations() * kSeeks);
}

void BM_IndexSeekSqlite(benchmark::State &state) {
  int records = int(state.range(0));
  std::string path = SqliteTable(records);
  auto keys = SeekKeys(records);
  sqlite3 *db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_stmt *st = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT F0,F1,F2,F3,F4,F5,F6,F7,F8,F9 FROM t WHERE BBQ=? AND USERID=? AND "
                     "BTYPE=?",
                     -1, &st, nullptr);
  for (auto _ : state) {
    double sum = 0;
    for (auto &[bbq, user] : keys) {
      sqlite3_bind_text(st, 1, bbq.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(st, 2, user.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(st, 3, "0", -1, SQLITE_STATIC);
      if (sqlite3_step(st) != SQLITE_ROW)
        std::abort();
      for (int j = 0; j < 10; ++j)
        sum += sqlite3_column_double(st, j);
      sqlite3_reset(st);
    }
    benchmark::DoNotOptimize(sum);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kSeeks);
}

void BM_IndexWalkXbase(benchmark::State &state) {
  int records = int(state.range(0));
  std::string path = XbaseTable(records);
  Code4 code;
  Data4 *d = d4open(&code, path);
  d4tagSelect(d, d4tag(d, "MainIndex"));
  Field4 *f = d4field(d, "F3");
  for (auto _ : state) {
    double sum = 0;
    long n = 0;
    for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) {
      sum += f4double(f);
      ++n;
    }
    if (n != records)
      std::abort();
    benchmark::DoNotOptimize(sum);
  }
  d4close(d);
  state.SetItemsProcessed(state.iterations() * records);
}

void BM_IndexWalkSqlite(benchmark::State &state) {
  int records = int(state.range(0));
  std::string path = SqliteTable(records);
  sqlite3 *db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_stmt *st = nullptr;
  sqlite3_prepare_v2(db, "SELECT F3 FROM t ORDER BY BBQ, USERID, BTYPE", -1, &st, nullptr);
  for (auto _ : state) {
    double sum = 0;
    long n = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      sum += sqlite3_column_double(st, 0);
      ++n;
    }
    sqlite3_reset(st);
    if (n != records)
      std::abort();
    benchmark::DoNotOptimize(sum);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * records);
}

// Each unit's first live record in tag order, as the unit panel asks.
void BM_IndexFirstsXbase(benchmark::State &state) {
  int records = int(state.range(0));
  std::string path = XbaseTable(records);
  Code4 code;
  Data4 *d = d4open(&code, path);
  Tag4 *tag = d4tag(d, "MainIndex");
  std::vector<TKeyPrefixFirst> firsts;
  for (auto _ : state) {
    if (d4index(d)->FirstRecordsByPrefix(*tag, 8 + 18, firsts) != 0 ||
        firsts.size() != size_t(records))
      std::abort();
    benchmark::DoNotOptimize(firsts.data());
  }
  d4close(d);
  state.SetItemsProcessed(state.iterations() * records);
}

void BM_IndexFirstsSqlite(benchmark::State &state) {
  int records = int(state.range(0));
  std::string path = SqliteTable(records);
  sqlite3 *db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_stmt *st = nullptr;
  sqlite3_prepare_v2(db, "SELECT BBQ, USERID, MIN(rowid) FROM t GROUP BY BBQ, USERID", -1, &st,
                     nullptr);
  for (auto _ : state) {
    long n = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_text(st, 1));
      ++n;
    }
    sqlite3_reset(st);
    if (n != records)
      std::abort();
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * records);
}

void BM_IndexReindexXbase(benchmark::State &state) {
  int records = int(state.range(0));
  std::string path = XbaseTable(records);
  Code4 code;
  code.Exclusive = true;
  Data4 *d = d4open(&code, path);
  for (auto _ : state)
    if (d4reindex(d) != 0)
      std::abort();
  d4close(d);
  state.SetItemsProcessed(state.iterations() * records);
}

void BM_IndexReindexSqlite(benchmark::State &state) {
  int records = int(state.range(0));
  std::string path = SqliteTable(records);
  sqlite3 *db = nullptr;
  sqlite3_open(path.c_str(), &db);
  for (auto _ : state)
    IdxExec(db, "REINDEX MainIndex");
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * records);
}

#define INDEX_BENCH(fn)                                                                            \
  BENCHMARK(fn)->Arg(50000)->Arg(500000)->Unit(benchmark::kMillisecond)->Iterations(1)

INDEX_BENCH(BM_IndexAppendXbase);
INDEX_BENCH(BM_IndexAppendSqlite);
INDEX_BENCH(BM_IndexSeekXbase);
INDEX_BENCH(BM_IndexSeekSqlite);
INDEX_BENCH(BM_IndexWalkXbase);
INDEX_BENCH(BM_IndexWalkSqlite);
INDEX_BENCH(BM_IndexFirstsXbase);
INDEX_BENCH(BM_IndexFirstsSqlite);
INDEX_BENCH(BM_IndexReindexXbase);
INDEX_BENCH(BM_IndexReindexSqlite);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const std::pair<const char *, const char *> kinds[] = {{"Append", "appending"},
                                                         {"Seek", "seeking"},
                                                         {"Walk", "walking in tag order"},
                                                         {"Firsts", "each unit's first record"}};
  for (const char *records : {"50000", "500000"})
    for (const auto &[kind, what] : kinds) {
      const double ours = reporter.TimeWith(std::string("BM_Index") + kind + "Xbase", records);
      const double peer = reporter.TimeWith(std::string("BM_Index") + kind + "Sqlite", records);
      if (ours > 0 && peer > 0)
        std::printf("%s, %s records, indexed table / SQLite: %.2f\n", what, records, ours / peer);
    }
  return 0;
}
