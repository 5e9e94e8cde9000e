// The unit pane's filters and the query input on the demo task, through
// their commands: a subset and its label in the title, a filter that finds
// nothing, the returned-data lists without their cells, and protection in
// the title.
#include "platform/gbk/qstring_codec.h"
#include "runtime/unit_filters.h"
#include "share/api/context/task_context_qbe.h"
#include "share/api/model/model_constants.h"
#include "share/api/tables/report_table.h"
#include "share/api/tables/rp_dataset.h"
#include "sheet/model/audit_book.h"
#include "tests/runtime/command_fixture.h"

namespace runtime::testing {
namespace {

using UnitFilters = TCommandFixture;

std::string Title(TMainForm &form) {
  return gbk::FromQString(form.windowTitle());
}

TEST_F(UnitFilters, AFilterShowsItsSubsetUnderItsLabelUntilAllIsShown) {
  Act("aBtypeFilter").trigger();
  EXPECT_EQ(form.FilterRecords.size(), 30u);
  EXPECT_EQ(form.FilterLabel, "【基层单位】");
  EXPECT_NE(Title(form).find(" 【基层单位】共30户"), std::string::npos) << Title(form);
  // The unit panel lists the subset only.
  EXPECT_EQ(form.Units().Model().Rows().size(), 30u);
  Act("aDisplayAll").trigger();
  EXPECT_TRUE(form.FilterRecords.empty());
  EXPECT_GT(form.Units().Model().Rows().size(), 30u);
  EXPECT_EQ(Title(form).find("【"), std::string::npos);

  // Every unit passed its checks: the filter says so and shows them all.
  share::api::TRpDataset &units =
      Book().TableOf(*share::api::FileReportOf(Task(), Task().UnitReportName))->Table();
  for (long record : Book().SelectedUnitRecords(true, false)) {
    ASSERT_TRUE(units.GotoRecNo(record));
    units.RecordLock();
    units.SetFieldText(share::api::OptionField, "11");
    units.Handle()->FlushRecord();
    units.Unlock();
  }
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then(Press(QMessageBox::Ok)).Then(Press(QMessageBox::Ok));
  Act("aShFilter").trigger();
  EXPECT_TRUE(form.FilterRecords.empty());
  EXPECT_EQ(form.FilterLabel, "");
  EXPECT_EQ(Task().Context().QbeItems.Count(), 1);
  // The demo's unit report has no returned-data cells.
  Act("aListBackData").trigger();
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[0]), "报表户全部通过审核!");
  EXPECT_EQ(gbk::FromQString(dialogs.texts[1]), NoBackUserCellText);

  // The units whose failed checks lack explanations become the subset.
  const std::vector<long> without = form.Session().Audits().FindUnitsWithoutAuditNotes();
  Act("aSearchBBHWithoutAuditNote").trigger();
  EXPECT_EQ(form.FilterRecords, without);
  EXPECT_EQ(form.FilterLabel, without.empty() ? "" : sheet::model::FailedUnitsFilterCaption);
}

TEST_F(UnitFilters, QueryInputComesAndGoesAndProtectionShowsInTheTitle) {
  Act("aQuery").trigger();
  EXPECT_TRUE(Task().Context().IsQueryInputMode());
  EXPECT_FALSE(form.IsUnitPanelShown());
  EXPECT_EQ(gbk::FromQString(form.StatusPanel(5)->text()), QueryInputStateText);
  // Pressed again it drops what was typed and browses every unit.
  Act("aQuery").trigger();
  EXPECT_FALSE(Task().Context().IsQueryInputMode());
  EXPECT_TRUE(form.IsUnitPanelShown());
  EXPECT_TRUE(form.FilterRecords.empty());

  testsupport::TScriptedDialogs dialogs;
  dialogs.Then(Press(QMessageBox::Ok)).Then(Press(QMessageBox::Ok));
  Act("aProtect").trigger();
  EXPECT_NE(Title(form).find(" [保护中]"), std::string::npos);
  Act("aProtect").trigger();
  EXPECT_EQ(Title(form).find("保护中"), std::string::npos);
}

} // namespace
} // namespace runtime::testing
