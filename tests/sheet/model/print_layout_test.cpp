// Page layout of builder-made reports on A4 paper: page breaks of fixed
// tables cut into slices, records per page and page counts of
// variable-length tables, centring, and the page count a linked table
// gives its host report.
#include <gtest/gtest.h>

#include "platform/rtl/exception.h"
#include "taskmodel/reports/report_links.h"
#include "sheet/model/print/print_layout.h"
#include "tests/sheet/model/print_fixture.h"
#include "tests/support/temp_dir.h"

namespace sheet::model {
namespace {

using printtest::OpenedBuiltTask;
using printtest::PrintFakeTable;
using printtest::PrintFakeTask;

// A4 in logical units; 20 mm margins are 76 units.
constexpr taskmodel::TPoint kA4{794, 1123};

// A variable-length report of three columns; its records come from the fake table that a test
// registers.
samples::builder::BuiltReport PlanarReport() {
  return {"MX",
          "明细表",
          taskmodel::rkPlanar,
          {{"名称", taskmodel::dtChar, 20, 0},
           {"数量", taskmodel::dtNumeric},
           {"金额", taskmodel::dtNumeric}},
          {}};
}

class PrintLayout : public ::testing::Test {
protected:
  // The folder must come before the task, which is built inside it.
  testsupport::TempDir dir;
  OpenedBuiltTask opened{dir.path(),
                         printtest::PrintTask({printtest::RowsReport("ZCB", 40), PlanarReport()})};
  // Knows no tables until a test enters one for a report.
  PrintFakeTask task;
};

struct SliceCase {
  const char *what;
  // Rows and columns repeated on each page, then how many of the others go on one page.
  int fixRows, fixCols, floatRows, floatCols;
  int hiddenRow; // -1: none
  // A slice gives first column, first row, row count and column count. With 20 rows a page, 41
  // rows make 20, 20 and 1. With one fixed row and row 5 hidden, the first slice spans 21 rows to
  // show 20, and the next starts at 22 with the last 19.
  std::vector<TPageSlice> pages;
};

TEST_F(PrintLayout, MultiPageTablesBreakIntoSlicesAcrossThenDown) {
  // The report has 41 rows (caption and 40 items) and 2 columns.
  const SliceCase cases[] = {
      {"rows that do not fit", 0, 0, 20, 8, -1, {{0, 0, 20, 2}, {0, 20, 20, 2}, {0, 40, 1, 2}}},
      {"repeated head row and column", 1, 1, 20, 1, -1, {{1, 1, 20, 1}, {1, 21, 20, 1}}},
      {"columns that do not fit", 0, 0, 50, 1, -1, {{0, 0, 41, 1}, {1, 0, 41, 1}}},
      {"a hidden row does not count", 1, 0, 20, 8, 5, {{0, 1, 21, 2}, {0, 22, 19, 2}}},
      {"fixed rows cover every row", 41, 0, 20, 8, -1, {{0, 0, 0, 2}}},
      {"a stored 0 takes one row a slice",
       38,
       0,
       0,
       8,
       -1,
       {{0, 38, 1, 2}, {0, 39, 1, 2}, {0, 40, 1, 2}}},
  };
  taskmodel::TReport &report = opened.Report("ZCB");
  for (const SliceCase &c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one report, so each sets all the options again and no value is left from the
    // case before.
    taskmodel::TPrintOption &options = report.PrintOption;
    options.MultiPage = true;
    options.FixedRows = c.fixRows;
    options.FixedCols = c.fixCols;
    options.FloatRows = c.floatRows;
    options.FloatCols = c.floatCols;
    // Slot 0 belongs to no row, hence the extra entry and the + 1 below. Filling the list anew
    // also shows the row that an earlier case hid.
    report.RowHidden.assign(report.RowCount + 1u, "");
    if (c.hiddenRow >= 0)
      report.RowHidden[static_cast<std::size_t>(c.hiddenRow) + 1] = "T";
    // A zoom other than 1, so a layout that measures at another zoom and does not put it back is
    // noticed.
    report.ZoomX = report.ZoomY = 1.5f;
    const auto heights = report.RowHeights;

    TPrintInfo info;
    PreparePrintInfo(report, info, kA4, task);
    EXPECT_EQ(info.Pages, c.pages);
    // With MultiPage set, the page count is the number of slices.
    EXPECT_EQ(info.PageCount, static_cast<int>(c.pages.size()));
    // Measuring leaves the report as it was shown.
    EXPECT_EQ(report.ZoomX, 1.5f);
    EXPECT_EQ(report.RowHeights, heights);
  }
}

TEST_F(PrintLayout, AFixedTableFitsOnePage) {
  taskmodel::TReport &report = opened.Report("ZCB");
  TPrintInfo info;
  PreparePrintInfo(report, info, kA4, task);
  // A new report fills the print area: each axis has its own scale.
  EXPECT_EQ(info.PageCount, 1);
  // Each side loses two margins of 76, together 152. Width gives 642 / 320, about 2.006, and
  // height 971 / 984, about 0.987.
  EXPECT_FLOAT_EQ(info.ScaleX, (794 - 152) / 320.0f);
  EXPECT_FLOAT_EQ(info.ScaleY, (1123 - 152) / (41 * 24.0f));
  // Fit to paper never enlarges.
  report.PrintOption.FillScreen = false;
  PreparePrintInfo(report, info, kA4, task);
  // The smaller of the two scales serves both axes, so the height decides.
  EXPECT_FLOAT_EQ(info.ScaleX, (1123 - 152) / (41 * 24.0f));
  EXPECT_EQ(info.ScaleX, info.ScaleY);
}

struct PlanarCase {
  const char *what;
  bool fit, fill, emptyForm;
  // The rate is in percent, 3000 giving a scale of 30; 0 rows per page lets the layout work out
  // how many fit.
  int printRate, rowsPerPage, records;
  // With the count left open, (971 - 48) / 30 leaves room for 30 whole rows, and 95 records need 4
  // pages. At scale 30 the head alone is 1440 high, so no row fits and one page remains.
  int expectRows, expectPages;
  float scaleX, scaleY;
  // Left is 76 + (642 - 288) / 2 = 253. Ten rows are 348 high, so top is 76 + 311.5, cut to 387;
  // thirty rows are 948 high and give 87. A table that fills or exceeds the area stays at 76.
  int left, top; // margins after centring
};

TEST_F(PrintLayout, VariableLengthTablesPrintRecordsPerPage) {
  // Head rows 48 high, data rows 30, 3 columns 96 wide; 971 units of
  // height and 642 of width inside the margins.
  const PlanarCase cases[] = {
      {"rows given", false, false, false, 100, 10, 25, 10, 3, 1, 1, 253, 387},
      {"no records still one page", false, false, false, 100, 10, 0, 10, 1, 1, 1, 253, 387},
      {"as many rows as fit", false, false, false, 100, 0, 95, 30, 4, 1, 1, 253, 87},
      {"head does not fit: no rows", false, false, false, 3000, 0, 95, 0, 1, 30, 30, 76, 76},
      {"fit to paper never enlarges", true, false, false, 100, 10, 25, 10, 3, 1, 1, 253, 387},
      {"fill stretches each axis", true, true, false, 100, 10, 25, 10, 3, 642 / 288.0f,
       971 / 348.0f, 76, 76},
      {"an empty form is one page", false, false, true, 100, 10, 25, 10, 1, 1, 1, 253, 387},
  };
  taskmodel::TReport &report = opened.Report("MX");
  PrintFakeTable table;
  // The layout counts records through the task, so the table has to be entered before the first
  // call.
  task.Tables[&report] = &table;
  for (const PlanarCase &c : cases) {
    SCOPED_TRACE(c.what);
    taskmodel::TPrintOption &options = report.PrintOption;
    options.AutoFit = c.fit;
    options.FillScreen = c.fill;
    options.PrintRate = c.printRate;
    options.RowsPerPage = c.rowsPerPage;
    table.Records.assign(static_cast<std::size_t>(c.records), {{"A3", "甲"}});
    TPrintInfo info;
    // Set before the call, since the layout reads this field from the same structure it fills in.
    info.EmptyForm = c.emptyForm;
    PreparePrintInfo(report, info, kA4, task);
    EXPECT_EQ(info.RowsPerPage, c.expectRows);
    EXPECT_EQ(info.PageCount, c.expectPages);
    EXPECT_FLOAT_EQ(info.ScaleX, c.scaleX);
    EXPECT_FLOAT_EQ(info.ScaleY, c.scaleY);
    EXPECT_EQ(info.Margins.Left, c.left);
    EXPECT_EQ(info.Margins.Top, c.top);
    EXPECT_FALSE(info.MultiPage);
  }
}

TEST_F(PrintLayout, OneLinkedTableGivesItsHostReportItsPages) {
  taskmodel::TReport &host = opened.Report("ZCB");
  taskmodel::TReport &linked = opened.Report("MX");
  PrintFakeTable table;
  table.Records.assign(45, {{"A3", "乙"}});
  task.Tables[&linked] = &table;
  // Makes the cell host the table MX at 20 records a page; the cell owns the link, which is also
  // given the cell it belongs to.
  auto link = [&](const char *cellName) {
    taskmodel::TMainCell *cell = host.CellByRef(cellName)->LinkedMaincell();
    cell->Link = std::make_unique<taskmodel::TlinkInfor>(cell);
    cell->Link->SetLinkText("MX");
    cell->Link->PrintRowCount = 20;
  };
  link("B1");
  TPrintInfo info;
  PreparePrintInfo(host, info, kA4, task);
  EXPECT_EQ(info.PageCount, 3); // 45 records, 20 a page
  // Two linked cells: the report prints one page.
  host.CellByRef("A1")->LinkedMaincell()->Text.clear();
  link("A1");
  // The same info is used again, so the 3 pages found before must be replaced and not kept.
  PreparePrintInfo(host, info, kA4, task);
  EXPECT_EQ(info.PageCount, 1);
}

TEST_F(PrintLayout, AFailureReadsAsThePrinterCouldNotBeReached) {
  class FailingTask : public PrintFakeTask {
  public:
    // Fails as soon as the layout asks for the table, with a text unlike the one expected.
    IPrintTable *PlanarTable(taskmodel::TReport &) override { throw rtl::Exception("table"); }
  } failing;
  TPrintInfo info;
  try {
    PreparePrintInfo(opened.Report("MX"), info, kA4, failing);
    FAIL() << "no failure";
  } catch (const rtl::Exception &e) {
    // The caller sees the general printer message and not the text "table" of the first error.
    EXPECT_EQ(e.Message, PrinterAccessFailedText);
  }
}

} // namespace
} // namespace sheet::model
