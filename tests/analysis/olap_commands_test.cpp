// The multi-dimensional analysis commands of the main window on the demo
// task: the selected cell becomes the indicator, the preset dimension the
// lines; the definition dialog is confirmed as it opens; the sheet is shown
// computed and its definition kept.
#include "analysis/forms/olap_commands.h"

#include <gtest/gtest.h>

#include "analysis/forms/olap_forms.h"
#include "analysis/olap/olap_definition.h"
#include "platform/fs/files.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/number_text.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"
#include "tests/analysis/olap_command_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/scripted_dialogs.h"

namespace {

class OlapCommandsTest : public analysistest::TOlapCommandFixture {
protected:
  std::string Text(taskmodel::TReport &report, const char *cell) {
    return report.CellByRef(cell)->MainCell()->Text;
  }
  // The definition dialog closed with "确定" as the preset filled it.
  static void ConfirmDefinition(QDialog &dialog) {
    auto *definition = dynamic_cast<analysis::forms::Tdefolapfrom *>(&dialog);
    ASSERT_NE(definition, nullptr);
    definition->Button1->click();
  }
  double Number(taskmodel::TReport &report, const char *cell) {
    return rtl::StrToFloatDef(report.CellByRef(cell)->MainCell()->DataCell()->Value(), 0);
  }
};

TEST_F(OlapCommandsTest, TheLowerUnitPresetShowsTheSelectedIndicatorPerUnit) {
  testsupport::TScriptedDialogs dialogs; // any other box fails the test
  dialogs.Then(ConfirmDefinition);
  Show("LRB", "B2");
  Act("aOlap_DW").trigger();
  taskmodel::TReport *byUnit = Book().CurrentReport();
  ASSERT_TRUE(byUnit);
  EXPECT_EQ(byUnit->Name, "OLAP_0");
  EXPECT_TRUE(byUnit->IsTemporary);
  EXPECT_EQ(Text(*byUnit, "A2"), "合计");
  EXPECT_EQ(Text(*byUnit, "B1"), Text(*taskmodel::FileReportOf(Task(), "LRB"), "A2"));
  EXPECT_GT(Number(*byUnit, "B3"), 0); // computed when shown
  // Each figure is named by its indicator and its unit.
  EXPECT_EQ(byUnit->DataCellByRef("B3")->DetailName, Text(*byUnit, "B1") + Text(*byUnit, "A3"));
  EXPECT_TRUE(testsupport::SavePicture(form, "OlapLowerUnitSheet"));

  analysis::TdynamicAnalyseObjs &kept = analysis::TaskDynamicAnalyses(Task());
  const int i = kept.IndexOfName("OLAP_0");
  ASSERT_GE(i, 0);
  EXPECT_TRUE(fs::FileExists(analysis::AnalyseObjFileName(kept.ObjAt(i))));
}

TEST_F(OlapCommandsTest, ThePeriodPresetShowsTheSelectedUnitInThisYearsPeriods) {
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then(ConfirmDefinition);
  Show("LRB", "B2");
  Act("aOlap_BBQ").trigger();
  taskmodel::TReport *byPeriod = Book().CurrentReport();
  ASSERT_TRUE(byPeriod);
  EXPECT_EQ(byPeriod->Name, "OLAP_0");
  EXPECT_EQ(byPeriod->RowCount, 2 + 2);
  EXPECT_EQ(Text(*byPeriod, "A3"), "2024年11月");
  EXPECT_GT(Number(*byPeriod, "B4"), 0);
}

} // namespace
