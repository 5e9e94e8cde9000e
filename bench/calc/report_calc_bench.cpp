// Calculating and checking a report for every unit of a period, beside a
// loop doing the same by hand and beside SQLite doing the same: the
// formulas as UPDATEs in one transaction and the checks as a SELECT joining
// the unit list, its syncs off as ours makes none. The report has 200
// numeric cells, 100 of them formulas over the others, and 50 checks; the
// unit list holds `units` returns. The loop finds each field once, reads a
// unit's inputs as numbers, computes the formulas in C++, writes each result
// as a number (its text with the field's places), reads the checked fields
// back and judges the checks; it must leave the bytes calculation leaves and
// find the same failing units. Each side runs five times, interleaved with
// the others, and keeps its fastest. Printed: the times and the ratios "x_io"
// (calculation and checks over the loop) and "x_sqlite", in wall time and in
// the process's processor time ("cpu_...").
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <time.h>

#include "bench/xbase/sqlite_report.h"

#include "calc/audits/task_audit.h"
#include "calc/task/task_calc.h"
#include "common/tables/xbase_field_read.h"
#include "common/tables/xbase_field_write.h"
#include "common/text/numeral_text.h"
#include "platform/xbase/file_io.h"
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

// Every tenth unit has one input far below zero, so that its check (and
// the check of the formula reading it as the next cell) fails: the sides
// must agree on failing units, not only on none.
int CalcBenchInput(int unit, int cell) {
  const int value = (unit + cell) % 97;
  return unit % 10 == 0 && cell == unit / 10 % kCalcBenchChecks ? -50 - value : value;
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
  auto f = [](int k) { return std::string(1, 'F').append(std::to_string(k)); };
  const int next = (i + 1) % kCalcBenchFormulas;
  std::string sql = f(i);
  sql += "*2+";
  sql += f(next);
  if (i % 4 == 0) {
    sql += "+(CASE WHEN ";
    sql += f(i);
    sql += ">50 THEN 1 ELSE 0 END)";
  }
  return sql;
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

// Per unit count: the times of the last run, for the ratios main prints;
// wall and processor times, each side's fastest.
struct CalcBenchTimes {
  double calc = 0, io = 0, sqlite = 0;
  double calcCpu = 0, ioCpu = 0, sqliteCpu = 0;
};
std::map<int, CalcBenchTimes> &BenchTimes() {
  static std::map<int, CalcBenchTimes> times;
  return times;
}

// A field's number as a hand-written program reads it: a plain stored
// number from its digits, anything else (null: 0) through the general read.
double ReadNumber(xbase::Field4 *field, int places) {
  static constexpr double kScale[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
  std::string_view stored;
  common::TFixedNumberDigits digits;
  if (!common::FieldFixedNumber(field, places, stored, digits))
    return common::FieldToFloat(field);
  // At most 15 digits: the quotient is the double the text reads as.
  const double value = static_cast<double>(digits.Value) / kScale[places];
  return digits.Negative ? -value : value;
}

// Calculation and its checks written by hand, unit by unit, over the records
// calculation finds and stores: the formulas' input fields read as numbers,
// the formulas computed and each written into its field as a number (the
// table layer stores its text with the field's places), the fields the
// checks compare read again after the write and every check judged; each
// field is found once. Gives the number of units failing a check.
int CalculateAndCheckByHand(CalcBenchTask &b) {
  taskmodel::TRpDataset &units = b.Table("XXB");
  taskmodel::TRpDataset &data = b.Table("ZCB");
  const int width = b.host.tables->Options().UnitCodeWidth;
  units.SetTag("MainIndex");
  data.SetTag("MainIndex");
  std::vector<xbase::Field4 *> cells;
  std::vector<int> places;
  for (int i = 0; i < kCalcBenchCells; ++i) {
    cells.push_back(&data.RequireField(common::CellNameAt(1, i)));
    places.push_back(common::FieldDecimals(cells.back()));
  }
  xbase::Field4 &bbq = units.RequireField("BBQ");
  xbase::Field4 &userId = units.RequireField("USERID");
  xbase::Field4 &btype = units.RequireField("BTYPE");
  double input[kCalcBenchFormulas];
  int failed = 0;
  for (bool more = units.Seek("202403--"); more && !units.Eof(); more = units.Next()) {
    if (!data.Seek(taskmodel::MakeUnitKey(common::FieldToText(&bbq), common::FieldToText(&userId),
                                          common::FieldToText(&btype), width)))
      continue;
    for (int i = 0; i < kCalcBenchFormulas; ++i)
      input[i] =
          ReadNumber(cells[static_cast<std::size_t>(i)], places[static_cast<std::size_t>(i)]);
    data.RecordLock();
    for (int i = 0; i < kCalcBenchFormulas; ++i) {
      const double result = input[i] * 2 + input[(i + 1) % kCalcBenchFormulas] +
                            (i % 4 == 0 ? (input[i] > 50 ? 1 : 0) : 0);
      const auto k = static_cast<std::size_t>(kCalcBenchFormulas + i);
      // The table layer's number write: the fixed text with the field's
      // places, checked for the lock (faster than formatting the text here
      // and writing that).
      common::AssignFieldFloat(cells[k], result);
    }
    bool passes = true;
    for (int i = 0; i < kCalcBenchChecks; ++i) {
      const auto k = static_cast<std::size_t>(kCalcBenchFormulas + i);
      passes &= ReadNumber(cells[k], places[k]) >= input[i];
    }
    failed += passes ? 0 : 1;
    data.Handle()->FlushRecord();
    data.Unlock();
  }
  return failed;
}

// Before each timed side, untimed: "1" in every formula field, so that both
// sides change every record they write (the engine writes no record whose
// bytes stay the same, and neither side may find the other's results).
void ResetFormulaFields(CalcBenchTask &b) {
  taskmodel::TRpDataset &data = b.Table("ZCB");
  std::vector<xbase::Field4 *> formulas;
  for (int i = 0; i < kCalcBenchFormulas; ++i)
    formulas.push_back(&data.RequireField(common::CellNameAt(1, kCalcBenchFormulas + i)));
  for (data.First(); !data.Eof(); data.Next()) {
    data.RecordLock();
    for (xbase::Field4 *field : formulas)
      common::AssignCheckedFieldText(field, "1");
    data.Handle()->FlushRecord();
    data.Unlock();
  }
}

// A print of every record's formula fields (their stored bytes and null
// flags), in the table's order: the loop must leave what calculation does.
std::vector<std::size_t> FormulaFieldPrints(CalcBenchTask &b) {
  taskmodel::TRpDataset &data = b.Table("ZCB");
  std::vector<xbase::Field4 *> formulas;
  for (int i = 0; i < kCalcBenchFormulas; ++i)
    formulas.push_back(&data.RequireField(common::CellNameAt(1, kCalcBenchFormulas + i)));
  std::vector<std::size_t> prints;
  std::string bytes;
  for (data.First(); !data.Eof(); data.Next()) {
    bytes.clear();
    for (xbase::Field4 *field : formulas) {
      bytes += xbase::f4null(field) ? 'n' : 'v';
      bytes += xbase::f4str(field);
    }
    prints.push_back(std::hash<std::string>{}(bytes));
  }
  return prints;
}

// Counts the engine's syncs while it lives (the calculation's run: its
// stretch ends).
class CalcBenchSyncCount : public xbase::io::IWriteWatch {
public:
  CalcBenchSyncCount() { xbase::io::writeWatch = this; }
  ~CalcBenchSyncCount() override { xbase::io::writeWatch = nullptr; }
  CalcBenchSyncCount(const CalcBenchSyncCount &) = delete;
  CalcBenchSyncCount &operator=(const CalcBenchSyncCount &) = delete;
  void Wrote(int, const void *, size_t, int64_t) override {}
  void Truncated(int, int64_t) override {}
  void Synced(int) override { ++syncs; }
  int syncs = 0;
};

// One side's fastest run, in wall time and in the process's processor time
// (each the fastest of its own).
class CalcBenchSide {
public:
  template <class Work> void Time(const Work &work) {
    const auto wall0 = std::chrono::steady_clock::now();
    const double cpu0 = ProcessorMs();
    work();
    cpuMs_ = std::min(cpuMs_, ProcessorMs() - cpu0);
    wallMs_ = std::min(
        wallMs_, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0)
                     .count());
  }
  double WallMs() const { return wallMs_; }
  double CpuMs() const { return cpuMs_; }

private:
  static double ProcessorMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
  }
  double wallMs_ = 1e300, cpuMs_ = 1e300;
};

void BM_CalculateAndCheckUnits(benchmark::State &state) {
  const int units = static_cast<int>(state.range(0));
  CalcBenchTask b(units);
  SqliteCalcPeer peer(b.dir.path(), units);
  // Each side's fastest of the interleaved runs: the machine's other work
  // slows single runs, and no side is favoured by taking every side's best.
  CalcBenchSide io, calculating, sqlite;
  int failed = 0, byHandFailed = 0, peerFailed = 0, syncs = 0;
  bool first = true, sameBytes = true;
  for (auto _ : state) {
    state.PauseTiming();
    ResetFormulaFields(b);
    state.ResumeTiming();
    io.Time([&] { byHandFailed = CalculateAndCheckByHand(b); });
    state.PauseTiming();
    std::vector<std::size_t> byHand;
    if (first)
      byHand = FormulaFieldPrints(b);
    ResetFormulaFields(b);
    state.ResumeTiming();
    failed = 0;
    {
      const CalcBenchSyncCount count;
      calculating.Time([&] {
        b.host.calc->CalculateUnits(
            "202403--", [&] { failed += !b.host.audit->AuditReport(*b.report, true).empty(); });
      });
      syncs = count.syncs;
    }
    state.PauseTiming();
    if (first)
      sameBytes = FormulaFieldPrints(b) == byHand;
    first = false;
    state.ResumeTiming();
    sqlite.Time([&] { peerFailed = peer.CalculateAndCheck(); });
  }
  // A run whose sides did not do the same work prints no ratio.
  const char *unfair = b.sink.messages > 0      ? "a formula did not compile"
                       : failed == 0            ? "no unit failed a check"
                       : peerFailed != failed   ? "SQLite found other failing units"
                       : byHandFailed != failed ? "the loop found other failing units"
                       : !sameBytes ? "the loop left other formula field bytes than calculation"
                                    : nullptr;
  if (unfair) {
    state.SkipWithError(unfair);
    return;
  }
  CalcBenchTimes &t = BenchTimes()[units];
  t = {calculating.WallMs(), io.WallMs(), sqlite.WallMs(),
       calculating.CpuMs(),  io.CpuMs(),  sqlite.CpuMs()};
  state.counters["io_ms"] = t.io;
  state.counters["calc_ms"] = t.calc;
  state.counters["sqlite_ms"] = t.sqlite;
  state.counters["x_io"] = t.calc / std::max(1e-9, t.io);
  state.counters["x_sqlite"] = t.calc / std::max(1e-9, t.sqlite);
  state.counters["cpu_x_sqlite"] = t.calcCpu / std::max(1e-9, t.sqliteCpu);
  state.counters["failed_units"] = failed;
  state.counters["calc_syncs"] = syncs;
}
BENCHMARK(BM_CalculateAndCheckUnits)
    ->Arg(2000)
    ->Arg(20000)
    ->Iterations(5)
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const auto &[units, t] : BenchTimes())
    if (t.io > 0 && t.sqlite > 0)
      std::printf("calculation and checks of %d units / a loop calculating and checking by hand: "
                  "%.2f (limit 1.2), / SQLite without syncs: %.2f (limit 2); processor time "
                  "%.1f / %.1f / %.1f ms: %.2f and %.2f\n",
                  units, t.calc / t.io, t.calc / t.sqlite, t.calcCpu, t.ioCpu, t.sqliteCpu,
                  t.calcCpu / t.ioCpu, t.calcCpu / t.sqliteCpu);
  return 0;
}
