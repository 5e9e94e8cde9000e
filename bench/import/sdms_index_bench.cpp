// Indexing an SDMS data file of 200,000 records (20,000 units of 10 rows,
// the records in shuffled order) on the unit code and the row number, as the
// SDMS import does before it takes a unit's rows, beside a plain loop that
// reads the same file's bytes, decodes the same two fields into the same key
// text and stable-sorts the keys with their record numbers. Printed after
// the runs: the ratio; the aim is the loop's time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/xbase/bench_folder.h"
#include "import/sdms/sdms_reader.h"
#include "platform/rtl/text_case.h"

namespace {

constexpr int kSdmsUnits = 20000;
constexpr int kSdmsRowsPerUnit = 10;
constexpr int kSdmsRecords = kSdmsUnits * kSdmsRowsPerUnit;

// Name, 'C' with its width or 'N' with its decimals (0: an integer field).
struct TBenchField {
  const char *name;
  char kind;
  int size;
};
constexpr TBenchField kSdmsFields[] = {{"NSRBM", 'C', 10}, {"HC", 'N', 0}, {"MC", 'C', 24},
                                       {"JE", 'N', 2},     {"SE", 'N', 2}, {"BZ", 'C', 8},
                                       {"SL", 'N', 0}};
constexpr int kCodeField = 0, kRowField = 1;
// Width of an integer field's text in a key, as the reader keys it.
constexpr int kNumberKeyWidth = import::SdmsNumberKeyWidth;

void PutInt32(std::string &out, std::int32_t value) {
  const auto u = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i)
    out += static_cast<char>((u >> (8 * i)) & 0xFF);
}

// Blank-free text in a character field of the given width, NUL-filled.
void PutText(std::string &out, const std::string &text, int width) {
  std::string field = text.substr(0, static_cast<std::size_t>(width));
  field.resize(static_cast<std::size_t>(width), '\0');
  out += field;
}

std::string UnitCode(int unit) {
  char code[16];
  std::snprintf(code, sizeof code, "4401%05d", unit);
  return code;
}

// Version 2, laid out field for field as the tests' writer lays it out:
// the head, a descriptor per field and "LINK", then the records, each with
// its leading byte and four trailing bytes.
std::string SdmsFileBytes() {
  std::string data(96, '\0');
  data[0] = 2;
  std::vector<TBenchField> fields(std::begin(kSdmsFields), std::end(kSdmsFields));
  fields.push_back({"LINK", 'C', 1});
  for (const TBenchField &f : fields) {
    char d[32] = {};
    std::strncpy(d, f.name, 11);
    d[11] = f.kind == 'C' ? 1 : 5;
    d[12] = static_cast<char>(f.kind == 'C' ? f.size - 1 : 0);
    d[14] = static_cast<char>(f.kind == 'C' ? 0 : f.size);
    data.append(d, sizeof d);
  }
  std::vector<std::pair<int, int>> rows;
  for (int u = 0; u < kSdmsUnits; ++u)
    for (int r = 1; r <= kSdmsRowsPerUnit; ++r)
      rows.emplace_back(u, r);
  std::mt19937 random(20261216);
  std::shuffle(rows.begin(), rows.end(), random);
  for (const auto &[unit, row] : rows) {
    data += '\0';
    PutText(data, UnitCode(unit), 10);
    PutInt32(data, row);
    PutText(data, "企业" + std::to_string(unit) + "行" + std::to_string(row), 24);
    PutInt32(data, (unit * 37 + row * 11) % 1000000);
    PutInt32(data, -((unit + row) % 5000));
    PutText(data, row % 3 ? "bz" : "", 8);
    PutInt32(data, unit % 97);
    data += "\xff\xff\xff\xff";
  }
  return data;
}

struct TSdmsBench {
  std::string folder = benchfolder::BenchFolder("/tmp/sdms_benchXXXXXX");
  std::string path = folder + "/44010001G.24B";

  TSdmsBench() {
    std::ofstream out(path, std::ios::binary);
    const std::string bytes = SdmsFileBytes();
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
      std::abort();
  }
};

TSdmsBench &SdmsBench() {
  static TSdmsBench bench;
  return bench;
}

// The peer: the file's bytes, the two fields' texts at their known offsets,
// a key of the code field's width and the integer text's width, a stable
// sort. Returns the record numbers in key order.
std::vector<int> PlainIndex(const std::string &path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Version 2: a leading byte, the fields, four trailing bytes.
  int fieldCount = 0, offset = 1, codeAt = 0, rowAt = 0;
  for (const TBenchField &f : kSdmsFields) {
    if (fieldCount == kCodeField)
      codeAt = offset;
    if (fieldCount == kRowField)
      rowAt = offset;
    offset += f.kind == 'C' ? f.size : 4;
    ++fieldCount;
  }
  const int recordSize = offset + 4;
  const std::size_t dataStart = 96 + 32 * static_cast<std::size_t>(fieldCount + 1);
  const int codeWidth = kSdmsFields[kCodeField].size;
  const std::size_t count = (bytes.size() - dataStart) / static_cast<std::size_t>(recordSize);
  std::vector<std::pair<std::string, int>> keys;
  keys.reserve(count);
  for (std::size_t n = 0; n < count; ++n) {
    const char *record = bytes.data() + dataStart + n * static_cast<std::size_t>(recordSize);
    const char *code = record + codeAt;
    int length = 0;
    while (length < codeWidth - 1 && static_cast<unsigned char>(code[length]) >= 32)
      ++length;
    std::string key;
    key.reserve(static_cast<std::size_t>(codeWidth + kNumberKeyWidth));
    key += rtl::UpperCase(rtl::Trim(std::string_view(code, static_cast<std::size_t>(length))));
    key.resize(static_cast<std::size_t>(codeWidth), ' ');
    std::int32_t row;
    std::memcpy(&row, record + rowAt, 4);
    key += std::to_string(row);
    key.resize(static_cast<std::size_t>(codeWidth + kNumberKeyWidth), ' ');
    keys.emplace_back(std::move(key), static_cast<int>(n));
  }
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  std::vector<int> order;
  order.reserve(keys.size());
  for (const auto &key : keys)
    order.push_back(key.second);
  return order;
}

std::vector<int> BrowserOrder(import::TSdmsDataBrowser &b) {
  std::vector<int> order;
  for (b.First(); !b.Eof(); b.Next())
    order.push_back(b.GetRecNo());
  return order;
}

void BM_SdmsIndex(benchmark::State &state) {
  const std::string &path = SdmsBench().path;
  for (auto _ : state) {
    import::TSdmsDataBrowser b;
    b.OpenFile(path);
    b.SetTag("0,1");
    benchmark::DoNotOptimize(b.GetRecNo());
  }
  state.SetItemsProcessed(state.iterations() * kSdmsRecords);
}

void BM_PlainLoopSort(benchmark::State &state) {
  const std::string &path = SdmsBench().path;
  for (auto _ : state) {
    std::vector<int> order = PlainIndex(path);
    benchmark::DoNotOptimize(order.data());
  }
  state.SetItemsProcessed(state.iterations() * kSdmsRecords);
}

BENCHMARK(BM_SdmsIndex)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
BENCHMARK(BM_PlainLoopSort)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);

} // namespace

int main(int argc, char **argv) {
  InitializeInterleaved(argc, argv);
  // Both sides must give the same order, or the times compare nothing.
  {
    import::TSdmsDataBrowser b;
    b.OpenFile(SdmsBench().path);
    b.SetTag("0,1");
    if (b.RecordCount() != kSdmsRecords || BrowserOrder(b) != PlainIndex(SdmsBench().path)) {
      std::fprintf(stderr, "the index and the plain loop order the records differently\n");
      return 1;
    }
  }
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double index = reporter.Time("BM_SdmsIndex");
  const double loop = reporter.Time("BM_PlainLoopSort");
  if (index > 0 && loop > 0)
    std::printf("SDMS index of 200,000 records on unit code and row / plain loop: %.2f (aim 1)\n",
                index / loop);
  benchmark::Shutdown();
  return 0;
}
