/*
 * Checks the dialog that edits a task's list of related tasks and the dialog for a single entry.
 * TFormRelTask changes a working copy and hands it to the task's list in Confirm; EditEntry lets a
 * case supply entries without opening the second dialog. TFormNewRel is then tested alone, with
 * its checks against the list. Both use the registry that SetUp fills in a temporary settings
 * folder, one to mark tasks that are not installed, the other to offer those that are.
 */
#include "exchange/maintenance/related_task_form.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "platform/gbk/qstring_codec.h"
#include "platform/win/settings_store.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_dir.h"
#include "units/registry/rp_task_reg_mgr.h"

namespace relatedtasktest {

namespace mt = exchange::maintenance;

// Installed: the own task {OWN} 1 and T1..T3; the list names T1 and a task
// no longer installed.
class RelatedTaskFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::EnsureApplication("related");
    // Comes before the first Register so that the registrations go into the temporary folder.
    win::SetSettingsFolder(dir.file("config"));
    registry.Register({"本任务", "c:\\own.QRP\\TASK.PRJ", "{OWN}", "1", "", ""});
    for (int i = 1; i <= 3; ++i) {
      const std::string n = std::to_string(i);
      registry.Register({"任务" + n, "c:\\t" + n + ".QRP\\TASK.PRJ", "{T" + n + "}", "1", "", ""});
    }
    registry.Reload();
    list.Add("{T1}", "a1", "任务1", "1");
    list.Add("{GONE}", "old", "已注销任务", "2");
    host.registry = &registry;
    host.ownGuid = "{OWN}";
    host.ownMainVersion = "1";
    // Answers every question with yes; the recorded text shows that it was asked.
    host.askDelete = [this](const std::string &q) {
      asked.push_back(q);
      return true;
    };
    host.warn = [this](const std::string &t) { warned.push_back(t); };
  }
  // The folder is set for the whole program, so it is put back before dir is destroyed and other
  // tests run.
  void TearDown() override { win::SetSettingsFolder(""); }

  // Row 0 holds the headings, so the entry at index 0 of the list is found in row 1.
  std::string Cell(const mt::TFormRelTask &form, int row, int col) {
    return gbk::FromQString(form.SG1->item(row, col)->text());
  }

  testsupport::TempDir dir;
  units::TRpTaskRegMgr registry;
  taskmodel::TRelTaskList list;
  mt::TRelatedTaskHost host;
  std::vector<std::string> asked, warned;
};

TEST_F(RelatedTaskFormTest, ListShowsEntriesMarksTheUninstalledAndKeepsTheTaskListUntilConfirmed) {
  mt::TFormRelTask form(list, host);
  EXPECT_EQ(Cell(form, 0, 2), "              任务名称");
  EXPECT_EQ(Cell(form, 1, 1), "a1");
  EXPECT_EQ(Cell(form, 2, 2), "已注销任务");
  EXPECT_TRUE(form.IsRowInstalled(1));
  EXPECT_FALSE(form.IsRowInstalled(2));
  EXPECT_FALSE(form.SG1->item(2, 0)->icon().isNull());
  EXPECT_FALSE(form.SelectRow(3)); // no entry there
  ASSERT_TRUE(testsupport::SavePicture(form, "related_tasks"));

  // Adding up to ten; the button is disabled at ten.
  int n = 0;
  // Index -1 stands for a new entry, and returning true accepts it. The counter keeps GUIDs and
  // aliases distinct.
  form.EditEntry = [&n](int index, taskmodel::TRelTask &entry) {
    EXPECT_EQ(index, -1);
    entry.Guid = "{N" + std::to_string(++n) + "}";
    entry.Alias = "n" + std::to_string(n);
    entry.SetCaptionAndVersion("新" + std::to_string(n), "1");
    return true;
  };
  // The list starts with two entries, so eight rounds fill it to ten and the disabled button ends
  // the loop.
  while (form.Button1->isEnabled())
    form.Add();
  EXPECT_EQ(form.Working().Count(), 10);
  // Called directly, past the disabled button: Add has to keep the limit by itself.
  form.Add();
  EXPECT_EQ(form.Working().Count(), 10);

  // Deleting asks and refills; the task's list is untouched by all of it.
  ASSERT_TRUE(form.SelectRow(2));
  // Removes {GONE}. The entries after it move up, so n1 now stands in row 2, and with nine left
  // adding is possible again.
  form.Delete();
  EXPECT_EQ(asked, std::vector<std::string>{"您确信要删除吗？"});
  EXPECT_EQ(Cell(form, 2, 1), "n1");
  EXPECT_TRUE(form.Button1->isEnabled());
  EXPECT_EQ(form.CurrentRow(), 1);
  EXPECT_EQ(list.Count(), 2);
  form.reject();
  EXPECT_EQ(list.Count(), 2);

  mt::TFormRelTask second(list, host);
  second.EditEntry = [](int, taskmodel::TRelTask &entry) {
    entry.Alias = "b1";
    return true;
  };
  // No row was selected here, so Edit works on the first entry.
  second.Edit();
  second.Confirm();
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Item(0).Alias, "b1");
}

TEST_F(RelatedTaskFormTest, EntryDialogOffersOtherInstalledTasksAndRefusesDuplicates) {
  // The index names the entry being edited, which is left out of the search for duplicates; a new
  // entry passes -1.
  mt::TFormNewRel edit(list, 0, list.Item(0), host);
  ASSERT_EQ(edit.ComboBox1->count(), 3); // the own task is left out
  EXPECT_EQ(gbk::FromQString(edit.ComboBox1->currentText()), "任务1");
  EXPECT_EQ(gbk::FromQString(edit.GUIDEdit->text()), "{T1}");
  ASSERT_TRUE(testsupport::SavePicture(edit, "related_task_entry"));
  // Its own alias and task may stay.
  edit.AliasEdit->setText(" A1 ");
  // The blanks around the alias are trimmed but its capital letter is kept, giving "A1".
  edit.Confirm();
  EXPECT_TRUE(warned.empty());
  EXPECT_EQ(edit.result(), QDialog::Accepted);
  EXPECT_EQ(edit.Entry().Alias, "A1");
  EXPECT_EQ(edit.Entry().MajorVersion(), "1");

  mt::TFormNewRel add(list, -1, taskmodel::TRelTask{}, host);
  EXPECT_EQ(add.ComboBox1->currentIndex(), -1);
  EXPECT_EQ(add.GUIDEdit->text(), QString());
  add.AliasEdit->setText("x");
  add.Confirm();
  add.ComboBox1->setCurrentIndex(0);
  EXPECT_EQ(gbk::FromQString(add.GUIDEdit->text()), "{T1}");
  add.Confirm();
  // Collides with the existing "old", so aliases are compared without regard to case. Choosing
  // task 2 first gets past the check for a listed task, so only the alias can be refused.
  add.AliasEdit->setText("OLD");
  add.ComboBox1->setCurrentIndex(1);
  add.Confirm();
  EXPECT_EQ(warned, (std::vector<std::string>{"任何项目不能为空！",
                                              "该任务或该任务的派生任务已在关联任务列表中！",
                                              "该任务别名已存在！"}));
  EXPECT_NE(add.result(), QDialog::Accepted);
  add.AliasEdit->setText("t2");
  add.Confirm();
  EXPECT_EQ(add.result(), QDialog::Accepted);
  // GUID and caption come from the chosen registration; the user types only the alias.
  EXPECT_EQ(add.Entry().Guid, "{T2}");
  EXPECT_EQ(add.Entry().Caption(), "任务2");
}

} // namespace relatedtasktest
