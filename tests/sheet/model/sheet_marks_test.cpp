/*
 * Runs a TSheetModel against a fake host and checks what the model tells that host, or changes in
 * the report, for audit marks, note hints, returned data, linked cells and the context menu.
 * MarksFixture ties report, host and model together and sets a client size, because some tests
 * address cells by pixel. A test first prepares the host's State or the cells, then calls the
 * model and reads the result back from host, report or model. Table-driven tests build a new
 * fixture for each row, so no row inherits state from the one before.
 */
#include <gtest/gtest.h>

#include "taskmodel/reports/report_links.h"
#include "sheet/model/sheet/sheet_model.h"
#include "tests/sheet/model/sheet_fixture.h"

namespace sheet::model {
namespace {

using namespace sheettest;

// A host that keeps the unit's audit mark, the returned-data cells and the
// linked reports the workbook was asked to show.
class MarksFakeHost : public SheetFakeHost {
public:
  // Read and written through the two overrides below, so a toggle made by the model is what its
  // next AuditMark() call sees.
  bool Mark = false;
  std::string UserCell, DateCell;
  int UnitRecordMarks = 0;
  std::vector<std::string> Opened;
  bool UnitAuditMark() const override { return Mark; }
  void SetUnitAuditMark(bool on) override { Mark = on; }
  std::string ReturnedUserCellName() const override { return UserCell; }
  std::string ReturnedDateCellName() const override { return DateCell; }
  void MarkReturnedDataInUnitRecord() override { ++UnitRecordMarks; }
  // Keeps the name and opens nothing; comparing the whole list checks both which report was asked
  // for and how often.
  void OpenLinkedReport(TReport &linked) override { Opened.push_back(linked.Name); }
};

struct MarksFixture {
  SheetReport r;
  // Must stay declared before model, which is initialised from it; members are constructed in
  // declaration order.
  MarksFakeHost host;
  TSheetModel model{host};
  MarksFixture() {
    model.SetReport(&r.report);
    model.Geometry().SetClientSize(400, 300);
  }
};

TEST(SheetAuditMark, ShowsOnTheUnitListOnlyAndTogglesWhereAllowed) {
  struct Case {
    const char *what;
    const char *report;
    // Lambdas without captures convert to this plain function pointer, so each row can carry its
    // own change to the state.
    void (*set)(TSheetEditState &);
    bool shown, enabled;
  } cases[] = {
      {"other report", "R1", [](TSheetEditState &) {}, false, false},
      {"unit list", "UNITS", [](TSheetEditState &) {}, true, true},
      {"query input", "UNITS", [](TSheetEditState &s) { s.QueryInput = true; }, false, false},
      {"selective totals", "UNITS", [](TSheetEditState &s) { s.SelectiveTotalsView = true; }, false,
       false},
      {"rounding balance", "UNITS", [](TSheetEditState &s) { s.RoundingBalance = true; }, false,
       false},
      {"same-unit set", "UNITS", [](TSheetEditState &s) { s.SameUnitDataSet = true; }, true, false},
      {"protected", "UNITS", [](TSheetEditState &s) { s.Protected = true; }, true, false},
  };
  for (const Case &c : cases) {
    MarksFixture f;
    f.r.report.Name = c.report;
    // Name and state change after SetReport has already run, so the expectations hold only if
    // AuditMark reads them when it is called.
    c.set(f.host.State);
    const TAuditMarkState mark = f.model.AuditMark();
    EXPECT_EQ(mark.Shown, c.shown) << c.what;
    EXPECT_EQ(mark.Enabled, c.enabled) << c.what;
    // Called for the disabled rows too. Mark starts false, so it ends true only where the toggle
    // is allowed; for "protected" the mark is shown but stays false.
    f.model.ToggleAuditMark();
    EXPECT_EQ(f.host.Mark, c.enabled) << c.what;
    EXPECT_EQ(f.model.AuditMark().On, c.enabled && c.shown) << c.what;
  }
}

TEST(SheetNotes, TheSingleSelectedDataCellShowsItsNoteCutToTheTaskWidth) {
  MarksFixture f;
  f.host.State.CellNotes = true;
  f.r["B2"]->DataCell()->EditExtras().Note.SetText("填写 本年\r\n累计数");
  f.model.SetCurrentCell(f.r["B2"]);
  // With the width left at its default the note comes back uncut, blank and line break included,
  // plus a closing line end.
  EXPECT_EQ(f.model.NoteHintText(), "填写 本年\r\n累计数\r\n");
  // Blanks and line ends go; pieces of 5 bytes never split a character.
  f.host.State.NoteLinefeedNum = 5;
  // Seven characters remain. At two bytes each, two fill 4 of the 5 bytes and a third would need
  // 6, so the lines hold 2, 2, 2 and 1 characters.
  EXPECT_EQ(f.model.NoteHintText(), "填写\r\n本年\r\n累计\r\n数\r\n");
  struct Case {
    const char *what;
    void (*set)(MarksFixture &);
  } hidden[] = {
      {"notes off", [](MarksFixture &m) { m.host.State.CellNotes = false; }},
      {"two cells",
       [](MarksFixture &m) {
         // The numbers are row and column from zero, then row span and column span: B2:C2. The
         // cell with the note is still selected, but no longer alone.
         m.model.SelectRange({1, 1, 1, 2}, false);
       }},
      {"extended",
       [](MarksFixture &m) {
         // The range is B2 alone, as in the visible case; only the second argument differs, and
         // that is enough to hide the hint.
         m.model.SelectRange({1, 1, 1, 1}, true);
       }},
      {"no note", [](MarksFixture &m) { m.model.SetCurrentCell(m.r["C2"]); }},
      {"label", [](MarksFixture &m) { m.model.SetCurrentCell(m.r["A2"]); }},
  };
  for (const Case &c : hidden) {
    // Each row starts from a setup that would show a hint, so an empty text is due to the row's
    // own change.
    MarksFixture m;
    m.host.State.CellNotes = true;
    m.r["B2"]->DataCell()->EditExtras().Note.SetText("说明");
    m.model.SetCurrentCell(m.r["B2"]);
    c.set(m);
    EXPECT_EQ(m.model.NoteHintText(), "") << c.what;
  }
}

TEST(SheetReturnedData, AStoredValueMarksTheReturnedDataDate) {
  MarksFixture f;
  f.r.report.Name = "UNITS";
  f.host.UserCell = "B2";
  f.host.DateCell = "D4";
  f.r["D4"]->DataCell()->DataType = taskmodel::dtChar;
  f.r["D4"]->DataCell()->Len = 8;
  // No returned-data user yet: nothing is marked.
  f.model.SetCurrentCell(f.r["C2"]);
  f.model.TypeText("1");
  f.model.EndEdit(false);
  EXPECT_EQ(f.r["D4"]->DataCell()->Value(), "");
  // Once the user cell B2 holds a value, the next edit stored through the model writes "1" into
  // D4.
  f.r["B2"]->DataCell()->SetValue("5");
  f.model.SetCurrentCell(f.r["C3"]);
  f.model.TypeText("2");
  f.model.EndEdit(false);
  EXPECT_EQ(f.r["D4"]->DataCell()->Value(), "1");
  // On another report the unit record is marked through the workbook.
  f.r.report.Name = "R1";
  f.model.SelectRange({1, 1, 1, 1}, false);
  f.model.ClearCells();
  // The counter runs from the start of the test, so the total of 1 also covers the two edits made
  // on UNITS.
  EXPECT_EQ(f.host.UnitRecordMarks, 1);
}

// A4 shows the rows of the variable-length report P1.
struct LinkFixture : MarksFixture {
  // Built on r.task, which the base class has constructed by then. The fixture owns this report;
  // the task's map gets only its address.
  TReport planar{&r.task};
  LinkFixture() {
    planar.Name = "P1";
    planar.Kind = rkPlanar;
    r.task.Reports["P1"] = &planar;
    TMainCell *cell = r["A4"];
    cell->Text.clear();
    cell->Link = std::make_unique<TlinkInfor>(cell);
    cell->Link->LinkedReportName = "P1";
    cell->Link->PrintRowCount = 3;
  }
};

// The rows move through the workbook (book_links_test.cpp); without one
// the keys over a link cell neither move its rows nor leave the cell.
TEST(SheetLinkedCells, KeysStayOnTheCellAndADoubleClickOpensTheReport) {
  LinkFixture f;
  f.model.SetCurrentCell(f.r["A4"]);
  // Checked after every key, so a move by Up that Down would take back cannot go unnoticed.
  for (TSheetKey key : {TSheetKey::Up, TSheetKey::Down, TSheetKey::PageDown, TSheetKey::PageUp}) {
    f.model.KeyDown(key);
    EXPECT_EQ(f.r["A4"]->Link->LinkedRecNo, 1);
    EXPECT_EQ(f.model.CurrentCell(), f.r["A4"]);
  }
  // Taking the point from the cell's own rectangle, 5 pixels inside, keeps the test free of fixed
  // grid positions.
  const TRect cell = f.r["A4"]->PixelRect();
  f.model.OpenCellAt({cell.Left + 5, cell.Top + 5});
  EXPECT_EQ(f.host.Opened, (std::vector<std::string>{"P1"}));
  EXPECT_FALSE(f.model.IsEditing());
}

TEST(SheetContextMenu, ARightClickMakesAnUnselectedCellCurrentAndKeepsASelection) {
  MarksFixture f;
  f.model.SelectRange({1, 1, 2, 2}, false); // B2:C3
  const TRect c3 = f.r["C3"]->PixelRect();
  // C3 lies inside the selected block, so the block keeps its two rows; D4 below lies outside and
  // becomes the only selected cell.
  f.model.ContextMenuAt({c3.Left + 5, c3.Top + 5});
  EXPECT_EQ(f.r.report.Selection.RowSpan, 2);
  const TRect d4 = f.r["D4"]->PixelRect();
  f.model.ContextMenuAt({d4.Left + 5, d4.Top + 5});
  EXPECT_EQ(f.model.CurrentCell(), f.r["D4"]);
  EXPECT_EQ(f.r.report.Selection.RowSpan, 1);
  // The flag on the old cell has to be cleared too, not just the report's selection range.
  EXPECT_FALSE(f.r["B2"]->Selected);
}

} // namespace
} // namespace sheet::model
