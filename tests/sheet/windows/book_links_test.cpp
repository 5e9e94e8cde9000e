// Link cells over a workbook: ZB2's last row shows the rows of the
// variable-length report MX, a page of three rows at a time.
#include "sheet/model/book/book_links.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPrinter>

#include <functional>
#include <memory>

#include "sheet/print/printer_list.h"
#include "sheet/windows/rp_sheet.h"
#include "sheet/windows/task_book.h"
#include "taskmodel/reports/report_links.h"
#include "taskmodel/tables/report_link_steps.h"
#include "tests/sheet/book_fixture.h"
#include "tests/sheet/model/print_fixture.h"
#include "tests/support/qt_application.h"

namespace sheet {
namespace {

using taskmodel::TLinkStep;

// The amount of a unit's k-th row: 0001's are 70, 60, ... 10, 0002's 1000
// and 1001, no one the text of another. MX's aux key is the amount, so in
// key order 0001's rows come last first.
int LinkAmount(const std::string &unit, std::size_t k) {
  return unit == "0001" ? 10 * (7 - static_cast<int>(k)) : 1000 + static_cast<int>(k);
}

// Unit 0001 has seven rows, 0002 two; the builder writes them in turns,
// so 0001's rows are the records 1, 3, 5, 6, 7, 8, 9 and 0002's 2 and 4.
samples::builder::BuiltTask LinkTask() {
  samples::builder::BuiltTask task = booktest::BookTaskWithTaxList();
  task.reports[2].linkTo = "MX";
  task.reports[2].linkRows = 3;
  task.reports[3].auxKeyCells = "B3";
  task.planarRows = [](const samples::builder::BuiltReport &,
                       const samples::builder::BuiltUnit &unit, const std::string &) {
    std::vector<std::vector<std::string>> rows;
    for (std::size_t k = 0; k < (unit.code == "0001" ? 7u : 2u); ++k)
      rows.push_back({unit.name + std::to_string(k + 1), std::to_string(LinkAmount(unit.code, k))});
    return rows;
  };
  return task;
}

class BookLinks : public booktest::BookFixture {
protected:
  BookLinks() : BookFixture(LinkTask()) {}
  taskmodel::TMainCell &LinkCell() { return *Report("ZB2").CellAt(2, 0)->MainCell(); }
  std::int32_t &First() { return LinkCell().Link->LinkedRecNo; }
  void Refresh() { taskmodel::RefreshLinkCells(Report("ZB2"), *book->LinkWorkbook()); }
  bool Step(TLinkStep step) {
    return taskmodel::StepLinkCell(LinkCell(), step, *book->LinkWorkbook());
  }
  // The rows that printing into a PDF shows, told by their amounts (a glyph
  // of a name may read back as its variant): 0001's by their numbers, any
  // of 0002's as "+".
  std::string PrintedRows(const std::function<void(QPrinter &)> &print) {
    const std::string pdf = dir.file("links" + std::to_string(++pdfs_) + ".pdf");
    {
      QPrinter printer(QPrinter::HighResolution);
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(QString::fromUtf8(pdf));
      print(printer);
    }
    const std::vector<std::string> pages = printtest::PdfPages(pdf);
    std::string rows;
    for (const char *unit : {"0001", "0002"})
      for (std::size_t k = 0; k < 7; ++k)
        if (!pages.empty() &&
            printtest::Contains(pages[0], std::to_string(LinkAmount(unit, k)) + ".00"))
          rows += unit == std::string("0001") ? std::to_string(k + 1) : "+";
    return rows;
  }

  // ZB2 shown in a workbook window; its sheet view.
  TRpSheet *ShowHost() {
    testsupport::EnsureApplication("sheet_tests");
    window_ = std::make_unique<TTaskBook>(*book);
    window_->resize(640, 480);
    window_->ShowTask();
    book->ShowReport(&Report("ZB2"));
    return window_->CurrentView();
  }
  // The rows the sheet paints.
  std::string PaintedRows(TRpSheet &view) {
    return PrintedRows([&view](QPrinter &printer) {
      QPainter painter(&printer);
      view.PaintTo(painter, view.rect());
    });
  }

private:
  int pdfs_ = 0;
  std::unique_ptr<TTaskBook> window_;
};

TEST_F(BookLinks, KeysOnTheSheetStepTheUnitsRowsByRowAndByPage) {
  ASSERT_TRUE(taskmodel::IsLinkCell(LinkCell()));
  EXPECT_EQ(LinkCell().Link->PrintRowCount, 3);
  Refresh();
  EXPECT_EQ(First(), 1);
  EXPECT_NE(book->FindSheet(&Report("MX"), false), nullptr) << "the linked sheet is made";

  sheet::model::TSheetModel &model = *SheetOf("ZB2").Model;
  model.SetCurrentCell(&LinkCell());
  struct KeyCase {
    sheet::model::TSheetKey key;
    std::int32_t first;
  } keys[] = {
      {sheet::model::TSheetKey::Up, 1},
      {sheet::model::TSheetKey::Down, 3},
      {sheet::model::TSheetKey::PageDown, 7}, // rows 7, 8, 9: the last full page
      {sheet::model::TSheetKey::PageDown, 7},
      {sheet::model::TSheetKey::Down, 7}, // fewer than a page lies ahead
      {sheet::model::TSheetKey::PageUp, 3},
      {sheet::model::TSheetKey::Down, 5},
      {sheet::model::TSheetKey::PageUp, 1},
      {sheet::model::TSheetKey::PageUp, 1},
  };
  for (const KeyCase &k : keys) {
    model.KeyDown(k.key);
    EXPECT_EQ(First(), k.first) << static_cast<int>(k.key);
    EXPECT_EQ(model.CurrentCell(), &LinkCell());
  }

  // Loading the sheet for another unit starts at that unit's first row;
  // its two rows are fewer than a page, so forward never moves.
  SetPosition("0002");
  book->ReloadSheetData(SheetOf("ZB2"), true);
  EXPECT_EQ(First(), 2);
  EXPECT_FALSE(Step(TLinkStep::RowForward));
  EXPECT_FALSE(Step(TLinkStep::PageForward));
  EXPECT_EQ(First(), 2);
}

TEST_F(BookLinks, AStepReportsAChangeAndRestartsFromANumberThatIsNoRowOfTheUnit) {
  Refresh();
  struct Case {
    std::int32_t from;
    TLinkStep step;
    bool changed;
    std::int32_t first;
  } cases[] = {
      {5, TLinkStep::RowBack, true, 3},     {1, TLinkStep::RowBack, false, 1},
      {1, TLinkStep::PageBack, false, 1},   {6, TLinkStep::PageBack, true, 1},
      {6, TLinkStep::RowForward, true, 7},  {8, TLinkStep::RowForward, false, 8},
      {4, TLinkStep::RowForward, true, 1},  // 0002's row
      {99, TLinkStep::PageBack, true, 1},   // no record at all
      {-9, TLinkStep::PageForward, true, 1} // the table had no rows before
  };
  for (const Case &c : cases) {
    First() = c.from;
    EXPECT_EQ(Step(c.step), c.changed) << c.from << " " << static_cast<int>(c.step);
    EXPECT_EQ(First(), c.first) << c.from << " " << static_cast<int>(c.step);
  }
  // The step leaves the linked table where it stood.
  taskmodel::TRpDataset &table = book->TableOf(Report("MX"))->Table();
  ASSERT_TRUE(table.GotoRecNo(5));
  const std::string tag = table.TagName();
  Step(TLinkStep::PageForward);
  EXPECT_EQ(table.RecordNumber(), 5);
  EXPECT_EQ(table.TagName(), tag);
}

TEST_F(BookLinks, ANewLinkTextShowsTheUnitsRowsFromTheFirst) {
  SetPosition("0002");
  book->ReloadSheetData(SheetOf("ZB2"), true);
  First() = 9;
  LinkCell().Link->SetLinkText("MX");
  EXPECT_EQ(First(), 2) << "0002's first row, not record 1";

  // Without a workbook the link starts at record 1.
  book.reset();
  LinkCell().Link->SetLinkText("MX");
  EXPECT_EQ(First(), 1);
}

TEST_F(BookLinks, AnEmptyTableAndACellWithoutRowsMoveNothing) {
  // No rows in a period without returns.
  task->Context().CurrentBbq = "202402--";
  Refresh();
  EXPECT_EQ(First(), taskmodel::EmptyLinkRecNo);
  for (TLinkStep step : {TLinkStep::RowForward, TLinkStep::PageForward, TLinkStep::RowBack}) {
    EXPECT_FALSE(Step(step));
    EXPECT_EQ(First(), taskmodel::EmptyLinkRecNo);
  }

  // A cell too small for one row, with no row count of its own, has a
  // page of no rows: even a stale number stays.
  task->Context().CurrentBbq = booktest::BookPeriod;
  Refresh();
  LinkCell().Link->PrintRowCount = 0;
  Report("ZB2").Geometry().SetRowHeightPixels(2, 3);
  EXPECT_EQ(book->LinkWorkbook()->LinkPageRows(LinkCell(), Report("MX")), 0);
  First() = 4;
  EXPECT_FALSE(Step(TLinkStep::RowBack));
  EXPECT_EQ(First(), 4);
  // A taller cell fits rows again, as many as painting puts in it.
  Report("ZB2").Geometry().SetRowHeightPixels(2, 200);
  EXPECT_GT(book->LinkWorkbook()->LinkPageRows(LinkCell(), Report("MX")), 1);
  EXPECT_TRUE(Step(TLinkStep::RowBack));
  EXPECT_EQ(First(), 1);
}

TEST_F(BookLinks, TheSheetShowsTheRowsFromTheSteppedRecord) {
  Report("ZB2").Geometry().SetRowHeightPixels(2, 120);
  Refresh();
  TRpSheet *view = ShowHost();
  ASSERT_NE(view, nullptr);
  auto shown = [&] { return PaintedRows(*view); };
  EXPECT_EQ(shown(), "123");
  view->Model().SetCurrentCell(&LinkCell());
  view->Model().KeyDown(sheet::model::TSheetKey::PageDown);
  EXPECT_EQ(shown(), "456");
  view->Model().KeyDown(sheet::model::TSheetKey::Down);
  EXPECT_EQ(shown(), "567");
  // A page longer than the unit's rows shows none of another unit's, though
  // MX's own sheet never showed its grid.
  LinkCell().Link->PrintRowCount = 9;
  view->Model().KeyDown(sheet::model::TSheetKey::PageUp);
  EXPECT_EQ(shown(), "1234567");
}

TEST_F(BookLinks, AKeyOrderedLinkStepsAndShowsTheRowsInKeyOrder) {
  LinkCell().Link->SortByKeyCell = true;
  ASSERT_TRUE(LinkCell().Link->IsIndexedLink());
  Report("ZB2").Geometry().SetRowHeightPixels(2, 120);
  Refresh();
  EXPECT_EQ(First(), 9) << "the smallest amount";
  TRpSheet *view = ShowHost();
  ASSERT_NE(view, nullptr);
  auto shown = [&] { return PaintedRows(*view); };
  EXPECT_EQ(shown(), "567");
  // Records 9, 8, 7, 6, 5, 3, 1 in key order.
  struct KeyCase {
    sheet::model::TSheetKey key;
    std::int32_t first;
    const char *rows;
  } keys[] = {{sheet::model::TSheetKey::Down, 8, "456"},
              {sheet::model::TSheetKey::PageDown, 5, "123"},
              {sheet::model::TSheetKey::PageDown, 5, "123"},
              {sheet::model::TSheetKey::PageUp, 8, "456"}};
  view->Model().SetCurrentCell(&LinkCell());
  for (const KeyCase &k : keys) {
    view->Model().KeyDown(k.key);
    EXPECT_EQ(First(), k.first) << static_cast<int>(k.key);
    EXPECT_EQ(shown(), k.rows) << static_cast<int>(k.key);
  }
  // The key order too stays within the unit's rows.
  LinkCell().Link->PrintRowCount = 9;
  view->Model().KeyDown(sheet::model::TSheetKey::PageUp);
  EXPECT_EQ(First(), 9);
  EXPECT_EQ(shown(), "1234567");
}

// MX's sheet has a grid whose window was never made, so nothing bound the
// table to the unit's rows: printing scopes them itself.
TEST_F(BookLinks, APrintedHostShowsOnlyTheUnitsLinkedRows) {
  testsupport::EnsureApplication("sheet_tests");
  Report("ZB2").Geometry().SetRowHeightPixels(2, 200);
  LinkCell().Link->PrintRowCount = 9;
  sheet::model::TBookPrintTask print(*book);
  EXPECT_EQ(
      PrintedRows([&](QPrinter &printer) { PrintReport(Report("ZB2"), 1, 1, 1, printer, print); }),
      "1234567");
}

} // namespace
} // namespace sheet
