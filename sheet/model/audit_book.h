// The workbook's audits: the current sheet or its current row checked at
// the user's request or right after posting, every report of the current
// unit, and many units in one batch run. Failures of one unit go to the
// audit pane's model (shown by TAuditPane in the workbook's audit slot),
// a batch run's failures to the multi-unit log. Each audited unit's state
// is kept in the first character of its OPTION field ("1" passed, "0"
// failed; the second character "1" when no reasonableness check failed),
// and the units that failed a batch can become the unit list's filter.
//
// Notes are kept where the task keeps them: in the audit detail table when
// the task names one and wants notes, else in the notes report when the
// task holds one and wants notes, else nowhere (the pane shows none).
//
// Life cycle: one per workbook model, made before the workbook's sheets
// (the grids of variable-length tables take its checks). It owns the
// task's check engine and installs itself in the model's hooks
// OfferAuditAfterPost and OnPositionChanged; it takes them back when it
// goes. Every switch a run changes is put back on every way out.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sheet/model/audits/audit_batch.h"
#include "sheet/model/audits/audit_options.h"
#include "sheet/model/audits/audit_pane_model.h"

namespace taskmodel {
class TRpDataset;
}

namespace lib {
class IProgress;
}

namespace sheet::model {

class TBookModel;
struct TBookSheet;

inline constexpr const char *AuditOkText = "审核无误！";
inline constexpr const char *AuditOkCaption = "审核";
inline constexpr const char *AuditNotPassedQuestion = "审核未通过，要看审核信息吗？";
inline constexpr const char *BalanceOnlyCurrentText = "舍位平衡状态下只能审核当前报表!";
inline constexpr const char *BatchAuditCaption = "成批审核选项";
inline constexpr const char *BatchAuditQuestion =
    "是否自动列出所有未通过的审核条目?\r\n———————————————————————————————\r\n"
    "**如果您选择“是”：\r\n"
    "　　系统将自动列出所有未通过审核的详细信息，包括公式和提示。这种方式可能会花费更多时间。"
    "\r\n\r\n"
    "**如果您选择“否”：\r\n"
    "　　系统将只在审核后自动列出所有未通过审核的单位；若您想查看每一户的审核明细，"
    "则可以选中该户后按审核按钮。\r\n\r\n"
    "**如果您选择“取消”：\r\n"
    "　　系统将终止当前操作。";
inline constexpr const char *BatchResultCaption = "成批审核结果";
inline constexpr const char *FailedUnitsFilterCaption = "【未通过审核】";

// What the user chose in the result window of a batch run.
struct TBatchResultChoice {
  bool NarrowUnits = true;   // list only the failed units
  bool ShowResults = false;  // show the log at once
  bool FormulaFirst = false; // grouped by formula
};

// A check run's failed levels, joined by ",": levels 1 to 5 are errors,
// level 0 the reasonableness and value-range checks.
bool AuditLevelsHaveErrors(const std::string &levels);
bool AuditLevelsOnlyReasonable(const std::string &levels);
// Whether a run with these failed levels fails under the task's audit
// scope (0 errors, 1 reasonableness, 2 either).
bool AuditScopeFails(int scope, const std::string &levels);

class TAuditBook {
public:
  explicit TAuditBook(TBookModel &book);
  ~TAuditBook();
  TAuditBook(const TAuditBook &) = delete;
  TAuditBook &operator=(const TAuditBook &) = delete;

  TBookModel &Book() const { return book_; }
  calc::TTaskAudit &Audit() const { return *audit_; }
  TAuditPaneModel &PaneModel() const { return *pane_; }
  TMultiUnitResults &Results() { return results_; }
  // The store of the user's notes; nullptr when the task keeps none.
  IAuditNoteStore *NoteStore() const { return notes_.get(); }

  // The current audit options: set by the detailed-audit dialog or by the
  // audit after posting, read when a unit's state is recorded and when
  // the last audit runs again.
  TAuditRunOptions Options;

  // --- Hooks of the window -----------------------------------------------------------
  // A message box (text, caption, MB_* type) giving the ID* answer;
  // without one questions get their safe answer (No, Cancel) and messages
  // go nowhere.
  std::function<int(const std::string &text, const std::string &caption, unsigned type)> MessageBox;
  // Shows the pane with the caption after "审核结果：" and its list
  // refilled from the model (details opened when asked).
  std::function<void(const std::string &caption, bool details)> ShowPane;
  // Closes the pane: its note is saved, marks cleared, entries freed.
  std::function<void()> HidePane;
  std::function<bool()> PaneVisible;
  // Shows the check-all pane with the failed reports ("name\caption");
  // an empty list hides it.
  std::function<void(const std::vector<std::string> &reports)> ShowCheckAll;
  std::function<bool()> CheckAllVisible;
  // Runs a long operation under a progress that can stop it; without one
  // it runs without.
  std::function<void(const std::function<void(lib::IProgress *)> &run)> WithProgress;
  // The result window of a batch that listed every failure: false when
  // cancelled. Without one the summary is shown in a box and the failed
  // units become the filter.
  std::function<bool(const std::string &summary, TBatchResultChoice &choice)> AskBatchResult;
  // Shows the multi-unit log (the window saves and prints it).
  std::function<void(const std::string &summary, bool formulaFirst)> ShowMultiUnitResults;

  // --- Audits ----------------------------------------------------------------------------
  // Checks the sheet's report for the current unit (a variable-length
  // table all its rows, or only its current row); true when it passed
  // under the task's audit scope. The failures of a fixed table (or of the
  // row) go to `failures`.
  bool RunSheetAudit(TBookSheet &sheet, bool currentRowOnly, bool showCross,
                     std::vector<calc::TAuditResultEntry> &failures);
  // Posts first unless noPost; shows the failures in the pane, or closes it
  // and says the sheet passed when showOk.
  void AuditSheet(TBookSheet *sheet, bool currentRowOnly, bool noPost, bool showCross, bool showOk);
  void AuditCurrentSheet(bool currentRowOnly, bool showOk, bool showCross);
  // Posts, then checks the current row of a variable-length table.
  void AuditCurrentRow();
  // The unit table's records of the current period's units whose failed
  // checks are short of explanations (fewer than half, or none with the
  // task option "ignoreAuditNoteExp"), in unit order, found under the
  // progress; empty without a unit table.
  std::vector<long> FindUnitsWithoutAuditNotes();
  // After posting a changed fixed sheet: its checks within the report at
  // levels 1 to 5; a failure asks whether to see it and, on Yes, shows the
  // pane and ends the command with a silent exception.
  void OfferAuditAfterPost();
  void ShowAuditResult(taskmodel::TReport &report,
                       const std::vector<calc::TAuditResultEntry> &failures);
  // The current unit's first OPTION flag; a pass is recorded only after a
  // full run over all reports.
  void RecordAuditState(bool passed);
  // Every shown data report for the unit at hand; false when one has
  // errors. With showInPanes the failures fill the pane's model.
  bool AuditAllReports(bool showInPanes, std::vector<std::string> &levels);
  // All reports of the selected units (Options.AllUnits: every unit of the
  // period): one unit into the pane, several as a batch with the log.
  void AuditAll(bool detailMode);
  // The failed units become the unit list's filter.
  void MarkFailedUnits(const std::vector<long> &records);
  // 0: formulas in the detail, 1: in the list, else true.
  bool ShowAuditExpression(int where) const;

  // The filter MarkFailedUnits made (the main window shows only these
  // unit records, under the caption).
  std::vector<long> FailedUnitFilter;
  std::string FailedUnitFilterCaption;
  // The reports the last all-reports run found failing ("name\caption").
  std::vector<std::string> FailedReports;

private:
  int Ask(const std::string &text, const std::string &caption, unsigned type, int fallback);
  // The first and the second OPTION flag of the unit at hand (each when
  // given), posted once; nothing is written when both hold already.
  void WriteUnitFlags(std::optional<bool> first, std::optional<bool> second);
  // The unit-list report's table when it is open.
  taskmodel::TRpDataset *UnitTable();
  // A batch keeps the states of the units it walked and writes them in
  // runs, the unit table held whole for each run (one lock and one index
  // mark for many records instead of one per unit).
  struct TPendingFlags {
    long RecNo;
    std::optional<bool> First, Second;
  };
  void WritePendingFlags();
  // Runs a batch's walk with its states kept, writing them as it ends
  // (also when it stops).
  void WithStatesKept(const std::function<void()> &walk);
  // The first flag a run records for its outcome; none when the run did
  // not check enough to say the unit passed.
  std::optional<bool> AuditStateToRecord(bool passed) const;
  // RecordAuditState by the failed levels, and the second flag: no
  // reasonableness check failed.
  void RecordUnitOutcome(const std::vector<std::string> &levels);
  // Closes the audit pane and hides the check-all pane.
  void HidePaneIfShown();
  bool PanesVisible() const;
  // Runs `run` with the report's table on the record and formulas reading
  // it; false (nothing run) when the record cannot be reached.
  bool OnStoredRecord(taskmodel::TReport &report, long record, const std::function<void()> &run);

  TBookModel &book_;
  std::unique_ptr<calc::TTaskAudit> audit_;
  std::unique_ptr<TAuditPaneModel> pane_;
  std::unique_ptr<IAuditNoteStore> notes_;
  TMultiUnitResults results_;
  bool keepStates_ = false;
  std::vector<TPendingFlags> pendingFlags_;
};

} // namespace sheet::model
