// "缺省值取上期数" through the frame: the numeric cells of the current sheet
// default to "@-1" and their own name, tagged so that the default follows
// its cell through a row inserted above, compiled, as one undo step.
#include "designer/shell/previous_default_commands.h"

#include <gtest/gtest.h>

#include "calc/compiler/formula_rewrite.h"
#include "designer/editor/sheet_view.h"
#include "designer/model/model_cell.h"
#include "designer/surface/previous_defaults.h"
#include "taskmodel/undo/undo_framework.h"
#include "tests/designer/shell/task_frame_fixture.h"

namespace designer::shell {
namespace {

namespace builder = samples::builder;

class PreviousDefaultCommandTest : public TaskFrameFixture {
protected:
  void InstallCommands() override { defaults = InstallPreviousDefaultCommands(*form, *commands); }
  void ReleaseCommands() override { defaults.reset(); }
  void SetUp() override {
    TaskFrameFixture::SetUp();
    builder::BuiltTask task;
    task.name = "PRE";
    task.caption = "上期";
    builder::BuiltReport units{"XXB", "单位表", taskmodel::rkFixed, {}, {}};
    units.rows = {{"单位名称", taskmodel::dtChar, 60, 0, {}, {}, {}}};
    builder::BuiltReport sheet{"B1", "表一", taskmodel::rkFixed, {}, {}};
    sheet.rows = {{"收入", taskmodel::dtNumeric, 14, 2, {}, {}, {}},
                  {"人数", taskmodel::dtInteger, 8, 0, {}, {}, {}},
                  {"名称", taskmodel::dtChar, 20, 0, {}, {}, {}},
                  {"日期", taskmodel::dtDate, 8, 0, {}, {}, {}}};
    task.reports = {units, sheet};
    view = OpenSheet(task, "B1");
    ASSERT_NE(view, nullptr);
  }
  // The cell's default value without its tags, and whether it compiled.
  std::pair<std::string, bool> Default(int row) {
    const model::TExp value = view->Sheet().Grid().Cell(row, 2)->Data().DefaultValue();
    return {calc::StripFormulaCellIds(value.zzexp), !value.hzexp.empty()};
  }

  std::unique_ptr<TPreviousDefaultCommands> defaults;
  editor::TRPForm *view = nullptr;
};

TEST_F(PreviousDefaultCommandTest, NumericCellsDefaultToTheirPreviousValues) {
  using Value = std::pair<std::string, bool>;
  const int before = taskmodel::GetUndoFactory().UndoCount();
  form->RunCommand(surface::PreviousDefaultsCommand);
  EXPECT_EQ(Default(2), Value("@-1B2", true));
  EXPECT_EQ(Default(3), Value("@-1B3", true));
  EXPECT_EQ(Default(4), Value("", false)); // text
  EXPECT_EQ(Default(5), Value("", false)); // date
  EXPECT_TRUE(view->Sheet().Modified());
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoDescriptions().front(),
            surface::PreviousDefaultsUndoCaption);
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), before + 1);

  // Run again it has nothing to change and leaves no step.
  form->RunCommand(surface::PreviousDefaultsCommand);
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), before + 1);

  // A row inserted above: each default still names its own cell.
  ASSERT_TRUE(view->Sheet().Grid().InsertRow(2, true));
  EXPECT_EQ(Default(3).first, "@-1B3");
  EXPECT_EQ(Default(4).first, "@-1B4");
  ASSERT_TRUE(view->Sheet().Grid().DeleteRows(2, 1));
  taskmodel::GetUndoFactory().Undo();
  EXPECT_EQ(Default(2), Value("", false));
  EXPECT_EQ(Default(3), Value("", false));
}

} // namespace
} // namespace designer::shell
