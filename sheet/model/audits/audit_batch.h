// Audits over many reporting units: every data report of each unit of a
// period is checked against the report tables (values read from the
// visited records, never from the sheet), with a progress that can stop
// the run. Failures are written to the multi-unit log, one text per unit
// and one list of units per failed formula, that the result window shows,
// saves and prints. Also the search for units whose failures lack
// explanation notes.
//
// Every switch a run changes (values in cells, full check run, listing
// all failures, the unit table's tag and position, the audit scope) is put
// back on every way out, a stop included.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "calc/audits/task_audit.h"

namespace lib {
class IProgress;
}

namespace sheet::model {

inline constexpr const char *BatchAuditOkText = "审核无误！";
inline constexpr const char *NoUnitsWithoutNotesText =
    "不存在未通过审核且50%没有填写情况说明的企业";
inline constexpr const char *UnitsByFormulaHeading =
    "未通过该审核公式的报表户有：[格式：报表户代号（报表户名称）]";

// The two collections of a batch run's log. A batch keeps each failure in
// a compact form (the report and message, the two sides' values, slots of
// texts shared by the run) and the lines are made when they are taken or
// read: a run whose log nobody opens makes none, and the window shows the
// same lines either way.
class TMultiUnitResults {
public:
  void Clear();
  // An empty text adds an empty line.
  void AddLine(std::string text);
  // Adds "code（name）" under the formula key (ASCII case ignored).
  void AddUnitFailure(const std::string &key, const std::string &code, const std::string &name);
  // The lines in the order written; empties them.
  std::vector<std::string> TakeUnitFirst();
  // Keys in text order, each with its units after a TAB and an empty line;
  // empties the per-formula collection only.
  std::vector<std::string> TakeFormulaFirst();
  const std::vector<std::string> &Lines() const;

  // The compact form a batch writes. Slots stay valid until Clear.
  // The formula key's slot (ASCII case ignored), and a unit's "code（name）".
  std::size_t KeySlot(const std::string &key);
  std::size_t UnitSlot(const std::string &code, const std::string &name);
  void AddUnitFailure(std::size_t keySlot, std::size_t unitSlot);
  // A report's name, and the shown halves of a check's two sides.
  std::size_t NameSlot(const std::string &name);
  std::size_t SidesSlot(const calc::TTaskAudit::TShownSide &left,
                        const calc::TTaskAudit::TShownSide &right);
  // The line "<report>：<message>".
  void AddMessageLine(std::size_t nameSlot, std::string_view message);
  // The heading "###code（name）###" of a unit's failures.
  void AddUnitHeading(std::size_t unitSlot);
  // A failed check's lines: its message line, then the line of its two
  // sides with these values (TwoSidesText).
  void AddFailureLines(std::size_t nameSlot, std::string_view message, std::size_t sidesSlot,
                       std::string_view left, std::string_view right);

private:
  // Lines made so far, then entries not yet made into lines.
  mutable std::vector<std::string> lines_;
  // Texts of the entries lie one after another in blocks of texts_, each
  // filled up to the size it was made with, so that a long run's texts are
  // never copied to grow; blocks are kept for the next run, and so is the
  // entries' room.
  struct TEntry {
    enum : char { Text, Heading, Message, Failure } Kind = Text;
    // The unit (a heading) or the report's name; a failure's sides.
    std::uint32_t Slot = 0, SidesSlot = 0;
    std::uint32_t Block = 0, At = 0;
    // The text or message; a failure's two sides' values.
    std::uint32_t Len = 0, Len2 = 0, Len3 = 0;
    std::uint32_t Blanks = 0; // empty lines that follow
  };
  // The entries lie in blocks of a fixed size, kept for the next run: a
  // long run's entries are never copied to grow.
  class TEntries {
  public:
    bool Empty() const { return size_ == 0; }
    std::size_t Size() const { return size_; }
    TEntry &Back() { return At(size_ - 1); }
    const TEntry &At(std::size_t i) const { return blocks_[i / kBlock][i % kBlock]; }
    TEntry &At(std::size_t i) { return blocks_[i / kBlock][i % kBlock]; }
    void Add(const TEntry &entry);
    void Clear() { size_ = 0; }

  private:
    static constexpr std::size_t kBlock = 4096;
    std::vector<std::unique_ptr<TEntry[]>> blocks_;
    std::size_t size_ = 0;
  };
  mutable TEntries entries_;
  mutable std::vector<std::string> texts_;
  mutable std::size_t textBlock_ = 0; // the block being filled
  void ClearTexts() const;
  void AddEntry(char kind, std::size_t slot, std::string_view a, std::size_t sidesSlot = 0,
                std::string_view b = {}, std::string_view c = {});
  void MakeLines() const;
  std::vector<std::string> names_;
  std::vector<std::pair<calc::TTaskAudit::TShownSide, calc::TTaskAudit::TShownSide>> sides_;
  std::vector<std::string> units_;
  struct TKey {
    std::string Key;
    std::vector<std::uint32_t> Units;
  };
  std::vector<TKey> keys_;
  // Index into keys_ by the upper-cased key.
  std::unordered_map<std::string, std::size_t> keyIndex_;
};

// Writes the lines (GBK, CR LF), after the file's lines when appending.
void SaveResultLines(const std::string &path, const std::vector<std::string> &lines, bool append);

struct TBatchAuditResult {
  std::vector<std::string> FailedUnits; // codes, in unit order
  std::vector<long> FailedRecords;      // their unit table records
  int UnitCount = 0;
};

struct TAuditWalk;

class TAuditBatch {
public:
  TAuditBatch(calc::TTaskCalc &calc, calc::TTaskAudit &audit) : calc_(calc), audit_(audit) {}

  // Audits every data report but the audit detail report for each unit of
  // the period in the unit list. With listAll every failure goes to the
  // log; without it a unit stops at its first failing report. A stop asked
  // through the progress raises rtl::ECancelException after everything is
  // put back.
  TBatchAuditResult AuditUnits(std::string_view period, bool listAll, TMultiUnitResults &log,
                               lib::IProgress *progress);
  // The same over the unit table's records given (the units chosen).
  TBatchAuditResult AuditUnitRecords(const std::vector<long> &records, bool listAll,
                                     TMultiUnitResults &log, lib::IProgress *progress);
  // The unit table's records of the period, in unit order.
  std::vector<long> UnitRecordsOf(std::string_view period);

  // A run over units that another walk over the unit table visits (the
  // calculation's): each unit is checked right after it is calculated, so
  // the records are visited once. The run's switches hold for its life.
  class TWalkedRun {
  public:
    TWalkedRun(TAuditBatch &batch, bool listAll, TMultiUnitResults &log);
    ~TWalkedRun();
    TWalkedRun(const TWalkedRun &) = delete;
    TWalkedRun &operator=(const TWalkedRun &) = delete;
    // Checks the unit on whose record the unit table stands.
    void AuditCurrentUnit();
    const TBatchAuditResult &Result() const { return result_; }

  private:
    TAuditBatch &batch_;
    bool listAll_, fullWas_, listingWas_;
    TMultiUnitResults &log_;
    std::unique_ptr<TAuditWalk> walk_;
    TBatchAuditResult result_;
  };

  // Told after each unit of a run, while the unit table stands on the
  // unit's record: the levels the unit failed (the workbook records the
  // unit's audit state).
  std::function<void(const std::vector<std::string> &levels)> OnUnitAudited;

  // The units of the period whose failures are short of explanations in
  // the audit detail table, in unit order (audit scope 2 for the search);
  // with records, also their record numbers in the unit table, which the
  // unit list filters on.
  std::vector<std::string> UnitsWithoutNotes(std::string_view period, bool ignoreHalfRule,
                                             lib::IProgress *progress,
                                             std::vector<long> *records = nullptr);

private:
  friend struct TAuditWalk;
  struct TUnitRun {
    std::string Period, Code, Type;
    long RecNo = -1;
    // The unit code width of the task's tables and the reports checked,
    // known for the run.
    int CodeWidth = 0;
    const std::vector<taskmodel::TReport *> *Reports = nullptr;
    // The unit's name, read from its cell when a log first needs it
    // (while the unit is the one at hand).
    const std::string &Name();
    std::function<std::string()> ReadName;
    std::vector<std::string> Levels;
    int Failures = 0;
    // The unit's "code（name）" in the log, once it failed.
    std::size_t LogSlot = std::size_t(-1);

  private:
    std::optional<std::string> name_;
  };
  // Visits the units' records with every unit's return known to the
  // formulas; the tables of the variable-length reports (withRows) stand
  // on their main index for the run and are put back once, at its end.
  template <class Each>
  int ForEachUnit(const std::vector<long> &records, bool withRows, lib::IProgress *progress,
                  std::string (*message)(int), Each each);
  // One unit of a batch run: its checks, its failure in the result and the
  // log's empty line, and OnUnitAudited.
  void AuditBatchUnit(TUnitRun &unit, bool listAll, TMultiUnitResults &log, bool withRows,
                      TBatchAuditResult &result);
  // Variable-length reports take part when asked (the task option that
  // audits them with the rest, or the notes search, which always does).
  std::vector<taskmodel::TReport *> AuditedReports(bool withRows) const;
  void AuditUnit(TUnitRun &unit, bool listAll, TMultiUnitResults *log, bool withRows);
  // Every data row of the unit in a variable-length report, each row's
  // check state written to it; the failed levels of all rows joined by ",".
  // The report's table stands on its main index (ForEachUnit).
  std::string AuditUnitRows(taskmodel::TReport &report, const TUnitRun &unit, bool listAll,
                            std::vector<calc::TAuditResultEntry> &failures,
                            std::vector<std::string> &levels);
  void LogFailures(taskmodel::TReport &report, std::vector<calc::TAuditResultEntry> &failures,
                   TUnitRun &unit, bool &headed, TMultiUnitResults &log);
  // The two sides of a failed check for the log, split, compiled, named
  // by their titles and made token lists once per formula in a run: a
  // unit's failure only evaluates them.
  // Also their slot in the run's log and the formula key's slot for the
  // message last logged with them.
  struct TLoggedSides {
    calc::TCheckSides Sides;
    calc::TTaskAudit::TShownSide Left, Right;
    calc::TExpList LeftTokens, RightTokens;
    std::string Formula;
    std::size_t LogSlot = std::size_t(-1);
    std::string KeyMessage;
    std::size_t KeySlot = std::size_t(-1);
  };
  TLoggedSides &LogSides(taskmodel::TReport &report, const calc::TAuditItemResult &result);
  // The unit's "code（name）" in the log, and its heading before its first
  // failure.
  void HeadUnit(TUnitRun &unit, bool &headed, TMultiUnitResults &log);
  // A failing variable-length report: its failures are marked on its rows.
  void LogRowFailures(taskmodel::TReport &report, TUnitRun &unit, bool &headed,
                      TMultiUnitResults &log);

  // The rows of a variable-length table without checks whose state is
  // not passed (found in one pass per run: such a table is not sought
  // per unit), by unit key.
  using TStaleRows = std::unordered_map<std::string, std::vector<long>>;
  TStaleRows &StaleRowsOf(taskmodel::TReport &report, taskmodel::TRpDataset &table, int width);

  calc::TTaskCalc &calc_;
  calc::TTaskAudit &audit_;
  // The failures and failed levels of the report a unit's check is at.
  std::vector<calc::TAuditResultEntry> unitFailures_;
  std::vector<std::string> reportLevels_;
  std::map<const taskmodel::TReport *, TStaleRows> staleRows_;
  // Those of them that have none left: the rest of the run passes them by.
  std::vector<const taskmodel::TReport *> quietRows_;
  // By report name, byte 1 and formula; and by the check logged, whose
  // report and formula are compared before it is trusted.
  std::map<std::string, TLoggedSides> sides_;
  std::unordered_map<const taskmodel::TAuditItem *,
                     std::pair<const taskmodel::TReport *, TLoggedSides *>>
      itemSides_;
  TLoggedSides unkeptSides_;
};

// A unit is short of notes when it has fewer notes than failures and,
// unless the half rule is ignored, none or fewer than half explained.
bool LacksAuditNotes(int failures, int notes, bool ignoreHalfRule);

} // namespace sheet::model
