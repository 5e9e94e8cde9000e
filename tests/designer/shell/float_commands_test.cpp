// "浮动设置" through the frame on a floating sheet of a built task: the
// definition accepted completes the area's condition and joins the
// floating rows, as one undo step; a cell inside the area is refused.
#include "designer/shell/float_commands.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "designer/common/command_line.h"
#include "designer/editor/float_settings_dialog.h"
#include "designer/editor/sheet_view.h"
#include "designer/model/model_cell.h"
#include "designer/model/model_project.h"
#include "designer/model/model_shell_seams.h"
#include "designer/shell/designer_start.h"
#include "designer/shell/main_form.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"
#include "designer/shell/undo_commands.h"
#include "designer/surface/float_settings.h"
#include "designer/surface/mouse_editing.h"
#include "designer/surface/undo_kinds.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/win/settings_store.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/analysis/analysis_link_objects.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/undo/undo_framework.h"
#include "tests/designer/shell/task_frame_fixture.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace designer::shell {
namespace {

namespace builder = samples::builder;

// Runs frame commands by name on sheet F1 of a small task built in SetUp, with scripted dialogs
// answering in place of a user. Results are read back from the cells, the area, the report's
// analysis object and the undo factory. That factory is reached through a global accessor, so step
// counts are compared with a count taken earlier in the same test.
class FloatCommandTest : public TaskFrameFixture {
protected:
  void InstallCommands() override {
    floats = InstallFloatCommands(*form, *commands);
    // The undo commands are needed as well, because one test runs "undo" and "Redo" by name
    // through the frame.
    InstallUndoCommands(*form, *commands);
  }
  void ReleaseCommands() override { floats.reset(); }
  void SetUp() override {
    TaskFrameFixture::SetUp();
    builder::BuiltTask task;
    task.name = "FLOAT";
    task.caption = "浮动";
    builder::BuiltReport units{"XXB", "单位表", taskmodel::rkFixed, {}, {}};
    units.rows = {{"单位名称", taskmodel::dtChar, 60, 0, {}, {}, {}}};
    builder::BuiltReport sheet{"F1", "浮动表", taskmodel::rkFloatCalc, {}, {}};
    sheet.rows = {{"收入", taskmodel::dtNumeric, 14, 2, {}, {}, {}},
                  {"支出", taskmodel::dtNumeric, 14, 2, {}, {}, {}}};
    task.reports = {units, sheet};
    view = OpenSheet(task, "F1");
    // A fatal failure here ends SetUp, and googletest then skips the test body, so no test goes on
    // with a null view.
    ASSERT_NE(view, nullptr);
    // The area over the titles A2:A3, its conditions along the rows.
    taskmodel::TReport &report = view->Sheet().Report();
    auto area = std::make_unique<taskmodel::TFXQ>(&report, nullptr);
    // Reads as left, top, right, bottom: column 1, rows 2 to 3. Each of the two rows gets one
    // condition below, so row 3 belongs to index 3 - 2 = 1.
    area->FxqRect = {1, 2, 1, 3};
    area->CalcConditions.Add("");
    area->CalcConditions.Add("");
    // The report owns the area from here on. Area() takes the front of this list, so the tests
    // count on this area being first.
    report.AnalysisAreas.push_back(std::move(area));
  }
  const taskmodel::TFXQ &Area() { return *view->Sheet().Report().AnalysisAreas.front(); }
  // Takes the row before the column and gives null for a cell with no linked object. The pointer
  // is borrowed from the cell, so the tests ask again after an undo instead of keeping it.
  const taskmodel::TLinkObj *LinkAt(int row, int col) {
    return view->Sheet().Grid().Cell(row, col)->Data().Def()->LinkedObject.get();
  }

  std::unique_ptr<TFloatCommands> floats;
  editor::TRPForm *view = nullptr;
};

TEST_F(FloatCommandTest, TheFrameCommandDefinesTheFloatAsOneStep) {
  ASSERT_NE(view, nullptr);
  model::TRPdatagrid &grid = view->Sheet().Grid();
  // Row 2, column 1 is A2, a title inside the area, so the command answers with a message instead
  // of the settings dialog.
  grid.SetCurrent(2, 1);
  grid.CollapseSelection();
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &box) { box.accept(); });
    form->RunCommand("setflaotprop");
    ASSERT_EQ(dialogs.texts.size(), 1u);
    EXPECT_EQ(dialogs.texts[0], gbk::ToQString(surface::FloatInsideAreaText));
  }

  // B3 lies beside the title A3 and outside the area, whose only column is 1.
  grid.SetCurrent(3, 2);
  grid.CollapseSelection();
  // Counted after the refused command, so the later before + 1 measures the accepted definition
  // alone.
  const int before = taskmodel::GetUndoFactory().UndoCount();
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &dialog) {
      // The cast to a reference throws std::bad_cast if another dialog opens. The settings are
      // accepted just as the dialog first shows them.
      dynamic_cast<editor::Tostrelfloatpropform &>(dialog).OkButton->click();
    });
    form->RunCommand("setflaotprop");
  }
  EXPECT_NE(dynamic_cast<const taskmodel::TSubNodeFloatZb *>(LinkAt(3, 2)), nullptr);
  // Only the condition for row 3 is filled in; index 0, for row 2, has to stay empty.
  EXPECT_EQ(Area().CalcConditions[1], surface::IdConditionText);
  EXPECT_EQ(Area().CalcConditions[0], "");
  const auto &floating =
      dynamic_cast<const taskmodel::TFloatFormatCal &>(*view->Sheet().Report().AnalyseObj);
  EXPECT_EQ(floating.FloatRowCols, (std::vector<std::int32_t>{3}));
  EXPECT_TRUE(view->Surface().Modified());
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), before + 1);
  // The step puts the sheet back whole: the cell, the area, the rows.
  taskmodel::GetUndoFactory().Undo();
  EXPECT_EQ(LinkAt(3, 2), nullptr);
  EXPECT_EQ(Area().CalcConditions[1], "");
  taskmodel::GetUndoFactory().Redo();
  EXPECT_EQ(Area().CalcConditions[1], surface::IdConditionText);

  // Cancelled: no step, nothing changed.
  grid.SetCurrent(2, 2);
  grid.CollapseSelection();
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &dialog) { dialog.reject(); });
    form->RunCommand("setflaotprop");
  }
  EXPECT_EQ(LinkAt(2, 2), nullptr);
  // The undo and redo above cancel out, so the count is still before + 1 unless the cancelled
  // dialog added a step.
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), before + 1);
}

// After a step undone or redone through the frame the sheet has no object
// selected, and its floating rows are built again from its floating cells
// (an object step puts back only the objects).
TEST_F(FloatCommandTest, AfterUndoTheFloatingRowsFollowTheCellsAndNoObjectIsSelected) {
  model::TRPdatagrid &grid = view->Sheet().Grid();
  grid.SetCurrent(3, 2);
  grid.CollapseSelection();
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &dialog) {
      dynamic_cast<editor::Tostrelfloatpropform &>(dialog).OkButton->click();
    });
    form->RunCommand("setflaotprop");
  }
  // Looks up the analysis object on every call and returns a copy of its rows, so no reference is
  // held across an undo or redo.
  const auto rows = [this] {
    return dynamic_cast<const taskmodel::TFloatFormatCal &>(*view->Sheet().Report().AnalyseObj)
        .FloatRowCols;
  };
  ASSERT_EQ(rows(), (std::vector<std::int32_t>{3}));
  for (const char *command : {"undo", "Redo"}) {
    SCOPED_TRACE(command);
    // The step is recorded only on the first pass; "Redo" then replays the same one. It holds
    // sheet objects, not the float definition.
    if (std::string(command) == "undo") {
      taskmodel::BeginUndoOperation("删除表头");
      surface::RecordSheetObjects(view->Sheet());
      taskmodel::EndUndoOperation(true);
    }
    // Row 7 has no floating cell and is written outside any undo step. Getting {3} back therefore
    // shows that the rows were rebuilt from the cells.
    dynamic_cast<taskmodel::TFloatFormatCal &>(*view->Sheet().Report().AnalyseObj).FloatRowCols = {
        3, 7};
    view->Mouse().SetObjectSelection(-1, true);
    form->RunCommand(command);
    EXPECT_EQ(rows(), (std::vector<std::int32_t>{3}));
    EXPECT_FALSE(view->Mouse().MultiSelected());
  }
  // Undoing the float itself leaves no floating row.
  form->RunCommand("undo");
  // The loop leaves the redone object step on top, so the first undo takes that one and this one
  // reaches the float definition.
  form->RunCommand("undo");
  EXPECT_EQ(LinkAt(3, 2), nullptr);
  EXPECT_TRUE(rows().empty());
}

} // namespace
} // namespace designer::shell

namespace designer::shell {
namespace {

TEST_F(FloatCommandTest, OnlyABasicSheetBecomesTheInformationSheet) {
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &box) { box.accept(); });
  form->RunCommand("SetAsXXb");
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(dialogs.texts[0], gbk::ToQString(OnlyBasicInfoSheetText));
  // F1 was built as a floating sheet, and its kind must be unchanged after the refusal.
  EXPECT_EQ(view->SheetKind(), model::skFloatStat);
}

} // namespace
} // namespace designer::shell
