// The name order (gbk::CompareText) beside the ASCII-case-folding byte
// compare it replaced, sorting and searching the kind of name lists the
// system keeps: tens of thousands of unit, code and field names, Chinese
// and ASCII mixed. Prints the time of the name order over the byte compare.
#include <benchmark/benchmark.h>

#include "bench/new_program.h"
#include "bench/ratio_reporter.h"
#include "platform/gbk/gbk.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// The former CompareText: GBK bytes with ASCII case folded.
int ByteCompare(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size()) {
    const std::size_t n = gbk::CharLen(a, i);
    auto ca = static_cast<unsigned char>(a[i]);
    auto cb = static_cast<unsigned char>(b[i]);
    if (n == 1) {
      ca = static_cast<unsigned char>(gbk::AsciiUpper(static_cast<char>(ca)));
      cb = static_cast<unsigned char>(gbk::AsciiUpper(static_cast<char>(cb)));
    }
    if (ca != cb)
      return ca < cb ? -1 : 1;
    if (n == 2) {
      if (i + 1 >= b.size())
        return 1;
      const auto sa = static_cast<unsigned char>(a[i + 1]);
      const auto sb = static_cast<unsigned char>(b[i + 1]);
      if (sa != sb)
        return sa < sb ? -1 : 1;
    }
    i += n;
  }
  if (a.size() == b.size())
    return 0;
  return i >= a.size() ? -1 : 1;
}

// Names as tasks hold them: Chinese names of 2 to 8 characters (most from
// GB2312's first level, some beyond it), sometimes numbered, and ASCII codes
// such as "ZB_0123" in mixed case.
const std::vector<std::string> &Names() {
  static const std::vector<std::string> names = [] {
    std::mt19937 rng(7);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<std::string> out;
    for (int i = 0; i < 40000; ++i) {
      std::string s;
      if (pick(0, 3) == 0) {
        s = pick(0, 1) ? "ZB_" : "zb";
        s += std::to_string(pick(0, 99999));
      } else {
        for (int n = pick(2, 8); n > 0; --n) {
          const bool common = pick(0, 9) > 0;
          s += static_cast<char>(common ? pick(0xB0, 0xD6) : pick(0xD8, 0xF7));
          s += static_cast<char>(pick(0xA1, 0xFE));
        }
        if (pick(0, 2) == 0)
          s += std::to_string(pick(1, 99));
      }
      out.push_back(std::move(s));
    }
    return out;
  }();
  return names;
}

template <int (*Compare)(std::string_view, std::string_view)>
void BM_SortNames(benchmark::State &state) {
  for (auto _ : state) {
    std::vector<std::string> names = Names();
    std::sort(names.begin(), names.end(),
              [](const std::string &a, const std::string &b) { return Compare(a, b) < 0; });
    benchmark::DoNotOptimize(names.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Names().size()));
}
BENCHMARK(BM_SortNames<gbk::CompareText>)
    ->Name("SortNames/NameOrder")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortNames<ByteCompare>)->Name("SortNames/ByteOrder")->Unit(benchmark::kMillisecond);

// Binary searches in a sorted list, as TStringList::Find does.
template <int (*Compare)(std::string_view, std::string_view)>
void BM_FindNames(benchmark::State &state) {
  auto less = [](const std::string &a, const std::string &b) { return Compare(a, b) < 0; };
  std::vector<std::string> sorted = Names();
  std::sort(sorted.begin(), sorted.end(), less);
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string &key = Names()[i++ % Names().size()];
    benchmark::DoNotOptimize(std::lower_bound(sorted.begin(), sorted.end(), key, less));
  }
}
BENCHMARK(BM_FindNames<gbk::CompareText>)->Name("FindNames/NameOrder");
BENCHMARK(BM_FindNames<ByteCompare>)->Name("FindNames/ByteOrder");

// A new program that compares two Chinese names and ends, beside one that
// compares two ASCII names: the name order's table must cost a starting
// program nothing.
constexpr const char *kCompareOnceArg = "--compare-once";

void BM_NewProgram(benchmark::State &state, const char *left, const char *right) {
  RunNewProgram(state, {kCompareOnceArg, left, right});
}
BENCHMARK_CAPTURE(BM_NewProgram, ChineseNames, "\xD6\xD0\xCE\xC4", "\xCE\xC4\xD6\xD0")
    ->Name("NewProgram/NameOrder")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5);
BENCHMARK_CAPTURE(BM_NewProgram, AsciiNames, "ab", "ba")
    ->Name("NewProgram/ByteOrder")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5);

// Prints the console report, then each name-order time over its byte-order
// peer (the fastest of repeated runs).
class RatioReporter : public TRatioReporter {
public:
  void Finalize() override {
    TRatioReporter::Finalize();
    for (const auto &[name, time] : times) {
      const std::size_t slash = name.find("/NameOrder");
      if (slash == std::string::npos)
        continue;
      const double peer = Time(name.substr(0, slash) + "/ByteOrder");
      if (peer > 0)
        std::printf("%s: name order / byte order = %.2f\n", name.substr(0, slash).c_str(),
                    time / peer);
    }
  }
};

} // namespace

int main(int argc, char **argv) {
  if (argc == 4 && std::string(argv[1]) == kCompareOnceArg)
    return gbk::CompareText(argv[2], argv[3]) != 0 ? 0 : 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
