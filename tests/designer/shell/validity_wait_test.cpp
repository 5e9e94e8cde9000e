// The wait window "正在检查合法性..." while a save checks, through the frame:
// "保存当前表样" names the sheet, "全部保存" the task's check; the boxes of
// a failing check come up over it, and it goes when the check ends.
#include <gtest/gtest.h>

#include <QLabel>

#include "controls/progress/long_run_wait.h"
#include "designer/formula/formula_service.h"
#include "designer/model/forms/design_runs.h"
#include "designer/model/model_cell.h"
#include "designer/model/model_formula_service.h"
#include "designer/model/model_save.h"
#include "designer/surface/validity_check.h"
#include "platform/gbk/qstring_codec.h"
#include "tests/designer/shell/task_frame_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/scripted_dialogs.h"

namespace designer::shell {
namespace {

namespace builder = samples::builder;

class ValidityWaitTest : public TaskFrameFixture {
protected:
  void SetUp() override {
    TaskFrameFixture::SetUp();
    designer::formula::InstallFormulaService();
    SetTaskCheck(CheckTaskBeforeSave);
    builder::BuiltTask task;
    task.name = "CHK";
    task.caption = "检查";
    builder::BuiltReport units{"XXB", "单位表", taskmodel::rkFixed, {}, {}};
    units.rows = {{"单位名称", taskmodel::dtChar, 60, 0, {}, {}, {}}};
    builder::BuiltReport sheet{"B1", "表一", taskmodel::rkFixed, {}, {}};
    sheet.rows = {{"收入", taskmodel::dtNumeric, 14, 2, {}, {}, "AMT"},
                  {"支出", taskmodel::dtNumeric, 14, 2, {}, {}, "OUTGO"}};
    task.reports = {units, sheet};
    view = OpenSheet(task, "B1");
    ASSERT_NE(view, nullptr);
  }
  void TearDown() override {
    SetTaskCheck(nullptr);
    model::SetFormulaServiceFactory({});
    TaskFrameFixture::TearDown();
  }
  // The window's line while the box is up.
  static std::string Shown() {
    model::forms::Tsaveformwait &wait = model::forms::SaveProgress();
    return wait.Visible() ? gbk::FromQString(wait.Wait().GetForm()->Label5->text()) : "";
  }

  editor::TRPForm *view = nullptr;
};

TEST_F(ValidityWaitTest, TheWindowNamesTheCheckWhileItRuns) {
  // A field name twice (in any case) fails the sheet's check at its start.
  view->Sheet().Grid().Cell(3, 2)->Data().Def()->SetExtraText(
      &taskmodel::TDataCellExtras::DBFieldName, "amt");
  std::string during;
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([&](QDialog &box) {
      during = Shown();
      EXPECT_TRUE(testsupport::SavePicture(*model::forms::SaveProgress().Wait().GetForm(),
                                           "designer_validity_wait"));
      box.accept();
    });
    form->RunCommand("SaveRP");
  }
  EXPECT_EQ(during, surface::ValidityCheckText + std::string("B1"));
  EXPECT_FALSE(model::forms::SaveProgress().Visible());

  // The task's check: a default value that does not compile.
  view->Sheet().Grid().Cell(3, 2)->Data().Def()->SetExtraText(
      &taskmodel::TDataCellExtras::DBFieldName, "OUTGO");
  view->Sheet().Grid().Cell(2, 2)->Data().SetDefaultValue({"B2+(", ""});
  view->Sheet().SetModified(true);
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([&](QDialog &box) {
      during = Shown();
      box.reject();
    });
    // The question whether to save the invalid task anyway: No.
    dialogs.Then([](QDialog &box) { box.reject(); });
    form->RunCommand("SaveAllRP");
  }
  EXPECT_EQ(during, model::SaveCheckText);
  EXPECT_FALSE(model::forms::SaveProgress().Visible());
}

} // namespace
} // namespace designer::shell
