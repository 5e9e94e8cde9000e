// Importing 5,000 check formulas beside a fair peer: the design program's
// list window import of "sh_<sheet>.txt" (each line checked for a repeated
// expression, compiled as a logical condition, its tag checked and kept)
// beside the runtime's import of the same items from its audit exchange
// file into the same sheet. Prints the ratio designer/runtime.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "calc/audits/audit_task_exchange.h"
#include "calc/audits/task_audit.h"
#include "designer/formula/audit_definitions.h"
#include "platform/fs/path.h"
#include "platform/rtl/string_list.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/report_files/report_audits.h"
#include "taskmodel/task/report_file_loader.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kChecks = 5000;
constexpr int kRows = 40;

// Swallows formula messages, so reporting costs nothing here; failures show up through the item
// counts that the benchmarks check.
class TQuiet : public calc::IFormulaErrorSink {
public:
  void ShowFormulaMessage(const std::string &, const std::string &) override {}
};

// The directory is declared first and so destroyed last, after the host whose task files lie in
// it.
struct TImportTask {
  testsupport::TempDir dir;
  TQuiet sink;
  std::unique_ptr<testsupport::CalcTaskHost> host;
  taskmodel::TReport *sheet = nullptr;
  std::string designerText; // sh_R1.txt
  std::string exchangeFile; // the runtime's audit exchange file
};

// The order matters: the task is built, its sheet is filled with the checks, and only then are the
// two import texts written from those same items. Both benchmarks therefore read the same 5,000
// checks, whatever later happens to the sheet's list.
TImportTask &ImportTask() {
  static TImportTask t;
  if (t.host)
    return t;
  using namespace samples::builder;
  BuiltTask task;
  task.name = "IMP";
  BuiltReport units{"UL", "单位", taskmodel::rkFixed, {}, {}};
  units.rows = {{"名称", taskmodel::dtChar, 40, 0}};
  BuiltReport r1{"R1", "收入表", taskmodel::rkFixed, {}, {}};
  for (int r = 0; r < kRows; ++r)
    r1.rows.push_back({"项目" + std::to_string(r), taskmodel::dtNumeric, 14, 2});
  task.reports = {units, r1};
  task.units = {{"R", "总局", "", "9"}};
  task.periods = {"202401--"};
  task.values = [](const BuiltReport &, const BuiltUnit &, const std::string &) {
    return std::vector<std::string>();
  };
  t.host = std::make_unique<testsupport::CalcTaskHost>(BuildTask(t.dir.path(), task), &t.sink);
  t.sheet = taskmodel::FileReportOf(*t.host->task, "R1");
  rtl::TStringList lines;
  for (int i = 0; i < kChecks; ++i) {
    // Left and right both fall in B2 to B41. For i = 0 they are B2 and B5, and the expression is
    // B2+0>=B5. The two never name the same cell, because i * 7 + 3 and i differ by an odd number
    // and so cannot agree modulo 40.
    const std::string left = "B" + std::to_string(2 + i % kRows);
    const std::string right = "B" + std::to_string(2 + (i * 7 + 3) % kRows);
    char tag[16];
    // The tag is two letters and eight digits, SH00000001 for the first check, which fits the 16
    // bytes with its end mark. Numbering by i + 1 keeps the tags distinct.
    std::snprintf(tag, sizeof tag, "SH%08d", i + 1);
    // Adding i to the left side makes each expression different. This matters because the
    // designer's import looks for repeated expressions, and repeats would upset the expected
    // count.
    lines.Add("1" + std::to_string(1 + i % 5) + left + "+" + std::to_string(i) + ">=" + right +
              "\t\t" + tag + "\t第" + std::to_string(i) + "条审核");
  }
  taskmodel::RebuildAuditItems(*t.sheet, lines);
  // The prefix is set on the task and on the sheet, and matches both the generated tags and the
  // "SH" handed to the designer's import.
  t.host->task->Options().AuditTagPreSet = "SH";
  t.sheet->auditTagPreSet = "SH";
  std::vector<taskmodel::TAuditItem *> items;
  // Reading starts at 1 because entry 0 is not one of the checks; the runtime benchmark likewise
  // expects kChecks + 1 entries.
  for (int i = 1; i < t.sheet->AuditItems.Count(); ++i)
    items.push_back(t.sheet->AuditItems.At(i));
  std::string refused;
  t.designerText = designer::formula::TAuditWorkLists::ExportText(items, refused);
  t.exchangeFile = fs::FromNative(t.dir.file("checks.txt"));
  calc::ExportTaskAuditFormulas(*t.host->task, t.exchangeFile, "", true);
  return t;
}

void BM_DesignerImport(benchmark::State &state) {
  TImportTask &t = ImportTask();
  designer::formula::TDesignCompiler compiler(*t.host->task, &t.sink);
  // Each pass opens its work lists over this empty list, so the imported checks have no existing
  // ones to collide with.
  taskmodel::TAuditItemList none;
  for (auto _ : state) {
    designer::formula::TAuditWorkLists lists(none);
    const designer::formula::TImportResult result =
        lists.Import(compiler, *t.sheet, t.designerText, "SH", {});
    // A pass counts only if all 5,000 checks came in; otherwise the first import error is
    // reported, or "count" when there is none.
    if (result.Imported != kChecks) {
      state.SkipWithError(result.Errors.empty() ? "count" : result.Errors[0].c_str());
      break;
    }
    lists.Discard();
  }
}
BENCHMARK(BM_DesignerImport)->Unit(benchmark::kMillisecond);

void BM_RuntimeExchangeImport(benchmark::State &state) {
  TImportTask &t = ImportTask();
  const rtl::TStringList empty;
  for (auto _ : state) {
    state.PauseTiming();
    // The last pass's checks are cleared with the clock stopped, so only the import is timed and
    // each pass starts from the same empty state.
    taskmodel::RebuildAuditItems(*t.sheet, empty);
    state.ResumeTiming();
    calc::ImportTaskAuditFormulas(*t.host->task, *t.host->audit, t.exchangeFile, "", nullptr, true);
    if (t.sheet->AuditItems.Count() != kChecks + 1) {
      state.SkipWithError("runtime count");
      break;
    }
  }
}
BENCHMARK(BM_RuntimeExchangeImport)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double runtime = reporter.Time("BM_RuntimeExchangeImport");
  // Guards the division when no runtime figure was recorded.
  if (runtime > 0)
    std::printf("designer check import/runtime exchange import: %.3f\n",
                reporter.Time("BM_DesignerImport") / runtime);
  benchmark::Shutdown();
  return 0;
}
