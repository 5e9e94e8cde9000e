/*
 * Checks that an edit made through the sheet model becomes one undo step, and how stored values
 * turn into editor text. The undo factory is reached through a free function and not owned by the
 * fixture, so UndoFixture clears it on both construction and destruction. The undo tests edit
 * through the model, count the steps in the factory and compare cell values after Undo and Redo.
 * The last test uses the same fixture only to have a model and a data cell.
 */
#include <gtest/gtest.h>

#include "taskmodel/undo/undo_framework.h"
#include "sheet/model/sheet/sheet_model.h"
#include "tests/sheet/model/sheet_fixture.h"

namespace sheet::model {
namespace {

using namespace sheettest;

struct UndoFixture {
  SheetReport r;
  SheetFakeHost host;
  TSheetModel model{host};
  UndoFixture() {
    taskmodel::GetUndoFactory().Clear();
    model.SetReport(&r.report);
    model.Geometry().SetClientSize(400, 300);
    // Written straight to the data cells, so these values add no undo step. All four are "7",
    // which lets one comparison serve every cell after an undo.
    for (const char *name : {"B2", "C2", "B3", "C3"})
      r[name]->DataCell()->SetValue("7");
  }
  ~UndoFixture() { taskmodel::GetUndoFactory().Clear(); }
  std::string Value(const char *name) { return r[name]->DataCell()->Value(); }
};

TEST(SheetUndo, EveryEditIsOneStepUndoneAndRedoneOnTheSheet) {
  struct Case {
    const char *what;
    void (*edit)(UndoFixture &);
    std::vector<std::pair<const char *, const char *>> after; // cell, value after the edit
  } cases[] = {
      {"typed value",
       [](UndoFixture &f) {
         f.model.SetCurrentCell(f.r["B2"]);
         f.model.TypeText("12");
         f.model.EndEdit(false);
       },
       {{"B2", "12.00"}}},
      {"cleared range",
       [](UndoFixture &f) {
         f.model.SelectRange({1, 1, 2, 2}, false); // B2:C3
         f.model.KeyDown(TSheetKey::Delete);
       },
       {{"B2", ""}, {"C2", ""}, {"B3", ""}, {"C3", ""}}},
      {"pasted block",
       [](UndoFixture &f) {
         // Only B2 is selected, yet the paste fills B2:C3: tabs separate columns and line ends
         // separate rows.
         f.model.SelectRange({1, 1, 1, 1}, false);
         f.model.PasteText("1\t2\r\n3\t4\r\n");
       },
       {{"B2", "1.00"}, {"C2", "2.00"}, {"B3", "3.00"}, {"C3", "4.00"}}},
  };
  for (const Case &c : cases) {
    UndoFixture f;
    c.edit(f);
    // One step even where four cells changed, so a single Undo must bring all of them back.
    EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), 1) << c.what;
    for (const auto &[cell, value] : c.after)
      EXPECT_EQ(f.Value(cell), value) << c.what << " " << cell;
    f.model.Undo();
    // The undone text is "7", not "7.00": undo restores the earlier text exactly, while typed
    // values are stored with two decimals.
    for (const auto &[cell, value] : c.after)
      EXPECT_EQ(f.Value(cell), "7") << c.what << " undone " << cell;
    f.model.Redo();
    for (const auto &[cell, value] : c.after)
      EXPECT_EQ(f.Value(cell), value) << c.what << " redone " << cell;
  }
}

TEST(SheetUndo, CancelledAndRefusedEditsLeaveNoStep) {
  UndoFixture f;
  f.model.SetCurrentCell(f.r["B2"]);
  f.model.TypeText("5");
  f.model.KeyDown(TSheetKey::Escape);
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), 0);
  // A refused value keeps the operation open; the corrected value is one step.
  f.model.TypeText("x");
  EXPECT_THROW(f.model.EndEdit(false), rtl::Exception);
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), 0);
  // The editor is still open after the refusal, so this replaces the "x" in it, and the edit can
  // then end normally.
  f.model.SetEditText("8");
  f.model.EndEdit(false);
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), 1);
  // Undoing while an edit is open stores the edit first, then undoes it.
  f.model.TypeText("9");
  // The open "9" is stored as a second step and undone at once, which leaves 8.00. The next Undo
  // removes the first step and gives 7.
  f.model.Undo();
  EXPECT_FALSE(f.model.IsEditing());
  EXPECT_EQ(f.Value("B2"), "8.00");
  f.model.Undo();
  EXPECT_EQ(f.Value("B2"), "7");
}

TEST(SheetEditing, TheEditorOpensNumbersAtTheirDecimalsAndSecondsAsMinutes) {
  struct Case {
    std::uint8_t type;
    int dec;
    bool seconds;
    const char *stored;
    // For seconds, the minutes stand before the point and the rest in two digits after it: 125 is
    // 2 minutes 5 seconds, "2.05", and 60 is "1.00" even with 0 decimals. Text that is no number
    // gives "NULL".
    const char *shown;
  } cases[] = {
      // Acceptable input stays as stored.
      {taskmodel::dtNumeric, 2, false, "12.5", "12.5"},
      {taskmodel::dtNumeric, 2, false, "", ""},
      // An exponent or a width beyond the cell is written out plainly.
      {taskmodel::dtNumeric, 2, false, "1.5E3", "1500.00"},
      {taskmodel::dtNumeric, 0, false, "123456789012345.4", "123456789012345"},
      {taskmodel::dtNumeric, 2, true, "125", "2.05"},
      {taskmodel::dtInteger, 0, true, "60", "1.00"},
      {taskmodel::dtNumeric, 2, true, "abc", "NULL"},
  };
  for (const Case &c : cases) {
    UndoFixture f;
    taskmodel::TDataCell &data = *f.r["B2"]->DataCell();
    data.DataType = c.type;
    data.Dec = static_cast<std::uint8_t>(c.dec);
    data.IsDateTime = c.seconds;
    // Set directly and not through SetValue, so that forms such as "1.5E3" or "abc" reach
    // EditorTextOf unchanged.
    data.ValueText = c.stored;
    EXPECT_EQ(f.model.EditorTextOf(data), c.shown) << c.stored;
  }
}

} // namespace
} // namespace sheet::model
