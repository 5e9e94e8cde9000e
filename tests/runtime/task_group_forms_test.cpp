// The windows over task groups and installed tasks, run with scripted
// answers; each paints its picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/win/settings_store.h"
#include "runtime/users/task_group_forms.h"
#include "runtime/users/task_groups.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace runtime {
namespace {

// Runs the task-group editor, the move dialog and the active-task chooser with answers prepared
// beforehand. Each Then adds a step for the next dialog to appear, so the steps must stand in the
// order in which the windows open. The fixture keeps the settings in a temporary folder and
// registers two tasks, {A} in group "税收" and {B} in no group, on which the tests build. Results
// are read back through a new registry object, so they show what was stored and not what the
// shared one holds in memory.
struct TaskGroupFormsFixture : ::testing::Test {
  testsupport::TempDir dir;
  TaskGroupFormsFixture() {
    testsupport::EnsureApplication("runtime_tests");
    win::SetSettingsFolder(dir.file("config"));
    // The shared registry is dropped once the settings folder has changed, so that the next call
    // makes one over the new folder, without tasks left from an earlier test.
    units::FreeTaskRegMgr();
    units::TRpTaskRegMgr &registry = units::GetTaskRegMgr();
    registry.Register({"甲任务", "C:\\a.QRP\\TASK.PRJ", "{A}", "1", "0", "税收"});
    registry.Register({"乙任务", "C:\\b.QRP\\TASK.PRJ", "{B}", "1", "0", ""});
  }
  ~TaskGroupFormsFixture() override {
    units::FreeTaskRegMgr();
    win::SetSettingsFolder("");
  }
  // The name must be that of a button inside the dialog, since findChild gives null for an unknown
  // one.
  static void Click(QDialog &d, const char *name) { d.findChild<QPushButton *>(name)->click(); }
  static std::string Group(const std::string &guid) {
    units::TRpTaskRegMgr again;
    again.Reload();
    // A task is looked up by its guid together with main version "1", which the tasks in these
    // tests carry.
    return again.GetItem(again.IndexOf(guid, "1")).Group;
  }
};

TEST_F(TaskGroupFormsFixture, TheEditorMovesATaskIntoAGroupAndWritesItOnClosing) {
  testsupport::TScriptedDialogs script;
  script
      .Then([](QDialog &d) {
        auto *tree = d.findChild<QTreeWidget *>("groupTree");
        // The task without a group stands first, then the group.
        ASSERT_EQ(tree->topLevelItemCount(), 2);
        EXPECT_EQ(gbk::FromQString(tree->topLevelItem(0)->text(0)), "乙任务");
        // Without a chosen task the button is disabled, and click() on a disabled button does
        // nothing; the current item therefore has to be set before the click below.
        EXPECT_FALSE(d.findChild<QPushButton *>("moveButton")->isEnabled());
        tree->setCurrentItem(tree->topLevelItem(0));
        testsupport::SavePicture(d, "TfrmManageActiveTask");
        // The chooser opens inside this click, so the second step has run and picked the group by
        // the time closeButton is clicked.
        Click(d, "moveButton");
        Click(d, "closeButton");
      })
      .Then([](QDialog &d) { // the chooser, on "税收"
        testsupport::SavePicture(d, "TfrmListTaskGroup");
        auto *tree = d.findChild<QTreeWidget *>("groupTree");
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
          if (gbk::FromQString(tree->topLevelItem(i)->text(0)) == "税收")
            tree->setCurrentItem(tree->topLevelItem(i));
        d.accept();
      });
  ManageTaskGroups();
  EXPECT_EQ(Group("{B}"), "税收");
}

TEST_F(TaskGroupFormsFixture, TheMoveDialogMovesCheckedTasksAfterTheQuestion) {
  const std::string old = OldTaskListKey() + "\\Task1";
  win::store::CreateKey(win::HKEY_LOCAL_MACHINE, old);
  // No "Group" value is written, which is why the moved task is expected in the registry with an
  // empty group.
  for (const auto &[name, text] :
       std::vector<std::pair<std::string, std::string>>{{"Caption", "丙任务"},
                                                        {"FileName", "C:\\c.QRP\\TASK.PRJ"},
                                                        {"Guid", "{C}"},
                                                        {"MainVersion", "1"}})
    win::store::WriteValue(win::HKEY_LOCAL_MACHINE, old, name, {win::RegDataType::String, text, 0});
  testsupport::TScriptedDialogs script;
  script
      .Then([](QDialog &d) {
        auto *list = d.findChild<QListWidget *>("taskList");
        ASSERT_EQ(list->count(), 1);
        // The task's file does not exist, and such a task does not start checked, so it has to be
        // checked here before it can be moved.
        Click(d, "allButton");
        testsupport::SavePicture(d, "TFormMoveTask");
        Click(d, "moveButton");
      })
      .Then([](QDialog &d) { // the question
        // The cast is unchecked, so the second dialog must be the message box with the question.
        static_cast<QMessageBox &>(d).button(QMessageBox::Yes)->click();
      })
      .Then([](QDialog &d) { d.accept(); }); // moved
  RunMoveTaskDialog(false);
  EXPECT_EQ(Group("{C}"), "");
  EXPECT_TRUE(win::store::SubKeyNames(win::HKEY_LOCAL_MACHINE, OldTaskListKey()).empty());
  // Nothing left: the start-up run shows nothing.
  RunMoveTaskDialog(true);
}

TEST_F(TaskGroupFormsFixture, TheActiveTaskChooserListsFoldersAndLetsTheCheckRefuse) {
  testsupport::TScriptedDialogs script;
  std::vector<std::string> checked;
  script.Then([](QDialog &d) {
    auto *combo = d.findChild<QComboBox *>("taskCombo");
    EXPECT_FALSE(d.findChild<QPushButton *>("okButton")->isEnabled());
    // The list shows the task's folder, while the result and the check below get the whole file
    // name. Entry 1 is {B}, the second task registered.
    EXPECT_EQ(gbk::FromQString(combo->itemText(1)), "C:\\b.QRP");
    combo->setCurrentIndex(1);
    testsupport::SavePicture(d, "TfmOpenActiveTaskDlg");
    d.accept();
  });
  // The check is called once, with the file chosen; here it only records the name and lets the
  // choice stand.
  EXPECT_EQ(ChooseActiveTask([&](const std::string &f) { checked.push_back(f); }),
            "C:\\b.QRP\\TASK.PRJ");
  EXPECT_EQ(checked, std::vector<std::string>{"C:\\b.QRP\\TASK.PRJ"});
}

} // namespace
} // namespace runtime

namespace runtime {
namespace {

// A task dropped on a group moves there; a drop on another task is refused.
TEST_F(TaskGroupFormsFixture, ATaskDroppedOnAGroupMovesThere) {
  testsupport::TScriptedDialogs script;
  script.Then([](QDialog &d) {
    // The tree needs a real size and a visible window, since the drop positions come from the
    // rectangles of its items.
    d.resize(520, 360);
    d.show();
    auto *tree = d.findChild<QTreeWidget *>("groupTree");
    QTreeWidgetItem *task = tree->topLevelItem(0);  // 乙任务
    QTreeWidgetItem *group = tree->topLevelItem(1); // 税收
    // A task under a collapsed group has no rectangle to drop on, so the groups are opened first.
    tree->expandAll();
    const auto drop = [&](QTreeWidgetItem *target) {
      tree->setCurrentItem(task);
      // The model hands over ownership of the drag data, and the three events below only point at
      // it, so it has to outlive them.
      std::unique_ptr<QMimeData> mime(tree->model()->mimeData({tree->currentIndex()}));
      const QPointF at = tree->visualItemRect(target).center();
      QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, mime.get(), Qt::LeftButton,
                            Qt::NoModifier);
      // A drop is taken only after an enter and a move, as in a real drag, and an item view
      // receives them through its viewport.
      QApplication::sendEvent(tree->viewport(), &enter);
      QDragMoveEvent move(at.toPoint(), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(tree->viewport(), &move);
      QDropEvent event(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(tree->viewport(), &event);
    };
    drop(group->child(0)); // onto a task: refused
    EXPECT_EQ(tree->topLevelItemCount(), 2);
    // This drop rebuilds the tree, so the task and group pointers must not be used after it; the
    // refused drop before it left them valid.
    drop(group);
    // The tree is rebuilt: only the group stands at the top, holding both.
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 2);
    d.accept();
  });
  ManageTaskGroups();
  EXPECT_EQ(Group("{B}"), "税收");
}

} // namespace
} // namespace runtime
