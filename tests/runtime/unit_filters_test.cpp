// The unit pane's filters and the query input on the demo task, through
// their commands: a subset and its label in the title, a filter that finds
// nothing, the returned-data lists without their cells, and protection in
// the title.
#include <algorithm>

#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/text_case.h"
#include "runtime/commands/unit_filters.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/context/task_context_qbe.h"
#include "taskmodel/model/model_constants.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"
#include "sheet/model/audits/audit_book.h"
#include "tests/runtime/commands/command_fixture.h"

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
  taskmodel::TRpDataset &units =
      Book().TableOf(*taskmodel::FileReportOf(Task(), Task().UnitReportName))->Table();
  for (long record : Book().SelectedUnitRecords(true, false)) {
    ASSERT_TRUE(units.GotoRecNo(record));
    units.RecordLock();
    units.SetFieldText(taskmodel::OptionField, "11");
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

// The demo with a firm whose parent is no unit of the tree, and a unit
// list that lacks the last district's firms.
class UnitListFilters : public TCommandFixture {
protected:
  UnitListFilters() {
    const samples::builder::BuiltUnit firm = demo.units[1];
    demo.units.push_back({"330199999", "孤立企业", "330188888", "0"});
    // It returns what the first firm returns.
    demo.values = [values = demo.values, firm](const samples::builder::BuiltReport &report,
                                               const samples::builder::BuiltUnit &unit,
                                               const std::string &bbq) {
      return values(report, unit.code == "330199999" ? firm : unit, bbq);
    };
  }

  // The codes of the units the filter lets through.
  std::vector<std::string> FilteredCodes() {
    taskmodel::TRpDataset &units =
        Book().TableOf(*taskmodel::FileReportOf(Task(), Task().UnitReportName))->Table();
    std::vector<std::string> codes;
    for (long record : form.FilterRecords) {
      EXPECT_TRUE(units.GotoRecNo(record));
      codes.push_back(rtl::Trim(units.GetFieldText(taskmodel::UnitIdField)));
    }
    std::sort(codes.begin(), codes.end());
    return codes;
  }
};

TEST_F(UnitListFilters, UnitsOutsideTheTreeAndInOrOutOfTheUnitListAreListed) {
  // Summary units take no part in a query: only the lost firm is listed.
  Act("aListOrphanNode").trigger();
  EXPECT_EQ(FilteredCodes(), std::vector<std::string>{"330199999"});
  EXPECT_EQ(form.FilterLabel, "【不在树型结构中】");

  // Without a unit list no unit is in it.
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then(Press(QMessageBox::Ok));
  Act("aInUserlistFilter").trigger();
  EXPECT_TRUE(form.FilterRecords.empty());
  EXPECT_EQ(form.FilterLabel, "");
  EXPECT_EQ(Task().Context().QbeItems.Count(), 0);
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[0]), "找不到存在于报表户列表中的报表户!");

  std::vector<samples::builder::BuiltUnit> listed(demo.units.begin(), demo.units.end() - 12);
  samples::builder::WriteUserList(folder / "userlist" / "userlist.dbf", listed);
  Act("aUserlistFilter").trigger();
  std::vector<std::string> missing;
  for (auto unit = demo.units.end() - 12; unit != demo.units.end(); ++unit)
    if (unit->btype == "0")
      missing.push_back(unit->code);
  std::sort(missing.begin(), missing.end());
  EXPECT_EQ(FilteredCodes(), missing);
  EXPECT_EQ(form.FilterLabel, "【不在报表户列表中】");
  Act("aInUserlistFilter").trigger();
  EXPECT_EQ(FilteredCodes().size(), 20u);
  EXPECT_EQ(form.FilterLabel, "【存在于报表户列表中】");
}

TEST_F(UnitFilters, EveryUnitInTheTreeLeavesNoQueryBehind) {
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then(Press(QMessageBox::Ok));
  Act("aListOrphanNode").trigger();
  EXPECT_TRUE(form.FilterRecords.empty());
  EXPECT_EQ(Task().Context().QbeItems.Count(), 0);
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[0]), "报表户全部在树型结构中!");
}

} // namespace
} // namespace runtime::testing
