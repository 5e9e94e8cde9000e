// The main window's "读入Ostrel数据" and "导入数据集": a second builder-made
// copy of the demo task submits its changed return, which the window's
// actions load through the wizard.
#include "exchange/forms/load_data_commands.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTreeWidget>

#include "exchange/access/net_task.h"
#include "exchange/access/task_access.h"
#include "exchange/forms/exchange_commands.h"
#include "exchange/load/load_host.h"
#include "exchange/packages/package10.h"
#include "exchange/start_up.h"
#include "exchange/wizards/load_data_form.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "tests/runtime/commands/command_fixture.h"
#include "tests/support/run_command.h"

namespace {

using testsupport::TScriptedDialogs;

// The row key shared by both copies of the task: Submit() changes the row under this period and
// Balance() looks for it under the same one.
constexpr const char *kPeriod = "202411--";

// The fixture's Task() is the receiving side. Submit() builds a separate sending side and leaves
// only a package file behind, so a changed Balance() can only have come through a load.
class LoadDataCommands : public runtime::testing::TCommandFixture {
protected:
  // This static hides the base class's function of the same name, and gtest calls just this one,
  // so the base set-up has to be called here by hand.
  static void SetUpTestSuite() {
    TCommandFixture::SetUpTestSuite();
    exchange::InstallExchangeHooks();
    exchange::forms::InstallExchangeCommands();
  }

  // The firm's first balance cell in the open task's current data set.
  std::string Balance() {
    // GetValue() reads the record that Locate() has moved to. A failed Locate() is reported but
    // does not stop the function, because an ASSERT cannot be used where a value is returned.
    exchange::IRpReportData *data =
        exchange::TaskAccessOf(Task()).GetReportByName("ZCFZB")->GetData();
    EXPECT_TRUE(data->Locate(kPeriod, demo.units[1].code, "0"));
    return data->GetValue(0);
  }

  // The lower copy's return of the firm, changed, as a ".PAT" in `out`.
  std::string Submit(const std::filesystem::path &out) {
    // Declared before `lower`, which keeps a pointer to it: locals are destroyed in reverse order,
    // so the loader outlives the task.
    taskmodel::TReportFileLoader loader;
    taskmodel::TTask lower(&loader);
    // Built from the same `demo` as the open task, so unit codes match on both sides, but in its
    // own folder.
    const auto lowerFolder = samples::builder::BuildTask(dir.path() / "lower", demo);
    lower.OpenFolder(fs::FromNative(lowerFolder.string()), true);
    lower.DataSets().SelectDataSet(taskmodel::MainDataSetName);
    lower.Context().CurrentBbq = kPeriod;
    exchange::ITask &access = exchange::TaskAccessOf(lower);
    exchange::IRpReportData *data = access.GetReportByName("ZCFZB")->GetData();
    EXPECT_TRUE(data->Locate(kPeriod, demo.units[1].code, "0"));
    data->SetValue(0, "4321");
    // The writer takes record numbers of the unit report, not unit codes, so the firm is located
    // there with the same key and its GetRecNo() is passed on. One number in the list gives the
    // expected result of 1.
    exchange::IRpReportData *units = access.GetUnitReport()->GetData();
    EXPECT_TRUE(units->Locate(kPeriod, demo.units[1].code, "0"));
    std::filesystem::create_directories(out);
    const std::string file = fs::FromNative((out / "0001.PAT").string());
    exchange::packages::TPackage10Writer writer;
    writer.Task = &access;
    EXPECT_EQ(writer.Write(file, {units->GetRecNo()}), 1);
    return file;
  }

  // Runs the wizard from its package list: every question loads.
  static TScriptedDialogs::Answer RunFromList(std::vector<std::string> *pages) {
    // Captures the pointer by value and runs later, while the dialog is open, so the vector must
    // outlive the action that opens the wizard.
    return [pages](QDialog &dialog) {
      auto *wizard = dynamic_cast<exchange::wizards::TFormLoadData *>(&dialog);
      ASSERT_NE(wizard, nullptr);
      wizard->Host().Host().Ask = [](const exchange::load::TLoadQuestion &, bool &) { return 1; };
      // Opened on "filepath", the loop records that page and steps once; opened on "selectdata",
      // it does nothing. The bound of 3 ends the test with a wrong page list instead of hanging if
      // the wizard never gets there.
      for (int i = 0; i < 3 && wizard->Page() != "selectdata"; ++i) {
        pages->push_back(wizard->Page());
        wizard->Next();
      }
      pages->push_back(wizard->Page());
      wizard->Next();
      pages->push_back(wizard->Page());
      wizard->Complete();
    };
  }
};

TEST_F(LoadDataCommands, TheLoadActionLoadsASubmittedReturn) {
  const std::string package = Submit(dir.path() / "out");
  // Shows that the value is not there beforehand, so the final check proves the load.
  ASSERT_NE(Balance(), "4321");
  ASSERT_TRUE(Act("aloaddata").isEnabled());
  std::vector<std::string> pages;
  TScriptedDialogs dialogs;
  // Queued before trigger(), because the wizard is answered while trigger() is still running.
  dialogs.Then([&](QDialog &dialog) {
    auto *wizard = dynamic_cast<exchange::wizards::TFormLoadData *>(&dialog);
    ASSERT_NE(wizard, nullptr);
    // The way must be chosen before the first Next(), which leaves for the path page. That first
    // page is not recorded, hence a list starting with "filepath". The path given is the folder,
    // not the package.
    wizard->way_Radio_File->setChecked(true);
    wizard->Next();
    wizard->FilePath_Edit->setText(gbk::ToQString(fs::FromNative((dir.path() / "out").string())));
    RunFromList (&pages)(dialog);
  });
  Act("aloaddata").trigger();
  EXPECT_EQ(pages, (std::vector<std::string>{"filepath", "selectdata", "progress"}));
  EXPECT_EQ(Balance(), "4321");
}

TEST_F(LoadDataCommands, APackagePickedInTheTaskSearchIsTheOneTickedInItsFolder) {
  const std::string package = Submit(dir.path() / "out");
  // A byte-for-byte copy whose name sorts before the real one: neither the content nor a first
  // place by name can explain why 0001.PAT is ticked.
  std::filesystem::copy_file(dir.path() / "out" / "0001.PAT", dir.path() / "out" / "0000.PAT");
  std::vector<std::string> pages, ticked;
  TScriptedDialogs dialogs;
  dialogs.Then([&](QDialog &dialog) {
    auto *wizard = dynamic_cast<exchange::wizards::TFormLoadData *>(&dialog);
    ASSERT_NE(wizard, nullptr);
    pages.push_back(wizard->Page());
    // Read before Next(), while the list still shows the ticks the wizard itself has set.
    for (int i = 0; i < wizard->lvwData->topLevelItemCount(); ++i)
      if (wizard->lvwData->topLevelItem(i)->checkState(0) == Qt::Checked)
        ticked.push_back(gbk::FromQString(wizard->lvwData->topLevelItem(i)->text(0)));
    wizard->Host().Host().Ask = [](const exchange::load::TLoadQuestion &, bool &) { return 1; };
    wizard->Next();
    wizard->Complete();
  });
  taskmodel::Messenger().RequestLoadDataPackage(package, 1, 0);
  EXPECT_EQ(pages, std::vector<std::string>{"selectdata"});
  ASSERT_EQ(ticked.size(), 1u);
  EXPECT_NE(ticked[0].find("0001.PAT"), std::string::npos) << ticked[0];
  EXPECT_EQ(Balance(), "4321");
}

TEST_F(LoadDataCommands, TheImportActionLoadsADataSetPackageIntoItsSet) {
  Submit(dir.path() / "out");
  const std::filesystem::path exg = dir.path() / "out" / "SET.EXG";
  // Both escape layers count: Python receives \r\n as an escape and D:\\x as D:\x. The config's
  // first line, IMP2024, is the set name checked below; its second gives a full path, while the
  // zip entry is plain 0001.PAT.
  testsupport::WriteFileBytes(
      dir.path() / "make.py",
      "import zipfile,sys\n"
      "z=zipfile.ZipFile(sys.argv[1],'w')\n"
      "z.writestr('ExportConfig.ini','IMP2024\\r\\nD:\\\\x\\\\0001.PAT\\r\\n')\n"
      "z.write(sys.argv[2],'0001.PAT')\n"
      "z.close()\n");
  testsupport::RunCommandOutput(testsupport::PythonPath() + " '" +
                                (dir.path() / "make.py").string() + "' '" + exg.string() + "' '" +
                                (dir.path() / "out" / "0001.PAT").string() + "'");
  ASSERT_TRUE(std::filesystem::exists(exg));
  ASSERT_TRUE(Act("adataGroupInport").isEnabled());
  std::vector<std::string> pages;
  TScriptedDialogs dialogs;
  dialogs
      .Then([&](QDialog &dialog) {
        auto &chooser = static_cast<QFileDialog &>(dialog);
        chooser.selectFile(QString::fromStdString(exg.string()));
        dialog.accept();
      })
      .Then(RunFromList(&pages));
  Act("adataGroupInport").trigger();
  EXPECT_EQ(pages, (std::vector<std::string>{"selectdata", "progress"}));
  EXPECT_EQ(Task().DataSetName, "IMP2024");
  EXPECT_EQ(Balance(), "4321");
  // The working folder beside the package, named after SET.EXG, must be gone once the load is
  // done.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "out" / "SETtemp"));

  // Again: the set exists, and "Yes" appends to it.
  pages.clear();
  dialogs
      .Then([&](QDialog &dialog) {
        static_cast<QFileDialog &>(dialog).selectFile(QString::fromStdString(exg.string()));
        dialog.accept();
      })
      .Then(runtime::testing::Press(QMessageBox::Yes))
      .Then(RunFromList(&pages));
  Act("adataGroupInport").trigger();
  // The last text belongs to the wizard, so the question shown just before it is second from the
  // end.
  EXPECT_EQ(gbk::FromQString(dialogs.texts[dialogs.texts.size() - 2]), "是否追加到已有同名数据集");
  EXPECT_EQ(pages, (std::vector<std::string>{"selectdata", "progress"}));
  EXPECT_EQ(Task().DataSetName, "IMP2024");
}

TEST_F(LoadDataCommands, AReadOnlyLoginIsRefused) {
  Task().SetRegUser("reader");
  Task().SetPasswordNeeded(true);
  Task().LoginUser.UserRole = 2;
  Task().HeaderChanged = false;
  TScriptedDialogs dialogs;
  // One answer for each action. Exactly two texts below means that neither action went on to open
  // its chooser or wizard after the message.
  dialogs.Then([](QDialog &box) { box.reject(); }).Then([](QDialog &box) { box.reject(); });
  Act("aloaddata").trigger();
  Act("adataGroupInport").trigger();
  ASSERT_EQ(dialogs.texts.size(), 2u);
  for (const QString &text : dialogs.texts)
    EXPECT_EQ(gbk::FromQString(text), "只读用户,不能接受数据!");
}

} // namespace
