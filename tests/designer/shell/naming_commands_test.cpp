// The naming commands of the menu "编辑(&E)/自动命名" driven through the
// frame on a built task: names made and cleared as one undo step each, the
// task-wide naming saying so only when it worked, field names from names.
#include "designer/shell/naming_commands.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>

#include <filesystem>

#include "designer/common/command_line.h"
#include "designer/editor/sheet_view.h"
#include "designer/model/model_cell.h"
#include "designer/model/model_project.h"
#include "designer/model/model_shell_seams.h"
#include "designer/shell/designer_start.h"
#include "designer/shell/main_form.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"
#include "designer/surface/auto_naming.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/win/settings_store.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/undo/undo_framework.h"
#include "tests/designer/shell/task_frame_fixture.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace designer::shell {
namespace {

namespace builder = samples::builder;

// The second report's two rows have captions that begin alike, so generated names and field names
// have to tell near-duplicates apart. The tests reach these rows as cells B2 and B3.
builder::BuiltTask NamingTask() {
  builder::BuiltTask task;
  task.name = "NAMES";
  task.caption = "命名";
  builder::BuiltReport units{"XXB", "单位表", taskmodel::rkFixed, {}, {}};
  units.rows = {{"单位名称", taskmodel::dtChar, 60, 0, {}, {}, {}}};
  builder::BuiltReport sheet{"B1", "表一", taskmodel::rkFixed, {}, {}};
  sheet.rows = {{"工业产值", taskmodel::dtNumeric, 14, 2, {}, {}, {}},
                {"工业产值(万元)", taskmodel::dtNumeric, 14, 2, {}, {}, {}}};
  task.reports = {units, sheet};
  return task;
}

// The returned callable presses one button of the box it is given. The cast is unchecked and
// button() returns null for a button the box lacks, so it may only answer a QMessageBox that
// offers that button.
auto NamingAnswer(QMessageBox::StandardButton button) {
  return [button](QDialog &box) { static_cast<QMessageBox &>(box).button(button)->click(); };
}

class NamingCommandTest : public TaskFrameFixture {
protected:
  void InstallCommands() override { naming = InstallNamingCommands(*form, *commands); }
  void ReleaseCommands() override { naming.reset(); }
  // The base set-up runs first because OpenSheet and the form come from it. A fatal failure here
  // makes gtest skip the test body.
  void SetUp() override {
    TaskFrameFixture::SetUp();
    sheet = OpenSheet(NamingTask(), "B1");
    ASSERT_NE(sheet, nullptr);
  }
  // Looks the cell up afresh on each call and returns the live object, so an assignment through it
  // changes the sheet directly. The row must exist, since the result is dereferenced without a
  // check.
  taskmodel::TDataCell &B(int row) {
    return *sheet->Sheet().Report().DataCellByRef("B" + std::to_string(row));
  }
  // A cell whose Exts is null reads as an empty field name, so "no extras" and "field name
  // cleared" compare alike.
  std::string FieldOf(int row) { return B(row).Exts ? B(row).Extras().DBFieldName : ""; }

  std::unique_ptr<TNamingCommands> naming;
  editor::TRPForm *sheet = nullptr;
};

TEST_F(NamingCommandTest, SheetNamesAreMadeAndClearedAsOneStepEach) {
  ASSERT_NE(sheet, nullptr);
  // Both cells start with the same non-empty name, so the undo below has to restore real text and
  // not just empty the names.
  B(2).DetailName = "旧名";
  B(3).DetailName = "旧名";
  taskmodel::TundoFactory &undo = taskmodel::GetUndoFactory();
  // Counted after the two direct assignments, so the difference checked later belongs to the
  // command alone.
  const int before = undo.UndoCount();
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then(NamingAnswer(QMessageBox::Ok));
    form->RunCommand("AutoNameRpf");
    ASSERT_EQ(dialogs.texts.size(), 1u);
    EXPECT_EQ(dialogs.texts[0], gbk::ToQString(AutoNameSheetDoneText));
  }
  const std::string named = B(2).DetailName;
  // find gives 0 only when the name begins with the caption; anything may follow it, but nothing
  // may stand before it.
  EXPECT_EQ(named.find("工业产值"), 0u) << named;
  EXPECT_NE(B(3).DetailName, "旧名");
  EXPECT_EQ(undo.UndoCount(), before + 1);
  undo.Undo();
  EXPECT_EQ(B(2).DetailName, "旧名");
  EXPECT_EQ(B(3).DetailName, "旧名");
  // Brings the generated names back, so that the clearing below has something to remove.
  undo.Redo();

  {
    testsupport::TScriptedDialogs dialogs;
    // Answering No must leave the names alone; the same command is then repeated with Yes.
    dialogs.Then(NamingAnswer(QMessageBox::No));
    form->RunCommand("clearAllNames");
  }
  EXPECT_EQ(B(2).DetailName, named);
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then(NamingAnswer(QMessageBox::Yes));
    form->RunCommand("clearAllNames");
    // at(0) throws when no box was shown, which fails the test instead of reading past the end.
    EXPECT_EQ(dialogs.texts.at(0), gbk::ToQString(surface::ClearTaskNamesQuestion));
  }
  EXPECT_EQ(B(2).DetailName, "");
  undo.Undo();
  EXPECT_EQ(B(2).DetailName, named);
}

// A rule file that cannot be read: the task-wide naming shows why and
// never its "done" box.
TEST_F(NamingCommandTest, TheTaskWideNamingShowsItsFailure) {
  ASSERT_NE(sheet, nullptr);
  {
    // A successful run first shows that the later failure comes from the rule file alone.
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then(NamingAnswer(QMessageBox::Ok));
    form->RunCommand("autonamepro");
    EXPECT_EQ(dialogs.texts.at(0), gbk::ToQString(surface::AutoNameTaskDoneText));
  }
  EXPECT_FALSE(B(2).DetailName.empty());
  // Puts a folder where the rule file is looked for; a folder cannot be read as a file, so loading
  // the rules fails.
  std::filesystem::create_directories(folder / "_Resource" / "_equal_filter.sys");
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then(NamingAnswer(QMessageBox::Ok));
  form->RunCommand("autonamepro");
  ASSERT_EQ(dialogs.texts.size(), 1u);
  // Only the beginning is compared, which leaves room for details after the fixed text.
  EXPECT_TRUE(dialogs.texts[0].startsWith(gbk::ToQString(surface::NamingRulesUnreadableText)))
      << dialogs.texts[0].toStdString();
}

TEST_F(NamingCommandTest, FieldNamesFollowTheNames) {
  ASSERT_NE(sheet, nullptr);
  // Names are set by hand so that the field names come from known input: B2 must give GYCZ, and
  // B3, with its added unit, the distinct GYCZ001.
  B(2).DetailName = "工业产值";
  B(3).DetailName = "工业产值(万元)";
  form->RunCommand("autonamedbfield");
  EXPECT_EQ(FieldOf(2), "GYCZ");
  EXPECT_EQ(FieldOf(3), "GYCZ001");
  form->RunCommand("clearCellFieldName");
  EXPECT_EQ(FieldOf(2), "");
  // Takes back only the last clearing. B3 keeping GYCZ001 shows that the step which made the field
  // names was not undone with it.
  taskmodel::GetUndoFactory().Undo();
  EXPECT_EQ(FieldOf(3), "GYCZ001");
  form->RunCommand("clearallReportFieldName");
  EXPECT_EQ(FieldOf(3), "");
}

} // namespace
} // namespace designer::shell
