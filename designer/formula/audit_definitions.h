// The rules of a sheet's check formulas as the design program edits them:
// the tags handed out in a run, the Boolean test of a check expression,
// its detail rows, the values one check window stores, and the two
// working lists (one per kind) the list window edits, with their export
// to and import from "sh_<sheet>.txt". The items are the runtime's
// (taskmodel/audits/report_audit_items.h); a sheet's list keeps the
// built-in item first, which the windows never show.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "designer/formula/design_compiler.h"
#include "taskmodel/audits/report_audit_items.h"

namespace designer::model {
class TRpProject;
class TRPForm;
} // namespace designer::model

namespace designer::formula {

inline constexpr const char *AuditEditCaptionTail = "---审核定义";
inline constexpr const char *AuditListCaptionTail = "---审核公式";
inline constexpr const char *LogicalAuditName = "逻辑性审核";
inline constexpr const char *ReasonAuditName = "合理性审核";
inline constexpr const char *AuditTitle = "审核条件";
inline constexpr const char *AuditEmptyText = "审核公式不能为空";
inline constexpr const char *AuditDuplicateText = "审核公式重复,无法保存!!";
inline constexpr const char *AuditNotLogicalText = "审核表达式必须为布尔型!";
inline constexpr const char *AuditNoMessageText = "无法直接命名!";
inline constexpr const char *DetailBatchOnPlainText =
    "提示明细指标不能是批量公式，原因:审核公式不是批量公式";
inline constexpr const char *DetailBatchRangeText = "提示明细指标批量公式范围与审核公式不匹配!";
// More rows than the grid holds would be cut without a word.
inline constexpr const char *DetailTooManyText = "审核详细定义最多只能有9行,请删除多余的行!";
inline constexpr int AuditDetailRows = 9;
inline constexpr const char *AuditTagOverflowText = "超过最大值";
inline constexpr const char *AuditTagUnderflowText = "审核标记值不该小于0！";

// --- Tags --------------------------------------------------------------------------
// Ten characters whose characters 3..10 form a non-negative integer.
bool IsNumberedAuditTag(std::string_view tag);

// The running number of the tags handed out in this run of the program.
class TAuditTagCounter {
public:
  // The prefix and the raised number in eight digits; raises
  // AuditTagOverflowText past 99999999 (the number stays raised).
  std::string NewTag(std::string_view prefix);
  // A numbered tag above the number raises it to the tag's.
  void NoteUsed(std::string_view tag);
  // Gives n numbers back; raises AuditTagUnderflowText below 0.
  int Release(int n);
  long long Value() const { return value_; }
  void Reset(long long value = 0) { value_ = value; }

private:
  long long value_ = 0;
};
TAuditTagCounter &AuditTagCounter();

// The task's "auditTagPre", "SH" when empty.
std::string TaskAuditTagPrefix(const model::TRpProject &task);
// Raises the counter over every numbered tag of the task's sheets, as
// reading their files does.
void NoteTaskAuditTags(const model::TRpProject &task);

// --- Detail rows ---------------------------------------------------------------------
using TAuditDetails = std::vector<std::pair<std::string, std::string>>;
// The item's detail text: name=value entries joined by ";" (values with a
// ";" or a quote quoted), in entry order.
TAuditDetails ParseAuditDetails(std::string_view text);
std::string BuildAuditDetails(const TAuditDetails &rows);

// --- One check formula ---------------------------------------------------------------
// The Boolean test: the code of the expression (batch members joined with
// " & "), or empty when it does not compile (the compiler said why) or is
// no logical formula (AuditNotLogicalText shown).
std::string TestAuditExpression(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                                std::string_view text);
// How many formulas a batch expression stands for; 1 for a plain one.
std::size_t AuditMemberCount(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                             std::string_view text);

enum class TDetailCheck { Ok, CompileFailed, BatchOnPlain, RangeMismatch };
// A detail indicator beside the check expression: every member compiles
// (reported) and a batch indicator has as many members as the check.
TDetailCheck CheckDetailIndicator(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                                  std::string_view expression, std::string_view indicator);
// "左边:", "右边:" and, for numbers, "左右差额:" from the comparison; false
// when it has none or a side does not compile.
bool AutoDetailRows(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                    std::string_view expression, TAuditDetails &rows);
// The expression as a sentence; empty when it cannot be read.
std::string AutoAuditMessage(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                             std::string_view expression, bool monthlyTask);

// What the check window shows and stores.
struct TAuditEdit {
  std::string Expression;
  std::string Message;
  int Kind = 0;  // 0 logical, 1 reasonableness
  int Level = 1; // 1..5 for kind 0
  std::string Tag;
  bool CanEditNote = false;
  std::string RefCells;
  TAuditDetails Details; // the grid's rows, blank names included
};
TAuditEdit AuditEditOf(const taskmodel::TAuditItem &item);
// True when no other item has exactly this expression.
using TAuditDuplicateTest = std::function<bool(const std::string &expression)>;
// The OK checks: an empty text and the code when they pass, else the
// message the window shows ("" when the compiler showed it already).
struct TAuditCheck {
  bool Passed = false;
  std::string Message;
  std::string Code;
};
TAuditCheck CheckAuditEdit(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                           const TAuditEdit &edit, const TAuditDuplicateTest &unique);
// Stores the window's values with the tested code.
void StoreAuditEdit(const TAuditEdit &edit, const std::string &code, taskmodel::TAuditItem &item);

// --- The list window's working lists ---------------------------------------------------
using TAuditItems = std::vector<std::unique_ptr<taskmodel::TAuditItem>>;

struct TImportQuestion {
  std::string Tag;
  int Kind = 0;
  std::string Expression;
};
enum class TImportAnswer { Overwrite, Keep, Skip };
// The question for a tag already there, and whether the answer holds for
// every later one.
using TImportAsk = std::function<TImportAnswer(const TImportQuestion &, bool &reuse)>;
// "审核标记%s重复！…" filled in.
std::string ImportConflictText(const TImportQuestion &question);

struct TImportResult {
  int Imported = 0;
  std::vector<std::string> Errors; // "第n行审核公式", TAB, reason[, TAB, expression]
};

class TAuditWorkLists {
public:
  // Copies of the sheet's items but the built-in first one, by kind.
  explicit TAuditWorkLists(const taskmodel::TAuditItemList &items);

  TAuditItems &Kind(int kind) { return kinds_[kind ? 1 : 0]; }
  const TAuditItems &Kind(int kind) const { return kinds_[kind ? 1 : 0]; }
  // Items of the kind, of the tag prefix when given (ASCII case ignored).
  std::vector<taskmodel::TAuditItem *> Shown(int kind, std::string_view prefix = {}) const;
  // Another item of either list has the expression (exactly, or ASCII case
  // ignored).
  bool HasExpression(std::string_view expression, const taskmodel::TAuditItem *except,
                     bool ignoreCase) const;
  // Appends to the list of the item's kind.
  taskmodel::TAuditItem *Append(std::unique_ptr<taskmodel::TAuditItem> item);
  // A new item counts for the tags given back when nothing is saved.
  taskmodel::TAuditItem *AddNew(std::unique_ptr<taskmodel::TAuditItem> item);
  // The item goes to the end of the other kind's list with that kind.
  void ChangeKind(taskmodel::TAuditItem *item, int kind);
  void Remove(const std::vector<taskmodel::TAuditItem *> &items);
  void ClearKind(int kind);
  // The shown item `from` dropped on shown item `to` of the kind (before it
  // moving up, after it moving down); hidden items keep their places.
  void MoveShown(int kind, std::string_view prefix, int from, int to);
  int AddedTags() const { return added_; }

  // Export: one line per item, CR LF after each. An item holding a TAB or
  // a line break in a field cannot be read back: `refused` names it and
  // nothing is made.
  static std::string ExportText(const std::vector<taskmodel::TAuditItem *> &items,
                                std::string &refused);
  // Import of the file's text; items made with a new tag count as added.
  TImportResult Import(TDesignCompiler &compiler, taskmodel::TReport &sheet, std::string_view text,
                       const std::string &tagPrefix, const TImportAsk &ask);
  // The answer kept for later conflicts of this window.
  bool ReuseAnswer = false;
  TImportAnswer LastAnswer = TImportAnswer::Overwrite;

  // Yes at closing: the sheet's items become the built-in item, then
  // kind 0's list, then kind 1's, each compiled again (reported).
  void SaveTo(TDesignCompiler &compiler, taskmodel::TReport &sheet);
  // No at closing: the numbers of the added tags are given back.
  void Discard();

private:
  TAuditItems kinds_[2];
  int added_ = 0;
};

// The sheet's items copied, the cell-id tags of their expressions, notes
// and details removed.
void UntagAuditFormulas(taskmodel::TReport &sheet);

} // namespace designer::formula
