// The data-set manager's rules and window, and the commands whose part
// comes later.
#include "datatools/forms/data_set_manager.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>

#include "datatools/data_set_copy.h"
#include "datatools/forms/data_set_manager_form.h"
#include "platform/fs/files.h"
#include "runtime/session/missing_parts.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_options.h"
#include "tests/datatools/forms/data_set_fixture.h"
#include "tests/support/pictures.h"
#include "units/forms/tasks/data_set_dialogs.h"

namespace {

using datatoolstest::DataSetFixture;

// Exercises TDataSetManager, which holds the naming, linking and deleting rules, and
// TfrmManageDataset, the window that is built on a manager and shows its sets as a tree. Tests of
// the rules call the manager directly and check the set folders and links afterwards. Window tests
// first create sets through a manager, then select, rename, add or drop through the window's own
// members, with the answers to modal dialogs queued beforehand. The last two tests go through the
// installed menu actions instead.
class DataSetManagerTest : public DataSetFixture {};

TEST_F(DataSetManagerTest, NamesAreCheckedIgnoringCaseAndTheSetsInUseAreKept) {
  datatools::TDataSetManager manager(Task());
  // Without a name, Add picks the category's next free number and returns the name, which the
  // later calls need.
  const std::string first = manager.Add(datatools::OrdinarySet);
  EXPECT_EQ(first, "数据集1");
  EXPECT_EQ(manager.Add(datatools::OrdinarySet), "数据集2");
  const std::string same = manager.Add(datatools::SameUnitSet, "main");
  EXPECT_TRUE(Task().DataSets().IsSameUnitSetName(same));
  // A new set has its table files at once, not only when data first arrives.
  EXPECT_TRUE(fs::FileExists(TablePath(first, "ZCFZB")));

  struct Case {
    const char *name;
    bool refused;
  };
  // An empty refusal means the name is allowed. "MAIN" meets "main" when case is ignored,
  // "main_ph" is reserved, "数据集2" is taken, and "a/b" holds a path separator; a space inside a
  // name is accepted.
  for (const Case c : {Case{"MAIN", true}, Case{"main_ph", true}, Case{"数据集2", true},
                       Case{"a/b", true}, Case{"a b", false}, Case{"ok1", false}})
    EXPECT_EQ(!manager.RenameRefusal(first, c.name).empty(), c.refused) << c.name;
  // A name differing from an existing set's only in case is that set.
  manager.Rename(first, "Alpha");
  EXPECT_FALSE(manager.RenameRefusal("数据集2", "ALPHA").empty());
  // Rename applies the refusal rule itself and throws, so a caller that skips RenameRefusal still
  // cannot merge two sets. The folder check that follows shows that nothing was moved.
  EXPECT_THROW(manager.Rename("数据集2", "alpha"), rtl::Exception);
  EXPECT_TRUE(fs::DirectoryExists(Task().Paths().DataRootPath() + "数据集2"));

  // A renamed same-unit set keeps its mark and its link.
  manager.Rename(same, "samex");
  EXPECT_TRUE(Task().DataSets().IsSameUnitSetName("samex"));
  EXPECT_EQ(Task().DataSets().LinkedDataSetOf("samex"), "main");

  // The current set and, from a same-unit set, its linked set are in use.
  form.DataSets().ChangeDataset("samex");
  ASSERT_EQ(Task().DataSetName, "samex");
  datatools::TDataSetManager inUse(Task());
  // "samex" is current, "SAMEX" is the same set in another case, and "main" counts as in use only
  // through the link of "samex".
  for (const char *name : {"samex", "SAMEX", "main"}) {
    EXPECT_TRUE(inUse.InUse(name)) << name;
    EXPECT_THROW(inUse.Delete(name), rtl::Exception) << name;
  }
  EXPECT_TRUE(fs::DirectoryExists(Task().Paths().DataRootPath() + "main"));
  // The system's sets stay whatever is current.
  form.DataSets().ChangeDataset("Alpha");
  datatools::TDataSetManager fromAlpha(Task());
  // "Alpha" is an ordinary set without a link, so this refusal does not come from use: the main
  // set can be neither deleted nor renamed at any time.
  EXPECT_THROW(fromAlpha.Delete("Main"), rtl::Exception);
  EXPECT_FALSE(fromAlpha.RenameRefusal("main", "other").empty());
  EXPECT_TRUE(fs::DirectoryExists(Task().Paths().DataRootPath() + "main"));
  // "Alpha" must stop being the current set before it can be deleted.
  form.DataSets().ChangeDataset("samex");
  inUse.Delete("Alpha");
  EXPECT_FALSE(fs::DirectoryExists(Task().Paths().DataRootPath() + "Alpha"));
}

// The unit list keeps the tax-office flags ("监控属性").
class TaxOfficeSetsKeptTest : public DataSetFixture {
protected:
  TaxOfficeSetsKeptTest() {
    // Added in the constructor, which gtest runs before SetUp, in the same way as the base fixture
    // sets its periods.
    demo.reports[0].rows.push_back({"监控属性", taskmodel::dtChar, 3, 0, {}, {}, "监控属性"});
  }
};

TEST_F(TaxOfficeSetsKeptTest, AProvinceLevelSdmsUnitKeepsItsTaxOfficeSets) {
  datatools::TDataSetManager manager(Task());
  for (const char *name : {"国税", "地税", "外税"})
    manager.Add(datatools::OrdinarySet, "", name);
  // The task tag and the all-zero user id together make the unit the top SDMS one; the assertion
  // below confirms it before the rule is tested.
  Task().Options().TaskTag = "SDMS";
  Task().RegInfo.UserId = "000000";
  ASSERT_TRUE(Task().Context().IsSdmsTopUnit());
  auto deletable = [&manager](const std::string &name) {
    // Category nodes are skipped because a category can bear a name that is also looked for among
    // sets. A set that is not found is reported as a failure, since the returned false alone would
    // satisfy the EXPECT_FALSE checks.
    for (const datatools::TDataSetNode &node : manager.Nodes())
      if (!node.IsCategory && node.Name == name)
        return manager.ActionsFor(&node).Delete;
    ADD_FAILURE() << name;
    return false;
  };
  EXPECT_FALSE(deletable("国税"));
  EXPECT_FALSE(deletable("地税"));
  // The third set is the control: only the first two names are kept, not every set added by name.
  EXPECT_TRUE(deletable("外税"));
  try {
    manager.Delete("地税");
    ADD_FAILURE() << "deleted";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, std::string("地税") + datatools::TaxOfficeSetKeptTail);
  }
  EXPECT_TRUE(fs::DirectoryExists(Task().Paths().DataRootPath() + "地税"));

  // Below the province level they are ordinary sets.
  Task().RegInfo.UserId = demo.units.front().code;
  // The same manager object now allows the deletion, so the rule is worked out at each call and
  // not fixed when the manager is made.
  manager.Delete("地税");
  EXPECT_FALSE(fs::DirectoryExists(Task().Paths().DataRootPath() + "地税"));
}

TEST_F(DataSetManagerTest, WindowListsSetsByCategoryAndEnablesWhatTheSelectionAllows) {
  datatools::TDataSetManager rules(Task());
  rules.Add(datatools::OrdinarySet);
  rules.Add(datatools::SameUnitSet, "main");
  datatools::TDataSetManager manager(Task());
  datatools::TfrmManageDataset window(manager);
  window.show();
  // The top level holds the main set, then the same-unit category, then the ordinary one; the
  // indexes 1 and 2 below depend on that order.
  ASSERT_EQ(window.Tree->topLevelItemCount(), 3);
  EXPECT_EQ(gbk::FromQString(window.Tree->topLevelItem(1)->text(0)), "同户数据集");
  EXPECT_EQ(gbk::FromQString(window.Tree->topLevelItem(1)->child(0)->text(0)), "同户数据集1");
  EXPECT_EQ(gbk::FromQString(window.Tree->topLevelItem(2)->child(0)->text(0)), "数据集1");

  struct Case {
    const char *name;
    bool del, empty, select, refresh;
  };
  // The main set can only be selected, and a category allows none of the four. An ordinary set
  // adds delete and empty, and refresh is left to same-unit sets, which have a linked set to
  // refresh from.
  for (const Case c :
       {Case{"主数据集", false, false, true, false}, Case{"数据集", false, false, false, false},
        Case{"数据集1", true, true, true, false}, Case{"同户数据集1", true, true, true, true}}) {
    window.SelectName(c.name);
    EXPECT_EQ(window.DeleteButton->isEnabled(), c.del) << c.name;
    EXPECT_EQ(window.EmptyButton->isEnabled(), c.empty) << c.name;
    EXPECT_EQ(window.SelectButton->isEnabled(), c.select) << c.name;
    EXPECT_EQ(window.RefreshButton->isEnabled(), c.refresh) << c.name;
  }
  window.SelectName("数据集1");
  EXPECT_TRUE(testsupport::SavePicture(window, "TfrmManageDataset"));
}

TEST_F(DataSetManagerTest, SetsAreRenamedInPlaceAndARefusedNameKeepsTheOldText) {
  datatools::TDataSetManager rules(Task());
  rules.Add(datatools::OrdinarySet);
  datatools::TDataSetManager manager(Task());
  datatools::TfrmManageDataset window(manager);
  window.show();
  // Looks the item up by its text each time, so no pointer is kept across a rename. It gives null
  // when the text is gone, which the checks below use.
  auto item = [&window](const char *name) {
    const auto found =
        window.Tree->findItems(gbk::ToQString(name), Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
  };
  // Only user sets not in use are editable.
  for (const char *name : {"主数据集", "数据集"})
    EXPECT_FALSE(item(name)->flags() & Qt::ItemIsEditable) << name;
  ASSERT_TRUE(item("数据集1")->flags() & Qt::ItemIsEditable);

  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &box) { box.accept(); });
  // Setting the text stands in for the user's edit in the tree. "main_PH" is the reserved name in
  // another case, so the queued answer closes the refusal message.
  item("数据集1")->setText(0, "main_PH");
  // Lets work queued by the edit run before the results are checked.
  QCoreApplication::processEvents();
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_NE(item("数据集1"), nullptr);
  EXPECT_TRUE(fs::DirectoryExists(Task().Paths().DataRootPath() + "数据集1"));

  item("数据集1")->setText(0, gbk::ToQString(" 年报 "));
  QCoreApplication::processEvents();
  // Still one dialog in total: the second rename went through without a message, with the blanks
  // around the name trimmed.
  EXPECT_EQ(dialogs.texts.size(), 1u);
  EXPECT_NE(item("年报"), nullptr);
  EXPECT_TRUE(fs::DirectoryExists(Task().Paths().DataRootPath() + "年报"));
  EXPECT_FALSE(fs::DirectoryExists(Task().Paths().DataRootPath() + "数据集1"));
  // The selected node must carry the new name, or the buttons would go on acting on a set that no
  // longer exists.
  EXPECT_EQ(window.SelectedNode()->Name, "年报");
}

TEST_F(DataSetManagerTest, NewSameUnitSetsLinkOnlyToOtherSetsAndTheirComboRelinksThem) {
  datatools::TDataSetManager manager(Task());
  manager.Add(datatools::OrdinarySet);
  const std::string same = manager.Add(datatools::SameUnitSet, "main");
  const std::vector<std::string> links = manager.LinkCandidates();
  auto offered = [&](const char *name) {
    return std::find(links.begin(), links.end(), name) != links.end();
  };
  EXPECT_TRUE(offered("main"));
  EXPECT_TRUE(offered("数据集1"));
  // A same-unit set is not offered as a link, so links never form a chain.
  EXPECT_FALSE(offered(same.c_str()));

  struct Case {
    const char *name, *link;
    std::string refusal;
  };
  // A blank name counts as empty. An existing name is refused whichever category it is in, and a
  // same-unit set is refused as a link even when named directly. The last case, with an ordinary
  // set as link, gives the empty text that means accepted.
  for (const Case &c :
       {Case{" ", "main", "数据集名称不能为空!"}, Case{"x1", "", "关联数据集不能为空!"},
        Case{"a/b", "main", units::forms::InvalidDataSetNameText},
        Case{"Main_ph", "main", std::string("Main_ph") + units::forms::ReservedDataSetNameTail},
        Case{"数据集1", "main", "数据集:数据集1已存在!"},
        Case{"同户数据集1", "main", "数据集:同户数据集1已存在!"},
        Case{"x1", same.c_str(), same + datatools::NotALinkTail}, Case{"x1", "数据集1", ""}})
    EXPECT_EQ(manager.NewDataSetRefusal(c.name, c.link), c.refusal) << c.name << " " << c.link;

  // "添加" on the same-unit category asks; a refused name keeps the dialog.
  datatools::TfrmManageDataset window(manager);
  window.show();
  // The selected category decides what the add button creates, so it has to be chosen before the
  // click.
  window.SelectName(datatools::SameUnitCategory);
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto &ask = dynamic_cast<datatools::TfrmNewDataset &>(dialog);
    // "同户数据集1" already exists, so the next number is proposed.
    EXPECT_EQ(gbk::FromQString(ask.Name->text()), "同户数据集2");
    EXPECT_TRUE(testsupport::SavePicture(ask, "TfrmNewDataset"));
    ask.Name->setText(gbk::ToQString("数据集1"));
    // The name is taken, so this call opens the message box while the present step is still
    // running. The second queued step answers it, and the dialog stays open for another try.
    ask.accept();
    EXPECT_FALSE(ask.result() == QDialog::Accepted);
    ask.Name->setText(gbk::ToQString("同户B"));
    ask.Link->setCurrentText(gbk::ToQString("数据集1"));
    ask.accept();
  });
  dialogs.Then([](QDialog &box) { box.accept(); });
  window.AddButton->click();
  ASSERT_EQ(dialogs.texts.size(), 2u)
      << dialogs.captions.back().toStdString() << " " << dialogs.texts.back().toStdString();
  // The refusal is the second text because the new-set dialog itself was the first.
  EXPECT_EQ(gbk::FromQString(dialogs.texts[1]), "数据集:数据集1已存在!");
  EXPECT_EQ(Task().DataSets().LinkedDataSetOf("同户B"), "数据集1");

  QComboBox *combo = window.LinkCombo("同户B");
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(gbk::FromQString(combo->currentText()), "数据集1");
  EXPECT_EQ(combo->findText(gbk::ToQString(same)), -1);
  // Ordinary sets have no link and therefore no combo.
  EXPECT_EQ(window.LinkCombo("数据集1"), nullptr);
  combo->setCurrentIndex(combo->findText("main"));
  // Qt emits activated only for a user's choice, not for setCurrentIndex, so the test emits it to
  // make the window store the link.
  emit combo->activated(combo->currentIndex());
  EXPECT_EQ(Task().DataSets().LinkedDataSetOf("同户B"), "main");
  EXPECT_TRUE(testsupport::SavePicture(window, "TfrmManageDataset-links"));
}

TEST_F(DataSetManagerTest, DroppingASetOnAnotherCopiesItThereAfterAsking) {
  datatools::TDataSetManager manager(Task());
  manager.Add(datatools::OrdinarySet);
  manager.Add(datatools::SameUnitSet, "main");
  datatools::TfrmManageDataset window(manager);
  window.show();
  struct Case {
    const char *dragged, *target;
    bool allowed;
  };
  testsupport::TScriptedDialogs dialogs;
  // A drop on a category, on the set itself or on the main set is ignored without a question. The
  // two allowed drops each ask once, and an answer is queued only for those.
  for (const Case c : {Case{"主数据集", "数据集", false}, Case{"数据集1", "数据集1", false},
                       Case{"数据集1", "主数据集", false}, Case{"同户数据集1", "数据集1", true},
                       Case{"主数据集", "数据集1", true}}) {
    if (c.allowed)
      dialogs.Then(runtime::testing::Press(QMessageBox::No));
    window.DropSet(c.dragged, c.target);
  }
  EXPECT_EQ(dialogs.captions.size(), 2u);
  // Both questions were answered with No, so the target must still be as empty as when it was
  // added.
  EXPECT_TRUE(Records("数据集1", "FMB").empty());

  dialogs.Then(runtime::testing::Press(QMessageBox::Yes));
  window.DropSet("主数据集", "数据集1");
  EXPECT_EQ(Records("数据集1", "FMB"), Records("main", "FMB"));
}

TEST_F(DataSetManagerTest, ManagerCommandSwitchesToTheChosenSet) {
  datatools::TDataSetManager(Task()).Add(datatools::OrdinarySet);
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto &window = dynamic_cast<datatools::TfrmManageDataset &>(dialog);
    window.SelectName("数据集1");
    // The click has to end the dialog as well as choose the set, since trigger returns only after
    // the window closes.
    window.SelectButton->click();
  });
  Act("aDatasetmanage").trigger();
  EXPECT_EQ(Task().DataSetName, "数据集1");
}

TEST_F(DataSetManagerTest, CommandsOfLaterPartsSayWhichPartIsMissing) {
  struct Case {
    const char *action, *feature, *part;
  };
  for (const Case c : {Case{"aActoin", "读入其他软件数据", datatools::ImportsPart},
                       Case{"aimportcsvdata", "导入标准数据", datatools::ImportsPart},
                       Case{"aimportExcelData", "导入Excel数据", datatools::ImportsPart},
                       Case{"aSearchZb", "指标搜索", runtime::TotalsPart}}) {
    // A new script for each case keeps the count of texts at one per command.
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &d) { d.reject(); });
    Act(c.action).trigger();
    ASSERT_EQ(dialogs.texts.size(), 1u) << c.action;
    // The message is compared with the text built from the feature and its part, so renaming
    // either has to be matched in the table above.
    EXPECT_EQ(gbk::FromQString(dialogs.texts[0]), runtime::MissingPartText(c.feature, c.part))
        << c.action;
  }
}

} // namespace
