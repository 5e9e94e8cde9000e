// Sorted string lists filled in random order (unit and code lists run to
// tens of thousands of names) and number texts written for every cell of a
// sheet.
#include <benchmark/benchmark.h>

#include "platform/rtl/number_text.h"
#include "platform/rtl/string_list.h"

namespace {

void BM_SortedStringListAdd(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    rtl::TStringList list;
    list.SetSorted(true);
    for (int i = 0; i < n; ++i)
      list.Add("unit" + std::to_string(static_cast<long>(i) * 7919 % 1000003));
    benchmark::DoNotOptimize(list.Count());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SortedStringListAdd)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_FormatFloat(benchmark::State &state) {
  double v = 0;
  for (auto _ : state) {
    v += 1.37;
    benchmark::DoNotOptimize(rtl::FormatFloat("#,##0.00", v));
  }
}
BENCHMARK(BM_FormatFloat);

void BM_FloatToStr(benchmark::State &state) {
  double v = 0;
  for (auto _ : state) {
    v += 1.37;
    benchmark::DoNotOptimize(rtl::FloatToStr(v));
  }
}
BENCHMARK(BM_FloatToStr);

} // namespace
