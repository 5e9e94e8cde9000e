// The same-unit data set command over a builder-made task: unit A reports
// in both periods, B only in the first.
#include "units/forms/tasks/same_unit_command.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <filesystem>

#include "controls/progress/long_run_wait.h"
#include "lib/class/progress.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/string_list.h"
#include "platform/xbase/code4.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_paths.h"
#include "taskmodel/task/task_registration.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"
#include "units/forms/tasks/data_set_dialogs.h"
#include "units/record_helpers.h"

namespace units::forms {
namespace {

samples::builder::BuiltTask SameUnitCommandTask() {
  using samples::builder::BuiltReport;
  samples::builder::BuiltTask task;
  task.name = "SAMECMD";
  task.caption = "同户";
  task.reports = {
      BuiltReport{"UNITS", "单位", taskmodel::rkFixed, {{"名称", taskmodel::dtChar, 20, 0}}, {}}};
  task.units = {{"A", "总局", "", "9"}, {"B", "分局", "A", "0"}};
  task.periods = {"202301--", "202302--"};
  task.values = [](const BuiltReport &, const samples::builder::BuiltUnit &unit,
                   const std::string &bbq) -> std::vector<std::string> {
    // An empty list leaves the unit without a record for that period, so February 2023 has A
    // alone.
    if (unit.code == "B" && bbq == "202302--")
      return {};
    return {unit.name};
  };
  return task;
}

class SameUnitCommand : public ::testing::Test {
protected:
  static void SetUpTestSuite() { testsupport::EnsureApplication("unitsforms_tests"); }
  void SetUp() override {
    folder = samples::builder::BuildTask(dir.path(), SameUnitCommandTask());
    task.OpenFolder(fs::FromNative(folder.string()), true);
  }
  // Joins period and code of each record, with a space after it, in the order the table has on
  // opening. No index is chosen here, so the expected text also fixes that order.
  std::string Rows(const std::string &set) {
    taskmodel::TRpDataset table(engine);
    table.OpenFile(task.Paths().DataRootPath() + set + "\\UNITS.dbf");
    std::string rows;
    for (table.GoTop(); !table.AtEnd(); table.NextRecord())
      rows += GetRecordBbq(table) + GetRecordUserId(table) + " ";
    return rows;
  }
  // This file sits beside the set's UNITS.dbf and carries the same-unit mark. The first test reads
  // the mark, the second relies on the file being absent.
  std::string UserInfo(const std::string &set) {
    return task.Paths().DataRootPath() + set + "\\Userinfo.ini";
  }

  testsupport::TempDir dir;
  std::filesystem::path folder;
  // The task keeps a pointer to the loader, so the loader is declared first and destroyed after
  // it.
  taskmodel::TReportFileLoader loader;
  taskmodel::TTask task{&loader};
  xbase::Code4 engine;
};

TEST_F(SameUnitCommand, TheNamedSetIsBuiltOverTheChosenPeriods) {
  testsupport::TScriptedDialogs dialogs;
  // Handlers answer the dialogs in the order they open, and the cast to TDataSetNameForm rests on
  // that order. They are queued before the command because it returns only after its dialogs have
  // closed.
  dialogs
      .Then([](QDialog &d) {
        auto &form = static_cast<TDataSetNameForm &>(d);
        EXPECT_EQ(form.Combo()->count(), 0); // no same-unit set yet
        form.Combo()->setEditText(QStringLiteral("Same1"));
        form.accept();
      })
      .Then([](QDialog &d) {
        for (QPushButton *button : d.findChildren<QPushButton *>())
          if (button->text() == gbk::ToQString("确定"))
            button->click();
      });
  RunSameBbhDatasetCommand(task);
  // A has a record in both periods and appears twice. B has one in 202301-- only, so it is left
  // out of that period as well.
  EXPECT_EQ(Rows("Same1"), "202302--A 202301--A ");
  EXPECT_TRUE(
      taskmodel::ReadBoolValue(UserInfo("Same1"), taskmodel::OwnUnitFileSameUnitKey, false));
  // Now offered among the same-unit sets.
  const rtl::TStringList offered = SameUnitDataSetNames(task);
  ASSERT_EQ(offered.Count(), 1);
  EXPECT_EQ(offered[0], "Same1");

  // A cancelled name ends the command.
  testsupport::TScriptedDialogs cancelled;
  cancelled.Then([](QDialog &d) { d.reject(); });
  RunSameBbhDatasetCommand(task);
}

TEST_F(SameUnitCommand, TheWaitWindowsStopEndsTheBuildWithoutMarkingTheSet) {
  // The lambda replaces the clock. Its counter is static and keeps rising from call to call: 2000,
  // 4000, 6000.
  controls::THZWaitObj wait([] {
    static int64_t now = 0;
    return now += 2000; // every step is shown
  });
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then(
      [](QDialog &box) { static_cast<QMessageBox &>(box).button(QMessageBox::Yes)->click(); });
  // A zero timer fires only when events are processed. The stop therefore arrives while the build
  // is running and not before it starts, and the handler above answers its question with Yes.
  QTimer::singleShot(0, [&wait] { wait.ConfirmStop(); });
  try {
    MakeSameBbhDataset(task, "Same2", {"202301--", "202302--"}, &wait);
    ADD_FAILURE() << "the stop was not seen";
  } catch (const rtl::Exception &e) {
    // A stop leaves the build as an exception, which IsCancelException tells apart from a real
    // failure.
    EXPECT_TRUE(lib::IsCancelException(e));
  }
  EXPECT_FALSE(wait.Running());
  EXPECT_FALSE(fs::FileExists(UserInfo("Same2")));
}

} // namespace
} // namespace units::forms
