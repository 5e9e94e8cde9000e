// "万元表转成角分表" and "报表数值指标设为默认值" through the frame on a
// built task: amounts widened to 14 with 2 decimals and the unit text
// "单位：万元" turned into "单位：  元", each one undo step.
#include "designer/shell/default_commands.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>

#include "designer/editor/sheet_view.h"
#include "designer/model/model_project.h"
#include "designer/surface/sheet_magnitude.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/undo/undo_framework.h"
#include "tests/designer/shell/task_frame_fixture.h"
#include "tests/support/scripted_dialogs.h"

namespace designer::shell {
namespace {

namespace builder = samples::builder;

// Both tests start from a sheet with two numeric cells, B2 an amount of 10 digits without decimals
// and B3 a count of 12 with 4, and a heading cell that carries the unit text.
class DefaultCommandTest : public TaskFrameFixture {
protected:
  void InstallCommands() override { defaults = InstallDefaultCommands(*form, *commands); }
  void ReleaseCommands() override { defaults.reset(); }
  // The base SetUp runs first, since OpenSheet works on the frame it prepares.
  void SetUp() override {
    TaskFrameFixture::SetUp();
    builder::BuiltTask task;
    task.name = "WAN";
    task.caption = "万元";
    builder::BuiltReport units{"XXB", "单位表", taskmodel::rkFixed, {}, {}};
    units.rows = {{"单位名称", taskmodel::dtChar, 60, 0, {}, {}, {}}};
    builder::BuiltReport sheet{"B1", "表一", taskmodel::rkFixed, {}, {}};
    sheet.rows = {{"收入", taskmodel::dtNumeric, 10, 0, {}, {}, {}},
                  {"人数", taskmodel::dtNumeric, 12, 4, {}, {}, {}}};
    task.reports = {units, sheet};
    view = OpenSheet(task, "B1");
    ASSERT_NE(view, nullptr);
    taskmodel::TReport &report = view->Sheet().Report();
    auto head = std::make_unique<taskmodel::THeadCell>(&report);
    head->HeadMainCell()->Name = "HH1";
    head->HeadMainCell()->Kind = taskmodel::ckText;
    head->HeadMainCell()->Text = "单位：万元";
    head->HeadMainCell()->Rect = {10, 10, 120, 30};
    // Taken before the move below, which leaves head null. The cell itself stays at the same
    // address, so the pointer remains good while the report owns it.
    unit = head->HeadMainCell();
    report.Labels().AddHeadCell(std::move(head));
    // Must match the Name given to the heading cell above; FindUnitHeadItem is expected to return
    // it.
    report.AdjustDatahead = "HH1";
    report.NeedAdjust = true;
    B(3).IsUnitAdjust = false; // a count takes no part in the rounding
  }
  // Row is the number in the cell's reference, so B(2) is "B2". The result is dereferenced
  // unchecked, so only rows with a data cell may be asked for.
  taskmodel::TDataCell &B(int row) {
    return *view->Sheet().Report().DataCellByRef("B" + std::to_string(row));
  }
  // The cast is unchecked: the dialog must be a message box that has the given button.
  static testsupport::TScriptedDialogs::Answer Click(QMessageBox::StandardButton button) {
    return [button](QDialog &box) { static_cast<QMessageBox &>(box).button(button)->click(); };
  }

  std::unique_ptr<TDefaultCommands> defaults;
  editor::TRPForm *view = nullptr;
  taskmodel::THeadMainCell *unit = nullptr;
};

TEST_F(DefaultCommandTest, AWanYuanTaskBecomesAYuanTaskAsOneStep) {
  EXPECT_TRUE(surface::IsMagnitudeInWan(view->Sheet()));
  EXPECT_EQ(surface::FindUnitHeadItem(view->Sheet()), "HH1");
  // Steps are counted from here, so the test does not depend on how many the set-up left behind.
  const int before = taskmodel::GetUndoFactory().UndoCount();
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then(Click(QMessageBox::Yes));
    form->RunCommand("wanyuan2yuan");
    EXPECT_EQ(dialogs.texts.at(0), gbk::ToQString(surface::ConvertToYuanQuestion));
  }
  // Two blanks replace 万, which takes two bytes in GBK, so the text keeps its length in bytes.
  EXPECT_EQ(unit->Text, "单位：  元");
  EXPECT_EQ(B(2).Len, 14);
  EXPECT_EQ(B(2).Dec, 2);
  // B3 keeps its 12 digits because IsUnitAdjust is off for it, while B2 went from 10 to 14.
  EXPECT_EQ(B(3).Len, 12);
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), before + 1);
  {
    // The unit text no longer says 万元, so a second run asks nothing and only tells that this is no
    // such task.
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then(Click(QMessageBox::Ok));
    form->RunCommand("wanyuan2yuan");
    EXPECT_EQ(dialogs.texts.at(0), gbk::ToQString(surface::NotWanYuanTaskText));
  }
  // A single undo brings back the text and the cell sizes together.
  taskmodel::GetUndoFactory().Undo();
  EXPECT_EQ(unit->Text, "单位：万元");
  EXPECT_EQ(B(2).Len, 10);
}

TEST_F(DefaultCommandTest, NumericCellsTakeTheTasksDefault) {
  const model::TNumericDefault value = view->Sheet().Project()->NumericDefault();
  // B3 starts at 12 and 4; with the same values as default, the command would have nothing visible
  // to change.
  ASSERT_FALSE(value.Size == 12 && value.Dec == 4);
  const int before = taskmodel::GetUndoFactory().UndoCount();
  form->RunCommand("setrpzbtodefault");
  // The cell takes the default although its IsUnitAdjust is off; that flag does not hold this
  // command back.
  EXPECT_EQ(B(3).Len, value.Size);
  EXPECT_EQ(B(3).Dec, value.Dec);
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), before + 1);
  taskmodel::GetUndoFactory().Undo();
  EXPECT_EQ(B(3).Len, 12);
}

} // namespace
} // namespace designer::shell
