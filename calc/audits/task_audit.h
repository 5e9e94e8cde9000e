// Running a report's check formulas for the current unit and period: the
// formula engine behind the task model's check items (compiling, splitting
// at the comparison, batch expansion into prepared items), the check run
// with its failed levels and failure records, value-range checks, the
// value-range selection of the open task, the audit detail table and the
// unit-code rules of the registration form.
//
// Values from data never become formula code: a unit code enters a
// unit-code rule only as a text literal, and a code that cannot be one (a
// double quote or a control byte in it) fails the rule.
//
// Life cycle: one TTaskAudit per open task, over that task's TTaskCalc;
// it loads the task's value-range selection when made, so nothing of a
// previous task is used. A check run changes no values; its switches are
// members and are put back on every way out.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "calc/eval/formula_eval.h"
#include "calc/task/task_calc.h"
#include "taskmodel/report_files/report_audits.h"

namespace calc {

inline constexpr const char *CrossReportCheckMark = "表间◆ ";
inline constexpr const char *RangeFailureText = "表元的值超过取值范围!";
inline constexpr const char *RangeCheckTag = "CHECKRANGE";
inline constexpr const char *NotEmptyCheckTag = "NOTNULL";
inline constexpr const char *NotEmptyCheckSource = "检查非空表元!";
// The not-empty check's detail: the blank cells' full names follow.
inline constexpr const char *BlankCellsText = "为空的表元：";
inline constexpr const char *ReasonableMark = "●";
inline constexpr const char *GradedMark = "▲";
inline constexpr const char *AuditCaption = "审核公式";
inline constexpr const char *RangeSelectFile = "datarange.txt";
inline constexpr const char *RangeLevelKey = "zbdatarangecheck";

// A "[" outside double quotes followed by neither a blank nor a digit.
bool HasBatchMacro(std::string_view text);
// The check reads other reports (or the functions that do).
bool IsCrossReportCheck(std::string_view source);
// The rule with every "@Id" and "@UpId" (any case) replaced by the texts
// given.
std::string ReplaceUnitCodeMarks(std::string_view rule, std::string_view id, std::string_view upId);
// SHTAG of a variable-length row from its failed levels: "1" none, "2"
// only reasonableness checks, "0" others.
std::string RowCheckState(std::string_view levels);

// Turns a text with a batch macro into its expansions (the report's cell
// groups); false, or an rtl::Exception carrying the reason, when it cannot
// be expanded. TTaskAudit starts with ExpandCheckCellGroups
// (audit_cell_groups.h).
using TBatchExpander =
    std::function<bool(taskmodel::TReport &, std::string_view, std::vector<std::string> &)>;

// Expands a group of named texts together: expressions with a batch macro
// give one value per expansion; texts keep their wording and have the
// batch macros inside their placeholders expanded alongside.
class TExpandBatchObject {
public:
  TExpandBatchObject(taskmodel::TReport &report, TBatchExpander expander)
      : report_(report), expander_(std::move(expander)) {}
  void AddExpression(const std::string &name, const std::string &text);
  void AddText(const std::string &name, const std::string &text);
  void Expand();
  // 1 for a text or a value without expansions; else the number of them.
  int Count(const std::string &name) const;
  std::string Value(const std::string &name, int index) const;

private:
  struct TNamed {
    std::string Name;
    std::string Text;
    bool IsText = false;
  };
  std::vector<std::string> ExpansionsOf(const std::string &text);

  taskmodel::TReport &report_;
  TBatchExpander expander_;
  std::vector<TNamed> values_;
  std::map<std::string, std::vector<std::string>> lists_;
  // Placeholder names "<@n@>" of texts with their inner expressions.
  std::vector<std::pair<std::string, std::string>> placeholders_;
};

// The two sides of a check, compiled, with the cells each side reads.
struct TCheckSides {
  std::string LeftText, RightText;
  std::string LeftCode, RightCode;
  std::vector<std::string> LeftCells, RightCells;
};

// Fills the placeholders of messages ("%expr%", or "<#=expr#>" when the
// text holds "<#=") with their values.
class TCalcExpStrInfo {
public:
  explicit TCalcExpStrInfo(std::function<std::string(const std::string &)> evaluate)
      : evaluate_(std::move(evaluate)) {}
  std::string FillPlaceholders(std::string_view text) const;
  // "name=value" + separator for each "name=expression" of the ";" map.
  std::string FormatDetails(std::string_view details, std::string_view separator) const;
  std::string Evaluate(const std::string &expression) const {
    return evaluate_ ? evaluate_(expression) : std::string();
  }
  std::string Prefix, Suffix;

private:
  std::function<std::string(const std::string &)> evaluate_;
};

// One failed check.
struct TAuditItemResult {
  const taskmodel::TAuditItem *Item = nullptr;
  bool CanEditAuditNote = false;
  std::string Tag;
  std::string ReportName;
  std::string Formula;
  int DefIndex = 0;
  bool Expanded = false;
  std::string Mark;
  std::string Message;
  long RecordNo = -1;
  std::string Detail;
};

// A failure with its key text: the index of the defined item, "-1" for
// value ranges.
struct TAuditResultEntry {
  std::string Key;
  TAuditItemResult Result;
};

// Which cells take part in the value-range search and how strictly ranges
// are checked; one per open task, from "_resource\datarange.txt".
class TDataRangeSelect {
public:
  // Open and level 0 without a file.
  void Load(const std::string &taskFolder);
  void Save(const std::string &taskFolder) const;
  bool Contains(std::string_view cellName) const;
  void SetLines(const std::vector<std::string> &lines, const std::string &taskFolder);
  void SetLevel(std::string_view text);
  std::string LevelText() const { return std::to_string(Level); }

  std::vector<std::string> Lines;
  int Level = 0; // 0 none, 1 graded level 1, 2 reasonableness
  bool Open = true;
};

// The audit detail report's table: explained failures per period, unit,
// report, row and tag.
class TAuditDetail {
public:
  TAuditDetail(taskmodel::TReport &report, taskmodel::TRpDataset &table, int unitCodeWidth)
      : report_(report), table_(table), unitCodeWidth_(unitCodeWidth) {}

  bool Find(const std::string &period, const std::string &unit, const std::string &unitType,
            const std::string &reportName, const std::string &tag, const std::string &rowKey);
  void DeleteCurrent() { table_.DeleteRecord(); }
  void Write(const std::string &period, const std::string &unit, const std::string &unitType,
             const std::string &reportName, const std::string &tag, const std::string &source,
             const std::string &rowKey, const std::string &note);
  void SetInfo(const std::string &text);
  std::string GetNote();
  taskmodel::TRpDataset &Table() { return table_; }
  int FieldWidth(std::string_view title) const;
  std::string FieldNameOf(std::string_view title) const;

private:
  std::string Key(const std::string &period, const std::string &unit, const std::string &unitType,
                  const std::string &reportName, const std::string &tag,
                  const std::string &rowKey) const;
  void SetTitled(std::string_view title, const std::string &text);

  taskmodel::TReport &report_;
  taskmodel::TRpDataset &table_;
  int unitCodeWidth_;
};

class TTaskAudit : public taskmodel::IAuditFormulaEngine {
public:
  explicit TTaskAudit(TTaskCalc &calc);

  // --- The engine of the task model's check items ----------------------------------
  bool IsBatchFormula(std::string_view source) override { return HasBatchMacro(source); }
  std::string CompileQuiet(taskmodel::TReport &report, std::string_view source) override;
  void SplitComparison(taskmodel::TReport &report, taskmodel::TAuditItem &item) override;
  // One defined item into its prepared items: the not-empty check, the
  // expansions of a batch item, or the compiled item itself.
  void ExpandItem(taskmodel::TReport &report, const taskmodel::TAuditItem &item, int index,
                  taskmodel::TAuditItemList &target) override;
  std::string CompileAuditFormula(taskmodel::TReport &report, std::string_view source) override;
  std::vector<std::string> ExpandAuditFormula(taskmodel::TReport &report, std::string_view text);
  // Rebuilds the report's prepared items when they are not prepared.
  void PrepareReport(taskmodel::TReport &report);

  // --- Running -----------------------------------------------------------------------
  // Mode 0 all checks, 1 only checks within the report, 2 only cross-report
  // ones. Gives the failed levels joined by ",".
  std::string AuditReport(taskmodel::TReport &report, bool showCross,
                          std::vector<TAuditResultEntry> *results = nullptr, int mode = 0,
                          std::vector<std::string> *levels = nullptr);
  // The task's condition for passing every check of the current unit (the
  // "closeaudit" option, compiled on the unit-list report) yields TRUE.
  bool SkipChecks();
  // The report has a check that can fail, or one whose passing clears
  // notes, or a checked value range: without one every row passes.
  bool HasChecks(taskmodel::TReport &report);
  bool HasChecksNow(taskmodel::TReport &report);
  // A cell of the report may not stay empty.
  bool NotEmptyCanFail(taskmodel::TReport &report);
  bool EvalCheck(taskmodel::TReport &report, std::string_view compiled);
  // Fills `missing` with the full names of empty not-empty cells; without
  // it, only whether one is empty.
  bool NotEmptyFails(taskmodel::TReport &report, std::vector<std::string> *missing);
  std::string EvalMessageExpression(taskmodel::TReport &report, const std::string &expression);
  // Unit-code rule of the registration form: "@Id" and "@UpId" (any case)
  // stand for the codes as text literals.
  bool CheckUnitCodeRule(std::string_view rule, std::string_view unitCode,
                         std::string_view parentCode);

  // --- Showing a check on the sheet ---------------------------------------------------
  // Clears the marks, then runs the check (the defined item at `index`, or
  // a value range for an index outside them) and, when it fails, marks the
  // cells it read: 2 for graded checks (and ranges at level 1), else 1.
  bool CheckAndMarkItem(taskmodel::TReport &report, int index, std::string_view text);
  // On: every data cell of the referenced list gets the mark; off: the
  // marks go and the list is emptied.
  void MarkReferencedCells(bool on, bool graded);
  // The cell names among the compiled formula's tokens, once each.
  std::vector<std::string> CellNamesOfFormula(taskmodel::TReport &report,
                                              std::string_view compiled);
  // The data cell's title; the name itself without a data cell.
  std::string CellTitle(taskmodel::TReport &report, std::string_view name);
  // The check with its cells named by their titles and its value after
  // "=".
  std::string FormulaWithValues(taskmodel::TReport &report, std::string_view source,
                                std::string_view compiled);
  // FormulaWithValues in two halves: what every unit shows alike (made
  // once for a batch run) and the value shown after it.
  struct TShownSide {
    std::string Text;
    bool WithValue = false; // else Text is shown as it is
    bool Rounded = false;   // the source rounds: the value is shown as given
    char Kind = 0;          // the compiled formula's result type
  };
  TShownSide ShownSide(taskmodel::TReport &report, std::string_view source,
                       std::string_view compiled);
  static std::string ShownSideText(const TShownSide &side, std::string value);
  // The same appended to out (a batch's log makes a line per failure).
  static void AppendShownSideText(std::string &out, const TShownSide &side, std::string_view value);

  // The check split at its comparison; without two compiled sides the
  // cells of the whole check go to the left and LeftCode is empty.
  TCheckSides CheckSides(taskmodel::TReport &report, std::string_view source);

  TDataRangeSelect &RangeSelect() { return rangeSelect_; }
  // The task's audit detail table; nullptr when it has none.
  TAuditDetail *AuditDetail();

  TBatchExpander ExpandCellGroups;
  bool FullCheckRun = true;
  bool ListAllFailures = true;
  // While set (a batch that only logs its failures), a check's failure
  // carries its key, item, formula and message, not the rest.
  bool BriefFailures = false;

private:
  void RunItems(taskmodel::TReport &report, bool showCross, std::vector<TAuditResultEntry> *results,
                int mode, std::vector<std::string> &levels, const TCalcExpStrInfo &messages);
  void RunRanges(taskmodel::TReport &report, std::vector<TAuditResultEntry> *results,
                 std::vector<std::string> &levels);
  bool EvalItem(taskmodel::TReport &report, const taskmodel::TAuditItem &item);
  // A check that passes again drops the current unit's notes of it when
  // the task keeps its notes in the notes report.
  void DeletePassedNotes(taskmodel::TReport &report, const taskmodel::TAuditItem &item);
  std::unique_ptr<taskmodel::TAuditItem> PreparedCopy(taskmodel::TReport &report,
                                                      const taskmodel::TAuditItem &item);

  // The row key of the check run's current record: "NULL" for fixed
  // reports.
  std::string CheckRowKey(taskmodel::TReport &report);

  TTaskCalc &calc_;
  TDataRangeSelect rangeSelect_;
  // The skip condition's text and its compiled form.
  std::pair<std::string, std::string> skipCompiled_;
  std::unique_ptr<TAuditDetail> detail_;
  // What each item of a report gives every unit alike: its token list and
  // whether it reads across reports, with the texts they were made from.
  struct TItemFacts {
    std::string Hz, Zz;
    TExpList Tokens;
    bool Cross = false;
    bool Made = false;
    // The batch run in which the texts were last found the same.
    std::uint64_t Run = 0;
  };
  TItemFacts &FactsOf(taskmodel::TReport &report, const taskmodel::TAuditItem &item);
  bool EvalItem(taskmodel::TReport &report, const taskmodel::TAuditItem &item,
                const TItemFacts &facts);
  struct TItemKeyHash {
    std::size_t operator()(
        const std::pair<const taskmodel::TReport *, const taskmodel::TAuditItem *> &key) const {
      return std::hash<const void *>()(key.first) * 31 + std::hash<const void *>()(key.second);
    }
  };
  std::unordered_map<std::pair<const taskmodel::TReport *, const taskmodel::TAuditItem *>,
                     TItemFacts, TItemKeyHash>
      facts_;
  // What a run asks of an item for every unit alike: whether it is left
  // out, its level and kind of check, and its facts once found.
  struct TRunItem {
    const taskmodel::TAuditItem *Item = nullptr;
    TItemFacts *Facts = nullptr;
    bool Skip = false;
    bool NotEmpty = false;
    bool FailedCompile = false;
    // The message has no placeholders to fill: it is the note itself.
    bool PlainNote = false;
    // From Facts, kept beside the rest for the loop over the items.
    bool Cross = false, HasTokens = false;
    int Level = 0;
    // The level and the failure's key as texts.
    std::string LevelText, KeyText;
  };
  TRunItem MakeRunItem(taskmodel::TReport &report, const taskmodel::TAuditItem &item);
  // Per report, its items by place in the list, as found in the batch run
  // of that stamp (a run changes no check, selection or chosen kind; the
  // facts stay where they are until PrepareReport clears them, which clears
  // these too).
  struct TRunFacts {
    std::uint64_t Run = 0;
    std::vector<TRunItem> Items;
    // The places of the items a call with these switches judges: not left
    // out, and of the kinds (within the report or across) it asks for.
    std::vector<int> Judged;
    bool JudgedMade = false;
    bool JudgedCross = false;
    int JudgedMode = 0;
  };
  std::unordered_map<const taskmodel::TReport *, TRunFacts> runFacts_;
  TRunItem &RunItemOf(taskmodel::TReport &report, std::vector<TRunItem> &run, int index,
                      const taskmodel::TAuditItem &item);
  // The judged places were found for these switches and this list.
  static bool JudgedStillFit(const TRunFacts &run, const taskmodel::TAuditItemList &items,
                             bool showCross, int mode);
  void FindJudged(taskmodel::TReport &report, TRunFacts &run, bool showCross, int mode);
  // Per report, the main cells that may not stay empty, in grid order, as
  // found in the batch run of that stamp (a run changes no cell).
  struct TNotEmptyCells {
    std::uint64_t Run = 0;
    std::vector<taskmodel::TMainCell *> Cells;
    // Their full names, as a failure lists them.
    std::vector<std::string> Names;
    // Their kept slots while the context keeps cells (found once per
    // keeping), so that a unit's cells are not looked up by name.
    std::uint64_t SlotsEpoch = 0;
    std::vector<TKeptSlot *> Slots;
  };
  std::unordered_map<const taskmodel::TReport *, TNotEmptyCells> notEmpty_;
  // Per report, whether it has a check that can fail, as found in the batch
  // run of that stamp.
  std::unordered_map<const taskmodel::TReport *, std::pair<std::uint64_t, bool>> hasChecks_;
  // Calls `each` with every such cell of the report in grid order.
  template <class F> static void ForNotEmptyCells(taskmodel::TReport &report, F each);
};

} // namespace calc
