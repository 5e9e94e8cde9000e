// What the workbook hands its sheets and grids, in the workbook window
// offscreen: document cells follow the unit's record, cell notes wrap at
// the task's width, code cells pick from their group on the sheet and in
// the row grid.
#include <gtest/gtest.h>

#include <QTabBar>
#include <QTest>

#include "controls/codeedit/rp_editor.h"
#include "controls/hints/hint_window.h"
#include "controls/trees/tree_combo_box.h"
#include "taskmodel/codes/code_group.h"
#include "sheet/windows/book_var_grid.h"
#include "sheet/windows/task_book.h"
#include "sheet/model/book/book_sheet_wiring.h"
#include "sheet/model/sheet/document_cell.h"
#include "sheet/model/print/page_canvas.h"
#include "sheet/windows/rp_sheet.h"
#include "sheet/windows/rp_db_grid_view.h"
#include "tests/sheet/book_fixture.h"
#include "tests/sheet/rp_sheet_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/pixels.h"
#include "tests/support/qt_application.h"

namespace sheet {
namespace {

using taskmodel::dtChar;
using taskmodel::dtDocument;
using taskmodel::dtNumeric;

// ZB1: an attachment (document), a registration kind (code of LX) and an
// income with a note; MX: rows of a name, a kind of LX and an amount.
samples::builder::BuiltTask WiringTask() {
  samples::builder::BuiltTask task;
  task.name = "WIRE";
  task.caption = "表页连接测试";
  // The order matters to the tests: ZB1 is tab 1 and MX tab 2, ZB1's fields become B2, B3 and B4,
  // and MX's become columns A to C. Moving an entry shifts these addresses.
  task.reports = {
      {"DWXX", "单位信息", taskmodel::rkFixed, {{"单位名称", dtChar, 40, 0, "", ""}}, {}},
      {"ZB1",
       "登记表",
       taskmodel::rkFixed,
       {{"附件", dtDocument, 10, 0, "", ""},
        {"登记类型", dtChar, 3, 0, "", "LX"},
        {"收入", dtNumeric, 14, 2, "", ""}},
       {}},
      {"MX",
       "明细表",
       taskmodel::rkPlanar,
       {{"名称", dtChar, 20, 0, "", ""},
        {"类型", dtChar, 3, 0, "", "LX"},
        {"金额", dtNumeric, 14, 2, "", ""}},
       {}},
  };
  // The group has two levels: 11 lies under 1, and 21 under 2.
  task.codeGroups = {
      {"LX", {1, 2}, {{"1", "内资"}, {"11", "国有"}, {"2", "外资"}, {"21", "独资"}}}};
  // Two units are needed so that a test can leave a record, which posts it, and come back to load
  // it again.
  task.units = {{"0001", "甲厂", "", "0"}, {"0002", "乙厂", "", "0"}};
  task.periods = {booktest::BookPeriod};
  // Values are given in field order and are the same for both units, apart from the name; the
  // attachment starts empty.
  task.values = [](const samples::builder::BuiltReport &report,
                   const samples::builder::BuiltUnit &unit,
                   const std::string &) -> std::vector<std::string> {
    if (report.name == "DWXX")
      return {unit.name};
    if (report.name == "ZB1")
      return {"", "11", "5"};
    return {};
  };
  return task;
}

// Deriving from BookSession builds the task, tables and workbook before the window that shows
// them, and keeps them alive until after the window is gone.
class BookSheetWiring : public ::testing::Test, public booktest::BookSession {
protected:
  BookSheetWiring() : BookSession(WiringTask()) {
    testsupport::EnsureApplication("sheet_tests");
    // The context needs a current unit before ShowTask displays the workbook.
    Position("0001");
    // Answering yes here keeps a question from stopping the test.
    book->AskYesNo = [](const std::string &, const std::string &) { return true; };
    window = std::make_unique<TTaskBook>(*book);
    // Messages are collected instead of shown, so a test can require that there were none.
    window->ShowMessage = [this](const std::string &text) { Messages.push_back(text); };
    window->resize(720, 420);
    window->show();
    window->ShowTask();
  }
  // The window goes first, while Messages, which its ShowMessage callback writes to, still exists;
  // by declaration order Messages would be destroyed before it.
  ~BookSheetWiring() override { window.reset(); }

  // Writes the context directly, without going through the workbook, so it suits the start, before
  // anything is shown. GoTo is the way to change units later, since the workbook then posts and
  // loads.
  void Position(const std::string &unit) {
    taskmodel::TTaskContext &c = task->Context();
    c.CurrentBbq = booktest::BookPeriod;
    c.CurrentUnitId = unit;
    c.CurrentBtype = "0";
    c.CurrentUpid.clear();
  }
  void GoTo(const std::string &unit) { book->GoToUnit(booktest::BookPeriod, unit, "0", ""); }
  taskmodel::TReport &Report(const std::string &name) {
    return *taskmodel::FileReportOf(*task, name);
  }
  // Selecting the window's tab must move the workbook's current tab too; GridPane depends on that,
  // as it looks at the workbook's current sheet.
  TRpSheet &ShowTab(int index) {
    window->Tabs()->setCurrentIndex(index);
    EXPECT_EQ(book->CurrentTab(), index);
    return *window->CurrentView();
  }
  // Needs the MX tab to be current, because the row grid is taken from the current sheet.
  TVarGridPane &GridPane() {
    auto *grid = dynamic_cast<TBookVarGrid *>(book->CurrentSheet()->Grid.get());
    EXPECT_NE(grid, nullptr);
    return *grid->Pane();
  }
  // The field of a ZB1 cell in the unit's record, read from the table.
  std::string Stored(const std::string &unit, const char *cell) {
    taskmodel::TRpDataset &t = tables->TableOf(Report("ZB1"))->Table();
    taskmodel::TRpPositionScope keep(t, taskmodel::MainIndexTag);
    // A missing record gives "no record", so that it cannot pass for an empty field.
    if (!taskmodel::SeekUnitKeyInTable(t, booktest::BookPeriod, unit, "0",
                                        tables->Options().UnitCodeWidth))
      return "no record";
    return t.GetFieldText(Report("ZB1").DataCellByRef(cell)->FieldName());
  }
  std::string StoredMemo(const std::string &unit) { return Stored(unit, "B2"); }
  // Writes the bytes straight into the table, past the document cell, which learns of them when
  // the unit is next loaded.
  void StoreMemo(const std::string &unit, const std::string &bytes) {
    taskmodel::TRpDataset &t = tables->TableOf(Report("ZB1"))->Table();
    taskmodel::TRpPositionScope keep(t, taskmodel::MainIndexTag);
    // ASSERT_TRUE leaves just this helper, which must return void for that; the calling test goes
    // on.
    ASSERT_TRUE(taskmodel::SeekUnitKeyInTable(t, booktest::BookPeriod, unit, "0",
                                               tables->Options().UnitCodeWidth));
    // The record is locked before the field changes and flushed before the lock is given up.
    t.RecordLock();
    t.SetFieldText(Report("ZB1").DataCellByRef("B2")->FieldName(), bytes);
    t.Flush();
    t.Unlock();
  }

  std::unique_ptr<TTaskBook> window;
  std::vector<std::string> Messages;
};

// Pixels are 0x00BBGGRR.
int WiringDarkPixels(const QImage &image, const taskmodel::TRect &r) {
  // Counts pixels whose three channels are all below 0x60, so 0x404040 counts and 0x0000FF does
  // not. Right and Bottom are exclusive.
  int count = 0;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) {
      const std::uint32_t p = testsupport::PixelValue(image, x, y);
      count += (p & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p >> 16) < 0x60;
    }
  return count;
}

TEST_F(BookSheetWiring, DocumentCellsFollowTheUnitsRecordAndKeepWhatCannotBeRead) {
  TRpSheet &view = ShowTab(1);
  taskmodel::TDataCell &attachment = *Report("ZB1").DataCellByRef("B2");
  // The document belongs to the cell, not to a unit: the same pointer is used below while the
  // units change under it.
  sheet::model::TDocumentCell *document = book->DocumentOf(attachment);
  ASSERT_NE(document, nullptr);
  EXPECT_TRUE(document->IsEmpty());

  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir.file("annual.txt"), "cells");
  document->Document().InsertFromFile(dir.file("annual.txt"));
  // The file went into the document object, so the report is told separately that its values
  // changed before the unit is left.
  Report("ZB1").ValuesChanged();
  // Leaving the unit posts the document with the record; the other unit
  // has none, and coming back loads it from the table.
  GoTo("0002");
  EXPECT_FALSE(StoredMemo("0001").empty());
  EXPECT_TRUE(document->IsEmpty());
  GoTo("0001");
  EXPECT_EQ(document->Face().Caption, "annual.txt");
  EXPECT_FALSE(document->Broken());

  taskmodel::TMainCell &cell = *Report("ZB1").CellByRef("B2")->MainCell();
  const taskmodel::TRect rect = view.Model().Geometry().ToDevice(cell.PixelRect());
  const taskmodel::TRect icon = sheet::model::DocumentIconRect(rect);
  // The strip right of the icon, drawn in from the cell's edges so that borders are not counted;
  // dark pixels in it come from the file name.
  const taskmodel::TRect beside{icon.Right + 2, rect.Top + 1, rect.Right - 1, rect.Bottom - 1};
  EXPECT_GT(WiringDarkPixels(sheettest::SheetPicture(view), beside), 10);
  EXPECT_TRUE(testsupport::SavePicture(*window, "book_wiring_document"));

  // Paper shows the name, without the cell icon.
  sheet::model::TPrintInfo info;
  sheet::model::PreparePrintInfo(Report("ZB1"), info, {800, 1100}, window->PrintTask());
  // Printing at the cell's screen rectangle lets the same strip and icon areas be used on both
  // pictures.
  const QImage printed =
      testsupport::Painted(rect.Right + 10, rect.Bottom + 10, 0xFFFFFF, [&](QPainter &p) {
        sheet::model::PrintCell(p, info, cell, {}, rect, std::string());
      });
  EXPECT_GT(WiringDarkPixels(printed, beside), 10);
  EXPECT_EQ(WiringDarkPixels(printed, {icon.Left, icon.Top, icon.Right, icon.Top + 1}), 0);

  // A stored document that cannot be read shows broken, and posting other
  // edits of the record leaves its bytes as they were.
  StoreMemo("0002", "damaged");
  // The bytes were stored while 0001 was current, so arriving at 0002 is what tries to read them.
  GoTo("0002");
  EXPECT_TRUE(document->Broken());
  // Changing another field gives the record something to post when the unit is left.
  Report("ZB1").DataCellByRef("B4")->SetValue("9");
  Report("ZB1").ValuesChanged();
  GoTo("0001");
  EXPECT_EQ(StoredMemo("0002"), "damaged");
  // Proves that the record really was posted; otherwise the untouched bytes above would show
  // nothing. Comparing as a number allows for stored decimals.
  EXPECT_DOUBLE_EQ(std::stod(Stored("0002", "B4")), 9);
  EXPECT_EQ(document->Face().Caption, "annual.txt");
  EXPECT_TRUE(Messages.empty());
}

TEST_F(BookSheetWiring, NotesWrapAtTheTasksWidthOnTheSheetAndInTheGrid) {
  // A Chinese character counts as two, so a width of 4 puts two on a line. The space in the first
  // note disappears at the break, and the last line also ends in CR LF.
  task->Options().Option.NoteLinefeedNum = "4";
  Report("ZB1").DataCellByRef("B4")->EditExtras().Note.SetText("填写 本年收入");
  Report("MX").DataCellByRef("C3")->EditExtras().Note.SetText("按月填写金额");

  TRpSheet &view = ShowTab(1);
  controls::TCustomHintWindow &balloon = controls::GetBalloonHint();
  // Making the cell current is enough to raise the balloon.
  view.Model().SetCurrentCellByName("B4");
  EXPECT_EQ(view.Model().NoteHintText(), "填写\r\n本年\r\n收入\r\n");
  ASSERT_TRUE(balloon.Shown());
  EXPECT_TRUE(testsupport::SavePicture(balloon, "book_wiring_note_balloon"));

  ShowTab(2);
  TVarGridPane &pane = GridPane();
  // The note was set on C3 of the report, and column C is index 2 in the grid, whose row 0 answers
  // with it.
  EXPECT_EQ(pane.Grid().NoteHintText(0, 2), "按月\r\n填写\r\n金额\r\n");
  QTest::mouseClick(&pane.View(), Qt::LeftButton, {}, pane.View().CellRect(0, 2).center());
  EXPECT_TRUE(balloon.Shown());

  // The main window's switch turns both off.
  book->Wiring().CellNotes = false;
  // Both models were already open, so the switch takes effect at once, without showing the tabs
  // again.
  EXPECT_EQ(pane.Grid().NoteHintText(0, 2), "");
  EXPECT_EQ(view.Model().NoteHintText(), "");
}

TEST_F(BookSheetWiring, CodeCellsPickFromTheirGroupOnTheSheetAndInTheGrid) {
  TRpSheet &view = ShowTab(1);
  taskmodel::TMainCell &kind = *Report("ZB1").CellByRef("B3")->MainCell();
  view.Model().SetCurrentCell(&kind);
  ASSERT_TRUE(view.Model().ShowsDropDown(kind));
  const taskmodel::TRect button =
      view.Model().Geometry().ToDevice(sheet::model::DropDownButtonRect(kind));
  // The click goes to the viewport, which is the widget that receives the mouse in a Qt scroll
  // area, at the middle of the button.
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                    QPoint((button.Left + button.Right) / 2, (button.Top + button.Bottom) / 2));
  ASSERT_TRUE(view.Model().IsEditing());
  ASSERT_NE(view.PickEditor(), nullptr);
  taskmodel::TCode *group = view.PickEditor()->Rules().CodeGroup();
  ASSERT_NE(group, nullptr);
  // The cell holds 11, so finding 21 as well shows that the whole group is offered and not just
  // the branch of the current code.
  EXPECT_TRUE(group->HasCodeText("11"));
  EXPECT_TRUE(group->HasCodeText("21"));
  // The picture is taken just when the group is shown as a tree; another form of the list is no
  // failure.
  if (controls::TTreeCombobox *box = view.PickEditor()->TreeComboBox(); box && box->TreeShown()) {
    EXPECT_TRUE(testsupport::SavePicture(*box->Tree(), "book_wiring_sheet_codes"));
  }
  // Ends the edit before the tab changes, so the grid part starts with no editor open on the
  // sheet.
  view.Model().EndEdit(true);

  ShowTab(2);
  TVarGridPane &pane = GridPane();
  TRpDBGridView &grid = pane.View();
  // The first click, near the cell's corner and away from the button, makes the cell current; the
  // second, on the button, opens the editor.
  QTest::mouseClick(&grid, Qt::LeftButton, {}, grid.CellRect(0, 1).topLeft() + QPoint(5, 5));
  ASSERT_EQ(pane.Grid().CurrentColumn(), 1);
  ASSERT_TRUE(pane.Grid().ShowsDropDown(0, 1));
  QTest::mouseClick(&grid, Qt::LeftButton, {}, grid.DropDownRect(0, 1).center());
  ASSERT_TRUE(pane.Grid().Editing());
  ASSERT_NE(grid.PickEditor(), nullptr);
  group = grid.PickEditor()->Rules().CodeGroup();
  ASSERT_NE(group, nullptr);
  EXPECT_TRUE(group->HasCodeText("21"));
  EXPECT_TRUE(testsupport::SavePicture(*window, "book_wiring_grid_codes"));
  EXPECT_TRUE(Messages.empty());
}

} // namespace
} // namespace sheet
