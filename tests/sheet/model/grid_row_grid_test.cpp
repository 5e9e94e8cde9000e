/*
 * Drives a grid over a table by keys, clicks and typing, and compares the rows it shows with the
 * records stored. Typed text goes from the open edit into the grid's copy of the row, and reaches
 * the table when the row is posted or left. The grid shows a window of three rows, so the tests
 * also follow scrolling, new rows not yet stored and rows selected while out of sight. Its
 * messages and questions go to a scripted prompt object.
 */
#include "sheet/model/grids/my_db_grid.h"

#include <gtest/gtest.h>

#include "platform/rtl/exception.h"
#include "tests/support/temp_dir.h"

namespace sheet::model {
namespace {

// Answers the grid's questions from the test and keeps its messages.
struct RowGridPrompts : IGridPrompts {
  // The reply to the next question; a test may change it between two keys.
  bool answer = true;
  std::vector<std::string> messages, questions;
  void ShowMessage(const std::string &text, const std::string &) override {
    messages.push_back(text);
  }
  bool AskYesNo(const std::string &text, const std::string &) override {
    questions.push_back(text);
    return answer;
  }
};

// A grid that refuses the text "bad".
struct RowGridStrict : TMyDBGrid {
  // Refuses just this one text, so other edits in the tests pass.
  bool ValidateText(int, int, const std::string &text) override { return text != "bad"; }
};

// A table of `count` records NAME "n1".., AMT 1.., shown three at a time.
struct RowGridFixture {
  testsupport::TempDir dir;
  xbase::Code4 engine;
  // Built on the engine above it; the grid below, which is given the table's address, is destroyed
  // before the table.
  taskmodel::TRpDataset table{engine};
  RowGridStrict grid;
  RowGridPrompts prompts;
  explicit RowGridFixture(int count = 5) {
    table.TableName = dir.file("grid.dbf");
    table.FieldDefs = {{"NAME", 'C', 10, 0}, {"AMT", 'N', 10, 2}};
    table.CreateTable();
    // The table is new, so record number i holds the name "n" plus i, which the tests on record
    // numbers rely on.
    for (int i = 1; i <= count; ++i) {
      table.BeginAppend();
      table.SetFieldText("NAME", "n" + std::to_string(i));
      table.SetFieldText("AMT", std::to_string(i));
      table.Post();
    }
    table.Flush();
    grid.SetPrompts(&prompts);
    // The window size is set before the table is attached, so three rows already apply when the
    // dataset arrives.
    grid.SetVisibleRows(3);
    grid.SetDataset(&table);
  }
  std::vector<std::string> Shown() {
    std::vector<std::string> names;
    // Counts the records of the view and not RowCount, which is 1 for an empty table.
    for (int i = 0; i < grid.Dataview().Count(); ++i)
      names.push_back(grid.GetCellText(i, 0));
    return names;
  }
  std::vector<std::string> Stored() {
    std::vector<std::string> names;
    // Walks the table itself and leaves it at its end, so the grid must not depend on the table's
    // position between keys.
    for (table.First(); !table.Eof(); table.Next())
      names.push_back(table.GetFieldTextAt(1));
    return names;
  }
};

using Names = std::vector<std::string>;

TEST(RowGrid, AnEmptyTableShowsOneRowAndTypingMakesANewRowThatIsWrittenOnLeaving) {
  RowGridFixture f(0);
  EXPECT_EQ(f.grid.RowCount(), 1);
  f.grid.TypeText("新");
  ASSERT_TRUE(f.grid.Editing());
  EXPECT_EQ(f.grid.EditText(), "新");
  f.grid.KeyDown(TGridKey::Tab, false); // stores the text, one column right
  EXPECT_FALSE(f.grid.Editing());
  EXPECT_EQ(f.grid.CurrentColumn(), 1);
  ASSERT_EQ(f.grid.Dataview().Count(), 1);
  EXPECT_TRUE(f.grid.Dataview().Record(0).IsNew());
  EXPECT_TRUE(f.grid.RowModified());
  EXPECT_TRUE(f.Stored().empty()); // nothing written while the row is current
  // Writes the row without moving off it, as leaving the row would.
  f.grid.PostRow();
  EXPECT_FALSE(f.grid.RowModified());
  EXPECT_EQ(f.Stored(), (Names{"新"}));
}

TEST(RowGrid, MovingDownAndUpWritesScrollsAppendsAndDropsRows) {
  RowGridFixture f;
  // Down through a full window scrolls instead of appending.
  f.grid.KeyDown(TGridKey::Down, false);
  f.grid.KeyDown(TGridKey::Down, false);
  f.grid.KeyDown(TGridKey::Down, false);
  // Two keys reach the bottom row of the window; the third keeps the current row at 2 and moves
  // the window by one record.
  EXPECT_EQ(f.Shown(), (Names{"n2", "n3", "n4"}));
  EXPECT_EQ(f.grid.CurrentRow(), 2);
  f.grid.SetCellText(2, 0, "改");
  f.grid.KeyDown(TGridKey::Down, false); // writes n4's row, then scrolls
  EXPECT_EQ(f.Stored(), (Names{"n1", "n2", "n3", "改", "n5"}));
  EXPECT_EQ(f.Shown(), (Names{"n3", "改", "n5"}));
  // Below the last record a new row is appended; Up on it, still empty,
  // drops it and stays.
  f.grid.KeyDown(TGridKey::Down, false);
  // The window stays at three rows: n3 has scrolled off above to make room for the new row, and
  // comes back once that row is dropped.
  ASSERT_EQ(f.grid.Dataview().Count(), 3);
  EXPECT_TRUE(f.grid.Dataview().Record(2).IsNew());
  f.grid.KeyDown(TGridKey::Up, false);
  EXPECT_EQ(f.Shown(), (Names{"n3", "改", "n5"}));
  EXPECT_EQ(f.Stored().size(), 5u);
}

TEST(RowGrid, EnterOnTheLastCellAppendsOnlyAfterARowWithText) {
  RowGridFixture f(2);
  // The last column of the last record, the one place where Enter has no next cell to go to.
  f.grid.SetCurrentCell(1, 1);
  f.grid.KeyDown(TGridKey::Enter, false);
  ASSERT_EQ(f.grid.Dataview().Count(), 3);
  EXPECT_EQ(f.grid.CurrentRow(), 2);
  EXPECT_EQ(f.grid.CurrentColumn(), 0);
  // The new row is empty: Enter on its last cell appends nothing more.
  f.grid.SetCurrentCell(2, 1);
  f.grid.KeyDown(TGridKey::Enter, false);
  EXPECT_EQ(f.grid.Dataview().Count(), 3);
}

TEST(RowGrid, EscapeDropsANewRowAndReadsAStoredRowBack) {
  RowGridFixture f(2);
  // Changes only the grid's copy of the row, so Escape can fetch n1 from the table again.
  f.grid.SetCellText(0, 0, "改");
  f.grid.KeyDown(TGridKey::Escape, false);
  EXPECT_EQ(f.grid.GetCellText(0, 0), "n1");
  EXPECT_FALSE(f.grid.RowModified());
  f.grid.SetCurrentCell(1, 0);
  f.grid.KeyDown(TGridKey::Insert, false); // a new row before n2
  EXPECT_EQ(f.grid.Dataview().Count(), 3);
  f.grid.KeyDown(TGridKey::Escape, false);
  EXPECT_EQ(f.Shown(), (Names{"n1", "n2"}));
  // The inserted row never reached the table.
  EXPECT_EQ(f.Stored(), (Names{"n1", "n2"}));
}

TEST(RowGrid, ControlDeleteAsksBeforeDeletingAndDeleteEmptiesTheCell) {
  RowGridFixture f(3);
  f.prompts.answer = false;
  f.grid.KeyDown(TGridKey::Delete, true);
  EXPECT_EQ(f.prompts.questions, (Names{ConfirmDeleteText}));
  EXPECT_EQ(f.Stored().size(), 3u);
  f.prompts.answer = true;
  // The current row is still the first, so n1 goes and n2 moves up into row 0.
  f.grid.KeyDown(TGridKey::Delete, true);
  EXPECT_EQ(f.Stored(), (Names{"n2", "n3"}));
  f.grid.KeyDown(TGridKey::Delete, false);
  // The plain key empties the cell in the row's copy, and the row then waits to be written.
  EXPECT_EQ(f.grid.GetCellText(0, 0), "");
  EXPECT_TRUE(f.grid.RowModified());
}

TEST(RowGrid, PageKeysMoveTheWindowOnlyWhenTheTableDoesNotFit) {
  RowGridFixture small(2);
  small.grid.KeyDown(TGridKey::PageDown, false);
  EXPECT_EQ(small.Shown(), (Names{"n1", "n2"}));
  RowGridFixture f(7);
  f.grid.KeyDown(TGridKey::PageDown, false);
  // A page is the window's three rows: n1 to n3 give way to n4 to n6.
  EXPECT_EQ(f.Shown(), (Names{"n4", "n5", "n6"}));
  f.grid.KeyDown(TGridKey::End, true);
  // The end shows a full window, so 7 records start it at n5 and not at n7 alone.
  EXPECT_EQ(f.Shown(), (Names{"n5", "n6", "n7"}));
  f.grid.KeyDown(TGridKey::Home, true);
  EXPECT_EQ(f.Shown(), (Names{"n1", "n2", "n3"}));
  EXPECT_EQ(f.grid.CurrentRow(), 0);
}

TEST(RowGrid, ARefusedTextKeepsTheEditOpenAndTheRowUnchanged) {
  RowGridFixture f(2);
  f.grid.TypeText("bad");
  // Tab would store the text and move right; the refusal stops both, so the column stays 0.
  f.grid.KeyDown(TGridKey::Tab, false);
  EXPECT_TRUE(f.grid.Editing());
  EXPECT_EQ(f.prompts.messages, (Names{InvalidCellValueText}));
  EXPECT_EQ(f.grid.GetCellText(0, 0), "n1");
  EXPECT_EQ(f.grid.CurrentColumn(), 0);
  f.grid.KeyDown(TGridKey::Escape, false); // drops the edit
  EXPECT_FALSE(f.grid.Editing());
  EXPECT_FALSE(f.grid.RowModified());
}

TEST(RowGrid, AStoredRowWhoseRecordVanishedStaysModifiedAndTouchesNoOtherRecord) {
  RowGridFixture f(3);
  f.grid.SetCurrentCell(1, 0);
  f.grid.SetCellText(1, 0, "stale");
  // Deletes through the table behind the grid's back, while the grid still holds its copy of
  // record 2.
  ASSERT_TRUE(f.table.GotoRecNo(2)); // another user deletes n2
  f.table.Delete();
  f.table.Flush();
  f.grid.ClickCell(0, 0, false); // leaving the row writes it
  EXPECT_EQ(f.prompts.messages, (Names{RecordVanishedText}));
  // The click on row 0 is refused because the write failed; moving on would lose the typed text.
  EXPECT_EQ(f.grid.CurrentRow(), 1);
  EXPECT_TRUE(f.grid.RowModified());
  // The text "stale" must not land in a neighbouring record.
  EXPECT_EQ(f.Stored(), (Names{"n1", "n3"}));
}

TEST(RowGrid, ControlClicksSelectRowsByRecordAcrossScrolling) {
  RowGridFixture f;
  f.grid.ClickCell(0, 0, true);
  f.grid.ClickCell(2, 1, true);
  // Selection is kept as record numbers, so window rows 0 and 2 give 1 and 3.
  EXPECT_EQ(f.grid.SelectedRecords(), (std::vector<long>{1, 3}));
  f.grid.KeyDown(TGridKey::PageDown, false);
  EXPECT_TRUE(f.grid.IsRowSelected(0)); // n3 is now the first row
  // A second control click on a record takes it out again: row 0 now shows record 3, and record 1
  // stays selected though out of sight.
  f.grid.ClickCell(0, 0, true);
  EXPECT_EQ(f.grid.SelectedRecords(), (std::vector<long>{1}));
  // A click without control drops the whole selection, hidden records included.
  f.grid.ClickCell(1, 0, false);
  EXPECT_TRUE(f.grid.SelectedRecords().empty());
}

} // namespace
} // namespace sheet::model
