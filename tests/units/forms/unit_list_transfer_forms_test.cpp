/*
 * Runs the text import into a unit list, and the filling of the task menu, without a user. The
 * import test writes its input to a temporary folder, scripts three dialogs in the order they
 * come, and reads the result from the same open list. The menu test works on a bare QMenu and a
 * callback that notes the chosen task.
 */
#include "units/forms/list/unit_list_transfer_forms.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QMenu>

#include "controls/dialogs/message_boxes.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/string_list.h"
#include "samples/builder/task_builder.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"
#include "units/list/user_list.h"

namespace units::forms {
namespace {

class UnitListTransferForms : public ::testing::Test {
protected:
  static void SetUpTestSuite() { testsupport::EnsureApplication("unitsforms_tests"); }
  void SetUp() override {
    file = fs::FromNative((dir.path() / "userlist.dbf").string());
    samples::builder::WriteUserList(
        dir.path() / "userlist.dbf",
        {{"R00", "总局", "", "9"}, {"A00", "一分局", "R00", "9"}, {"A01", "企业甲", "A00", "0"}},
        8);
    list.Open(file, false);
  }
  testsupport::TempDir dir;
  std::string file;
  TUserList list{8};
};

TEST_F(UnitListTransferForms, ImportAsksForTheFileAndCountsWhatStaysAfterTheTidyUp) {
  rtl::TStringList text;
  // Each line holds code, name, parent and type, split by tabs. B01 leaves the parent empty and
  // lands under the "A00" passed to the import, so A00 ends with two units, A01 and B01.
  text.Add("B01\t企业乙\t\t0");
  text.Add("Z01\t挂在基层下\tA01\t0");
  text.Add("A01\t企业甲改\tA00\t0");
  const std::string input = fs::FromNative((dir.path() / "units.txt").string());
  text.SaveToFile(input);

  TOverwriteQuestion ask;
  ask.Ask = [](const std::string &message) { return AskOverwriteInBox(nullptr, message); };
  TUnitListBulk bulk{list, "R00", ask};
  testsupport::TScriptedDialogs dialogs;
  dialogs
      .Then([&](QDialog &dialog) {
        auto &chooser = dynamic_cast<QFileDialog &>(dialog);
        chooser.selectFile(QString::fromUtf8((dir.path() / "units.txt").string().c_str()));
        // The qualified call closes the dialog through QDialog's accept and bypasses QFileDialog's
        // own override.
        chooser.QDialog::accept();
      })
      .Then([](QDialog &dialog) {
        auto &box = dynamic_cast<controls::TQuestionBox &>(dialog);
        EXPECT_EQ(gbk::FromQString(box.windowTitle()), "请确定");
        EXPECT_TRUE(testsupport::SavePicture(box, "units_unit_list_overwrite"));
        // Ticking the check box before the button ends the asking for the rest of the import,
        // which ask.Asking shows afterwards.
        box.CheckBox(0)->click();
        box.Button(0)->click();
      })
      .Then([](QDialog &dialog) { dialog.accept(); });
  EXPECT_TRUE(RunImportUnitListText(nullptr, bulk, "A00"));
  EXPECT_FALSE(ask.Asking);
  ASSERT_TRUE(list.Locate("A01", "0"));
  EXPECT_EQ(list.GetUserName(), "企业甲改");
  EXPECT_TRUE(list.Locate("B01", "0"));
  EXPECT_FALSE(list.Locate("Z01", "0")) << "a child of a base unit is pruned";
  ASSERT_TRUE(list.Locate("A00", "9"));
  EXPECT_EQ(list.GetYsbhs(), 2);
  ASSERT_EQ(dialogs.texts.size(), 3u);
  // Three lines were read, but Z01 is pruned, so B01 and the renamed A01 make 2.
  EXPECT_EQ(gbk::FromQString(dialogs.texts[2]), "成功导入2户");
}

TEST_F(UnitListTransferForms, TheTaskMenuListsOtherTasksOrSaysThereIsNone) {
  QMenu menu;
  std::string chosen;
  auto pick = [&](const TTaskEntry &task) { chosen = task.Caption; };
  FillImportTaskMenu(menu, {}, pick);
  ASSERT_EQ(menu.actions().size(), 1);
  EXPECT_EQ(gbk::FromQString(menu.actions()[0]->text()), NoActiveTaskText);
  EXPECT_FALSE(menu.actions()[0]->isEnabled());
  // Filling the same menu again replaces the disabled entry; otherwise there would be three
  // actions.
  FillImportTaskMenu(menu, {{"甲任务", "", "{A}", "1"}, {"乙任务", "", "{B}", "1"}}, pick);
  ASSERT_EQ(menu.actions().size(), 2);
  menu.actions()[1]->trigger();
  EXPECT_EQ(chosen, "乙任务");
}

} // namespace
} // namespace units::forms
