// The task property dialog on a builder-made task: its checks keep it
// open on the page concerned, its settings reach the task only on "确定".
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>

#include <string>

#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "runtime/task_property_form.h"
#include "samples/builder/task_builder.h"
#include "share/api/task/task.h"
#include "share/api/task/task_options.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace runtime {
namespace {

struct TaskPropertyFormFixture : ::testing::Test {
  testsupport::TempDir dir;
  share::api::TTask task;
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
        Find<QComboBox>(d, "uploadCombo")->setCurrentIndex(1);
        EXPECT_FALSE(submitAll->isEnabled());
        EXPECT_FALSE(submitAll->isChecked());
        Find<QComboBox>(d, "uploadCombo")->setCurrentIndex(3);
        submitAll->setChecked(true);
        Find<QComboBox>(d, "uploadCombo")->setCurrentIndex(2);

        SetText(d, "titleEdit", "新的任务标题");
        SetText(d, "adjustRateEdit", "1E3");
        Find<QCheckBox>(d, "printEmptyBox")->setChecked(true);
        testsupport::SavePicture(d, "TTaskPropForm");
        Find<QPushButton>(d, "okButton")->click(); // refused: the box below
        pageOnRefusal = Find<QTabWidget>(d, "pages")->currentIndex();
        EXPECT_NE(task.TaskCaption, "新的任务标题"); // nothing stored yet
        SetText(d, "adjustRateEdit", "10000");
        Find<QPushButton>(d, "okButton")->click();
      })
      .Then([&](QDialog &box) {
        refusal = gbk::FromQString(static_cast<QMessageBox &>(box).text());
        box.accept();
      });
  const std::string before = task.TaskCaption;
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

TEST_F(TaskPropertyFormFixture, TheCloseAuditIsDefinedInTheEditorAndCheckedOnOk) {
  task.HeaderChanged = false;
  TTaskPropHooks hooks;
  hooks.EditCloseAudit = [](std::string &text) {
    text = "BAD(";
    return true;
  };
  hooks.CloseAuditCompiles = [](const std::string &text) { return text != "BAD("; };
  testsupport::TScriptedDialogs script;
  script.Then([](QDialog &d) { Find<QPushButton>(d, "defineButton")->click(); })
      .Then([](QDialog &d) {
        EXPECT_EQ(gbk::FromQString(Find<QLineEdit>(d, "closeAuditEdit")->text()), "BAD(");
        Find<QPushButton>(d, "okButton")->click();
        EXPECT_EQ(Find<QTabWidget>(d, "pages")->currentIndex(), 6);
        Find<QPushButton>(d, "cancelButton")->click();
      })
      .Then([](QDialog &box) { box.accept(); }); // "审核关闭条件错误!请检查错误"
  EXPECT_FALSE(EditTaskProperties(task, hooks));
  EXPECT_EQ(task.Options().CloseCheckText, "");
  EXPECT_FALSE(task.HeaderChanged);
}

} // namespace
} // namespace runtime
