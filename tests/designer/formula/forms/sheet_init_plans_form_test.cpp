/*
 * Checks that the init plans a designer stores on a sheet are the ones the analysis runtime finds
 * there. Plans are made in code or through the scripted dialogs of EditSheetInitPlans, end up as
 * text in the report's InitData, and are read back with TinitplaDataPlans and TInitPlanSource. The
 * fixture opens a copy of the demo task and hands each test its sheet CPMX. The plan editors and
 * the formula service are installed globally, so a test that changes them puts them back at its
 * end.
 */
#include "designer/formula/forms/sheet_init_plans_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "analysis/forms/code_group_plan_form.h"
#include "analysis/forms/init_plan_list_form.h"
#include "analysis/forms/other_table_plan_form.h"
#include "analysis/initplans/init_plan_codes.h"
#include "analysis/initplans/init_plan_rows.h"
#include "analysis/initplans/init_plan_source.h"
#include "designer/formula/formula_service.h"
#include "designer/model/model_formula_service.h"
#include "designer/model/sheet_init_plans.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/report_files/report_constants.h"
#include "taskmodel/task/task.h"
#include "tests/designer/model/model_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"

namespace designer::formula::forms {
namespace {

using model::TRpProject;

class SheetInitPlans : public model::testing::ModelTest {
protected:
  // The base set-up runs first, as DemoCopy comes from the fixture below. A failed ASSERT here
  // keeps the test body from running, so the tests may use `sheet` without checking it.
  void SetUp() override {
    ModelTest::SetUp();
    InstallDesignerPlanEditors();
    folder = DemoCopy();
    ASSERT_TRUE(task.OpenTask(0, folder));
    sheet = task.SheetByName("CPMX");
    ASSERT_NE(sheet, nullptr);
  }

  std::string folder;
  TRpProject task;
  // Belongs to `task` and lives only as long as it.
  model::TRPForm *sheet = nullptr;
};

// Plans stored by the designer are the plans the runtime's source finds
// for each occasion, a condition with "/" and "=" unchanged.
TEST_F(SheetInitPlans, StoredPlansAreTheRuntimes) {
  ASSERT_TRUE(model::SheetTakesInitPlans(*sheet));
  EXPECT_FALSE(model::SheetTakesInitPlans(*task.Sheet(0)));
  std::unique_ptr<analysis::TInitPlanListModel> plans = model::LoadSheetPlans(*sheet);
  ASSERT_EQ(plans->Count(), 0u);
  auto rows = std::make_unique<analysis::TinitplaDataPlan_FixRows>();
  // `When` is a set of bits, one for each occasion, so a plan can serve several.
  rows->When = 1 << analysis::WManual;
  rows->Cells = {"A4"};
  rows->Rows = {{"甲"}};
  plans->Add(std::move(rows));
  auto codes = std::make_unique<analysis::TinitplaDataPlan_CODEGROUP>();
  codes->When = (1 << analysis::wNewUser) | (1 << analysis::WManual);
  codes->SltByExp = true;
  // Plans are stored as lines of "name=value", so a condition with its own "=" and quotes shows
  // whether the value is cut or altered on the way.
  codes->Filter = "left(%code%,2)/1=\"01\"";
  plans->Add(std::move(codes));
  model::StoreSheetPlans(*sheet, *plans);
  EXPECT_TRUE(sheet->Modified());
  // Storing changes only the sheet in memory and marks it modified. It has to be saved before a
  // second project can read the plans from the folder.
  sheet->SaveToFile(task.SheetFileName("CPMX"));

  TRpProject again;
  ASSERT_TRUE(again.OpenTask(0, folder));
  taskmodel::TReport &report = again.SheetByName("CPMX")->Report();
  analysis::TInitPlanSource source;
  EXPECT_TRUE(source.HasPlans(report));
  // Both plans carry the WManual bit, only the code group carries wNewUser, and neither carries
  // wrptChange: hence 2, 1 and none.
  EXPECT_EQ(source.Plans(report, analysis::WManual).size(), 2u);
  EXPECT_EQ(source.Plans(report, analysis::wNewUser).size(), 1u);
  EXPECT_TRUE(source.Plans(report, analysis::wrptChange).empty());
  analysis::TinitplaDataPlans read;
  read.LoadFromInitData(report.InitData);
  ASSERT_EQ(read.Count(), 2u);
  // The plans keep the order in which they were added, so the code group is at 1. A plan of
  // another type would make the cast throw and fail the test.
  EXPECT_EQ(dynamic_cast<analysis::TinitplaDataPlan_CODEGROUP &>(read.PlanAt(1)).Filter,
            "left(%code%,2)/1=\"01\"");
}

// Plans this program cannot read are named, kept in their place and
// written back as they were; a sheet without plans gets none from a
// cancelled list.
TEST_F(SheetInitPlans, UnreadPlansAreNamedAndKept) {
  testsupport::EnsureApplication("sheet_init_plans_form_test");
  // Two ways to be unreadable: here the type is unknown, in the next text the type is known but no
  // occasion is given. The valid plan comes third, so a lost or moved plan would show.
  const std::string unknown = "type=newkind\r\nwhen=,WManual\r\nsource=x";
  const std::string noOccasion = "type=_fixrows\r\nwhen=\r\ncells=A4";
  analysis::TinitplaDataPlan_FixRows valid;
  valid.When = 1 << analysis::wNewUser;
  valid.Cells = {"A4"};
  sheet->Report().InitData = taskmodel::InitDataText({unknown, noOccasion, valid.SaveToText()});
  const std::string stored = sheet->Report().InitData;

  testsupport::TScriptedDialogs dialogs;
  // The first step closes the message about the unread plan, which comes before the list; the
  // second finds all three plans in the list, the unread ones included.
  dialogs.Then([](QDialog &box) { box.accept(); }).Then([](QDialog &dialog) {
    auto &form = dynamic_cast<analysis::forms::Tfrminitplanardata &>(dialog);
    EXPECT_EQ(form.List->topLevelItemCount(), 3);
    testsupport::SavePicture(form, "designer_sheet_init_plans");
    dialog.accept();
  });
  EXPECT_TRUE(EditSheetInitPlans(*sheet));
  ASSERT_EQ(dialogs.texts.size(), 2u);
  // The whole text is compared, so the box speaks of the second plan alone; the one of unknown
  // type is kept without being mentioned.
  EXPECT_EQ(gbk::FromQString(dialogs.texts[0]), std::string("第2") + analysis::PlanKeptUnreadText +
                                                    "TinitplaDataPlan_FixRows has no whentype!");
  EXPECT_EQ(taskmodel::ParseInitData(sheet->Report().InitData), taskmodel::ParseInitData(stored));

  // This is the same sheet as above, emptied. Its modified mark is cleared so that a mark found at
  // the end could only come from the cancelled edit.
  model::TRPForm *none = task.SheetByName("CPMX");
  none->Report().InitData.clear();
  none->SetModified(false);
  testsupport::TScriptedDialogs cancel;
  cancel.Then([](QDialog &dialog) { dialog.reject(); });
  EXPECT_FALSE(EditSheetInitPlans(*none));
  EXPECT_TRUE(none->Report().InitData.empty());
  EXPECT_FALSE(none->Modified());
}

// The code-group and other-table plans are made in the runtime's editors
// over the design program's task: the code group read from the task's
// folder, the filter and period formulas compiled by its formula service;
// the stored plans are what the runtime's source reads.
TEST_F(SheetInitPlans, CodeGroupAndOtherTablePlansAreMadeInTheirEditors) {
  testsupport::EnsureApplication("sheet_init_plans_form_test");
  designer::formula::InstallFormulaService();
  // A related task, found in the installed tasks by its GUID.
  TRpProject related;
  ASSERT_TRUE(related.OpenTask(0, DemoCopy()));
  // Knows a single GUID and answers an empty path for others. The editors are given a pointer to
  // this local object, so they must be installed anew before it goes out of scope.
  struct TInstalled : taskmodel::ITaskRegistry {
    std::string File;
    std::string TaskFileOfGuid(const std::string &guid) const override {
      return guid == "{REL}" ? File : std::string();
    }
  } installed;
  installed.File = related.TaskFilePath();
  InstallDesignerPlanEditors(&installed);
  task.Header.RelatedTasks.Add("{REL}", "REL", "关联任务", "1");
  // The first data cell gets a code name so that there is a coded cell for the code-group plan,
  // whose CellId is compared with this cell below.
  taskmodel::TDataCell *coded = sheet->Report().DataCells.front();
  coded->CodeName = "HY";
  // The type chooser offers the three types by caption.
  const auto chooseType = [](const char *caption) {
    // The returned step keeps only the pointer to the caption, which is fine for the string
    // literals passed here. The caption needs to match just the start of a button's text.
    return [caption](QDialog &dialog) {
      auto &types = dynamic_cast<analysis::forms::TfrmSltinitplaDatatype &>(dialog);
      EXPECT_EQ(types.TypeButtons.size(), 3u);
      for (QRadioButton *button : types.TypeButtons)
        if (gbk::FromQString(button->text()).starts_with(caption))
          button->setChecked(true);
      dialog.accept();
    };
  };
  testsupport::TScriptedDialogs dialogs;
  // This step is still running while the later ones are used up: each NewPlan opens the type
  // chooser and then an editor, which take the next steps in the queue. The third editor is
  // rejected, so two plans remain.
  dialogs.Then([&](QDialog &dialog) {
    auto &list = dynamic_cast<analysis::forms::Tfrminitplanardata &>(dialog);
    list.NewPlan();
    list.NewPlan();
    list.NewPlan();
    EXPECT_EQ(list.List->topLevelItemCount(), 2);
    dialog.accept();
  });
  dialogs.Then(chooseType("代码组")).Then([](QDialog &dialog) {
    auto &editor = dynamic_cast<analysis::forms::Tfrmeditinitpla_codegroup &>(dialog);
    // The group's codes from the task's code folder.
    EXPECT_GT(editor.CkBox->count(), 0);
    EXPECT_TRUE(testsupport::SavePicture(editor, "designer_code_group_plan"));
    editor.SltByExpRadiobutton->setChecked(true);
    // Not a condition: refused with the editor's message, kept open.
    editor.sltexpEdit->setText(QStringLiteral("left(%code%,1)"));
    editor.OkButton->click();
    // The result is still the initial one, so the refused click has not accepted the dialog. The
    // message box it raised was answered by the step queued after this one.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    editor.sltexpEdit->setText(QStringLiteral("left(%code%,1)=\"C\""));
    editor.OkButton->click();
  });
  dialogs.Then([](QDialog &box) { box.accept(); });
  dialogs.Then(chooseType("跨任务")).Then([](QDialog &dialog) {
    auto &editor = dynamic_cast<analysis::forms::Tfrmeditinitpla_othertable &>(dialog);
    EXPECT_GE(editor.RpfCombobox->findText(QStringLiteral("CPMX"), Qt::MatchStartsWith), 0);
    // The related task's tables come from its own folder.
    ASSERT_EQ(editor.TaskAliasComboBox->count(), 2);
    editor.TaskAliasComboBox->setCurrentIndex(1);
    EXPECT_GE(editor.RpfCombobox->findText(QStringLiteral("CPMX")), 0);
    editor.TaskAliasComboBox->setCurrentIndex(0);
    EXPECT_TRUE(testsupport::SavePicture(editor, "designer_other_table_plan"));
    editor.RpfCombobox->setEditText(QStringLiteral("CPMX"));
    editor.bbqedit->setText(QStringLiteral("-1"));
    editor.Memo1->setPlainText(QStringLiteral("A4>A4"));
    // Gives the plan its occasion; without one it could not be read back.
    editor.Options->WManualCheckbox->setChecked(true);
    editor.OkButton->click();
  });
  dialogs.Then(chooseType("自定义列表")).Then([](QDialog &dialog) { dialog.reject(); });
  ASSERT_TRUE(EditSheetInitPlans(*sheet));
  // Texts are numbered from 0 in the order the dialogs opened: list, type chooser, code-group
  // editor, then the refusal at 3.
  EXPECT_EQ(gbk::FromQString(dialogs.texts.at(3)), analysis::BadCodeFilterText);

  analysis::TinitplaDataPlans read;
  read.LoadFromInitData(sheet->Report().InitData);
  ASSERT_EQ(read.Count(), 2u);
  const auto &codes = dynamic_cast<analysis::TinitplaDataPlan_CODEGROUP &>(read.PlanAt(0));
  EXPECT_EQ(codes.CellId, coded->Id);
  EXPECT_EQ(codes.Filter, "left(%code%,1)=\"C\"");
  const auto &other = dynamic_cast<analysis::TinitplaDataPlan_othertable &>(read.PlanAt(1));
  EXPECT_EQ(other.OtherRpt, "CPMX");
  EXPECT_EQ(other.FromBbq, "-1");
  analysis::TInitPlanSource source;
  // The code-group plan is found here too, although its editor step ticked no occasion.
  EXPECT_EQ(source.Plans(sheet->Report(), analysis::WManual).size(), 2u);
  // Takes out the global formula service, and the next call replaces the editors that point to
  // `installed`.
  model::SetFormulaServiceFactory(nullptr);
  InstallDesignerPlanEditors();
}

} // namespace
} // namespace designer::formula::forms
