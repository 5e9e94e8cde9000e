// A batch audit of 20,000 units with 50 checks each (every unit's record
// read from the report table, every check evaluated, the failures written
// to the multi-unit log), beside a plain loop that reads the same records
// and makes the same 50 comparisons in C++. Printed: the ratio of the two.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "calc/audit_run.h"
#include "calc/report_calc.h"
#include "common/text/numeral_text.h"
#include "share/api/report_audits.h"
#include "sheet/audit_batch.h"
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
    shareapi::TReport &report = Report("ZCB");
    rtl::TStringList lines;
    for (int i = 0; i < kAuditBenchChecks; ++i)
      lines.Add("11" + CellNameAt(1, i + 1) + ">=" + CellNameAt(1, i) + "\t\tSH" +
                std::to_string(10000000 + i).substr(2) + "\tcheck " + std::to_string(i));
    shareapi::RebuildAuditItems(report, lines);
    for (shareapi::TDataCell *cell : report.DataCells)
      cell->AllowNull = true;
    for (int u = 0; u < kAuditBenchUnits; ++u) {
      const std::string code = "U" + std::to_string(100000 + u);
      Append("XXB", {{"BBQ", "202403--"}, {"USERID", code}, {"BTYPE", "0"}});
      std::vector<std::pair<std::string, std::string>> fields = {
          {"BBQ", "202403--"}, {"USERID", code}, {"BTYPE", "0"}};
      for (int i = 0; i < kAuditBenchCells; ++i)
        fields.emplace_back(CellNameAt(1, i), std::to_string(AuditBenchValue(u, i)));
      Append("ZCB", fields);
    }
  }
  void TestBody() override {}
  shareapi::TRpDataset &Table(const std::string &name) {
    return tables->TableOf(Report(name))->Table();
  }

  using CalcTaskFixture::calc;
  using CalcTaskFixture::messages;
  using CalcTaskFixture::tables;
  calc::TTaskAudit *audit = nullptr;
};

AuditBenchTask &BenchTask() {
  static AuditBenchTask task;
  return task;
}

void BM_BatchAudit(benchmark::State &state) {
  AuditBenchTask &b = BenchTask();
  sheet::TAuditBatch batch(*b.calc, *b.audit);
  sheet::TMultiUnitResults log;
  std::size_t failed = 0;
  for (auto _ : state)
    failed = batch.AuditUnits("202403--", true, log, nullptr).FailedUnits.size();
  if (!b.messages.empty())
    state.SkipWithError("a check did not compile");
  state.counters["failed_units"] = static_cast<double>(failed);
  state.SetItemsProcessed(state.iterations() * kAuditBenchUnits);
}

// The same units found, their records read and the comparisons made.
void BM_PlainLoop(benchmark::State &state) {
  AuditBenchTask &b = BenchTask();
  shareapi::TRpDataset &units = b.Table("XXB");
  shareapi::TRpDataset &data = b.Table("ZCB");
  const int width = b.tables->Options().UnitCodeWidth;
  std::vector<std::string> names;
  for (int i = 0; i < kAuditBenchCells; ++i)
    names.push_back(CellNameAt(1, i));
  std::size_t failed = 0;
  for (auto _ : state) {
    failed = 0;
    units.SetTag("MainIndex");
    data.SetTag("MainIndex");
    for (bool more = units.Seek("202403--"); more && !units.Eof(); more = units.Next()) {
      if (!data.Seek(shareapi::MakeUnitKey(units.GetFieldText("BBQ"), units.GetFieldText("USERID"),
                                           units.GetFieldText("BTYPE"), width)))
        continue;
      bool unitFailed = false;
      for (int i = 0; i < kAuditBenchChecks; ++i)
        unitFailed |= std::atof(data.GetFieldText(names[i + 1]).c_str()) <
                      std::atof(data.GetFieldText(names[i]).c_str());
      failed += unitFailed;
    }
  }
  state.counters["failed_units"] = static_cast<double>(failed);
  state.SetItemsProcessed(state.iterations() * kAuditBenchUnits);
}

BENCHMARK(BM_BatchAudit)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(2);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(2);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  BenchTask();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double audit = reporter.Time("BM_BatchAudit");
  const double plain = reporter.Time("BM_PlainLoop");
  if (audit > 0 && plain > 0)
    std::printf("batch audit of 20,000 units x 50 checks / plain loop: %.2f\n", audit / plain);
  return 0;
}
