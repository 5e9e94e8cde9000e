// The unit-list editor with its tools: each bulk command of the window
// reaches its tool on the window's one open list and the tree shows the
// result.
#include "units/forms/list/unit_list_editor_tools.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTableWidget>

#include <filesystem>

#include "controls/dialogs/message_boxes.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/string_list.h"
#include "platform/win/settings_store.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task.h"
#include "taskmodel/units/unit_records.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"
#include "units/forms/list/zlbbh_form.h"
#include "units/list/unit_list_transfer.h"
#include "units/list/user_list.h"
#include "units/records/record_fields.h"
#include "units/records/record_search.h"
#include "units/registry/rp_task_reg_mgr.h"

namespace units::forms {
namespace {

using gbk::FromQString;
using samples::builder::BuiltReport;
using samples::builder::BuiltUnit;

// R00 over the office A00 with two enterprises (A02 without a January
// return); B01 is in the report data but not in the list.
samples::builder::BuiltTask ToolsTask() {
  samples::builder::BuiltTask task;
  task.name = "ULTOOLS";
  task.reports = {BuiltReport{
      "UNITS",
      "单位",
      taskmodel::rkFixed,
      {{"名称", taskmodel::dtChar, 40, 0}, {"电话", taskmodel::dtChar, 18, 0, "", "", "电话"}},
      {}}};
  // The unit list holds these four units, A02 among them, while the report data leaves A02 out.
  // Several counts below rest on that difference.
  task.units = {{"R00", "总局", "", "9"},
                {"A00", "一分局", "R00", "9"},
                {"A01", "企业甲", "A00", "0"},
                {"A02", "企业乙", "A00", "0"}};
  task.periods = {"202401--"};
  task.values = [](const BuiltReport &, const BuiltUnit &unit,
                   const std::string &) -> std::vector<std::string> {
    // An empty list means no record for the period, which makes A02 the unsubmitted unit.
    if (unit.code == "A02")
      return {};
    return {unit.name, "0571-" + unit.code};
  };
  task.userList = true;
  return task;
}

// Calls QDialog::accept by its qualified name and so passes over QFileDialog's own accept, with
// its checks and questions about the file. The export targets do not exist beforehand.
void Choose(QDialog &dialog, const std::filesystem::path &file) {
  auto &chooser = dynamic_cast<QFileDialog &>(dialog);
  chooser.selectFile(QString::fromUtf8(file.string().c_str()));
  chooser.QDialog::accept();
}

// A dynamic_cast to a reference throws if a dialog other than a message box has opened, so a wrong
// order of dialogs shows at once.
void Press(QDialog &dialog, QMessageBox::StandardButton button) {
  dynamic_cast<QMessageBox &>(dialog).button(button)->click();
}

class UnitListEditorTools : public ::testing::Test {
protected:
  static void SetUpTestSuite() { testsupport::EnsureApplication("unitsforms_tests"); }
  void SetUp() override {
    // Settings are redirected and the task register is freed first, so nothing kept from an
    // earlier test is used.
    win::SetSettingsFolder(dir.file("settings"));
    FreeTaskRegMgr();
    folder = samples::builder::BuildTask(dir.path(), ToolsTask());
    host = std::make_unique<testsupport::CalcTaskHost>(folder, nullptr);
    taskmodel::TTask &task = *host->task;
    // These values make R00 the task's own unit. The window shows it as the root 总局(R00), even
    // after the list has been cleared.
    task.RegInfo.UserId = "R00";
    task.RegInfo.UserName = "总局";
    task.RegInfo.UpId = "--";
    task.RegInfo.Guid = "{OWN}";
    task.RegInfo.MainVersion = "1";
    task.Context().CurrentBbq = "202401--";
    task.Context().BbqList().Clear();
    task.Context().BbqList().Add("202401--");
    // The callback counts finished transfers into the report data.
    hooks = UnitListEditorToolHooks(task, [this] { ++transferred; });
    window = std::make_unique<TfrmUsrList>(task, task.Paths().UserListPath(), hooks);
    window->resize(743, 467);
  }
  void TearDown() override {
    // The window refers to the task owned by the host, so it has to go before the host.
    window.reset();
    host.reset();
    FreeTaskRegMgr();
    win::SetSettingsFolder("");
  }
  std::filesystem::path Write(const std::string &name, const std::vector<std::string> &lines) {
    rtl::TStringList text;
    for (const std::string &line : lines)
      text.Add(line);
    text.SaveToFile(fs::FromNative((dir.path() / name).string()));
    return dir.path() / name;
  }
  std::vector<std::string> Read(const std::filesystem::path &file) {
    rtl::TStringList text;
    text.LoadFromFile(fs::FromNative(file.string()));
    std::vector<std::string> lines;
    for (int i = 0; i < text.Count(); ++i)
      lines.push_back(text[i]);
    return lines;
  }
  // Expands the node first, because its children are read on expansion; an empty result then
  // really means no children.
  std::vector<std::string> Children(QTreeWidgetItem *node) {
    node->setExpanded(true);
    std::vector<std::string> texts;
    for (int i = 0; i < node->childCount(); ++i)
      texts.push_back(FromQString(node->child(i)->text(0)));
    return texts;
  }
  // This is the window's own list and not a second one, so changes made through it are what the
  // window's commands work on.
  TUserList &List() { return window->Editor().List(); }

  testsupport::TempDir dir;
  std::filesystem::path folder;
  std::unique_ptr<testsupport::CalcTaskHost> host;
  TUnitListEditorHooks hooks;
  std::unique_ptr<TfrmUsrList> window;
  int transferred = 0;
};

TEST_F(UnitListEditorTools, ImportsAndExportsTextThroughTheWindow) {
  // A header with a column of another name: its values are skipped, the
  // rest stay in their columns.
  const auto input =
      Write("in.txt", {"#USERID\tNOTE\tUserName\tUPID\tBTYPE", "C01\t备注\t企业丙\t\t0",
                       "A01\t备注\t企业甲新\tA00\t0", "", "C02\t备注\t企业丁\t\t0"});
  testsupport::TScriptedDialogs dialogs;
  // Three dialogs follow in turn: the file chooser, the question box and the result message.
  dialogs.Then([&](QDialog &d) { Choose(d, input); })
      .Then([](QDialog &d) {
        auto &box = dynamic_cast<controls::TQuestionBox &>(d);
        box.CheckBox(0)->click();
        box.Button(0)->click();
      })
      .Then([](QDialog &d) { d.accept(); });
  window->importText->trigger();
  ASSERT_EQ(dialogs.texts.size(), 3u);
  // C01, A01 and C02 make 3. A01 was already in the list and is updated but still counts, and the
  // blank line does not.
  EXPECT_EQ(FromQString(dialogs.texts[2]), "成功导入3户");
  ASSERT_TRUE(List().Locate("A01", "0"));
  EXPECT_EQ(List().GetUserName(), "企业甲新");
  ASSERT_TRUE(List().Locate("C01", "0"));
  // The file gives C01 no parent, so it is placed under the task's own unit R00.
  EXPECT_EQ(List().GetUpid(), "R00");
  EXPECT_EQ(Children(window->RootNode()),
            (std::vector<std::string>{"一分局(A00)", "企业丙(C01)", "企业丁(C02)"}));
  EXPECT_TRUE(testsupport::SavePicture(*window, "units_unit_list_editor_imported"));

  // The tree view writes the chosen unit with its descendants; the
  // unsubmitted export leaves out what has a return.
  ASSERT_TRUE(window->ChangeTo(window->RootNode()->child(0)));
  dialogs.Then([&](QDialog &d) { Choose(d, dir.path() / "all.txt"); }).Then([](QDialog &d) {
    d.accept();
  });
  window->exportText->trigger();
  // A00 with A01 and A02 makes 3; C01 and C02 hang directly under the root and stay out.
  EXPECT_EQ(FromQString(dialogs.texts.back()), "成功导出3户");
  // Each line has nine columns separated by tabs, and empty ones keep their tab. The last column
  // is padded on the left, as in "     2" for A00.
  EXPECT_EQ(Read(dir.path() / "all.txt"),
            (std::vector<std::string>{"A00\t一分局\tR00\t9\t\tA00@units\t\t\t     2",
                                      "A01\t企业甲新\tA00\t0\t\t\t\t\t",
                                      "A02\t企业乙\tA00\t0\t\tA02@units\t\t\t"}));
  dialogs.Then([&](QDialog &d) { Choose(d, dir.path() / "due.txt"); }).Then([](QDialog &d) {
    d.accept();
  });
  window->exportUnsubmit->trigger();
  // A00 is still the chosen unit, and A02 is the only one in its branch without a return. C01 and
  // C02 have none either but lie outside the branch.
  EXPECT_EQ(Read(dir.path() / "due.txt").size(), 1u);
  // Asking rfind to look no further than position 0 makes it a test for the beginning of the line.
  EXPECT_EQ(Read(dir.path() / "due.txt")[0].rfind("A02\t", 0), 0u);

  // The list view writes what its filter shows.
  window->SwitchToList();
  window->SetDisplayFilter(lfNotSubmitted);
  // Taken before the export, to compare with the lines written; the export must also leave the
  // filter as it was.
  const std::size_t shown = window->GridRecNos().size();
  dialogs.Then([&](QDialog &d) { Choose(d, dir.path() / "list.txt"); }).Then([](QDialog &d) {
    d.accept();
  });
  window->exportText->trigger();
  EXPECT_EQ(Read(dir.path() / "list.txt").size(), shown);
  EXPECT_EQ(window->DisplayFilter(), lfNotSubmitted);
}

TEST_F(UnitListEditorTools, ClearsExtractsTidiesAndTransfersTheTree) {
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &d) { Press(d, QMessageBox::Yes); });
  window->clearuser->trigger();
  EXPECT_EQ(window->RootNode()->childCount(), 0);
  EXPECT_EQ(FromQString(window->RootNode()->text(0)), "总局(R00)");
  EXPECT_TRUE(testsupport::SavePicture(*window, "units_unit_list_editor_cleared"));

  // The units come back from the report data (A02 has no return).
  dialogs.Then([](QDialog &d) { dynamic_cast<TFormzlbbh &>(d).StartBtn->click(); })
      .Then([](QDialog &d) { d.accept(); });
  window->extractUser->trigger();
  // R00, A00 and A01 have records for 202401--, which gives 3. The root counts although it was
  // never removed.
  EXPECT_EQ(FromQString(dialogs.texts.back()), "成功导入3户");
  EXPECT_EQ(Children(window->RootNode()), (std::vector<std::string>{"一分局(A00)"}));
  ASSERT_TRUE(List().Locate("A01", "0"));
  // The report's 电话 column arrives in the first telephone field, filled as "0571-" plus the code.
  EXPECT_EQ(List().GetTel1(), "0571-A01");

  // A unit under a base unit goes at the next refresh, a copy kept.
  TUnitFields orphan;
  // A01 has type 0 and so cannot carry children, which makes Z01 an orphan for the refresh to
  // remove.
  orphan.UserId = "Z01";
  orphan.UserName = "挂在基层下";
  orphan.Upid = "A01";
  orphan.Btype = "0";
  window->Editor().SaveNew(orphan);
  window->cmdRefresh->trigger();
  EXPECT_FALSE(List().Locate("Z01", "0"));
  const std::string file = host->task->Paths().UserListPath();
  // Dropping four characters removes the extension, so the copy's name is the list's own name plus
  // the suffix.
  EXPECT_TRUE(fs::FileExists(file.substr(0, file.size() - 4) + UnitListPackSuffix + ".dbf"));

  // A01 moved under the root in the list: the transfer carries it into
  // the report data.
  ASSERT_TRUE(List().Locate("A01", "0"));
  // The rewrite acts on the current record, so A01 has to be located just before it.
  taskmodel::RewriteCurrentRecord(List().Table(), [&] { List().SetUpid("R00"); });
  // One confirmation and two messages follow each other; a missing handler would leave a dialog
  // unanswered.
  dialogs.Then([](QDialog &d) { Press(d, QMessageBox::Yes); })
      .Then([](QDialog &d) { d.accept(); })
      .Then([](QDialog &d) { d.accept(); });
  window->ReflectXXB->trigger();
  // Only A01's parent differs from the report data, so the other units do not count as changed.
  EXPECT_EQ(FromQString(dialogs.texts.back()), "刷新完成！共修改1户！");
  taskmodel::TRpDataset &units = host->Table("UNITS");
  ASSERT_TRUE(
      SeekUnitRecord(units, "202401--", "A01", "0", host->task->Options().Option.UnitCodeWidth()));
  EXPECT_EQ(GetRecordUpid(units), "R00");
  EXPECT_EQ(transferred, 1);
}

TEST_F(UnitListEditorTools, ImportsFromTheOtherRegisteredTasks) {
  samples::builder::BuiltTask other = ToolsTask();
  // The new name gives the second task its own folder beside the first.
  other.name = "OTHER";
  other.units = {{"S00", "他局", "", "9"}, {"S01", "他企业", "S00", "0"}};
  const std::filesystem::path otherFolder = samples::builder::BuildTask(dir.path(), other);
  const std::string otherFile = fs::FromNative((otherFolder / "TASK.PRJ").string());
  // The own task is registered as well, under the Guid set in SetUp. The menu has to recognise it
  // and leave it out, so just one entry remains.
  GetTaskRegMgr().AddTask("{OWN}", "1", "0", "本任务", host->task->TaskFile);
  GetTaskRegMgr().AddTask("{OTHER}", "1", "0", "他任务", otherFile);

  // The menu is filled when it is about to open. The signal is emitted by hand because the test
  // never shows it.
  emit window->otherTasks->aboutToShow();
  const QList<QAction *> items = window->otherTasks->actions();
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(FromQString(items[0]->text()), "他任务");
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &d) { d.accept(); });
  items[0]->trigger();
  EXPECT_EQ(FromQString(dialogs.texts.back()), "成功导入2户！");
  // S00 has no parent and is placed under R00. S01 stays below S00, so it is among the 2 imported
  // but not among the root's children.
  EXPECT_EQ(Children(window->RootNode()), (std::vector<std::string>{"一分局(A00)", "他局(S00)"}));
}

} // namespace
} // namespace units::forms
