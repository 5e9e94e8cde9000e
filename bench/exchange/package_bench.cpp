// Packing 20,000 units of a task of ten reports (the unit list, eight
// fixed reports and a variable-length table of two rows a unit) into a
// data package with a compressed body and reading it back into the task,
// beside zlib alone compressing and inflating the same text. Packing should
// take at most twice as long as zlib compressing; the ratios are printed
// after the runs.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/exchange/scaled_units.h"
#include "bench/ratio_reporter.h"
#include "bench/xbase/bench_folder.h"
#include "exchange/access/net_task.h"
#include "exchange/packages/package30.h"
#include "platform/fs/path.h"
#include "platform/rtl/streams.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace {

constexpr int kUnits = 20000;
constexpr int kCells = 10;
constexpr const char *kBbq = "202401--";

struct BenchTask {
  taskmodel::TReportFileLoader loader;
  std::unique_ptr<taskmodel::TTask> task;
  std::vector<int> records;
  std::string package; // the last package written
  std::string text;    // the same package uncompressed

  BenchTask() {
    const samples::builder::BuiltTask built =
        benchexchange::TenReportTask("PACKBENCH", kUnits, kCells, kBbq);
    auto folder =
        samples::builder::BuildTask(benchfolder::BenchFolder("/tmp/package-bench-XXXXXX"), built);
    task = std::make_unique<taskmodel::TTask>(&loader);
    task->OpenFolder(fs::FromNative(folder.string()), true);
    task->DataSets().SelectDataSet(taskmodel::MainDataSetName);
    task->Context().CurrentBbq = kBbq;
    exchange::IRpReportData *info = exchange::TaskAccessOf(*task).GetUnitReport()->GetData();
    for (bool more = info->First(); more; more = info->Next())
      records.push_back(info->GetRecNo());
    package = Pack(true);
    text = Pack(false);
  }

  std::string Pack(bool compress) {
    exchange::ITask &access = exchange::TaskAccessOf(*task);
    exchange::packages::TBmlistBbhIterator units(records, *access.GetUnitReport()->GetData());
    exchange::packages::TRpMakeDataPackage maker;
    maker.Task = &access;
    maker.Units = &units;
    maker.UnitCount = kUnits;
    maker.CompressBody = compress;
    rtl::TMemoryStream out;
    maker.Write(out);
    return std::string(static_cast<const char *>(out.Memory()),
                       static_cast<std::size_t>(out.Size()));
  }
};

BenchTask &Bench() {
  static BenchTask bench;
  return bench;
}

void BM_Pack(benchmark::State &state) {
  BenchTask &bench = Bench();
  for (auto _ : state)
    bench.package = bench.Pack(true);
  state.counters["bytes"] = static_cast<double>(bench.package.size());
}

void BM_ReadBack(benchmark::State &state) {
  BenchTask &bench = Bench();
  exchange::ITask &access = exchange::TaskAccessOf(*bench.task);
  for (auto _ : state) {
    exchange::packages::TRpLoadDataPackage reader;
    reader.Task = &access;
    reader.OnUnitRecordExists = [](exchange::packages::TRpLoadDataPackage &, const std::string &,
                                   const std::string &, bool &again, bool &overwrite) {
      again = false;
      overwrite = true;
    };
    rtl::TMemoryStream in;
    in.WriteBuffer(bench.package.data(), static_cast<std::int64_t>(bench.package.size()));
    in.SetPosition(0);
    reader.Load(in);
  }
}

// zlib alone on the text the maker compresses: what follows the head of
// the same package written plain (the head stays plain in a package).
std::string ZlibText() {
  const std::string &text = Bench().text;
  const std::string end = "</head>\r\n";
  const std::size_t at = text.find(end);
  return at == std::string::npos ? text : text.substr(at + end.size());
}

void BM_ZlibCompress(benchmark::State &state) {
  const std::string text = ZlibText();
  std::string packed(compressBound(text.size()), '\0');
  for (auto _ : state) {
    uLongf size = packed.size();
    compress2(reinterpret_cast<Bytef *>(packed.data()), &size,
              reinterpret_cast<const Bytef *>(text.data()), text.size(), Z_DEFAULT_COMPRESSION);
    benchmark::DoNotOptimize(size);
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_ZlibInflate(benchmark::State &state) {
  const std::string text = ZlibText();
  std::string packed(compressBound(text.size()), '\0');
  uLongf size = packed.size();
  compress2(reinterpret_cast<Bytef *>(packed.data()), &size,
            reinterpret_cast<const Bytef *>(text.data()), text.size(), Z_DEFAULT_COMPRESSION);
  std::string back(text.size(), '\0');
  for (auto _ : state) {
    uLongf backSize = back.size();
    uncompress(reinterpret_cast<Bytef *>(back.data()), &backSize,
               reinterpret_cast<const Bytef *>(packed.data()), size);
    benchmark::DoNotOptimize(backSize);
  }
}

} // namespace

BENCHMARK(BM_Pack)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ReadBack)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ZlibCompress)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int main(int argc, char **argv) {
  InitializeInterleaved(argc, argv);
  Bench();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double pack = reporter.Time("BM_Pack");
  const double read = reporter.Time("BM_ReadBack");
  const double deflate = reporter.Time("BM_ZlibCompress");
  const double inflate = reporter.Time("BM_ZlibInflate");
  if (pack > 0 && deflate > 0)
    std::printf("packing 20,000 units / zlib compressing the same text: %.2f (aim 2); packing "
                "%.0f ms, zlib %.0f ms\n",
                pack / deflate, pack, deflate);
  if (read > 0 && inflate > 0)
    std::printf("reading them back / zlib inflating the same text: %.2f; reading back %.0f ms, "
                "zlib %.0f ms\n",
                read / inflate, read, inflate);
  Bench().task.reset();
  return 0;
}
