// Calculating and checking a report for every unit of a period, beside
// reading and writing the same records without calculating. The report has
// 200 numeric cells, 100 of them formulas over the others, and 50 checks;
// the unit list holds `units` returns. Printed: both times and their ratio
// "x_io" (calculation and checks over plain record input and output).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "calc/audit_run.h"
#include "calc/report_calc.h"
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
      const std::string name = CellNameAt(1, kCalcBenchFormulas + i);
      shareapi::TDataCell &cell = *report->DataCellByRef(name);
      cell.FormulaZz = CellNameAt(1, i) + "*2+" + CellNameAt(1, (i + 1) % kCalcBenchFormulas) +
                       (i % 4 == 0 ? "+IF(" + CellNameAt(1, i) + ">50,1,0)" : "");
      cell.FormulaHz = compiler.CompileFormulaText(&calc->Adapter(*report), "", cell.FormulaZz);
      order += (i ? " " : "") + name;
    }
    report->CalcOrder = order;
    report->BuildEvaluationLists();
    rtl::TStringList lines;
    for (int i = 0; i < kCalcBenchChecks; ++i)
      lines.Add("11" + CellNameAt(1, kCalcBenchFormulas + i) + ">=" + CellNameAt(1, i) + "\t\tSH" +
                std::to_string(10000000 + i).substr(2) + "\tcheck " + std::to_string(i));
    shareapi::RebuildAuditItems(*report, lines);
    for (shareapi::TDataCell *cell : report->DataCells)
      cell->AllowNull = true;

    shareapi::TRpDataset &unitTable = Table("XXB");
    shareapi::TRpDataset &data = Table("ZCB");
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
        data.SetFieldText(CellNameAt(1, i), std::to_string((u + i) % 97));
      data.Post();
    }
  }
  shareapi::TRpDataset &Table(const std::string &name) { return host.Table(name); }

  TempDir dir;
  CalcBenchSink sink;
  CalcTaskHost host;
  calc::TCalcReport *report = nullptr;
};

// The same records read whole and the formula fields written back, unit by
// unit, as calculation would find and store them.
long long ReadAndWriteRecords(CalcBenchTask &b) {
  shareapi::TRpDataset &units = b.Table("XXB");
  shareapi::TRpDataset &data = b.Table("ZCB");
  const int width = b.host.tables->Options().UnitCodeWidth;
  units.SetTag("MainIndex");
  data.SetTag("MainIndex");
  long long sum = 0;
  for (bool more = units.Seek("202403--"); more && !units.Eof(); more = units.Next()) {
    if (!data.Seek(shareapi::MakeUnitKey(units.GetFieldText("BBQ"), units.GetFieldText("USERID"),
                                         units.GetFieldText("BTYPE"), width)))
      continue;
    for (int i = 0; i < kCalcBenchCells; ++i)
      sum += static_cast<long long>(data.GetFieldText(CellNameAt(1, i)).size());
    data.RecordLock();
    for (int i = 0; i < kCalcBenchFormulas; ++i)
      data.SetFieldText(CellNameAt(1, kCalcBenchFormulas + i), "1");
    data.Handle()->FlushRecord();
    data.Unlock();
  }
  return sum;
}

void BM_CalculateAndCheckUnits(benchmark::State &state) {
  CalcBenchTask b(static_cast<int>(state.range(0)));
  using Clock = std::chrono::steady_clock;
  Clock::duration io{}, calculating{};
  int failed = 0;
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    benchmark::DoNotOptimize(ReadAndWriteRecords(b));
    Clock::time_point t1 = Clock::now();
    b.host.calc->CalculateUnits(
        "202403--", [&] { failed += !b.host.audit->AuditReport(*b.report, true).empty(); });
    calculating += Clock::now() - t1;
    io += t1 - t0;
  }
  if (b.sink.messages > 0)
    state.SkipWithError("a formula did not compile");
  using Ms = std::chrono::duration<double, std::milli>;
  state.counters["io_ms"] = Ms(io).count() / static_cast<double>(state.iterations());
  state.counters["calc_ms"] = Ms(calculating).count() / static_cast<double>(state.iterations());
  state.counters["x_io"] = Ms(calculating).count() / std::max(1e-9, Ms(io).count());
  state.counters["failed_units"] = failed;
}
BENCHMARK(BM_CalculateAndCheckUnits)
    ->Arg(2000)
    ->Arg(20000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace
