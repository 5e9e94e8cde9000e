/*
 * Drives the two custom property forms against a task built on disk: one declares the properties,
 * the other fills in values for them. Declarations are typed into the grids and then parsed back
 * from the text the task keeps, so the checks see what was stored and not what the grid shows. The
 * value form works the other way round: the declaration text is set first and the form makes its
 * rows from it. The fixture's queue answers the save question and records each box, which lets a
 * test tell a silent refusal from a reported one.
 */
#include <gtest/gtest.h>

#include <QTabWidget>
#include <QTableWidget>

#include <fstream>

#include "controls/grids/property_view.h"
#include "designer/editor/custom_propertys_form.h"
#include "designer/editor/report_add_props.h"
#include "designer/model/model_sheet.h"
#include "designer/surface/custom_property.h"
#include "platform/gbk/qstring_codec.h"
#include "tests/designer/editor/editor_fixture.h"
#include "tests/support/code_file_builder.h"
#include "tests/support/pictures.h"

namespace designer::editor::testing {
namespace {

using CustomPropertyForms = EditorFixture;

std::string DeclaredText(const model::TRpProject &task) {
  return surface::TaskCustomPropertyText(task);
}

TEST_F(CustomPropertyForms, DeclarationGridsRefuseDropAndStore) {
  auto task = OpenTask();
  {
    // The inner scope closes the stream, so the code file is complete on disk before a form is
    // opened. Binary mode keeps the built bytes unchanged.
    std::ofstream out(fs::ToNative(task->CodeFolder() + "HY.COD"), std::ios::binary);
    out << testsupport::SegmentCodeFile({2}, {{"01", {"农业"}}});
  }
  TfrmCustomPropertys form(*task);
  EXPECT_EQ(form.windowTitle(), gbk::ToQString("自定义属性"));
  EXPECT_EQ(form.Grid(0)->horizontalHeaderItem(2)->text(), gbk::ToQString("关联代码组"));
  EXPECT_EQ(form.Grid(0)->rowCount(), 16);

  // Entries are typed in order into one form, so each sees those before it: "HY" in row 1 is
  // refused because row 0 already holds "hy", and names are compared without regard to case.
  const struct {
    int page, row, col;
    const char *text;
    bool accepted;
    const char *box; // the message shown, if any
  } typed[] = {
      {0, 0, 0, "hy", true, nullptr},
      {0, 0, 1, "行业", true, nullptr},
      {0, 0, 2, "HY", true, nullptr},
      {0, 1, 0, "HY", false, nullptr}, // the same name in another row: dropped
      {0, 1, 0, "行业代码", true, nullptr},
      {0, 2, 0, "a b", false, surface::CustomPropertyBadNameText},
      {0, 2, 0, "x=1", false, surface::CustomPropertyBadNameText},
      {0, 0, 0, "Hy", true, nullptr}, // its own row may change its case
      {1, 0, 0, "hy", true, nullptr}, // another page is another list
      {2, 0, 0, "nsr", true, nullptr},
  };
  for (const auto &t : typed) {
    SCOPED_TRACE(t.text);
    boxes.clear();
    // A refused entry must leave the cell as it was, so the old text is read first. For the
    // repeated name in row 1 that is the empty text.
    const std::string before = form.CellText(t.page, t.row, t.col);
    EXPECT_EQ(form.SetCellText(t.page, t.row, t.col, t.text), t.accepted);
    EXPECT_EQ(form.CellText(t.page, t.row, t.col), t.accepted ? t.text : before);
    // A repeated name is dropped without a word, while a name with a blank or an equals sign
    // raises the error box; a null box expects silence.
    EXPECT_EQ(boxes, t.box ? std::vector<std::string>{std::string("错误|") + t.box}
                           : std::vector<std::string>{});
  }
  // The delegate's editor goes through the same rule.
  QTableWidget &grid = *form.Grid(0);
  grid.setCurrentCell(3, 0);
  // Opens the cell's real editor, which then exists as a child of the grid and can be found there.
  // The text goes in through it and not through SetCellText.
  grid.editItem(grid.item(3, 0));
  auto *editor = grid.findChild<QLineEdit *>();
  ASSERT_TRUE(editor);
  editor->setText(gbk::ToQString("行业"));
  grid.setCurrentCell(4, 1); // leaving the cell commits it
  EXPECT_EQ(form.CellText(0, 3, 0), "行业");
  // DeleteRow takes just a row number, so the page it works on has to be the current one.
  form.PageControl()->setCurrentIndex(0);
  // The rows below move up: the blank row 2 becomes row 1, and "行业" goes from row 3 to row 2.
  form.DeleteRow(1);
  EXPECT_EQ(form.CellText(0, 1, 0), "");
  EXPECT_EQ(form.CellText(0, 2, 0), "行业");
  EXPECT_TRUE(testsupport::SavePicture(form, "CustomProps"));

  form.accept();
  surface::TCustomPropery stored;
  stored.LoadFromText(DeclaredText(*task));
  // The blank row between the two names is not stored, so rows 0 and 2 of the grid become items 0
  // and 1.
  ASSERT_EQ(stored.Cell.Count(), 2);
  EXPECT_EQ(stored.Cell.Items(0).Name, "Hy");
  EXPECT_EQ(stored.Cell.Items(0).Caption(), "行业");
  EXPECT_EQ(stored.Cell.Items(0).CodeGroup(), "HY");
  // The test typed no type for this property, so "C" is what a declaration gets by itself.
  EXPECT_EQ(stored.Cell.Items(0).Type(), "C");
  EXPECT_EQ(stored.Cell.Items(1).Name, "行业");
  EXPECT_EQ(stored.Report.Count(), 1);
  EXPECT_EQ(stored.Task.Items(0).Name, "nsr");

  // "清空" empties only the page shown; Cancel writes nothing.
  TfrmCustomPropertys again(*task);
  again.PageControl()->setCurrentIndex(0);
  again.ClearPage();
  EXPECT_EQ(again.CellText(0, 0, 0), "");
  EXPECT_EQ(again.CellText(1, 0, 0), "hy");
  const std::string kept = DeclaredText(*task);
  again.reject();
  EXPECT_EQ(DeclaredText(*task), kept);
}

TEST_F(CustomPropertyForms, ADamagedDeclarationTextIsNamedAndNothingOpens) {
  auto task = OpenTask();
  surface::SetTaskCustomPropertyText(*task, "<customproperty>\r\n<cell>\r\n<property name=a>");
  // Setting the text may itself mark the task as modified, so the flag is lowered here; the last
  // check then speaks for the call below alone.
  task->Modified = false;
  // No dialog handler is queued, because the call has to report the damage and return without
  // opening the form.
  EditCustomPropertyDeclarations(*task);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("customProperty"), std::string::npos);
  EXPECT_FALSE(task->Modified);
}

TEST_F(CustomPropertyForms, ExtensionValuesAskBeforeTheyAreStored) {
  auto task = OpenTask();
  {
    std::ofstream out(fs::ToNative(task->CodeFolder() + "HY.COD"), std::ios::binary);
    out << testsupport::SegmentCodeFile({2}, {{"01", {"农业"}}, {"02", {"工业"}}});
  }
  // Declares one property tied to the code group HY and one with free text, which gives the two
  // rows counted below.
  surface::SetTaskCustomPropertyText(
      *task, "<report>\r\n<property name=hy>\r\ncaption=行业\r\ncode=HY\r\n</property>\r\n"
             "<property name=memo>\r\ncaption=备注\r\n</property>\r\n</report>");
  model::TRPForm &sheet = *task->Sheet(1);
  // Answers: Cancel keeps the form, No discards, Yes stores.
  struct {
    int answer;
    bool closes, reported;
    const char *hy, *memo;
  } runs[] = {{lib::IDCANCEL, false, false, "", ""},
              {lib::IDNO, true, true, "", ""},
              {lib::IDYES, true, true, "02", "新的"}};
  for (const auto &run : runs) {
    SCOPED_TRACE(run.answer);
    TReportAddProps form(sheet, surface::ReportLevel);
    EXPECT_EQ(form.windowTitle(), gbk::ToQString("报表扩展属性"));
    form.show();
    controls::TPropertyView &grid = form.PropertyView();
    EXPECT_EQ(grid.PropCount(), 2);
    SetRow(grid, "hy", "02 工业");
    SetRow(grid, "memo", "新的");
    if (run.answer == lib::IDYES) {
      EXPECT_TRUE(testsupport::SavePicture(form, "ReportAddProps"));
    }
    boxes.clear();
    answers = {run.answer};
    form.reject();
    EXPECT_EQ(boxes, std::vector<std::string>{"确定?|报表某些扩展属性已修改,要保存吗?"});
    EXPECT_EQ(form.isVisible(), !run.closes);
    // Discarding with No also counts as changed for the caller; only Cancel, which keeps the form
    // open, leaves Unchanged true.
    EXPECT_EQ(!form.Unchanged(), run.reported);
    // The row took "02 工业", but only the code "02" is stored, without its caption.
    EXPECT_EQ(surface::ExtensionValue(sheet, surface::ReportLevel, "hy"), run.hy);
    EXPECT_EQ(surface::ExtensionValue(sheet, surface::ReportLevel, "memo"), run.memo);
    // After Cancel the form is still open, so it is hidden before the next run makes its own.
    form.hide();
  }
  // Nothing changed: no question, nothing reported.
  boxes.clear();
  TReportAddProps quiet(sheet, surface::TaskLevel);
  EXPECT_EQ(quiet.windowTitle(), gbk::ToQString("任务扩展属性"));
  quiet.reject();
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(quiet.Unchanged());
}

} // namespace
} // namespace designer::editor::testing
