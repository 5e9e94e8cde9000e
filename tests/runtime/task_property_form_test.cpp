// The task property dialog on a builder-made task: its checks keep it
// open on the page concerned, its settings reach the task only on "确定".
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <string>

#include "calc/forms/exp_edit.h"
#include "calc/forms/formula_windows.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "runtime/users/task_property_form.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_options.h"
#include "sheet/windows/task_book.h"
#include "sheet/model/print/book_print_task.h"
#include "tests/runtime/commands/command_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace runtime {
namespace {

// Takes the task property dialog through a refused and then an accepted "确定", first opened
// directly on a task built in a temporary folder, then through the main window's command. Script
// steps find the fields by object name, enter values and press the button; the refusal box is
// answered by the next step while the first is still inside its click. What the steps learn goes
// into local variables of the test, and stored settings are compared after the dialog has
// returned.
struct TaskPropertyFormFixture : ::testing::Test {
  // Declared before the task, so the task is destroyed first, while its folder is still there.
  testsupport::TempDir dir;
  taskmodel::TTask task;
  TaskPropertyFormFixture() {
    testsupport::EnsureApplication("runtime_tests");
    const auto folder = samples::builder::BuildTask(dir.path(), samples::builder::DemoTask());
    task.Open(fs::FromNative((folder / "TASK.PRJ").string()), false);
  }
  template <typename T> static T *Find(QDialog &d, const char *name) {
    return d.findChild<T *>(QString::fromLatin1(name));
  }
  static void SetText(QDialog &d, const char *name, const char *text) {
    Find<QLineEdit>(d, name)->setText(gbk::ToQString(text));
  }
};

TEST_F(TaskPropertyFormFixture, ChecksKeepTheDialogOpenAndOkStoresTheSettings) {
  task.Options().Option.IsSubmitAllInBbhList = true;
  task.Options().Option.UpLoadOption = 3;
  bool printEmpty = false;
  testsupport::TScriptedDialogs script;
  std::string refusal;
  int pageOnRefusal = -1;
  script
      .Then([&](QDialog &d) {
        auto *submitAll = Find<QCheckBox>(d, "submitAllBox");
        EXPECT_TRUE(submitAll->isEnabled());
        EXPECT_TRUE(submitAll->isChecked());
        // Leaving choice 3 both disables the box and clears it, so a setting that no longer
        // applies cannot stay ticked.
        Find<QComboBox>(d, "uploadCombo")->setCurrentIndex(1);
        EXPECT_FALSE(submitAll->isEnabled());
        EXPECT_FALSE(submitAll->isChecked());
        // Back at 3 the box is ticked again, and then 2 is chosen. The task began with 3 and true,
        // so finding 2 and false at the end shows that both came from the dialog.
        Find<QComboBox>(d, "uploadCombo")->setCurrentIndex(3);
        submitAll->setChecked(true);
        Find<QComboBox>(d, "uploadCombo")->setCurrentIndex(2);

        SetText(d, "titleEdit", "新的任务标题");
        // "1E3" would pass as the number 1000 in many parsers, but this field refuses it; plain
        // "10000" is accepted later.
        SetText(d, "adjustRateEdit", "1E3");
        Find<QCheckBox>(d, "printEmptyBox")->setChecked(true);
        testsupport::SavePicture(d, "TTaskPropForm");
        Find<QPushButton>(d, "okButton")->click(); // refused: the box below
        // Read only after the box has been answered: the refusal has by then turned the dialog to
        // the page with the rate.
        pageOnRefusal = Find<QTabWidget>(d, "pages")->currentIndex();
        // The title itself was valid, but one failing check holds back all the settings, not just
        // the wrong one.
        EXPECT_NE(task.TaskCaption, "新的任务标题"); // nothing stored yet
        SetText(d, "adjustRateEdit", "10000");
        Find<QPushButton>(d, "okButton")->click();
      })
      .Then([&](QDialog &box) {
        refusal = gbk::FromQString(static_cast<QMessageBox &>(box).text());
        box.accept();
      });
  const std::string before = task.TaskCaption;
  // The switch for empty tables is not kept in the task, so the dialog reports it through this
  // pointer.
  EXPECT_TRUE(EditTaskProperties(task, {nullptr, nullptr, &printEmpty}));
  EXPECT_EQ(refusal, "舍位平衡调整数量级只能为非零数值!");
  EXPECT_EQ(pageOnRefusal, 1);
  EXPECT_NE(before, task.TaskCaption);
  EXPECT_EQ(task.TaskCaption, "新的任务标题");
  EXPECT_EQ(task.AdjustRate, 10000);
  EXPECT_EQ(task.Options().Option.UpLoadOption, 2);
  EXPECT_FALSE(task.Options().Option.IsSubmitAllInBbhList);
  EXPECT_TRUE(printEmpty);
  EXPECT_TRUE(task.HeaderChanged);
}

// "任务属性" in the main window: a close-audit condition that does not
// compile on the unit report is refused, "定义" opens the formula editor,
// and "打印空表" is the window's own switch.
using TaskPropertyCommand = testing::TCommandFixture;

template <typename T> T *PropertyChild(QDialog &d, const char *name) {
  return d.findChild<T *>(QString::fromLatin1(name));
}

TEST_F(TaskPropertyCommand, TheCloseAuditIsCheckedAndDefinedAndPrintEmptyReachesTheWindow) {
  // The formula editor waits without being modal: its window is found and
  // given a condition once it shows.
  const auto acceptCondition = [] {
    // The timer has to be set before "定义" is clicked, because the click does not return until the
    // editor is done; it fires in the event loop that runs meanwhile.
    QTimer::singleShot(0, [] {
      for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *editor = dynamic_cast<calc::forms::TFormulaEditWindow *>(widget);
            editor && editor->isVisible()) {
          editor->Box().SetText("B6>=0");
          editor->TryAccept();
        }
    });
  };
  testsupport::TScriptedDialogs script;
  int pageOnRefusal = -1;
  script
      .Then([&](QDialog &d) {
        // isHidden tells only whether the button itself was hidden; isVisible would also be false
        // while its page is not in front.
        EXPECT_FALSE(PropertyChild<QPushButton>(d, "defineButton")->isHidden());
        EXPECT_TRUE(PropertyChild<QCheckBox>(d, "printEmptyBox")->isEnabled());
        // The comparison has no right-hand side, so it cannot compile.
        PropertyChild<QLineEdit>(d, "closeAuditEdit")->setText(QStringLiteral("B6>="));
        PropertyChild<QPushButton>(d, "okButton")->click(); // refused: the box below
        pageOnRefusal = PropertyChild<QTabWidget>(d, "pages")->currentIndex();
        acceptCondition();
        PropertyChild<QPushButton>(d, "defineButton")->click();
      })
      .Then([](QDialog &box) { box.accept(); })
      .Then([](QDialog &d) {
        // After "定义" this step meets the property dialog again, now with the editor's condition in
        // the field in place of the refused one.
        EXPECT_EQ(gbk::FromQString(PropertyChild<QLineEdit>(d, "closeAuditEdit")->text()), "B6>=0");
        PropertyChild<QCheckBox>(d, "printEmptyBox")->setChecked(true);
        PropertyChild<QPushButton>(d, "okButton")->click();
      });
  Act("aTaskProp").trigger();
  // The three are the property dialog, the refusal box and the property dialog once more; the
  // formula editor is not counted, as it is not answered by the script.
  ASSERT_EQ(script.texts.size(), 3u);
  EXPECT_EQ(gbk::FromQString(script.texts[1]), "审核关闭条件错误!请检查错误");
  EXPECT_EQ(pageOnRefusal, 6);
  EXPECT_EQ(Task().Options().CloseCheckText, "B6>=0");
  // The switch must arrive in two places: the check mark of the menu action and the print task
  // that does the work.
  EXPECT_TRUE(Act("aPrintEmptryReport").isChecked());
  EXPECT_TRUE(form.Session().Window().PrintTask().PrintEmpty);
}

} // namespace
} // namespace runtime
