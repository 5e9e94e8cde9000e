// 70,000 rows of 20 amounts in a unit's variable-length table exported to
// a workbook, beside a plain loop that writes the same values through
// libxlsxwriter with one format. Printed after the runs: the ratio; the
// aim is the loop's time within 10 %.
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/xbase/bench_folder.h"
#include "exchange/access/net_task.h"
#include "platform/fs/path.h"
#include "reports/export/report_excel.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace {

constexpr const char *kExportBbq = "202401--";
constexpr int kExportRows = 70000;
constexpr int kExportCols = 20;

double ExportValue(int row, int col) {
  return static_cast<double>((row * 31 + col * 17) % 100000) + 0.25;
}

struct TExportBench {
  std::string folder = benchfolder::BenchFolder("/tmp/reports_benchXXXXXX");
  std::filesystem::path taskFolder;
  taskmodel::TReportFileLoader loader;
  std::unique_ptr<taskmodel::TTask> task;

  TExportBench() {
    using samples::builder::BuiltReport;
    samples::builder::BuiltTask spec;
    spec.name = "XLSBENCH";
    BuiltReport rows{"MX", "明细", taskmodel::rkPlanar, {}, {}};
    for (int c = 0; c < kExportCols; ++c)
      rows.rows.push_back({"金额" + std::to_string(c), taskmodel::dtNumeric, 14, 2});
    spec.reports = {
        BuiltReport{"UL", "单位", taskmodel::rkFixed, {{"名称", taskmodel::dtChar, 40, 0}}, {}},
        rows};
    spec.units = {{"0001", "甲厂", "", "0"}};
    spec.periods = {kExportBbq};
    spec.values = [](const BuiltReport &report, const samples::builder::BuiltUnit &unit,
                     const std::string &) -> std::vector<std::string> {
      return report.name == "UL" ? std::vector<std::string>{unit.name} : std::vector<std::string>{};
    };
    spec.planarRows = [](const BuiltReport &, const samples::builder::BuiltUnit &,
                         const std::string &) {
      std::vector<std::vector<std::string>> all(kExportRows);
      for (int r = 0; r < kExportRows; ++r)
        for (int c = 0; c < kExportCols; ++c)
          all[r].push_back(std::to_string(ExportValue(r, c)));
      return all;
    };
    taskFolder = samples::builder::BuildTask(folder, spec);
    task = std::make_unique<taskmodel::TTask>(&loader);
    task->OpenFolder(fs::FromNative(taskFolder.string()), true);
    task->Context().CurrentBbq = kExportBbq;
    exchange::TaskAccessOf(*task).LocateUnit(kExportBbq, "0001", "0");
  }
};

TExportBench &ExportBench() {
  static TExportBench bench;
  return bench;
}

void BM_ExportVariableTable(benchmark::State &state) {
  TExportBench &bench = ExportBench();
  exchange::IRpReport &report = *exchange::TaskAccessOf(*bench.task).GetReportByName("MX");
  const std::string target = fs::FromNative(bench.folder + "/export.xlsx");
  for (auto _ : state)
    reports::ExportReportToXls(report, target, nullptr);
  state.SetItemsProcessed(state.iterations() * kExportRows);
}

void BM_PlainLibxlsxwriterLoop(benchmark::State &state) {
  TExportBench &bench = ExportBench();
  const std::string target = bench.folder + "/plain.xlsx";
  for (auto _ : state) {
    lxw_workbook *book = workbook_new(target.c_str());
    lxw_format *format = workbook_add_format(book);
    format_set_num_format(format, "0.00_ ");
    format_set_border(format, LXW_BORDER_THIN);
    // A sheet holds 65,500 rows, as the export's sheets do.
    lxw_worksheet *sheet = nullptr;
    for (int r = 0; r < kExportRows; ++r) {
      const int row = r % 65500;
      if (row == 0)
        sheet = workbook_add_worksheet(book, nullptr);
      for (int c = 0; c < kExportCols; ++c)
        worksheet_write_number(sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(c),
                               ExportValue(r, c), format);
    }
    workbook_close(book);
  }
  state.SetItemsProcessed(state.iterations() * kExportRows);
}

BENCHMARK(BM_ExportVariableTable)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_PlainLibxlsxwriterLoop)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char **argv) {
  InitializeInterleaved(argc, argv);
  ExportBench();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double exported = reporter.Time("BM_ExportVariableTable");
  const double plain = reporter.Time("BM_PlainLibxlsxwriterLoop");
  if (exported > 0 && plain > 0)
    std::printf("export of 70,000 rows x 20 columns / plain libxlsxwriter loop: %.2f (aim 1.1)\n",
                exported / plain);
  benchmark::Shutdown();
  return 0;
}
