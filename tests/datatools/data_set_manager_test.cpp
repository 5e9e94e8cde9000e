// The data-set manager's rules and window, and the commands whose part
// comes later.
#include "datatools/data_set_manager.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTreeWidget>

#include "datatools/data_set_copy.h"
#include "datatools/data_set_manager_form.h"
#include "platform/fs/files.h"
#include "runtime/session/missing_parts.h"
#include "taskmodel/task/task.h"
#include "tests/datatools/data_set_fixture.h"
#include "tests/support/pictures.h"
#include "units/forms/tasks/data_set_dialogs.h"

namespace {

using datatoolstest::DataSetFixture;

class DataSetManagerTest : public DataSetFixture {};

TEST_F(DataSetManagerTest, NamesAreCheckedIgnoringCaseAndTheSetsInUseAreKept) {
  datatools::TDataSetManager manager(Task());
  // New ordinary sets are numbered, so the second call must give 2 rather than reuse the first
  // name.
  const std::string first = manager.Add(datatools::OrdinarySet);
  EXPECT_EQ(first, "数据集1");
  EXPECT_EQ(manager.Add(datatools::OrdinarySet), "数据集2");
  const std::string same = manager.Add(datatools::SameUnitSet, "main");
  EXPECT_TRUE(Task().DataSets().IsSameUnitSetName(same));
  // A new set has its tables on disk at once, not only its name.
  EXPECT_TRUE(fs::FileExists(TablePath(first, "ZCFZB")));

  struct Case {
    const char *name;
    bool refused;
  };
  // RenameRefusal returns the reason, or an empty text when the name may be used. Each set is a
  // folder below the data root, so "a/b" can't serve as a name, while a space can. The taken names
  // are refused in any case, as "MAIN" shows.
  for (const Case c : {Case{"MAIN", true}, Case{"main_ph", true}, Case{"数据集2", true},
                       Case{"a/b", true}, Case{"a b", false}, Case{"ok1", false}})
    EXPECT_EQ(!manager.RenameRefusal(first, c.name).empty(), c.refused) << c.name;
  // A name differing from an existing set's only in case is that set.
  manager.Rename(first, "Alpha");
  EXPECT_FALSE(manager.RenameRefusal("数据集2", "ALPHA").empty());
  // Rename repeats the check itself, so a caller that skips RenameRefusal is stopped too, and the
  // folder must still be there afterwards.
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
  // main is in use although it isn't current, because samex is linked to it. The upper-case
  // spelling must find the same set.
  for (const char *name : {"samex", "SAMEX", "main"}) {
    EXPECT_TRUE(inUse.InUse(name)) << name;
    EXPECT_THROW(inUse.Delete(name), rtl::Exception) << name;
  }
  EXPECT_TRUE(fs::DirectoryExists(Task().Paths().DataRootPath() + "main"));
  // The system's sets stay whatever is current.
  form.DataSets().ChangeDataset("Alpha");
  // With Alpha current, main is neither current nor linked, yet it can be neither deleted nor
  // renamed.
  datatools::TDataSetManager fromAlpha(Task());
  EXPECT_THROW(fromAlpha.Delete("Main"), rtl::Exception);
  EXPECT_FALSE(fromAlpha.RenameRefusal("main", "other").empty());
  EXPECT_TRUE(fs::DirectoryExists(Task().Paths().DataRootPath() + "main"));
  // Alpha is still the current set here. Switching away frees it, and the deletion below then has
  // to succeed.
  form.DataSets().ChangeDataset("samex");
  inUse.Delete("Alpha");
  EXPECT_FALSE(fs::DirectoryExists(Task().Paths().DataRootPath() + "Alpha"));
}

TEST_F(DataSetManagerTest, WindowListsSetsByCategoryAndEnablesWhatTheSelectionAllows) {
  datatools::TDataSetManager rules(Task());
  rules.Add(datatools::OrdinarySet);
  rules.Add(datatools::SameUnitSet, "main");
  // Built after the two sets are added, so the window starts from a manager that finds them in
  // place.
  datatools::TDataSetManager manager(Task());
  datatools::TfrmManageDataset window(manager);
  window.show();
  // The first row is the main set itself; the other two are categories that hold the same-unit
  // sets and the ordinary ones as children.
  ASSERT_EQ(window.Tree->topLevelItemCount(), 3);
  EXPECT_EQ(gbk::FromQString(window.Tree->topLevelItem(1)->text(0)), "同户数据集");
  EXPECT_EQ(gbk::FromQString(window.Tree->topLevelItem(1)->child(0)->text(0)), "同户数据集1");
  EXPECT_EQ(gbk::FromQString(window.Tree->topLevelItem(2)->child(0)->text(0)), "数据集1");

  struct Case {
    const char *name;
    bool del, empty, select, refresh;
  };
  // The main set can only be selected. "数据集" is a category row, so it enables nothing. Refresh is
  // for same-unit sets alone, as they have a linked set.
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

TEST_F(DataSetManagerTest, ManagerCommandSwitchesToTheChosenSet) {
  datatools::TDataSetManager(Task()).Add(datatools::OrdinarySet);
  // The script has to be in place before the command is triggered, since the window it opens is
  // modal and trigger returns only once that window is closed.
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    // The cast to a reference throws if the command opens some other dialog, so a wrong window
    // can't pass unnoticed.
    auto &window = dynamic_cast<datatools::TfrmManageDataset &>(dialog);
    window.SelectName("数据集1");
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
                       Case{"aSplitData", "数据分割", datatools::DataToolsLaterPart},
                       Case{"aSearchZb", "指标搜索", runtime::TotalsPart}}) {
    // Made anew for each command, so the count below starts from zero and must be exactly one.
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &d) { d.reject(); });
    Act(c.action).trigger();
    // Asserted, not just expected, because the next check reads the first text.
    ASSERT_EQ(dialogs.texts.size(), 1u) << c.action;
    EXPECT_EQ(gbk::FromQString(dialogs.texts[0]), runtime::MissingPartText(c.feature, c.part))
        << c.action;
  }
}

} // namespace
