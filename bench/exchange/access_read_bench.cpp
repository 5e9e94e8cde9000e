// Reading every cell of every report for 20,000 units through the task
// access objects (row access by data-cell index, walking each table from
// its first record), beside reading the same records straight from the
// report tables by field name, and by fields found once per table. The
// interfaces should add at most 20 % to the reads by name; both ratios
// are printed after the runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/exchange/scaled_units.h"
#include "bench/ratio_reporter.h"
#include "bench/xbase/bench_folder.h"
#include "common/tables/xbase_field_read.h"
#include "exchange/access/net_task.h"
#include "platform/fs/path.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace {

constexpr int kUnits = 20000;
constexpr int kCells = 20;
constexpr const char *kBbq = "202401--";

struct BenchTask {
  taskmodel::TReportFileLoader loader;
  std::unique_ptr<taskmodel::TTask> task;

  BenchTask() {
    samples::builder::BuiltTask built;
    built.name = "READBENCH";
    built.caption = "读取";
    built.reports.push_back(
        {"DWXX", "单位", taskmodel::rkFixed, {{"单位名称", taskmodel::dtChar, 40, 0, "", ""}}, {}});
    samples::builder::BuiltReport values{"ZB", "数值", taskmodel::rkFixed, {}, {}};
    for (int c = 0; c < kCells; ++c)
      values.rows.push_back({"项" + std::to_string(c), taskmodel::dtNumeric, 14, 2, "", ""});
    built.reports.push_back(values);
    benchexchange::AddScaledUnits(built, kUnits);
    built.periods = {kBbq};
    auto folder = samples::builder::BuildTask(
        benchfolder::BenchFolder("/tmp/access-read-bench-XXXXXX"), built);
    task = std::make_unique<taskmodel::TTask>(&loader);
    task->OpenFolder(fs::FromNative(folder.string()), true);
    task->DataSets().SelectDataSet(taskmodel::MainDataSetName);
  }
};

BenchTask &Bench() {
  static BenchTask bench;
  return bench;
}

void BM_ReadThroughAccessObjects(benchmark::State &state) {
  exchange::ITask &task = exchange::TaskAccessOf(*Bench().task);
  std::size_t bytes = 0;
  for (auto _ : state)
    for (int r = 0; r < task.GetReportCount(); ++r) {
      exchange::IRpReportData *data = task.GetReport(r)->GetData();
      const int cells = data->GetDataCellCount();
      for (bool more = data->First(); more; more = data->Next())
        for (int i = 0; i < cells; ++i)
          bytes += data->GetValue(i).size();
    }
  benchmark::DoNotOptimize(bytes);
}

// Every data report's main table from its first record: `find` gives
// what a read needs of each cell, `read` the text of one cell.
template <class Find, class Read> void ReadStraight(benchmark::State &state, Find find, Read read) {
  taskmodel::TTask &task = *Bench().task;
  std::size_t bytes = 0;
  for (auto _ : state)
    for (int r = 0; r < task.DataReports.Count(); ++r) {
      auto *report = dynamic_cast<taskmodel::TFileTaskReport *>(task.DataReports.Report(r));
      taskmodel::TRpDataset &table = report->Table()->Table();
      std::vector<decltype(find(table, std::string()))> fields;
      for (taskmodel::TDataCell *cell : report->Report().DataCells)
        fields.push_back(find(table, cell->FieldName()));
      for (table.First(); !table.Eof(); table.NextRecord())
        for (const auto &field : fields)
          bytes += read(table, field).size();
    }
  benchmark::DoNotOptimize(bytes);
}

void BM_ReadStraightFromTables(benchmark::State &state) {
  ReadStraight(
      state, [](taskmodel::TRpDataset &, const std::string &name) { return name; },
      [](taskmodel::TRpDataset &table, const std::string &name) {
        return table.GetFieldText(name);
      });
}

// The same with each cell's field found once per table: the floor that
// any reader by cell can reach.
void BM_ReadStraightByFoundFields(benchmark::State &state) {
  ReadStraight(
      state,
      [](taskmodel::TRpDataset &table, const std::string &name) { return table.FieldByName(name); },
      [](taskmodel::TRpDataset &, xbase::Field4 *field) { return common::FieldToText(field); });
}

} // namespace

BENCHMARK(BM_ReadThroughAccessObjects)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(BM_ReadStraightFromTables)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ReadStraightByFoundFields)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

int main(int argc, char **argv) {
  InitializeInterleaved(argc, argv);
  Bench();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double access = reporter.Time("BM_ReadThroughAccessObjects");
  const double straight = reporter.Time("BM_ReadStraightFromTables");
  const double found = reporter.Time("BM_ReadStraightByFoundFields");
  if (access > 0 && straight > 0)
    std::printf("reading 20,000 units through the access objects / straight: %.2f (aim 1.2)\n",
                access / straight);
  if (access > 0 && found > 0)
    std::printf("through the access objects / straight by fields found once: %.2f\n",
                access / found);
  Bench().task.reset();
  return 0;
}
