// 70,000 rows of 20 amounts in a unit's variable-length table exported to
// a workbook, beside a plain loop that reads the same table's file and
// writes its values through libxlsxwriter with one format. Printed after
// the runs: the ratios of real and processor time; the aim is the loop's
// time within 10 %.
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/xbase/bench_folder.h"
#include "exchange/access/net_task.h"
#include "platform/fs/path.h"
#include "reports/export/report_excel.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace {

constexpr const char *kExportBbq = "202401--";
constexpr int kExportRows = 70000;
constexpr int kExportCols = 20;

double ExportValue(int row, int col) {
  return static_cast<double>((row * 31 + col * 17) % 100000) + 0.25;
}

struct TExportBench {
  std::string folder = benchfolder::BenchFolder("/tmp/reports_benchXXXXXX");
  std::filesystem::path taskFolder;
  taskmodel::TReportFileLoader loader;
  std::unique_ptr<taskmodel::TTask> task;

  TExportBench() {
    using samples::builder::BuiltReport;
    samples::builder::BuiltTask spec;
    spec.name = "XLSBENCH";
    BuiltReport rows{"MX", "明细", taskmodel::rkPlanar, {}, {}};
    for (int c = 0; c < kExportCols; ++c)
      rows.rows.push_back({"金额" + std::to_string(c), taskmodel::dtNumeric, 14, 2});
    spec.reports = {
        BuiltReport{"UL", "单位", taskmodel::rkFixed, {{"名称", taskmodel::dtChar, 40, 0}}, {}},
        rows};
    spec.units = {{"0001", "甲厂", "", "0"}};
    spec.periods = {kExportBbq};
    spec.values = [](const BuiltReport &report, const samples::builder::BuiltUnit &unit,
                     const std::string &) -> std::vector<std::string> {
      return report.name == "UL" ? std::vector<std::string>{unit.name} : std::vector<std::string>{};
    };
    spec.planarRows = [](const BuiltReport &, const samples::builder::BuiltUnit &,
                         const std::string &) {
      std::vector<std::vector<std::string>> all(kExportRows);
      for (int r = 0; r < kExportRows; ++r)
        for (int c = 0; c < kExportCols; ++c)
          all[r].push_back(std::to_string(ExportValue(r, c)));
      return all;
    };
    taskFolder = samples::builder::BuildTask(folder, spec);
    task = std::make_unique<taskmodel::TTask>(&loader);
    task->OpenFolder(fs::FromNative(taskFolder.string()), true);
    task->Context().CurrentBbq = kExportBbq;
    exchange::TaskAccessOf(*task).LocateUnit(kExportBbq, "0001", "0");
    // The table's file and the fields of the data row, for the plain loop.
    exchange::IRpReport &report = *exchange::TaskAccessOf(*task).GetReportByName("MX");
    const int dataRow = report.GetRowCount() - (report.HasTotalRow() ? 2 : 1);
    for (int c = 0; c < report.GetColCount(); ++c)
      if (auto cell = report.GetCellAt(dataRow, c); cell && cell->IsDataCell())
        fields.push_back(cell->GetFieldName());
    for (const auto &entry : std::filesystem::recursive_directory_iterator(taskFolder)) {
      std::string name = entry.path().filename().string();
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      if (name == "mx.dbf")
        table = entry.path().string();
    }
    if (table.empty() || fields.size() != static_cast<std::size_t>(kExportCols)) {
      std::fprintf(stderr, "the bench's table was not found\n");
      std::exit(1);
    }
  }
  std::string table;               // the variable-length table's file
  std::vector<std::string> fields; // its amounts, in column order
};

// The amounts of the table's records as a plain loop reads the file: the
// header's counts and field places, then the records a megabyte at a
// time, deleted ones passed over, each amount parsed where it stands.
class TPlainTableRead {
public:
  TPlainTableRead(const std::string &path, const std::vector<std::string> &names)
      : file_(std::fopen(path.c_str(), "rb")) {
    unsigned char head[32];
    if (!file_ || std::fread(head, 1, 32, file_) != 32)
      return;
    records_ = head[4] | head[5] << 8 | head[6] << 16 | static_cast<long>(head[7]) << 24;
    const int headerLen = head[8] | head[9] << 8;
    recordLen_ = static_cast<std::size_t>(head[10] | head[11] << 8);
    std::vector<unsigned char> descriptors(static_cast<std::size_t>(headerLen) - 32);
    if (std::fread(descriptors.data(), 1, descriptors.size(), file_) != descriptors.size())
      return;
    places_.assign(names.size(), {0, 0});
    std::size_t offset = 1;
    for (std::size_t d = 0; d + 32 <= descriptors.size() && descriptors[d] != 0x0D; d += 32) {
      const std::string name(reinterpret_cast<const char *>(&descriptors[d]),
                             strnlen(reinterpret_cast<const char *>(&descriptors[d]), 11));
      const std::size_t length = descriptors[d + 16];
      for (std::size_t k = 0; k < names.size(); ++k)
        if (strcasecmp(names[k].c_str(), name.c_str()) == 0)
          places_[k] = {offset, length};
      offset += length;
    }
    buffer_.resize(recordLen_ * std::max<std::size_t>(1, (1 << 20) / recordLen_));
  }
  ~TPlainTableRead() {
    if (file_)
      std::fclose(file_);
  }
  // Calls each(values) for every record in turn; false at a fault.
  template <class Each> bool ForEach(Each each) {
    if (!file_ || recordLen_ == 0)
      return false;
    std::vector<double> values(places_.size());
    for (long done = 0; done < records_;) {
      const std::size_t want = std::min<std::size_t>(buffer_.size() / recordLen_,
                                                     static_cast<std::size_t>(records_ - done));
      if (std::fread(buffer_.data(), recordLen_, want, file_) != want)
        return false;
      for (std::size_t r = 0; r < want; ++r) {
        const char *record = buffer_.data() + r * recordLen_;
        if (record[0] == '*')
          continue;
        for (std::size_t k = 0; k < places_.size(); ++k) {
          const char *from = record + places_[k].first;
          const char *to = from + places_[k].second;
          while (from < to && *from == ' ')
            ++from;
          values[k] = 0;
          std::from_chars(from, to, values[k]);
        }
        each(values);
      }
      done += static_cast<long>(want);
    }
    return true;
  }

private:
  std::FILE *file_;
  long records_ = 0;
  std::size_t recordLen_ = 0;
  std::vector<std::pair<std::size_t, std::size_t>> places_; // offset, length
  std::vector<char> buffer_;
};

TExportBench &ExportBench() {
  static TExportBench bench;
  return bench;
}

void BM_ExportVariableTable(benchmark::State &state) {
  TExportBench &bench = ExportBench();
  exchange::IRpReport &report = *exchange::TaskAccessOf(*bench.task).GetReportByName("MX");
  const std::string target = fs::FromNative(bench.folder + "/export.xlsx");
  for (auto _ : state)
    reports::ExportReportToXls(report, target, nullptr);
  state.SetItemsProcessed(state.iterations() * kExportRows);
}

void BM_PlainLibxlsxwriterLoop(benchmark::State &state) {
  TExportBench &bench = ExportBench();
  const std::string target = bench.folder + "/plain.xlsx";
  for (auto _ : state) {
    lxw_workbook *book = workbook_new(target.c_str());
    lxw_format *format = workbook_add_format(book);
    format_set_num_format(format, "0.00_ ");
    format_set_border(format, LXW_BORDER_THIN);
    // A sheet holds 65,500 rows, as the export's sheets do.
    lxw_worksheet *sheet = nullptr;
    int r = 0;
    TPlainTableRead table(bench.table, bench.fields);
    const bool read = table.ForEach([&](const std::vector<double> &values) {
      const int row = r++ % 65500;
      if (row == 0)
        sheet = workbook_add_worksheet(book, nullptr);
      for (int c = 0; c < kExportCols; ++c)
        worksheet_write_number(sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(c),
                               values[static_cast<std::size_t>(c)], format);
    });
    workbook_close(book);
    if (!read || r != kExportRows)
      state.SkipWithError("the table's file did not read");
  }
  state.SetItemsProcessed(state.iterations() * kExportRows);
}

BENCHMARK(BM_ExportVariableTable)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_PlainLibxlsxwriterLoop)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

} // namespace

int main(int argc, char **argv) {
  InitializeInterleaved(argc, argv);
  ExportBench();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double exported = reporter.Time("BM_ExportVariableTable");
  const double plain = reporter.Time("BM_PlainLibxlsxwriterLoop");
  const double exportedCpu = reporter.CpuTime("BM_ExportVariableTable");
  const double plainCpu = reporter.CpuTime("BM_PlainLibxlsxwriterLoop");
  if (exported > 0 && plain > 0 && plainCpu > 0)
    std::printf("export of 70,000 rows x 20 columns / plain libxlsxwriter loop: %.2f, processor "
                "%.2f (aim 1.1)\n",
                exported / plain, exportedCpu / plainCpu);
  benchmark::Shutdown();
  return 0;
}
