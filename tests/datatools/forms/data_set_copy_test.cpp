// Copying, merging and emptying whole data sets, on the demo task's tables.
#include "datatools/data_set_copy.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

#include "datatools/forms/data_tool_commands.h"
#include "datatools/forms/overwrite_option_form.h"
#include "platform/fs/files.h"
#include "platform/gbk/qstring_codec.h"
#include "runtime/unitpanel/unit_panel.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task.h"
#include "tests/datatools/forms/data_set_fixture.h"
#include "tests/runtime/commands/keyboard_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/stop_progress.h"
#include "units/forms/tasks/data_set_dialogs.h"
#include "units/list/unit_list_transfer.h"

namespace {

using datatoolstest::DataSetFixture;

// Runs CopyDataSets and EmptyDataset on the demo task and compares the table files they leave with
// the records of "main". Several tests first call CopyMain to make a second set, change a record
// or append a unit there so that it differs from "main", then run the operation under test and
// read the tables again. The menu test goes in through the keyboard and also follows the window
// into the new set and back; the dialog test only edits a mode. The expected counts rest on the 99
// unit records "main" holds over the fixture's three periods, so changing the demo units changes
// them.
class DataSetCopyTest : public DataSetFixture {
protected:
  // Every unit of "main" copied into the set in the mode.
  int CopyMain(const std::string &target, int mode, units::TOverwriteQuestion *ask = nullptr,
               lib::IProgress *progress = nullptr) {
    datatools::TDataSetCopyJob job;
    job.Sources = {"main"};
    job.Target = target;
    job.Mode = mode;
    job.Ask = ask;
    job.Progress = progress;
    return datatools::CopyDataSets(Task(), job);
  }
  // Index 0 is the office and 1 to 10 are its firms; 11 already belongs elsewhere. The index is
  // not range-checked, so it must stay below the number of demo units.
  std::string Firm(int i) const { return demo.units[static_cast<std::size_t>(i)].code; }
};

TEST_F(DataSetCopyTest, CopyCommandCopiesTheCurrentDistrictWithItsFirmsIntoANewSet) {
  const taskmodel::TTaskContext &c = Task().Context();
  ASSERT_EQ(c.CurrentBtype, "9");
  // Taken as copies because c is a reference into the live context, which the command changes when
  // it switches sets.
  const std::string bbq = c.CurrentBbq;
  const std::string office = c.CurrentUnitName();
  const int mainRows = form.Units().Grid().model()->rowCount();
  // 报表 ▸ 数据集操作 ▸ 复制数据集, the new set's name typed, 确定.
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  form.Session().Window().CurrentView()->setFocus();
  // Both answers are queued before the menu is used, since the dialogs open and must be closed
  // while the command is still running.
  testsupport::TScriptedDialogs dialogs;
  dialogs
      .Then([](QDialog &dialog) {
        // The cast is to a reference, so a dialog of another type throws here instead of being
        // typed into.
        auto &ask = dynamic_cast<units::forms::TDataSetNameForm &>(dialog);
        QTest::keyClicks(ask.Combo()->lineEdit(), "copy1");
        for (QPushButton *button : ask.findChildren<QPushButton *>())
          if (button->text() == gbk::ToQString("确定"))
            runtime::testing::ClickButton(*button);
      })
      .Then(runtime::testing::Click(QMessageBox::Ok));
  runtime::testing::ChooseFromMenu(Qt::Key_R, {"数据集操作", "复制数据集"});
  // Fatal on purpose: texts[1] is read below and exists only if both dialogs appeared.
  ASSERT_EQ(dialogs.captions.size(), 2u);
  EXPECT_EQ(Task().DataSetName, "copy1");
  // The clerk is told what was copied and where the window now is; the
  // unit panel lists the set's units and the sheets show its unit.
  EXPECT_EQ(gbk::FromQString(dialogs.texts[1]),
            datatools::CopiedDataSetText(office, 11, 11, "copy1"));
  EXPECT_EQ(form.Units().Grid().model()->rowCount(), 11);
  EXPECT_EQ(c.CurrentBbq, bbq);
  EXPECT_FALSE(c.CurrentUnitId.empty());
  EXPECT_TRUE(testsupport::SavePicture(form, "main_form_after_data_set_copy"));
  // Back in the main set its units are listed again.
  form.UpdateActionStates();
  // The key press below does its work through this action, so a disabled action is reported here
  // and not as a wrong set name later.
  ASSERT_TRUE(Act("AChangedirMain").isEnabled());
  QApplication::setActiveWindow(&form);
  form.Session().Window().CurrentView()->setFocus();
  QTest::keyClick(&runtime::testing::KeyTarget(), Qt::Key_M, Qt::ControlModifier);
  EXPECT_TRUE(taskmodel::TTaskDataSets::IsMainDataSetName(Task().DataSetName));
  EXPECT_EQ(form.Units().Grid().model()->rowCount(), mainRows);

  // The office and its ten firms of the current period, every report;
  // nothing of another period or district.
  const auto units = Records("copy1", "FMB");
  ASSERT_EQ(units.size(), 11u);
  for (const auto &record : units)
    EXPECT_EQ(record[0], bbq);
  for (int i = 0; i <= 10; ++i) {
    EXPECT_FALSE(RecordOf("copy1", "FMB", bbq, Firm(i)).empty()) << Firm(i);
    // The office at index 0 is checked only for its FMB record; the ZCFZB values are compared for
    // the ten firms.
    if (i > 0) {
      EXPECT_EQ(RecordOf("copy1", "ZCFZB", bbq, Firm(i)), RecordOf("main", "ZCFZB", bbq, Firm(i)));
    }
  }
  EXPECT_TRUE(RecordOf("copy1", "FMB", bbq, Firm(11)).empty());
}

TEST_F(DataSetCopyTest, EachOverwriteModeTreatsUnitsTheTargetHoldsAsItPromises) {
  const std::string bbq = "202412--";
  const std::string firm = Firm(3);
  const std::string original = RecordOf("main", "ZCFZB", bbq, firm).at(5);
  struct Case {
    int mode;
    bool overwriteAnswer;
    bool restored;  // the changed value comes back from the source
    bool extraKept; // a unit only the target held stays
  };
  // AskBeforeOverwrite appears twice, once for each answer. A "no" gives the same result as
  // AppendMissingOnly: the changed value stays and so does the extra unit. Only ReplaceWholeSet
  // drops the unit that the source lacks.
  for (const Case c : {Case{datatools::OverwriteExisting, false, true, true},
                       Case{datatools::AskBeforeOverwrite, true, true, true},
                       Case{datatools::AskBeforeOverwrite, false, false, true},
                       Case{datatools::AppendMissingOnly, false, false, true},
                       Case{datatools::ReplaceWholeSet, false, true, false}}) {
    // The answer is part of the name so that the two AskBeforeOverwrite cases get separate sets
    // and each starts from a fresh copy.
    const std::string target = "mode" + std::to_string(c.mode) + (c.overwriteAnswer ? "y" : "n");
    ASSERT_EQ(CopyMain(target, datatools::OverwriteExisting), 99);
    // The stored "1" must differ from the original B2, read back as field 5, or a kept value could
    // not be told from a restored one.
    StoreIn(target, "ZCFZB", bbq, firm, "B2", "1");
    AppendUnit(target, "FMB", bbq, "EXTRA01");

    units::TOverwriteQuestion ask;
    int asked = 0;
    ask.Ask = [&](const std::string &) {
      ++asked;
      // The second value lets one answer stand for the rest of the copy: the target already holds
      // all 99 source records, yet a single question is expected.
      return units::TOverwriteReply{c.overwriteAnswer, true};
    };
    CopyMain(target, c.mode, &ask);
    EXPECT_EQ(asked, c.mode == datatools::AskBeforeOverwrite ? 1 : 0) << target;
    EXPECT_EQ(RecordOf(target, "ZCFZB", bbq, firm).at(5) == original, c.restored) << target;
    EXPECT_EQ(!RecordOf(target, "FMB", bbq, "EXTRA01").empty(), c.extraKept) << target;
    // 99 copied records plus EXTRA01 make 100; after a whole replacement only the 99 are left.
    EXPECT_EQ(Records(target, "FMB").size(), c.extraKept ? 100u : 99u) << target;
  }
}

TEST_F(DataSetCopyTest, ReplacingStoppedHalfWayLeavesTheOldTargetWhole) {
  ASSERT_EQ(CopyMain("old", datatools::OverwriteExisting), 99);
  // Makes "old" differ from "main", so the comparison after the cancelled copy would notice
  // records already taken from the source.
  StoreIn("old", "ZCFZB", "202411--", Firm(2), "B2", "7");
  const auto before = Records("old", "ZCFZB");

  testsupport::StopProgress stop;
  stop.stopAt = 40;
  EXPECT_THROW(CopyMain("old", datatools::ReplaceWholeSet, nullptr, &stop), rtl::ECancelException);
  EXPECT_EQ(Records("old", "ZCFZB"), before);
  // The replacement is built in a folder beside the old set, and a cancelled copy has to remove it
  // again.
  EXPECT_FALSE(fs::DirectoryExists(Task().Paths().TaskFolder() + "tempdataset\\old.new"));

  // The set the task reads is never replaced: its files would go under it.
  for (const char *target : {"main", "MAIN"})
    EXPECT_THROW(CopyMain(target, datatools::ReplaceWholeSet), rtl::Exception) << target;
  const auto main = Records("main", "FMB");
  datatools::TDataSetCopyJob job;
  // Here the source differs from the target, so the refusal can only come from the target being
  // the main set, whatever the case of its name.
  job.Sources = {"old"};
  job.Target = "Main";
  job.Mode = datatools::ReplaceWholeSet;
  EXPECT_THROW(datatools::CopyDataSets(Task(), job), rtl::Exception);
  EXPECT_EQ(Records("main", "FMB"), main);
}

TEST_F(DataSetCopyTest, MergeLeavesTheTargetOutOfItsSourcesAndEmptyingKeepsEmptyTables) {
  ASSERT_EQ(CopyMain("a", datatools::OverwriteExisting), 99);
  AppendUnit("a", "FMB", "202412--", "ONLYINA");
  datatools::TDataSetCopyJob job;
  job.Sources = {"A", "main"};
  job.Target = "a";
  job.Mode = datatools::AppendMissingOnly;
  // "A" is the target itself in another case and is left out. Every unit of "main" is already in
  // "a", so nothing is appended and the count is 0.
  EXPECT_EQ(datatools::CopyDataSets(Task(), job), 0);
  EXPECT_EQ(Records("a", "FMB").size(), 100u);

  job.Sources = {"a", "main"};
  job.Target = "b";
  // "a" supplies its 99 records and ONLYINA, and "main" then has nothing new to add: 100 in all.
  EXPECT_EQ(datatools::CopyDataSets(Task(), job), 100);

  datatools::EmptyDataset(Task(), "a");
  for (const char *report : {"FMB", "ZCFZB", "LRB", "NSB"}) {
    EXPECT_TRUE(fs::FileExists(TablePath("a", report))) << report;
    EXPECT_TRUE(Records("a", report).empty()) << report;
  }
  // Emptying "a" must not reach the set that was copied from it.
  EXPECT_EQ(Records("b", "FMB").size(), 100u);
}

TEST_F(DataSetCopyTest, OverwriteDialogOffersTheFourModesAndReturnsTheChosenOne) {
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto &form = dynamic_cast<datatools::TfrmExportdataOpt &>(dialog);
    EXPECT_TRUE(form.Buttons[1]->isChecked());
    EXPECT_TRUE(testsupport::SavePicture(form, "TfrmExportdataOpt"));
    form.Buttons[3]->setChecked(true);
    form.accept();
  });
  // The mode goes in as the preselected choice, which is why the second button is checked, and
  // comes back as the chosen one.
  int mode = datatools::AskBeforeOverwrite;
  ASSERT_TRUE(datatools::EditOverwriteOption(mode));
  EXPECT_EQ(mode, datatools::ReplaceWholeSet);
}

// The operation itself keeps every set inside the data folder, whatever
// name its caller passes: nothing is written or emptied outside it.
TEST_F(DataSetCopyTest, ANameLeavingTheDataFolderIsRefusedBeforeAnythingIsWritten) {
  const std::string taskFolder = Task().Paths().TaskFolder();
  const auto before = Records("main", "FMB");
  for (const char *name : {"../../escape", "..\\escape", "..", "a/b", "c:x"})
    for (const int mode : {datatools::OverwriteExisting, datatools::ReplaceWholeSet}) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(mode));
      try {
        CopyMain(name, mode);
        // Records a failure without throwing, so the handler below sees only exceptions from the
        // copy.
        ADD_FAILURE() << "copied";
      } catch (const rtl::Exception &e) {
        EXPECT_EQ(e.Message, "\"" + std::string(name) + "\"" + datatools::InvalidSetNameText);
      }
      datatools::TDataSetCopyJob job;
      // The same name is tried as a source with an acceptable target; the refusal must come before
      // the "inside" folder is made, as checked after the loop.
      job.Sources = {name};
      job.Target = "inside";
      EXPECT_THROW(datatools::CopyDataSets(Task(), job), rtl::Exception);
      EXPECT_THROW(datatools::EmptyDataset(Task(), name), rtl::Exception);
    }
  // Places where the names would land if joined to the data folder: "..\escape" beside it in the
  // task folder, "../../escape" one level higher, and "a/b" under "data\a".
  for (const char *outside : {"escape", "..\\escape", "data\\a", "data\\c:x"})
    EXPECT_FALSE(fs::DirectoryExists(taskFolder + outside)) << outside;
  EXPECT_FALSE(fs::DirectoryExists(taskFolder + "data\\inside"));
  EXPECT_EQ(Records("main", "FMB"), before);
  // A Chinese name whose second byte is '\\' is one folder.
  EXPECT_EQ(CopyMain("\xD5\x5C", datatools::OverwriteExisting), 99);
}

} // namespace
