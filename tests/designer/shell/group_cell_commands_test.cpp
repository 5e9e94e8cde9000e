// "分组表元设置" through the frame on a list query of a built task: where the
// pop-up offers it, the runtime's dialog over the design program's task
// (code groups, compiles against the list's source), one undo step, and the
// grouping basis kept in the written sheet.
#include "designer/shell/group_cell_commands.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include "analysis/forms/group_basis_form.h"
#include "designer/editor/sheet_menus.h"
#include "designer/editor/sheet_view.h"
#include "designer/model/model_cell.h"
#include "designer/model/model_project.h"
#include "designer/surface/group_cells.h"
#include "designer/surface/sheet_menu_rules.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/undo/undo_framework.h"
#include "tests/designer/shell/task_frame_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/scripted_dialogs.h"

namespace designer::shell {
namespace {

namespace builder = samples::builder;

// GRP: the unit list, the source B1 (收入 number B2, 行业 a code cell of
// the two-level group HY in B3) and the list query LQ over B1 with two
// data columns B and C.
builder::BuiltTask GroupTask() {
  builder::BuiltTask task;
  task.name = "GRP";
  task.caption = "分组";
  builder::BuiltReport units{"XXB", "单位表", taskmodel::rkFixed, {}, {}};
  units.rows = {{"单位名称", taskmodel::dtChar, 60, 0, {}, {}, {}}};
  builder::BuiltReport source{"B1", "表一", taskmodel::rkFixed, {}, {}};
  source.rows = {{"收入", taskmodel::dtNumeric, 14, 2, {}, {}, {}},
                 {"行业", taskmodel::dtChar, 4, 0, {}, "HY", {}}};
  builder::BuiltReport list{"LQ", "清单", taskmodel::rkList, {}, {}};
  list.rows = {{"甲", taskmodel::dtChar, 20, 0, {}, {}, {}},
               {"乙", taskmodel::dtChar, 20, 0, {}, {}, {}}};
  list.valueColumns = 2;
  task.reports = {units, source, list};
  task.codeGroups = {{"HY", {1, 2}, {{"C", "制造业"}, {"C1", "纺织业"}, {"E", "建筑业"}}}};
  return task;
}

class GroupCellCommandTest : public TaskFrameFixture {
protected:
  void InstallCommands() override { groups = InstallGroupCellCommands(*form, *commands); }
  void ReleaseCommands() override { groups.reset(); }
  void SetUp() override {
    TaskFrameFixture::SetUp();
    view = OpenSheet(GroupTask(), "LQ");
    ASSERT_NE(view, nullptr);
    auto *query =
        dynamic_cast<taskmodel::TanalyseListObj *>(view->Sheet().Report().AnalyseObj.get());
    ASSERT_NE(query, nullptr);
    query->PlanarRpf = "B1";
  }
  model::TRPdatagrid &Grid() { return view->Sheet().Grid(); }
  taskmodel::TDataCell &Data(int row, int col) { return *Grid().Cell(row, col)->Data().Def(); }
  const taskmodel::TGroupDefCell *GroupAt(int row, int col) {
    return dynamic_cast<const taskmodel::TGroupDefCell *>(Data(row, col).LinkedObject.get());
  }
  void Select(int row, int col) {
    Grid().SetCurrent(row, col);
    Grid().CollapseSelection();
  }
  // N22 shown and N5 shown and enabled on the block pop-up for the
  // current cell.
  std::pair<bool, bool> MenuItems() {
    surface::TMenuStates states = surface::BlockMenuStates(editor::SheetMenuState(*view));
    return {states["N22"].Visible, states["N5"].Visible && states["N5"].Enabled};
  }

  std::unique_ptr<TGroupCellCommands> groups;
  editor::TRPForm *view = nullptr;
};

// The item stands on the group cell, or on any data cell while the list
// has none; it hides "拾取指标" there, and both go on a row-number column.
TEST_F(GroupCellCommandTest, ThePopupOffersTheItemOnTheGroupCellOnly) {
  struct Case {
    const char *what;
    int row, col;
    bool groupShown, pickEnabled;
  };
  const auto check = [&](std::initializer_list<Case> cases) {
    for (const Case &c : cases) {
      Select(c.row, c.col);
      EXPECT_EQ(MenuItems(), std::make_pair(c.groupShown, c.pickEnabled)) << c.what;
    }
  };
  check({{"data cell, no group cell yet", 2, 2, true, true}, {"fixed cell", 2, 1, false, true}});
  Data(2, 2).LinkedObject = std::make_unique<taskmodel::TGroupDefCell>();
  check({{"the group cell", 2, 2, true, false}, {"another data cell", 3, 3, false, true}});
  Data(3, 3).DetailName = "序号";
  check({{"a row-number column", 3, 3, false, false}});
  Select(2, 2);
  Grid().SetSelection(2, 3, 2, 3);
  EXPECT_FALSE(surface::ShowsGroupCellItem(view->Sheet())) << "a block";
}

// The runtime's dialog lists the task's code groups, previews HY, takes a
// code cell of the source; "确定" stores the basis as one step, which undo
// takes back; the written sheet keeps it; "取消" changes nothing.
TEST_F(GroupCellCommandTest, TheDialogSetsTheGroupCellAsOneStep) {
  Select(2, 2);
  const int before = taskmodel::GetUndoFactory().UndoCount();
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &dialog) {
      auto &form = dynamic_cast<analysis::forms::TfrmEditGroupdefCell &>(dialog);
      form.SelectExpEdit->setText(QStringLiteral("B1->B3"));
      form.SelectExpEdit->textEdited(form.SelectExpEdit->text());
      EXPECT_EQ(gbk::FromQString(form.CodeNameComboBox->currentText()), "HY");
      EXPECT_EQ(form.FiledsCombobox->count(), 2);
      EXPECT_EQ(form.TreeView1->topLevelItemCount(), 2); // C and E
      form.show();
      EXPECT_TRUE(testsupport::SavePicture(form, "designer_group_cell"));
      form.OkButton->click();
    });
    form->RunCommand(GroupCellCommand);
    EXPECT_EQ(dialogs.captions.at(0), gbk::ToQString(analysis::GroupBasisCaption));
  }
  const taskmodel::TGroupDefCell *group = GroupAt(2, 2);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->SelectExp.zzexp, "B1->B3");
  EXPECT_EQ(group->CodeGroup, "HY");
  EXPECT_EQ(group->Grouptype, taskmodel::gt_codegroup);
  EXPECT_EQ(group->Selectfileds, 1); // "前1段", the level a new basis has
  EXPECT_TRUE(view->Sheet().Modified());
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), before + 1);
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoDescriptions().front(), surface::GroupCellUndoCaption);

  // The written sheet keeps the basis with its cell.
  const std::string bytes = view->Sheet().FileBytes();
  EXPECT_NE(bytes.find("GroupDef"), std::string::npos);
  EXPECT_NE(bytes.find("B1->B3"), std::string::npos);

  // Cancelled: the basis stays as it was, no step.
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &dialog) {
      auto &form = dynamic_cast<analysis::forms::TfrmEditGroupdefCell &>(dialog);
      form.TypeButtons[taskmodel::gt_normal]->setChecked(true);
      dialog.reject();
    });
    form->RunCommand(GroupCellCommand);
  }
  EXPECT_EQ(GroupAt(2, 2)->Grouptype, taskmodel::gt_codegroup);
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), before + 1);

  taskmodel::GetUndoFactory().Undo();
  EXPECT_EQ(Data(2, 2).LinkedObject, nullptr);
  taskmodel::GetUndoFactory().Redo();
  ASSERT_NE(GroupAt(2, 2), nullptr);
  EXPECT_EQ(GroupAt(2, 2)->SelectExp.zzexp, "B1->B3");
}

} // namespace
} // namespace designer::shell
