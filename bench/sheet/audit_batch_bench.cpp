// A batch audit of 20,000 units with 50 checks each (every unit's record
// read from the report table, every check evaluated, the failures written
// to the multi-unit log; each unit has three rows in a variable-length
// table without checks), beside a plain loop that reads the same records
// and makes the same 50 comparisons in C++, and beside SQLite making all
// 50 of them for every unit in one SELECT joining the unit list, with a
// line made for each failure. Printed: the ratios to the two with their
// limits, and the ratio to SQLite in processor time.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/xbase/sqlite_report.h"
#include "calc/audits/task_audit.h"
#include "calc/task/task_calc.h"
#include "common/text/numeral_text.h"
#include "platform/xbase/d4api.h"
#include "sheet/model/audits/audit_batch.h"
#include "taskmodel/report_files/report_audits.h"
#include "tests/calc/calc_task_fixture.h"

namespace {

constexpr int kAuditBenchUnits = 20000;
constexpr int kAuditBenchChecks = 50;
// Check i compares cell i + 1 of ZCB with cell i.
constexpr int kAuditBenchCells = kAuditBenchChecks + 1;

int AuditBenchValue(int unit, int cell) {
  return (unit * 7 + cell * 13) % 101;
}

// The calculation tests' task with 20,000 returns of ZCB in March.
class AuditBenchTask : public calctest::CalcTaskFixture {
public:
  AuditBenchTask() {
    task->SetAuditScope(2);
    audit = host.audit.get();
    taskmodel::TReport &report = Report("ZCB");
    rtl::TStringList lines;
    for (int i = 0; i < kAuditBenchChecks; ++i)
      lines.Add("11" + common::CellNameAt(1, i + 1) + ">=" + common::CellNameAt(1, i) + "\t\tSH" +
                std::to_string(10000000 + i).substr(2) + "\tcheck " + std::to_string(i));
    taskmodel::RebuildAuditItems(report, lines);
    for (const char *name : {"ZCB", "MXB"})
      for (taskmodel::TDataCell *cell : Report(name).DataCells)
        cell->AllowNull = true;
    for (int u = 0; u < kAuditBenchUnits; ++u) {
      const std::string code = "U" + std::to_string(100000 + u);
      Append("XXB", {{"BBQ", "202403--"}, {"USERID", code}, {"BTYPE", "0"}});
      std::vector<std::pair<std::string, std::string>> fields = {
          {"BBQ", "202403--"}, {"USERID", code}, {"BTYPE", "0"}};
      for (int i = 0; i < kAuditBenchCells; ++i)
        fields.emplace_back(common::CellNameAt(1, i), std::to_string(AuditBenchValue(u, i)));
      Append("ZCB", fields);
      for (int row = 1; row <= 3; ++row)
        Append("MXB", {{"BBQ", "202403--"},
                       {"USERID", code},
                       {"BTYPE", "0"},
                       {"A2", "r" + std::to_string(row)},
                       {"B2", std::to_string(row)}});
    }
    MakeSqlitePeer();
  }
  // The unit list u and the returns t (F0, F1, ... for A2, B2, ...).
  void MakeSqlitePeer() {
    peerPath = (dir.path() / "peer.sqlite").string();
    benchsqlite::FillReportTable(peerPath, {"BBQ", "USERID", "BTYPE"}, kAuditBenchCells,
                                 kAuditBenchUnits, [](int u, sqlite3_stmt *st) {
                                   const std::string code = "U" + std::to_string(100000 + u);
                                   sqlite3_bind_text(st, 1, "202403--", -1, SQLITE_STATIC);
                                   sqlite3_bind_text(st, 2, code.c_str(), -1, SQLITE_TRANSIENT);
                                   sqlite3_bind_text(st, 3, "0", -1, SQLITE_STATIC);
                                   for (int i = 0; i < kAuditBenchCells; ++i)
                                     sqlite3_bind_double(st, 4 + i, AuditBenchValue(u, i));
                                   return true;
                                 });
    sqlite3 *db = nullptr;
    sqlite3_open(peerPath.c_str(), &db);
    benchsqlite::Exec(db, "CREATE TABLE u AS SELECT BBQ, USERID, BTYPE FROM t");
    benchsqlite::Exec(db, "CREATE UNIQUE INDEX tk ON t(BBQ, USERID, BTYPE)");
    benchsqlite::Exec(db, "CREATE UNIQUE INDEX uk ON u(BBQ, USERID, BTYPE)");
    sqlite3_close(db);
  }
  void TestBody() override {}
  taskmodel::TRpDataset &Table(const std::string &name) {
    return tables->TableOf(Report(name))->Table();
  }

  using CalcTaskFixture::calc;
  using CalcTaskFixture::messages;
  using CalcTaskFixture::tables;
  calc::TTaskAudit *audit = nullptr;
  std::string peerPath;
};

AuditBenchTask &BenchTask() {
  static AuditBenchTask task;
  return task;
}

void BM_BatchAudit(benchmark::State &state) {
  AuditBenchTask &b = BenchTask();
  sheet::model::TAuditBatch batch(*b.calc, *b.audit);
  sheet::model::TMultiUnitResults log;
  std::size_t failed = 0;
  for (auto _ : state)
    failed = batch.AuditUnits("202403--", true, log, nullptr).FailedUnits.size();
  if (!b.messages.empty())
    state.SkipWithError("a check did not compile");
  state.counters["failed_units"] = static_cast<double>(failed);
  state.SetItemsProcessed(state.iterations() * kAuditBenchUnits);
}

// The same with the log's lines made, as when the clerk opens the log.
void BM_BatchAuditWithLines(benchmark::State &state) {
  AuditBenchTask &b = BenchTask();
  sheet::model::TAuditBatch batch(*b.calc, *b.audit);
  sheet::model::TMultiUnitResults log;
  std::size_t lines = 0;
  for (auto _ : state) {
    batch.AuditUnits("202403--", true, log, nullptr);
    lines = log.TakeUnitFirst().size();
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.SetItemsProcessed(state.iterations() * kAuditBenchUnits);
}

// The same units found, their records read and the comparisons made, the
// cells' fields found once before the walk and read as numbers, a line made
// for each failure as the log makes them.
void BM_PlainLoop(benchmark::State &state) {
  AuditBenchTask &b = BenchTask();
  taskmodel::TRpDataset &units = b.Table("XXB");
  taskmodel::TRpDataset &data = b.Table("ZCB");
  const int width = b.tables->Options().UnitCodeWidth;
  std::vector<xbase::Field4 *> cells;
  for (int i = 0; i < kAuditBenchCells; ++i)
    cells.push_back(&data.RequireField(common::CellNameAt(1, i)));
  xbase::Field4 &bbq = units.RequireField("BBQ"), &unit = units.RequireField("USERID"),
                &btype = units.RequireField("BTYPE");
  std::size_t failed = 0;
  std::vector<std::string> lines;
  for (auto _ : state) {
    failed = 0;
    lines.clear();
    units.SetTag("MainIndex");
    data.SetTag("MainIndex");
    for (bool more = units.Seek("202403--"); more && !units.Eof(); more = units.Next()) {
      const std::string code = xbase::f4str(&unit);
      if (!data.Seek(taskmodel::MakeUnitKey(xbase::f4str(&bbq), code, xbase::f4str(&btype), width)))
        continue;
      bool unitFailed = false;
      for (int i = 0; i < kAuditBenchChecks; ++i)
        if (xbase::f4double(cells[static_cast<std::size_t>(i) + 1]) <
            xbase::f4double(cells[static_cast<std::size_t>(i)])) {
          lines.push_back(code + "\tcheck " + std::to_string(i));
          unitFailed = true;
        }
      failed += unitFailed;
    }
  }
  state.counters["failed_units"] = static_cast<double>(failed);
  state.counters["failures"] = static_cast<double>(lines.size());
  state.SetItemsProcessed(state.iterations() * kAuditBenchUnits);
}

// Every check of every unit judged by SQLite, a line made for each failure.
void BM_SqliteChecks(benchmark::State &state) {
  AuditBenchTask &b = BenchTask();
  sqlite3 *db = nullptr;
  sqlite3_open(b.peerPath.c_str(), &db);
  std::string sql = "SELECT u.USERID";
  for (int i = 0; i < kAuditBenchChecks; ++i)
    sql += ", F" + std::to_string(i + 1) + ">=F" + std::to_string(i);
  sql += " FROM u JOIN t USING(BBQ, USERID, BTYPE) WHERE u.BBQ='202403--'";
  std::size_t failed = 0;
  std::vector<std::string> lines;
  for (auto _ : state) {
    failed = 0;
    lines.clear();
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
      const char *unit = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
      bool unitFailed = false;
      for (int i = 0; i < kAuditBenchChecks; ++i)
        if (sqlite3_column_int(st, i + 1) == 0) {
          lines.push_back(std::string(unit) + "\tcheck " + std::to_string(i));
          unitFailed = true;
        }
      failed += unitFailed;
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  state.counters["failed_units"] = static_cast<double>(failed);
  state.counters["failures"] = static_cast<double>(lines.size());
  state.SetItemsProcessed(state.iterations() * kAuditBenchUnits);
}

BENCHMARK(BM_BatchAudit)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_BatchAuditWithLines)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_SqliteChecks)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(5);

} // namespace

int main(int argc, char **argv) {
  // Five runs of each, interleaved, the fastest kept: the first batch run
  // also writes the rows' states, and a busy machine slows each side alike.
  InitializeInterleaved(argc, argv);
  BenchTask();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double audit = reporter.Time("BM_BatchAudit");
  const double withLines = reporter.Time("BM_BatchAuditWithLines");
  const double plain = reporter.Time("BM_PlainLoop");
  const double sqlite = reporter.Time("BM_SqliteChecks");
  // Each side makes its failure lines: the plain loop and SQLite make one
  // for each failed check, as the log does when the clerk opens it.
  if (withLines > 0 && plain > 0)
    std::printf("batch audit of 20,000 units x 50 checks with the log's lines / plain loop: "
                "%.2f (limit 1.5)\n",
                withLines / plain);
  if (audit > 0 && plain > 0)
    std::printf("the same without the lines / plain loop with them: %.2f\n", audit / plain);
  if (withLines > 0 && sqlite > 0)
    std::printf("batch audit of 20,000 units x 50 checks with the log's lines / SQLite judging "
                "every check and making the lines: %.2f (limit 3)\n",
                withLines / sqlite);
  reporter.PrintCpuRatio("BM_BatchAuditWithLines", "BM_SqliteChecks");
  return 0;
}
