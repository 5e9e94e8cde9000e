/*
 * Drives the dialog for adding a unit through its real widgets, from typed segments to the lines
 * it returns. The fixture builds a task whose unit code has a two-character province and a
 * six-character number, and a host that objects to nothing, so a refusal comes from the validation
 * itself. Where a modal dialog opens, its steps are queued in TScriptedDialogs before the call
 * that opens it, because that call returns only once the dialog has closed.
 */
#include "units/forms/list/add_unit_dialog.h"

#include "controls/codes/pick_edit.h"
#include "controls/window/button_list.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/task.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"
#include "units/forms/codes/unit_code_editors.h"
#include "units/codes/unit_codes.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace units {
namespace {

class AddUnitFormHost : public IAddUnitHost {
public:
  void ShowError(const std::string &text, const std::string &) override { shown.push_back(text); }
  bool AskYesNo(const std::string &) override { return true; }
  bool CheckUnitCodeRule(const std::string &, const std::string &, const std::string &) override {
    return true;
  }
  bool UnitInDirectory(const std::string &, const std::string &) override { return false; }
  std::vector<std::string> shown;
};

// Segments count from 1 and texts from 0. setText replaces what was typed, so a second call
// overwrites the first try.
void TypeSegments(controls::TIPEdit &editor, const std::vector<std::string> &texts) {
  for (std::size_t i = 0; i < texts.size(); ++i)
    editor.Segment(static_cast<int>(i) + 1)->Edit()->setText(gbk::ToQString(texts[i]));
}

class AddUnitWindow : public ::testing::Test {
protected:
  // Qt needs an application object before the first widget is made.
  static void SetUpTestSuite() { testsupport::EnsureApplication("unitsforms_tests"); }
  void SetUp() override {
    samples::builder::BuiltTask spec;
    spec.name = "ADDFORM";
    spec.caption = "增加单位窗口";
    spec.reports = {
        {"UNITS", "单位", taskmodel::rkFixed, {{"名称", taskmodel::dtChar, 20, 0}}, {}}};
    spec.codeGroups = {{"省份", {2}, {{"11", "北京"}, {"33", "浙江"}}}};
    folder = samples::builder::BuildTask(dir.path(), spec);
    task.OpenFolder(fs::FromNative(folder.string()), false);
    task.RegInfo.UserId = "OWN";
    // With this set the check character button shows beside a segmented code; in list mode it
    // stays hidden all the same.
    task.UseridIsIdc = 1;
    task.UnitCodeSources.Clear();
    task.UnitCodeSources.Add("2\x02省份\x02省份");
    task.UnitCodeSources.Add("6\x02顺序号\x02");
  }

  testsupport::TempDir dir;
  std::filesystem::path folder;
  taskmodel::TTask task;
  AddUnitFormHost host;
};

TEST_F(AddUnitWindow, TheCodeIsTypedInItsSegmentsAndComesBackAsLines) {
  forms::TAddUnitDialog dialog(task, host, "0");
  ASSERT_EQ(dialog.UnitCodeEditor->SegmentCount(), 2);
  // The structure set up here has no credit section, yet the credit editor still has its five
  // segments.
  EXPECT_EQ(dialog.CreditEditor->SegmentCount(), 5);
  EXPECT_FALSE(dialog.UnitListMode());
  EXPECT_FALSE(dialog.IdcButton->isHidden());
  EXPECT_FALSE(dialog.HelpEdit->isHidden());
  EXPECT_NE(gbk::FromQString(dialog.HelpEdit->toPlainText()).find("对应代码组:省份"),
            std::string::npos);
  EXPECT_EQ(gbk::FromQString(dialog.Label10002->text()), "单位代码：");
  TypeSegments(*dialog.UnitCodeEditor, {"11", "000123"});
  EXPECT_TRUE(testsupport::SavePicture(dialog, "add_unit"));
  // The first segment offers the group's codes.
  dialog.UnitCodeEditor->Segment(1)->ShowDropDown(true);
  auto *list = dialog.UnitCodeEditor->Segment(1)->ListDropDown();
  // Asserted before item(1) is read, which would give a null pointer in a shorter list.
  ASSERT_EQ(list->List()->count(), 2);
  EXPECT_EQ(gbk::FromQString(list->List()->item(1)->text()), "33 浙江");
  dialog.UnitCodeEditor->Segment(1)->ShowDropDown(false);

  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &d) {
    auto &add = static_cast<forms::TAddUnitDialog &>(d);
    TypeSegments(*add.UnitCodeEditor, {"99", "000123"});
    add.OKBtn->click(); // refused: no such province
    // The refusal leaves the dialog open, so the same step can go on to type a valid province. 33
    // + 000123 then gives the userid.
    EXPECT_FALSE(add.result() == QDialog::Accepted);
    TypeSegments(*add.UnitCodeEditor, {"33", "000123"});
    add.OKBtn->click();
  });
  EXPECT_EQ(forms::RunAddUnitDialog(task, host, "0"),
            "userid=33000123\r\nusername=\r\nupid=OWN\r\nbtype=0\r\nTYSHXYDM=");
  EXPECT_EQ(host.shown, (std::vector<std::string>{"代码\"99\"不存在！"}));
  // Cancelled: no answer.
  dialogs.Then([](QDialog &d) { static_cast<forms::TAddUnitDialog &>(d).CancelBtn->click(); });
  EXPECT_EQ(forms::RunAddUnitDialog(task, host, "0"), "");
}

TEST_F(AddUnitWindow, AListedUnitIsPickedWithItsName) {
  // Has to be written before the dialog is built, which then shows one segment in place of two.
  // OWN has type 9 and is not offered, leaving two of the three units.
  samples::builder::WriteUserList(
      folder / "userlist" / "userlist.dbf",
      {{"OWN", "本局", "", "9"}, {"A1", "甲(公司)", "OWN", "0"}, {"A2", "乙", "OWN", "0"}});
  forms::TAddUnitDialog dialog(task, host, "0");
  ASSERT_TRUE(dialog.UnitListMode());
  ASSERT_EQ(dialog.UnitCodeEditor->SegmentCount(), 1);
  EXPECT_TRUE(dialog.HelpEdit->isHidden());
  EXPECT_TRUE(dialog.IdcButton->isHidden());
  controls::TPickEdit *field = dialog.UnitCodeEditor->Segment(1);
  field->ShowDropDown(true);
  auto *list = field->ListDropDown();
  ASSERT_EQ(list->List()->count(), 2);
  list->List()->setCurrentRow(0);
  ASSERT_TRUE(field->PickSelected());
  // The field holds code and name together; the result parts them at the blank, and the brackets
  // stay in the name.
  EXPECT_EQ(gbk::FromQString(field->Edit()->text()), "A1 甲(公司)");
  EXPECT_TRUE(testsupport::SavePicture(dialog, "add_unit_list"));
  dialog.accept();
  EXPECT_EQ(dialog.Result().UserId, "A1");
  EXPECT_EQ(dialog.Result().UserName, "甲(公司)");
}

TEST_F(AddUnitWindow, TheIdcButtonCompletesTheCreditCodesOrganisationCode) {
  forms::TAddUnitDialog dialog(task, host, "0");
  // Eight leading characters plus the eight digits that the check dialog receives. Its reply makes
  // 17 characters, so the last one of the credit code is still open.
  dialog.CreditEditor->SetText("9111010512345678");
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &d) {
    auto &idc = static_cast<forms::TFormIDC &>(d);
    EXPECT_EQ(gbk::FromQString(idc.Edit1->text()), "12345678");
    EXPECT_TRUE(idc.OKBtn->isEnabled());
    EXPECT_EQ(gbk::FromQString(idc.Edit2->text()),
              std::string("12345678") + OrgCodeCheckChar("12345678"));
    // Four characters are too few, so the button is disabled. The full body is put back because
    // click() does nothing on a disabled button.
    idc.Edit1->setText("1234");
    EXPECT_FALSE(idc.OKBtn->isEnabled());
    idc.Edit1->setText("12345678");
    EXPECT_TRUE(testsupport::SavePicture(idc, "unit_code_check"));
    idc.OKBtn->click();
  });
  dialog.CreditIdcButton->click();
  EXPECT_EQ(dialog.CreditEditor->GetText(),
            std::string("9111010512345678") + OrgCodeCheckChar("12345678"));
}

} // namespace
} // namespace units
