/*
 * Runs the returned-data wizard form against two tasks built from one layout: "upper", which
 * issues the list of returned units, and "lower", which receives it. The fixture registers both,
 * writes a one-unit package from "upper" and points the recording host at "lower". Each test then
 * puts a path in the form, calls Next or Cancel, and judges the outcome by the cells of the
 * receiving task, the recorded box texts, the progress log and the dialog result.
 */
#include "exchange/maintenance/returned_data_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>
#include <filesystem>

#include "common/files/file_info.h"
#include "controls/progress/wizard_progress.h"
#include "exchange/packages/package10.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/date_time.h"
#include "tests/exchange/access_fixture.h"
#include "tests/exchange/maintenance/wizard_host.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_dir.h"
#include "units/registry/rp_task_reg_mgr.h"

namespace returneddataformtest {

namespace mt = exchange::maintenance;
namespace sb = samples::builder;
using exchangetest::AccessPeriod1;
using exchangetest::AccessSession;

// A task whose unit report carries the return marks and which has the
// report of return notes; the upper level's copy holds the marks, a
// changed return and a note.
sb::BuiltTask BackTask(bool upper) {
  sb::BuiltTask task = exchangetest::AccessTask();
  // These two columns follow the ones the fixture's unit report already has, so the tests read
  // them as cells 2 and 3 of DWXX. The values function must list its DWXX values in the same
  // order.
  task.reports[0].rows.push_back({"退回人", taskmodel::dtChar, 10, 0, "", "", "BACKUSER"});
  task.reports[0].rows.push_back({"退回日期", taskmodel::dtChar, 8, 0, "", "", "BACKUPDATE"});
  task.reports.push_back({"BACKNOTE",
                          "退回说明",
                          taskmodel::rkFixed,
                          {{"说明", taskmodel::dtChar, 30, 0, "", ""}},
                          {}});
  // The flag is captured by value because the function is kept in the returned task and runs after
  // BackTask has ended.
  task.values = [upper](const sb::BuiltReport &report, const sb::BuiltUnit &unit,
                        const std::string &bbq) -> std::vector<std::string> {
    if (bbq != AccessPeriod1)
      return {};
    if (report.name == "DWXX")
      return {unit.name, upper ? "上级改" : "张三", upper ? "李四" : "", upper ? "20240301" : ""};
    // The two sides differ in a figure that is neither mark nor note, so reading "100.5" or "999"
    // later tells whether ordinary data was overwritten.
    if (report.name == "ZB")
      return {upper ? "999" : "100.5", "", ""};
    if (report.name == "BACKNOTE")
      return {upper ? "收入有误" : ""};
    return {};
  };
  return task;
}

// Moves the report's cursor to unit 0001 of type 0 before reading the cell. "(none)" sets a
// missing record apart from a cell that is present but empty.
std::string Value(exchange::ITask &task, const char *report, int cell) {
  exchange::IRpReportData *data = task.GetReportByName(report)->GetData();
  return data->Locate(AccessPeriod1, "0001", "0") ? data->GetValue(cell) : "(none)";
}

class ReturnedDataFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::EnsureApplication("returned");
    for (AccessSession *s : {&upper, &lower}) {
      // Both tasks get the same Guid and main version and differ only in unit code and register
      // type, so they stand for two installations of one task. The registration is set in memory
      // and also saved to the files.
      taskmodel::TRegisterInfo &reg = s->task->RegInfo;
      reg.Guid = "{BACK-GUID}";
      reg.MainVersion = "1";
      reg.UserId = s == &upper ? "9000" : "0001";
      reg.RegisterType = s == &upper ? 0 : 1;
      reg.SaveToFiles(s->task->Paths().TaskIniPath(), s->task->Paths().MainUserInfoPath());
    }
    WriteBackList("0001", "0", pab);
    host.task = &lower.Access();
  }

  // The upper level's returned list of one unit, with its head saying so.
  void WriteBackList(const char *code, const char *type, const std::string &file) {
    exchange::packages::TPackage10Writer writer;
    writer.Task = &upper.Access();
    exchange::IRpReportData *units = upper.Access().GetUnitReport()->GetData();
    ASSERT_TRUE(units->Locate(AccessPeriod1, code, type));
    // Locate has left the cursor on the wanted unit, so GetRecNo names that one record and the
    // writer must report exactly one unit written.
    ASSERT_EQ(writer.Write(file, {units->GetRecNo()}), 1);
    std::string bytes = testsupport::ReadFileBytes(fs::ToNative(file));
    // The mark is placed directly after the first line break, at the start of the second line:
    // "A\r\nB" becomes "A\r\nisBackData=TRUE;B".
    bytes.insert(bytes.find("\r\n") + 2, "isBackData=TRUE;");
    testsupport::WriteFileBytes(fs::ToNative(file), bytes);
  }

  // Members are built in this order, so the recorder switches to its private settings folder
  // before either task session exists. It is also destroyed after them. The path below needs
  // "upper" and the references need the recorder, so neither may move above what it uses.
  testsupport::RecordingWizardHost recorder;
  AccessSession upper{BackTask(true)};
  AccessSession lower{BackTask(false)};
  std::string pab = fs::FromNative((upper.dir.path() / "R0001.pab").string());
  mt::TLoadWizardHost &host = recorder.host;
  std::vector<std::string> &asked = recorder.asked, &shown = recorder.shown;
};

TEST_F(ReturnedDataFormTest, OnlyTheReturnMarksAndNotesAreTakenUnlessAllDataIsAskedFor) {
  mt::TFrmLoadBackData form(host);
  ASSERT_TRUE(testsupport::SavePicture(form, "returned_data_file"));
  // The page's checks, then a lower-case ".pab" is taken.
  form.Next();
  // The added "x" gives a path ending in "R0001.pabx", which does not exist. The Next before it
  // ran with no path, hence two messages in this order.
  form.FilePath_Edit->setText(gbk::ToQString(pab + "x"));
  form.Next();
  EXPECT_EQ(shown,
            (std::vector<std::string>{"请选择需要载入的数据退回清单!",
                                      "您选择的文件:" + fs::ShownPath(pab + "x") + "不存在!"}));
  shown.clear();
  form.FilePath_Edit->setText(gbk::ToQString(pab));
  form.Next();
  EXPECT_EQ(shown, std::vector<std::string>{});
  EXPECT_TRUE(form.Btn_Progress_Complete->isEnabled());
  EXPECT_FALSE(form.Btn_Cancel->isEnabled());
  const std::string log = gbk::FromQString(form.Progress().Memo1->toPlainText());
  EXPECT_NE(log.find("成功装入 R0001.pab 的数据"), std::string::npos) << log;
  ASSERT_TRUE(testsupport::SavePicture(form, "returned_data_progress"));

  exchange::ITask &task = lower.Access();
  // Cell 1 keeps the lower task's own value although the list holds "上级改", while cells 2 and 3 go
  // from empty to the list's marks.
  EXPECT_EQ(Value(task, "DWXX", 1), "张三");
  EXPECT_EQ(Value(task, "DWXX", 2), "李四");
  EXPECT_EQ(Value(task, "DWXX", 3), "20240301");
  EXPECT_EQ(Value(task, "BACKNOTE", 0), "收入有误");
  EXPECT_EQ(Value(task, "ZB", 0), "100.5");

  // With the check box every value of the list is loaded.
  mt::TFrmLoadBackData all(host);
  all.ckIncludeData->setChecked(true);
  all.FilePath_Edit->setText(gbk::ToQString(pab));
  all.Next();
  // This second load runs on the task the first one changed. Cell 1 and the ZB figure were left
  // alone then, so their new values can only come from the ticked box.
  EXPECT_EQ(Value(task, "DWXX", 1), "上级改");
  EXPECT_EQ(Value(task, "ZB", 0), "999");
}

TEST_F(ReturnedDataFormTest, OtherFilesAreRefusedAndLeaveTheTaskAsItWas) {
  const std::string pat = fs::FromNative((upper.dir.path() / "R0001.PAT").string());
  // The copy has the same bytes as the accepted list, so only its extension can be the cause of
  // the refusal.
  std::filesystem::copy_file(fs::ToNative(pab), fs::ToNative(pat));
  // A ".PAB" whose head does not say it is returned data.
  const std::string plain = fs::FromNative((upper.dir.path() / "P.PAB").string());
  std::string bytes = testsupport::ReadFileBytes(fs::ToNative(pab));
  // 16 is the length of "isBackData=TRUE;", so this takes out exactly what WriteBackList inserted.
  bytes.erase(bytes.find("isBackData=TRUE;"), 16);
  testsupport::WriteFileBytes(fs::ToNative(plain), bytes);

  mt::TFrmLoadBackData form(host);
  form.FilePath_Edit->setText(gbk::ToQString(pat));
  form.Next();
  EXPECT_EQ(shown, std::vector<std::string>{"不合法的数据包!"});
  EXPECT_FALSE(form.Btn_Progress_Complete->isEnabled());
  EXPECT_EQ(form.result(), 0) << "the wizard stays open";

  mt::TFrmLoadBackData second(host);
  // With the box ticked an accepted list would set ZB to "999", so the unchanged "100.5" below
  // shows that nothing was loaded.
  second.ckIncludeData->setChecked(true);
  second.FilePath_Edit->setText(gbk::ToQString(plain));
  second.Next();
  const std::string log = gbk::FromQString(second.Progress().Memo1->toPlainText());
  EXPECT_NE(log.find("错误的退回清单格式！"), std::string::npos) << log;
  EXPECT_EQ(Value(lower.Access(), "ZB", 0), "100.5");
  EXPECT_EQ(Value(lower.Access(), "DWXX", 2), "");
}

// A summary installation's own summary unit takes the list file's date as
// its submission date.
TEST_F(ReturnedDataFormTest, TheOwnSummaryUnitGetsTheListFileDate) {
  sb::BuiltTask spec = BackTask(false);
  // Appended last, so the test can read it as the final data cell. BackTask does not add this
  // column to the upper task that writes the list.
  spec.reports[0].rows.push_back({"上报日期", taskmodel::dtDate, 8, 0, "", ""});
  AccessSession summary{spec};
  summary.task->Options().TaskTag = "SDXX";
  taskmodel::TRegisterInfo &reg = summary.task->RegInfo;
  reg.Guid = "{BACK-GUID}";
  reg.MainVersion = "1";
  // The own unit's code equals the code of the unit packed into the list below, which makes the
  // returned unit this installation's own.
  reg.UserId = "9000";
  reg.RegisterType = 0;
  reg.SaveToFiles(summary.task->Paths().TaskIniPath(), summary.task->Paths().MainUserInfoPath());
  const std::string list = fs::FromNative((upper.dir.path() / "R9000.PAB").string());
  WriteBackList("9000", "9", list);
  host.task = &summary.Access();

  mt::TFrmLoadBackData form(host);
  form.FilePath_Edit->setText(gbk::ToQString(list));
  form.Next();
  EXPECT_EQ(shown, std::vector<std::string>{});
  int year = 0, month = 0, day = 0;
  rtl::DecodeDate(common::FileCreationTime(list), year, month, day);
  char date[16];
  // The expected text is worked out from the list file itself because its date changes with each
  // run. 1 March 2024 would give "20240301".
  std::snprintf(date, sizeof date, "%04d%02d%02d", year, month, day);
  exchange::IRpReport *unitReport = summary.Access().GetUnitReport();
  ASSERT_TRUE(unitReport->GetData()->Locate(AccessPeriod1, "9000", "9"));
  EXPECT_EQ(unitReport->GetData()->GetValue(unitReport->GetDataCellCount() - 1), date);
}

TEST_F(ReturnedDataFormTest, CancelAsksWhileBusyAndCloses) {
  mt::TFrmLoadBackData idle(host);
  idle.CancelClicked();
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(idle.result(), QDialog::Rejected);

  // A question of the load host stopped with "中止" ends the run quietly.
  host.loadAsk = [](const exchange::load::TLoadQuestion &, bool &) { return 3; };
  mt::TFrmLoadBackData stopped(host);
  stopped.FilePath_Edit->setText(gbk::ToQString(pab));
  // A new dialog's result is already 0, the same as Rejected. Presetting -1 makes the later check
  // prove that the form itself closed with Rejected.
  stopped.setResult(-1);
  stopped.Next();
  // The message part is evaluated only when the check fails, so front() is reached only if there
  // is a text to show.
  EXPECT_TRUE(shown.empty()) << shown.front();
  EXPECT_EQ(stopped.result(), QDialog::Rejected);
  EXPECT_FALSE(stopped.Busy());
}

} // namespace returneddataformtest
