// Reading a package-sized text file line by line through a file stream, as
// the package and tag-text readers do, beside std::getline reading the same
// file through an input file stream: the line reader must stay within
// twice the getline loop. The ratio is printed after the runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/ratio_reporter.h"
#include "common/files/stream_lines.h"
#include "platform/rtl/streams.h"

namespace {

// 100,000 short lines (about 4.6 MB) in a scratch file removed at exit.
struct LinesFile {
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("stream_lines_bench_" + std::to_string(::getpid()) + ".txt");
  LinesFile() {
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 100000; ++i)
      out << "<cell row=" << i << " col=3 value=\"12345.67\">\r\n";
  }
  ~LinesFile() { std::filesystem::remove(path); }
};

std::string LinesFilePath() {
  static const LinesFile file;
  return file.path.string();
}

void BM_ReadStreamLineFromFile(benchmark::State &state) {
  const std::string path = LinesFilePath();
  for (auto _ : state) {
    rtl::TFileStream stream(path, rtl::fmOpenRead);
    std::int64_t lines = 0;
    bool eof = false;
    while (!eof && stream.Position() < stream.Size()) {
      benchmark::DoNotOptimize(common::ReadStreamLineEof(stream, eof));
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
  }
}

// The peer: the standard library's buffered line reading of the same file.
void BM_GetlineFromFile(benchmark::State &state) {
  const std::string path = LinesFilePath();
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    std::int64_t lines = 0;
    std::string line;
    while (std::getline(in, line)) {
      benchmark::DoNotOptimize(line);
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
  }
}

} // namespace

// Short runs interleaved at random, so that a busy machine slows the peer
// and the reader alike; the fastest run of each counts.
BENCHMARK(BM_ReadStreamLineFromFile)->Unit(benchmark::kMillisecond)->Repetitions(8);
BENCHMARK(BM_GetlineFromFile)->Unit(benchmark::kMillisecond)->Repetitions(8);

int main(int argc, char **argv) {
  InitializeInterleaved(argc, argv);
  LinesFilePath();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double lines = reporter.Time("BM_ReadStreamLineFromFile");
  const double getline = reporter.Time("BM_GetlineFromFile");
  if (lines > 0 && getline > 0)
    std::printf("reading lines from a file stream / std::getline: %.2f (limit 2)\n",
                lines / getline);
  return 0;
}
