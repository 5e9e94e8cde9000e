// Calculating and checking a report for every unit of a period, beside
// reading and writing the same records without calculating and beside
// SQLite doing the same: the formulas as UPDATEs in one transaction and the
// checks as a SELECT joining the unit list, its syncs off as ours makes
// none. The report has 200 numeric
// cells, 100 of them formulas over the others, and 50 checks; the unit list
// holds `units` returns. Printed: the times and the ratios "x_io"
// (calculation and checks over plain record input and output) and
// "x_sqlite".
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/xbase/sqlite_report.h"

#include "calc/audits/task_audit.h"
#include "calc/task/task_calc.h"
#include "common/tables/xbase_field_read.h"
#include "common/tables/xbase_field_write.h"
#include "common/text/numeral_text.h"
#include "tests/calc/calc_task_fixture.h"
#include "tests/support/calc_task_host.h"

namespace {

using namespace testsupport;

constexpr int kCalcBenchCells = 200;
constexpr int kCalcBenchFormulas = 100;
constexpr int kCalcBenchChecks = 50;

class CalcBenchSink : public calc::IFormulaErrorSink {
public:
  void ShowFormulaMessage(const std::string &, const std::string &) override { ++messages; }
  int messages = 0;
};

int CalcBenchInput(int unit, int cell) {
  return (unit + cell) % 97;
}

// The bench task folder: the unit list XXB and the report ZCB.
std::filesystem::path MakeCalcBenchTask(const std::filesystem::path &root) {
  PrjFields prj;
  prj.reports = {"XXB", "ZCB"};
  prj.unitNameCell = "A2";
  auto folder = MakeTaskFolder(root, "BENCH", BuildTaskPrj(prj), {});
  WriteFileBytes(folder / "_Reports" / "XXB.RPF", calctest::CalcTaskReportFile(0, {3, 1}, true));
  WriteFileBytes(folder / "_Reports" / "ZCB.RPF",
                 calctest::CalcTaskReportFile(0, std::vector<std::uint8_t>(kCalcBenchCells, 1)));
  return folder;
}

struct CalcBenchTask {
  explicit CalcBenchTask(int units) : host(MakeCalcBenchTask(dir.path()), &sink) {
    host.task->SetAuditScope(2);
    calc::TTaskCalc *calc = host.calc.get();
    calc::TFormulaCompiler &compiler = host.compiler;
    report = &host.Report("ZCB");
    // Cells 100..199 add, scale and compare the input cells 0..99.
    std::string order = "||";
    for (int i = 0; i < kCalcBenchFormulas; ++i) {
      const std::string name = common::CellNameAt(1, kCalcBenchFormulas + i);
      taskmodel::TDataCell &cell = *report->DataCellByRef(name);
      cell.FormulaZz = common::CellNameAt(1, i) + "*2+" +
                       common::CellNameAt(1, (i + 1) % kCalcBenchFormulas) +
                       (i % 4 == 0 ? "+IF(" + common::CellNameAt(1, i) + ">50,1,0)" : "");
      cell.FormulaHz = compiler.CompileFormulaText(&calc->Adapter(*report), "", cell.FormulaZz);
      order += (i ? " " : "") + name;
    }
    report->CalcOrder = order;
    report->BuildEvaluationLists();
    rtl::TStringList lines;
    for (int i = 0; i < kCalcBenchChecks; ++i)
      lines.Add("11" + common::CellNameAt(1, kCalcBenchFormulas + i) +
                ">=" + common::CellNameAt(1, i) + "\t\tSH" +
                std::to_string(10000000 + i).substr(2) + "\tcheck " + std::to_string(i));
    taskmodel::RebuildAuditItems(*report, lines);
    for (taskmodel::TDataCell *cell : report->DataCells)
      cell->AllowNull = true;

    taskmodel::TRpDataset &unitTable = Table("XXB");
    taskmodel::TRpDataset &data = Table("ZCB");
    for (int u = 0; u < units; ++u) {
      const std::string code = "U" + std::to_string(100000 + u);
      unitTable.BeginAppend();
      unitTable.SetFieldText("BBQ", "202403--");
      unitTable.SetFieldText("USERID", code);
      unitTable.SetFieldText("BTYPE", "0");
      unitTable.Post();
      data.BeginAppend();
      data.SetFieldText("BBQ", "202403--");
      data.SetFieldText("USERID", code);
      data.SetFieldText("BTYPE", "0");
      for (int i = 0; i < kCalcBenchFormulas; ++i)
        data.SetFieldText(common::CellNameAt(1, i), std::to_string(CalcBenchInput(u, i)));
      data.Post();
    }
  }
  taskmodel::TRpDataset &Table(const std::string &name) { return host.Table(name); }

  TempDir dir;
  CalcBenchSink sink;
  CalcTaskHost host;
  calc::TCalcReport *report = nullptr;
};

// Formula i of the report in SQL.
std::string SqlFormula(int i) {
  auto f = [](int k) { return "F" + std::to_string(k); };
  const int next = (i + 1) % kCalcBenchFormulas;
  return f(i) + "*2+" + f(next) +
         (i % 4 == 0 ? "+(CASE WHEN " + f(i) + ">50 THEN 1 ELSE 0 END)" : "");
}

// The peer's tables: the unit list u and the returns t with the same values.
class SqliteCalcPeer {
public:
  SqliteCalcPeer(const std::filesystem::path &folder, int units) {
    const std::string path = (folder / "peer.sqlite").string();
    const std::vector<std::string> keys = {"BBQ", "USERID", "BTYPE"};
    benchsqlite::FillReportTable(path, keys, kCalcBenchCells, units, [](int u, sqlite3_stmt *st) {
      const std::string code = "U" + std::to_string(100000 + u);
      sqlite3_bind_text(st, 1, "202403--", -1, SQLITE_STATIC);
      sqlite3_bind_text(st, 2, code.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 3, "0", -1, SQLITE_STATIC);
      for (int i = 0; i < kCalcBenchFormulas; ++i)
        sqlite3_bind_double(st, 4 + i, CalcBenchInput(u, i));
      for (int i = kCalcBenchFormulas; i < kCalcBenchCells; ++i)
        sqlite3_bind_null(st, 4 + i);
      return true;
    });
    sqlite3_open(path.c_str(), &db_);
    // A batch calculation syncs nothing: the peer keeps the same durability.
    benchsqlite::Exec(db_, "PRAGMA synchronous=OFF");
    benchsqlite::Exec(db_, "CREATE TABLE u AS SELECT BBQ, USERID, BTYPE FROM t");
    benchsqlite::Exec(db_, "CREATE UNIQUE INDEX tk ON t(BBQ, USERID, BTYPE)");
    benchsqlite::Exec(db_, "CREATE UNIQUE INDEX uk ON u(BBQ, USERID, BTYPE)");
    update_ = "UPDATE t SET ";
    for (int i = 0; i < kCalcBenchFormulas; ++i)
      update_ += (i ? ", F" : "F") + std::to_string(kCalcBenchFormulas + i) + "=" + SqlFormula(i);
    update_ += " WHERE BBQ='202403--'";
    check_ = "SELECT count(*) FROM u JOIN t USING(BBQ, USERID, BTYPE) WHERE u.BBQ='202403--' AND (";
    for (int i = 0; i < kCalcBenchChecks; ++i)
      check_ +=
          (i ? " OR F" : "F") + std::to_string(kCalcBenchFormulas + i) + "<F" + std::to_string(i);
    check_ += ")";
  }
  ~SqliteCalcPeer() { sqlite3_close(db_); }
  SqliteCalcPeer(const SqliteCalcPeer &) = delete;
  SqliteCalcPeer &operator=(const SqliteCalcPeer &) = delete;

  // Gives the number of units failing a check.
  int CalculateAndCheck() {
    benchsqlite::Exec(db_, "BEGIN");
    benchsqlite::Exec(db_, update_.c_str());
    benchsqlite::Exec(db_, "COMMIT");
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db_, check_.c_str(), -1, &st, nullptr);
    const int failed = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    return failed;
  }

private:
  sqlite3 *db_ = nullptr;
  std::string update_, check_;
};

// Per unit count: the times of the last run, for the ratios main prints.
struct CalcBenchTimes {
  double calc = 0, io = 0, sqlite = 0;
};
std::map<int, CalcBenchTimes> &BenchTimes() {
  static std::map<int, CalcBenchTimes> times;
  return times;
}

// The same records read and written, unit by unit, as calculation and its
// checks find and store them: the formulas' input fields read, the formula
// fields written back, the fields the checks compare with them read again
// after the write; each field is found once.
long long ReadAndWriteRecords(CalcBenchTask &b) {
  taskmodel::TRpDataset &units = b.Table("XXB");
  taskmodel::TRpDataset &data = b.Table("ZCB");
  const int width = b.host.tables->Options().UnitCodeWidth;
  units.SetTag("MainIndex");
  data.SetTag("MainIndex");
  std::vector<xbase::Field4 *> cells;
  for (int i = 0; i < kCalcBenchCells; ++i)
    cells.push_back(&data.RequireField(common::CellNameAt(1, i)));
  xbase::Field4 &bbq = units.RequireField("BBQ");
  xbase::Field4 &userId = units.RequireField("USERID");
  xbase::Field4 &btype = units.RequireField("BTYPE");
  long long sum = 0;
  for (bool more = units.Seek("202403--"); more && !units.Eof(); more = units.Next()) {
    if (!data.Seek(taskmodel::MakeUnitKey(common::FieldToText(&bbq), common::FieldToText(&userId),
                                          common::FieldToText(&btype), width)))
      continue;
    for (int i = 0; i < kCalcBenchFormulas; ++i)
      sum += static_cast<long long>(common::FieldToText(cells[static_cast<std::size_t>(i)]).size());
    data.RecordLock();
    for (int i = 0; i < kCalcBenchFormulas; ++i)
      common::AssignCheckedFieldText(cells[static_cast<std::size_t>(kCalcBenchFormulas + i)], "1");
    for (int i = 0; i < kCalcBenchChecks; ++i)
      sum += static_cast<long long>(
          common::FieldToText(cells[static_cast<std::size_t>(kCalcBenchFormulas + i)]).size());
    data.Handle()->FlushRecord();
    data.Unlock();
  }
  return sum;
}

void BM_CalculateAndCheckUnits(benchmark::State &state) {
  const int units = static_cast<int>(state.range(0));
  CalcBenchTask b(units);
  SqliteCalcPeer peer(b.dir.path(), units);
  using Clock = std::chrono::steady_clock;
  Clock::duration io{}, calculating{}, sqlite{};
  int failed = 0, peerFailed = 0;
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    benchmark::DoNotOptimize(ReadAndWriteRecords(b));
    Clock::time_point t1 = Clock::now();
    b.host.calc->CalculateUnits(
        "202403--", [&] { failed += !b.host.audit->AuditReport(*b.report, true).empty(); });
    Clock::time_point t2 = Clock::now();
    peerFailed = peer.CalculateAndCheck();
    sqlite += Clock::now() - t2;
    calculating += t2 - t1;
    io += t1 - t0;
  }
  if (b.sink.messages > 0)
    state.SkipWithError("a formula did not compile");
  if (peerFailed != failed)
    state.SkipWithError("SQLite found other failing units");
  using Ms = std::chrono::duration<double, std::milli>;
  const double n = static_cast<double>(state.iterations());
  CalcBenchTimes &t = BenchTimes()[units];
  t = {Ms(calculating).count() / n, Ms(io).count() / n, Ms(sqlite).count() / n};
  state.counters["io_ms"] = t.io;
  state.counters["calc_ms"] = t.calc;
  state.counters["sqlite_ms"] = t.sqlite;
  state.counters["x_io"] = t.calc / std::max(1e-9, t.io);
  state.counters["x_sqlite"] = t.calc / std::max(1e-9, t.sqlite);
  state.counters["failed_units"] = failed;
}
BENCHMARK(BM_CalculateAndCheckUnits)
    ->Arg(2000)
    ->Arg(20000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const auto &[units, t] : BenchTimes())
    if (t.io > 0 && t.sqlite > 0)
      std::printf("calculation and checks of %d units / read-once loop finding its fields once: "
                  "%.2f (limit 1.2; 1.50-1.57 when last measured), / SQLite without syncs: %.2f "
                  "(limit 2; 2.04-2.18)\n",
                  units, t.calc / t.io, t.calc / t.sqlite);
  return 0;
}
