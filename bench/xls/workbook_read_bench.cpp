// 70,000 rows of a text and 19 amounts in an .xlsx workbook read by the
// workbook reader (every cell kept with its value), beside a plain loop
// that unzips the same sheet and shared strings with libzip and walks the
// cells with pugixml, summing the numbers. Printed after the runs: the
// ratio; the aim is within half again the loop's time (the reader keeps
// every cell, the loop none).
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <pugixml.hpp>
#include <string>

#include "bench/ratio_reporter.h"
#include "platform/fs/path.h"
#include "platform/rtl/number_text.h"
#include "platform/xls/workbook_reader.h"

namespace {

constexpr int kRows = 70000;
constexpr int kCols = 20;

const std::string &BookPath() {
  static const std::string path = [] {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / "xls_bench_book.xlsx";
    lxw_workbook *book = workbook_new(file.string().c_str());
    lxw_worksheet *sheet = workbook_add_worksheet(book, "data");
    for (int r = 0; r < kRows; ++r) {
      worksheet_write_string(sheet, r, 0, ("firm" + std::to_string(r % 5000)).c_str(), nullptr);
      for (int c = 1; c < kCols; ++c)
        worksheet_write_number(sheet, r, c, (r * 31 + c * 17) % 100000 + 0.25, nullptr);
    }
    workbook_close(book);
    return file.string();
  }();
  return path;
}

std::string Part(zip_t *zip, const char *name) {
  zip_stat_t st;
  if (zip_stat(zip, name, 0, &st) != 0)
    std::abort();
  std::string bytes(st.size, '\0');
  zip_file_t *entry = zip_fopen(zip, name, 0);
  zip_fread(entry, bytes.data(), bytes.size());
  zip_fclose(entry);
  return bytes;
}

void BM_WorkbookReader(benchmark::State &state) {
  const std::string path = fs::FromNative(BookPath());
  for (auto _ : state) {
    const xls::TReadBook book = xls::TReadBook::Read(path);
    benchmark::DoNotOptimize(book.Sheet(0).Cells().size());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_PlainZipAndXmlLoop(benchmark::State &state) {
  for (auto _ : state) {
    int error = 0;
    zip_t *zip = zip_open(BookPath().c_str(), ZIP_RDONLY, &error);
    pugi::xml_document strings, sheet;
    const std::string sst = Part(zip, "xl/sharedStrings.xml");
    const std::string data = Part(zip, "xl/worksheets/sheet1.xml");
    zip_discard(zip);
    strings.load_buffer(sst.data(), sst.size());
    sheet.load_buffer(data.data(), data.size());
    std::size_t texts = 0;
    for (pugi::xml_node si : strings.child("sst").children("si"))
      texts += std::string(si.child("t").child_value()).size();
    double sum = 0;
    for (pugi::xml_node row : sheet.child("worksheet").child("sheetData").children("row"))
      for (pugi::xml_node c : row.children("c"))
        if (double value = 0; std::string_view(c.attribute("t").value()) != "s" &&
                              rtl::TryStrToFloat(c.child("v").child_value(), value))
          sum += value;
    benchmark::DoNotOptimize(sum + static_cast<double>(texts));
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

} // namespace

BENCHMARK(BM_WorkbookReader)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_PlainZipAndXmlLoop)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double reader = reporter.Time("BM_WorkbookReader");
  const double loop = reporter.Time("BM_PlainZipAndXmlLoop");
  if (reader > 0 && loop > 0)
    std::printf("reading 70,000 rows x 20 cells / plain libzip + pugixml loop: %.2f (aim 1.5)\n",
                reader / loop);
  std::filesystem::remove(BookPath());
  benchmark::Shutdown();
  return 0;
}
