// Whether two tasks keep their returns in tables of one layout, the test
// before data is sent to a task of a higher period kind; the data-set and
// small commands of the main window on the demo task.
#include "runtime/commands/task_tool_commands.h"

#include <gtest/gtest.h>

#include <QListWidget>

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "runtime/window/splash_window.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_paths.h"
#include "tests/runtime/commands/command_fixture.h"
#include "tests/support/temp_dir.h"
#include "units/forms/tasks/data_set_dialogs.h"

namespace runtime {
namespace {

// Compares the table layouts of small built tasks, then runs commands of the main window on the
// demo task with scripted dialogs. StructureTask varies just the width of one numeric column and
// the presence of a second report, so a failed match can be traced to a single difference. The
// command tests trigger actions by name, answer the dialogs in the order they open and then look
// at the task's data set, its folders and the texts shown.
samples::builder::BuiltTask StructureTask(const char *name, int width, bool extraReport) {
  samples::builder::BuiltTask task;
  task.name = name;
  task.caption = name;
  task.reports = {{"ZB",
                   "收支表",
                   taskmodel::rkFixed,
                   {{"收入", taskmodel::dtNumeric, width, 2, "", ""},
                    {"备注", taskmodel::dtChar, 20, 0, "", ""}},
                   {}}};
  if (extraReport)
    task.reports.push_back(
        {"MX", "明细", taskmodel::rkPlanar, {{"税额", taskmodel::dtNumeric, 14, 2, "", ""}}, {}});
  task.units = {{"9000", "汇总局", "", "9"}};
  task.periods = {"202401--"};
  return task;
}

TEST(SameStructureTasks, TablesOfOneLayoutReportByReportMatch) {
  testsupport::TempDir dir;
  // The tasks keep a pointer to this loader, so it is declared before them and destroyed after
  // them.
  taskmodel::TReportFileLoader loader;
  auto open = [&](const samples::builder::BuiltTask &spec) {
    const auto folder = samples::builder::BuildTask(dir.path(), spec);
    auto task = std::make_unique<taskmodel::TTask>(&loader);
    task->OpenFolder(fs::FromNative(folder.string()), true);
    return task;
  };
  const auto month = open(StructureTask("MONTH", 14, false));
  const auto quarter = open(StructureTask("QUARTER", 14, false));
  const auto wider = open(StructureTask("WIDER", 16, false));
  const auto more = open(StructureTask("MORE", 14, true));
  // Name and caption differ between the two, which must not count.
  EXPECT_TRUE(SameStructureTasks(*month, *quarter));
  // One column of width 16 against 14 is enough to break the match.
  EXPECT_FALSE(SameStructureTasks(*month, *wider));
  EXPECT_FALSE(SameStructureTasks(*month, *more));
  // Tried both ways round: a comparison that walked only the first task's reports would miss the
  // extra one when it belongs to the second.
  EXPECT_FALSE(SameStructureTasks(*more, *month));
}

} // namespace
} // namespace runtime

namespace runtime::testing {
namespace {

using TaskToolCommands = TCommandFixture;

// Selects the list's entry of the text.
void SelectEntry(QListWidget &list, const char *text) {
  const QList<QListWidgetItem *> found = list.findItems(gbk::ToQString(text), Qt::MatchExactly);
  // A failed ASSERT leaves only this helper, not the test that called it, and it works only in a
  // function returning void.
  ASSERT_EQ(found.size(), 1) << text;
  list.setCurrentItem(found.front());
  found.front()->setSelected(true);
}

TEST_F(TaskToolCommands, ADataSetIsChosenAndAnotherDeleted) {
  const std::string mainSet = Task().DataSetName;
  // Going to "备份" and back leaves two sets to choose from with the main one in use, so the choice
  // below is a real change.
  form.DataSets().ChangeDir("备份");
  form.DataSets().ChangeDataset(mainSet);
  ASSERT_EQ(Task().DataSetName, mainSet);

  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    // A cast to a reference throws if a different dialog comes up, so a wrong window cannot be
    // mistaken for the right one.
    auto &list = dynamic_cast<units::forms::TDataSetListForm &>(dialog);
    SelectEntry(*list.List(), "备份");
    list.OkButton()->click();
  });
  Act("aSelectDataset").trigger();
  EXPECT_EQ(Task().DataSetName, "备份");
  // The set's folder lies directly under the data root and its path ends in a backslash.
  EXPECT_EQ(Task().Paths().DataSetPath(), Task().Paths().DataRootPath() + "备份\\");

  // The set in use is refused; another goes after the question.
  form.DataSets().ChangeDataset(mainSet);
  dialogs
      .Then([](QDialog &dialog) {
        auto &deletion = dynamic_cast<units::forms::TDeleteDataSetForm &>(dialog);
        SelectEntry(*deletion.List(), "备份");
        // The question opens inside this click and is answered by the next step; only then is the
        // list closed.
        deletion.DeleteButton()->click();
        // Leaving by reject does not bring the set back: the deletion was done when the question
        // was answered.
        dialog.reject();
      })
      .Then(Press(QMessageBox::Yes));
  Act("aDeleteDataset").trigger();
  EXPECT_EQ(gbk::FromQString(dialogs.texts.back()), units::forms::DeleteDataSetQuestion);
  EXPECT_FALSE(fs::DirectoryExists(Task().Paths().DataRootPath() + "备份\\"));
  EXPECT_EQ(Task().DataSetName, mainSet);
}

TEST_F(TaskToolCommands, SmallCommandsAnswerWithoutSayingAPartIsMissing) {
  testsupport::TScriptedDialogs dialogs;
  // Without a cover picture the about box names the program.
  dialogs.Then([](QDialog &box) { box.accept(); }).Then([](QDialog &box) { box.accept(); });
  Act("aAbout").trigger();
  Act("aTestdata").trigger();
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(gbk::FromQString(dialogs.captions[0]), AboutCaption);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[0]), form.ProgramCaption);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[1]), "OK");
  // A submenu's carrier and a key without work show nothing.
  Act("aAdd").trigger();
  Act("GetExps").trigger();
  // Still two texts, so neither of the last two commands opened a dialog.
  EXPECT_EQ(dialogs.texts.size(), 2u);
}

} // namespace
} // namespace runtime::testing
