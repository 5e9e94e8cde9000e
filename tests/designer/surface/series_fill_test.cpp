// Series fills: the sequence fill of a sheet block with its refusals and its
// one undo step, the formula fill over marked text, and the custom series
// files.
#include "designer/surface/series_fill.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "designer/model/model_shell_seams.h"
#include "designer/surface/sheet_search.h"
#include "designer/surface/undo_kinds.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/undo/undo_framework.h"
#include "tests/support/temp_dir.h"

namespace designer::surface {
namespace {

// Gives the tests a task with numbered sheets and stands in for the shell: error boxes are
// collected instead of shown, and questions are answered with yes. The seams and the undo factory
// are reached through free functions and are not owned by the fixture, so both are reset around a
// test.
class SeriesFill : public ::testing::Test {
protected:
  void SetUp() override {
    model::TShellSeams seams;
    seams.ShowErrorBox = [this](const std::string &text, const std::string &) {
      boxes.push_back(text);
    };
    seams.AskYesNo = [](const std::string &) { return true; };
    model::SetShellSeams(seams);
    RegisterDesignUndoKinds();
    taskmodel::GetUndoFactory().Clear();
  }
  // The error box seam captures this fixture, so it has to be replaced before the fixture is
  // destroyed. Clearing the undo factory keeps a test's steps from being counted in the next.
  void TearDown() override {
    taskmodel::GetUndoFactory().Clear();
    model::SetShellSeams({});
  }
  // Adds a new sheet under a fresh name and returns a reference to it. The task owns the sheet;
  // moving the pointer into it does not move the sheet, so the reference taken beforehand stays
  // good.
  model::TRPForm &Sheet(int rows, int cols, int kind = model::skBasic) {
    auto sheet = task.NewSheet("B" + std::to_string(++sheets), kind, rows, cols);
    model::TRPForm &made = *sheet;
    task.AddSheet(std::move(sheet));
    // Every cell a text cell but those a case turns into data cells.
    for (int r = 1; r <= rows; ++r)
      for (int c = 1; c <= cols; ++c)
        made.Grid().Cell(r, c)->MakeFixed("x", false);
    return made;
  }
  // Reads a column from top to bottom, with "-" for a cell that a merged block covers, so a merge
  // shows up in the expected list.
  static std::vector<std::string> Column(model::TRPForm &sheet, int col = 1) {
    std::vector<std::string> texts;
    for (int r = 1; r <= sheet.Grid().Rows(); ++r)
      texts.push_back(sheet.Grid().IsMainCell(r, col) ? sheet.Grid().Cell(r, col)->Text() : "-");
    return texts;
  }

  model::TRpProject task;
  int sheets = 0;
  std::vector<std::string> boxes;
};

// The values each kind, option and direction gives down a column (a row
// for the reversed row case), with the prefix and suffix on every cell.
TEST_F(SeriesFill, SequenceValuesOverABlock) {
  struct Case {
    const char *what;
    int rows;
    bool mergedPairs;
    // The values are, in order, the kind, the start, the digit count, the direction, the reverse
    // flag, the prefix, the suffix, the equal text and the custom series.
    TSequenceFill fill;
    std::vector<std::string> expected;
  };
  const std::vector<std::string> custom = {"春", "夏", "秋"};
  // For kind 0 the start is the number itself. For the others it is an index from zero: start 24
  // of the letters gives "Y", and start 1 of the custom series gives its second entry. The digit
  // count is a minimum width, so 100 keeps its three digits when the count is 2. An index outside
  // the series gives no value, but a prefix and suffix are still written.
  const std::vector<Case> cases = {
      {"merged pairs take one index each", 6, true, {0, 5}, {"5", "-", "6", "-", "7", "-"}},
      {"below index 0 is empty",
       3,
       false,
       {0, 1, 0, foDecrease, false, "(", ")"},
       {"(1)", "(0)", "()"}},
      {"past Z is empty", 3, false, {1, 24}, {"Y", "Z", ""}},
      {"roman numerals in GBK",
       10,
       false,
       {3, 0},
       {"Ⅰ", "Ⅱ", "Ⅲ", "Ⅳ", "Ⅴ", "Ⅵ", "Ⅶ", "Ⅷ", "Ⅸ", "Ⅹ"}},
      {"circled digits in GBK",
       11,
       false,
       {4, 0},
       {"①", "②", "③", "④", "⑤", "⑥", "⑦", "⑧", "⑨", "⑩", ""}},
      {"numbered stops", 2, false, {6, 8}, {"⒐", "⒑"}},
      {"numerals start from one", 3, false, {5, 0}, {"一", "二", "三"}},
      {"stems", 2, false, {7, 8}, {"壬", "癸"}},
      {"digit count", 2, false, {0, 7, 3}, {"007", "008"}},
      {"past the digit count",
       3,
       false,
       {0, 98, 2, foIncrease, false, "第", "项"},
       {"第98项", "第99项", "第100项"}},
      {"a wide start index", 2, false, {0, 32767}, {"32767", "32768"}},
      {"bottom to top", 3, false, {2, 0, 0, foIncrease, true}, {"c", "b", "a"}},
      {"equal text", 2, false, {0, 1, 0, foEqual, false, "<", ">", "同"}, {"<同>", "<同>"}},
      {"custom series",
       4,
       false,
       {8, 1, 0, foIncrease, false, "", "", "", custom},
       {"夏", "秋", "", ""}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The second column lies outside the selection and must still read "x" after the fill.
    model::TRPForm &sheet = Sheet(c.rows, 2);
    model::TRPdatagrid &grid = sheet.Grid();
    if (c.mergedPairs) {
      for (int r = 1; r < c.rows; r += 2) {
        // The arguments here are column, row, column, row, whereas SetSelection takes both rows
        // first and then both columns.
        ASSERT_TRUE(grid.CombineRect(1, r, 1, r + 1));
      }
    }
    grid.SetSelection(1, c.rows, 1, 1);
    // The block kind is 1 for a single column, 2 for a single row and 0 for anything wider both
    // ways.
    ASSERT_EQ(SequenceBlockKind(sheet), 1);
    const TFillOutcome outcome = FillSequence(sheet, c.fill);
    EXPECT_TRUE(outcome.Refusal.empty());
    EXPECT_EQ(Column(sheet), c.expected);
    EXPECT_EQ(Column(sheet, 2), std::vector<std::string>(c.rows, "x"));
  }
  // A row right to left.
  model::TRPForm &row = Sheet(1, 3);
  row.Grid().SetSelection(1, 1, 1, 3);
  ASSERT_EQ(SequenceBlockKind(row), 2);
  TSequenceFill leftward{0, 1};
  // The series now starts at the right end, so 1 stands in column 3 and 3 in column 1.
  leftward.Reverse = true;
  FillSequence(row, leftward);
  EXPECT_EQ(row.Grid().Cell(1, 1)->Text(), "3");
  EXPECT_EQ(row.Grid().Cell(1, 3)->Text(), "1");
  // Neither one row nor one column.
  row.Grid().SetSelection(1, 1, 1, 1);
  model::TRPForm &square = Sheet(2, 2);
  square.Grid().SetSelection(1, 2, 1, 2);
  EXPECT_EQ(SequenceBlockKind(square), 0);
  EXPECT_TRUE(boxes.empty());
}

// Refused cells stay as they were and are reported once by the first kind
// met; the accepted ones are one undo step that puts them all back.
TEST_F(SeriesFill, RefusalsAreReportedOnceAndTheFilledCellsUndo) {
  testsupport::TempDir dir;
  struct Case {
    const char *what;
    int kind;
    std::function<void(model::TRPForm &)> arrange;
    const char *refusal;
  };
  const std::vector<Case> cases = {
      {"a task with its data table", model::skBasic,
       [&](model::TRPForm &) {
         // It takes both the unit's report name and a table file of that name under Data\Main to
         // bring about this refusal; the file's content is a mere "x".
         task.TaskFolder = fs::FromNative(dir.path().string()) + "\\";
         task.Header.UnitReportName = "XXB";
         fs::ForceDirectories(task.TaskFolder + "Data\\Main\\");
         fs::ReplaceFile(task.TaskFolder + "Data\\Main\\XXB.dbf", "x");
       },
       FillDatabaseRefusedText},
      {"a cell of the parent task", model::skBasic,
       [&](model::TRPForm &sheet) {
         task.RegInfo.IsInherited = true;
         // The limit is set far above the ids in use, so that the data cell counts as inherited.
         sheet.InheritedCellIdLimit = 1 << 30;
       },
       FillParentRefusedText},
      {"a floating indicator", model::skFloatStat,
       [](model::TRPForm &sheet) {
         sheet.Grid().Cell(2, 1)->Data().Def()->LinkedObject =
             std::make_unique<taskmodel::TLinkObj>(1);
       },
       FillFloatingRefusedText},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one task, so what an earlier case set up is undone here; otherwise its
    // refusal could be met first and hide the one under test.
    task.RegInfo.IsInherited = false;
    task.TaskFolder.clear();
    boxes.clear();
    model::TRPForm &sheet = Sheet(3, 1, c.kind);
    // The data cell has to exist before arrange runs, since the floating case reaches into its
    // definition. It is the middle one of three, with fixed cells on both sides to show that the
    // fill goes on past it.
    sheet.Grid().Cell(2, 1)->MakeDataCell();
    c.arrange(sheet);
    sheet.Grid().SetSelection(1, 3, 1, 1);
    const int undoBefore = taskmodel::GetUndoFactory().UndoCount();
    const TFillOutcome outcome = FillSequence(sheet, {0, 1});
    EXPECT_EQ(outcome.Refusal, c.refusal);
    EXPECT_EQ(outcome.Filled, 2);
    EXPECT_EQ(sheet.Grid().Cell(1, 1)->Text(), "1");
    EXPECT_FALSE(sheet.Grid().Cell(2, 1)->IsFixed());
    // The refused cell still uses up its place in the series, so the third cell gets 3 and not 2.
    EXPECT_EQ(sheet.Grid().Cell(3, 1)->Text(), "3");
    // Two cells were filled, yet the history grows by one step only.
    ASSERT_EQ(taskmodel::GetUndoFactory().UndoCount(), undoBefore + 1);
    UndoSteps(1, {});
    // The middle text is empty because that cell is still a data cell.
    EXPECT_EQ(Column(sheet), (std::vector<std::string>{"x", "", "x"}));
  }
}

TEST_F(SeriesFill, AFilledDataCellBecomesFixedAndUndoMakesItDataAgain) {
  model::TRPForm &sheet = Sheet(2, 1);
  sheet.Grid().Cell(1, 1)->MakeDataCell();
  // Noted before the fill, because turning back into a data cell is not enough: the restored cell
  // must carry the same id.
  const int id = sheet.Grid().Cell(1, 1)->Data().CellId();
  sheet.Grid().SetSelection(1, 2, 1, 1);
  EXPECT_EQ(FillSequence(sheet, {1, 0}).Filled, 2);
  EXPECT_EQ(sheet.Grid().Cell(1, 1)->Kind(), model::ckFixed);
  EXPECT_EQ(sheet.Grid().Cell(1, 1)->Text(), "A");
  UndoSteps(1, {});
  ASSERT_FALSE(sheet.Grid().Cell(1, 1)->IsFixed());
  EXPECT_EQ(sheet.Grid().Cell(1, 1)->Data().CellId(), id);
}

// A fill and a replace change only the texts of fixed cells, which their
// step keeps alone; a data cell filled in the same step is kept whole.
// Undo, redo and undo again give the sheet back byte for byte each time,
// with the fonts, colours, lines and merged block the step never touched.
TEST_F(SeriesFill, ATextOnlyStepUndoesAndRedoesTheWholeSheet) {
  struct Case {
    const char *what;
    std::function<void(model::TRPForm &)> step;
  };
  const std::vector<Case> cases = {
      {"序列填充",
       [](model::TRPForm &sheet) {
         sheet.Grid().SetSelection(1, 5, 1, 1);
         TSequenceFill fill;
         fill.Prefix = "第";
         fill.Suffix = "项";
         EXPECT_EQ(FillSequence(sheet, fill).Filled, 5);
       }},
      {"查找替换",
       [](model::TRPForm &sheet) {
         sheet.Grid().SetCurrent(1, 1);
         TSheetSearch search(sheet);
         search.Start();
         bool finished = false;
         // The result counts changed cells, not matches: four fixed cells in column 1, the merged
         // block, and three more in column 2. A text such as "x1x" counts once though it holds two
         // matches, and the data cell in row 4 is passed over.
         EXPECT_EQ(search.Replace("x", "元", false, true, finished), 8);
         search.Close();
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Starts the history afresh, so that the undo and redo counts below refer to this case's step
    // alone.
    taskmodel::GetUndoFactory().Clear();
    model::TRPForm &sheet = Sheet(5, 2);
    model::TRPdatagrid &grid = sheet.Grid();
    grid.CombineRect(2, 1, 2, 2);
    grid.Cell(1, 2)->MakeFixed("x合并x", false);
    // Text, font size, colour and border width differ from row to row, so that formatting restored
    // to the wrong row would change the bytes.
    for (int r = 1; r <= 5; ++r) {
      model::TRPCell &cell = *grid.Cell(r, 1);
      cell.MakeFixed("x" + std::to_string(r) + "x", r % 2 == 0);
      cell.Layout().Font().Size = 9 + r;
      cell.Main()->BkColor = 0x102030 * r;
      cell.Main()->Borders[taskmodel::bdLeft].Width = static_cast<std::uint8_t>(r % 3 + 1);
    }
    // Row 4 becomes a data cell with a formula, which the sequence fill overwrites; undo must
    // bring the formula back too, not just a text.
    grid.Cell(4, 1)->MakeDataCell();
    grid.Cell(4, 1)->Data().SetFormula({"A1+1", ""});
    // Taken after all the setup, since undo has to return to exactly this state.
    const std::string before = sheet.FileBytes();
    c.step(sheet);
    const std::string after = sheet.FileBytes();
    // Without a real change, the comparisons after undo and redo would pass without proving
    // anything.
    ASSERT_NE(after, before);
    ASSERT_EQ(UndoSteps(1, {}), 1);
    EXPECT_EQ(sheet.FileBytes(), before);
    ASSERT_EQ(RedoSteps(1, {}), 1);
    EXPECT_EQ(sheet.FileBytes(), after);
    // The second undo shows that redo left the step able to restore the old state once more.
    ASSERT_EQ(UndoSteps(1, {}), 1);
    EXPECT_EQ(sheet.FileBytes(), before);
  }
}

// Builds text with one marked segment: a marker on either side of the segment, and plain text
// around the pair.
std::string Marked(const std::string &before, const std::string &segment,
                   const std::string &after) {
  return before + TextMarker + segment + TextMarker + after;
}

TEST_F(SeriesFill, FormulaFillOverMarkedText) {
  struct Case {
    const char *what;
    // The values are the kind, the direction and, for kind 8, the custom series.
    TFormulaFill fill;
    std::string marked;
    int rows;
    std::vector<std::string> expected; // or the error as the only entry
    bool fails = false;
  };
  // Reads A, marked 1, +, marked 2. The two segments differ, so there is no single start value to
  // take from them.
  const std::string two = Marked("A", "1", "+") + TextMarker + "2" + TextMarker;
  const std::vector<Case> cases = {
      {"3 goes on down the rows", {0}, Marked("C", "3", "+1"), 3, {"C3+1", "C4+1", "C5+1"}},
      {"03 keeps two digits",
       {0},
       Marked("C", "03", ""),
       9,
       {"C03", "C04", "C05", "C06", "C07", "C08", "C09", "C10", "C11"}},
      {"every segment takes the value",
       {0, foDecrease},
       Marked("", "2", "") + Marked("-", "2", ""),
       3,
       {"2-2", "1-1", "0-0"}},
      {"letters", {1}, Marked("", "C", "1"), 2, {"C1", "D1"}},
      {"numerals count from zero", {5}, Marked("第", "一", "项"), 2, {"第一项", "第二项"}},
      {"a custom series ignores letter case",
       {8, foIncrease, {"ab", "CD", "ef"}},
       Marked("", "cd", ""),
       3,
       {"CD", "ef", ""}},
      {"equal copies the plain text", {0, foEqual}, Marked("A", "9", "B"), 2, {"A9B", "A9B"}},
      {"two different segments", {0}, two, 2, {SegmentsDifferText}, true},
      {"nothing marked", {0}, "C3", 2, {NoSegmentText}, true},
      {"no start of the kind",
       {1},
       Marked("", "cc", ""),
       2,
       {std::string(BadSeriesStartText) + "A"},
       true},
      {"no integer", {0}, Marked("", "3a", ""), 2, {std::string(BadSeriesStartText) + "00"}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Both begin at -1, a value no case expects, so a start or digit count that is left unset
    // would spoil the texts.
    std::int64_t start = -1;
    int digits = -1;
    std::string error;
    // The fill works in two stages: this call reads the marked segment and finds the start and
    // digit count, and FormulaFillTexts builds a text per row from them. "03" starts at 3 with two
    // digits, so the rows run on to "C09" and "C10". An error about a bad start ends with an
    // example of the kind, "A" for letters or "00" for numbers.
    const bool ok = FormulaFillStart(c.fill, c.marked, c.rows, start, digits, error);
    ASSERT_EQ(ok, !c.fails) << error;
    if (c.fails)
      EXPECT_EQ(error, c.expected.front());
    else
      EXPECT_EQ(FormulaFillTexts(c.fill, c.marked, c.rows, start, digits), c.expected);
  }
}

TEST_F(SeriesFill, MarkedTextOperations) {
  const std::string text = Marked("a", "bc", "d") + Marked("", "e", "");
  EXPECT_EQ(ListMarkedSegments(text), (std::vector<std::string>{"bc", "e"}));
  EXPECT_EQ(ReplaceMarkedSegments(text, "X"), "aXdX");
  EXPECT_EQ(PlainOfMarked(text), "abcde");
  std::size_t first = 0, second = 0;
  // The literal is split in two because \x01b would be read as one hex escape that takes in the b.
  // A lone marker encloses nothing, so no segment is found.
  EXPECT_FALSE(FindMarkedSegment("a\x01"
                                 "b",
                                 first, second));
}

// Series files keep their real names; new ones take the first free
// "txt.TXT", "txt1.TXT"; an import above the limit is refused.
TEST_F(SeriesFill, CustomSeriesFiles) {
  testsupport::TempDir dir;
  // Points the series folder into the temporary directory, so the user's own series are neither
  // read nor changed. It must come before the folder is first asked for.
  setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  const std::string folder = CustomSeriesFolder();
  EXPECT_EQ(folder, fs::FromNative(dir.path().string()) + "\\corvane\\txttemplate\\");
  // The second dot in the name matters: saving must write back to "a.b.txt" and not to a shortened
  // "a.txt", which the check after the save rules out.
  fs::ReplaceFile(folder + "a.b.txt", "one\r\ntwo\r\nthree\r\nfour");
  fs::ReplaceFile(folder + "note.doc", "x");
  // The last line holds only blanks and is dropped, so the saved series has two lines.
  const std::string added = AddCustomSeries(SeriesLinesOfText("x\ny\n  "));
  EXPECT_EQ(added, folder + "txt.TXT");
  EXPECT_EQ(AddCustomSeries({"z"}), folder + "txt1.TXT");
  std::vector<TCustomSeries> series = ListCustomSeries();
  // The three are "a.b.txt" and the two added files; "note.doc" is not listed.
  ASSERT_EQ(series.size(), 3u);
  EXPECT_EQ(series[0].Path, folder + "a.b.txt");
  // The caption takes the first three lines and leaves out "four".
  EXPECT_EQ(SeriesCaption(series[0].Lines), "one,two,three");
  EXPECT_EQ(series[1].Lines, (std::vector<std::string>{"x", "y"}));
  SaveCustomSeries(series[0].Path, {"甲"});
  EXPECT_EQ(ReadSeriesLines(folder + "a.b.txt"), std::vector<std::string>{"甲"});
  EXPECT_FALSE(fs::FileExists(folder + "a.txt"));

  const std::string limit = fs::FromNative(dir.path().string()) + "\\limit.txt";
  // A file of exactly the limit is still accepted; one byte more, as below, is refused.
  fs::ReplaceFile(limit, std::string(SeriesImportLimit, 'a'));
  EXPECT_EQ(ImportCustomSeries(limit), folder + "txt2.TXT");
  fs::ReplaceFile(limit, std::string(SeriesImportLimit + 1, 'a'));
  try {
    ImportCustomSeries(limit);
    // Reached only when nothing was thrown, which would otherwise let the test pass unnoticed.
    ADD_FAILURE() << "a file above the limit was imported";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, SeriesTooLargeText);
  }
  // Three series and the one successful import. The refused import must leave no file behind, and
  // "limit.txt" itself lies outside the series folder.
  EXPECT_EQ(ListCustomSeries().size(), 4u);
  unsetenv("XDG_DATA_HOME");
}

} // namespace
} // namespace designer::surface
