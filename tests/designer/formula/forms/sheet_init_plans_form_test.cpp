#include "designer/formula/forms/sheet_init_plans_form.h"

#include <gtest/gtest.h>

#include "analysis/forms/init_plan_list_form.h"
#include "analysis/initplans/init_plan_codes.h"
#include "analysis/initplans/init_plan_rows.h"
#include "analysis/initplans/init_plan_source.h"
#include "designer/model/sheet_init_plans.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/report_files/report_constants.h"
#include "tests/designer/model/model_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"

namespace designer::formula::forms {
namespace {

using model::TRpProject;

class SheetInitPlans : public model::testing::ModelTest {
protected:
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
  rows->When = 1 << analysis::WManual;
  rows->Cells = {"A4"};
  rows->Rows = {{"甲"}};
  plans->Add(std::move(rows));
  auto codes = std::make_unique<analysis::TinitplaDataPlan_CODEGROUP>();
  codes->When = (1 << analysis::wNewUser) | (1 << analysis::WManual);
  codes->SltByExp = true;
  codes->Filter = "left(%code%,2)/1=\"01\"";
  plans->Add(std::move(codes));
  model::StoreSheetPlans(*sheet, *plans);
  EXPECT_TRUE(sheet->Modified());
  sheet->SaveToFile(task.SheetFileName("CPMX"));

  TRpProject again;
  ASSERT_TRUE(again.OpenTask(0, folder));
  taskmodel::TReport &report = again.SheetByName("CPMX")->Report();
  analysis::TInitPlanSource source;
  EXPECT_TRUE(source.HasPlans(report));
  EXPECT_EQ(source.Plans(report, analysis::WManual).size(), 2u);
  EXPECT_EQ(source.Plans(report, analysis::wNewUser).size(), 1u);
  EXPECT_TRUE(source.Plans(report, analysis::wrptChange).empty());
  analysis::TinitplaDataPlans read;
  read.LoadFromInitData(report.InitData);
  ASSERT_EQ(read.Count(), 2u);
  EXPECT_EQ(dynamic_cast<analysis::TinitplaDataPlan_CODEGROUP &>(read.PlanAt(1)).Filter,
            "left(%code%,2)/1=\"01\"");
}

// Plans this program cannot read are named, kept in their place and
// written back as they were; a sheet without plans gets none from a
// cancelled list.
TEST_F(SheetInitPlans, UnreadPlansAreNamedAndKept) {
  testsupport::EnsureApplication("sheet_init_plans_form_test");
  const std::string unknown = "type=newkind\r\nwhen=,WManual\r\nsource=x";
  const std::string noOccasion = "type=_fixrows\r\nwhen=\r\ncells=A4";
  analysis::TinitplaDataPlan_FixRows valid;
  valid.When = 1 << analysis::wNewUser;
  valid.Cells = {"A4"};
  sheet->Report().InitData = taskmodel::InitDataText({unknown, noOccasion, valid.SaveToText()});
  const std::string stored = sheet->Report().InitData;

  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &box) { box.accept(); }).Then([](QDialog &dialog) {
    auto &form = dynamic_cast<analysis::forms::Tfrminitplanardata &>(dialog);
    EXPECT_EQ(form.List->topLevelItemCount(), 3);
    testsupport::SavePicture(form, "designer_sheet_init_plans");
    dialog.accept();
  });
  EXPECT_TRUE(EditSheetInitPlans(*sheet));
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[0]), std::string("第2") + analysis::PlanKeptUnreadText +
                                                    "TinitplaDataPlan_FixRows has no whentype!");
  EXPECT_EQ(taskmodel::ParseInitData(sheet->Report().InitData), taskmodel::ParseInitData(stored));

  model::TRPForm *none = task.SheetByName("CPMX");
  none->Report().InitData.clear();
  none->SetModified(false);
  testsupport::TScriptedDialogs cancel;
  cancel.Then([](QDialog &dialog) { dialog.reject(); });
  EXPECT_FALSE(EditSheetInitPlans(*none));
  EXPECT_TRUE(none->Report().InitData.empty());
  EXPECT_FALSE(none->Modified());
}

} // namespace
} // namespace designer::formula::forms
