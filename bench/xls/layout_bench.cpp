// A worksheet's layout and a task's sheets with their formats, side by
// side with plain work on the same files:
// - a formatted worksheet of 200 rows by 60 columns (a format of its own
//   for every few cells, merged blocks, row heights, column widths), in
//   .xlsx and in .xls (made by python3-xlwt), read with its layout beside
//   the workbook reader reading its values only (aim within 2);
// - 60 sheets of 40 rows by 12 columns written through TXlsxBook with a
//   format described per cell, merged blocks with a format, row heights
//   and column widths, beside a plain libxlsxwriter loop writing the same
//   with its formats made beforehand (aim within 1.2).
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "bench/ratio_reporter.h"
#include "platform/fs/path.h"
#include "platform/xls/workbook_reader.h"
#include "platform/xls/xlsx_book.h"

namespace {

// Builds its input sheets, times reading and writing them, and prints three ratios against the
// aims. The two read inputs are each made once, on first use, outside the timed loops, and their
// paths are kept for the later benchmarks and the final clean-up. FormatOf supplies the cell
// formats to both writers and to the .xlsx input, while the .xls input repeats its rules in a
// Python script. The benchmarks run through a reporter that main then asks for the ratios by
// benchmark name.
constexpr int kRows = 200, kCols = 60;
// These sizes drive both writers, so their item counts agree: 60 * 40 * 12 = 28,800 cells an
// iteration.
constexpr int kSheets = 60, kSheetRows = 40, kSheetCols = 12;

std::filesystem::path Temp(const char *name) {
  return std::filesystem::temp_directory_path() / name;
}

// The format of a cell: one of a few dozen, as a report sheet has them.
xls::TXlsFormat FormatOf(int row, int col) {
  // Five independent choices (three sizes, and two each of weight, colour, alignment and border)
  // give at most 48 different formats. Cell (7, 8), for instance, gets size 9 + 15 % 3 = 9, bold
  // since 7 % 7 is 0, the nonzero colour since 8 % 4 is 0, right alignment since 8 % 3 is 2, and
  // medium borders since 15 % 5 is 0.
  xls::TXlsFormat f;
  f.Font.Size = 9 + (row + col) % 3;
  f.Font.Bold = row % 7 == 0;
  f.Font.Color = (col % 4 == 0) ? 0xFF0000 : 0;
  f.Horizontal = col % 3 == 0 ? xls::THorzAlign::Left : xls::THorzAlign::Right;
  f.Vertical = xls::TVertAlign::Centre;
  const std::uint8_t line = (row + col) % 5 == 0 ? xls::lsMedium : xls::lsThin;
  for (xls::TXlsBorder &b : f.Borders)
    b.Style = line;
  return f;
}

const std::string &XlsxSheet() {
  // A static local runs its initializer once, so every later call returns the same path without
  // writing the workbook again.
  static const std::string path = [] {
    const std::string file = Temp("xls_layout_bench.xlsx").string();
    xls::TXlsxBook book;
    const int sheet = book.AddSheet("表样");
    // Every tenth row starts a block two rows high and three columns wide, 20 blocks in all. The
    // cell loop below then writes every position, those inside the blocks included.
    for (int r = 0; r < kRows; r += 10)
      book.Merge(sheet, r, 0, r + 1, 2, book.FormatIndex(FormatOf(r, 0)));
    for (int r = 0; r < kRows; ++r) {
      book.SetRowHeight(sheet, r, 15 + r % 4);
      for (int c = 0; c < kCols; ++c) {
        const int format = book.FormatIndex(FormatOf(r, c));
        // Cells alternate like a chessboard: (2, 3) holds the number 203.5, (2, 4) the text with 4
        // at its end.
        if ((r + c) % 2)
          book.WriteNumber(sheet, r, c, r * 100 + c + 0.5, format);
        else
          book.WriteText(sheet, r, c, "项目" + std::to_string(c), format);
      }
    }
    for (int c = 0; c < kCols; ++c)
      book.SetColumnWidth(sheet, c, 8 + c % 5);
    book.Save(fs::FromNative(file));
    return file;
  }();
  return path;
}

// The same sheet as xlwt writes it; empty when python3-xlwt is missing.
const std::string &XlsSheet() {
  static const std::string path = [] {
    const std::string file = Temp("xls_layout_bench.xls").string();
    const std::string script =
        "import sys, xlwt\n"
        "b = xlwt.Workbook(encoding='utf-8'); s = b.add_sheet('S')\n"
        "def st(r, c):\n"
        "    x = xlwt.XFStyle(); f = xlwt.Font(); f.height = 20 * (9 + (r + c) % 3)\n"
        "    f.bold = r % 7 == 0; f.colour_index = 10 if c % 4 == 0 else 8; x.font = f\n"
        "    x.alignment.horz = 1 if c % 3 == 0 else 3; x.alignment.vert = 1\n"
        "    d = xlwt.Borders(); d.left = d.right = d.top = d.bottom = 2 if (r + c) % 5 == 0 else "
        "1\n"
        "    x.borders = d; return x\n"
        "styles = {}\n"
        "def style(r, c):\n"
        "    k = ((r + c) % 3, r % 7 == 0, c % 4 == 0, c % 3 == 0, (r + c) % 5 == 0)\n"
        "    return styles.setdefault(k, st(r, c))\n"
        "merged = set()\n"
        "for r in range(0, 200, 10):\n"
        "    s.write_merge(r, r + 1, 0, 2, '', style(r, 0))\n"
        "    merged |= {(rr, cc) for rr in (r, r + 1) for cc in range(3)}\n"
        "for r in range(200):\n"
        "    s.row(r).height = 20 * (15 + r % 4); s.row(r).height_mismatch = True\n"
        "    for c in range(60):\n"
        "        if (r, c) in merged: continue\n"
        "        s.write(r, c, r * 100 + c + 0.5 if (r + c) % 2 else '\\u9879\\u76ee%d' % c, "
        "style(r, c))\n"
        "for c in range(60):\n"
        "    s.col(c).width = 256 * (8 + c % 5)\n"
        "b.save(sys.argv[1])\n";
    const std::string scriptFile = Temp("xls_layout_bench.py").string();
    if (FILE *f = std::fopen(scriptFile.c_str(), "w")) {
      std::fputs(script.c_str(), f);
      std::fclose(f);
    }
    const std::string python =
        std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    // std::system waits for Python to end, so the script file can be removed straight after.
    const int status = std::system((python + " '" + scriptFile + "' '" + file + "'").c_str());
    std::filesystem::remove(scriptFile);
    // Any nonzero status gives an empty path, which ReadSheet takes as the sign to skip the .xls
    // benchmarks.
    return status == 0 ? file : std::string();
  }();
  return path;
}

void ReadSheet(benchmark::State &state, const std::string &native, bool layout) {
  if (native.empty()) {
    state.SkipWithError("python3-xlwt is missing");
    return;
  }
  const std::string path = fs::FromNative(native);
  for (auto _ : state) {
    // The book lives for one iteration, so the time covers freeing its cells as well as reading
    // them.
    const xls::TReadBook book =
        layout ? xls::TReadBook::ReadWithLayout(path) : xls::TReadBook::Read(path);
    benchmark::DoNotOptimize(book.Sheet(0).Cells().size());
    // Asking for the style of the last cell, (199, 59), makes the layout a used result; only
    // ReadWithLayout is asked for one.
    if (layout)
      benchmark::DoNotOptimize(book.Sheet(0).Layout().StyleAt(kRows - 1, kCols - 1).Font.Size);
  }
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
}

void BM_XlsxLayout(benchmark::State &state) {
  ReadSheet(state, XlsxSheet(), true);
}
void BM_XlsxValues(benchmark::State &state) {
  ReadSheet(state, XlsxSheet(), false);
}
void BM_XlsLayout(benchmark::State &state) {
  ReadSheet(state, XlsSheet(), true);
}
void BM_XlsValues(benchmark::State &state) {
  ReadSheet(state, XlsSheet(), false);
}

void BM_TaskThroughXlsxBook(benchmark::State &state) {
  const std::string path = fs::FromNative(Temp("xls_layout_bench_task.xlsx").string());
  // Each iteration starts an empty book and ends with Save, so describing formats, looking up
  // their indexes and writing the file are all timed.
  for (auto _ : state) {
    xls::TXlsxBook book;
    for (int s = 0; s < kSheets; ++s) {
      const int sheet = book.AddSheet("B" + std::to_string(s + 1) + "(表)");
      book.SetRowHeight(sheet, 0, 40);
      book.Merge(sheet, 0, 0, 0, kSheetCols - 1, book.FormatIndex(FormatOf(0, 0)));
      book.WriteText(sheet, 0, 0, "标题", book.FormatIndex(FormatOf(0, 0)));
      // Blocks start at rows 1, 9, 17, 25 and 33, each two rows by two columns; the last ends at
      // row 34, inside the 40 rows.
      for (int r = 1; r < kSheetRows; r += 8)
        book.Merge(sheet, r, 0, r + 1, 1, book.FormatIndex(FormatOf(r, 0)));
      for (int r = 1; r < kSheetRows; ++r) {
        book.SetRowHeight(sheet, r, 16.5);
        // FormatOf and FormatIndex run again for every cell on purpose of the comparison: the
        // plain loop below does this work once per position, not once per sheet.
        for (int c = 0; c < kSheetCols; ++c)
          book.WriteText(sheet, r, c, "栏目" + std::to_string(c), book.FormatIndex(FormatOf(r, c)));
      }
      for (int c = 0; c < kSheetCols; ++c)
        book.SetColumnWidth(sheet, c, 10);
    }
    book.Save(path);
  }
  state.SetItemsProcessed(state.iterations() * kSheets * kSheetRows * kSheetCols);
}

void BM_TaskThroughPlainLoop(benchmark::State &state) {
  const std::string file = Temp("xls_layout_bench_plain.xlsx").string();
  for (auto _ : state) {
    lxw_workbook *book = workbook_new(file.c_str());
    // The formats made once, one for each description, as a loop that
    // knows them beforehand does.
    std::vector<lxw_format *> formats(kSheetRows * kSheetCols);
    // The formats belong to the workbook and are freed by workbook_close, so this map and the
    // vector are rebuilt in every iteration. The key omits vertical alignment, which FormatOf
    // never varies, and takes one border for all, as they share a style. A property that starts to
    // vary must join the key, or different cells would share one format.
    std::map<std::tuple<double, bool, std::uint32_t, int, int>, lxw_format *> made;
    for (int r = 0; r < kSheetRows; ++r)
      for (int c = 0; c < kSheetCols; ++c) {
        const xls::TXlsFormat f = FormatOf(r, c);
        // Indexing the map inserts a null pointer for a new key, and the reference lets the block
        // below fill that slot in place.
        lxw_format *&format = made[{f.Font.Size, f.Font.Bold, f.Font.Color,
                                    static_cast<int>(f.Horizontal), f.Borders[0].Style}];
        if (!format) {
          format = workbook_add_format(book);
          format_set_font_name(format, "宋体");
          format_set_font_size(format, f.Font.Size);
          if (f.Font.Bold)
            format_set_bold(format);
          // libxlsxwriter reads colour 0 as not set, so black goes in through its own constant.
          format_set_font_color(format, f.Font.Color ? f.Font.Color
                                                     : static_cast<lxw_color_t>(LXW_COLOR_BLACK));
          format_set_align(format, static_cast<uint8_t>(f.Horizontal == xls::THorzAlign::Left
                                                            ? LXW_ALIGN_LEFT
                                                            : LXW_ALIGN_RIGHT));
          // Horizontal and vertical alignment are kept apart in the format, so this second call
          // leaves the first in force.
          format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
          // The style number is passed on unchanged, which relies on the xls line constants having
          // the same numbering as libxlsxwriter's borders.
          format_set_border(format, f.Borders[0].Style);
        }
        // Stored row by row: cell (2, 3) is at 2 * 12 + 3 = 27.
        formats[static_cast<std::size_t>(r * kSheetCols + c)] = format;
      }
    for (int s = 0; s < kSheets; ++s) {
      const std::string name = "B" + std::to_string(s + 1) + "(表)";
      lxw_worksheet *sheet = workbook_add_worksheet(book, name.c_str());
      worksheet_set_row(sheet, 0, 40, nullptr);
      // Merging writes its own text, here empty, to the first cell and blanks to the rest. The
      // real text must therefore come after it, or the merge would wipe it out; the same holds for
      // the blocks below.
      worksheet_merge_range(sheet, 0, 0, 0, kSheetCols - 1, "", formats[0]);
      worksheet_write_string(sheet, 0, 0, "标题", formats[0]);
      for (int r = 1; r < kSheetRows; r += 8)
        worksheet_merge_range(sheet, r, 0, r + 1, 1, "",
                              formats[static_cast<std::size_t>(r * kSheetCols)]);
      for (int r = 1; r < kSheetRows; ++r) {
        worksheet_set_row(sheet, r, 16.5, nullptr);
        for (int c = 0; c < kSheetCols; ++c)
          worksheet_write_string(sheet, r, c, ("栏目" + std::to_string(c)).c_str(),
                                 formats[static_cast<std::size_t>(r * kSheetCols + c)]);
      }
      worksheet_set_column(sheet, 0, kSheetCols - 1, 10, nullptr);
    }
    // Closing is what writes the file and frees the book, the counterpart of Save in the other
    // benchmark, so it belongs inside the timed loop.
    workbook_close(book);
  }
  std::filesystem::remove(file);
  state.SetItemsProcessed(state.iterations() * kSheets * kSheetRows * kSheetCols);
}

} // namespace

BENCHMARK(BM_XlsxLayout)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);
BENCHMARK(BM_XlsxValues)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);
BENCHMARK(BM_XlsLayout)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);
BENCHMARK(BM_XlsValues)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);
// One iteration writes all 60 sheets, so the writers use more repetitions instead of more
// iterations. The function names here are repeated as strings in main and must change together
// with them.
BENCHMARK(BM_TaskThroughXlsxBook)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(8);
BENCHMARK(BM_TaskThroughPlainLoop)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(8);

// A main of its own is needed to pass in the reporter, which must have seen the runs before a
// ratio can be printed.
int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("200 x 60 .xlsx sheet, layout and values / values only", "BM_XlsxLayout",
                      "BM_XlsxValues", 2);
  reporter.PrintRatio("200 x 60 .xls sheet, layout and values / values only", "BM_XlsLayout",
                      "BM_XlsValues", 2);
  reporter.PrintRatio("60 sheets with formats, TXlsxBook / plain libxlsxwriter loop",
                      "BM_TaskThroughXlsxBook", "BM_TaskThroughPlainLoop", 1.2);
  // These calls return the paths kept since the first use. The .xls path is empty when Python
  // failed, and then there is nothing to remove.
  std::filesystem::remove(XlsxSheet());
  if (!XlsSheet().empty())
    std::filesystem::remove(XlsSheet());
  std::filesystem::remove(Temp("xls_layout_bench_task.xlsx"));
  benchmark::Shutdown();
  return 0;
}
