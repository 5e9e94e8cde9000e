// The plan list of a variable-length table: plans moved, deleted and
// written back in list order, a plan of a type this program does not know
// kept byte for byte, the types offered by table kind, and the window
// reached from the report property dialog's "自动添加数据".
#include "analysis/initplans/init_plan_list.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include "analysis/forms/filter_forms.h"
#include "analysis/forms/init_plan_list_form.h"
#include "analysis/init_plan_codes.h"
#include "analysis/init_plan_rows.h"
#include "platform/gbk/qstring_codec.h"
#include "sheet/properties/rp_property_form.h"
#include "taskmodel/report_files/report_constants.h"
#include "tests/analysis/trade_book_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"

namespace {

class InitPlanListTest : public analysistest::TradeBookFixture {
protected:
  InitPlanListTest() {
    analysis::TinitplaDataPlan_FixRows rows;
    rows.When = 1 << analysis::WManual;
    rows.Cells = {"A3"};
    rows.Rows = {{"x"}};
    analysis::TinitplaDataPlan_CODEGROUP codes;
    codes.When = 1 << analysis::wNewUser;
    codes.CellId = 1;
    fixText = rows.SaveToText();
    codeText = codes.SaveToText();
    otherText = fixText;
    otherText.replace(otherText.find("_fixrows"), 8, "outtable");
    Report("MX").InitData = taskmodel::InitDataText({fixText, codeText, otherText});
  }
  std::vector<std::string> Types(const analysis::TInitPlanListModel &model) {
    std::vector<std::string> types;
    for (std::size_t i = 0; i < model.Count(); ++i)
      types.push_back(model.Columns(i)[1]);
    return types;
  }
  std::string fixText, codeText, otherText;
};

TEST_F(InitPlanListTest, PlansAreWrittenBackInListOrderUnknownTypesWhole) {
  analysis::TInitPlanListModel model(Report("MX"));
  const std::string fix = "自定义列表初始化数据行", code = "代码组初始化数据行";
  EXPECT_EQ(Types(model), (std::vector<std::string>{fix, code, "outtable"}));
  EXPECT_EQ(model.Columns(0),
            (std::vector<std::string>{"1", fix, "添加由A3等指定的1行数据!", "手工添加"}));
  EXPECT_EQ(model.Columns(1)[2], "添加由A3指定的选定的:(空)等代码。");
  EXPECT_EQ(model.PlanAt(2), nullptr);

  // The third dropped on the first goes first; the first dropped on the
  // third goes third.
  model.Move(2, 0);
  EXPECT_EQ(Types(model), (std::vector<std::string>{"outtable", fix, code}));
  model.Move(0, 2);
  EXPECT_EQ(Types(model), (std::vector<std::string>{fix, code, "outtable"}));

  model.Move(2, 1);
  model.Delete(0);
  model.Confirm();
  EXPECT_EQ(Report("MX").InitData, taskmodel::InitDataText({otherText, codeText}));
  EXPECT_TRUE(Report("MX").DefinitionChanged);

  analysis::TInitPlanListModel again(Report("MX"));
  again.Delete(0);
  again.Delete(0);
  again.Confirm();
  EXPECT_EQ(Report("MX").InitData, "");

  EXPECT_EQ(analysis::OfferedInitPlanTypes(Report("MX")),
            (std::vector<std::string>{"_codegroup", "_fixrows", "URL"}));
  EXPECT_TRUE(analysis::OfferedInitPlanTypes(Report("ZB1")).empty());
}

TEST_F(InitPlanListTest, ThePropertyDialogsButtonEditsTheListAndOnlyOkKeepsIt) {
  testsupport::EnsureApplication("analysis_tests");
  analysis::forms::InstallAnalysisCommands();
  sheet::TRpPropertyForm property(Report("MX"), task.get());
  QPushButton *button = nullptr;
  for (QPushButton *b : property.findChildren<QPushButton *>())
    if (b->text() == gbk::ToQString("自动添加数据"))
      button = b;
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isEnabled());

  // Cancelled: nothing changes whatever was deleted.
  testsupport::TScriptedDialogs cancelled;
  cancelled.Then([](QDialog &dialog) {
    auto &form = dynamic_cast<analysis::forms::Tfrminitplanardata &>(dialog);
    form.DeleteButton->click();
    form.CancelButton->click();
  });
  button->click();
  EXPECT_EQ(Report("MX").InitData, taskmodel::InitDataText({fixText, codeText, otherText}));

  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto &form = dynamic_cast<analysis::forms::Tfrminitplanardata &>(dialog);
    EXPECT_EQ(gbk::FromQString(form.windowTitle()), analysis::InitPlanListCaption);
    EXPECT_EQ(form.List->topLevelItemCount(), 3);
    EXPECT_TRUE(testsupport::SavePicture(form, "Tfrminitplanardata"));
    form.NewButton->click();  // the type chosen has no editor yet
    form.EditButton->click(); // nor has the selected plan's
    form.MovePlan(0, 1);
    form.DeleteButton->click(); // the fixed rows, now second
    EXPECT_EQ(form.List->topLevelItemCount(), 2);
    form.OkButton->click();
  });
  dialogs.Then([](QDialog &dialog) {
    auto &types = dynamic_cast<analysis::forms::TfrmSltinitplaDatatype &>(dialog);
    ASSERT_EQ(types.TypeButtons.size(), 3u);
    EXPECT_TRUE(types.TypeButtons[0]->isChecked());
    types.TypeButtons[1]->setChecked(true);
    EXPECT_EQ(gbk::FromQString(types.HintLabel->text()),
              analysis::TinitplaDataPlan_FixRows().Hint());
    EXPECT_TRUE(testsupport::SavePicture(types, "TfrmSltinitplaDatatype"));
    types.OkButton->click();
  });
  dialogs.Then([](QDialog &box) { box.accept(); });
  dialogs.Then([](QDialog &box) { box.accept(); });
  button->click();
  ASSERT_EQ(dialogs.texts.size(), 4u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[2]), analysis::NoNewRoutineText);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[3]), analysis::NoEditRoutineText);
  EXPECT_EQ(Report("MX").InitData, taskmodel::InitDataText({codeText, otherText}));
}

} // namespace
