// The unit-list commands on a task opened as the runtime opens it: the
// current data set's tables are the task's own open ones.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include <filesystem>

#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task.h"
#include "taskmodel/units/unit_records.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"
#include "units/codes/batch_unit_recode.h"
#include "units/forms/codes/batch_update_form.h"
#include "units/forms/codes/find_user_id_view_grid.h"
#include "units/forms/list/unit_list_transfer_forms.h"
#include "units/forms/list/zlbbh_form.h"
#include "units/forms/tasks/unit_record_copy_task.h"
#include "units/list/user_list.h"
#include "units/records/data_module.h"
#include "units/records/record_fields.h"
#include "units/records/record_search.h"

namespace units::forms {
namespace {

using samples::builder::BuiltReport;
using samples::builder::BuiltUnit;

// Builds a task of four units and two periods on disk, doubles its main data set as ds2 and opens
// it through CalcTaskHost. With every unit filled in for each period, a unit has one record per
// period in a table, and the counts in the tests rest on that.
class UnitListTaskCommands : public ::testing::Test {
protected:
  static void SetUpTestSuite() { testsupport::EnsureApplication("unitsforms_tests"); }
  void SetUp() override {
    samples::builder::BuiltTask built;
    built.name = "CMDS";
    built.reports = {
        BuiltReport{"UNITS",
                    "单位",
                    taskmodel::rkFixed,
                    {{"名称", taskmodel::dtChar, 40, 0},
                     {"电话", taskmodel::dtChar, 18, 0, "", "", "电话"}},
                    {}},
        BuiltReport{
            "ZCB", "资产", taskmodel::rkFixed, {{"资产", taskmodel::dtNumeric, 14, 2}}, {}}};
    built.units = {{"R00", "总局", "", "9"},
                   {"A00", "一分局", "R00", "9"},
                   {"A01", "企业甲", "R00", "0"},
                   {"A02", "企业乙", "A00", "0"}};
    built.periods = {"202401--", "202402--"};
    // Values come in the order of the report's fields: one figure for ZCB, name and phone for
    // UNITS. The phone is made from the code, so A02 gets "0571-A02", which the extraction test
    // later finds in the list.
    built.values = [](const BuiltReport &report, const BuiltUnit &unit,
                      const std::string &) -> std::vector<std::string> {
      if (report.name == "ZCB")
        return {"1"};
      return {unit.name, "0571-" + unit.code};
    };
    folder = samples::builder::BuildTask(dir.path(), built);
    samples::builder::RegisterOwnUnit(folder, {"R00", "总局", "", "9"});
    // Copied once the main set is complete and before the host opens the task, so both sets start
    // with the same records.
    std::filesystem::copy(folder / "data" / "main", folder / "data" / "ds2");
    host = std::make_unique<testsupport::CalcTaskHost>(folder, nullptr);
    taskmodel::TTask &task = *host->task;
    task.Context().CurrentBbq = "202401--";
    // Record keys are looked up with this width, so it has to come from the opened task; the
    // initial 18 is only a placeholder until then.
    width = task.Options().Option.UnitCodeWidth();
  }
  // Lets go of the host while the temporary folder still exists.
  void TearDown() override { host.reset(); }
  // Adds up a base unit's records (type "0") over both periods: 2 when it is present in each, 1
  // when the table holds just one of the periods, 0 when the code is gone.
  int Records(taskmodel::TRpDataset &table, const std::string &unit) {
    int n = 0;
    for (const char *bbq : {"202401--", "202402--"})
      n += static_cast<int>(taskmodel::UnitRecordNumbers(table, bbq, unit, "0", width).size());
    return n;
  }

  testsupport::TempDir dir;
  std::filesystem::path folder;
  std::unique_ptr<testsupport::CalcTaskHost> host;
  int width = 18;
};

TEST_F(UnitListTaskCommands, BatchRecodeChangesTheOpenSetAndTheOthers) {
  std::unique_ptr<TfrmbatchUpdate> window = MakeBatchUpdateWindow(nullptr, *host->calc, 0);
  window->List.Add("A01", "N01", "企业甲");
  testsupport::TScriptedDialogs dialogs;
  // The boxes are answered in the order they appear: Yes to the question, then the closing message
  // is accepted. They must be scripted before StartChanges, which waits for them.
  dialogs
      .Then([](QDialog &dialog) {
        dynamic_cast<QMessageBox &>(dialog).button(QMessageBox::Yes)->click();
      })
      .Then([](QDialog &dialog) { dialog.accept(); });
  ASSERT_TRUE(window->StartChanges());
  EXPECT_EQ(window->List.At(0).state, usDone);
  EXPECT_EQ(Records(host->Table("ZCB"), "N01"), 2);
  EXPECT_EQ(Records(host->Table("UNITS"), "A01"), 0);
  // ds2 is not among the host's open tables, so the test opens its file with a dataset of its own
  // and selects the main index before searching.
  taskmodel::TRpDataset other(dm().CBEngine1);
  other.OpenFile(fs::FromNative((folder / "data" / "ds2" / "ZCB.dbf").string()));
  other.SetTag(taskmodel::MainIndexTag);
  EXPECT_EQ(Records(other, "N01"), 2);
}

// The steps build on each other: the extraction fills the empty list, the edit changes it, and the
// transfer writes it back to the task's tables.
TEST_F(UnitListTaskCommands, ExtractionSearchTransferAndCopyWorkOnTheTasksTables) {
  taskmodel::TTask &task = *host->task;
  TUserList list(width);
  list.Open(task.Paths().UserListPath(), true);
  TOverwriteQuestion ask;
  TUnitListBulk bulk{list, "R00", ask};
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &dialog) { dynamic_cast<TFormzlbbh &>(dialog).StartBtn->click(); })
        .Then([](QDialog &dialog) { dialog.accept(); });
    EXPECT_TRUE(RunExtractUnitsCommand(nullptr, host->calc.get(), bulk));
    EXPECT_EQ(gbk::FromQString(dialogs.texts[1]), "成功导入4户");
  }
  ASSERT_TRUE(list.Locate("A02", "0"));
  EXPECT_EQ(list.GetTel1(), "0571-A02");
  // Only A02 hangs under A00 at this point, since A01 still belongs to R00; hence a count of 1.
  ASSERT_TRUE(list.Locate("A00", "9"));
  EXPECT_EQ(list.GetYsbhs(), 1) << "recounted by the tidy-up";

  {
    testsupport::TScriptedDialogs dialogs;
    int candidates = 0;
    // Candidates are counted while the dialog is open. "A0" matches A00, A01 and A02 but not R00,
    // which makes 3; accepting then returns the typed text.
    dialogs.Then([&](QDialog &dialog) {
      auto &find = dynamic_cast<TFindUserIdViewGrid &>(dialog);
      find.Find_id->setText(gbk::ToQString("A0"));
      candidates = find.Lst_Info->count();
      find.accept();
    });
    EXPECT_EQ(RunFindUnitCode(nullptr, *host->calc), "A0");
    EXPECT_EQ(candidates, 3);
  }

  // In the list A01 now hangs under A00: the transfer carries that into
  // both periods.
  ASSERT_TRUE(list.Locate("A01", "0"));
  // Rewrites the record the list stands on, so the Locate just before it must have succeeded.
  taskmodel::RewriteCurrentRecord(list.Table(), [&] { list.SetUpid("A00"); });
  task.Context().BbqList().Clear();
  task.Context().BbqList().Add("202401--");
  task.Context().BbqList().Add("202402--");
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs
        .Then([](QDialog &dialog) {
          dynamic_cast<QMessageBox &>(dialog).button(QMessageBox::Yes)->click();
        })
        .Then([](QDialog &dialog) { dialog.accept(); })
        .Then([](QDialog &dialog) { dialog.accept(); });
    EXPECT_TRUE(RunTransferUnitTree(nullptr, *host->calc, bulk));
    // One unit, A01, changed in two periods gives the 2 in the message.
    EXPECT_EQ(gbk::FromQString(dialogs.texts[2]), "刷新完成！共修改2户！");
  }
  taskmodel::TRpDataset &units = host->Table("UNITS");
  // Looks at the second period, which is not the current one, to see that the transfer went beyond
  // CurrentBbq.
  ASSERT_TRUE(SeekUnitRecord(units, "202402--", "A01", "0", width));
  EXPECT_EQ(GetRecordUpid(units), "A00");

  std::vector<long> recNos;
  // The trailing separator is needed because file names are appended directly, as in target +
  // "ZCB.dbf".
  const std::string target = fs::FromNative((folder / "data" / "Main_PH").string()) + "\\";
  CopyUnitRecordsToDataset(nullptr, *host->calc, "202401--", target, {"UNITS", "ZCB"}, recNos);
  EXPECT_EQ(recNos.size(), 4u);
  taskmodel::TRpDataset copied(dm().CBEngine1);
  copied.OpenFile(target + "ZCB.dbf");
  copied.SetTag(taskmodel::MainIndexTag);
  // A02 has records in two periods at the source; just 202401-- was copied, so 1 is right here,
  // not 2.
  EXPECT_EQ(Records(copied, "A02"), 1);
}

} // namespace
} // namespace units::forms
