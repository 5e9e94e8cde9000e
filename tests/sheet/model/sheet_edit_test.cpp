/*
 * Checks when the sheet model lets a cell be edited and what typing, keys and deletion then do to
 * the report. Tests set the host's state and the current cell, drive the model, and read back cell
 * values, the report's list of changed cells or the refusal message. Refusals come in two kinds:
 * rules on state and cell raise an exception with a text, while typing into labels or opening
 * computed cells simply has no effect. The last test carries a typed value through a report table
 * and back.
 */
#include "sheet/model/sheet/sheet_model.h"

#include <gtest/gtest.h>

#include "platform/rtl/exception.h"
#include "platform/xbase/code4.h"
#include "taskmodel/tables/report_table.h"
#include "tests/sheet/model/sheet_fixture.h"
#include "tests/support/temp_dir.h"

namespace sheet::model {
namespace {

using namespace sheettest;

// Turns the check into a comparable text, where empty means that editing is allowed. No cell is
// passed, so the answer concerns the current cell, which callers must set first.
std::string RefusalOf(TSheetModel &model) {
  try {
    model.CheckEditable(nullptr);
    return {};
  } catch (const rtl::Exception &e) {
    return e.Message;
  }
}

// The model is declared last because it takes the host and is given the report; it is therefore
// destroyed before both. At the default 4 x 4 size the data cells are B2:D4.
struct EditFixture {
  SheetReport r;
  SheetFakeHost host;
  TSheetModel model{host};
  EditFixture(int rows = 4, int cols = 4) : r(rows, cols) {
    model.SetReport(&r.report);
    model.Geometry().SetClientSize(400, 300);
  }
};

// Several cases set two conditions at once, so the expected text also shows which rule wins: a
// read-only login is still refused on the balanced set, although that set is exempt from the
// period check.
TEST(SheetEditRules, ProtectionAndRoleComeBeforeEveryExemption) {
  struct Case {
    const char *what;
    // A plain function pointer suffices because the lambdas capture nothing; they change only the
    // state and origin passed in.
    void (*set)(TSheetEditState &, TReportOrigin &);
    std::string message;
  } cases[] = {
      {"plain entry", [](TSheetEditState &, TReportOrigin &) {}, ""},
      {"protected", [](TSheetEditState &s, TReportOrigin &) { s.Protected = true; },
       ProtectedTaskText},
      {"read-only login on the balanced set",
       [](TSheetEditState &s, TReportOrigin &) {
         s.ReadonlyLogin = true;
         s.DataSetName = "main_ph";
       },
       ReadonlyUserText},
      {"read-only login in query input",
       [](TSheetEditState &s, TReportOrigin &) {
         s.ReadonlyLogin = true;
         s.QueryInput = true;
       },
       ReadonlyUserText},
      {"protected indicator table",
       [](TSheetEditState &s, TReportOrigin &o) {
         s.Protected = true;
         o.TemporaryIndicatorTable = true;
       },
       ProtectedTaskText},
      {"read-only comparison report",
       [](TSheetEditState &s, TReportOrigin &o) {
         s.ReadonlyState = true;
         o.SameUnitComparison = true;
       },
       ReadonlyStateText},
      {"balanced set skips the period check",
       [](TSheetEditState &s, TReportOrigin &) {
         // Without this name the cleared period would give NoPeriodText, as the "no period" case
         // below shows.
         s.DataSetName = "Main_PH";
         s.CurrentBbq.clear();
       },
       ""},
      {"same-unit set",
       [](TSheetEditState &s, TReportOrigin &) {
         s.SameUnitDataSet = true;
         s.DataSetName = "上年";
       },
       ReadonlyDataSetText},
      {"tax-office set",
       [](TSheetEditState &s, TReportOrigin &) {
         s.SameUnitDataSet = true;
         // Differs from the case above only in the set's name, so the flag alone does not refuse
         // editing.
         s.DataSetName = "国税";
       },
       ""},
      {"comparison report in a same-unit set",
       [](TSheetEditState &s, TReportOrigin &o) {
         s.SameUnitDataSet = true;
         s.DataSetName = "上年";
         // The comparison origin lifts the data set refusal here, though it did not lift the
         // read-only state above.
         o.SameUnitComparison = true;
       },
       ""},
      {"no period", [](TSheetEditState &s, TReportOrigin &) { s.CurrentBbq.clear(); },
       NoPeriodText},
      {"no unit", [](TSheetEditState &s, TReportOrigin &) { s.CurrentUnitId.clear(); }, NoUnitText},
      {"pivot report without unit",
       [](TSheetEditState &s, TReportOrigin &o) {
         s.CurrentUnitId.clear();
         o.PivotReport = true;
       },
       ""},
      {"summary record, plain data cell",
       [](TSheetEditState &s, TReportOrigin &) { s.CurrentUnitType = "9"; }, ""},
  };
  for (const Case &c : cases) {
    // A new fixture for each case keeps one case's state from leaking into the next.
    EditFixture f;
    c.set(f.host.State, f.host.Origin);
    f.model.SetCurrentCell(f.r["B2"]);
    EXPECT_EQ(RefusalOf(f.model), c.message) << c.what;
  }
}

TEST(SheetEditRules, SummaryRecordsAndAnalysisAreasRefuseTheirCells) {
  EditFixture f;
  f.host.State.CurrentUnitType = "9";
  f.r["C3"]->DataCell()->FormulaZz = "B2*2";
  f.r["D3"]->DataCell()->AutoSum = true;
  // Set together with the cell's own AutoSum, so D3 is refused with both the report and the cell
  // marked.
  f.r.report.IsAutoSum = true;
  struct Case {
    const char *cell;
    std::string message;
  } cases[] = {
      {"B2", ""}, {"C3", SummaryReportText}, {"D3", SummaryReportText}, {"A1", SummaryReportText}};
  for (const Case &c : cases) {
    f.model.SetCurrentCell(f.r[c.cell]);
    EXPECT_EQ(RefusalOf(f.model), c.message) << c.cell;
  }
  auto area = std::make_unique<taskmodel::TFXQ>(&f.r.report, nullptr);
  area->FxqRect = {2, 2, 3, 3}; // B2:C3, 1-based
  f.r.report.AnalysisAreas.push_back(std::move(area));
  // Leaves the summary type, so that a refusal can only come from the area. C3 still has its
  // formula, yet the area's text is the one reported; D4 lies outside B2:C3 and is allowed.
  f.host.State.CurrentUnitType = "0";
  f.model.SetCurrentCell(f.r["C3"]);
  EXPECT_EQ(RefusalOf(f.model), AnalysisAreaCellText);
  f.model.SetCurrentCell(f.r["D4"]);
  EXPECT_EQ(RefusalOf(f.model), "");
}

TEST(SheetEditing, TypingOpensTheEditorStoresRecalculatesAndRefusesBadValues) {
  EditFixture f;
  f.model.SetCurrentCell(f.r["B2"]);
  f.model.TypeText("12");
  ASSERT_TRUE(f.model.IsEditing());
  EXPECT_EQ(f.model.EditText(), "12");
  // An empty result means the value was stored. The cell has 2 decimals, so "12" is kept as
  // "12.00", and one change notice follows.
  EXPECT_EQ(f.model.EndEdit(false), "");
  EXPECT_FALSE(f.model.IsEditing());
  EXPECT_EQ(f.r["B2"]->DataCell()->Value(), "12.00");
  EXPECT_EQ(f.r.report.Changed, (std::vector<std::string>{"B2"}));

  // A value the cell refuses raises its message; the edit stays open
  // until Esc drops it, and the stored value stays.
  f.model.TypeText("x1");
  // Enter has to store before it moves on, so the refused value also keeps B2 current.
  EXPECT_THROW(f.model.KeyDown(TSheetKey::Enter), rtl::Exception);
  EXPECT_TRUE(f.model.IsEditing());
  EXPECT_EQ(f.model.CurrentCell(), f.r["B2"]);
  f.model.KeyDown(TSheetKey::Escape);
  EXPECT_FALSE(f.model.IsEditing());
  EXPECT_EQ(f.r["B2"]->DataCell()->Value(), "12.00");
  // Neither the refused value nor the dropped edit sent a notice; the single entry is from the
  // first store.
  EXPECT_EQ(f.r.report.Changed.size(), 1u);

  // F2 opens the stored value.
  f.model.KeyDown(TSheetKey::F2);
  EXPECT_EQ(f.model.EditText(), "12.00");
  f.model.EndEdit(true);
}

TEST(SheetEditing, RefusedEditsLeaveTheSheetUnchanged) {
  EditFixture f;
  f.model.SetCurrentCell(f.r["B2"]);
  f.host.State.ReadonlyLogin = true;
  EXPECT_THROW(f.model.TypeText("5"), rtl::Exception);
  EXPECT_THROW(f.model.KeyDown(TSheetKey::F2), rtl::Exception);
  EXPECT_FALSE(f.model.IsEditing());
  // Lifted first, so that the refusal below can come only from the locked cell.
  f.host.State.ReadonlyLogin = false;

  // The task's edit condition locks the cell even where the report allows it.
  f.host.LockedCells = {"B2"};
  try {
    // Caught by hand rather than with EXPECT_THROW because the message itself is compared.
    f.model.KeyDown(TSheetKey::F2);
    ADD_FAILURE() << "no refusal";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, CellLockedText);
  }
  // Labels and computed cells take no edit, silently.
  f.model.SetCurrentCell(f.r["A2"]);
  f.model.TypeText("5");
  EXPECT_FALSE(f.model.IsEditing());
  f.r["C2"]->DataCell()->FormulaZz = "B2+1";
  EXPECT_FALSE(f.model.BeginEdit(f.r["C2"]));
  EXPECT_TRUE(f.r["A2"]->Text == "r1c0");
}

TEST(SheetKeys, EnterWalksEditableCellsAndWraps) {
  // Data cells B2:D4; column A and row 1 are labels; C3 is computed.
  struct Case {
    // False walks along rows and true walks down columns. With true, B3 goes to B4, then to C2 at
    // the top of the next column, skips the computed C3 for C4, and after D4 returns to B2.
    bool moveDown;
    const char *from;
    std::vector<const char *> visits;
  } cases[] = {
      {false, "C2", {"D2", "B3", "D3", "B4", "C4", "D4", "B2"}},
      {true, "B3", {"B4", "C2", "C4", "D2", "D3", "D4", "B2"}},
  };
  for (const Case &c : cases) {
    EditFixture f;
    f.r["C3"]->DataCell()->FormulaZz = "B3";
    f.host.State.MoveDown = c.moveDown;
    f.model.SetCurrentCell(f.r[c.from]);
    for (const char *name : c.visits) {
      f.model.KeyDown(TSheetKey::Enter);
      EXPECT_EQ(f.model.CurrentCell(), f.r[name]) << c.from << " to " << name;
    }
  }
  EditFixture f;
  f.model.SetCurrentCell(f.r["B2"]);
  // Wrapping works backwards too: Left from the first data cell B2 lands on the last one, D4.
  f.model.KeyDown(TSheetKey::Left);
  EXPECT_EQ(f.model.CurrentCell(), f.r["D4"]);
  f.model.KeyDown(TSheetKey::Up);
  EXPECT_EQ(f.model.CurrentCell(), f.r["D3"]);
  // Query input: Enter finishes the query and stays.
  f.host.State.QueryInput = true;
  f.model.KeyDown(TSheetKey::Enter);
  EXPECT_EQ(f.model.CurrentCell(), f.r["D3"]);
  EXPECT_EQ(f.host.QueryFinished, 1);
}

TEST(SheetEditing, DeleteEmptiesOnlyEditableDataCellsOfTheSelection) {
  EditFixture f;
  for (const char *name : {"B2", "C2", "B3", "C3"})
    f.r[name]->DataCell()->SetValue("7");
  f.r["C3"]->DataCell()->FormulaZz = "B3";
  // The range is given as column, row, row count and column count, counted from 0, so it takes in
  // the label A2 and the computed C3 as well.
  f.model.SelectRange({0, 1, 2, 3}, false); // A2:C3
  f.model.KeyDown(TSheetKey::Delete);
  EXPECT_EQ(f.r["B2"]->DataCell()->Value(), "");
  EXPECT_EQ(f.r["C2"]->DataCell()->Value(), "");
  EXPECT_EQ(f.r["B3"]->DataCell()->Value(), "");
  EXPECT_EQ(f.r["C3"]->DataCell()->Value(), "7");
  EXPECT_EQ(f.r["A2"]->Text, "r1c0");
  // Only the cells really emptied are reported, row by row; the label and the computed cell are
  // passed over without an exception.
  EXPECT_EQ(f.r.report.Changed, (std::vector<std::string>{"B2", "C2", "B3"}));
  // A protected task, unlike a single uneditable cell in the selection, makes the whole call fail.
  f.host.State.Protected = true;
  EXPECT_THROW(f.model.ClearCells(), rtl::Exception);
}

TEST(SheetEditing, StoredValuesReachTheReportTable) {
  testsupport::TempDir dir;
  xbase::Code4 engine;
  EditFixture f;
  const taskmodel::TReportRecordKey unit{"202401--", "0001", "0", "", ""};
  {
    // The table works on the fixture's report, so it lives in an inner scope and is gone before
    // the report is.
    taskmodel::TReportTable table(f.r.report, engine, {});
    table.Open(dir.file("R1.Dbf"));
    table.LoadRecord(unit);
    f.model.SetCurrentCell(f.r["C3"]);
    f.model.TypeText("-3.5");
    f.model.EndEdit(false);
    table.SaveRecord(unit);
    // Emptied after saving, so that the final value can only have come from the stored record.
    f.r["C3"]->DataCell()->SetValue("");
    table.LoadRecord(unit);
  }
  // Compared as a number, so the decimals written do not matter; if the cell stayed empty, stod
  // would throw and the test would fail.
  EXPECT_DOUBLE_EQ(std::stod(f.r["C3"]->DataCell()->Value()), -3.5);
}

} // namespace
} // namespace sheet::model
