/*
 * Narrows the main window to the units that meet a condition, whether it comes from a fixed
 * command, from examples typed into the sheets or from an audit. A condition goes into the task
 * context's QbeItems, ApplyUnitFilter runs it into the host's FilterRecords, and the unit list is
 * refreshed from there. Callers that already have the records empty QbeItems first, because an
 * empty query leaves FilterRecords as they set it. Query input mode lasts from ToggleQueryInput
 * until ApplyUnitFilter ends it.
 */
#include "runtime/commands/unit_filters.h"

#include <QAction>
#include <QApplication>
#include <QLabel>

#include <functional>
#include <optional>

#include "calc/task/context_formula_engine.h"
#include "calc/task/task_calc.h"
#include "calc/trees/qbe_conditions.h"
#include "controls/dialogs/message_boxes.h"
#include "platform/fs/files.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "runtime/commands/command_registry.h"
#include "runtime/commands/sheet_commands.h"
#include "runtime/session/missing_parts.h"
#include "runtime/session/ostrel_session.h"
#include "runtime/window/main_frame.h"
#include "sheet/model/audits/audit_book.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/context/task_context_model.h"
#include "taskmodel/context/task_context_qbe.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/model/model_constants.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_options.h"
#include "taskmodel/task/task_paths.h"
#include "taskmodel/task/task_reports.h"
#include "taskmodel/units/unit_directory.h"
#include "units/list/user_list.h"

namespace runtime {

namespace {

// What a filter that finds no unit does before it says so.
enum class TNoneFound {
  Keep,       // the condition stays in the query collection
  ClearQuery, // the query collection is emptied
  ShowAll,    // "显示所有记录" runs
};

// One filter command: the condition it gives the unit report, its label
// and the refusal when no unit meets it.
struct TFilterCommand {
  const char *Name;
  // Null when the condition depends on the task's own cells; RunFilterCommand then builds it with
  // ReturnedDataCondition.
  const char *Condition;
  const char *Label;
  const char *NoneText;
  TNoneFound None = TNoneFound::Keep;
};

constexpr TFilterCommand kFilterCommands[] = {
    {"aShFilter", taskmodel::QbeCheckTag, "【未通过审核】", "报表户全部通过审核!"},
    {"aListUncheckedBBH", taskmodel::QbeSecondCheckTag, "【未通过合理性审核】",
     "报表户全部通过合理性审核!"},
    {"aListOrphanNode", taskmodel::QbeOrphanUnit, "【不在树型结构中】", "报表户全部在树型结构中!",
     TNoneFound::ClearQuery},
    {"aBtypeFilter", taskmodel::QbeZeroRecordType, "【基层单位】", "找不到基层单位!"},
    {"aUserlistFilter", taskmodel::QbeNotInUnitList, "【不在报表户列表中】",
     "找不到不在报表户列表中的报表户!", TNoneFound::ShowAll},
    {"aInUserlistFilter", taskmodel::QbeInUnitList, "【存在于报表户列表中】",
     "找不到存在于报表户列表中的报表户!", TNoneFound::ShowAll},
    {"aListBackData", nullptr, "【退回数据】", "没有退回的数据!"},
    {"aListBackDataUpdate", nullptr, "【退回已修改数据】", "没有退回已修改的数据!"},
};

// The task's unit list, open while one filter runs, for the conditions
// that ask whether a unit is in it; without the list no unit is.
class TUnitListProbe : public calc::IQbeUnitList {
public:
  // Registers itself with the engine for its own lifetime, so the engine must outlive the probe.
  TUnitListProbe(taskmodel::TTask &task, calc::TContextFormulaEngine &engine)
      : engine_(engine), list_(task.Options().Option.UnitCodeWidth()) {
    const std::string path = task.Paths().UserListPath();
    if (fs::FileExists(path))
      list_.Open(path, false);
    engine_.SetUnitList(this);
  }
  // The engine drops its pointer before list_ is destroyed, since members go only after the
  // destructor body.
  ~TUnitListProbe() override { engine_.SetUnitList(nullptr); }
  TUnitListProbe(const TUnitListProbe &) = delete;
  TUnitListProbe &operator=(const TUnitListProbe &) = delete;

  bool Locate(std::string_view unitCode, std::string_view unitType) override {
    return list_.IsOpen() && list_.Locate(unitCode, unitType);
  }

private:
  calc::TContextFormulaEngine &engine_;
  units::TUserList list_;
};

} // namespace

// Qt keeps override cursors on a stack, so these objects may nest, as when RunFilterCommand calls
// ApplyUnitFilter. The destructor also restores the cursor when an exception leaves the scope.
TBusyCursor::TBusyCursor() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
}
TBusyCursor::~TBusyCursor() {
  QApplication::restoreOverrideCursor();
}

namespace {

void RunUnitQuery(ICommandHost &form) {
  taskmodel::TTaskContext &c = form.Session().Task().Context();
  // With no conditions the records stay untouched; DisplayAll relies on this to keep them empty,
  // and the audit filters to keep the lists they have just stored.
  if (c.QbeItems.Count() == 0)
    return;
  // Cleared first so that a query that raises leaves no records of the previous filter behind.
  form.FilterRecords.clear();
  form.FilterRecords = QueryUnitRecords(form.Session());
}

void DisplayAll(ICommandHost &form) {
  taskmodel::TTaskContext &c = form.Session().Task().Context();
  // Query and records must both be emptied: a remaining condition would be run again, and
  // remaining records would survive the empty query.
  c.ClearQbe();
  form.FilterRecords.clear();
  ApplyUnitFilter(form);
  form.FilterLabel.clear();
  form.UpdateCaption();
}

void RunFilterCommand(ICommandHost &form, const TFilterCommand &command) {
  TOstrelSession &session = form.Session();
  TBusyCursor busy;
  form.FilterLabel.clear();
  std::string condition;
  if (command.Condition) {
    session.Book().PostChanges(true, true);
    condition = command.Condition;
  } else {
    session.Book().PostChanges(false, false);
    // The command's name picks the variant: aListBackDataUpdate asks for returned units marked as
    // updated, aListBackData for returned units in general. This may raise, and does so before the
    // old query is cleared.
    condition = ReturnedDataCondition(session, std::string_view(command.Name).ends_with("Update"));
  }
  taskmodel::TTaskContext &c = session.Task().Context();
  c.ClearQbe();
  form.FilterRecords.clear();
  // An item without a report is tested on the unit report.
  c.QbeItems.Add().Condition = condition;
  {
    // Only the two unit-list conditions need the probe. The inner scope removes it from the engine
    // before an empty result is handled, so DisplayAll below runs without it.
    std::optional<TUnitListProbe> unitList;
    if (condition == taskmodel::QbeNotInUnitList || condition == taskmodel::QbeInUnitList)
      unitList.emplace(session.Task(), session.Calc().ContextEngine());
    ApplyUnitFilter(form);
  }
  // ApplyUnitFilter has already refreshed the window with the empty result; what follows decides
  // which query remains. The exception carries the message and also skips setting the label.
  if (form.FilterRecords.empty()) {
    if (command.None == TNoneFound::ClearQuery)
      c.ClearQbe();
    else if (command.None == TNoneFound::ShowAll)
      DisplayAll(form);
    throw rtl::Exception(command.NoneText);
  }
  form.FilterLabel = command.Label;
  form.UpdateCaption();
}

TQueryByExampleWindows &QueryWindows() {
  // The functions are empty until SetQueryByExampleWindows fills them, so callers test each one
  // before calling it.
  static TQueryByExampleWindows windows;
  return windows;
}

// The first call enters query input mode and the next one leaves it without running a query.
void ToggleQueryInput(ICommandHost &form) {
  TOstrelSession &session = form.Session();
  sheet::model::TBookModel &book = session.Book();
  taskmodel::TTaskContext &c = session.Task().Context();
  book.PostChanges(true, true);
  if (book.SheetGroup() != 0) {
    book.RebuildTabs();
  }
  if (c.IsQueryInputMode()) {
    // The conditions typed so far are dropped: only the hub's
    // query-finished report makes them a query.
    if (sheet::model::TBookSheet *sheet = book.CurrentSheet(); sheet && sheet->Model)
      if (sheet->Model->IsEditing())
        sheet->Model->EndEdit(true);
    session.Task().Reports().ClearQueryConditions();
    ApplyUnitFilter(form);
    return;
  }
  if (taskmodel::TReport *report = book.CurrentReport(); report && report->IsPlanar())
    if (book.TabCount() > 0)
      book.SelectTab(0);
  // The mode stays on until ApplyUnitFilter resets it. Old conditions and records are dropped
  // here, so leaving without a finished query shows no earlier filter.
  c.InputMode = 1;
  c.CheckQbe = {};
  c.ClearQbe();
  form.FilterRecords.clear();
  book.InvalidateCurrentSheet();
  form.ShowUnitPanel(false);
  form.StatusPanel(5)->setText(gbk::ToQString(QueryInputStateText));
  form.FilterLabel.clear();
  form.UpdateCaption();
  if (QueryWindows().ShowSettings)
    QueryWindows().ShowSettings(form);
}

// The units that failed their checks with too few explanations noted.
void ListUnitsWithoutNotes(ICommandHost &form) {
  TOstrelSession &session = form.Session();
  std::vector<long> records;
  // The message is given on scope exit, after records has its final value. It therefore also
  // appears when the search raises, because records is then still empty.
  struct TTell {
    ICommandHost &form;
    std::vector<long> &records;
    ~TTell() {
      if (records.empty())
        controls::ShowInfo(sheet::model::NoUnitsWithoutNotesText, form.Owner());
    }
  } tell{form, records};
  records = session.Audits().FindUnitsWithoutAuditNotes();
  if (records.empty())
    return;
  session.Task().Reports().ClearQueryConditions();
  // The query has to be empty before ApplyUnitFilter, or its result would replace the records
  // stored on the next line.
  session.Task().Context().ClearQbe();
  form.FilterRecords = records;
  ApplyUnitFilter(form);
  form.FilterLabel = sheet::model::FailedUnitsFilterCaption;
  form.UpdateCaption();
}

// What the hub reports as a finished query: the conditions typed into the
// sheets, or the units a batch audit found failing.
void QueryFinished(ICommandHost &form) {
  if (!form.IsTaskOpen())
    return;
  TOstrelSession &session = form.Session();
  taskmodel::TTaskContext &c = session.Task().Context();
  // The mode tells the two sources apart: in query input mode the typed examples count, otherwise
  // the failed units kept by the audit book.
  if (c.IsQueryInputMode()) {
    c.BuildQbeFromCells(c.QbeItems);
    // Without a Confirm function the query runs unasked.
    if (QueryWindows().Confirm && !QueryWindows().Confirm(form)) {
      // Not run: the examples stay in the cells for another try.
      c.ClearQbe();
      return;
    }
    ApplyUnitFilter(form);
    return;
  }
  sheet::model::TAuditBook &audits = session.Audits();
  if (audits.FailedUnitFilter.empty())
    return;
  // Emptied so that ApplyUnitFilter keeps the audit's records instead of querying again.
  c.ClearQbe();
  form.FilterRecords = audits.FailedUnitFilter;
  ApplyUnitFilter(form);
  form.FilterLabel = audits.FailedUnitFilterCaption;
  form.UpdateCaption();
}

} // namespace

void SetQueryByExampleWindows(TQueryByExampleWindows windows) {
  QueryWindows() = std::move(windows);
}

void ToggleQueryByExampleSettings() {
  if (QueryWindows().ToggleSettings)
    QueryWindows().ToggleSettings();
}

std::vector<long> QueryUnitRecords(TOstrelSession &session) {
  std::vector<long> records;
  taskmodel::CollectUnitsOfCurrentPeriod(session.Task(), records, nullptr);
  return records;
}

// Builds the formula text from the unit report's cells and returns what the compiler makes of it,
// ready for use as a query condition.
std::string ReturnedDataCondition(TOstrelSession &session, bool updated) {
  taskmodel::TTask &task = session.Task();
  taskmodel::TReport *units = taskmodel::FileReportOf(task, task.UnitReportName);
  taskmodel::TDataCell *user = units ? units->DataCellByField(BackUserField) : nullptr;
  taskmodel::TDataCell *update = units ? units->DataCellByField(BackUpdateField) : nullptr;
  // The two checks also cover a task without a unit report: both cells are then null, so units is
  // not null once they have passed.
  if (!updated && !user)
    throw rtl::Exception(NoBackUserCellText);
  if (updated && (!user || !update))
    throw rtl::Exception(NoBackUpdateCellText);
  auto cellName = [](taskmodel::TDataCell &cell) {
    // A data cell without an owning sheet cell is named by its field instead.
    return cell.Owner ? cell.Owner->CellName() : cell.FieldName();
  };
  // For a report xxb with cells named C3 and D3 this gives xxb->C3<>"", and with updated set
  // (xxb->C3<>"") & (xxb->D3= "1" ).
  std::string source = units->Name + "->" + cellName(*user) + "<>\"\"";
  if (updated)
    source = "(" + source + ") & (" + units->Name + "->" + cellName(*update) + "= \"1\" )";
  return session.Calc().CompileQuiet(*units, source);
}

// The common last step of the filters: ends query input, runs the conditions if there are some,
// and brings the unit list and panel up to date. Callers set their own label afterwards.
void ApplyUnitFilter(ICommandHost &form) {
  if (!form.IsTaskOpen())
    return;
  TOstrelSession &session = form.Session();
  sheet::model::TBookModel &book = session.Book();
  taskmodel::TTaskContext &c = session.Task().Context();
  TBusyCursor busy;
  // Ends query input mode on an exception too; the normal path resets it earlier, before the
  // settings window is closed.
  struct TEndQueryInput {
    taskmodel::TTaskContext &c;
    ~TEndQueryInput() { c.InputMode = 0; }
  } endQueryInput{c};
  if (sheet::model::TBookSheet *sheet = book.CurrentSheet())
    book.WriteRecord(*sheet);
  form.StatusPanel(5)->setText(gbk::ToQString(BrowseStateText));
  // Taken now because InputMode is reset before the result is examined. A fixed filter run outside
  // input mode has one condition but gives false here, so it reports an empty result itself.
  const bool query = c.IsQueryInputMode() && c.QbeItems.Count() > 0;
  if (query) {
    form.FilterLabel = QueryResultLabel;
    form.UpdateCaption();
  }
  book.InvalidateCurrentSheet();
  RunUnitQuery(form);
  c.InputMode = 0;
  if (QueryWindows().CloseSettings)
    QueryWindows().CloseSettings();
  if (query && form.FilterRecords.empty()) {
    controls::ShowInfo(NoQueryResultText, form.Owner());
    c.ClearQbe();
    form.FilterLabel.clear();
    form.UpdateCaption();
  }
  form.RefreshUnitList();
  if (session.Task().RegInfo.RegisterType != 1)
    form.ShowUnitPanel(true);
  // The typed examples can go now, because QueryFinished turned them into QbeItems before the
  // query ran.
  session.Task().Reports().ClearQueryConditions();
}

void InstallUnitFilters(TCommandRegistry &registry) {
  ICommandHost &form = registry.Host();
  ICommandHost *f = &form;
  // Wraps a handler so that it does nothing while no task is open; the handlers may therefore use
  // the session's task without testing for it.
  auto on = [f, &registry](const char *name, std::function<void()> handler) {
    registry.Install(name, [f, handler = std::move(handler)] {
      if (f->IsTaskOpen())
        handler();
    });
  };
  // Capturing the entry by reference is sound because the table has static storage and outlives
  // the handlers.
  for (const TFilterCommand &command : kFilterCommands)
    on(command.Name, [f, &command] { RunFilterCommand(*f, command); });
  on("aDisplayAll", [f] { DisplayAll(*f); });
  on("aQuery", [f] { ToggleQueryInput(*f); });
  on("aFilter", [f] { ApplyUnitFilter(*f); });
  on("aSearchBBHWithoutAuditNote", [f] { ListUnitsWithoutNotes(*f); });
  // The duplicate-enterprise search is the data tools'; the two exports of
  // the list are the queries'.
  on("aDoListUnique", [] { SayPartMissing("aDoListUnique", ToolsPart); });
  for (const char *name : {"aQueryexport", "aImportSelectIdName"})
    on(name, [name] { SayPartMissing(name, AnalysisPart); });
  // The hub keeps the host's pointer, so the host must live for as long as this handler is
  // installed. The call goes through the host's Guarded.
  taskmodel::Messenger().OnQueryFinished = [f](void *) { f->Guarded([f] { QueryFinished(*f); }); };
}

} // namespace runtime
