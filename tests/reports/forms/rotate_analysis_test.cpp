// "旋转" on a multi-dimensional analysis of the demo task, through the
// main window: rows and columns change places, twice gives the first
// orientation, and a failed rebuild keeps the orientation it had.
#include "reports/forms/rotate_analysis.h"

#include <gtest/gtest.h>

#include "analysis/analysis_install.h"
#include "analysis/forms/filter_forms.h"
#include "analysis/forms/olap_forms.h"
#include "analysis/olap/olap_definition.h"
#include "platform/rtl/exception.h"
#include "reports/forms/report_commands.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"
#include "tests/runtime/commands/command_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/scripted_dialogs.h"

namespace {

// Registers the analysis part, its commands and the report commands on top of what the base suite
// sets up, so that the tests can trigger aOlap_DW and aRotate as actions of the main window.
class RotateCommandTest : public runtime::testing::TCommandFixture {
protected:
  static void SetUpTestSuite() {
    runtime::testing::TCommandFixture::SetUpTestSuite();
    analysis::InstallAnalysis();
    analysis::forms::InstallAnalysisCommands();
    reports::InstallReportCommands();
  }
  void SetUp() override {
    runtime::testing::TCommandFixture::SetUp();
    Book().RunUnderWait = nullptr;
  }
  // The preset's definition dialog, taken as it is offered.
  static void ConfirmDefinition(QDialog &dialog) {
    // A pointer cast gives null for any other dialog, so a wrong box fails here. The ASSERT leaves
    // this function alone, not the test that scripted it.
    auto *definition = dynamic_cast<analysis::forms::Tdefolapfrom *>(&dialog);
    ASSERT_NE(definition, nullptr);
    definition->Button1->click();
  }
  static std::string Text(taskmodel::TReport &report, const char *cell) {
    return report.CellByRef(cell)->MainCell()->Text;
  }
  // Looks the analysis up by name at each call, so a check after a rotation sees the object the
  // task holds at that moment and not a reference kept from before.
  analysis::TdynamicAnalyseObj &Analysis() {
    analysis::TdynamicAnalyseObjs &objects = analysis::TaskDynamicAnalyses(Task());
    return objects.ObjAt(objects.IndexOfName("OLAP_0"));
  }
};

TEST_F(RotateCommandTest, RowsAndColumnsChangePlacesAndBack) {
  testsupport::TScriptedDialogs dialogs; // any other box fails the test
  dialogs.Then(ConfirmDefinition);
  Show("LRB", "B2");
  Act("aOlap_DW").trigger();
  taskmodel::TReport *first = Book().CurrentReport();
  ASSERT_NE(first, nullptr);
  const std::string indicator = Text(*first, "B1");
  // The sizes are copied as numbers because the rotation may put another report in place of this
  // one; first is not read again once aRotate has run.
  const int rows = first->RowCount, cols = first->ColCount;
  EXPECT_EQ(Text(*first, "A2"), "合计");
  // The enabled state is brought up to date by hand before it is read; the sheet made by aOlap_DW
  // is what should enable the action.
  form.UpdateActionStates();
  ASSERT_TRUE(Act("aRotate").isEnabled());

  Act("aRotate").trigger();
  taskmodel::TReport *rotated = Book().CurrentReport();
  ASSERT_NE(rotated, nullptr);
  EXPECT_EQ(rotated->Name, "OLAP_0");
  EXPECT_EQ(rotated->RowCount, cols);
  EXPECT_EQ(rotated->ColCount, rows);
  // The two cells beside the corner mirror each other: the indicator moves from B1 to A2 and the
  // total from A2 to B1.
  EXPECT_EQ(Text(*rotated, "A2"), indicator);
  EXPECT_EQ(Text(*rotated, "B1"), "合计");
  EXPECT_TRUE(testsupport::SavePicture(form, "OlapLowerUnitSheetRotated"));
  // The orientation is kept with the definition.
  analysis::TOlapAnalyseObj stored(Task());
  // Read from the file into a fresh object, so the check covers what was written and not just the
  // state in memory.
  stored.LoadFromFile(analysis::AnalyseObjFileName(Analysis()));
  EXPECT_EQ(stored.Rotated, 1);

  form.UpdateActionStates();
  Act("aRotate").trigger();
  EXPECT_EQ(Book().CurrentReport()->RowCount, rows);
  EXPECT_EQ(Text(*Book().CurrentReport(), "B1"), indicator);
  EXPECT_EQ(Analysis().Rotated, 0);
}

TEST_F(RotateCommandTest, AFailedRebuildKeepsTheOrientation) {
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then(ConfirmDefinition);
  Show("LRB", "B2");
  Act("aOlap_DW").trigger();
  const int rows = Book().CurrentReport()->RowCount;
  analysis::TdynamicAnalyseClass &olap = *analysis::DynamicAnalyseClasses().ClassOfKind("olap");
  // The real creator is copied first: the replacement calls it, and it has to be put back into the
  // shared class entry afterwards.
  const auto create = olap.CreateReport;
  int calls = 0;
  olap.CreateReport = [&](taskmodel::TTask &task, analysis::TdynamicAnalyseObj &object) {
    // The first build fails and later ones reach the real creator, so a rebuild in the old
    // orientation can succeed.
    if (++calls == 1)
      throw rtl::Exception("磁盘已满");
    return create(task, object);
  };
  try {
    reports::RotateAnalysis(Book(), Analysis());
    ADD_FAILURE() << "the failure was not raised";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "磁盘已满");
  }
  // Put back before the checks. The replacement refers to locals of this test, and a failed ASSERT
  // below would return with it still installed.
  olap.CreateReport = create;
  EXPECT_EQ(Analysis().Rotated, 0);
  // The sheet stands as it was.
  ASSERT_NE(Book().CurrentReport(), nullptr);
  EXPECT_EQ(Book().CurrentReport()->Name, "OLAP_0");
  EXPECT_EQ(Book().CurrentReport()->RowCount, rows);
}

} // namespace
