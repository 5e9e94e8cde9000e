// Totals of 20,000 enterprises with 200 money cells each, under 100
// district offices and one bureau: every summary unit re-totalled from the
// bottom (its records written, its computed cells recalculated), beside
// SQLite summing the same rows per parent with GROUP BY and writing the 101
// total rows with a full sync, and beside reading the report table's bytes.
// Printed after the runs: both ratios; the aims are within one and a half
// times SQLite and within twice the bytes.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/xbase/bench_folder.h"
#include "bench/xbase/sqlite_report.h"
#include "platform/fs/path.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task.h"
#include "tests/support/calc_task_host.h"
#include "totals/sums/unit_tree_sum.h"

namespace {

// Builds a three-level tree of units with their money cells in a report task and again in an
// SQLite table, then times three jobs on them: the program's totals from the bottom up, a GROUP BY
// that also writes its totals, and a plain read of the report table's file. The benchmarks share
// one TSumBench, which main builds before the runs so that its cost stays out of the times. The
// totals write into the same tables the fixture opened, so repeated runs work on data that already
// holds earlier totals. Main prints the first time over each of the other two.
constexpr const char *kSumBbq = "202401--";
constexpr int kSumUnits = 20000;
constexpr int kSumOffices = 100;
constexpr int kSumCells = 200;

// Computed from the position so that both stores get equal numbers: unit 3, cell 2 gives 93 + 34 =
// 127, so 127.25. The quarter is exact in binary, so the order of adding does not change a total.
double SumBenchValue(int unit, int cell) {
  return static_cast<double>((unit * 31 + cell * 17) % 100000) + 0.25;
}

std::string OfficeCode(int office) {
  return "D" + std::to_string(100 + office);
}
std::string FirmCode(int unit) {
  return "E" + std::to_string(100000 + unit);
}

// Holds the open task and the database for the three benchmarks. fixDbf is the file of the money
// report's table, which the byte-reading benchmark opens directly.
struct TSumBench {
  std::string folder = benchfolder::BenchFolder("/tmp/totals_benchXXXXXX");
  std::string fixDbf, sqlitePath;
  std::unique_ptr<testsupport::CalcTaskHost> host;
  sqlite3 *db = nullptr;

  // Builds the task, opens it, appends units and money rows through its tables, then fills SQLite
  // from the same functions.
  TSumBench() {
    using samples::builder::BuiltReport;
    samples::builder::BuiltTask task;
    task.name = "SUMBENCH";
    BuiltReport fix{"FIX", "汇总表", taskmodel::rkFixed, {}, {}};
    for (int i = 0; i < kSumCells; ++i)
      fix.rows.push_back({"金额" + std::to_string(i), taskmodel::dtNumeric, 16, 2});
    fix.autoSum = true;
    task.reports = {
        BuiltReport{"UL", "单位", taskmodel::rkFixed, {{"名称", taskmodel::dtChar, 40, 0}}, {}},
        fix};
    // The builder is given only the bureau "R". The offices and enterprises are appended below, so
    // its values callback has nothing to give for the money report.
    task.units = {{"R", "总局", "", "9"}};
    task.periods = {kSumBbq};
    task.values = [](const BuiltReport &report, const samples::builder::BuiltUnit &unit,
                     const std::string &) -> std::vector<std::string> {
      if (report.name == "UL")
        return {unit.name};
      return {};
    };
    const std::filesystem::path built = samples::builder::BuildTask(folder, task);
    host = std::make_unique<testsupport::CalcTaskHost>(built, nullptr);
    host->task->Context().CurrentBbq = kSumBbq;
    taskmodel::TRpDataset &units = host->Table("UL");
    taskmodel::TRpDataset &data = host->Table("FIX");
    // Appends one unit record. Type "9" marks a summary unit and "0" an enterprise, and the parent
    // code alone places the unit in the tree.
    auto addUnit = [&units](const std::string &code, const std::string &upid, const char *type) {
      units.BeginAppend();
      units.SetFieldText("BBQ", kSumBbq);
      units.SetFieldText("USERID", code);
      units.SetFieldText("UPID", upid);
      units.SetFieldText("BTYPE", type);
      units.SetFieldText("USERNAME", "单位" + code);
      units.Post();
    };
    // The offices get a unit record but no money row here; their figures come from the totals.
    for (int o = 0; o < kSumOffices; ++o)
      addUnit(OfficeCode(o), "R", "9");
    for (int u = 0; u < kSumUnits; ++u) {
      // Deals the enterprises out in turn, 200 to each office: unit 205 goes to office 5, "D105".
      // The SQLite rows below use the same remainder, so both trees match.
      addUnit(FirmCode(u), OfficeCode(u % kSumOffices), "0");
      data.BeginAppend();
      data.SetFieldText("BBQ", kSumBbq);
      data.SetFieldText("USERID", FirmCode(u));
      data.SetFieldText("BTYPE", "0");
      for (int i = 0; i < kSumCells; ++i)
        data.SetFieldText(samples::builder::BuiltCellName(i),
                          std::to_string(static_cast<long long>(SumBenchValue(u, i))) + ".25");
      data.Post();
    }
    // Both tables are flushed before the runs, since one benchmark reads the money table's file
    // and not its records.
    units.Flush();
    data.Flush();
    fixDbf = fs::ToNative(data.FileName());

    sqlitePath = folder + "/sums.sqlite";
    benchsqlite::FillReportTable(sqlitePath, {"BBQ", "USERID", "BTYPE", "UPID"}, kSumCells,
                                 kSumUnits, [](int u, sqlite3_stmt *st) {
                                   // These two strings end with the callback, so they are bound as
                                   // SQLITE_TRANSIENT and copied. The four key columns take
                                   // parameters 1 to 4 and the cells follow from 5.
                                   const std::string code = FirmCode(u);
                                   const std::string parent = OfficeCode(u % kSumOffices);
                                   sqlite3_bind_text(st, 1, kSumBbq, -1, SQLITE_STATIC);
                                   sqlite3_bind_text(st, 2, code.c_str(), -1, SQLITE_TRANSIENT);
                                   sqlite3_bind_text(st, 3, "0", -1, SQLITE_STATIC);
                                   sqlite3_bind_text(st, 4, parent.c_str(), -1, SQLITE_TRANSIENT);
                                   for (int i = 0; i < kSumCells; ++i)
                                     sqlite3_bind_double(st, 5 + i, SumBenchValue(u, i));
                                   return true;
                                 });
    sqlite3_open(sqlitePath.c_str(), &db);
    // Period first, then parent, so the rows of one office lie together in the index and the
    // grouping need not sort them.
    benchsqlite::Exec(db, "CREATE INDEX treeindex ON t(BBQ, UPID, USERID)");
    // The total rows go to a table of their own, made here untimed; each
    // run replaces them in one transaction, synced as ours are written.
    benchsqlite::Exec(db, "CREATE TABLE s AS SELECT * FROM t WHERE 0");
    // INSERT OR REPLACE needs this unique key to find the earlier total of a unit. Without it,
    // each run would add another 101 rows.
    benchsqlite::Exec(db, "CREATE UNIQUE INDEX sk ON s(BBQ, USERID, BTYPE)");
    benchsqlite::Exec(db, "PRAGMA synchronous=FULL");
  }
  ~TSumBench() {
    sqlite3_close(db);
    host.reset();
  }
};

// Built at the first call, which main makes before the runs, and shared from then on.
TSumBench &SumBench() {
  static TSumBench bench;
  return bench;
}

void BM_UnitTreeSum(benchmark::State &state) {
  TSumBench &b = SumBench();
  const std::vector<taskmodel::TReport *> reports{&b.host->Report("UL"), &b.host->Report("FIX")};
  std::size_t written = 0;
  for (auto _ : state) {
    // A new object for each run, so that Totalled counts the units of this run alone.
    totals::TUnitTreeSum sum(*b.host->calc, nullptr, nullptr);
    sum.SumUnitTree(reports, "R", false, true);
    written = sum.Totalled.size();
  }
  // The 100 offices and the bureau make 101.
  if (written != kSumOffices + 1)
    state.SkipWithError("not every summary unit was written");
  state.SetItemsProcessed(state.iterations() * kSumUnits);
}

// The same sums per district office, then the bureau's from them, the 101
// total rows written with a full sync.
void BM_SqliteGroupBy(benchmark::State &state) {
  TSumBench &b = SumBench();
  // Two statements are put together here: the query sums F0 to F199 per parent, and the insert
  // takes the four keys as ?1 to ?4 and the cells as ?5 to ?204.
  std::string sql = "SELECT UPID";
  for (int i = 0; i < kSumCells; ++i)
    sql += ", SUM(F" + std::to_string(i) + ")";
  sql += " FROM t WHERE BBQ=?1 AND BTYPE='0' GROUP BY UPID";
  std::string insert = "INSERT OR REPLACE INTO s(BBQ, USERID, BTYPE, UPID";
  for (int i = 0; i < kSumCells; ++i)
    insert += ", F" + std::to_string(i);
  insert += ") VALUES(?1, ?2, ?3, ?4";
  for (int i = 0; i < kSumCells; ++i)
    insert += ", ?" + std::to_string(i + 5);
  insert += ")";
  sqlite3_stmt *st = nullptr, *put = nullptr;
  sqlite3_prepare_v2(b.db, sql.c_str(), -1, &st, nullptr);
  sqlite3_prepare_v2(b.db, insert.c_str(), -1, &put, nullptr);
  // Writes one total row. The lambda copies the statement pointer, so it must come after the
  // prepare that sets it.
  auto write = [put](const std::string &code, const char *type, const char *parent,
                     const double *sums) {
    sqlite3_bind_text(put, 1, kSumBbq, -1, SQLITE_STATIC);
    sqlite3_bind_text(put, 2, code.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(put, 3, type, -1, SQLITE_STATIC);
    sqlite3_bind_text(put, 4, parent, -1, SQLITE_TRANSIENT);
    for (int i = 0; i < kSumCells; ++i)
      sqlite3_bind_double(put, i + 5, sums[i]);
    // A failed write stops the program, because a time without the writes would not be comparable.
    if (sqlite3_step(put) != SQLITE_DONE)
      std::abort();
    // Reset so that the next total can bind new values to the same statement.
    sqlite3_reset(put);
  };
  int groups = 0;
  for (auto _ : state) {
    // office is overwritten by each group, while top gathers the groups into the bureau's total.
    std::vector<double> top(kSumCells, 0), office(kSumCells, 0);
    groups = 0;
    // One transaction covers the 101 rows, so they are synced together at the commit and not one
    // by one.
    benchsqlite::Exec(b.db, "BEGIN");
    sqlite3_bind_text(st, 1, kSumBbq, -1, SQLITE_STATIC);
    while (sqlite3_step(st) == SQLITE_ROW) {
      ++groups;
      for (int i = 0; i < kSumCells; ++i) {
        office[static_cast<std::size_t>(i)] = sqlite3_column_double(st, i + 1);
        top[static_cast<std::size_t>(i)] += office[static_cast<std::size_t>(i)];
      }
      // The text pointer holds only until the query's next step; the call turns it into a string
      // first.
      write(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)), "9", "R", office.data());
    }
    sqlite3_reset(st);
    // The bureau's row can be written only now, when the last office has been added to top. It has
    // no parent, so the code is empty.
    write("R", "9", "", top.data());
    benchsqlite::Exec(b.db, "COMMIT");
  }
  // Both statements must be finalized before the fixture closes the database, which refuses to
  // close while any remain.
  sqlite3_finalize(st);
  sqlite3_finalize(put);
  if (groups != kSumOffices)
    state.SkipWithError("the query lost offices");
  state.SetItemsProcessed(state.iterations() * kSumUnits);
}

void BM_ReadTableBytes(benchmark::State &state) {
  TSumBench &b = SumBench();
  for (auto _ : state) {
    std::ifstream in(b.fixDbf, std::ios::binary);
    // The size is asked in each run, since the totals write to this same table.
    std::vector<char> bytes(std::filesystem::file_size(b.fixDbf));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Adding up the bytes makes the run touch what it read. The sum may wrap, which is well
    // defined for an unsigned number and does no harm, as its value is not used.
    unsigned sum = 0;
    for (char c : bytes)
      sum += static_cast<unsigned char>(c);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kSumUnits);
}

BENCHMARK(BM_UnitTreeSum)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_SqliteGroupBy)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ReadTableBytes)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char **argv) {
  InitializeInterleaved(argc, argv);
  SumBench();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double sum = reporter.Time("BM_UnitTreeSum");
  const double sqlite = reporter.Time("BM_SqliteGroupBy");
  const double bytes = reporter.Time("BM_ReadTableBytes");
  // Each ratio needs only its own pair of times, so one can be printed without the other.
  if (sum > 0 && sqlite > 0)
    std::printf("totals of 20,000 units x 200 cells / SQLite GROUP BY writing the totals: %.2f "
                "(aim 1.5)\n",
                sum / sqlite);
  if (sum > 0 && bytes > 0)
    std::printf("totals of 20,000 units x 200 cells / reading the bytes: %.2f (aim 2)\n",
                sum / bytes);
  benchmark::Shutdown();
  return 0;
}
