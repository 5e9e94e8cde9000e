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

  // Every tenth unit: too few for the tables to be listed, each unit's
  // returns are sought.
  std::vector<int> Tenth() const {
    std::vector<int> some;
    for (std::size_t i = 0; i < records.size(); i += 10)
      some.push_back(records[i]);
    return some;
  }

  std::string Pack(bool compress) { return Pack(records, compress); }
  std::string Pack(const std::vector<int> &chosen, bool compress) {
    exchange::ITask &access = exchange::TaskAccessOf(*task);
    exchange::packages::TBmlistBbhIterator units(chosen, *access.GetUnitReport()->GetData());
    exchange::packages::TRpMakeDataPackage maker;
    maker.Task = &access;
    maker.Units = &units;
    maker.UnitCount = static_cast<int>(chosen.size());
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

void BM_PackTenth(benchmark::State &state) {
  BenchTask &bench = Bench();
  const std::vector<int> tenth = bench.Tenth();
  for (auto _ : state)
    benchmark::DoNotOptimize(bench.Pack(tenth, true));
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
std::string ZlibText(const std::string &text) {
  const std::string end = "</head>\r\n";
  const std::size_t at = text.find(end);
  return at == std::string::npos ? text : text.substr(at + end.size());
}

void ZlibCompress(benchmark::State &state, const std::string &text) {
  std::string packed(compressBound(text.size()), '\0');
  for (auto _ : state) {
    uLongf size = packed.size();
    compress2(reinterpret_cast<Bytef *>(packed.data()), &size,
              reinterpret_cast<const Bytef *>(text.data()), text.size(), Z_DEFAULT_COMPRESSION);
    benchmark::DoNotOptimize(size);
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_ZlibCompress(benchmark::State &state) {
  ZlibCompress(state, ZlibText(Bench().text));
}

void BM_ZlibCompressTenth(benchmark::State &state) {
  BenchTask &bench = Bench();
  ZlibCompress(state, ZlibText(bench.Pack(bench.Tenth(), false)));
}

void BM_ZlibInflate(benchmark::State &state) {
  const std::string text = ZlibText(Bench().text);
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
BENCHMARK(BM_PackTenth)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ZlibCompressTenth)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ReadBack)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ZlibCompress)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int main(int argc, char **argv) {
  InitializeInterleaved(argc, argv);
  Bench();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // What was measured against its zlib peer, with the aim where one is set.
  const auto ratio = [&](const char *what, const char *ours, const char *peer, const char *aim) {
    const double mine = reporter.Time(ours), zlib = reporter.Time(peer);
    if (mine > 0 && zlib > 0)
      std::printf("%s: %.2f%s; ours %.1f ms, zlib %.1f ms\n", what, mine / zlib, aim, mine, zlib);
  };
  ratio("packing 20,000 units / zlib compressing the same text", "BM_Pack", "BM_ZlibCompress",
        " (aim 2)");
  ratio("packing every tenth unit / zlib compressing the same text", "BM_PackTenth",
        "BM_ZlibCompressTenth", " (aim 2)");
  ratio("reading 20,000 units back / zlib inflating the same text", "BM_ReadBack", "BM_ZlibInflate",
        "");
  Bench().task.reset();
  return 0;
}
