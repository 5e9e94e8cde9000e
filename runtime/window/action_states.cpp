/*
 * Turns one record of facts about the window, the task and the current sheet into a visible and
 * enabled pair for each catalogue action. ComputeActionStates starts from an action's tag, lets
 * PassesSheetRule decide the popup actions while a task is open, and then runs a series of
 * corrections by name. The later corrections read and overwrite what the earlier ones set, so
 * their order is part of the rule. Facts about sort areas and kept floating tables come from two
 * registered functions held in local statics, which count as false until something is registered.
 */
#include "runtime/window/action_states.h"

#include "platform/gbk/gbk.h"
#include "runtime/window/action_catalogue.h"

#include <set>
#include <string_view>

namespace runtime {

namespace {

using TNameSet = std::set<std::string>;

// Names are folded to upper case as they go in, so a lookup must fold its name the same way. That
// makes "aRpchat" and "aRpChat" in the lists below one and the same entry.
TNameSet UpperNames(std::initializer_list<const char *> names) {
  TNameSet set;
  for (const char *name : names)
    set.insert(gbk::UpperCase(name));
  return set;
}

const TNameSet &CommonPopupNames() {
  static const TNameSet names =
      UpperNames({"aSetAsDelayBalanceRoot", "aSetAsNoDelayBalanceRoot", "aCopy", "aCut", "aPaste",
                  "aSelectall", "aCellProp", "aRpfProp", "ainitRows", "aSaveAsHTML", "aSaveAsExel",
                  "abatchUpdateCell",
                  // Hiding works on every sheet (the unit report refuses it).
                  "aHideSheet"});
  return names;
}

// The per-kind lists: 0 fixed tables, 1 variable-length rows, 2 analysis
// tables, 3 list queries, 4 dynamic analyses.
const TNameSet &KindPopupNames(int list) {
  // The index is used unchecked: it must be 0 to 4, which is what PopupListOf returns. A new list
  // needs both a place here and a case there.
  static const TNameSet lists[] = {
      UpperNames({"aOlap_DW", "aZbtoText", "aOlap_BBQ", "aolap_history", "aOlap", "aNewQueryList",
                  "aRpChat", "aSetDefaultValue", "aolap_BBQOLAP", "ascaleCells", "aZbModifyTool"}),
      UpperNames({"aRpchat", "aSetDefaultValue", "aDeleteRow", "aDeleteSelectRow", "aAddRow",
                  "aAuditRow", "ascaleCells", "aAuditRowAllExp", "aAuditRowWarning",
                  "aHighLightShTag", "aNewQueryList"}),
      UpperNames({"aAnalysis1", "aOlap_DW", "aOlap_BBQ", "aolap_history", "aRpChat",
                  "aRefreshAnalysis", "aDeleteRpf", "aeditanysysrange", "aSortFormatCal",
                  "aeditquerylistsortzb", "adelsorted"}),
      UpperNames({"aAnalysis1", "aRpChat", "aRefreshAnalysis", "aDeleteRpf", "aeditanysysrange",
                  "aeditListQuery", "aeditquerylistsortzb", "aSplitData2"}),
      UpperNames({"aAnalysis1", "aOlap_DW", "aOlap_BBQ", "aolap_history", "aRpChat",
                  "aRefreshAnalysis", "aRotate", "aDeleteRpf", "aeditanysysrange"}),
  };
  return lists[list];
}

const TNameSet &RestrictedPopupNames() {
  static const TNameSet names = UpperNames({"aCopy", "aCut", "aPaste", "aSelectall", "aCellProp",
                                            "aRpfProp", "aSaveAsHTML", "aSaveAsExel"});
  return names;
}

// A dynamic analysis is tested first and wins over the report's kind: kind 2 gives list 4 with
// that flag and list 2 without it. Kind 1 without a current cell falls back to list 0, which
// leaves out row commands such as aAddRow. Kinds -1, 0 and 6 end in list 0 as well.
int PopupListOf(const TActionStateInput &in) {
  if (in.DynamicAnalysis)
    return 4;
  switch (in.ReportKind) {
  case 1:
    return in.GridHasCurrentCell ? 1 : 0;
  case 3:
    return 3;
  case 2:
  case 4:
  case 5:
    return 2;
  default:
    return 0;
  }
}

bool TagEnables(int tag, const TActionStateInput &in) {
  switch (tag) {
  case kTagAlways:
    return true;
  case kTagTaskOpen:
    return in.TaskOpen;
  case kTagPlanarSheet:
    return in.TaskOpen && (in.ReportKind == 1 || in.ReportKind == 3);
  case kTagUnitCurrent:
    return in.TaskOpen && in.UnitCurrent;
  default: // selection (no action uses it) and never
    return false;
  }
}

// Access to the states by name while the rule runs.
class TStateTable {
public:
  // Keeps a reference to the caller's vector, so the vector must outlive the table and hold one
  // state per catalogue action.
  explicit TStateTable(std::vector<TActionState> &states) : states_(states) {}
  TActionState &operator[](std::string_view name) {
    // An unknown name gives -1, which becomes a huge index in the cast; at() then throws
    // std::out_of_range instead of touching another action's state.
    const int index = ActionIndexOf(name);
    return states_.at(static_cast<std::size_t>(index));
  }
  bool Enabled(std::string_view name) { return (*this)[name].Enabled; }
  void Enable(std::string_view name, bool enabled) { (*this)[name].Enabled = enabled; }
  // Changes the enabled flag alone; what was hidden stays hidden and what was visible stays
  // visible.
  void EnableAll(bool enabled) {
    for (TActionState &state : states_)
      state.Enabled = enabled;
  }

private:
  std::vector<TActionState> &states_;
};

bool IsDataSet(const TActionStateInput &in, std::string_view name) {
  return gbk::SameText(in.DataSetName, name);
}

} // namespace

// A restricted sheet is answered from its own short list at once, without looking at `enabled`.
// Otherwise the common list or the list of the sheet's kind must hold the name, and the special
// cases below then adjust that result. Their literals are compared with the folded name, so they
// must be written in upper case.
bool PassesSheetRule(const std::string &name, bool enabled, const TActionStateInput &in) {
  const std::string upper = gbk::UpperCase(name);
  if (in.RestrictedSheet)
    return RestrictedPopupNames().count(upper) != 0;
  bool result =
      enabled && in.TaskOpen &&
      (CommonPopupNames().count(upper) != 0 || KindPopupNames(PopupListOf(in)).count(upper));
  // The first two cases replace the list's answer outright, while those written as "result && ..."
  // can just narrow it.
  if (upper == "AALIGN")
    result = in.HeadCell;
  else if (upper == "ARESTOREFLOAT")
    result = in.HasFloatBackup;
  else if (upper == "AOLAP_BBQOLAP")
    result = result && in.AllowsPeriodOlap;
  else if (upper == "AEDITANYSYSRANGE" && in.ReportKind == 6)
    result = false;
  else if (upper == "ADELSORTED")
    result = result && in.CanDeleteSortArea;
  // Collecting the lower units' rows and selecting the current row belong
  // to no sheet's list, which would leave them off for good; they serve
  // every variable-length sheet.
  else if (upper == "ACOLLECTRECORDS" || upper == "ASELECTCURRENTROW")
    result = enabled && in.TaskOpen && in.ReportKind == 1;
  // Saving as a new fixed analysis table is listed nowhere either; it
  // copies a fixed analysis table (not one a dynamic analysis builds).
  else if (upper == "ASAVEAS")
    result = enabled && in.TaskOpen && in.ReportKind == 2 && !in.DynamicAnalysis;
  return result;
}

namespace {

// A local static is built at the first call, so registering works even while other files' globals
// are still being initialised.
TSortAreaStateSource &SortAreaStateSource() {
  static TSortAreaStateSource source;
  return source;
}

} // namespace

void RegisterSortAreaStateSource(TSortAreaStateSource source) {
  SortAreaStateSource() = std::move(source);
}

std::pair<bool, bool> SortAreaStatesOf(const taskmodel::TReport &report) {
  // An empty std::function tests as false; the value-initialised pair then answers false for both
  // editing and deleting.
  return SortAreaStateSource() ? SortAreaStateSource()(report) : std::pair<bool, bool>{};
}

namespace {

TFloatBackupSource &FloatBackupSource() {
  static TFloatBackupSource source;
  return source;
}

} // namespace

void RegisterFloatBackupSource(TFloatBackupSource source) {
  FloatBackupSource() = std::move(source);
}

bool FloatBackupOf(const taskmodel::TReport &report) {
  // The first test keeps an empty function from being called, which would throw
  // std::bad_function_call.
  return FloatBackupSource() && FloatBackupSource()(report);
}

std::vector<TActionState> ComputeActionStates(const TActionStateInput &in) {
  const std::vector<TActionDef> &actions = ActionCatalogue();
  std::vector<TActionState> states(actions.size());
  TStateTable s(states);
  for (std::size_t i = 0; i < actions.size(); ++i) {
    const TActionDef &action = actions[i];
    TActionState &state = states[i];
    state.Visible = action.Tag != kTagNever;
    state.Enabled = TagEnables(action.Tag, in);
    if (action.Popup && in.TaskOpen)
      state.Enabled = PassesSheetRule(action.Name, state.Enabled, in);
  }
  // The sheet rule must have let the command through first. A list query (kind 3) then keeps it
  // without a sort area, while other sheets need an editable one.
  if (s.Enabled("aeditquerylistsortzb"))
    s.Enable("aeditquerylistsortzb", in.TaskOpen && (in.CanEditSortArea || in.ReportKind == 3));
  s.Enable("undo", !in.UndoEmpty);
  s.Enable("Redo", !in.RedoEmpty);
  s.Enable("abatchUpdateCell", in.TaskOpen && in.UnitReport && !in.SelectiveTotalView);
  s.Enable("aWriteBack", in.TaskOpen && in.PivotOpen);
  s.Enable("aOtherSoftOption", in.TaskOpen && in.SdmsTask);
  s.Enable("aimportCWsoft", in.TaskOpen && in.SdmsTask && in.CurrentBtype == "0");
  s.Enable("aimportcsvdata", true);
  // Overrides the sheet rule: copying is on with any open task until a selection across reports
  // takes it away further down.
  s.Enable("aCopy", in.TaskOpen);
  // The menus themselves stay open to the clerk (they only refresh their
  // items): a menu bar greyed whole would also hide the way out of a mode.
  const auto keepMenusOpen = [&s] {
    for (const char *name : {"aClickFile", "aClickEdit", "aClickReport", "aClickSend",
                             "aClickAnalysis", "aClickConfig", "aclickTool", "aClickHelp"})
      s.Enable(name, true);
  };
  // A modal tool window holds every command, those just re-enabled too.
  if (in.Blocked) {
    // Returning here skips the corrections below, so visibility stays as the tags set it.
    s.EnableAll(false);
    keepMenusOpen();
    return states;
  }
  if (in.QueryInputMode) {
    s.EnableAll(false);
    for (const char *name : {"aCalc", "aQuery", "aFilter"})
      s.Enable(name, true);
    keepMenusOpen();
    return states;
  }
  s["ainitRows"].Enabled = s["ainitRows"].Visible = in.TaskOpen && in.HasInitPlans;
  for (const char *name : {"aSum", "aManageUser", "aSendTask", "aPublishAnalyse", "aSplitData"})
    if (s.Enabled(name))
      s.Enable(name, in.TaskOpen && !in.BaseInstallation);
  // aSum is read here after the installation test but before aCalc narrows it below; moving this
  // line would change when aAdd shows.
  s["aAdd"].Visible = !in.TaskOpen || s.Enabled("aSum");
  if (in.CrossReportSelection)
    s.Enable("aCopy", false);
  s.Enable("aPost", s.Enabled("aPost") && in.TaskOpen && in.ReportModified && in.DataReport);
  if (s.Enabled("aCalc") && in.RoundBalance)
    s.Enable("aCalc", !in.DataReport);
  // From here the states form a chain, so aCalc must be settled first. In a round balance on a
  // data report aCalc goes off, and aCalcAll, aSum, aSelectiveSum and the two commands after it
  // follow.
  s.Enable("aCalcAll", s.Enabled("aCalc"));
  s.Enable("aSum", s.Enabled("aSum") && s.Enabled("aCalc"));
  s.Enable("aSelectiveSum", s.Enabled("aSum") && s.Enabled("aCalc"));
  s.Enable("aSaveSeletiveSumResult", s.Enabled("aSelectiveSum"));
  s.Enable("aViewSelectiveSum", s.Enabled("aSelectiveSum"));
  if (s.Enabled("aSetDefaultValue"))
    s.Enable("aSetDefaultValue", in.CellHasDefault);
  s.Enable("aSetAsNoDelayBalanceRoot", in.TaskOpen && in.CellIsDelayedRoot);
  // Reads the state set on the line before, so the two root commands are never both on.
  s.Enable("aSetAsDelayBalanceRoot", in.TaskOpen && !s.Enabled("aSetAsNoDelayBalanceRoot") &&
                                         in.HighlightBalanceRoots && in.CellCanBeDelayedRoot);
  s.Enable("aSaveBalanceData", in.TaskOpen && in.RoundBalance);
  s.Enable("aLoadBalanceData", in.TaskOpen && in.RoundBalance);
  for (const char *name : {"aManageUserList", "aModifyPassword", "aLoginLog"}) {
    const bool users = in.TaskOpen && in.RegUserSet && in.PasswordNeeded;
    s[name].Enabled = s[name].Visible = users;
  }
  s.Enable("aSamebbhTool", in.TaskOpen && in.SamebbhToolApplies);
  if (!in.TaskOpen || !in.UnitCurrent || in.QueryInputMode || in.RoundBalance ||
      (in.CurrentBtype == "9" && in.DataReport) || in.UnitReport || in.Protected ||
      in.ReadonlyLogin)
    s.Enable("aEmpty", false);
  if (in.TaskOpen) {
    if (IsDataSet(in, "Main_PH"))
      for (const char *name : {"aAdd", "aCalc", "aCalcAll", "aBalance"})
        s.Enable(name, false);
    if (!IsDataSet(in, "Main") || in.RoundBalance)
      s.Enable("aBatchBalance", false);
    if (!in.UnitCurrent) {
      if (!IsDataSet(in, "Main_PH"))
        s.Enable("aBatchBalance", false);
      s.Enable("aReplace", false);
    }
    if (in.CrossReportSelection)
      for (const char *name : {"aCopy", "aCut", "aPaste"})
        s.Enable(name, false);
    // With a task open this decides aSelectiveSum anew, whatever the chain above gave, and saving
    // its result depends on the view alone.
    s.Enable("aSelectiveSum",
             !in.BaseInstallation && !in.SelectiveTotalView && IsDataSet(in, "Main"));
    s.Enable("aSaveSeletiveSumResult", in.SelectiveTotalView);
  }
  s.Enable("aAdd", false);
  if (in.BaseInstallation)
    s.Enable("aQuery", false);
  if (in.HasQbeConditions) {
    for (const char *name : {"aAdd", "aSum", "aBatchCalc"})
      s.Enable(name, false);
    // Query conditions turn aCalcAll on even where aCalc is off, so this must follow the line that
    // copies aCalc.
    s.Enable("aCalcAll", true);
  }
  const bool sdms = in.TaskOpen && in.SdmsTask;
  for (const char *name : {"acalcleiji", "aManageTaxData", "alistuniqueqyid", "atempzbtool"})
    s[name].Visible = sdms;
  // Replaces the visibility the loop above has just given atempzbtool: it needs the top unit and a
  // login that may write.
  s["atempzbtool"].Visible = in.TaskOpen && in.SdmsTopUnit && !in.ReadonlyLogin;
  for (const char *name : {"aDoListUnique", "aDispatchUsers", "aImportUsersFromExcel"})
    s[name].Visible = true;
  s.Enable("aUpdateBbhIdAUpids", false);
  s.Enable("aUpdateBbhidTISHXYM", false);
  return states;
}

std::string LoadDataCaption(bool sdmsTaskOpen) {
  return sdmsTaskOpen ? "读入Molv数据" : "读入Ostrel数据";
}

} // namespace runtime
