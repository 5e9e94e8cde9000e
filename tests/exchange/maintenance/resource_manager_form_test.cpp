/*
 * Drives the resource manager window and its two node dialogs against real task folders in a
 * temporary directory. The fixture fills a data manager with task and document groups and gives
 * the window a host whose callbacks replace dialogs and record questions, messages and opened
 * files. Cases act on tree items and then check that the shown tree, the manager's groups and the
 * stored file agree, the last often through a second manager reading the same folder. Steps for
 * modal dialogs are set up before the dialog is opened, because the opening call returns only when
 * it closes.
 */
#include "exchange/maintenance/resource_manager_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>

#include "exchange/maintenance/resource_tree.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/text/period_codes.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace resourceformtest {

namespace mt = exchange::maintenance;
namespace sb = samples::builder;
namespace stdfs = std::filesystem;
using testsupport::ReadFileBytes;

std::string SysPath(const stdfs::path &path) {
  return fs::FromNative(path.string());
}

std::string Text(const QTreeWidgetItem *item) {
  return gbk::FromQString(item->text(0));
}

class ResourceManagerFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::EnsureApplication("resource");
    monthly = SysPath(sb::BuildTask(dir.path() / "tasks", sb::DemoTask()));
    sb::BuiltTask yearly = sb::DemoTask();
    yearly.name = "Yearly";
    // The second task differs in its period kind: its one period is a whole year, so its node can
    // be opened directly where a monthly one must be expanded first.
    yearly.bbqKind = taskmodel::Pro_Type_year;
    yearly.periods = {"2024----"};
    yearlyFolder = SysPath(sb::BuildTask(dir.path() / "tasks", yearly));
    // Opened before anything is added, so that the additions below are stored in this folder.
    manager.Open(SysPath(dir.path()));
    mt::TGroup *task = manager.Tasks().AddGroup("任务1");
    task->AddNode("2024", monthly);
    task->AddNode("2023", yearlyFolder);
    // The number 2 is left out on purpose: a new group has to become 任务4, one above the highest,
    // not 任务3 after the count.
    manager.Tasks().AddGroup("任务3");
    mt::TGroup *docs = manager.Documents().AddGroup("组1");
    docs->AddGroup("组2");
    docs->AddNode("存在", SysPath(dir.path() / "tasks" / "Demo.QRP" / "TASK.PRJ"));
    // This file does not exist, which the case on opening documents relies on.
    docs->AddNode("缺失", SysPath(dir.path() / "none.xls"));

    host.ask = [this](const std::string &q) {
      asked.push_back(q);
      return true;
    };
    host.inform = [this](const std::string &text) { shown.push_back(text); };
    // Both editors behave as if cancelled by default. A case that needs an accepted dialog
    // replaces the callback and then builds another form from the host.
    host.editTaskNode = [](int &, std::string &) { return false; };
    host.editDocumentNode = [](std::string &, std::string &) { return false; };
    host.openDocument = [this](const std::string &file) { opened.push_back(file); };
    host.openTask = [this](const std::string &file, const std::string &bbq) {
      opened.push_back(file + "|" + bbq);
    };
  }
  stdfs::path File() const { return dir.path() / mt::kDataManagerFile; }
  // The tree as a second run of the program reads it.
  std::string Stored() const { return ReadFileBytes(File()); }

  testsupport::TempDir dir;
  std::string monthly, yearlyFolder;
  // Shared by all forms of a case, so a change made through one window is what the next one shows.
  mt::TDataManager manager;
  mt::TResourceHost host;
  std::vector<std::string> asked, shown, opened;
};

TEST_F(ResourceManagerFormTest, TaskYearsExpandIntoPeriodsThatOpenTheTask) {
  mt::TfrmDatamanage form(manager, host);
  QTreeWidgetItem *year = form.FindItem("2024年");
  ASSERT_NE(year, nullptr);
  // A monthly year node is expanded, not opened.
  EXPECT_FALSE(form.CanOpen(year));
  // The periods are added when the year is expanded, so the expand button has to be forced while
  // there are no children yet.
  EXPECT_EQ(year->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
  year->setExpanded(true);
  ASSERT_EQ(year->childCount(), 2);
  QTreeWidgetItem *december = year->child(1);
  ASSERT_TRUE(form.CanOpen(december));
  // Opens every ancestor so that the selected month is visible in the picture.
  for (QTreeWidgetItem *up = year->parent(); up; up = up->parent())
    up->setExpanded(true);
  form.FindItem("组1")->setExpanded(true);
  form.FindItem(mt::kDocumentRootCaption)->setExpanded(true);
  form.TreeView1->setCurrentItem(december);
  EXPECT_TRUE(form.aOpen->isEnabled());
  ASSERT_TRUE(testsupport::SavePicture(form, "resource_manager"));

  // A year without data says so and loses its expand button.
  QTreeWidgetItem *yearly = form.FindItem("2023年");
  ASSERT_NE(yearly, nullptr);
  EXPECT_TRUE(form.CanOpen(yearly));
  form.TreeView1->setCurrentItem(yearly);
  form.EditNode(); // cancelled: nothing changes
  EXPECT_EQ(Text(yearly), "2023年");
  // The callback receives the node's present values by reference and changes them in place;
  // returning true accepts them.
  host.editTaskNode = [&](int &y, std::string &folder) {
    EXPECT_EQ(y, 2023);
    y = 2025;
    folder = monthly;
    return true;
  };
  mt::TfrmDatamanage edited(manager, host);
  QTreeWidgetItem *node = edited.FindItem("2023年");
  edited.TreeView1->setCurrentItem(node);
  edited.EditNode();
  EXPECT_EQ(Text(node), "2025年");
  // The node now pairs 2025 with the monthly task, which has no periods in that year. Expanding it
  // reports this and leaves it without children.
  node->setExpanded(true);
  EXPECT_EQ(node->childCount(), 0);
  EXPECT_EQ(shown, (std::vector<std::string>{"没有找到\"2025年\"的数据!"}));
  EXPECT_NE(Stored().find("2025"), std::string::npos);

  // Back to the first form, whose tree still holds the month expanded earlier.
  form.TreeView1->setCurrentItem(december);
  form.OpenItem();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  ASSERT_EQ(opened.size(), 1u);
  // The second of the two months opens as 202412--, the period code handed over together with the
  // task file.
  EXPECT_EQ(opened[0], monthly + "\\TASK.PRJ|202412--");
}

TEST_F(ResourceManagerFormTest, AYearlyTaskOpensAtItsYear) {
  // Both nodes of the group now carry the year 2024, so looking up by caption finds just the
  // first.
  manager.Tasks().GroupAt(0)->NodeAt(1)->Assign("2024", yearlyFolder);
  mt::TfrmDatamanage form(manager, host);
  QTreeWidgetItem *year = form.FindItem("2024年");
  // The monthly task's node comes first; the yearly one is the second.
  QTreeWidgetItem *yearly = year->parent()->child(1);
  ASSERT_TRUE(form.CanOpen(yearly));
  form.TreeView1->setCurrentItem(yearly);
  form.OpenItem();
  EXPECT_EQ(opened, (std::vector<std::string>{yearlyFolder + "\\TASK.PRJ|2024----"}));
  // The folder's ending decides the file name: .qrp in either case gives TASK.PRJ, a folder
  // without it TASK.TSK. A trailing backslash is not doubled.
  EXPECT_EQ(mt::ResourceTaskFile("c:\\t\\Plain"), "c:\\t\\Plain\\TASK.TSK");
  EXPECT_EQ(mt::ResourceTaskFile("c:\\t\\a.qrp\\"), "c:\\t\\a.qrp\\TASK.PRJ");
}

TEST_F(ResourceManagerFormTest, EditsOfGroupsAndDocumentsAreStoredAtOnce) {
  mt::TfrmDatamanage form(manager, host);
  // In the task root a new group is the next task number.
  form.TreeView1->setCurrentItem(form.FindItem(mt::kTaskRootCreated));
  EXPECT_EQ(gbk::FromQString(form.aNewGroup->text()), "新建任务");
  form.NewGroup();
  EXPECT_EQ(Text(form.TreeView1->currentItem()), "任务4");
  // Changing the item's text is enough to rename the group: the manager and the stored file follow
  // without a further call.
  form.TreeView1->currentItem()->setText(0, gbk::ToQString("年报"));
  EXPECT_EQ(manager.Tasks().GroupAt(2)->Name(), "年报");
  EXPECT_NE(Stored().find("年报"), std::string::npos);
  // Task groups hold no groups.
  EXPECT_FALSE(form.aNewGroup->isEnabled());

  // Documents: a new node from the dialog, opened when its file exists.
  QTreeWidgetItem *group = form.FindItem("组1");
  form.TreeView1->setCurrentItem(group);
  EXPECT_EQ(gbk::FromQString(form.aNewGroup->text()), "新建组");
  form.NewNode(); // cancelled: nothing added
  host.editDocumentNode = [&](std::string &caption, std::string &file) {
    caption = "报表";
    file = monthly + "\\TASK.PRJ";
    return true;
  };
  mt::TfrmDatamanage second(manager, host);
  second.TreeView1->setCurrentItem(second.FindItem("组1"));
  second.NewNode();
  // The set-up gave two nodes and the accepted dialog adds one. A count of 3 also proves that the
  // cancelled attempt added nothing.
  EXPECT_EQ(manager.Documents().GroupAt(0)->NodeCount(), 3);
  // Nothing is selected in between, so the new node must have become the current item.
  second.OpenItem();
  second.TreeView1->setCurrentItem(second.FindItem("缺失"));
  second.OpenItem();
  EXPECT_EQ(opened, (std::vector<std::string>{monthly + "\\TASK.PRJ"}));
  EXPECT_EQ(shown, (std::vector<std::string>{"文件不存在！"}));

  // Dragging: not into itself nor its own owner; a node and a group move
  // to the end of the target, and the file follows.
  QTreeWidgetItem *outer = second.FindItem("组1");
  QTreeWidgetItem *inner = second.FindItem("组2");
  // The three refusals differ: a group into its own subgroup, a group into the owner it already
  // has, and a task node into a document group.
  EXPECT_FALSE(second.MoveItem(outer, inner));
  EXPECT_FALSE(second.MoveItem(inner, outer));
  EXPECT_FALSE(second.MoveItem(second.FindItem("2024年"), outer));
  EXPECT_TRUE(second.MoveItem(second.FindItem("缺失"), inner));
  EXPECT_EQ(inner->child(0), second.FindItem("缺失"));
  second.TreeView1->setCurrentItem(second.FindItem(mt::kDocumentRootCaption));
  second.NewGroup();
  QTreeWidgetItem *third = second.TreeView1->currentItem();
  // The name repeats that of the nested group. Only the groups directly under the root count, and
  // there the highest is 组1.
  EXPECT_EQ(Text(third), "组2");
  EXPECT_TRUE(second.MoveItem(inner, third));
  // After the move above, the target lies inside the dragged group, so this would close a circle.
  EXPECT_FALSE(second.MoveItem(third, inner));

  // A separate manager reads the file back, so these checks do not depend on what the window holds
  // in memory. 组1 had three nodes and gave one away, which leaves two.
  mt::TDataManager stored;
  stored.Open(SysPath(dir.path()));
  ASSERT_EQ(stored.Documents().Count(), 2);
  const mt::TGroup *moved = stored.Documents().GroupAt(1);
  ASSERT_EQ(moved->Count(), 1);
  EXPECT_EQ(moved->GroupAt(0)->NodeAt(0)->Caption, "缺失");
  EXPECT_EQ(stored.Documents().GroupAt(0)->NodeCount(), 2);

  // Deleting asks with the shown caption and removes everything below.
  second.TreeView1->setCurrentItem(third);
  // Takes the moved subgroup and its node along, so 组1 remains as the single document group.
  second.DeleteGroup();
  second.TreeView1->setCurrentItem(second.FindItem("2024年"));
  second.DeleteNode();
  EXPECT_EQ(asked, (std::vector<std::string>{"确实要删除组2吗？", "确实要删除2024年吗？"}));
  mt::TDataManager after;
  after.Open(SysPath(dir.path()));
  EXPECT_EQ(after.Documents().Count(), 1);
  EXPECT_EQ(after.Tasks().GroupAt(0)->NodeCount(), 1);
}

TEST_F(ResourceManagerFormTest, NodeDialogsGiveTheirValues) {
  // Queued before the dialog exists; the timer fires inside the dialog's own event loop, when it
  // is the active modal window. Started any later, it would never run, as the call below blocks
  // until the dialog closes.
  QTimer::singleShot(0, [] {
    QWidget *dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(testsupport::SavePicture(*dialog, "resource_task_node"));
    dialog->findChild<QSpinBox *>()->setValue(2022);
    dialog->findChild<QComboBox *>()->setCurrentIndex(1);
    for (QPushButton *button : dialog->findChildren<QPushButton *>())
      if (button->text() == gbk::ToQString("确定"))
        button->click();
  });
  int year = 2024;
  std::string folder;
  ASSERT_TRUE(mt::EditTaskNodeInfo(year, folder, {"c:\\a\\", "c:\\b\\"}));
  EXPECT_EQ(year, 2022);
  EXPECT_EQ(folder, "c:\\b\\");

  QTimer::singleShot(0, [] {
    QWidget *dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(testsupport::SavePicture(*dialog, "resource_document_node"));
    dialog->findChild<QLineEdit *>("description")->setText(gbk::ToQString("说明"));
    for (QPushButton *button : dialog->findChildren<QPushButton *>())
      if (button->text() == gbk::ToQString("取消"))
        button->click();
  });
  std::string caption = "旧", file = "c:\\x.doc";
  // The typed description must not reach the caller's variable after a cancel.
  EXPECT_FALSE(mt::EditDocumentNodeInfo(caption, file));
  EXPECT_EQ(caption, "旧");
}

// The node dialogs refuse "确定" while a field is empty and keep what the
// "..." buttons pick: a task through the task picker, a file with its name
// proposed as the description.
TEST_F(ResourceManagerFormTest, NodeDialogsRefuseEmptyFieldsAndTakeWhatIsPicked) {
  // Finds a button by its caption and clicks the first match. The return keeps the failure for a
  // missing button from being reported after a successful click.
  const auto press = [](QDialog &dialog, const char *text) {
    for (QPushButton *button : dialog.findChildren<QPushButton *>())
      if (button->text() == gbk::ToQString(text)) {
        button->click();
        return;
      }
    ADD_FAILURE() << "no button " << text;
  };
  const auto accept = [](QDialog &box) { box.accept(); };
  const stdfs::path taskFolder = dir.path() / "tasks" / "Demo.QRP";
  testsupport::TScriptedDialogs script;
  // One step for each dialog, in the order they open. The first works in the node dialog; its
  // presses open the message box and then the picker, whose steps run before the press returns.
  // The recorded texts follow the same order, so index 1 is the message box.
  script
      .Then([&](QDialog &d) {
        press(d, "确定");
        press(d, "...");
        press(d, "确定");
      })
      .Then(accept)
      .Then([&](QDialog &d) {
        auto *files = qobject_cast<QFileDialog *>(&d);
        ASSERT_NE(files, nullptr);
        // Entering a task folder is enough to pick it: this step presses nothing in the picker,
        // yet the folder is returned below.
        emit files->directoryEntered(QString::fromStdString(taskFolder.string()));
      });
  int year = 2024;
  std::string folder;
  ASSERT_TRUE(mt::EditTaskNodeInfo(year, folder, {"c:\\a\\"}));
  ASSERT_EQ(script.texts.size(), 3u);
  EXPECT_EQ(gbk::FromQString(script.texts[1]), "请先选择关联的任务！");
  EXPECT_EQ(folder, SysPath(taskFolder));
  EXPECT_EQ(year, 2024);

  // The file system's names are UTF-8.
  const std::string document = dir.file(gbk::ToQString("年报.xls").toStdString());
  testsupport::WriteFileBytes(document, "x");
  script
      .Then([&](QDialog &d) {
        // With both fields empty the description is complained about first. Once it is filled the
        // file is missing, and only then is one picked.
        press(d, "确定");
        d.findChild<QLineEdit *>("description")->setText(gbk::ToQString("说明"));
        press(d, "确定");
        press(d, "...");
        press(d, "确定");
      })
      .Then(accept)
      .Then(accept)
      .Then([&](QDialog &d) {
        auto &chooser = dynamic_cast<QFileDialog &>(d);
        chooser.selectFile(QString::fromUtf8(document.c_str()));
        // The qualified call closes the dialog as accepted without running the file dialog's own
        // override of accept.
        chooser.QDialog::accept();
      });
  std::string caption, file;
  ASSERT_TRUE(mt::EditDocumentNodeInfo(caption, file));
  // Three texts from the first script plus four new dialogs make 7: the node dialog is index 3,
  // its two messages 4 and 5, the file dialog 6.
  ASSERT_EQ(script.texts.size(), 7u);
  EXPECT_EQ(gbk::FromQString(script.texts[4]), "描述不能为空！");
  EXPECT_EQ(gbk::FromQString(script.texts[5]), "文件不能为空！");
  // The picked file's name has replaced the description typed before.
  EXPECT_EQ(caption, "年报.xls");
  EXPECT_EQ(file, fs::FromNative(document));
}

} // namespace resourceformtest
