// The change-list window over a builder-made task: the current period
// holds A and B, the earlier one B and C.
#include "units/forms/list/user_variance_form.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

#include <filesystem>

#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/xbase/code4.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace units::forms {
namespace {

samples::builder::BuiltTask CompareFormTask() {
  using samples::builder::BuiltReport;
  samples::builder::BuiltTask task;
  task.name = "VARIANCE";
  task.caption = "变更";
  task.reports = {
      BuiltReport{"UNITS", "单位", taskmodel::rkFixed, {{"名称", taskmodel::dtChar, 20, 0}}, {}}};
  task.units = {{"A", "甲厂", "", "0"}, {"B", "乙厂", "", "0"}, {"C", "丙厂", "", "0"}};
  task.periods = {"202301--", "202302--"};
  task.values = [](const BuiltReport &, const samples::builder::BuiltUnit &unit,
                   const std::string &bbq) -> std::vector<std::string> {
    // A has no January record and C no February one. Seen from February against January, A is new,
    // C is gone and B is unchanged.
    if ((unit.code == "A" && bbq == "202301--") || (unit.code == "C" && bbq == "202302--"))
      return {};
    return {unit.name};
  };
  return task;
}

class UnitCompareForm : public ::testing::Test {
protected:
  static void SetUpTestSuite() { testsupport::EnsureApplication("unitsforms_tests"); }
  void SetUp() override {
    folder = samples::builder::BuildTask(dir.path(), CompareFormTask());
    task.OpenFolder(fs::FromNative(folder.string()), true);
    // The current period has to be set before a form is constructed, since the form picks the
    // period to compare with from it.
    task.Context().CurrentBbq = "202302--";
    // The window reaches the rest of the program through these hooks. The menu path turns up in
    // its hint text, and the two callbacks let the tests count refreshes and catch the printed
    // text.
    hooks.MenuPath = "报表户|修改单位代码";
    hooks.RefreshMainLists = [this] { ++refreshes; };
    hooks.PrintText = [this](const std::string &text) { printed = text; };
  }
  // Puts a semicolon after each cell, the last one included, so two rows give "A;C;" and an empty
  // grid gives "". Each row needs an item in the column, as item() returns null for a cell that
  // was never set.
  static std::string Column(const QTableWidget &grid, int column) {
    std::string text;
    for (int r = 0; r < grid.rowCount(); ++r)
      text += gbk::FromQString(grid.item(r, column)->text()) + ";";
    return text;
  }
  // Works only if the scripted dialog really is a message box that has this button; button() gives
  // null for one it lacks.
  static void Press(QDialog &box, QMessageBox::StandardButton button) {
    static_cast<QMessageBox &>(box).button(button)->click();
  }
  // at() throws when fewer dialogs have opened than expected, where [] would read past the end.
  static std::string Text(const testsupport::TScriptedDialogs &dialogs, std::size_t i) {
    return gbk::FromQString(dialogs.texts.at(i));
  }

  testsupport::TempDir dir;
  std::filesystem::path folder;
  taskmodel::TReportFileLoader loader;
  taskmodel::TTask task{&loader};
  xbase::Code4 engine;
  TUnitCompareHooks hooks;
  int refreshes = 0;
  std::string printed;
};

TEST_F(UnitCompareForm, ListsInsertsAndDeletesAgainstAnotherPeriod) {
  TfrmUserVariance form(task, engine, hooks);
  form.show();
  // No unit list: the earlier period is compared.
  EXPECT_EQ(form.CompareCombo->currentIndex(), 1);
  // Entry 0 stands for the unit list and entry 1 for the period 202301--, shown in words.
  EXPECT_EQ(gbk::FromQString(form.CompareCombo->currentText()), "报表期:2023年01月");
  // The cover stays until the first refresh: opening the window does not compare yet.
  EXPECT_TRUE(form.CoverLabel->isVisible());
  EXPECT_EQ(gbk::FromQString(form.HintLabel->text()),
            "通过主菜单[报表户|修改单位代码]可以使各期报表户一致");
  EXPECT_FALSE(form.SaveButton->isEnabled());
  // The button is found by its object name. Renaming it makes findChild return null.
  form.findChild<QPushButton *>("refreshButton")->click();
  EXPECT_FALSE(form.CoverLabel->isVisible());
  // B is in both periods and is not listed.
  EXPECT_EQ(Column(*form.Grid, 0), "A;C;");
  EXPECT_EQ(Column(*form.Grid, 5), "增加;减少;");
  EXPECT_EQ(gbk::FromQString(form.CountLabel->text()), "增加户：1  减少户：1");
  EXPECT_TRUE(form.PrintButton->isEnabled());
  testsupport::SavePicture(form, "TfrmUserVariance");
  form.PrintButton->click();
  // Printed lines are separated by tabs and end in CR LF.
  EXPECT_NE(printed.find("C\t丙厂\t基层户\t减少\r\n"), std::string::npos);

  // The selected gone unit goes in after Yes.
  form.Grid->selectRow(1);
  {
    testsupport::TScriptedDialogs dialogs;
    // Two boxes follow each other, the question and then the result. Yes takes only the selected
    // row; No would take every gone unit.
    dialogs.Then([](QDialog &d) { Press(d, QMessageBox::Yes); }).Then([](QDialog &d) {
      Press(d, QMessageBox::Ok);
    });
    form.findChild<QPushButton *>("insertButton")->click();
    EXPECT_EQ(Text(dialogs, 0), "你确定将选择的户插入到本期吗？\r\n\r\n"
                                "   如果选\"是\":将插入选择户到本期\r\n"
                                "   如果选\"否\":将插入所有减少户到本期\r\n"
                                "   如果选\"取消\":取消操作\r\n");
    EXPECT_EQ(Text(dialogs, 1), "成功增加1户");
  }
  EXPECT_EQ(refreshes, 1);
  // With C now in February too, the list is compared again and only A still differs. The main
  // lists were refreshed once.
  EXPECT_EQ(Column(*form.Grid, 0), "A;");

  // Without a selection every new unit goes, then there is none left.
  form.Grid->clearSelection();
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &d) { Press(d, QMessageBox::Ok); }).Then([](QDialog &d) {
      Press(d, QMessageBox::Ok);
    });
    // The first click deletes A, the only new unit. The second finds none and says so.
    form.findChild<QPushButton *>("deleteButton")->click();
    form.findChild<QPushButton *>("deleteButton")->click();
    EXPECT_EQ(Text(dialogs, 0), "成功删除1户");
    EXPECT_EQ(Text(dialogs, 1), NoNewUnitToDeleteText);
  }
  // Both periods now hold B and C, so no difference is left to list or save.
  EXPECT_EQ(form.Grid->rowCount(), 0);
  EXPECT_FALSE(form.SaveButton->isEnabled());
}

TEST_F(UnitCompareForm, AMissingUnitListIsToldAndABaseInstallationHasNoList) {
  TfrmUserVariance form(task, engine, hooks);
  form.CompareCombo->setCurrentIndex(0);
  // setCurrentIndex does not emit activated, which Qt sends only for a choice by the user, so the
  // test emits it.
  emit form.CompareCombo->activated(0);
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &d) { Press(d, QMessageBox::Ok); });
    form.findChild<QPushButton *>("refreshButton")->click();
    EXPECT_EQ(Text(dialogs, 0), NoUnitListText);
  }
  // After the message the choice is dropped and no entry remains current.
  EXPECT_EQ(form.CompareCombo->currentIndex(), -1);
  EXPECT_EQ(form.Grid->rowCount(), 0);

  // With this register type the command returns without a window, and no dialog handler is queued.
  // The value is set back so that the next call gets as far as its own check.
  task.RegInfo.RegisterType = 1;
  RunUnitCompare(task, engine, hooks); // nothing shown
  task.RegInfo.RegisterType = 0;
  // Only the current period is left. With no unit list either, there is nothing to compare with,
  // and the command throws.
  task.BbqList.Clear();
  task.BbqList.Add("202302--");
  try {
    RunUnitCompare(task, engine, hooks);
    ADD_FAILURE() << "a single period and no unit list";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, NoUnitListNoPeriodText);
  }
}

// A failing comparison is told and the window stays, with an empty list.
TEST_F(UnitCompareForm, AFailedRefreshIsToldAndKeepsTheWindow) {
  TfrmUserVariance form(task, engine, hooks);
  form.show();
  // The files go after the window has opened, so the failure falls into the refresh and not into
  // the constructor.
  for (const char *file : {"UNITS.dbf", "UNITS.cdx"})
    std::filesystem::remove(folder / "data" / "main" / file);
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &d) { Press(d, QMessageBox::Ok); });
  form.findChild<QPushButton *>("refreshButton")->click();
  EXPECT_EQ(dialogs.texts.size(), 1u);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.Grid->rowCount(), 0);
  EXPECT_FALSE(form.SaveButton->isEnabled());
}

} // namespace
} // namespace units::forms
