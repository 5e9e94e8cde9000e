// The main window's actions and the rule of their enabled state, as a table
// of situations and what each must give.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/gbk/gbk.h"
#include "runtime/window/action_catalogue.h"
#include "runtime/window/action_states.h"

namespace runtime {
namespace {

// Checks the action table by its totals first and by sample rows after, so an action that is lost,
// doubled or given another tag shows up even when no sample row names it. The lookup by name is
// tested here too, because the state tests below reach their actions through it.
TEST(ActionCatalogue, HoldsEveryCommandOnceWithItsTagKeysAndMarks) {
  const std::vector<TActionDef> &actions = ActionCatalogue();
  std::map<int, int> byTag;
  std::map<std::string, int> names;
  for (const TActionDef &action : actions) {
    // Both maps count as they go: operator[] starts a new key at zero. Names are folded to upper
    // case first, so two names that differ only in case fall on one key and leave the map smaller
    // than the table.
    ++byTag[action.Tag];
    ++names[gbk::UpperCase(action.Name)];
  }
  EXPECT_EQ(actions.size(), 312u);
  // The counts add up to the size above: 1 + 84 + 216 + 1 + 10 = 312. The whole map is compared,
  // so an action with a tag outside these five fails as well. Adding or removing an action means
  // changing the total and the count of its tag together.
  EXPECT_EQ(byTag, (std::map<int, int>{{-2, 1}, {0, 84}, {1, 216}, {2, 1}, {4, 10}}));
  EXPECT_EQ(names.size(), actions.size()) << "names differ only in case";

  struct Expect {
    const char *name;
    const char *caption;
    const char *keys;
    int tag;
    bool popup;
  };
  // The rows mix tags, empty keys and popup marks. F12 stands on two rows, so a key need not be
  // unique in the catalogue. Captions are compared exactly: the leading space in the one of
  // aUpdateBbhIdAUpids counts.
  for (const Expect &e : std::initializer_list<Expect>{
           {"aNextUser", "aNextUser", "F12", 1, false},
           {"SaveAsExcel", "另存为EXCEL", "F12", 0, false},
           {"aCopy", "复制", "Ctrl+C", 1, true},
           {"aSaveMenus", "aSaveMenus", "Shift+Ctrl+F9", 0, false},
           {"aDeleteRow", "删除当前行", "Ctrl+Del", 1, true},
           {"aClickAnalysis", "aClickanayse", "", 0, false},
           {"aUpdateBbhIdAUpids", " 根据清单更新报表户代码", "", 1, false},
           {"AZbdataRangeSet", "指标取数范围设置", "", -2, false},
           {"ainitRows", "变长表初始化数据行", "", 2, true},
           {"calcAndAudit", "计算&审核", "", 4, false},
       }) {
    const int index = ActionIndexOf(e.name);
    // Stops the test on an unknown name. Going on would cast -1 to std::size_t and index far past
    // the end of the table.
    ASSERT_GE(index, 0) << e.name;
    const TActionDef &action = actions[static_cast<std::size_t>(index)];
    EXPECT_EQ(action.Caption, e.caption) << e.name;
    EXPECT_EQ(action.ShortCut, e.keys) << e.name;
    EXPECT_EQ(action.Tag, e.tag) << e.name;
    EXPECT_EQ(action.Popup, e.popup) << e.name;
  }
  // Menu files name commands in any case.
  EXPECT_EQ(ActionIndexOf("ACOPY"), ActionIndexOf("aCopy"));
  // An unknown name gives -1, the value that the check in the loop above relies on.
  EXPECT_EQ(ActionIndexOf("aNoSuchCommand"), -1);
  EXPECT_TRUE(actions[static_cast<std::size_t>(ActionIndexOf("aViewHeadcell"))].CheckedAtStart);
}

// The states run parallel to the catalogue, so an index found by name there picks the state here.
// A misspelt name gives -1, which the cast turns into a huge index; at() then throws and the test
// fails, where a plain index would read outside the vector.
bool EnabledIn(const std::vector<TActionState> &states, const char *name) {
  return states.at(static_cast<std::size_t>(ActionIndexOf(name))).Enabled;
}
bool VisibleIn(const std::vector<TActionState> &states, const char *name) {
  return states.at(static_cast<std::size_t>(ActionIndexOf(name))).Visible;
}

// Walks the whole catalogue instead of a sample: the expected value comes from the tag, and the
// few commands with a rule of their own are then corrected by name.
TEST(ActionStates, WithoutATaskOnlyTheAlwaysCommandsRun) {
  const std::vector<TActionState> states = ComputeActionStates({});
  const std::vector<TActionDef> &actions = ActionCatalogue();
  for (std::size_t i = 0; i < actions.size(); ++i) {
    // The comparisons below are case-sensitive, unlike ActionIndexOf, so the names must be spelt
    // just as in the catalogue: "undo" but "Redo".
    const std::string &name = actions[i].Name;
    bool expected = actions[i].Tag == kTagAlways;
    // Undo and redo follow their stacks; saving needs a changed data report.
    if (name == "undo" || name == "Redo" || name == "aPost")
      expected = false;
    // Expected to be enabled whatever its tag says, so this must come after the tag has set the
    // value.
    if (name == "aimportcsvdata")
      expected = true;
    EXPECT_EQ(states[i].Enabled, expected) << name;
  }
  // Visibility is a result apart from the enabled state, so it is checked separately. In the fixed
  // table case below, aAdd is shown and yet disabled.
  EXPECT_FALSE(VisibleIn(states, "AZbdataRangeSet"));
  EXPECT_TRUE(VisibleIn(states, "aAdd"));
  EXPECT_FALSE(VisibleIn(states, "aManageUserList"));
}

// A fixed data table of the main data set with a summary unit current.
TActionStateInput OpenFixedTable() {
  // The starting point of each case below. Changing a value here shifts the expectations of the
  // cases that don't set it themselves: UndoEmpty, for one, is what makes undo enabled.
  TActionStateInput in;
  in.TaskOpen = true;
  in.ReportKind = 0;
  in.DataReport = true;
  in.UnitCurrent = true;
  in.CurrentBtype = "9";
  in.UndoEmpty = false;
  return in;
}

// One row of the table: change alters the fixed table's input, and the two lists name the commands
// to look at afterwards. Commands left out of a list are not checked, and an empty list checks
// nothing. The situation serves only to label failures.
struct StateCase {
  const char *situation;
  std::function<void(TActionStateInput &)> change;
  std::vector<std::pair<const char *, bool>> enabled;
  std::vector<std::pair<const char *, bool>> visible;
};

// The first case changes nothing and so pins down the baseline. The later ones are best read
// against it: aOlap, for example, is true there and false on a restricted sheet.
TEST(ActionStates, FollowTheTaskTheSheetAndTheCell) {
  const std::vector<StateCase> cases = {
      {"fixed table",
       [](TActionStateInput &) {},
       {{"aCalc", true},
        {"aCalcAll", true},
        {"aSum", true},
        {"aSelectiveSum", true},
        {"aSaveSeletiveSumResult", false},
        {"aPost", false},
        {"undo", true},
        {"Redo", false},
        {"aOlap", true},
        {"aAddRow", false},
        {"aCollectRecords", false},
        {"aSelectCurrentRow", false},
        {"aRefreshAnalysis", false},
        {"aEmpty", false}, // a summary unit's data report
        {"aAdd", false},
        {"aBatchBalance", true},
        {"aHideSheet", true},
        {"aDeleteSelectRow", false},
        {"aSaveAs", false},
        {"ainitRows", false}},
       {{"aAdd", true}, {"ainitRows", false}, {"acalcleiji", false}}},
      {"changed base unit's report",
       [](TActionStateInput &in) {
         in.ReportModified = true;
         // With "9" from the baseline aEmpty is off; with "0" it is expected on.
         in.CurrentBtype = "0";
       },
       {{"aPost", true}, {"aEmpty", true}},
       {}},
      {"variable-length rows with a current cell",
       [](TActionStateInput &in) {
         in.ReportKind = 1;
         // The current cell decides between the row commands and the fixed list. Without it, in
         // the next case, aAddRow goes off and aOlap comes back, while aCollectRecords and
         // aSelectCurrentRow stay on in both.
         in.GridHasCurrentCell = true;
         in.HasInitPlans = true;
       },
       {{"aAddRow", true},
        {"aDeleteRow", true},
        {"aDeleteSelectRow", true},
        {"aHideSheet", true},
        {"aOlap", false},
        {"aCopy", true},
        {"ainitRows", true},
        {"aCollectRecords", true},
        {"aSelectCurrentRow", true}},
       {{"ainitRows", true}}},
      {"variable-length rows without a current cell fall back to the fixed list",
       [](TActionStateInput &in) { in.ReportKind = 1; },
       {{"aAddRow", false},
        {"aOlap", true},
        {"aCollectRecords", true},
        {"aSelectCurrentRow", true}},
       {}},
      {"list query",
       [](TActionStateInput &in) {
         // aeditquerylistsortzb is on here without CanEditSortArea, whereas an analysis table
         // (kind 2) has it only in the case that sets that flag.
         in.ReportKind = 3;
         in.DataReport = false;
       },
       {{"aeditListQuery", true},
        {"aeditquerylistsortzb", true},
        {"aSplitData2", true},
        {"aSaveAs", false},
        {"aOlap", false}},
       {}},
      {"analysis table",
       [](TActionStateInput &in) {
         in.ReportKind = 2;
         in.DataReport = false;
       },
       {{"aRefreshAnalysis", true},
        {"aSaveAs", true},
        {"aeditquerylistsortzb", false},
        {"adelsorted", false}},
       {}},
      {"analysis table with a sort area",
       [](TActionStateInput &in) {
         in.ReportKind = 2;
         in.CanEditSortArea = true;
         in.CanDeleteSortArea = true;
       },
       {{"aeditquerylistsortzb", true}, {"adelsorted", true}},
       {}},
      {"dynamic analysis",
       [](TActionStateInput &in) {
         in.DynamicAnalysis = true;
         // DataReport stays true from the baseline, while the plain analysis table clears it. The
         // two cases therefore differ in more than DynamicAnalysis, which matters when comparing
         // their aSaveAs.
         in.ReportKind = 2;
       },
       {{"aRotate", true}, {"aSaveAs", false}},
       {}},
      {"view analysis",
       [](TActionStateInput &in) { in.ReportKind = 6; },
       {{"aeditanysysrange", false}},
       {}},
      {"restricted sheet",
       [](TActionStateInput &in) {
         in.RestrictedSheet = true;
         in.PivotOpen = true;
       },
       {{"aCopy", true}, {"aSaveAsExel", true}, {"aOlap", false}, {"aWriteBack", true}},
       {}},
      {"head cell and backups",
       [](TActionStateInput &in) {
         in.HeadCell = true;
         in.HasFloatBackup = true;
         in.AllowsPeriodOlap = true;
       },
       {{"aAlign", true}, {"aRestoreFloat", true}, {"aolap_BBQOLAP", true}},
       {}},
      {"default value and balance roots",
       [](TActionStateInput &in) {
         in.CellHasDefault = true;
         in.HighlightBalanceRoots = true;
         // This case and the next differ in CellIsDelayedRoot, and the two root commands swap: a
         // cell that is not yet a delayed root can be made one, and one that is can only be
         // released.
         in.CellCanBeDelayedRoot = true;
       },
       {{"aSetDefaultValue", true},
        {"aSetAsDelayBalanceRoot", true},
        {"aSetAsNoDelayBalanceRoot", false}},
       {}},
      {"a delayed root cell",
       [](TActionStateInput &in) {
         in.CellIsDelayedRoot = true;
         in.HighlightBalanceRoots = true;
         in.CellCanBeDelayedRoot = true;
       },
       {{"aSetAsDelayBalanceRoot", false}, {"aSetAsNoDelayBalanceRoot", true}},
       {}},
      {"rounding balance",
       [](TActionStateInput &in) { in.RoundBalance = true; },
       {{"aCalc", false},
        {"aCalcAll", false},
        {"aSum", false},
        {"aSaveBalanceData", true},
        {"aBatchBalance", false}},
       {}},
      {"rounding balance on an analysis table",
       [](TActionStateInput &in) {
         in.RoundBalance = true;
         // With the data report flag cleared and kind 2, aCalc is on again, though rounding
         // balance turns it off on the fixed table.
         in.DataReport = false;
         in.ReportKind = 2;
       },
       {{"aCalc", true}, {"aLoadBalanceData", true}},
       {}},
      {"query input",
       [](TActionStateInput &in) { in.QueryInputMode = true; },
       {{"aCalc", true},
        {"aQuery", true},
        {"aFilter", true},
        {"aCopy", false},
        {"aExit", false},
        {"undo", false}},
       {}},
      {"blocked by a tool window",
       [](TActionStateInput &in) { in.Blocked = true; },
       {{"aExit", false}, {"aCopy", false}, {"aimportcsvdata", false}, {"undo", false}},
       {}},
      {"base installation",
       [](TActionStateInput &in) { in.BaseInstallation = true; },
       {{"aSum", false}, {"aManageUser", false}, {"aSelectiveSum", false}, {"aQuery", false}},
       {{"aAdd", false}}},
      {"selective totals shown",
       [](TActionStateInput &in) { in.SelectiveTotalView = true; },
       {{"aSelectiveSum", false}, {"aSaveSeletiveSumResult", true}},
       {}},
      {"the PH data set",
       [](TActionStateInput &in) { in.DataSetName = "main_ph"; },
       {{"aCalc", false}, {"aBalance", false}, {"aBatchBalance", false}},
       {}},
      {"no current unit",
       [](TActionStateInput &in) { in.UnitCurrent = false; },
       {{"aCalc", false},
        {"aAudit", false},
        {"aReplace", false},
        {"aBatchBalance", false},
        {"aEmpty", false}},
       {}},
      {"selection across reports",
       [](TActionStateInput &in) { in.CrossReportSelection = true; },
       {{"aCopy", false}, {"aCut", false}, {"aPaste", false}},
       {}},
      {"query-by-example conditions",
       [](TActionStateInput &in) {
         in.HasQbeConditions = true;
         // Spelt in another case than the "main_ph" above. aCalcAll is expected to stay on while
         // aSum and aBatchCalc go off.
         in.DataSetName = "Main_PH";
       },
       {{"aSum", false}, {"aBatchCalc", false}, {"aCalcAll", true}},
       {}},
      {"users with passwords",
       [](TActionStateInput &in) {
         in.RegUserSet = true;
         in.PasswordNeeded = true;
       },
       {{"aLoginLog", true}, {"aModifyPassword", true}},
       {{"aManageUserList", true}}},
      {"SDMS top unit",
       [](TActionStateInput &in) {
         in.SdmsTask = true;
         in.SdmsTopUnit = true;
         in.CurrentBtype = "0";
       },
       {{"aOtherSoftOption", true}, {"aimportCWsoft", true}},
       {{"acalcleiji", true}, {"atempzbtool", true}, {"alistuniqueqyid", true}}},
      {"SDMS top unit, read-only login",
       [](TActionStateInput &in) {
         in.SdmsTask = true;
         in.SdmsTopUnit = true;
         // CurrentBtype keeps the baseline's "9" here, unlike the case before. atempzbtool is
         // hidden and aimportCWsoft disabled, but aManageTaxData is still shown.
         in.ReadonlyLogin = true;
       },
       {{"aimportCWsoft", false}},
       {{"atempzbtool", false}, {"aManageTaxData", true}}},
      {"the unit report",
       [](TActionStateInput &in) { in.UnitReport = true; },
       {{"abatchUpdateCell", true}, {"aEmpty", false}, {"aUpdateBbhIdAUpids", false}},
       {}},
  };
  for (const StateCase &c : cases) {
    // A new input for each case, so that no change carries over and the order of the cases does
    // not matter.
    TActionStateInput in = OpenFixedTable();
    c.change(in);
    const std::vector<TActionState> states = ComputeActionStates(in);
    // EXPECT rather than ASSERT lets one run report each mismatch of each case, labelled with its
    // situation and command.
    for (const auto &[name, enabled] : c.enabled)
      EXPECT_EQ(EnabledIn(states, name), enabled) << c.situation << ": " << name;
    for (const auto &[name, visible] : c.visible)
      EXPECT_EQ(VisibleIn(states, name), visible) << c.situation << ": " << name << " shown";
  }
  // Stands outside the table because the caption is asked for with a plain flag and not with a
  // TActionStateInput.
  EXPECT_EQ(LoadDataCaption(true), "读入Molv数据");
}

} // namespace
} // namespace runtime
