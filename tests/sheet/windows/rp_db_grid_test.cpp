/*
 * Drives the variable-row report grid, both by direct calls and by mouse and keys on a shown pane,
 * and compares the grid's state, the total row's cells and the table's file. Each test builds a
 * VarGridFixture, which shapes a small report, creates its table on disk and binds a grid to it.
 * AddRow and Edit type into the grid, PostRow stores the row, and PeerRows flushes the table and
 * reads the file back through a separate reader. The fake host answers the grid's questions from
 * plain fields that a test sets first, so a change of unit or type takes effect at the next
 * Rebind. Pane tests bind a second grid, the pane's own, to the same table.
 */
#include "sheet/model/grids/rp_db_grid.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include <QApplication>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "controls/codeedit/rp_editor.h"
#include "controls/hints/hint_window.h"
#include "platform/gui/font_service.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "sheet/model/sheet/check_group.h"
#include "sheet/model/sheet/sheet_paint.h"
#include "sheet/windows/rp_db_grid_view.h"
#include "taskmodel/cells/task_indicators.h"
#include "tests/sheet/model/sheet_fixture.h"
#include "tests/sheet/rp_db_grid_peer.h"
#include "tests/support/code_cell_task.h"
#include "tests/support/code_file_builder.h"
#include "tests/support/pictures.h"
#include "tests/support/pixels.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_dir.h"

namespace sheet {
namespace {

using namespace taskmodel;

// The unit "U1" in January; codes of two-character levels ("0101" under
// "01"); a row fails its check when its amount is negative.
struct VarGridFakeHost : sheet::model::IVarGridHost {
  // Borrowed from the fixture, which sets it before it builds the grid. AuditRecord and
  // EvaluateOnRecord read this table's current record.
  TRpDataset *table = nullptr;
  std::string btype = "0";
  std::string unit = "U1";
  std::vector<sheet::model::TVarRowChange> changes;
  // Built anew from the fields at each call. Records that tests write by hand for the unit carry
  // the same eight-character period, or the grid would not list them.
  TReportRecordKey CurrentKey() const override { return {"202401--", unit, btype, "", ""}; }
  int UnitCodeWidth() const override { return 4; }
  // Cuts the last two characters: "0101" gives "01", and "01" gives an empty string, meaning no
  // parent. So a four-character code has one subtotal level above it.
  std::string ParentCode(const std::string &, const std::string &code) override {
    return code.size() > 2 ? code.substr(0, code.size() - 2) : std::string();
  }
  // Looks at the length only: two or four characters pass, while "123" fails, which the record
  // filter test relies on.
  bool IsCodeValid(const std::string &, const std::string &code) override {
    return code.size() == 2 || code.size() == 4;
  }
  // Judges the record the table stands on, so the caller must have moved the table to the right
  // row first. The keys pointer may be null. The amount is trimmed because numeric DBF fields are
  // right-aligned, so a minus sign can follow blanks.
  std::string AuditRecord(TReport &, std::vector<std::string> *keys) override {
    const bool bad = rtl::Trim(table->GetFieldText("D3")).starts_with('-');
    if (bad && keys)
      keys->push_back("NEG");
    return bad ? "0" : "1";
  }
  void LogChange(TReport &, const sheet::model::TVarRowChange &change) override {
    changes.push_back(change);
  }
  // One entry per call, in order: Enter adds false, Escape adds true.
  std::vector<bool> queryEnds;
  void QueryInputFinished(bool cleared) override { queryEnds.push_back(cleared); }
  // Runs up over the host's whole life and typing rows may raise it too, so a test notes the
  // number first and compares the difference.
  int returnedDataMarks = 0;
  void MarkReturnedDataChanged() override { ++returnedDataMarks; }
  int levels = 0;
  int CodeLevelCount(const std::string &) override { return levels; }
  // Two characters make a level: "01" is level 1 and "0101" level 2. Integer division puts "123"
  // on level 1.
  int CodeLevel(const std::string &, const std::string &code) override {
    return static_cast<int>(code.size()) / 2;
  }
  bool readOnly = false;
  bool IsReadOnly() const override { return readOnly; }
  bool locked = false;
  bool IsLockedByCondition(TReport &, TMainCell &) override { return locked; }
  // Borrowed, null by default. Whatever a test puts here must live as long as the grid may ask for
  // it.
  taskmodel::ICodeCellTask *codes = nullptr;
  taskmodel::ICodeCellTask *CodeCellTask() override { return codes; }
  bool notes = false;
  int noteWidth = 0;
  bool CellNotesShown() const override { return notes; }
  int NoteLinefeedNum() const override { return noteWidth; }
  std::string quantityDefault;
  // Only the quantity cell C3 has a default, and only once a test sets one; an empty string means
  // none.
  std::string DefaultText(TReport &, TDataCell &cell) override {
    return cell.Owner->CellName() == "C3" ? quantityDefault : std::string();
  }
  TRpDataset *lowerRows = nullptr;
  TRpDataset *LowerUnitRows(TReport &) override { return lowerRows; }
  // Three compiled formulas on the amount of the table's current record.
  std::string EvaluateOnRecord(TReport &, const std::string &compiled) override {
    // A blank amount converts to 0, so it is neither positive nor negative. A formula not known
    // here, such as "Npositive", gives an empty string.
    const double amount = std::atof(rtl::Trim(table->GetFieldText("D3")).c_str());
    if (compiled == "Lpositive")
      return amount > 0 ? "T" : "F";
    if (compiled == "Lnegative")
      return amount < 0 ? "T" : "F";
    return compiled == "Cmasked" ? "***" : std::string();
  }
};

// Takes the place of dialog boxes, so no test waits for a user: messages are kept in order, and
// each question gets the preset answer.
struct VarGridPrompts : sheet::model::IGridPrompts {
  std::vector<std::string> messages;
  bool answer = true;
  void ShowMessage(const std::string &text, const std::string &) override {
    messages.push_back(text);
  }
  bool AskYesNo(const std::string &, const std::string &) override { return answer; }
};

// A variable-length report "MX": caption, labels, the data row (A3 code,
// B3 name, C3 quantity and D3 amount, both summed automatically) and the
// total row, over its table in a temporary folder.
struct VarGridFixture {
  // The order of the members matters, as they are destroyed from the last up: the grid goes before
  // the prompts, host and table it uses, the table before its engine, and the folder after
  // everything that has files in it.
  testsupport::TempDir dir;
  sheettest::SheetFakeTask task;
  TReport report{&task};
  xbase::Code4 engine;
  TRpDataset table{engine};
  VarGridFakeHost host;
  VarGridPrompts prompts;
  std::unique_ptr<sheet::model::TRpDBGrid> grid;

  // The steps build on each other: cells are shaped before AfterLoad, the table is created from
  // the finished report, and the host gets the table before the grid is built. Without totalRow
  // the report has three rows, so TotalText, which reads row index 3, must not be called.
  explicit VarGridFixture(bool subtotals = false, const std::string &totalC = "",
                          bool totalRow = true, std::uint8_t kind = rkPlanar) {
    report.Name = "MX";
    report.Kind = kind;
    report.SetGridSize(totalRow ? 4 : 3, 4, 20, 60);
    task.Reports["MX"] = &report;
    const std::uint8_t types[] = {dtChar, dtChar, dtNumeric, dtNumeric};
    for (int c = 0; c < 4; ++c) {
      report.CellAt(0, c)->MainCell()->SetLabelText(c == 0 ? "明细" : "");
      report.CellAt(1, c)->MainCell()->SetLabelText("列" + std::to_string(c + 1));
      // Row index 2 is the third row, so its four cells are named A3 to D3, and the table's fields
      // carry the same names.
      TDataCell *data = report.CellAt(2, c)->MainCell()->DataCell();
      data->Id = c + 1;
      data->DataType = types[c];
      // Four characters hold a code of two levels. The two decimals of C3 and D3 shape the text in
      // the grid and the total row, as in "3.00", while the file keeps four, as in "3.0000".
      data->Len = c == 1 ? 20 : (c == 0 ? 4 : 12);
      data->Dec = c >= 2 ? 2 : 0;
      data->AutoSum = c >= 2;
      data->AllowNull = true;
      if (totalRow)
        report.CellAt(3, c)->MainCell()->SetLabelText(c == 2 ? totalC : "");
    }
    // A3 is the group key: saving refuses an empty or repeated value in it, and with subtotals on,
    // its parent code tells which subtotal a row belongs to.
    report.D2HZCodeCellName = "A3";
    report.D2SubHJ = subtotals;
    report.AfterLoad();
    // The 4 is the same as the host's UnitCodeWidth; change both together.
    CreateReportTable(report, {4, 1}, table, dir.file("mx.dbf"));
    host.table = &table;
    grid = std::make_unique<sheet::model::TRpDBGrid>(report, host);
    grid->SetPrompts(&prompts);
    grid->SetVisibleRows(10);
    grid->Bind(&table);
  }
  // Types a row at the end and leaves it.
  void AddRow(const std::string &code, const std::string &name, const std::string &qty,
              const std::string &amount) {
    // An empty grid already offers row 0 for typing while its count is still 0, so only later rows
    // are appended. A failed ASSERT leaves this helper, not the test that called it.
    if (grid->Dataview().Count() > 0) {
      ASSERT_TRUE(grid->AppendAtEnd());
    }
    const int row = grid->Dataview().Count() == 0 ? 0 : grid->Dataview().Count() - 1;
    const std::string texts[] = {code, name, qty, amount};
    for (int c = 0; c < 4; ++c)
      grid->SetCellText(row, c, texts[c]);
    // Throws when the row is refused, so a test that expects a refusal types its row itself.
    grid->PostRow();
  }
  // Makes the code's row current and sets a cell of it.
  void Edit(const std::string &code, int column, const std::string &text) {
    // Finds the row by the code it has now, and does not post, so a test can look at the running
    // totals before it calls PostRow.
    const int row = RowOf(code);
    ASSERT_GE(row, 0) << code;
    grid->SetCurrentCell(row, 0);
    grid->SetCellText(row, column, text);
  }
  // Subtotal rows are passed over because they hold a group code in the same column, such as "01"
  // above "0101". Returns -1 when no row shown has the code. Saving or refreshing can move rows,
  // so look the number up again afterwards.
  int RowOf(const std::string &code) {
    for (int r = 0; r < grid->Dataview().Count(); ++r)
      if (grid->GetCellText(r, 0) == code && !grid->IsSubtotalRow(r))
        return r;
    return -1;
  }
  // Records as python3-dbf reads them: "ISHJ OPTION code|qty|amount|SHTAG"
  // for the unit's live records, in record order.
  std::vector<std::string> PeerRows() {
    // The reader opens the file on its own and sees only what has been written out, hence the
    // flush.
    table.Flush();
    std::vector<std::string> rows;
    for (const std::vector<std::string> &f : sheettest::VarGridPeerRecords(dir.file("mx.dbf"))) {
      // A record that is too short is returned as it is, so it appears in the failed comparison
      // instead of being indexed past its end. The positions used below hold for planar reports; a
      // list report has COLORINDEX before A3, which moves the values on by one.
      if (f.size() < 10)
        return f;
      // BBQ USERID BTYPE OPTION SHTAG ISHJ A3 B3 C3 D3
      rows.push_back(f[5] + " " + f[3] + " " + f[6] + "|" + f[8] + "|" + f[9] + "|" + f[4]);
    }
    return rows;
  }
  std::string TotalText(int column) { return report.CellAt(3, column)->MainCell()->Text; }
};

using Texts = std::vector<std::string>;

TEST(VarGrid, RowsAddedEditedAndDeletedKeepTheTotalsInTheTotalRowAndTheTotalsRecord) {
  VarGridFixture f;
  f.AddRow("0101", "甲", "1", "10");
  // Saving the first row also created the totals record, so this row becomes the third record and
  // the file order is 0101, totals, 0102.
  f.AddRow("0102", "乙", "2", "-20");
  // One number per column, with 0 for those not summed: 1 + 2 = 3 and 10 - 20 = -10.
  EXPECT_EQ(f.grid->ColumnSums(), (std::vector<double>{0, 0, 3, -10}));
  EXPECT_EQ(f.TotalText(2), "3.00");
  EXPECT_EQ(f.TotalText(3), "-10.00");
  // Rows carry the unit's key, ISHJ "0" and their check state; the totals
  // record ISHJ "1" holds the sums.
  EXPECT_EQ(f.PeerRows(), (Texts{"0  0101|1.0000|10.0000|1", "1  |3.0000|-10.0000|",
                                 "0  0102|2.0000|-20.0000|0"}));

  const int marks = f.host.returnedDataMarks;
  // The amount goes from -20 to 20, so the sum rises by 40, from -10 to 30, before the row is
  // stored.
  f.Edit("0102", 3, "20"); // the sum moves at once
  EXPECT_EQ(f.grid->ColumnSums()[3], 30);
  EXPECT_EQ(f.host.returnedDataMarks, marks + 1); // the unit's return changed
  f.grid->PostRow();
  f.grid->SetCurrentCell(f.RowOf("0101"), 0);
  f.prompts.answer = true;
  // Deleting asks first, so the prompt has to answer yes for the row to go. The sums then fall
  // from 3 and 30 to 2 and 20.
  f.grid->KeyDown(sheet::model::TGridKey::Delete, true);
  EXPECT_EQ(f.grid->ColumnSums(), (std::vector<double>{0, 0, 2, 20}));
  EXPECT_EQ(f.PeerRows(), (Texts{"1  |2.0000|20.0000|", "0  0102|2.0000|20.0000|1"}));

  // A fresh grid reads the sums back from the totals record.
  sheet::model::TRpDBGrid again(f.report, f.host);
  again.Bind(&f.table);
  EXPECT_EQ(again.ColumnSums(), (std::vector<double>{0, 0, 2, 20}));
}

TEST(VarGrid, OnlyColumnsWithATotalCellThatIsNotADashAreSummed) {
  // AutoSum is set on column C in all three cases, so the total cell alone decides. Blanks around
  // the dash make no difference, and without a total row there is no cell to sum into.
  struct Case {
    bool totalRow;
    std::string totalC;
    bool cSummed;
  } cases[] = {{true, "", true}, {true, " - ", false}, {false, "", false}};
  for (const Case &c : cases) {
    VarGridFixture f(false, c.totalC, c.totalRow);
    EXPECT_EQ(f.grid->IsSumColumn(2), c.cSummed) << c.totalRow << c.totalC;
    EXPECT_FALSE(f.grid->IsSumColumn(1));
    f.AddRow("0101", "甲", "5", "1");
    EXPECT_EQ(f.grid->ColumnSums()[2], c.cSummed ? 5 : 0);
  }
}

TEST(VarGrid, SavingChecksTheGroupKeyAndLogsEachChangedCellOfAStoredRow) {
  VarGridFixture f;
  f.AddRow("0101", "甲", "1", "10");
  f.AddRow("0102", "乙", "2", "20");
  const int row = f.RowOf("0102");
  f.grid->SetCellText(row, 0, "0101");
  // A refused save leaves the row modified, so the following attempts go on with the same unsaved
  // row.
  EXPECT_THROW(f.grid->PostRow(), rtl::Exception);
  EXPECT_EQ(f.prompts.messages.back(), sheet::model::GroupKeyExistsText);
  EXPECT_TRUE(f.grid->RowModified());
  f.grid->SetCellText(row, 0, "");
  EXPECT_THROW(f.grid->PostRow(), rtl::Exception);
  EXPECT_EQ(f.prompts.messages.back(), sheet::model::EmptyGroupKeyText);
  // The code is back at its stored value, so it does not count as a change, and only the name B3
  // is logged.
  f.grid->SetCellText(row, 0, "0102");
  f.grid->SetCellText(row, 1, "丙");
  f.grid->PostRow();
  // Saving new rows logs nothing: both AddRow calls left the list empty.
  ASSERT_EQ(f.host.changes.size(), 1u);
  EXPECT_EQ(f.host.changes[0].CellName, "B3");
  EXPECT_EQ(f.host.changes[0].OldValue, "乙");
  EXPECT_EQ(f.host.changes[0].Value, "丙");
  EXPECT_EQ(f.host.changes[0].Code, "0102");
}

TEST(VarGrid, CancellingAStoredRowRestoresTheRowAndTheTotals) {
  VarGridFixture f;
  f.AddRow("0101", "甲", "1", "10");
  // Taken from the grid, so the later comparison does not depend on how it writes a stored 10.
  const std::string stored = f.grid->GetCellText(0, 3);
  f.grid->SetCellText(0, 3, "99");
  EXPECT_EQ(f.grid->ColumnSums()[3], 99);
  // Typing has already moved the sum by 89, so cancelling must take that back as well as the
  // cell's text.
  f.grid->CancelRowChanges(0);
  EXPECT_EQ(f.grid->GetCellText(0, 3), stored);
  EXPECT_EQ(f.grid->ColumnSums()[3], 10);
  EXPECT_EQ(f.TotalText(3), "10.00");
  EXPECT_FALSE(f.grid->RowModified());
}

TEST(VarGrid, GroupSubtotalsFollowKeyChangesAndRebuildingTwiceChangesNothing) {
  VarGridFixture f(true);
  f.AddRow("0101", "甲", "1", "10");
  f.AddRow("0102", "乙", "2", "20");
  // A subtotal is a record with ISHJ "0" and OPTION "1". The first save wrote row 0101, its
  // subtotal 01 and the totals record in this order; the second only raised the last two and added
  // its own row.
  EXPECT_EQ(f.PeerRows(), (Texts{"0  0101|1.0000|10.0000|1", "0 1 01|3.0000|30.0000|1",
                                 "1  |3.0000|30.0000|", "0  0102|2.0000|20.0000|1"}));
  // 0101 becomes 0201: its values leave 01 and go to a new 02.
  f.Edit("0101", 0, "0201");
  // Subtotal 01 falls from 3 and 30 to 2 and 20, the new 02 starts at 1 and 10, and the grand
  // totals stay at 3 and 30.
  f.grid->PostRow();
  EXPECT_EQ(f.PeerRows(),
            (Texts{"0  0201|1.0000|10.0000|1", "0 1 01|2.0000|20.0000|1", "1  |3.0000|30.0000|",
                   "0  0102|2.0000|20.0000|1", "0 1 02|1.0000|10.0000|1"}));
  // 0102 becomes 0202: the subtotal 01 has no rows left and goes.
  f.Edit("0102", 0, "0202");
  f.grid->PostRow();
  const Texts moved{"0  0201|1.0000|10.0000|1", "1  |3.0000|30.0000|", "0  0202|2.0000|20.0000|1",
                    "0 1 02|3.0000|30.0000|1"};
  EXPECT_EQ(f.PeerRows(), moved);
  // A rebuild has to replace the subtotals it finds; adding to them would make 02 show 6 and 60.
  // The second call shows that a rebuilt table is stable too.
  f.grid->RebuildSubtotals();
  f.grid->RebuildSubtotals();
  EXPECT_EQ(f.PeerRows(), moved);
  // Subtotal rows are shown but can be neither selected nor deleted.
  f.grid->Refresh();
  int subtotal = -1;
  for (int r = 0; r < f.grid->Dataview().Count(); ++r)
    if (f.grid->IsSubtotalRow(r))
      subtotal = r;
  ASSERT_GE(subtotal, 0);
  EXPECT_FALSE(f.grid->CanEdit(subtotal, 2));
  f.grid->SetCurrentCell(subtotal, 0);
  // The prompt would answer yes, so the false result is the grid's own refusal.
  EXPECT_FALSE(f.grid->ConfirmDeleteCurrentRow());
  EXPECT_EQ(f.prompts.messages.back(), sheet::model::SubtotalNotDeletableText);
}

TEST(VarGrid, DeletingMarkedRowsLowersTheTotalsWithAndWithoutSubtotals) {
  for (bool subtotals : {false, true}) {
    VarGridFixture f(subtotals);
    f.AddRow("0101", "甲", "1", "10");
    f.AddRow("0102", "乙", "2", "20");
    f.AddRow("0201", "丙", "4", "40");
    f.grid->Refresh();
    f.grid->ClickCell(f.RowOf("0101"), 0, false);
    f.grid->ClickCell(f.RowOf("0201"), 0, true); // selects the row left too
    // The rows 0101 and 0201 go: 7 - 1 - 4 = 2 and 70 - 10 - 40 = 20. With subtotals on, 02 loses
    // its only row and disappears, while 01 keeps the values of 0102.
    f.grid->DeleteSelectedRows();
    EXPECT_EQ(f.grid->ColumnSums(), (std::vector<double>{0, 0, 2, 20})) << subtotals;
    const Texts left = subtotals ? Texts{"0 1 01|2.0000|20.0000|1", "1  |2.0000|20.0000|",
                                         "0  0102|2.0000|20.0000|1"}
                                 : Texts{"1  |2.0000|20.0000|", "0  0102|2.0000|20.0000|1"};
    EXPECT_EQ(f.PeerRows(), left) << subtotals;
    // Subtotals are deleted along with the rows, but the totals record stays in the file and holds
    // zeros.
    f.grid->DeleteAllRows(); // the unit's rows go, the totals are zero
    EXPECT_EQ(f.grid->ColumnSums(), (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(f.PeerRows(), (Texts{"1  |0.0000|0.0000|"})) << subtotals;
  }
}

TEST(VarGrid, CopiedRowsPasteIntoAnotherUnitWithTheirTotalsAndSubtotalsButNotIntoTheirOwn) {
  VarGridFixture f(true);
  f.AddRow("0101", "甲", "1", "10");
  f.AddRow("0102", "", "2", "20");
  f.grid->Refresh();
  f.grid->SelectAllRows(); // the subtotal 01 is no row of its own
  EXPECT_EQ(f.grid->SelectedRecords().size(), 2u);
  const std::string copied = f.grid->CopyRowsText();
  // Each column's value and a tab, the subtotal mark, CR LF; an empty
  // value is one blank.
  EXPECT_EQ(copied, "0101\t甲\t1\t10\t0\r\n0102\t \t2\t20\t0\r\n");
  EXPECT_EQ(f.grid->CopiedKeys, (Texts{"0101", "0102"}));
  const Texts before = f.PeerRows();
  // The unit already has both keys, so the whole text is refused and the file must stay as it was.
  EXPECT_THROW(f.grid->PasteRows(copied), rtl::Exception);
  EXPECT_EQ(f.PeerRows(), before);

  // Another unit: the rows come with the unit's key, the totals and the
  // subtotal; a copied subtotal line ("1" after its values) is left out.
  f.host.unit = "U2";
  // The grid asks the host for its key again here; until then it would go on working with U1's
  // rows.
  f.grid->Rebind();
  f.grid->PasteRows(copied + "01\t\t3\t30\t1\r\n");
  // Two data rows and the subtotal 01 that the grid worked out itself. Had the copied subtotal
  // line been counted as data, the sums would be 6 and 60 instead of 3 and 30.
  EXPECT_EQ(f.grid->Dataview().Count(), 3);
  EXPECT_EQ(f.grid->ColumnSums(), (std::vector<double>{0, 0, 3, 30}));
  EXPECT_EQ(f.TotalText(3), "30.00");
  int u2 = 0;
  for (const std::vector<std::string> &r : sheettest::VarGridPeerRecords(f.dir.file("mx.dbf")))
    if (r.size() >= 10 && r[1] == "U2")
      ++u2;
  EXPECT_EQ(u2, 4); // two rows, the subtotal 01 and the totals record
  // The copied keys are taken in U2 now.
  EXPECT_THROW(f.grid->CheckCopiedKeys(f.grid->CopiedKeys), rtl::Exception);
}

TEST(VarGrid, PastedLinesAreRefusedOrDroppedAsTheirValuesAndKeysAsk) {
  // Each case starts with the stored row 0101, so rows is 1 when nothing was pasted. A refusal
  // covers the whole text: in the last two cases the first line is good and is still not kept.
  struct Case {
    std::string text;
    std::string refusal; // empty: pasted
    int rows;            // the unit's data rows afterwards
  } cases[] = {
      {"0201\t乙\t2\t20\r\n", "", 2},
      // A value the column refuses leaves its field empty; a line without
      // any value goes.
      {"0201\t乙\tabc\t20\r\n\t\t\t\r\n\r\n", "", 2},
      {"0101\t乙\t2\t20\r\n", sheet::model::GroupKeyExistsText, 1},
      {"0201\t乙\t2\t20\r\n0201\t丙\t3\t30\r\n", sheet::model::GroupKeyExistsText, 1},
      {"0201\t乙\t2\t20\r\n\t丙\t3\t30\r\n", sheet::model::EmptyGroupKeyText, 1},
  };
  for (const Case &c : cases) {
    VarGridFixture f;
    f.AddRow("0101", "甲", "1", "10");
    // When a text that should be refused is pasted, nothing is thrown and the comparison inside
    // the try fails, as refusal is not empty.
    try {
      f.grid->PasteRows(c.text);
      EXPECT_EQ(c.refusal, "") << c.text;
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(e.Message, c.refusal) << c.text;
    }
    EXPECT_EQ(f.grid->Dataview().Count(), c.rows) << c.text;
  }
  // One value without a line end goes into the current cell as typed.
  VarGridFixture f;
  f.AddRow("0101", "甲", "1", "10");
  f.grid->SetCurrentCell(0, 3);
  // The column has two decimals, so the cell gets 12.35, and the sum follows the rounded value,
  // not the typed one.
  f.grid->PasteRows("12.345");
  EXPECT_EQ(f.grid->GetCellText(0, 3), "12.35");
  EXPECT_EQ(f.grid->ColumnSums()[3], 12.35);
  // The audit-detail table takes no pasted rows.
  f.task.AuditDetail = "MX";
  // The key 0201 is free and the line is complete, so only the table's role as audit detail can
  // cause the refusal.
  try {
    f.grid->PasteRows("0201\t乙\t2\t20\r\n");
    ADD_FAILURE() << "pasted";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, sheet::model::AuditDetailPasteText);
  }
  EXPECT_EQ(f.grid->Dataview().Count(), 1);
}

TEST(VarGrid, ARowWithAnExcludedKeyChangesNeitherTotalsNorSubtotals) {
  VarGridFixture f(true);
  f.report.Specialcodelist.Add("0109");
  f.AddRow("0101", "甲", "1", "10");
  f.AddRow("0109", "外", "7", "70");
  EXPECT_EQ(f.grid->ColumnSums(), (std::vector<double>{0, 0, 1, 10}));
  // With 0109 counted, the amount would come to 10 + 80 = 90. It must be left out while typing, on
  // saving and when the rows are recalculated.
  f.Edit("0109", 3, "80");
  EXPECT_EQ(f.grid->ColumnSums()[3], 10);
  f.grid->PostRow();
  f.grid->RecalcRows(false, true);
  EXPECT_EQ(f.grid->ColumnSums()[3], 10);
  EXPECT_EQ(f.PeerRows(), (Texts{"0  0101|1.0000|10.0000|1", "0 1 01|1.0000|10.0000|1",
                                 "1  |1.0000|10.0000|", "0  0109|7.0000|80.0000|1"}));
}

TEST(VarGrid, TheGridShowsOnlyTheUnitsRowsAndASummaryUnitsRowsAreReadOnly) {
  VarGridFixture f;
  f.AddRow("0101", "甲", "1", "10");
  f.host.btype = "9"; // the same unit code as a summary record
  // The type is part of the key, so the row stored under "0" drops out although the unit code is
  // the same. It stays in the table and is back after the next Rebind.
  f.grid->Rebind();
  EXPECT_EQ(f.grid->Dataview().Count(), 0);
  EXPECT_TRUE(f.grid->IsReadOnly());
  EXPECT_FALSE(f.grid->CanInsert());
  f.host.btype = "0";
  f.grid->Rebind();
  EXPECT_EQ(f.grid->Dataview().Count(), 1);
  EXPECT_FALSE(f.grid->IsReadOnly());
}

TEST(VarGrid, ASummaryUnitListsItsLowerUnitsRowsWithTheirSums) {
  VarGridFixture f;
  f.AddRow("0101", "甲", "1", "10"); // the unit's own row is not listed
  f.report.D2GatherType = 1;
  f.host.btype = "9";
  // A local declared after f is destroyed before f's members, while the grid would still be bound
  // to it; that is why the test ends by resetting the grid.
  TRpDataset lower{f.engine};
  CreateReportTable(f.report, {4, 1}, lower, f.dir.file("hz_mx.dbf"));
  const char *rows[][3] = {{"0201", "3", "30"}, {"0301", "4", "45.5"}};
  for (const auto &row : rows) {
    lower.BeginAppend();
    // The listed rows carry the summary unit's own key, U1 with type "9", and ISHJ "0" as data
    // rows.
    lower.SetFieldText(BbqField, "202401--");
    lower.SetFieldText(UnitIdField, "U1");
    lower.SetFieldText(BtypeField, "9");
    lower.SetFieldText(TotalRowField, "0");
    lower.SetFieldText("A3", row[0]);
    lower.SetFieldText("C3", row[1]);
    lower.SetFieldText("D3", row[2]);
    lower.Post();
  }
  lower.Flush();
  f.host.lowerRows = &lower;
  f.grid->ListLowerUnitRows();
  ASSERT_EQ(f.grid->GetDataset(), &lower);
  ASSERT_EQ(f.grid->Dataview().Count(), 2);
  EXPECT_EQ(f.grid->GetCellText(1, 0), "0301");
  // The listing's table has no totals record, so the sum comes from its rows: 30 + 45.5 = 75.50.
  // The unit's own 10 would have made it 85.50.
  EXPECT_EQ(f.TotalText(3), "75.50");
  EXPECT_TRUE(f.grid->IsReadOnly());
  f.grid.reset(); // the grid lets go of the listing's table first
}

TEST(VarGrid, RowChecksWriteEachRowsStateAndRowsAreColoured) {
  VarGridFixture f;
  f.AddRow("0101", "甲", "1", "10");
  f.AddRow("0102", "乙", "1", "20");
  // Change a stored amount behind the grid, then check every row.
  ASSERT_TRUE(f.table.GotoRecNo(1));
  // Record 1 is row 0101. Writing through the table passes by the grid, so the stored check state
  // is still "1" until AuditRows runs.
  f.table.RecordLock();
  f.table.SetFieldText("D3", "-5");
  f.table.Post();
  f.table.Unlock();
  // Only 0101 has a negative amount now, so the key NEG comes back once.
  EXPECT_EQ(f.grid->AuditRows(true), "NEG");
  EXPECT_EQ(f.grid->RowAuditState(f.RowOf("0101")), "0");
  EXPECT_EQ(f.grid->RowAuditState(f.RowOf("0102")), "1");

  // A mark in OPTION wins over the cell's own background, and so does banding, which starts with
  // silver at row 0 and goes on with white at row 1. The cell's own colour shows when there is
  // neither.
  struct Case {
    std::string option;
    bool banded;
    int row;
    std::int32_t colour;
  } cases[] = {{"A", false, 0, sheet::model::VarSilverColor},
               {"1", false, 0, sheet::model::VarTooltipColor},
               {"", false, 0, 0x123456},
               {"", true, 0, sheet::model::VarSilverColor},
               {"", true, 1, sheet::model::VarWhiteColor}};
  f.report.CellAt(2, 1)->MainCell()->BkColor = 0x123456;
  for (const Case &c : cases) {
    f.report.ColorRow = c.banded;
    f.grid->Refresh();
    // Set after Refresh, which reads the records again and would overwrite it. Only the grid's
    // loaded record is changed, not the table.
    f.grid->Dataview().Record(0).Texts[3] = c.option; // OPTION
    EXPECT_EQ(f.grid->CellBackColor(c.row, 1), c.colour) << c.option << c.banded << c.row;
  }
}

TEST(VarGrid, ANewRowTakesTheDefaultsGoesAfterTheCurrentRowAndIsDroppedWhenUntouched) {
  VarGridFixture f;
  // AddRow types its own quantity over the default, so column C sums to 10 before the insert and
  // 11 with it.
  f.host.quantityDefault = "1";
  f.AddRow("0101", "甲", "5", "10");
  f.AddRow("0102", "乙", "5", "10");
  f.grid->SetCurrentCell(0, 1);
  ASSERT_TRUE(f.grid->InsertRow(false));
  // The new row takes index 1 behind the current row 0 and pushes 0102 down to index 2.
  EXPECT_EQ(f.grid->CurrentRow(), 1);
  EXPECT_EQ(f.grid->GetCellText(1, 2), "1");
  EXPECT_EQ(f.grid->GetCellText(2, 0), "0102");
  EXPECT_EQ(f.grid->ColumnSums()[2], 11); // the default counts at once
  // A row that holds nothing but defaults still counts as empty. Both the refused second insert
  // and the dropping on leave rest on this.
  EXPECT_TRUE(f.grid->IsRowEmpty(1));
  EXPECT_FALSE(f.grid->InsertRow(false)); // nothing after a row still empty
  f.grid->ClickCell(0, 0, false);         // leaving it drops it
  EXPECT_EQ(f.grid->Dataview().Count(), 2);
  EXPECT_EQ(f.grid->ColumnSums()[2], 10);
}

TEST(VarGrid, ControlClickOnAnotherRowSelectsTheRowLeftToo) {
  VarGridFixture f;
  f.AddRow("0101", "甲", "1", "1");
  f.AddRow("0102", "乙", "1", "1");
  f.AddRow("0103", "丙", "1", "1");
  f.grid->SetCurrentCell(0, 0);
  f.grid->ClickCell(2, 0, true);
  EXPECT_TRUE(f.grid->IsRowSelected(0));
  EXPECT_TRUE(f.grid->IsRowSelected(2));
  f.grid->ClickCell(2, 0, true); // the current row again: toggled
  EXPECT_FALSE(f.grid->IsRowSelected(2));
  // The published record follows the current row, even though the second click has just taken that
  // row out of the selection.
  EXPECT_EQ(f.grid->PublishedRecNo, f.grid->RecordNoOfRow(2));
  // A plain click clears the whole selection and makes row 1 current, so the published name is now
  // that row's.
  f.grid->ClickCell(1, 0, false);
  EXPECT_TRUE(f.grid->SelectedRecords().empty());
  TDataCell *name = f.report.CellAt(2, 1)->MainCell()->DataCell();
  EXPECT_EQ(f.grid->PublishedCellValue(*name), "乙");
}

TEST(VarGrid, AListQueryColoursItsSubtotalRowsByColourIndex) {
  // This list report's grid is read-only, so the row is written through the table and not typed
  // with AddRow.
  VarGridFixture f(false, "", true, rkList);
  // A list query keeps its rows under the template key.
  f.table.BeginAppend();
  f.table.SetFieldText(BbqField, TemplateBbq);
  f.table.SetFieldText(UnitIdField, TemplateUnitId);
  f.table.SetFieldText(BtypeField, TemplateBtype);
  f.table.SetFieldText(TotalRowField, "0");
  f.table.SetFieldText(OptionField, "1");
  f.table.Post();
  f.table.Flush();
  f.grid->Refresh();
  ASSERT_EQ(f.grid->Dataview().Count(), 1);
  EXPECT_TRUE(f.grid->IsReadOnly());
  const int colour = 6; // BBQ USERID BTYPE OPTION SHTAG ISHJ COLORINDEX
  // The index wraps at ten: 13 picks colour 3 and 9 stays 9. An empty index counts as 0.
  struct Case {
    std::string index;
    std::int32_t expected;
  } cases[] = {{"13", sheet::model::VarRowColors[3]},
               {"", sheet::model::VarRowColors[0]},
               {"9", sheet::model::VarRowColors[9]}};
  for (const Case &c : cases) {
    f.grid->Dataview().Record(0).Texts[colour] = c.index;
    EXPECT_EQ(f.grid->CellBackColor(0, 0), c.expected) << c.index;
  }
}

TEST(VarGrid, ThePaneShowsSubtotalRowsInTheirColourAndFailedRowsStruckRed) {
  // Qt needs the application object before the first widget is made, so this comes ahead of the
  // pane.
  testsupport::EnsureApplication("sheet_tests");
  VarGridFixture f(true);
  f.AddRow("0101", "甲", "1", "10");
  f.AddRow("0102", "乙", "2", "-20"); // fails its check
  // The pane has a grid of its own. It shows the rows saved through f.grid because both are bound
  // to the same table.
  TVarGridPane pane(f.report, f.host);
  pane.resize(260, 120);
  pane.Bind(&f.table);
  // Rows in index order: the subtotal of 01, then 0101 and 0102.
  ASSERT_TRUE(pane.Grid().IsSubtotalRow(0));
  ASSERT_EQ(pane.Grid().RowAuditState(2), "0");
  TRpDBGridView &view = pane.View();
  QImage image(view.size(), QImage::Format_RGB32);
  view.render(&image);
  const QRect subtotal = view.CellRect(0, 1), failed = view.CellRect(2, 1);
  // A point three pixels in from a cell's corner shows its background. At half height of the
  // failed row the strike line is hit, while the background above it stays white.
  testsupport::ExpectPixels(
      image, {{subtotal.left() + 3, subtotal.top() + 3, sheet::model::VarTooltipColor},
              {failed.left() + 3, failed.center().y(), sheet::model::VarRedColor},
              {failed.left() + 3, failed.top() + 3, 0xFFFFFF}});
  EXPECT_TRUE(testsupport::SavePicture(pane, "var_grid_subtotals"));
}

// The pane over the fixture's table, shown.
std::unique_ptr<TVarGridPane> ShownPane(VarGridFixture &f, int width) {
  // The pane uses the fixture's report, host and table, so f must outlive it; the callers declare
  // f first.
  auto pane = std::make_unique<TVarGridPane>(f.report, f.host);
  pane->resize(width, 150);
  pane->show();
  pane->Bind(&f.table);
  return pane;
}

TEST(VarGrid, TheNavigatorShowsItsFiveButtonsUnderTheRowsOnlyWhenTheyFillTheGrid) {
  testsupport::EnsureApplication("sheet_tests");
  VarGridFixture f;
  f.AddRow("01", "甲", "1", "10");
  std::unique_ptr<TVarGridPane> pane = ShownPane(f, 260);
  controls::TNavigator &navigator = pane->Navigator();
  EXPECT_FALSE(navigator.isVisible()) << "one row does not fill the grid";
  // The division rounds down to whole rows. The loop adds rows 2 to visible + 1, so with the row
  // already there the grid has one more than the view can show.
  const int visible = pane->View().height() / pane->View().RowHeight();
  for (int i = 2; i <= visible + 1; ++i)
    f.AddRow("0" + std::to_string(i), "乙", "1", std::to_string(i));
  // The rows were saved through f.grid, so the pane has to bind again to load them and decide
  // about the navigator.
  pane->Bind(&f.table);
  ASSERT_TRUE(navigator.isVisible());
  // QRect::bottom() is the last pixel inside the view, so + 4 leaves a gap of three pixels. The
  // width of 100 gives each of the five buttons 20.
  EXPECT_EQ(navigator.geometry(), QRect(3, pane->View().geometry().bottom() + 4, 100, 18));
  for (int b = controls::nbFirst; b <= controls::nbPost; ++b) {
    // The buttons from first to last move through the rows, and delete is the fifth. The others
    // are created too but stay hidden, so Button() gives a pointer for each index.
    const bool shown = b <= controls::nbLast || b == controls::nbDelete;
    ASSERT_NE(navigator.Button(b), nullptr) << b;
    EXPECT_EQ(navigator.Button(b)->isVisible(), shown) << b;
  }
  // Next moves the rows on by one record, First back to the start.
  const std::string first = pane->Grid().GetCellText(0, 0);
  navigator.Button(controls::nbNext)->Button()->click();
  EXPECT_NE(pane->Grid().GetCellText(0, 0), first);
  navigator.Button(controls::nbFirst)->Button()->click();
  EXPECT_EQ(pane->Grid().GetCellText(0, 0), first);
  EXPECT_TRUE(testsupport::SavePicture(*pane, "var_grid_navigator"));
}

TEST(VarGrid, AClickOnTheFirstRowShowsTheColumnsNoteInTheBalloon) {
  testsupport::EnsureApplication("sheet_tests");
  VarGridFixture f;
  f.AddRow("01", "甲", "1", "10");
  f.AddRow("02", "乙", "2", "20");
  f.report.CellAt(2, 1)->MainCell()->DataCell()->EditExtras().Note.SetText("填写 名称\r\n全称");
  EXPECT_EQ(f.grid->NoteHintText(0, 1), "");
  f.host.notes = true;
  // Line ends go, blanks stay; pieces of 4 bytes never split a character.
  f.host.noteWidth = 4;
  // The bytes are counted with two per Chinese character and one per blank. The first two
  // characters fill a piece of 4; the blank and the next one make 3, as another would make 5; then
  // come 4 and 2. Each piece, the last included, ends with CR LF.
  EXPECT_EQ(f.grid->NoteHintText(0, 1), "填写\r\n 名\r\n称全\r\n称\r\n");
  f.host.noteWidth = 0;
  EXPECT_EQ(f.grid->NoteHintText(0, 1), "填写 名称全称");
  // Hints belong to row 0 alone, and column 2 has no note to show even there.
  EXPECT_EQ(f.grid->NoteHintText(1, 1), "");
  EXPECT_EQ(f.grid->NoteHintText(0, 2), "");

  std::unique_ptr<TVarGridPane> shown = ShownPane(f, 260);
  TVarGridPane &pane = *shown;
  TRpDBGridView &view = pane.View();
  // Both clicks are checked on this one balloon: the first must show it, and the click on row 1,
  // which has no hint, must hide it again.
  controls::TCustomHintWindow &balloon = controls::GetBalloonHint();
  QTest::mouseClick(&view, Qt::LeftButton, {}, view.CellRect(0, 1).center());
  ASSERT_TRUE(balloon.Shown());
  EXPECT_TRUE(testsupport::SavePicture(balloon, "var_grid_note_balloon"));
  QTest::mouseClick(&view, Qt::LeftButton, {}, view.CellRect(1, 1).center());
  EXPECT_FALSE(balloon.Shown());
}

TEST(VarGrid, CheckBoxColumnsTakeClicksOnTheirButtonsAndWriteTheRowAtOnce) {
  testsupport::EnsureApplication("sheet_tests");
  gui::TScopedFixedMetrics metrics;
  VarGridFixture f;
  TCode group;
  rtl::TStringList codes;
  codes.SetText(
      testsupport::SegmentCodeFile({2}, {{"01", {"甲"}}, {"02", {"乙"}}, {"03", {"丙"}}}));
  group.LoadFromLines(codes, "G", false);
  // The task keeps only the address. The pane is declared after group and so is destroyed before
  // it.
  f.task.Groups["G"] = &group;
  TMainCell &column = *f.report.CellAt(2, 1)->MainCell();
  TDataCell &name = *column.DataCell();
  name.CodeName = "G";
  name.CellEdit = std::make_unique<TCellEditInfo>();
  name.CellEdit->InputMode = imCheckBoxes;
  f.report.Geometry().SetColWidthPixels(1, 200);
  f.AddRow("01", "", "1", "10");
  f.AddRow("02", "01", "2", "20");
  std::unique_ptr<TVarGridPane> shown = ShownPane(f, 480);
  TVarGridPane &pane = *shown;
  TRpDBGridView &view = pane.View();
  // Lays the buttons out again in the area the view leaves for them, so the points are worked out
  // and not fixed numbers. The area is two pixels in on each side: QRect's right and bottom lie
  // inside the cell, so taking off 1 there equals two pixels from the outer edge. If the view's
  // margin changes, this must follow.
  auto buttonPoint = [&](int row, int button) {
    sheet::model::TCheckGroup laid;
    EXPECT_TRUE(laid.BindCell(name));
    const QRect cell = view.CellRect(row, 1);
    const TRect area{cell.left() + 2, cell.top() + 2, cell.right() - 1, cell.bottom() - 1};
    sheet::model::LayoutCheckGroupIn(laid, column, area);
    const sheet::model::TGroupButton &b = laid.Buttons()[static_cast<std::size_t>(button)];
    return QPoint(area.Left + b.Left + 2, area.Top + b.Top + 2);
  };
  // Reads the name field B3 from the file, so a match proves that the row was written. An unknown
  // code gives a text that matches no expected value.
  auto storedName = [&](const std::string &code) {
    f.table.Flush();
    for (const std::vector<std::string> &r : sheettest::VarGridPeerRecords(f.dir.file("mx.dbf")))
      if (r.size() >= 10 && r[6] == code)
        return r[7];
    return std::string("no row ") + code;
  };
  // A click ticks the button and the row is written without leaving it.
  QTest::mouseClick(&view, Qt::LeftButton, {}, buttonPoint(1, 2));
  // Button 2 stands for the third code, 03. The row already held 01, and the ticked codes are
  // joined by a comma.
  EXPECT_EQ(pane.Grid().GetCellText(1, 1), "01,03");
  EXPECT_FALSE(pane.Grid().RowModified());
  EXPECT_FALSE(pane.Grid().Editing());
  EXPECT_EQ(storedName("02"), "01,03");
  EXPECT_EQ(pane.Grid().CurrentRow(), 1);
  EXPECT_TRUE(testsupport::SavePicture(pane, "var_grid_check_boxes"));
  // Another row's button: that row takes it.
  QTest::mouseClick(&view, Qt::LeftButton, {}, buttonPoint(0, 1));
  // Row 0 had no ticks, so button 1 leaves just 02 there, and row 1 keeps what it was given
  // before.
  EXPECT_EQ(storedName("01"), "02");
  EXPECT_EQ(storedName("02"), "01,03");
  // Keys never open the editor over the buttons.
  QTest::keyClick(&view, Qt::Key_F2);
  QTest::keyClick(&view, 'x');
  EXPECT_FALSE(pane.Grid().Editing());
  // Rows that may not change take no ticks.
  f.host.readOnly = true;
  // Button 0 is ticked in this row, so a click that worked would leave "03".
  QTest::mouseClick(&view, Qt::LeftButton, {}, buttonPoint(1, 0));
  EXPECT_EQ(pane.Grid().GetCellText(1, 1), "01,03");
  EXPECT_EQ(storedName("02"), "01,03");
}

TEST(VarGrid, OnlyColumnsThatPickTheirValueAndMayBeEditedShowADropDownButton) {
  struct Case {
    const char *what;
    // A plain function pointer, so the lambdas cannot capture anything and get the host and the
    // cell as arguments.
    void (*shape)(VarGridFakeHost &, TDataCell &);
    bool shows;
  } cases[] = {
      {"text", [](VarGridFakeHost &, TDataCell &) {}, false},
      {"value list",
       [](VarGridFakeHost &, TDataCell &c) {
         c.EnumInput = true;
         c.EditExtras().Enums.Add("甲");
       },
       true},
      {"date", [](VarGridFakeHost &, TDataCell &c) { c.DataType = dtDate; }, true},
      {"logical", [](VarGridFakeHost &, TDataCell &c) { c.DataType = dtLogical; }, true},
      {"code list",
       [](VarGridFakeHost &h, TDataCell &c) {
         // Static, because the host keeps the pointer after the lambda has returned.
         static testsupport::TCodeCellTask codes({});
         h.codes = &codes;
         c.CodeBound = true;
         c.CodeName = "G";
       },
       true},
      // Without the task's code groups there is no list to open.
      {"code list, no groups",
       [](VarGridFakeHost &, TDataCell &c) {
         c.CodeBound = true;
         c.CodeName = "G";
       },
       false},
      {"code check boxes",
       [](VarGridFakeHost &, TDataCell &c) {
         c.CodeBound = true;
         c.CodeName = "G";
         c.CellEdit = std::make_unique<TCellEditInfo>();
         c.CellEdit->InputMode = imCheckBoxes;
       },
       false},
      {"read-only rows",
       [](VarGridFakeHost &h, TDataCell &c) {
         // A date column has a button when it may be edited, so the expected false comes from the
         // state of the rows alone; the locked case works the same way.
         c.DataType = dtDate;
         h.readOnly = true;
       },
       false},
      {"locked by a condition",
       [](VarGridFakeHost &h, TDataCell &c) {
         c.DataType = dtDate;
         h.locked = true;
       },
       false},
  };
  for (const Case &c : cases) {
    VarGridFixture f;
    // The column is shaped after the grid was bound, so ShowsDropDown has to go by the cell as it
    // is at the call. The grid has no records here; row 0 is the one offered for typing.
    c.shape(f.host, *f.report.CellAt(2, 1)->MainCell()->DataCell());
    EXPECT_EQ(f.grid->ShowsDropDown(0, 1), c.shows) << c.what;
  }
}

TEST(VarGrid, ASecondClickOnTheDropDownButtonOpensTheColumnsList) {
  testsupport::EnsureApplication("sheet_tests");
  gui::TScopedFixedMetrics metrics;
  VarGridFixture f;
  TDataCell &name = *f.report.CellAt(2, 1)->MainCell()->DataCell();
  name.EnumInput = true;
  name.EditExtras().Enums.Add("甲");
  name.EditExtras().Enums.Add("乙");
  f.report.Geometry().SetColWidthPixels(1, 160);
  f.AddRow("01", "甲", "1", "10");
  std::unique_ptr<TVarGridPane> shown = ShownPane(f, 420);
  TVarGridPane &pane = *shown;
  TRpDBGridView &view = pane.View();
  const QRect cell = view.CellRect(0, 1);
  // This click, away from the arrow, only makes the cell current; the later click on the arrow is
  // the one that opens the list.
  QTest::mouseClick(&view, Qt::LeftButton, {}, cell.topLeft() + QPoint(5, 5));
  ASSERT_EQ(pane.Grid().CurrentColumn(), 1);
  ASSERT_TRUE(pane.Grid().ShowsDropDown(0, 1));
  // The arrow sits at the cell's right edge; a quantity shows none.
  const QRect box = view.DropDownRect(0, 1);
  EXPECT_EQ(box.right(), cell.right());
  EXPECT_FALSE(pane.Grid().ShowsDropDown(0, 2));
  QImage image(view.size(), QImage::Format_RGB32);
  view.render(&image);
  // Counts black pixels within the button, so the test needs an arrow to be drawn but does not
  // depend on its exact shape.
  int black = 0;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x)
      black += testsupport::PixelValue(image, x, y) == 0x000000u;
  EXPECT_GT(black, 3);
  EXPECT_TRUE(testsupport::SavePicture(pane, "var_grid_drop_down"));
  QTest::mouseClick(&view, Qt::LeftButton, {}, box.center());
  ASSERT_TRUE(pane.Grid().Editing());
  ASSERT_NE(view.PickEditor(), nullptr);
  controls::TMyCombobox *combo = view.PickEditor()->ComboBox();
  ASSERT_NE(combo, nullptr);
  EXPECT_TRUE(combo->IsDroppedDown());
  // The combo box takes the place of the plain text editor, so the two must not show together.
  EXPECT_FALSE(view.Editor()->isVisible());
  combo->ShowDropDown(false);
  combo->SetItemIndex(1);
  // Enter goes to the view, not to the combo box. It must end the editing, store the picked text
  // and hide the combo box.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(&view, &enter);
  EXPECT_FALSE(pane.Grid().Editing());
  EXPECT_EQ(pane.Grid().GetCellText(0, 1), "乙");
  EXPECT_FALSE(combo->isVisible());

  // A date column's button opens the calendar over the picker.
  name.EnumInput = false;
  name.DataType = dtDate;
  // Dates are passed as eight digits with the year first: "20240105" opens the calendar on 5
  // January 2024, and picking 9 March gives "20240309".
  pane.Grid().SetCellText(0, 1, "20240105");
  QTest::mouseClick(&view, Qt::LeftButton, {}, cell.topLeft() + QPoint(5, 5));
  QTest::mouseClick(&view, Qt::LeftButton, {}, view.DropDownRect(0, 1).center());
  ASSERT_TRUE(pane.Grid().Editing());
  QCalendarWidget *calendar = view.Calendar();
  ASSERT_NE(calendar, nullptr);
  ASSERT_TRUE(calendar->isVisible());
  EXPECT_EQ(calendar->selectedDate(), QDate(2024, 1, 5));
  // Sends the signal that a click on a day would send. It closes the calendar, and the Enter that
  // follows ends the editing and stores the date.
  emit calendar->clicked(QDate(2024, 3, 9));
  EXPECT_FALSE(calendar->isVisible());
  QApplication::sendEvent(&view, &enter);
  EXPECT_EQ(pane.Grid().GetCellText(0, 1), "20240309");
}

TEST(VarGrid, RecordFiltersShowSomeRowsAndMakeTheGridReadOnly) {
  struct Row {
    std::string code, option;
  };
  // Mode 2 drops "123" because IsCodeValid rejects its length. Mode 1 with level 2 drops "0101",
  // which is on level 2 itself. Rows marked "A" come back once withSubtotals is set, yet the grid
  // still counts as filtered.
  struct Case {
    std::uint8_t codeMode;
    int codeLevel;
    std::uint8_t gather;
    std::string btype;
    bool withSubtotals;
    std::vector<Row> rows;
    Texts shown;
  } cases[] = {
      {0, 0, 0, "0", false, {{"0101", ""}, {"123", ""}}, {"0101", "123"}},
      {2, 0, 0, "0", false, {{"0101", ""}, {"123", ""}}, {"0101"}},   // codes of the group
      {1, 2, 0, "0", false, {{"01", "1"}, {"0101", ""}}, {"01"}},     // above level 2
      {0, 0, 1, "9", false, {{"0101", ""}, {"0102", "A"}}, {"0101"}}, // marked rows hidden
      {0, 0, 1, "9", true, {{"0101", ""}, {"0102", "A"}}, {"0101", "0102"}},
  };
  for (const Case &c : cases) {
    VarGridFixture f(true);
    f.host.levels = 2;
    f.host.btype = c.btype;
    f.report.CodeDispMode = c.codeMode;
    f.report.CodeDispLevel = c.codeLevel;
    f.report.D2GatherType = c.gather;
    f.report.hzneedxiaoji = c.withSubtotals;
    for (const Row &row : c.rows) {
      // Written straight into the table, so no subtotal or totals records arise, though the
      // fixture has subtotals on, and the list shown depends on the filters alone.
      f.table.BeginAppend();
      f.table.SetFieldText(BbqField, "202401--");
      f.table.SetFieldText(UnitIdField, "U1");
      f.table.SetFieldText(BtypeField, c.btype);
      f.table.SetFieldText(TotalRowField, "0");
      f.table.SetFieldText(OptionField, row.option);
      f.table.SetFieldText("A3", row.code);
      f.table.Post();
    }
    f.table.Flush();
    f.grid->Rebind();
    Texts shown;
    for (int r = 0; r < f.grid->Dataview().Count(); ++r)
      shown.push_back(f.grid->GetCellText(r, 0));
    EXPECT_EQ(shown, c.shown) << int(c.codeMode) << int(c.gather) << c.withSubtotals;
    EXPECT_EQ(f.grid->IsFiltered(), c.codeMode != 0 || c.gather != 0);
    // Reads as an implication: a filtered grid must be read-only, while one without a filter may
    // be either.
    EXPECT_TRUE(f.grid->IsReadOnly() || !f.grid->IsFiltered());
  }
}

TEST(VarGrid, AListQueryShowsTheRowsItsRowConditionHoldsForAndEverySubtotal) {
  VarGridFixture f(false, "", true, rkList);
  // Row 01 is marked as a subtotal and its amount of -9 fails the condition, so it stays only
  // because subtotals are exempt. Of the others, only 0102 with -3 has to go.
  struct Row {
    std::string code, option, amount;
  } rows[] = {{"01", "1", "-9"}, {"0101", "", "5"}, {"0102", "", "-3"}, {"0103", "", "7"}};
  for (const Row &row : rows) {
    f.table.BeginAppend();
    f.table.SetFieldText(BbqField, TemplateBbq);
    f.table.SetFieldText(UnitIdField, TemplateUnitId);
    f.table.SetFieldText(BtypeField, TemplateBtype);
    f.table.SetFieldText(TotalRowField, "0");
    f.table.SetFieldText(OptionField, row.option);
    f.table.SetFieldText("A3", row.code);
    f.table.SetFieldText("D3", row.amount);
    f.table.Post();
  }
  f.table.Flush();
  // A condition that is not logical filters nothing.
  for (const std::string &condition : {std::string("Lpositive"), std::string("Npositive")}) {
    // The first letter of the compiled text gives its result type, and only "L" is taken as a
    // filter. With "Npositive" all four rows stay and the grid does not count as filtered.
    f.report.RowDisplayexp.hzexp = condition;
    f.grid->Rebind();
    Texts shown;
    for (int r = 0; r < f.grid->Dataview().Count(); ++r)
      shown.push_back(f.grid->GetCellText(r, 0));
    EXPECT_EQ(shown, condition.starts_with('L') ? Texts({"01", "0101", "0103"})
                                                : Texts({"01", "0101", "0102", "0103"}))
        << condition;
    EXPECT_EQ(f.grid->IsFiltered(), condition.starts_with('L'));
  }
}

TEST(VarGrid, ACellHiddenOnItsRowShowsItsReplacementTextAndIsNotEdited) {
  testsupport::EnsureApplication("sheet_tests");
  VarGridFixture f;
  f.AddRow("0101", "甲", "1", "10");
  f.AddRow("0102", "乙", "2", "-20");
  // Both formulas belong to the column but are evaluated on the table's current record, so the
  // grid must move the table to the row asked for. Thus one column gives "10.00" on one row and
  // "***" on another.
  taskmodel::TCellExpressions &exps = f.grid->ColumnCell(3)->EditExpressions();
  exps.NonVisibleHzExp = "Lnegative";
  exps.NonVisibleTextHzExp = "Cmasked";
  const int shown = f.RowOf("0101"), hidden = f.RowOf("0102");
  EXPECT_EQ(f.grid->GetDisplayText(shown, 3), "10.00");
  EXPECT_EQ(f.grid->GetDisplayText(hidden, 3), "***");
  EXPECT_TRUE(f.grid->CanEdit(shown, 3));
  EXPECT_FALSE(f.grid->CanEdit(hidden, 3));
  // Hiding works by cell: the quantity on the same row can still be edited.
  EXPECT_TRUE(f.grid->CanEdit(hidden, 2));
  TVarGridPane pane(f.report, f.host);
  pane.resize(260, 100);
  pane.Bind(&f.table);
  EXPECT_TRUE(testsupport::SavePicture(pane, "var_grid_replacement_text"));
}

TEST(VarGrid, ATemporaryIndicatorTableHoldsOneRowPerUnitCode) {
  VarGridFixture f(false, "", true, rkList);
  f.report.IsTempIndicator = true;
  auto zb = std::make_unique<TZb>();
  // The name ends in a blank, and UnitCodeCellOf must find the cell all the same.
  zb->Name = "userid() ";
  f.report.CellAt(2, 1)->MainCell()->DataCell()->LinkedObject = std::move(zb);
  ASSERT_EQ(sheet::model::UnitCodeCellOf(f.report), f.report.CellAt(2, 1)->MainCell()->DataCell());
  // Unlike the plain list reports in the other tests, this one may be edited, so AddRow works on
  // it.
  ASSERT_FALSE(f.grid->IsReadOnly());
  f.AddRow("01", "U9", "1", "1");
  const struct {
    std::string code, unit, message;
  } cases[] = {{"02", "", "单位代码表元B3不能为空！"}, {"02", "U9", "单位代码:U9已存在！"}};
  for (const auto &c : cases) {
    ASSERT_TRUE(f.grid->AppendAtEnd());
    const int row = f.grid->Dataview().Count() - 1;
    f.grid->SetCellText(row, 0, c.code);
    f.grid->SetCellText(row, 1, c.unit);
    EXPECT_THROW(f.grid->PostRow(), rtl::Exception) << c.unit;
    EXPECT_EQ(f.prompts.messages.back(), c.message);
    // The refused row is still pending, and cancelling it clears the way for the next case to
    // append its own.
    f.grid->CancelRowChanges(row);
  }
  // The stored row itself may be saved again with its own code.
  f.Edit("01", 2, "5");
  f.grid->PostRow();
  std::vector<std::string> units;
  // Totals records have ISHJ "1" and no unit code, so they are left out. One U9 must remain:
  // neither refused row was stored, and the repeated save made no second record.
  for (const std::vector<std::string> &record : sheettest::VarGridPeerRecords(f.dir.file("mx.dbf")))
    if (record.size() > 8 && record[5] == "0") // BBQ ... ISHJ COLORINDEX A3 B3
      units.push_back(record[8]);
  EXPECT_EQ(units, Texts{"U9"});
}

TEST(VarGrid, QueryInputEditsTheColumnsConditionAndWritesNoRow) {
  VarGridFixture f;
  f.task.QueryMode = true;
  f.grid->SetCurrentCell(0, 2);
  // In query mode the text goes to the condition of column C, not into a record. Row 0 can be
  // typed into although the grid is empty.
  f.grid->TypeText(">5");
  f.grid->KeyDown(sheet::model::TGridKey::Enter, false); // stores the condition, ends the input
  TDataCell *quantity = f.report.CellAt(2, 2)->MainCell()->DataCell();
  // The typed text and the condition made from it are both kept on the report's data cell, so they
  // outlast the editing.
  EXPECT_EQ(quantity->Extras().QueryText, ">5");
  EXPECT_FALSE(quantity->Extras().QueryCondition.empty());
  EXPECT_EQ(f.grid->GetDisplayText(0, 2), ">5");
  EXPECT_EQ(f.grid->Dataview().Count(), 0);
  EXPECT_FALSE(f.grid->RowModified());
  // False means the grid has not used the key up, so it travels on. The host has been told all the
  // same, which adds the true behind the false from Enter.
  EXPECT_FALSE(f.grid->KeyDown(sheet::model::TGridKey::Escape, false)); // on to the main window
  EXPECT_EQ(f.host.queryEnds, (std::vector<bool>{false, true}));
  // The file has no records at all, not even a totals record, which saving a first row would have
  // created.
  EXPECT_TRUE(f.PeerRows().empty());
}

} // namespace
} // namespace sheet
