// A workbook's reports printed to PDF through the workbook's own print
// side, read back with pdftotext.
#include "sheet/model/print/book_print_task.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPrinter>

#include "sheet/print/printer_list.h"
#include "sheet/windows/rp_sheet.h"
#include "sheet/windows/task_book.h"
#include "taskmodel/reports/report_links.h"
#include "tests/sheet/book_fixture.h"
#include "tests/sheet/model/print_fixture.h"
#include "tests/support/qt_application.h"

namespace sheet {
namespace {

using booktest::BookPeriod;
using printtest::Contains;
using printtest::PdfPages;

// Combines a test with a book session whose task includes the tax list MX. The tests set the
// current unit in the task context, add rows to MX where needed, and print through the one print
// task, so a switch set on it holds for every later print in that test.
class BookPrinting : public ::testing::Test, public booktest::BookSession {
protected:
  BookPrinting() : BookSession(booktest::BookTaskWithTaxList()) {
    testsupport::EnsureApplication("sheet_tests");
    Position("0001");
  }
  // Sets only the context's position and loads no record; a test that needs a fixed report's
  // values must load them itself.
  void Position(const std::string &unit) {
    taskmodel::TTaskContext &c = task->Context();
    c.CurrentBbq = BookPeriod;
    c.CurrentUnitId = unit;
    c.CurrentBtype = "0";
  }
  taskmodel::TReport &Report(const std::string &name) {
    return *taskmodel::FileReportOf(*task, name);
  }
  // Appends straight to MX's table. The unit is an argument, so rows can be added for a unit other
  // than the current one.
  void AddRow(const std::string &unit, const std::string &payer, const std::string &amount) {
    taskmodel::TRpDataset &t = book->TableOf(Report("MX"))->Table();
    t.BeginAppend();
    t.SetFieldText("BBQ", BookPeriod);
    t.SetFieldText("USERID", unit);
    t.SetFieldText("BTYPE", "0");
    t.SetFieldText("ISHJ", "0");
    t.SetFieldText("A3", payer);
    t.SetFieldText("B3", amount);
    t.Post();
  }
  // The pages of the report printed whole.
  std::vector<std::string> Printed(const std::string &name) {
    // The counter gives each print its own file, MX1.pdf and then MX2.pdf, so a second print is
    // never checked against the first one's pages.
    const std::string pdf = dir.file(name + std::to_string(++jobs) + ".pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromUtf8(pdf));
    PrintReport(Report(name), 1, 9, 1, printer, print);
    return PdfPages(pdf);
  }

  // Built from the book that the BookSession base has already set up, since bases are constructed
  // before members.
  sheet::model::TBookPrintTask print{*book};
  int jobs = 0;
};

TEST_F(BookPrinting, AVariableLengthReportPrintsTheRowsOfTheCurrentUnit) {
  AddRow("0001", "甲商店", "12.5");
  // This row sits between two rows of 0001, so printing one unbroken run of records would not
  // pass.
  AddRow("0002", "乙商店", "99");
  AddRow("0001", "丙商店", "7.25");
  std::vector<std::string> pages = Printed("MX");
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(Contains(pages[0], "纳税明细"));
  EXPECT_TRUE(Contains(pages[0], "甲商店"));
  EXPECT_TRUE(Contains(pages[0], "12.50"));
  EXPECT_TRUE(Contains(pages[0], "丙商店"));
  EXPECT_FALSE(Contains(pages[0], "乙商店"));

  // Another unit prints its own rows.
  Position("0002");
  pages = Printed("MX");
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(Contains(pages[0], "乙商店"));
  EXPECT_TRUE(Contains(pages[0], "99.00"));
  EXPECT_FALSE(Contains(pages[0], "甲商店"));
}

TEST_F(BookPrinting, TheEmptyFormSwitchPrintsLabelsWithoutValues) {
  // Position() sets only the context, so the record is loaded here to put the value 100 into the
  // cells before printing.
  ASSERT_TRUE(book->TableOf(Report("ZB1"))->LoadRecord({BookPeriod, "0001", "0", "", ""}));
  std::vector<std::string> pages = Printed("ZB1");
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(Contains(pages[0], "收入"));
  EXPECT_TRUE(Contains(pages[0], "100"));
  // The loaded values stay in the cells; only the printed output loses them, while the label 收入
  // remains.
  print.PrintEmpty = true;
  pages = Printed("ZB1");
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(Contains(pages[0], "收入"));
  EXPECT_FALSE(Contains(pages[0], "100"));
}

TEST_F(BookPrinting, AJobShowsAdjustedValuesOnlyInRoundingBalanceModeAndPutsTheViewBack) {
  struct Case {
    bool valuesInCells;
    std::uint8_t balance;
    bool before, during;
  };
  // With valuesInCells set, the view during a job follows the balance state: 1 turns adjusted
  // values on, 0 turns them off. Without it, the view keeps whatever it had before.
  const Case cases[] = {
      {true, 1, false, true},
      {true, 0, true, false},
      // Before any calculated sheet was loaded the view stays as it is.
      {false, 1, false, false},
      {false, 0, true, true},
  };
  taskmodel::TTaskContext &c = task->Context();
  for (const Case &k : cases) {
    SCOPED_TRACE(std::to_string(k.valuesInCells) + std::to_string(k.balance));
    c.ValuesInCells = k.valuesInCells;
    c.BalanceState = k.balance;
    c.AdjustedValueView = k.before;
    {
      sheet::model::TPrintJobScope job(print);
      EXPECT_EQ(c.AdjustedValueView, k.during);
      {
        // A job may run inside another. When the inner scope ends, the outer job's view must
        // remain: in the first row it stays true here and goes back to false only after the outer
        // scope.
        sheet::model::TPrintJobScope nested(print);
        EXPECT_EQ(c.AdjustedValueView, k.during);
      }
      EXPECT_EQ(c.AdjustedValueView, k.during);
    }
    EXPECT_EQ(c.AdjustedValueView, k.before);
  }
  c.ValuesInCells = false;
  c.BalanceState = 0;

  EXPECT_FALSE(print.DynamicPageNumber());
  // Changed after the print task was built, so the second check passes only if the option is read
  // at the time of the call.
  task->Options().DynamicPageNumber = true;
  EXPECT_TRUE(print.DynamicPageNumber());
}

TEST_F(BookPrinting, TheWorkbooksSheetsPaintLinkedRowsThroughItsPrintSide) {
  AddRow("0001", "甲商店", "12.5");
  // ZB2's label A2 shows the rows of MX.
  taskmodel::TReport &host = Report("ZB2");
  // Makes row 2, index 1 counted from zero, tall enough to give the linked rows space to show in
  // A2.
  host.Geometry().SetRowHeightPixels(1, 160);
  taskmodel::TMainCell *cell = host.CellAt(1, 0)->MainCell();
  cell->SetLabelText("");
  cell->Text.clear();
  cell->Link = std::make_unique<taskmodel::TlinkInfor>(cell);
  cell->Link->LinkedReportName = "MX";
  cell->Link->PrintRowCount = 3;
  book->BuildSheets();
  TTaskBook window(*book);
  window.resize(640, 480);
  window.ShowTask();
  book->ShowReport(&host);
  TRpSheet *view = window.CurrentView();
  ASSERT_NE(view, nullptr);
  // The window's view must show the book's own sheet model, or the pictures below would say
  // nothing about the book's sheets.
  ASSERT_EQ(&view->Model(), book->FindSheet(&host, false)->Model.get());
  // Paints the view into an image in memory. The white fill gives both pictures the same ground,
  // so pixels left unpainted compare equal.
  auto picture = [view] {
    QImage image(view->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    view->PaintTo(painter, view->rect());
    return image;
  };
  const QImage bound = picture();
  // With the callback gone, the same view paints without the linked rows, so the two pictures
  // differ by what the callback drew.
  view->OnPaintLinkedRows = nullptr;
  const QImage unbound = picture();
  // The cell holds the linked rows only through the workbook's print side.
  int differing = 0;
  for (int y = 0; y < bound.height(); ++y)
    for (int x = 0; x < bound.width(); ++x)
      differing += bound.pixel(x, y) != unbound.pixel(x, y);
  // A threshold well above zero asks for visible content, not just a few stray pixels.
  EXPECT_GT(differing, 100);
  EXPECT_TRUE(
      static_cast<bool>(window.ViewOf(book->FindSheet(&Report("MX"), true))->OnPaintLinkedRows));
  // The fixed report ZB1 has no planar table, while the variable-length MX must have one for its
  // rows to be printed.
  EXPECT_EQ(window.PrintTask().PlanarTable(Report("ZB1")), nullptr);
  EXPECT_NE(window.PrintTask().PlanarTable(Report("MX")), nullptr);
}

} // namespace
} // namespace sheet
