// Reading a package-sized text file line by line through a file stream, as
// the package and tag-text readers do.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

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
      benchmark::DoNotOptimize(ReadStreamLineEof(stream, eof));
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
  }
}
BENCHMARK(BM_ReadStreamLineFromFile)->Unit(benchmark::kMillisecond);

} // namespace
