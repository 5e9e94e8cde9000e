/*
 * Audits one sheet, one unit or a batch of units, hands failures to the pane model and the UI
 * callbacks, and writes the outcome to the unit table. An audit yields a comma-separated text of
 * the levels that failed, and that text decides both the verdict shown and the state recorded.
 * Sheet audits meet in RunSheetAudit; AuditAll checks all reports of one unit or walks many.
 * During a walk the unit states are held in memory and written in record order, since the walk
 * stands on the same table. The constructor hooks this object into the book and the destructor
 * unhooks it, so the book must outlive it.
 */
#include "sheet/model/audits/audit_book.h"

#include <algorithm>
#include <optional>

#include "calc/audits/audit_note.h"
#include "calc/task/task_eval_context.h"
#include "common/text/text_routines.h"
#include "lib/class/message_box_kinds.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/code4.h"
#include "sheet/model/audits/audit_note_table_store.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/context/task_context_table.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/units/unit_records.h"

namespace sheet::model {

namespace {

// The options of a run at levels 1 to 5, or 0 to 5.
bool AuditBookRunsAllGrades(const TAuditRunOptions &options) {
  // The comparison is exact: a run at levels 1 to 4, or with a level 6 added, does not count as a
  // full run, and AuditStateToRecord then records nothing for it.
  std::bitset<256> grades;
  for (int level = 1; level <= 5; ++level)
    grades.set(static_cast<std::size_t>(level));
  std::bitset<256> withReasonable = grades;
  withReasonable.set(0);
  return options.Levels == grades || options.Levels == withReasonable;
}

} // namespace

bool AuditLevelsHaveErrors(const std::string &levels) {
  // The added commas make each level match as a whole entry: "12" becomes ",12,", which does not
  // contain ",1,". An empty text becomes ",," and matches nothing.
  const std::string wrapped = "," + levels + ",";
  for (const char *level : {",1,", ",2,", ",3,", ",4,", ",5,"})
    if (wrapped.find(level) != std::string::npos)
      return true;
  return false;
}

bool AuditLevelsOnlyReasonable(const std::string &levels) {
  // The whole text must be "0", so "0,3" is not a reasonable-only result; it counts as errors
  // through AuditLevelsHaveErrors.
  return levels == "0";
}

bool AuditScopeFails(int scope, const std::string &levels) {
  const bool errors = AuditLevelsHaveErrors(levels);
  const bool reasonable = AuditLevelsOnlyReasonable(levels);
  // With levels "0,3", scopes 0 and 2 fail because of the 3, while scope 1 passes since the 0 does
  // not stand alone. With "0", scope 0 passes and scopes 1 and 2 fail. A scope outside 0 to 2
  // fails nothing.
  return (scope == 0 && errors) || (scope == 1 && reasonable) ||
         (scope == 2 && (errors || reasonable));
}

// --- TAuditBook ------------------------------------------------------------------------

TAuditBook::TAuditBook(TBookModel &book)
    : book_(book), audit_(std::make_unique<calc::TTaskAudit>(book.Calc())),
      pane_(std::make_unique<TAuditPaneModel>(book.Calc(), *audit_)) {
  taskmodel::TTask &task = book.Task();
  pane_->ShowFormulas = [this] { return ShowAuditExpression(0); };
  if (task.Options().Option.NeedAuditNote) {
    // The audit detail report takes precedence as the place for notes. If it exists but gives no
    // detail object, notes_ stays null and the note table is not tried instead.
    if (task.AuditDetailReport()) {
      if (calc::TAuditDetail *detail = audit_->AuditDetail())
        notes_ = std::make_unique<TAuditDetailNoteStore>(*detail, [&task] {
          // The key is read from the context at each call, not once at construction, so notes
          // follow the unit that is current when they are looked up or saved.
          const taskmodel::TTaskContext &c = task.Context();
          return TAuditDetailNoteStore::TUnitKey{c.CurrentBbq, c.CurrentUnitId, c.CurrentBtype};
        });
    } else if (calc::TAuditNote *notes = calc::AuditNoteOf(task)) {
      notes_ = std::make_unique<TAuditNoteTableStore>(task, *notes,
                                                      [this] { return Options.CurrentRowOnly; });
    }
  }
  // The pane gets a plain pointer while notes_ keeps ownership. It may be null, in which case the
  // pane shows placeholders and refuses note edits.
  pane_->SetNoteStore(notes_.get());
  // The grid is looked up by report name on each use and not kept, so the pane holds no pointer to
  // a sheet that may have gone. Null means there is no such report, sheet or grid.
  pane_->GridOf = [this](const std::string &name) -> IPlanarGrid * {
    taskmodel::TReport *report = taskmodel::FileReportOf(book_.Task(), name);
    TBookSheet *sheet = report ? book_.FindSheet(report, false) : nullptr;
    return sheet ? sheet->Grid.get() : nullptr;
  };
  // MarkCells in the pane uses this to evaluate a bound row on its stored record, the same way
  // RunSheetAudit checked it.
  pane_->ReadRecord = [this](taskmodel::TReport &report, long record,
                             const std::function<void()> &read) {
    OnStoredRecord(report, record, read);
  };
  book_.Audit = audit_.get();
  book_.OfferAuditAfterPost = [this] { OfferAuditAfterPost(); };
  book_.OnPositionChanged = [this] { HidePaneIfShown(); };
}

TAuditBook::~TAuditBook() {
  // Both callbacks capture this object and would dangle in the book after its death. The audit
  // pointer is cleared just when it is still the one set here, so another object's audit is left
  // in place.
  book_.OfferAuditAfterPost = nullptr;
  book_.OnPositionChanged = nullptr;
  if (book_.Audit == audit_.get())
    book_.Audit = nullptr;
}

int TAuditBook::Ask(const std::string &text, const std::string &caption, unsigned type,
                    int fallback) {
  // Without a message box callback the fallback is the answer. The questions in this class pass
  // IDNO or IDCANCEL, so a run without a user interface declines them.
  return MessageBox ? MessageBox(text, caption, type) : fallback;
}

void TAuditBook::HidePaneIfShown() {
  // Each callback may be unset and is tested before its call. The check-all pane has no hide
  // callback of its own, so it is sent an empty report list.
  if (PaneVisible && PaneVisible() && HidePane)
    HidePane();
  if (CheckAllVisible && CheckAllVisible() && ShowCheckAll)
    ShowCheckAll({});
}

bool TAuditBook::PanesVisible() const {
  return (PaneVisible && PaneVisible()) || (CheckAllVisible && CheckAllVisible());
}

bool TAuditBook::ShowAuditExpression(int where) const {
  // Place 0 is the detail text and 1 the list, each with its own option; for other places the
  // formula is shown.
  const taskmodel::TTaskOption &option = book_.Task().Options().Option;
  if (where == 0)
    return option.IsShowAuditExpInDetail;
  if (where == 1)
    return option.IsShowAuditExpInList;
  return true;
}

// --- One sheet ---------------------------------------------------------------------------

bool TAuditBook::RunSheetAudit(TBookSheet &sheet, bool currentRowOnly, bool showCross,
                               std::vector<calc::TAuditResultEntry> &failures) {
  taskmodel::TReport &report = *sheet.Report;
  // Equal flags, both set or both clear, give mode 0. Inner audits alone give 1 and inter audits
  // alone give 2.
  const int mode = Options.InnerAudits == Options.InterAudits ? 0 : (Options.InnerAudits ? 1 : 2);
  std::string levels;
  // The grid checks its own rows here and adds nothing to failures, so callers must judge a planar
  // sheet by the returned verdict. A sheet without a grid yields no levels and passes.
  if (report.IsPlanar() && !currentRowOnly) {
    levels = sheet.Grid ? sheet.Grid->AuditRows() : std::string();
  } else if (report.IsPlanar()) {
    // Without a grid the record is 0, OnStoredRecord refuses it and the row counts as passed. The
    // grid can therefore be used without a test once the audit has run.
    const long record = sheet.Grid ? sheet.Grid->CurrentRecord() : 0;
    if (!OnStoredRecord(report, record,
                        [&] { levels = audit_->AuditReport(report, showCross, &failures, mode); }))
      return true;
    sheet.Grid->SetCurrentRowAuditState(calc::RowCheckState(levels));
  } else {
    levels = audit_->AuditReport(report, showCross, &failures, mode);
  }
  // The verdict and the recorded state are separate. Under scope 1, levels "3" return a pass, yet
  // the error is still recorded as a failed state. A pass is not recorded from here.
  const bool failed = AuditScopeFails(book_.Task().AuditScope, levels);
  if (AuditLevelsHaveErrors(levels))
    RecordAuditState(false);
  return !failed;
}

bool TAuditBook::OnStoredRecord(taskmodel::TReport &report, long record,
                                const std::function<void()> &run) {
  // The table must stand on the record before run() is called. False means that run() was not
  // called, so a caller must not read results from it.
  taskmodel::TReportTable *table = book_.TableOf(report);
  if (record <= 0 || !table || !table->IsOpen() || !table->Table().GotoRecNo(record))
    return false;
  // A row is checked on its stored record, not on the sheet's cells.
  auto tableMode = book_.Task().Context().WithValuesInCells(false);
  run();
  return true;
}

void TAuditBook::AuditSheet(TBookSheet *sheet, bool currentRowOnly, bool noPost, bool showCross,
                            bool showOk) {
  // Pending edits are posted before the sheet is looked at, because a row is checked on its stored
  // record. Callers that have already posted pass noPost.
  if (!noPost)
    book_.PostChanges(false, true);
  if (!sheet || !sheet->Report || book_.NoCurrentUnit())
    return;
  // A whole-sheet run belongs to no single row, so the old binding goes first. Otherwise MarkCells
  // would go on evaluating this report's formulas on that row's record.
  if (!currentRowOnly)
    pane_->UnbindGridRow();
  taskmodel::TReport &report = *sheet->Report;
  std::vector<calc::TAuditResultEntry> failures;
  const bool passed = RunSheetAudit(*sheet, currentRowOnly, showCross, failures);
  // Any failure entry opens the result view, even when the audit scope counts the run as passed.
  if (!failures.empty()) {
    ShowAuditResult(report, failures);
    return;
  }
  HidePaneIfShown();
  constexpr unsigned box = lib::MB_OK | lib::MB_ICONINFORMATION | lib::MB_TOPMOST;
  // A whole planar sheet can fail with an empty failure list, so its verdict is told in a message
  // box. This message appears whatever showOk says; the success message depends on it.
  if (report.IsPlanar() && !passed)
    Ask(report.DetailName + ":" + PlanarNotPassedText, PromptCaption, box, lib::IDOK);
  else if (showOk)
    Ask(AuditOkText, PromptCaption, box, lib::IDOK);
}

void TAuditBook::AuditCurrentSheet(bool currentRowOnly, bool showOk, bool showCross) {
  // Posting happens here, before the current sheet is fetched, and AuditSheet is told not to post
  // again.
  book_.PostChanges(false, true);
  AuditSheet(book_.CurrentSheet(), currentRowOnly, true, showCross, showOk);
}

void TAuditBook::AuditCurrentRow() {
  // The row has to be posted before its record number is read, as the audit works on that record.
  // A grid standing on no record, with a number of 0 or less, ends the command quietly.
  book_.PostChanges(true, true);
  TBookSheet *sheet = book_.CurrentSheet();
  if (!sheet || !sheet->Report->IsPlanar() || !sheet->Grid || sheet->Grid->CurrentRecord() <= 0)
    return;
  // Binding comes before the audit, so that when a result is chosen later the pane evaluates the
  // formula on this row. AuditSheet leaves the binding alone in a current-row run.
  pane_->BindGridRow(sheet->Report->Name, sheet->Grid->CurrentRecord());
  // This option is also read by the note table store and by AuditStateToRecord, which will not
  // record a pass for a single row. It stays set after the run.
  Options.CurrentRowOnly = true;
  AuditCurrentSheet(true, true, true);
}

void TAuditBook::OfferAuditAfterPost() {
  // Open panes already show audit results, so the user is not asked again after each post.
  if (PanesVisible())
    return;
  // These settings replace the user's options and stay in force. Levels 1 to 5 count as a full
  // run, so a failure can be recorded, while the current-report limit keeps a pass from being
  // recorded.
  Options.OnlyCurrentReport = true;
  Options.InnerAudits = true;
  Options.InterAudits = false;
  Options.CurrentRowOnly = false;
  Options.Levels.reset();
  for (int level = 1; level <= 5; ++level)
    Options.Levels.set(static_cast<std::size_t>(level));
  TBookSheet *sheet = book_.CurrentSheet();
  if (!sheet || sheet->Report->IsPlanar())
    return;
  std::vector<calc::TAuditResultEntry> failures;
  if (RunSheetAudit(*sheet, false, false, failures))
    return;
  // Without a user interface the answer is No, so the post goes on and the exception below is not
  // thrown.
  if (Ask(AuditNotPassedQuestion, PromptCaption,
          lib::MB_YESNO | lib::MB_ICONQUESTION | lib::MB_TOPMOST, lib::IDNO) != lib::IDYES)
    return;
  ShowAuditResult(*sheet->Report, failures);
  // Ends the command (a tab change stays put) so the user sees the checks.
  throw rtl::Exception(std::string());
}

void TAuditBook::ShowAuditResult(taskmodel::TReport &report,
                                 const std::vector<calc::TAuditResultEntry> &failures) {
  // Results of one sheet replace those of an earlier all-reports run, so its list of failed
  // reports and the check-all pane are emptied before the new entries are added.
  FailedReports.clear();
  if (ShowCheckAll)
    ShowCheckAll({});
  pane_->Clear();
  pane_->AddReportResults(report, failures);
  if (ShowPane)
    ShowPane(report.Name, false);
}

// --- Unit state --------------------------------------------------------------------------

namespace {

// States kept by a batch before they are written in one run.
constexpr size_t kFlagRun = 4096;

// A state that holds already is not written again: a batch over many
// units writes only the units whose state changed.
void WriteFlagsHere(taskmodel::TCBUnitTable &view, std::optional<bool> first,
                    std::optional<bool> second) {
  if (taskmodel::WriteUnitFlags(view, first, second))
    view.Post();
}

} // namespace

// Null when the task has no unit report or its table is not open; callers then write no state.
taskmodel::TRpDataset *TAuditBook::UnitTable() {
  taskmodel::TTask &task = book_.Task();
  taskmodel::TReport *units = taskmodel::FileReportOf(task, task.UnitReportName);
  taskmodel::TReportTable *table = units ? book_.TableOf(*units) : nullptr;
  return table && table->IsOpen() ? &table->Table() : nullptr;
}

void TAuditBook::WriteUnitFlags(std::optional<bool> first, std::optional<bool> second) {
  // An empty optional means that there is no state to record for that flag. With both empty the
  // table is not touched.
  if (!first && !second)
    return;
  taskmodel::TRpDataset *units = UnitTable();
  if (!units)
    return;
  taskmodel::TRpDataset &t = *units;
  const taskmodel::TTaskContext &c = book_.Task().Context();
  // On the sheets the unit is the task's current one; in a batch the unit
  // table stands on the unit being audited.
  std::optional<taskmodel::TRpPositionScope> keep;
  if (c.ValuesInCells) {
    // The scope sits in the outer optional so that it lasts past this block to the end of the
    // method. The write below must happen before the position is given back.
    keep.emplace(t, taskmodel::MainIndexTag);
    if (!taskmodel::SeekUnitKeyInTable(t, c.CurrentBbq, c.CurrentUnitId, c.CurrentBtype,
                                       book_.Calc().Tables().Options().UnitCodeWidth))
      return;
  } else if (!t.IsValidRecord()) {
    return;
  }
  // In a batch the state is compared at once but queued by record number. A state that already
  // holds takes no place in the queue, and each 4096th entry causes a flush in the middle of the
  // walk.
  if (keepStates_ && !c.ValuesInCells) {
    if (!taskmodel::UnitFlagsHold(taskmodel::TCBUnitTable(t), first, second)) {
      pendingFlags_.push_back({t.RecNo(), first, second});
      if (pendingFlags_.size() >= kFlagRun)
        WritePendingFlags();
    }
    return;
  }
  taskmodel::TCBUnitTable view(t);
  WriteFlagsHere(view, first, second);
}

void TAuditBook::WritePendingFlags() {
  std::vector<TPendingFlags> pending;
  // The queue is emptied before anything is written, so a write that throws does not leave the
  // same states to be written again by a later flush.
  pending.swap(pendingFlags_);
  taskmodel::TRpDataset *units = pending.empty() ? nullptr : UnitTable();
  if (!units)
    return;
  taskmodel::TRpDataset &t = *units;
  // A flush can come in the middle of a walk that stands on this same table, so the walk's
  // position has to survive the moves made here.
  taskmodel::TRpPositionScope keep(t);
  // Held whole for the run when no other clerk holds a lock in it;
  // otherwise each record is written as a single state is. The engine's
  // own unlock on the next lock must not end the hold half-way.
  xbase::Code4 &engine = t.Engine();
  const xbase::TAutoUnlock unlockWas = engine.AutoUnlock;
  engine.AutoUnlock = xbase::TAutoUnlock::auNone;
  // Tells the handler whether there is a hold to end. The sort below is stable, so two states
  // queued for one record are written in the order they were recorded and the later one wins.
  bool held = false;
  // In record order, so that a table held whole is read a stretch at a time.
  std::stable_sort(
      pending.begin(), pending.end(),
      [](const TPendingFlags &a, const TPendingFlags &b) { return a.RecNo < b.RecNo; });
  try {
    held = t.BeginBatch();
    // Step reading is used just when the table is held whole. The scope is declared inside the try
    // block, so it ends before EndBatch is called on either path.
    std::optional<xbase::TStepReadScope> steps;
    if (held)
      steps.emplace(t);
    for (const TPendingFlags &unit : pending)
      if (t.GotoBookmark(unit.RecNo) && t.IsValidRecord()) {
        taskmodel::TCBUnitTable view(t);
        WriteFlagsHere(view, unit.First, unit.Second);
      }
  } catch (...) {
    if (held)
      try {
        t.EndBatch();
      } catch (const rtl::Exception &) {
        // The write that failed is the error reported.
      }
    engine.AutoUnlock = unlockWas;
    throw;
  }
  // The setting is restored before EndBatch, so the engine gets it back even if EndBatch throws.
  engine.AutoUnlock = unlockWas;
  if (held)
    t.EndBatch();
}

void TAuditBook::WithStatesKept(const std::function<void()> &walk) {
  // While this is set, WriteUnitFlags queues the states of units on the unit table instead of
  // writing them.
  keepStates_ = true;
  try {
    walk();
  } catch (...) {
    // A walk that is stopped keeps the states found so far. If it ends after 5000 units whose
    // states all changed, 4096 were written by the flush during the walk and the other 904 are
    // written here, before the original exception goes on.
    keepStates_ = false;
    try {
      WritePendingFlags();
    } catch (const rtl::Exception &) {
      // The stop (or the failure) that ended the walk is what is reported.
    }
    throw;
  }
  keepStates_ = false;
  WritePendingFlags();
}

std::optional<bool> TAuditBook::AuditStateToRecord(bool passed) const {
  // Errors found at all grades prove a failure however few reports were checked. A pass needs
  // more: inner and inter audits together, over all reports and all rows. The run offered after a
  // post, with inner audits alone, can thus record false but not true.
  if (!AuditBookRunsAllGrades(Options))
    return std::nullopt;
  if (passed && (!Options.InnerAudits || !Options.InterAudits || Options.OnlyCurrentReport ||
                 Options.CurrentRowOnly))
    return std::nullopt;
  return passed;
}

void TAuditBook::RecordUnitOutcome(const std::vector<std::string> &levels) {
  // The first flag tells whether levels 1 to 5 are absent, the second whether level 0 is. In a
  // full run, {"0"} gives true and false, {"3"} gives false and true, and an empty list gives true
  // for both. The second flag is written whatever the options say.
  WriteUnitFlags(AuditStateToRecord(!AuditLevelsHaveErrors(common::JoinStringArray(levels, ","))),
                 std::find(levels.begin(), levels.end(), "0") == levels.end());
}

void TAuditBook::RecordAuditState(bool passed) {
  // The result of one sheet says nothing about level 0 for the whole unit, so the second flag is
  // left out.
  WriteUnitFlags(AuditStateToRecord(passed), std::nullopt);
}

// --- All reports -------------------------------------------------------------------------

bool TAuditBook::AuditAllReports(bool showInPanes, std::vector<std::string> &levels) {
  levels.clear();
  if (showInPanes) {
    pane_->Clear();
    pane_->UnbindGridRow();
    FailedReports.clear();
  }
  taskmodel::TTask &task = book_.Task();
  const taskmodel::TTaskReport *detail = task.AuditDetailReport();
  const bool planarToo = task.Options().Option.AutoDoD2Table;
  bool noErrors = true;
  for (int i = 0; i < task.DataReports.Count(); ++i) {
    taskmodel::TReport *report = taskmodel::FileReportOf(task, task.DataReports.Name(i));
    // Missing, hidden and non-data reports are skipped, and so is the audit detail report, which
    // holds the notes on audits.
    if (!report || !report->IsVisible || !report->IsDataReport() ||
        static_cast<const void *>(report) == static_cast<const void *>(detail))
      continue;
    std::vector<calc::TAuditResultEntry> failures;
    std::string failed;
    if (!report->IsPlanar()) {
      std::vector<std::string> reportLevels;
      // Mode 0 is fixed here, so the inner and inter choices in Options do not narrow this call.
      failed = audit_->AuditReport(*report, true, &failures, 0, &reportLevels);
    } else if (planarToo) {
      TBookSheet *sheet = book_.FindSheet(report, true);
      if (sheet && sheet->Grid) {
        // Rows are loaded again before the check, so it does not rest on what the grid held from
        // an earlier display.
        sheet->Grid->ReloadRows();
        failed = sheet->Grid->AuditRows();
      }
    } else {
      continue;
    }
    // Collects each level once over all reports: "1,3" followed by "0,3" leaves 1, 3, 0.
    for (const std::string &level : common::SplitToArray(failed, ","))
      if (std::find(levels.begin(), levels.end(), level) == levels.end())
        levels.push_back(level);
    if (failed.empty())
      continue;
    if (showInPanes) {
      // An entry is the report name, followed by a backslash and the detail name when there is
      // one.
      FailedReports.push_back(report->Name +
                              (report->DetailName.empty() ? "" : "\\" + report->DetailName));
      pane_->AddReportResults(*report, failures);
    }
    // A report that failed at level 0 alone is listed among the failed reports but does not turn
    // the return value to false.
    if (AuditLevelsHaveErrors(failed))
      noErrors = false;
  }
  return noErrors;
}

std::vector<long> TAuditBook::FindUnitsWithoutAuditNotes() {
  std::vector<long> records;
  TAuditBatch batch(book_.Calc(), *audit_);
  const bool ignoreHalfRule = book_.Task().Options().Option.IgnoreAuditNoteExp;
  // The same function runs with or without a progress display; the batch fills records through the
  // pointer.
  auto run = [&](lib::IProgress *progress) {
    batch.UnitsWithoutNotes(book_.Task().Context().CurrentBbq, ignoreHalfRule, progress, &records);
  };
  if (WithProgress)
    WithProgress(run);
  else
    run(nullptr);
  return records;
}

void TAuditBook::AuditAll(bool detailMode) {
  audit_->ListAllFailures = true;
  if (book_.NoCurrentUnit())
    return;
  book_.PostChanges(false, true);
  TAuditBatch batch(book_.Calc(), *audit_);
  // Every unit of the period is walked on the unit table itself.
  auto chosenUnits = [&] {
    return Options.AllUnits ? batch.UnitRecordsOf(book_.Task().Context().CurrentBbq)
                            : book_.SelectedUnitRecords(false, true);
  };
  std::vector<long> records = chosenUnits();
  // With no record or one record the current unit is audited from its context; the list itself is
  // not used.
  bool single = records.size() < 2;
  // With a non-zero balance state a batch is refused, and the user may go on with the current unit
  // alone or cancel.
  if (!single && book_.Task().Context().BalanceState != 0) {
    if (Ask(BalanceOnlyCurrentText, PromptCaption, lib::MB_OKCANCEL | lib::MB_ICONINFORMATION,
            lib::IDCANCEL) != lib::IDOK)
      return;
    single = true;
  }
  if (single) {
    std::vector<std::string> levels;
    {
      // Every report is checked on the unit's stored record (posted just
      // now), as the batch check reads it: a sheet not shown since the unit
      // became current holds no values of it.
      const taskmodel::TTaskContext &c = book_.Task().Context();
      // Takes effect just when the calculation context is a TTaskEvalContext. The inner block ends
      // the scope before RecordUnitOutcome reads the context to find the unit's record.
      std::optional<calc::TTaskEvalContext::TBatchReturnScope> stored;
      if (auto *returns = dynamic_cast<calc::TTaskEvalContext *>(&book_.Calc().Context()))
        stored.emplace(*returns, calc::TReturnKey{c.CurrentBbq, c.CurrentUnitId, c.CurrentBtype});
      AuditAllReports(true, levels);
    }
    RecordUnitOutcome(levels);
    // An empty list means that no report failed at any level, so even a lone level 0 brings up the
    // panes instead of the success message.
    if (levels.empty()) {
      pane_->Clear();
      HidePaneIfShown();
      Ask(AuditOkText, AuditOkCaption, lib::MB_OK | lib::MB_ICONINFORMATION | lib::MB_TOPMOST,
          lib::IDOK);
    } else {
      // An empty report name stands for results of all reports, where ShowAuditResult passes the
      // name of one.
      if (ShowPane)
        ShowPane(std::string(), detailMode);
      if (ShowCheckAll)
        ShowCheckAll(FailedReports);
    }
    return;
  }

  const int answer =
      Ask(BatchAuditQuestion, BatchAuditCaption,
          lib::MB_YESNOCANCEL | lib::MB_ICONQUESTION | lib::MB_TOPMOST, lib::IDCANCEL);
  // Yes lists the failures of each unit, No merely finds the units that failed, and Cancel ends
  // the command before anything is calculated.
  if (answer != lib::IDYES && answer != lib::IDNO)
    return;
  const bool listAll = answer == lib::IDYES;
  // Called for each unit while the unit table stands on it; inside WithStatesKept the outcome goes
  // to the queue.
  batch.OnUnitAudited = [this](const std::vector<std::string> &levels) {
    RecordUnitOutcome(levels);
  };
  TBatchAuditResult result;
  // The destructor calls TakeUnitFirst on every way out of the method, exceptions included. The
  // guard lives to the end, so the lines are still there for ShowMultiUnitResults.
  struct LinesGo {
    TMultiUnitResults &log;
    ~LinesGo() { log.TakeUnitFirst(); }
  } linesGo{results_};
  std::function<void(lib::IProgress *)> run;
  // The units calculated are the units checked: each is checked right
  // after it is calculated and written, in one walk over the records.
  if (book_.SelectedUnitRecords(false, false) == records) {
    run = [&](lib::IProgress *progress) {
      // A progress display already set on the book is kept; otherwise this run's own is lent to it
      // for the length of the walk.
      taskmodel::TScopedValue<lib::IProgress *> shown(book_.Progress,
                                                      book_.Progress ? book_.Progress : progress);
      TAuditBatch::TWalkedRun walked(batch, listAll, results_);
      book_.CalcAll([&walked] { walked.AuditCurrentUnit(); });
      result = walked.Result();
    };
  } else {
    // Here the calculation runs as a walk of its own, and the list is taken again afterwards so
    // that the audit uses the selection as it stands then.
    book_.CalcAll();
    records = chosenUnits();
    run = [&](lib::IProgress *progress) {
      result = batch.AuditUnitRecords(records, listAll, results_, progress);
    };
  }
  WithStatesKept([&] {
    if (WithProgress)
      WithProgress(run);
    else
      run(nullptr);
  });

  if (result.FailedUnits.empty()) {
    Ask(AuditOkText, AuditOkCaption, lib::MB_OK | lib::MB_ICONINFORMATION | lib::MB_TOPMOST,
        lib::IDOK);
    return;
  }
  const std::string summary =
      "共有" + std::to_string(result.FailedUnits.size()) + "套报表没有通过审核!";
  if (listAll && AskBatchResult) {
    TBatchResultChoice choice;
    // Closing this dialog without a choice leaves the unit filter as it was.
    if (!AskBatchResult(summary, choice))
      return;
    if (choice.NarrowUnits)
      MarkFailedUnits(result.FailedRecords);
    if (choice.ShowResults && ShowMultiUnitResults)
      ShowMultiUnitResults(summary, choice.FormulaFirst);
    return;
  }
  Ask(summary, BatchResultCaption, lib::MB_OK | lib::MB_ICONINFORMATION | lib::MB_TOPMOST,
      lib::IDOK);
  // Without the choice dialog, the failed units become the filter straight away.
  MarkFailedUnits(result.FailedRecords);
}

void TAuditBook::MarkFailedUnits(const std::vector<long> &records) {
  taskmodel::TTask &task = book_.Task();
  // Old query conditions are cleared first, so they do not combine with the new filter. The
  // notification comes last, so listeners find the filter and its caption already set.
  task.Reports().ClearQueryConditions();
  task.Context().ClearQbe();
  FailedUnitFilter = records;
  FailedUnitFilterCaption = FailedUnitsFilterCaption;
  taskmodel::Messenger().NotifyQueryFinished(nullptr);
}

} // namespace sheet::model
