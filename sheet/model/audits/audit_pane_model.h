// The rules of the audit pane "审核": the entries made from a run's failure
// records (list line, prompt, detail with the values of both sides, the
// cells the check reads), the note of each entry and where it is kept,
// marking the cells of the selected entry and saving the list as text.
// The Qt pane (audit_pane.h) only shows and forwards.
//
// Life cycle: one model per workbook. A run calls Clear, then
// AddReportResults once per failed report. Notes are looked up when an
// entry is added and written back by SaveNote; the store is owned by the
// caller and may be absent (notes off).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/audits/task_audit.h"

namespace sheet::model {

class IPlanarGrid;

inline constexpr const char *AuditPaneCaption = "审核";
inline constexpr const char *AuditResultCaption = "审核结果：";
inline constexpr const char *AuditNotePlaceholder =
    "如果您的数据核实后为实际数据，请在此处说明未通过审核的原因";
inline constexpr const char *PlanarNotPassedText =
    "没有通过审核，请选择相应的错误行，点击右键，选择\"审核当前行\"。";
inline constexpr const char *PlanarRowHintText =
    "请选中被标注横杠数据行中的任意单元格，使用右键菜单中的\"审核当前行\"查看详细信息。";

// One entry of the pane.
struct TCheckResultItem {
  std::string ListText;
  std::string PromptLine;
  std::string Detail;
  int ItemIndex = -1; // the defined item; -1 value range or placeholder
  long NoteRecNo = -1;
  std::string RowKey;
  std::string NoteTag;
  std::string ReportName;
  std::string Formula;
  std::string RelatedCells;
  bool Expanded = false;
  bool CanEditNote = false;
  bool Placeholder = false;
  calc::TAuditItemResult Result;
  std::string Note;
};

// Where explanation notes live (the audit detail table or the notes
// report).
class IAuditNoteStore {
public:
  virtual ~IAuditNoteStore() = default;
  // The note and its record number.
  virtual std::optional<std::pair<std::string, long>> Find(const TCheckResultItem &item) = 0;
  // Writes a non-blank note, deletes the stored one for a blank note;
  // gives the record number, -1 after a delete.
  virtual long Save(const TCheckResultItem &item, const std::string &note) = 0;
  // Whether the entry's note can be written at all.
  virtual bool CanEdit(const TCheckResultItem &item) const = 0;
};

// Notes in the task's audit detail table, for the unit and period given.
class TAuditDetailNoteStore : public IAuditNoteStore {
public:
  struct TUnitKey {
    std::string Period, Unit, UnitType;
  };
  TAuditDetailNoteStore(calc::TAuditDetail &detail, std::function<TUnitKey()> unit)
      : detail_(detail), unit_(std::move(unit)) {}
  std::optional<std::pair<std::string, long>> Find(const TCheckResultItem &item) override;
  long Save(const TCheckResultItem &item, const std::string &note) override;
  bool CanEdit(const TCheckResultItem &item) const override {
    return !item.NoteTag.empty() && item.CanEditNote && !item.Placeholder;
  }

private:
  calc::TAuditDetail &detail_;
  std::function<TUnitKey()> unit_;
};

// Trimmed, upper-cased names joined by ";".
std::string JoinCellNames(const std::vector<std::string> &names);
// "左右差额：" and left - right, with the decimals of the longer decimal
// part of the two texts (texts that are no numbers count as 0).
std::string FormatSideDifference(const std::string &left, const std::string &right);
// The same appended to out; whole numbers are taken without floats and
// their difference written directly, in the very text the floats give.
void AppendSideDifference(std::string &out, std::string_view left, std::string_view right);
// The difference through floats for any texts (what whole numbers must
// match).
std::string FormatSideDifferenceThroughFloats(const std::string &left, const std::string &right);

// "name(title)=value; " per cell that resolves to a data cell, trimmed.
std::string RelatedCellValues(calc::TTaskCalc &calc, calc::TTaskAudit &audit,
                              taskmodel::TReport &report, const std::vector<std::string> &names,
                              bool withTitles);
// "公式左边：" and "公式右边：" with the sides' values and the difference
// line, joined by the separator; for a check without two sides
// "相关指标：" and the values of the cells it reads.
std::string FailureSidesText(calc::TTaskCalc &calc, calc::TTaskAudit &audit,
                             taskmodel::TReport &report, const calc::TCheckSides &sides,
                             std::string_view separator, bool withTitles);
// The same from the two sides' shown halves and their values.
std::string TwoSidesText(const calc::TTaskAudit::TShownSide &leftSide,
                         const calc::TTaskAudit::TShownSide &rightSide, const std::string &left,
                         const std::string &right, std::string_view separator);
void AppendTwoSidesText(std::string &out, const calc::TTaskAudit::TShownSide &leftSide,
                        const calc::TTaskAudit::TShownSide &rightSide, std::string_view left,
                        std::string_view right, std::string_view separator);

class TAuditPaneModel {
public:
  TAuditPaneModel(calc::TTaskCalc &calc, calc::TTaskAudit &audit) : calc_(calc), audit_(audit) {}

  // Answers whether formulas are shown in the list and the detail.
  std::function<bool()> ShowFormulas;
  void SetNoteStore(IAuditNoteStore *store) { notes_ = store; }
  bool NotesOn() const { return notes_ != nullptr; }

  void Clear() { items_.clear(); }
  void AddReportResults(taskmodel::TReport &report,
                        const std::vector<calc::TAuditResultEntry> &failures);
  const std::vector<TCheckResultItem> &Items() const { return items_; }
  std::vector<std::string> ListLines() const;

  // The read-only detail of the entry: formula, prompt, detail.
  std::string DetailText(int index) const;
  bool NoteEditable(int index) const;
  // The note box's text of the entry; empty when it is read-only.
  std::string NoteText(int index) const;
  // Stores the box's text as the entry's note; a text that still begins
  // with the placeholder is not stored.
  void SaveNote(int index, const std::string &text);
  // Marks the cells the entry's check reads on its report when it still
  // fails; the report, nullptr when it no longer exists.
  taskmodel::TReport *MarkCells(int index);
  // Clears the marks of the last marked check and of the entry's report
  // (a later run may have replaced the list of cells marked).
  void ClearMarks(int index);

  // Writes the list lines (GBK, CR LF), after the file's lines when
  // appending.
  void SaveResults(const std::string &path, bool append) const;

  // --- The audited row of a variable-length table ------------------------------
  // An audit of one row binds the pane to that row: checks of its report
  // are marked as they stand on the row's stored record, and the grid
  // draws the marked cells of the row red.
  void BindGridRow(const std::string &report, long record);
  // Takes the highlight off the row and forgets it.
  void UnbindGridRow();
  long GridRecord() const { return gridRecord_; }
  // The workbook's side: the grid of a report's sheet (nullptr: none), and
  // running a check with formulas reading the report's stored record.
  std::function<IPlanarGrid *(const std::string &report)> GridOf;
  std::function<void(taskmodel::TReport &report, long record, const std::function<void()> &read)>
      ReadRecord;

private:
  bool Shows() const { return !ShowFormulas || ShowFormulas(); }

  calc::TTaskCalc &calc_;
  calc::TTaskAudit &audit_;
  IPlanarGrid *BoundGrid() const;

  IAuditNoteStore *notes_ = nullptr;
  std::vector<TCheckResultItem> items_;
  std::string gridReport_;
  long gridRecord_ = -1;
};

} // namespace sheet::model
