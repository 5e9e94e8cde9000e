// Loading a tree-form code group of 50,000 codes (an industry list's
// size) beside reading the bytes of its file, and 10,000 look-ups in it:
// the loading must stay within five times the reading. The ratio is
// printed after the runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "bench/ratio_reporter.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "taskmodel/codes/code_group.h"

namespace {

constexpr int kTopCodes = 50;
constexpr int kChildren = 999; // 50 + 50 * 999 = 50,000 codes
constexpr int kLookups = 10000;

// "<folder>/HY.NCD": 50 top codes, each with 999 children, written line by
// line in the tree layout; removed at exit.
struct CodeFile {
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("code_group_bench_" + std::to_string(::getpid()));
  std::string path;
  CodeFile() {
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / "HY.NCD", std::ios::binary);
    for (int top = 10; top < 10 + kTopCodes; ++top) {
      out << top << "\t\xD0\xD0\xD2\xB5" << top << "\r\n"; // "行业" in GBK
      for (int child = 1; child <= kChildren; ++child)
        out << "\t" << top << child + 1000 << "\t\xD0\xA1\xC0\xE0" << child << "\taux" << child
            << "\r\n";
    }
    path = fs::FromNative((folder / "HY.NCD").string());
  }
  ~CodeFile() { std::filesystem::remove_all(folder); }
};

const CodeFile &File() {
  static const CodeFile file;
  return file;
}

void BM_ReadCodeFileBytes(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(fs::ReadFile(File().path));
}

void BM_LoadTreeCodeGroup(benchmark::State &state) {
  for (auto _ : state) {
    taskmodel::TCode group;
    group.LoadFromFile(File().path, true);
    benchmark::DoNotOptimize(group.CodeCount());
  }
}

void BM_LookUpCodes(benchmark::State &state) {
  taskmodel::TCode group;
  group.LoadFromFile(File().path, true);
  std::vector<std::string> codes;
  for (int i = 0; i < kLookups; ++i)
    codes.push_back(group.CodeAt((i * 7919) % group.CodeCount()));
  for (auto _ : state) {
    int found = 0;
    for (const std::string &code : codes)
      found += group.IndexOfCode(code) >= 0;
    benchmark::DoNotOptimize(found);
  }
}

} // namespace

// Short runs interleaved at random, so that a busy machine slows the
// peer and the loading alike; the fastest run of each counts.
BENCHMARK(BM_ReadCodeFileBytes)->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(6);
BENCHMARK(BM_LoadTreeCodeGroup)->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(6);
BENCHMARK(BM_LookUpCodes)->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(6);

int main(int argc, char **argv) {
  InitializeInterleaved(argc, argv);
  File();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double read = reporter.Time("BM_ReadCodeFileBytes");
  const double load = reporter.Time("BM_LoadTreeCodeGroup");
  if (read > 0 && load > 0)
    std::printf("loading the group / reading the bytes: %.2f (limit 5)\n", load / read);
  return 0;
}
