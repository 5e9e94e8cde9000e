/*
 * Checks the dialog that edits the properties of the selected cells, and the list of rows behind
 * it. The list is built from the sheet's current cell or selection, so that must be set first.
 * Typed values are checked row by row, with refusals shown in message boxes that the tests collect
 * in boxes; answers holds the replies to questions. Accepted values reach the cells when the
 * dialog closes with a yes or when ApplyAll is called. Tests that go through EditCellProperties
 * queue their scripts beforehand, since the call returns after the dialog has closed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QTest>

#include <fstream>

#include "calc/forms/exp_edit.h"
#include "calc/forms/formula_windows.h"
#include "common/text/name_value_text.h"
#include "controls/grids/property_view.h"
#include "designer/editor/cell_property_form.h"
#include "designer/model/model_cell.h"
#include "designer/model/model_head_objects.h"
#include "designer/model/model_sheet.h"
#include "designer/surface/cell_edit_rules.h"
#include "designer/surface/custom_property.h"
#include "designer/surface/sheet_surface.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/undo/undo_framework.h"
#include "tests/designer/editor/editor_fixture.h"
#include "tests/support/code_file_builder.h"
#include "tests/support/pictures.h"
#include "tests/support/scripted_dialogs.h"

namespace designer::editor::testing {
namespace {

// Adds a small sheet without a task and helpers for reading row names and typing values. The sheet
// has both a fixed cell and numeric ones, so a selection can be of one sort or mixed.
class CellPropertyFormTest : public EditorFixture {
protected:
  // A sheet without a task: 3 x 3 numeric cells (14, 2), A1 fixed.
  std::unique_ptr<model::TRPForm> Sheet() {
    auto sheet = surface::BuildNewSheet(nullptr, "B9", model::skBasic, 3, 3, 22, 72);
    sheet->Grid().Cell(1, 1)->MakeFixed("项目", false);
    return sheet;
  }
  static std::vector<std::string> Names(const surface::TCellPropertyItems &items) {
    std::vector<std::string> names;
    for (const auto &row : items.Rows)
      names.push_back(row.Name);
    return names;
  }
  // Types into the row as SetRow does, keeping only the boxes of this
  // value (leaving a refused row checks it again).
  void Type(controls::TPropertyView &grid, const std::string &name, const std::string &value) {
    grid.SelectCell(1, grid.FindRow(name));
    // This has to stand between the selection and the commit. Moving to another row can report the
    // old refusal once more, and that box would be counted against the new value.
    boxes.clear();
    grid.InplaceEditor().setText(gbk::ToQString(value));
    grid.CommitValue();
  }
};

bool Has(const std::vector<std::string> &names, const char *name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The selection decides which rows exist: a single data cell has a field name, a block of data
// cells has the data rows without it, and a block that includes a fixed cell keeps just rows such
// as the alignment.
TEST_F(CellPropertyFormTest, RowsOfACellAMixedBlockAndADataBlock) {
  auto sheet = Sheet();
  model::TRPdatagrid &grid = sheet->Grid();
  grid.SetCurrent(2, 2);
  grid.Cell(2, 2)->Data().Def()->Len = 14;
  {
    TCellPropertyForm form(*sheet);
    EXPECT_EQ(form.windowTitle(), gbk::ToQString("表元属性--B2"));
    const surface::TCellPropertyItems &items = form.Items();
    EXPECT_EQ(items.Rows.front().Name, "FieldName");
    EXPECT_EQ(items.Value("DataKind"), "浮点型");
    EXPECT_EQ(items.Value("Size"), "14");
    EXPECT_EQ(items.Value("Dec"), "2");
    EXPECT_TRUE(Has(Names(items), "dataRange"));
    EXPECT_EQ(form.PropertyView().PropCount(), static_cast<int>(items.Rows.size()));
    // Character-only rows are read-only on a number.
    EXPECT_TRUE(form.PropertyView().IsReadOnly("IsCodeInput"));
    EXPECT_FALSE(form.PropertyView().IsReadOnly("Dec"));
    // The view has no heading row that shifts the index, so its row 2 is Rows[2].
    form.PropertyView().SelectCell(1, 2);
    EXPECT_EQ(form.StatusText()->text(), gbk::ToQString(items.Rows[2].Caption));
    EXPECT_TRUE(testsupport::SavePicture(form, "SetObjPro"));
  }
  // Fixed A1 with numbers: no data rows.
  grid.SetSelection(1, 2, 1, 2);
  {
    surface::TCellPropertyItems mixed(*sheet);
    EXPECT_EQ(mixed.Caption(), "表元属性--[A1:B2]");
    EXPECT_FALSE(Has(Names(mixed), "DataKind"));
    EXPECT_TRUE(Has(Names(mixed), "Horizontal"));
  }
  // Numbers alone: data rows without the field name; differing rows
  // empty, the font always.
  grid.Cell(2, 3)->Layout().SetHorizontal(0);
  // B2 and C2 now differ in their horizontal alignment, so the block shows that row empty. The
  // vertical alignment was left alone and still shows its common value.
  grid.Cell(2, 2)->Layout().SetHorizontal(2);
  // The arguments are the first and last index of each direction, not two corners: 2, 3, 2, 3
  // covers B2 to C3.
  grid.SetSelection(2, 3, 2, 3);
  surface::TCellPropertyItems data(*sheet);
  EXPECT_EQ(data.Caption(), "表元属性--[B2:C3]");
  EXPECT_FALSE(Has(Names(data), "FieldName"));
  EXPECT_EQ(data.Value("DataKind"), "浮点型");
  EXPECT_EQ(data.Value("Horizontal"), "");
  EXPECT_EQ(data.Value("Font"), "");
  EXPECT_EQ(data.Value("Vertical"), "居中");
}

// C3 already holds DUP, so typing dup in B2 is refused: names are compared without regard to case.
TEST_F(CellPropertyFormTest, FieldNamesAreCheckedAndARefusedOneKeepsTheDialogOpen) {
  auto sheet = Sheet();
  sheet->Grid().Cell(3, 3)->Data().Def()->SetExtraText(&taskmodel::TDataCellExtras::DBFieldName,
                                                       "DUP");
  sheet->Grid().SetCurrent(2, 2);
  TCellPropertyForm form(*sheet);
  form.show();
  // The message quotes the name in capitals although small letters are typed. 31 characters are
  // one too many; the case with 30 passes.
  const std::string syntax31 = "字段名" + std::string(31, 'A') +
                               "不合法，字段名只能是字母,下划线和数字组合，且只能以字母开头，"
                               "长度不能超过30。";
  const struct {
    std::string typed;
    std::string error; // empty: accepted
  } cases[] = {
      {std::string(31, 'a'), syntax31},
      {"bbq", surface::FieldNameReservedText},
      {"Userid", surface::FieldNameReservedText},
      {"行业", "字段名行业不合法，字段名只能是字母,下划线和数字组合，且只能以字母开头，"
               "长度不能超过30。"},
      {"dup", surface::FieldNameTakenText},
      {"1AB", "字段名1AB不合法，字段名只能是字母,下划线和数字组合，且只能以字母开头，"
              "长度不能超过30。"},
      {std::string(30, 'b'), ""},
      {"", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.typed);
    Type(form.PropertyView(), "FieldName", c.typed);
    EXPECT_EQ(Errors(),
              c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error});
    // The flag follows the latest value, so a good name after a refused one clears the refusal.
    EXPECT_EQ(form.Items().Accepted, c.error.empty());
    // The refused value stays shown.
    EXPECT_EQ(form.PropertyView().GetValue("FieldName"), c.typed);
  }
  // A refused value keeps the dialog open, also on Escape.
  SetRow(form.PropertyView(), "FieldName", "bbq");
  // Closing is refused as long as the row holds a reserved name, whichever way the dialog is left.
  form.reject();
  EXPECT_TRUE(form.isVisible());
  form.EscapeClose();
  EXPECT_TRUE(form.isVisible());
  SetRow(form.PropertyView(), "FieldName", "GOOD_1");
  // With a valid name the close asks whether to save. The reply must be in place before reject,
  // which asks the question and writes the name on yes.
  answers = {lib::IDYES};
  form.reject();
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(form.Unchanged());
  EXPECT_EQ(sheet->Grid().Cell(2, 2)->Data().Def()->Extras().DBFieldName, "GOOD_1");
}

// Header and footer data items are fields of the sheet's table too: a
// cell may not take an item's name, nor an item a cell's or another
// item's; an item keeps its own.
TEST_F(CellPropertyFormTest, FieldNamesOfHeaderDataItemsAreTaken) {
  auto sheet = Sheet();
  sheet->Grid().Cell(3, 3)->Data().Def()->SetExtraText(&taskmodel::TDataCellExtras::DBFieldName,
                                                       "CELLF");
  auto first = model::TRPDataHead::Create("SJX1", model::hkDataItem, {10, 10, 90, 30}, *sheet);
  auto second = model::TRPDataHead::Create("SJX2", model::hkDataItem, {10, 40, 90, 60}, *sheet);
  first->Data().Def()->SetExtraText(&taskmodel::TDataCellExtras::DBFieldName, "HEADF");
  sheet->Grid().SetCurrent(2, 2);
  // Built for the current cell, which is why SetCurrent comes first. The next two lists are built
  // for a header item and do not depend on the selection.
  surface::TCellPropertyItems cell(*sheet);
  surface::TCellPropertyItems own(*sheet, *first);
  surface::TCellPropertyItems other(*sheet, *second);
  const struct {
    surface::TCellPropertyItems *items;
    const char *typed;
    bool taken;
  } cases[] = {
      {&cell, "headf", true},   {&cell, "cellf", true}, {&other, "HeadF", true},
      {&other, "CELLF", true},  {&own, "HEADF", false}, {&own, "OTHER", false},
      {&other, "OTHER", false},
  };
  // CheckFieldName stores nothing: OTHER passes for the first item and afterwards for the second
  // as well. An empty answer means that the name is free.
  for (const auto &c : cases)
    EXPECT_EQ(c.items->CheckFieldName(c.typed),
              c.taken ? std::string(surface::FieldNameTakenText) : std::string())
        << c.typed;
}

// Decimals must stay below the size less one, whichever of the two is typed. With size 4 the limit
// is 3, so 3 is refused and 2 passes; with 1 decimal a size of 2 is refused, as 1 is not below 1.
TEST_F(CellPropertyFormTest, SizesDecimalsAndTypes) {
  auto sheet = Sheet();
  sheet->Grid().SetCurrent(2, 2);
  TCellPropertyForm form(*sheet);
  controls::TPropertyView &grid = form.PropertyView();
  // Row, typed value, refusal; each step starts from the one before.
  const struct {
    const char *row, *typed, *error;
  } steps[] = {
      {"Dec", "0", nullptr},
      {"Size", "4", nullptr},
      {"Dec", "3", surface::DecimalsRefusedText}, // not below 4 - 1
      {"Dec", "2", nullptr},
      {"Dec", "1", nullptr},
      {"Dec", "x", surface::DecimalsRefusedText},
      {"Dec", "-1", surface::DecimalsRefusedText},
      {"Dec", "1", nullptr},
      {"Size", "0", surface::SizeRefusedText},
      {"Size", "2", surface::SizeRefusedText}, // 1 is not below 2 - 1
      {"Size", "20", nullptr},
      {"BkColor", "FFG", surface::ColourRefusedText},
      {"BkColor", "ff00", nullptr},
      {"DataKind", "图形", surface::PictureCellRefusedText},
  };
  // The form is kept between the steps, so moving or removing one can change the outcome of a
  // later one. Size 2, for instance, is refused because the decimals stand at 1 by then.
  for (const auto &s : steps) {
    SCOPED_TRACE(std::string(s.row) + "=" + s.typed);
    Type(grid, s.row, s.typed);
    EXPECT_EQ(Errors(), s.error ? std::vector<std::string>{s.error} : std::vector<std::string>{});
  }
  // A whole number takes its size; characters enable code input.
  SetRow(grid, "DataKind", "整型");
  // The whole number type fixes its own size, locks both rows and empties the decimals.
  EXPECT_EQ(grid.GetValue("Size"), "8");
  EXPECT_TRUE(grid.IsReadOnly("Size"));
  EXPECT_TRUE(grid.IsReadOnly("Dec"));
  EXPECT_EQ(grid.GetValue("Dec"), "");
  SetRow(grid, "DataKind", "字符串");
  EXPECT_FALSE(grid.IsReadOnly("IsCodeInput"));
  EXPECT_EQ(grid.GetValue("IsCodeInput"), "否");
  // The code name stays locked until code input is switched on.
  EXPECT_TRUE(grid.IsReadOnly("IsCodeInput.CodeName"));
  // Multiple selection and code input exclude each other: switching on the second sets the first
  // back to no.
  SetRow(grid, "IsMultiSel", "是");
  SetRow(grid, "IsCodeInput", "是");
  EXPECT_EQ(grid.GetValue("IsMultiSel"), "否");
  EXPECT_FALSE(grid.IsReadOnly("IsCodeInput.CodeName"));
  EXPECT_EQ(grid.GetValue("IsCodeInput.CodeFormat"), "代码");
}

TEST_F(CellPropertyFormTest, AnEmptySizeOfABlockTakesTheDefaultsOfItsNewType) {
  auto sheet = Sheet();
  // One cell of the block gets another size than the rest, so the common size is shown empty.
  // Changing the type must then fill in a size, here 24 for characters, rather than leave the row
  // blank.
  sheet->Grid().Cell(2, 3)->Data().Def()->Len = 10;
  sheet->Grid().SetSelection(2, 3, 2, 3);
  surface::TCellPropertyItems items(*sheet);
  EXPECT_EQ(items.Value("Size"), "");
  std::string value = "字符串";
  EXPECT_TRUE(items.ValueChanged("DataKind", value));
  EXPECT_EQ(items.Value("Size"), "24");
}

TEST_F(CellPropertyFormTest, ABlockIsWrittenAsOneUndoStepAndEscapeWritesNothing) {
  auto sheet = Sheet();
  model::TRPdatagrid &grid = sheet->Grid();
  // Steps left from earlier work would spoil the counts below.
  taskmodel::GetUndoFactory().Clear();
  grid.SetSelection(2, 3, 2, 3);
  testsupport::TScriptedDialogs dialogs;
  // Runs inside EditCellProperties while the dialog is open. Two rows are changed and the form is
  // then left through reject, which asks whether to save.
  dialogs.Then([this](QDialog &dialog) {
    auto &form = dynamic_cast<TCellPropertyForm &>(dialog);
    SetRow(form.PropertyView(), "Horizontal", "右对齐");
    SetRow(form.PropertyView(), "DataKind", "字符串");
    answers = {lib::IDYES};
    form.reject();
  });
  EXPECT_TRUE(EditCellProperties(*sheet));
  EXPECT_EQ(boxes, std::vector<std::string>{"确定?|表元某些属性已修改,要保存吗?"});
  for (int r = 2; r <= 3; ++r)
    for (int c = 2; c <= 3; ++c) {
      EXPECT_EQ(grid.Cell(r, c)->Data().DataKind(), 'C');
      EXPECT_EQ(grid.Cell(r, c)->Layout().Horizontal(), 2);
      // Untouched rows keep each cell's own.
      EXPECT_EQ(grid.Cell(r, c)->Layout().Vertical(), 5);
    }
  // The new type brought its default size with it, although no size was typed.
  EXPECT_EQ(grid.Cell(2, 2)->Data().Size(), 24);
  EXPECT_TRUE(sheet->Modified());
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), 1);
  // One undo takes back both changed rows, checked at the far corner of the block.
  taskmodel::GetUndoFactory().Undo();
  EXPECT_EQ(grid.Cell(3, 3)->Data().DataKind(), 'N');
  EXPECT_NE(grid.Cell(3, 3)->Layout().Horizontal(), 2);

  // Escape: no question, nothing written, no undo step.
  boxes.clear();
  dialogs.Then([](QDialog &dialog) {
    auto &form = dynamic_cast<TCellPropertyForm &>(dialog);
    SetRow(form.PropertyView(), "Horizontal", "左对齐");
    // The key goes to the cell editor inside the view, where the focus would be while typing, and
    // it is the release that closes the dialog.
    QTest::keyRelease(&form.PropertyView().InplaceEditor(), Qt::Key_Escape);
  });
  EXPECT_FALSE(EditCellProperties(*sheet));
  EXPECT_TRUE(boxes.empty());
  EXPECT_NE(grid.Cell(2, 2)->Layout().Horizontal(), 0);
  // The undo above had already brought the count to 0, so a step from this dialog would show.
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), 0);
}

// "默认值", "填报说明" and the style expressions are edited through their
// buttons (formula editor, memo box) and written, compiled, with the other
// rows; "计算条件" shows only for a calculated cell.
TEST_F(CellPropertyFormTest, DefaultValueConditionAndNoteRowsAreEditedByTheirButtons) {
  auto task = OpenTask();
  model::TRPForm &sheet = *task->SheetByName("B1");
  model::TRPdatagrid &grid = sheet.Grid();
  // Collects the main cells that are not fixed. The first one is edited through the dialog, the
  // second is made a calculated cell that the first one's colour expression reads.
  std::vector<std::pair<int, int>> data;
  for (int r = 1; r <= grid.Rows(); ++r)
    for (int c = 1; c <= grid.Cols(); ++c)
      if (grid.Cell(r, c)->IsMainCell() && !grid.Cell(r, c)->IsFixed())
        data.emplace_back(r, c);
  ASSERT_GE(data.size(), 2u);
  const auto [row, col] = data[0];
  model::TRPCell &calculated = *grid.Cell(data[1].first, data[1].second);
  // The cell is given a formula and marked as calculated before its row list is built, since the
  // list is put together from the cell's state at that moment.
  calculated.Data().SetFormula({"1+1", ""});
  calculated.Data().SetIsCalc(true);
  grid.SetCurrent(data[1].first, data[1].second);
  {
    surface::TCellPropertyItems items(sheet);
    EXPECT_TRUE(Has(Names(items), "CalcCondition"));
  }
  grid.SetCurrent(row, col);
  taskmodel::GetUndoFactory().Clear();
  testsupport::TScriptedDialogs dialogs;
  // The script holds a reference to the calculated cell, which lives in the open task until after
  // the call. The edited cell is not calculated and so lacks the condition row.
  dialogs.Then([this, &calculated](QDialog &dialog) {
    auto &form = dynamic_cast<TCellPropertyForm &>(dialog);
    const std::vector<std::string> names = Names(form.Items());
    EXPECT_TRUE(Has(names, "DefaultValue"));
    EXPECT_TRUE(Has(names, "Note"));
    EXPECT_FALSE(Has(names, "CalcCondition"));
    // What the formula editor gives back is stored as the row's value.
    std::string value = "12.5";
    // The formula editor itself is not opened. Its result is passed to the check and then put into
    // the row by hand, and Modified is set further down because these changes bypass the view.
    ASSERT_TRUE(form.Items().ValueChanged("DefaultValue", value));
    form.Items().Find("DefaultValue")->Value = value;
    std::string colour = calculated.CellName() + ">0";
    ASSERT_TRUE(form.Items().ValueChanged("bkcolorexp", colour));
    form.Items().Find("bkcolorexp")->Value = colour;
    form.Items().Modified = true;
    // Opens the memo box, which the second script answers before this call returns, so the note
    // can be read on the next line.
    form.PropertyView().OnBtnNotify(nullptr, "Note");
    EXPECT_EQ(form.Items().Value("Note"), "按万元填写");
    answers = {lib::IDYES};
    form.reject();
  });
  // Queued second because it opens second, from inside the first dialog's script.
  dialogs.Then([](QDialog &memo) {
    auto &box = dynamic_cast<QInputDialog &>(memo);
    EXPECT_EQ(box.windowTitle(), gbk::ToQString("编辑填报说明"));
    box.setTextValue(gbk::ToQString("按万元填写"));
    box.accept();
  });
  EXPECT_TRUE(EditCellProperties(sheet));
  // Both forms are stored: zzexp keeps the text as typed and hzexp the compiled expression.
  EXPECT_EQ(grid.Cell(row, col)->Data().DefaultValue().zzexp, "12.5");
  EXPECT_FALSE(grid.Cell(row, col)->Data().DefaultValue().hzexp.empty()) << "compiled";
  EXPECT_EQ(surface::EditorStartText(surface::dmNote, *grid.Cell(row, col)), "按万元填写");
  const taskmodel::TMainCell &main = *grid.Cell(row, col)->Main();
  // Stops the test here when the cell has no style expressions, since the next lines read through
  // Exps.
  ASSERT_TRUE(main.Exps);
  EXPECT_EQ(main.Exps->BkColorExp, calculated.CellName() + ">0");
  EXPECT_FALSE(main.Exps->BkColorHzExp.empty()) << "compiled";
  // The runtime repaints the cell when the one its colour reads changes.
  EXPECT_EQ(
      sheet.Report().StyleSequences[0].TargetsReading(sheet.SheetCode(), calculated.CellName()),
      std::vector<std::string>{grid.Cell(row, col)->FullName()});
  // The default value, the colour expression and the note were written together as one step.
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), 1);
}

TEST_F(CellPropertyFormTest, CellExtensionValuesAreStoredAsTheirCodes) {
  auto task = OpenTask();
  {
    // The inner block closes the stream, so the code file is complete on disk before the task
    // reads it.
    std::ofstream out(fs::ToNative(task->CodeFolder() + "HY.COD"), std::ios::binary);
    out << testsupport::SegmentCodeFile({2}, {{"01", {"农业"}}, {"02", {"工业"}}});
  }
  // Declares an extra cell property hy whose values come from the code table HY. This has to be
  // done before the row list is built, or the row addprops.hy would not be there.
  surface::SetTaskCustomPropertyText(
      *task, "<cell>\r\n<property name=hy>\r\ncaption=行业\r\ncode=HY\r\n</property>\r\n</cell>");
  model::TRPForm &sheet = *task->Sheet(1);
  taskmodel::TMainCell &main = *sheet.Grid().Cell(1, 1)->Main();
  ::common::SetParamValue(main.EditPropertyText(), "hy", "01");
  sheet.Grid().SetCurrent(1, 1);
  surface::TCellPropertyItems items(sheet);
  const surface::TCellPropertyRow *row = items.Find("addprops.hy");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->Caption, "行业");
  // The cell stores the bare code 01; the row adds the name from the table, and its list offers
  // the entries in the same form.
  EXPECT_EQ(row->Value, "01 农业");
  EXPECT_EQ(row->List, "01 农业,02 工业");
  std::string value = "02 工业";
  // The value arrives as list text, code and name together. What ends up in the cell is the code
  // 02 alone, so a later change of the name in the table does not touch stored cells.
  items.ValueChanged("addprops.hy", value);
  items.ApplyAll();
  EXPECT_EQ(::common::FetchParamValue(main.PropertyText(), "hy"), "02");
}

} // namespace
} // namespace designer::editor::testing
