// Report sheets and workbooks beside plain work on the same data:
// - a task of 60 sheets of 40 rows by 12 columns (fixed texts, merged
//   blocks, medium lines, a title) written by WriteWorkbook beside a plain
//   libxlsxwriter loop writing the same texts, merges and formats with its
//   formats known beforehand (aim within 1.2);
// - a formatted worksheet of 200 rows by 60 columns read with its layout
//   into a sheet grid, beside the workbook reader reading its values only
//   (aim within 2).
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "bench/ratio_reporter.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "designer/shell/excel/sheet_from_workbook.h"
#include "designer/shell/excel/sheet_to_workbook.h"
#include "platform/fs/path.h"
#include "platform/xls/workbook_reader.h"
#include "platform/xls/xlsx_book.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"

namespace {

namespace model = designer::model;
namespace excel = designer::shell::excel;

// These sizes drive both the sheets and the plain loop: 60 x 40 x 12 is 28,800 cell positions a
// pass, the figure used for items processed.
constexpr int kSheets = 60, kRows = 40, kCols = 12;
constexpr int kReadRows = 200, kReadCols = 60;

std::filesystem::path Temp(const char *name) {
  return std::filesystem::temp_directory_path() / name;
}

std::string Text(int row, int col) {
  return "栏目" + std::to_string(row) + "-" + std::to_string(col);
}

// The plain loop hands libxlsxwriter UTF-8 as a workbook holds it; the
// program's texts are GBK (plain literals), so its literals are UTF-8 ones.
const char *Utf8(const char8_t *text) {
  return reinterpret_cast<const char *>(text);
}

// Must give the same wording as Text, in UTF-8, or the two writers would not be storing the same
// data.
std::string PlainText(int row, int col) {
  return Utf8(u8"栏目") + std::to_string(row) + "-" + std::to_string(col);
}

// The sheets: fixed texts, a two-by-two block every eight rows, a medium
// line down every fifth column, a title above.
struct TTaskSheets {
  // The project is declared first so that it outlives the sheets made from it. The list holds bare
  // pointers to sheets owned by the vector beside it.
  model::TRpProject task;
  std::vector<std::unique_ptr<model::TRPForm>> sheets;
  std::vector<model::TRPForm *> list;

  TTaskSheets() {
    for (int s = 0; s < kSheets; ++s) {
      auto sheet = task.NewSheet("B" + std::to_string(s + 1), model::skBasic, kRows, kCols);
      sheet->Report().Alias = "表";
      model::TRPdatagrid &grid = sheet->Grid();
      // The blocks start at rows 1, 9, 17, 25 and 33 and cover columns 1 and 2. The plain loop
      // repeats the same layout with its r % 8 tests, so the two must be changed together.
      for (int r = 1; r <= kRows; r += 8)
        grid.CombineRect(1, r, 2, r + 1);
      // Covered cells of a block are passed over, so 480 positions less 5 x 3 covered ones leave
      // 465 cells with text on each sheet. Columns 5 and 10 get the wider left line.
      for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kCols; ++c)
          if (grid.Cell(r, c)->IsMainCell()) {
            grid.Cell(r, c)->MakeFixed(Text(r, c), false);
            if (c % 5 == 0)
              grid.Cell(r, c)->Main()->Borders[taskmodel::bdLeft].Width = 2;
          }
      auto head = std::make_unique<taskmodel::THeadCell>(&sheet->Report());
      head->MainCell()->Text = "标题";
      head->MainCell()->Font.Size = 16;
      sheet->Report().HeadCells.push_back(std::move(head));
      // The pointer is taken before the move on the next line empties the variable; the sheet
      // itself stays at the same address.
      list.push_back(sheet.get());
      sheets.push_back(std::move(sheet));
    }
  }
};

// Built once, on the first call. Both writers call it ahead of their loops, so the building is not
// timed.
TTaskSheets &Sheets() {
  static TTaskSheets sheets;
  return sheets;
}

void BM_TaskWorkbook(benchmark::State &state) {
  TTaskSheets &task = Sheets();
  const std::string path = fs::FromNative(Temp("excel_sheets_bench_task.xlsx").string());
  for (auto _ : state)
    excel::WriteWorkbook(task.list, path);
  state.SetItemsProcessed(state.iterations() * kSheets * kRows * kCols);
}

// The same page with the formats a loop knows beforehand: by the cell's
// place against the last row and column and the medium line.
void BM_PlainLoop(benchmark::State &state) {
  const std::string file = Temp("excel_sheets_bench_plain.xlsx").string();
  const taskmodel::TCellFont font = Sheets().list[0]->Grid().Cell(1, 1)->Main()->Font;
  for (auto _ : state) {
    lxw_workbook *book = workbook_new(file.c_str());
    // Formats belong to their workbook, so the map starts empty with each new book. The key is
    // last row, last column and medium left line; as column 12 is not a multiple of 5, six of the
    // eight combinations occur.
    std::map<std::tuple<bool, bool, bool>, lxw_format *> made;
    const auto formatOf = [&](int r, int c) {
      // Indexing the map inserts a null pointer for a new key, and the reference lets the code
      // below fill that entry in place, so later cells with the same key reuse the format.
      lxw_format *&format = made[{r == kRows, c == kCols, c % 5 == 0}];
      if (!format) {
        format = workbook_add_format(book);
        format_set_font_name(format, Utf8(u8"宋体"));
        format_set_font_size(format, font.Size);
        format_set_align(format, LXW_ALIGN_LEFT);
        format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
        format_set_left(format, c % 5 == 0 ? LXW_BORDER_MEDIUM : LXW_BORDER_THIN);
        format_set_top(format, LXW_BORDER_THIN);
        if (c == kCols)
          format_set_right(format, LXW_BORDER_MEDIUM);
        if (r == kRows)
          format_set_bottom(format, LXW_BORDER_MEDIUM);
      }
      return format;
    };
    lxw_format *title = workbook_add_format(book);
    format_set_font_size(title, 16);
    format_set_align(title, LXW_ALIGN_CENTER);
    for (int s = 0; s < kSheets; ++s) {
      const std::string name = "B" + std::to_string(s + 1) + Utf8(u8"(表)");
      lxw_worksheet *sheet = workbook_add_worksheet(book, name.c_str());
      worksheet_set_row(sheet, 0, 40, nullptr);
      // The merge covers the title row with an empty text, and the write after it puts the title
      // into the first cell. Row 0 is thereby taken, so r from 1 to 40 serves as the zero-based
      // row as it stands, while columns need c - 1.
      worksheet_merge_range(sheet, 0, 0, 0, kCols - 1, "", title);
      worksheet_write_string(sheet, 0, 0, Utf8(u8"标题"), title);
      for (int r = 1; r <= kRows; ++r) {
        worksheet_set_row(sheet, static_cast<lxw_row_t>(r), 16.5, nullptr);
        // True for rows 1, 9, 17, 25 and 33. The block's first cell is merged empty here and gets
        // its text in the column loop below.
        if (r % 8 == 1)
          worksheet_merge_range(sheet, static_cast<lxw_row_t>(r), 0, static_cast<lxw_row_t>(r + 1),
                                1, "", formatOf(r, 1));
        for (int c = 1; c <= kCols; ++c) {
          // Picks the three covered cells of a block, for the first one (1,2), (2,1) and (2,2).
          // They are written blank with their format, because text belongs only in the block's
          // first cell.
          const bool inner = (r % 8 == 2 && c <= 2) || (r % 8 == 1 && c == 2);
          if (inner)
            worksheet_write_blank(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c - 1),
                                  formatOf(r, c));
          else
            worksheet_write_string(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c - 1),
                                   PlainText(r, c).c_str(), formatOf(r, c));
        }
      }
      worksheet_set_column(sheet, 0, kCols - 1, 8.5, nullptr);
    }
    workbook_close(book);
  }
  // Each pass overwrites the same file, so one removal after the loop is enough.
  std::filesystem::remove(file);
  state.SetItemsProcessed(state.iterations() * kSheets * kRows * kCols);
}

const std::string &FormattedSheet() {
  // The static initializer writes the file once and keeps its path, so both readers open the same
  // workbook. Each asks for the path before its loop, which leaves the writing untimed; main
  // deletes the file at the end.
  static const std::string path = [] {
    const std::string file = Temp("excel_sheets_bench_read.xlsx").string();
    xls::TXlsxBook book;
    const int sheet = book.AddSheet("表样");
    // Varies the font size from 9 to 11, makes every seventh row bold, and changes alignment and
    // borders by position, so the layout reader meets many different formats. Cell (0,0) gets size
    // 9, bold, left aligned, with medium borders.
    const auto formatOf = [&](int r, int c) {
      xls::TXlsFormat f;
      f.Font.Size = 9 + (r + c) % 3;
      f.Font.Bold = r % 7 == 0;
      f.Horizontal = c % 3 == 0 ? xls::THorzAlign::Left : xls::THorzAlign::Right;
      for (xls::TXlsBorder &b : f.Borders)
        b.Style = (r + c) % 5 == 0 ? xls::lsMedium : xls::lsThin;
      return book.FormatIndex(f);
    };
    // Twenty merges of two rows by three columns, at rows 0, 10 and so on to 190. The r % 10 > 1
    // || c > 2 test below leaves exactly these areas without values.
    for (int r = 0; r < kReadRows; r += 10)
      book.Merge(sheet, r, 0, r + 1, 2, formatOf(r, 0));
    for (int r = 0; r < kReadRows; ++r) {
      book.SetRowHeight(sheet, r, 15 + r % 4);
      for (int c = 0; c < kReadCols; ++c)
        if (r % 10 > 1 || c > 2) {
          // Odd sums of row and column give numbers and even ones give text. Cell (2,3) holds 2 *
          // 100 + 3 + 0.5 = 203.5.
          if ((r + c) % 2)
            book.WriteNumber(sheet, r, c, r * 100 + c + 0.5, formatOf(r, c));
          else
            book.WriteText(sheet, r, c, "项目" + std::to_string(c), formatOf(r, c));
        }
    }
    for (int c = 0; c < kReadCols; ++c)
      book.SetColumnWidth(sheet, c, 8 + c % 5);
    book.Save(fs::FromNative(file));
    return file;
  }();
  return path;
}

void BM_WorksheetToGrid(benchmark::State &state) {
  const std::string path = fs::FromNative(FormattedSheet());
  // One project serves all passes, while the sheet built in each pass is released at the end of
  // that pass.
  model::TRpProject task;
  for (auto _ : state) {
    // The file is opened and read inside the loop, as in the values-only benchmark, so the ratio
    // covers the layout reading and the grid building on top of the plain read.
    const xls::TReadBook book = xls::TReadBook::ReadWithLayout(path);
    auto sheet = excel::SheetFromWorksheet(&task, "B1", model::skBasic, book.Sheet(0), nullptr);
    benchmark::DoNotOptimize(sheet->Grid().Rows());
  }
  state.SetItemsProcessed(state.iterations() * kReadRows * kReadCols);
}

void BM_ValuesOnly(benchmark::State &state) {
  const std::string path = fs::FromNative(FormattedSheet());
  for (auto _ : state) {
    const xls::TReadBook book = xls::TReadBook::Read(path);
    benchmark::DoNotOptimize(book.Sheet(0).Cells().size());
  }
  state.SetItemsProcessed(state.iterations() * kReadRows * kReadCols);
}

} // namespace

// The iteration count is fixed, so the library does not choose its own, and each benchmark runs as
// eight repetitions. The two sides of a ratio use the same counts: two passes for the writers,
// five for the readers.
BENCHMARK(BM_TaskWorkbook)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(8);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(8);
BENCHMARK(BM_WorksheetToGrid)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(8);
BENCHMARK(BM_ValuesOnly)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(8);

int main(int argc, char **argv) {
  InitializeInterleaved(argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Prints nothing unless both times and the peer's processor time are positive, which also
  // protects both divisions. With 30 ms against 25 ms the first figure is 1.20.
  const auto print = [&reporter](const char *what, const char *ours, const char *peer, double aim) {
    const double cpu = reporter.CpuTime(peer);
    if (reporter.Time(ours) > 0 && reporter.Time(peer) > 0 && cpu > 0)
      std::printf("%s: %.2f, processor %.2f (aim %.1f)\n", what,
                  reporter.Time(ours) / reporter.Time(peer), reporter.CpuTime(ours) / cpu, aim);
  };
  print("60 sheets written as a workbook / plain libxlsxwriter loop", "BM_TaskWorkbook",
        "BM_PlainLoop", 1.2);
  print("200 x 60 formatted worksheet into a grid / values only", "BM_WorksheetToGrid",
        "BM_ValuesOnly", 2);
  // The call returns the stored path; if a filter left out both readers, it writes the file first
  // and the removal then clears it. Removing a file that does not exist is not an error, so the
  // next line also holds when the workbook was never written.
  std::filesystem::remove(FormattedSheet());
  std::filesystem::remove(Temp("excel_sheets_bench_task.xlsx"));
  benchmark::Shutdown();
  return 0;
}
