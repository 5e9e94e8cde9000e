// The in-place editor's rules by display mode, the data type dialog's
// checks and the moving keys, on small sheets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "designer/common/design_boxes.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_project.h"
#include "designer/surface/cell_edit_rules.h"
#include "designer/surface/cell_keys.h"
#include "designer/surface/sheet_surface.h"
#include "lib/class/message_box_kinds.h"
#include "platform/fs/path.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/undo/undo_framework.h"
#include "tests/designer/model/model_fixture.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_dir.h"

namespace designer::surface {
namespace {

// A task of its own (information table XXB and B1) whose database can be
// made to exist; boxes recorded as their texts.
class CellEditRules : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::EnsureApplication("designer_surface_tests");
    designer::common::SetDesignerBoxFunction(
        [this](std::string_view text, std::string_view, unsigned, QWidget *) {
          boxes.push_back(std::string(text));
          return int(lib::IDOK);
        });
    // The builder writes a whole task into the temporary directory and OpenTask reads it back, so
    // the sheet belongs to a task with a real folder. MakeDatabase relies on that folder later.
    const std::filesystem::path folder =
        samples::builder::BuildTask(dir.path(), model::testing::WideTask(2, 1, "EDIT"));
    task = std::make_unique<model::TRpProject>();
    ASSERT_TRUE(task->OpenTask(0, fs::FromNative(folder.string()) + "\\"));
    auto made = task->NewSheet("B7", model::skBasic, 3, 4);
    // The task owns the sheet after AddSheet; this pointer is just a view of it and lives no
    // longer than the task.
    sheet = made.get();
    task->AddSheet(std::move(made));
    // C1 character, A1 numeric (calculated), B1 integer, D1 fixed "合计".
    Cell(1, 3).SetDataKind('C', true);
    Cell(1, 2).SetDataKind('I', true);
    Cell(1, 4).MakeFixed("合计", false);
    // The first text is the one the editor shows, the second the compiled one. Having a formula is
    // what makes A1 a calculated cell, which the condition mode asks for.
    Cell(1, 1).Data().SetFormula({"B1+1", "code"});
  }
  void TearDown() override { designer::common::SetDesignerBoxFunction(nullptr); }

  model::TRPCell &Cell(int row, int col) { return *sheet->Grid().Cell(row, col); }
  // For data cells; D1 is fixed at the start and is read through Text() instead.
  taskmodel::TDataCell &Def(int row, int col) { return *Cell(row, col).Data().Def(); }
  // The task's main data table exists: its structure is fixed.
  void MakeDatabase() {
    const std::string table =
        task->TaskFolder + "Data\\Main\\" + task->InfoSheetCodeStored() + ".dbf";
    const std::filesystem::path path = fs::ToNative(table);
    std::filesystem::create_directories(path.parent_path());
    // The file holds a single character, so the lock follows from the file being there and not
    // from a readable table. Nothing removes it again, so the structure stays fixed for the rest
    // of the test.
    std::ofstream(path) << "x";
  }

  testsupport::TempDir dir;
  std::unique_ptr<model::TRpProject> task;
  model::TRPForm *sheet = nullptr;
  std::vector<std::string> boxes;
  // Tags and compiles as marks the test can see.
  model::TFormulaHooks hooks{
      [](model::TRPCell &, const std::string &text) { return "code(" + text + ")"; },
      [](model::TRPCell &, const std::string &text) { return "tag(" + text + ")"; }, nullptr,
      nullptr};
};

TEST_F(CellEditRules, EachModeStartsWithItsTextAndStoresItsProperty) {
  Def(1, 2).DetailName = "人数";
  Def(1, 2).AllowNull = true;
  Def(1, 2).AutoSum = true;
  Def(1, 1).Id = 41;
  // Kept in a local because the cases hold its c_str(), which must stay valid until the loop is
  // done.
  const std::string field = Def(1, 2).FieldName();
  struct Case {
    int mode;
    int col;
    std::uint8_t style;
    const char *start;
    const char *typed;
    // Called after the store, so it reads the property as it is then and not as it was when the
    // table was built.
    std::function<std::string()> stored;
    const char *expected;
  };
  // The rows share cells and run in order, so a later row sees what earlier ones stored. Cell id,
  // field name, unit adjustment and type open an editor, but typing into it stores nothing: 99
  // leaves the id at 41. In the expression modes the typed text passes through both hooks: the zz
  // text becomes "tag(...)" and the hz text "code(...)". Storing "C1" in B1 also turns it into a
  // calculated cell.
  const Case cases[] = {
      {dmName, 2, esTextBox, "人数", "职工人数", [&] { return Def(1, 2).DetailName; }, "职工人数"},
      {dmNullable, 2, esPickList, "可空", "非空",
       [&] { return std::string(Def(1, 2).AllowNull ? "T" : "F"); }, "F"},
      {dmAutoSum, 2, esPickList, "汇总", "不汇总",
       [&] { return std::string(Def(1, 2).AutoSum ? "T" : "F"); }, "F"},
      // A text that no item shows changes nothing.
      {dmAutoSum, 1, esPickList, "不汇总", "是",
       [&] { return std::string(Def(1, 1).AutoSum ? "T" : "F"); }, "F"},
      {dmCellId, 1, esTextBox, "41", "99", [&] { return std::to_string(Def(1, 1).Id); }, "41"},
      {dmFieldName, 2, esTextBox, field.c_str(), "ZZZ", [&] { return Def(1, 2).FieldName(); },
       field.c_str()},
      {dmUnitAdjust, 2, esTextBox, "", "x", [&] { return std::string(); }, ""},
      {dmType, 2, esButtonBox, "整数(8)", "字符", [&] { return Cell(1, 2).Data().TypeText(); },
       "整数(8)"},
      {dmFormula, 1, esButtonBox, "B1+1", "B1*2", [&] { return Def(1, 1).FormulaZz; }, "tag(B1*2)"},
      {dmFormula, 2, esButtonBox, "", "C1",
       [&] { return Def(1, 2).FormulaHz + (Cell(1, 2).Data().Calculated() ? "+calc" : ""); },
       "code(C1)+calc"},
      {dmDefaultValue, 2, esButtonBox, "", "3",
       [&] { return Cell(1, 2).Data().DefaultValue().zzexp; }, "tag(3)"},
      {dmNote, 2, esButtonBox, "", "按年填报", [&] { return Def(1, 2).Extras().Note.Text(); },
       "按年填报\r\n"},
      {dmCondition, 1, esButtonBox, "", "B1>0",
       [&] { return Cell(1, 1).Data().CalcCondition().hzexp; }, "code(B1>0)"},
      // A fixed cell is a text box of its text in every mode.
      {dmFormula, 4, esTextBox, "合计", "总计", [&] { return Cell(1, 4).Text(); }, "总计"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " col " + std::to_string(c.col));
    model::TRPCell &cell = Cell(1, c.col);
    EXPECT_EQ(EditorStyleOf(c.mode, cell), c.style);
    EXPECT_EQ(EditorStartText(c.mode, cell), c.start);
    EXPECT_TRUE(CanEditCell(c.mode, cell));
    StoreCellText(c.mode, cell, c.typed, hooks);
    EXPECT_EQ(c.stored(), c.expected);
  }
  EXPECT_TRUE(boxes.empty());
  // Formulas start without their tags.
  Def(1, 2).FormulaZz = "B1\x06"
                        "12+C1\x06"
                        "7";
  // A tag is the \x06 and the digits after it, so "12" and "7" vanish with it. The literal above
  // is split because a hex escape takes in all hex digits that follow; unsplit, \x0612 would be
  // read as one escape.
  EXPECT_EQ(EditorStartText(dmFormula, Cell(1, 2)), "B1+C1");
}

TEST_F(CellEditRules, ModesRefuseCellsTheyCannotSetWithTheirMessages) {
  auto area = std::make_unique<taskmodel::TFXQ>(&sheet->Report(), nullptr);
  // Columns A to D, rows 2 and 3. Row 1 lies outside, so the same column is refused in row 1 and
  // allowed in row 2.
  area->FxqRect = {1, 2, 4, 3};
  sheet->Report().AnalysisAreas.push_back(std::move(area));
  struct Case {
    int mode, row, col;
    bool locked;
    const char *message; // empty: allowed
  };
  // The locked cases stand last, since the table file made for them stays and would lock any case
  // after them. With the structure fixed, B1 is refused as an integer has no decimals to set,
  // while the floating A1 still opens.
  const Case cases[] = {
      {dmAutoSum, 1, 3, false, NotNumericSumText},
      {dmAutoSum, 1, 2, false, ""},
      {dmAutoSum, 1, 4, false, ""},
      {dmCondition, 1, 2, false, NotCalculatedText},
      {dmCondition, 1, 1, false, ""},
      {dmAreaCondition, 1, 2, false, NotInAreaConditionText},
      {dmAreaCondition, 2, 2, false, ""},
      {dmAreaIndicator, 1, 3, false, NotInAreaIndicatorText},
      {dmAreaIndicator, 2, 3, false, ""},
      {dmType, 1, 2, false, ""},
      {dmType, 1, 2, true, TypeLockedText},
      {dmType, 1, 1, true, ""}, // a floating cell's decimals stay open
      {dmType, 1, 4, true, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.row) + "," +
                 std::to_string(c.col));
    if (c.locked)
      MakeDatabase();
    boxes.clear();
    const bool allowed = CanEditCell(c.mode, Cell(c.row, c.col));
    EXPECT_EQ(allowed, *c.message == 0);
    // An allowed cell must raise no box at all, and a refused one exactly one.
    EXPECT_EQ(boxes, *c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
  }
}

TEST_F(CellEditRules, AnalysisAreaTextsGoToTheCellsRowAndColumn) {
  auto area = std::make_unique<taskmodel::TFXQ>(&sheet->Report(), nullptr);
  area->FxqRect = {1, 2, 3, 3}; // columns A..C, rows 2..3, conditions by row
  sheet->Report().AnalysisAreas.push_back(std::move(area));
  const taskmodel::TFXQ &stored = *sheet->Report().AnalysisAreas.back();
  EXPECT_TRUE(StoreCellText(dmAreaCondition, Cell(3, 2), "B1>0", hooks));
  EXPECT_TRUE(StoreCellText(dmAreaIndicator, Cell(3, 2), "B1", hooks));
  // Row 3 is the area's second row and B its second column, so both texts belong at index 1. The
  // lists grow to two entries, which keeps positions in step with rows and columns even though the
  // first was not set.
  ASSERT_EQ(stored.CalcConditions.Count(), 2);
  EXPECT_EQ(stored.CalcConditions[1], "tag(B1>0)");
  ASSERT_EQ(stored.Zbs.size(), 2u);
  EXPECT_EQ(stored.Zbs[1]->zbname, "tag(B1)");
  // A condition belongs to the whole row and an indicator to the whole column: A3 shows what was
  // stored through B3, and so does B2.
  EXPECT_EQ(AreaConditionOf(Cell(3, 1)), "tag(B1>0)");
  EXPECT_EQ(AreaIndicatorOf(Cell(2, 2)), "tag(B1)");
}

TEST_F(CellEditRules, NormalModeTurnsCellsFixedOrDataOnlyWhileTheStructureMayChange) {
  // Typing over a data cell makes it a fixed cell; blank text changes nothing.
  EXPECT_EQ(EditorStartText(dmNormal, Cell(2, 1)), "");
  // The return value tells whether something was stored; blanks over a data cell leave it a data
  // cell.
  EXPECT_FALSE(StoreCellText(dmNormal, Cell(2, 1), "  ", hooks));
  EXPECT_TRUE(StoreCellText(dmNormal, Cell(2, 1), "合计", hooks));
  EXPECT_TRUE(Cell(2, 1).IsFixed());
  EXPECT_EQ(Cell(2, 1).Text(), "合计");
  // Clearing a fixed cell's text makes it a data cell of the sheet's type.
  EXPECT_TRUE(StoreCellText(dmNormal, Cell(1, 4), "", hooks));
  EXPECT_FALSE(Cell(1, 4).IsFixed());
  EXPECT_EQ(Cell(1, 4).Data().DataKind(), 'N');
  EXPECT_TRUE(sheet->Modified());
  EXPECT_TRUE(boxes.empty());

  MakeDatabase();
  // Turning a data cell into a fixed one would take a field out of the existing table, so the
  // store is refused with a message and the cell is left as it was.
  EXPECT_FALSE(StoreCellText(dmNormal, Cell(2, 2), "合计", hooks));
  EXPECT_FALSE(Cell(2, 2).IsFixed());
  EXPECT_EQ(boxes, std::vector<std::string>{StructureBreakText});
  // A fixed cell only loses its text.
  EXPECT_TRUE(StoreCellText(dmNormal, Cell(2, 1), "", hooks));
  // Without the table, clearing the text turned D1 into a data cell. Here that would change the
  // structure, so the cell stays fixed with an empty text.
  EXPECT_TRUE(Cell(2, 1).IsFixed());
  EXPECT_EQ(Cell(2, 1).Text(), "");
}

TEST_F(CellEditRules, DataTypeDialogChecksSizesAndDecimals) {
  struct Case {
    char letter;
    const char *size;
    const char *dec;
    const char *message;
  };
  // For N the size goes up to 200 and the decimals must stay below it: 200 with 199 passes, 10
  // with 10 does not. C takes up to 255 and ignores the decimals, and D ignores both fields.
  // Whether a text is an integer is decided before its range, so "-5" is out of range while an
  // empty size is no integer.
  const Case cases[] = {
      {'N', "200", "199", ""},
      {'N', "200", "200", DataKindOutOfRangeText},
      {'N', "10", "10", DataKindOutOfRangeText},
      {'N', "201", "2", DataKindOutOfRangeText},
      {'N', "12", "-1", DataKindOutOfRangeText},
      {'N', "-5", "0", DataKindOutOfRangeText},
      {'N', "12", "2.5", DataKindNotIntegersText},
      {'N', "", "2", DataKindNotIntegersText},
      {'C', "255", "", ""},
      {'C', "256", "", DataKindOutOfRangeText},
      {'C', "-5", "", DataKindOutOfRangeText},
      {'C', "1%", "", DataKindSizeNotIntegerText},
      {'D', "abc", "x", ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(CheckDataKind(c.letter, c.size, c.dec), c.message)
        << c.letter << " " << c.size << " " << c.dec;

  // The key filter is looser than the check: "." and "%" may be typed, yet "2.5" and "1%" are
  // refused by CheckDataKind. It also refuses the minus sign, which the check still has to handle.
  for (char key : std::string("0123456789.%'\b"))
    EXPECT_TRUE(DataKindKeyTaken(key)) << int(key);
  for (char key : std::string("-a+ e"))
    EXPECT_FALSE(DataKindKeyTaken(key)) << key;

  // The kind is changed from C to N before the table exists; the locked fields below are then
  // those of a floating cell, whose decimals remain open.
  ApplyDataKind(Cell(1, 3), 'N', "16", "3");
  EXPECT_EQ(Cell(1, 3).Data().TypeText(), "浮点数(16)(3)");
  // Fields: sizes shown only while the structure may change.
  EXPECT_EQ(DataKindFieldsFor('N', Cell(1, 3)).SizeText, "16");
  MakeDatabase();
  const TDataKindFields locked = DataKindFieldsFor('N', Cell(1, 3));
  EXPECT_FALSE(locked.KindEnabled);
  EXPECT_FALSE(locked.SizeEnabled);
  EXPECT_TRUE(locked.DecEnabled);
  EXPECT_EQ(locked.DecText, "3");
}

// A 3 x 4 grid with B2:D2 merged (reaching the last column).
TEST_F(CellEditRules, MovingKeysWrapAtTheEdgesAndStepOverBlocks) {
  // The rectangle is Left, Top, Right, Bottom, so the block is row 2 from B to D and its main cell
  // is B2.
  ASSERT_TRUE(sheet->Grid().CombineRect(2, 2, 4, 2));
  struct Case {
    TMoveKey key;
    int row, col;
    bool moves;
    int toRow, toCol;
  };
  // Up from C1 leaves the top edge and goes on at the bottom of the column before, B3; Down from
  // A3 goes to the top of the next, B1. Moves that would land inside the block end at its main
  // cell: End from A2 aims at D2 and arrives at B2.
  const Case cases[] = {
      {TMoveKey::Right, 1, 1, true, 1, 2},
      {TMoveKey::Tab, 1, 4, true, 2, 1},    // last column: next row
      {TMoveKey::Right, 3, 4, true, 3, 1},  // last row stays
      {TMoveKey::Right, 2, 2, false, 0, 0}, // block reaches the last column
      {TMoveKey::Left, 1, 1, true, 1, 4},   // row 1 stays row 1
      {TMoveKey::Left, 2, 1, true, 1, 4},
      {TMoveKey::Up, 1, 1, true, 3, 1}, // column 1 stays
      {TMoveKey::Up, 1, 3, true, 3, 2},
      {TMoveKey::Down, 1, 3, true, 2, 2}, // into the block: its main cell
      {TMoveKey::Down, 3, 4, true, 1, 4}, // last column stays
      {TMoveKey::Down, 3, 1, true, 1, 2},
      {TMoveKey::Home, 2, 2, true, 2, 1},
      {TMoveKey::End, 1, 1, true, 1, 4},
      {TMoveKey::End, 2, 1, true, 2, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(int(c.key)) + " from " + std::to_string(c.row) + "," +
                 std::to_string(c.col));
    int row = 0, col = 0;
    // The target is compared just for keys that move; otherwise row and col have no meaning for
    // the caller.
    EXPECT_EQ(CellMoveTarget(sheet->Grid(), c.key, c.row, c.col, row, col), c.moves);
    if (c.moves) {
      EXPECT_EQ(row, c.toRow);
      EXPECT_EQ(col, c.toCol);
    }
  }
  // Shown cells stay; others come in with the margin.
  EXPECT_EQ(RevealShift({10, 10, 50, 30}, 100, 100, 2), (taskmodel::TPoint{0, 0}));
  // Right and bottom edges beyond the view: 130 - 100 + 2 = 32 and 140 - 100 + 2 = 42.
  EXPECT_EQ(RevealShift({90, 120, 130, 140}, 100, 100, 2), (taskmodel::TPoint{32, 42}));
  // Left and top edges before the view give negative shifts: -20 - 10 = -30 and -5 - 10 = -15.
  EXPECT_EQ(RevealShift({-20, -5, 10, 15}, 100, 100, 10), (taskmodel::TPoint{-30, -15}));
}

TEST(DeleteKey, DropsTheIndicatorsOfTheWholeBlockOnListSheetsOnly) {
  // The same steps run on a basic sheet as the counter-check: there the key must leave bindings,
  // modified flag and undo list alone.
  for (int kind : {int(model::skListQuery), int(model::skBasic)}) {
    SCOPED_TRACE(kind);
    auto list = BuildNewSheet(nullptr, "L1", kind, 3, 3, 22, 72);
    model::TRPdatagrid &grid = list->Grid();
    for (int col : {1, 2, 3})
      grid.Cell(2, col)->Data().Def()->LinkedObject = std::make_unique<taskmodel::TLinkObj>(0);
    // The selection takes in A2 and B2 but not C2, whose binding must survive.
    grid.SetSelection(1, 2, 1, 2);
    // Cleared so that the flag tested below can come from the deletion alone and not from building
    // the sheet.
    list->SetModified(false);
    // The undo factory is shared, so steps are counted from here and not from zero.
    const int steps = taskmodel::GetUndoFactory().UndoCount();
    const bool listSheet = kind == model::skListQuery;
    EXPECT_EQ(DeleteIndicatorBindings(*list), listSheet);
    EXPECT_EQ(grid.Cell(2, 1)->Data().Def()->LinkedObject == nullptr, listSheet);
    EXPECT_EQ(grid.Cell(2, 2)->Data().Def()->LinkedObject == nullptr, listSheet);
    EXPECT_NE(grid.Cell(2, 3)->Data().Def()->LinkedObject, nullptr);
    EXPECT_EQ(list->Modified(), listSheet);
    // Nothing left to drop: no step is left behind.
    const int after = taskmodel::GetUndoFactory().UndoCount();
    EXPECT_FALSE(DeleteIndicatorBindings(*list));
    EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), after);
    // Both cells are dropped in at most one step, so a single undo can bring them back together.
    EXPECT_LE(after - steps, 1);
  }
}

} // namespace
} // namespace designer::surface
