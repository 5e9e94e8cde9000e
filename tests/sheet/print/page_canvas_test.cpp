// Reports printed to PDF files and read back with pdftotext: the page
// count, the page numbers and the cells' Chinese texts where they belong.
#include <gtest/gtest.h>

#include <QPrinter>
#include <QString>

#include <regex>

#include "platform/gbk/qstring_codec.h"
#include "platform/gui/font_service.h"
#include "sheet/model/print/page_canvas.h"
#include "sheet/print/printer_list.h"
#include "taskmodel/reports/report_links.h"
#include "tests/sheet/model/print_fixture.h"
#include "tests/sheet/model/sheet_fixture.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_dir.h"

namespace sheet {
namespace {

using printtest::Contains;
using printtest::LineWith;
using printtest::PdfPages;
using printtest::PrintFakeTable;
using printtest::PrintFakeTask;

class PrintFixedMeasure : public taskmodel::ITextMeasure {
public:
  // The width grows with the bytes of the text, not its characters, so a Chinese character counts
  // once for each byte of its encoding; "ab" measures 24. Fixed figures keep the title's layout
  // independent of the fonts installed.
  int TextWidth(const taskmodel::TCellFont &, std::string_view text) const override {
    return 12 * static_cast<int>(text.size());
  }
  int TextHeight(const taskmodel::TCellFont &, std::string_view) const override { return 30; }
};

class PrintToPdf : public ::testing::Test {
protected:
  void SetUp() override { testsupport::EnsureApplication("sheet_tests"); }
  std::string Pdf(const std::string &name) const { return dir.file(name + ".pdf"); }
  // This only configures the printer. The file is opened when painting starts, so a path that
  // cannot be written passes here and fails later, in PrintPages.
  static void ToPdf(QPrinter &printer, const std::string &path) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromUtf8(path));
  }
  // GoogleTest builds a new fixture for each test, so PDFs of different tests do not meet in one
  // folder.
  testsupport::TempDir dir;
  PrintFakeTask task;
};

TEST_F(PrintToPdf, ASlicedTablePrintsItsRowsPageByPageWithTitleAndPageNumbers) {
  printtest::OpenedBuiltTask opened(dir.path(),
                                    printtest::PrintTask({printtest::RowsReport("ZCB", 40)}));
  taskmodel::TReport &report = opened.Report("ZCB");
  // The text "0.5" is appended to the row number, which makes the values distinct: row 1 gets
  // 10.5, row 20 gets 200.5 and row 40 gets 400.5. They are read back below with two decimals.
  for (std::size_t i = 0; i < report.DataCells.size(); ++i)
    report.DataCells[i]->SetValue(std::to_string(i + 1) + "0.5");
  report.Labels().AddTitleCell("资产负债表", 2, nullptr, true, PrintFixedMeasure());
  report.PrintOption.MultiPage = true;
  // Forty data rows at twenty to a page make two pages. The single fixed row is the head row,
  // which is printed again on the second page.
  report.PrintOption.FloatRows = 20;
  report.PrintOption.FixedRows = 1;
  task.PageNumbers = true;

  QPrinter printer(QPrinter::HighResolution);
  ToPdf(printer, Pdf("sliced"));
  // The settings go to the printer first, because the page size passed to PreparePrintInfo is
  // taken from the printer afterwards.
  ApplyPrinterSettings(printer, report.PrintOption);
  sheet::model::TPrintInfo info;
  PreparePrintInfo(report, info, PagePixelSize(printer), task);
  info.PrintPageNumber = true;
  info.FirstPageNumber = 3; // continuing the numbering of earlier reports
  // The last page asked for lies far beyond the end. Two pages come out, and both belong to one
  // job, as the two counters show.
  PrintPages(report, info, printer, 1, 99, task);
  EXPECT_EQ(task.JobsBegun, 1);
  EXPECT_EQ(task.JobsEnded, 1);

  const std::vector<std::string> pages = PdfPages(Pdf("sliced"));
  // This has to stop the test on a mismatch: the loops below index titles, numbers and pages on
  // the assumption of exactly two pages.
  ASSERT_EQ(pages.size(), 2u);
  const char *titles[] = {"资产负债表（一）", "资产负债表（二）"};
  const char *numbers[] = {"第3页", "第4页"};
  for (std::size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE(p);
    EXPECT_TRUE(Contains(pages[p], titles[p]));
    EXPECT_TRUE(Contains(pages[p], numbers[p]));
    // The head row under the title repeats on every page.
    const std::size_t title = pages[p].find("资产负债表");
    // The title and the head row hold the same words, so one hit proves nothing about the head
    // row. Searching from one byte past the first hit finds the second occurrence.
    EXPECT_NE(pages[p].find("资产负债表", title + 1), std::string::npos);
  }
  // Each value prints beside its label, on its own page.
  const struct {
    const char *label;
    const char *value;
    std::size_t page;
  } placed[] = {{"项目1", "10.50", 0},
                {"项目20", "200.50", 0},
                {"项目21", "210.50", 1},
                {"项目40", "400.50", 1}};
  // Rows 20 and 21 stand on either side of the page break, rows 1 and 40 at the outer ends.
  for (const auto &cell : placed) {
    SCOPED_TRACE(cell.label);
    EXPECT_TRUE(Contains(LineWith(pages[cell.page], cell.label), cell.value));
    // With two pages, 1 - page is the other one: 0 gives 1 and 1 gives 0. The row must not be
    // printed there as well.
    EXPECT_TRUE(LineWith(pages[1 - cell.page], cell.label).empty());
  }
}

// A variable-length table: name and amount per record, a total row.
struct PlanarPrintReport {
  // The owner is declared before the report, which takes its address on construction; members are
  // built in this order and destroyed in reverse.
  sheettest::SheetFakeTask owner;
  taskmodel::TReport report{&owner};
  PrintFakeTable table;
  PlanarPrintReport() {
    report.Name = "MX";
    report.Kind = taskmodel::rkPlanar;
    report.SetGridSize(4, 2, 24, 160);
    // The four rows are the title, the column heads, the row that stands for a record, and the
    // total. The blank texts belong to the data cells A3, B3 and B4, which take the other branch
    // below.
    const char *labels[4][2] = {{"纳税明细表", ""}, {"名称", "金额"}, {"", ""}, {"合  计", ""}};
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 2; ++c) {
        taskmodel::TMainCell *cell = report.CellAt(r, c)->MainCell();
        for (auto &border : cell->Borders)
          border = {0, 1, 0};
        if ((r == 2) || (r == 3 && c == 1)) {
          cell->Kind = taskmodel::ckData;
          taskmodel::TDataCell *data = cell->DataCell();
          // Row and column together give distinct ids: A3 gets 4, B3 gets 5 and B4 gets 7.
          data->Id = r * 2 + c;
          data->DataType = c == 0 ? taskmodel::dtChar : taskmodel::dtNumeric;
          data->Len = 20;
          data->Dec = c == 0 ? 0 : 2;
        } else {
          cell->SetLabelText(labels[r][c]);
          cell->Text = labels[r][c];
        }
      }
    // AfterLoad comes after the cells have their kinds and data, and before B4 is looked up and
    // given its value.
    report.AfterLoad();
    // 325 is the sum of 1 to 25, with record 3 counted. The page subtotal leaves that record out,
    // so the two figures follow different rules.
    report.CellByRef("B4")->LinkedMaincell()->DataCell()->SetValue("325");
    for (int i = 1; i <= 25; ++i)
      table.Records.push_back({{"A3", "单位" + std::to_string(i)},
                               {"B3", std::to_string(i)},
                               {"OPTION", i == 3 ? "1" : ""}});
  }
};

TEST_F(PrintToPdf, AVariableLengthTablePrintsPageSubtotalsAndTheTotalOnTheLastPage) {
  PlanarPrintReport planar;
  task.Tables[&planar.report] = &planar.table;
  // Twenty-five records at ten to a page give pages of 10, 10 and 5 records.
  planar.report.PrintOption.RowsPerPage = 10;

  QPrinter printer(QPrinter::HighResolution);
  ToPdf(printer, Pdf("planar"));
  PrintReport(planar.report, 1, 3, 1, printer, task);

  const std::vector<std::string> pages = PdfPages(Pdf("planar"));
  ASSERT_EQ(pages.size(), 3u);
  // The second subtotal is 11 + 12 + ... + 20 = 155. The totals are regular expressions in which "
  // +" accepts one or more spaces, since the gap between columns in the extracted text varies.
  const struct {
    const char *first, *last, *total;
  } expected[] = {
      // Record 3 is left out of its page's subtotal: 55 - 3.
      {"单位1", "单位10", "本页小计 +52.00"},
      {"单位11", "单位20", "本页小计 +155.00"},
      {"单位21", "单位25", "合 +计 +325.00"},
  };
  for (std::size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE(p);
    EXPECT_FALSE(LineWith(pages[p], expected[p].first).empty());
    EXPECT_FALSE(LineWith(pages[p], expected[p].last).empty());
    EXPECT_TRUE(std::regex_search(pages[p], std::regex(expected[p].total)));
    EXPECT_TRUE(Contains(pages[p], "纳税明细表"));
  }
  EXPECT_TRUE(LineWith(pages[0], "单位11").empty());
  EXPECT_TRUE(Contains(LineWith(pages[2], "单位25"), "25.00"));
}

TEST_F(PrintToPdf, PagesBeyondTheDataPrintEmptyRowsAndAFailedJobSaysSo) {
  PlanarPrintReport planar;
  task.Tables[&planar.report] = &planar.table;
  planar.report.PrintOption.RowsPerPage = 10;
  sheet::model::TPrintInfo info;
  // The page has the size of the image below, so PrintPage can paint into it at a scale of 1.
  PreparePrintInfo(planar.report, info, {794, 1123}, task);
  ASSERT_EQ(info.PageCount, 3);
  // A page index past the records: every row prints empty.
  QImage image(794, 1123, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  PrintPage(planar.report, info, {&painter, false, 1.0, 1.0}, 5, task);
  EXPECT_TRUE(planar.table.AtEnd());
  painter.end();

  // A printer that cannot start a job.
  QPrinter printer(QPrinter::HighResolution);
  // The folders in this path are not created, so the PDF file cannot be opened and the job fails
  // at its start.
  ToPdf(printer, dir.file("missing/folder/out.pdf"));
  try {
    PrintPages(planar.report, info, printer, 1, 3, task);
    FAIL() << "no failure";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, PrintFailedText);
  }
}

TEST_F(PrintToPdf, ASheetCellShowsTheRowsOfItsLinkedReport) {
  PlanarPrintReport planar;
  // The owner must know the report under "MX", the name that the cell's link text uses below.
  planar.owner.Reports["MX"] = &planar.report;
  planar.table.Tag = "AUXKEY";
  task.Tables[&planar.report] = &planar.table;
  taskmodel::TReport host(&planar.owner);
  host.SetGridSize(1, 1, 200, 300);
  taskmodel::TMainCell *cell = host.CellAt(0, 0)->MainCell();
  cell->SetLabelText("");
  host.AfterLoad();
  cell->Link = std::make_unique<taskmodel::TlinkInfor>(cell);
  cell->Link->SetLinkText("MX");
  cell->Link->PrintRowCount = 5;

  QImage image(400, 300, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  // LinkedRowsPainter returns a callable bound to the task, which is run at once on a rectangle
  // 300 wide and 200 high, the size of the host's one cell.
  LinkedRowsPainter(task)(painter, *cell, planar.report, {10, 10, 310, 210});
  painter.end();
  // The rows are painted in key order inside the cell (its frame may fall
  // a pixel beyond the rounded rows); the table's own order comes back.
  EXPECT_EQ(planar.table.TagsSet, (std::vector<std::string>{"MainIndex", "AUXKEY"}));
  // Pixels darker than mid-grey count as ink. The cell spans 10 to 310 across and 10 to 210 down,
  // and one more pixel on each side still counts as inside.
  int inside = 0, outside = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 128)
        ++(x >= 9 && x <= 311 && y >= 9 && y <= 211 ? inside : outside);
  EXPECT_GT(inside, 0);
  EXPECT_EQ(outside, 0);
}

TEST(PrintTexts, TotalCaptionsAndTitleSuffixes) {
  // Ordinary and full-width spaces between the two characters do not matter, but a subtotal
  // caption or a blank text is no total.
  const struct {
    const char *text;
    bool total;
  } captions[] = {{"合计", true}, {"合　计", true}, {"总 计", true}, {"小计", false}, {"", false}};
  for (const auto &c : captions)
    EXPECT_EQ(sheet::model::IsTotalCaption(c.text), c.total) << c.text;
  EXPECT_EQ(sheet::model::TitlePageSuffix(1), "（一）");
  EXPECT_EQ(sheet::model::TitlePageSuffix(2), "（二）");
  // Ten is written with its leading one, 一十, and not as the shorter 十.
  EXPECT_EQ(sheet::model::TitlePageSuffix(10), "（一十）");
}

} // namespace
} // namespace sheet
