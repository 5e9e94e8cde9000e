// The rules of the unit-list editor ("报表户清单"): the task's unit list
// (user_list.h) read as a tree of summary and base units under the own
// unit, the checks a unit's fields must pass, saving a changed or a new
// unit, moving units under another summary unit, deleting units with or
// without their descendants, the due counts of summary units that go with
// these, the list view's filters, the submission counts of a period and
// the saved column widths of the list view.
//
// Invariants. The tree is given by parent codes only, so it may hold
// loops: every walk up or down keeps the codes it has met and stops at a
// repeat, so a loop is never followed twice and never hangs. The root
// (own code, type "9", parent "--") is never deleted, moved or put below
// one of its descendants; no unit is moved below itself or one of its
// descendants. A key of a unit is unique: saving a unit whose code and
// type another record holds is refused before anything is written.
//
// Life cycle: made on a file (created when missing) with the task's code
// width; the table stays open until destruction.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "units/list/user_list.h"

namespace taskmodel {
class IUnitTable;
}

namespace units {

inline constexpr const char *UnitListEditorCaption = "报表户清单";
inline constexpr const char *SummaryType = "9";
inline constexpr const char *BaseType = "0";
inline constexpr const char *NewUnitNodeText = "新节点";
inline constexpr const char *NotSummaryUnitListText = "非汇总报表户没有用户列表！";
inline constexpr const char *DuplicateUnitText =
    "添加用户出错！可能是关键字冲突！\n\r添加的报表户已经存在！";
inline constexpr const char *ChangeUnitFailedText = "修改用户出错！";
inline constexpr const char *NoBrotherOfRootText = "不能对注册节点添加同级节点";
inline constexpr const char *RootNotDeletableText = "\r\n根节点不能删除！";
inline constexpr const char *RootNotDeletableListText = "根节点不能删除！";
inline constexpr const char *MoveUnitsQuestion =
    "你确定将所选择的%d个报表户的上级代码号改为：“%s”吗？";
inline constexpr const char *DeleteKeepChildrenQuestion =
    "你确定删除选择的%d个节点，\r\n并将其下级节点变为他的上级节点的下级节点吗？";
inline constexpr const char *DeleteUnitsQuestion = "你确定要删除选择的%d个节点吗？";
inline constexpr const char *DeleteSubtreesQuestion =
    "你确定删除选择的%d个节点及其所有下级节点吗？";
inline constexpr const char *DeleteListRecordQuestion = "你确定要删除吗？";
inline constexpr const char *ColumnWidthFileTail = "_Resource\\usercolumnwith.txt";

// Input types of the code field.
enum TCodeInputType { citTaxpayerNo = 0, citCreditCode = 1, citText = 2 };
// Display filters of the list view.
enum TListFilter { lfAll = 0, lfSubmitted = 1, lfNotSubmitted = 2, lfNotInTree = 3 };

// One unit's fields as the work panel holds them (texts as typed).
struct TUnitFields {
  std::string Upid, UserId, UserName, Email, Tel1, Tel2, Fax, Btype;
  std::string Ysbhs; // the due count as typed
};

// One record of the list, trimmed.
struct TUnitRow {
  long RecNo = 0;
  std::string Code, Name, Type, Upid;
  int Ysbhs = 0;
  bool IsSummary() const { return Type == SummaryType; }
};

// The type box's index and the stored type: 0 "9" (汇总), 1 "0" (基层).
std::string TypeOfIndex(int index);
int IndexOfType(std::string_view type);

// What the checks of a unit need besides its fields.
struct TUnitCheckContext {
  int InputType = citText;
  // 1 the current unit is changed, 2 a new unit is added.
  int EditState = 0;
  // The current node: its stored code and type (empty for a new unit), its
  // text and its depth below the root.
  std::string NodeCode, NodeType, NodeText;
  int NodeLevel = 0;
  std::string UnitCodeCaption = "单位代码";
  bool IsSdmsTask = false;
  // The task's unit-code check: empty rule passes.
  std::string CodeRule, CodeRuleNote;
  bool CodeRuleIsWarning = false;
  // Evaluates the rule on a code (codes bound as values, never spliced).
  std::function<bool(const std::string &rule, const std::string &code)> RulePasses;
  // Shows a warning box; the check then passes.
  std::function<void(const std::string &text)> Warn;
};

class TUnitListEditor {
public:
  TUnitListEditor(int codeWidth, xbase::Code4 *engine = nullptr);

  // Opens the file, creating it when missing.
  void Open(const std::string &fileName);
  TUserList &List() { return list_; }
  const std::string &RootCode() const { return rootCode_; }

  // The root record of the own unit: found and given the parent "--", or
  // appended from the own code and name.
  TUnitRow EnsureRoot(const std::string &ownCode, const std::string &ownName);

  // The unit's record; RecNo 0 when there is none.
  TUnitRow RowAt(long recNo);
  TUnitFields FieldsAt(long recNo);
  TUnitRow Find(std::string_view code, std::string_view type);
  // The records whose parent is the code, its own record left out, in
  // ascending code order compared byte by byte.
  std::vector<TUnitRow> Children(const std::string &code);
  bool HasChildRecords(const std::string &code);

  // Error lines of the panel's checks ("\r\n" before each); empty when the
  // unit may be saved.
  std::string CheckUnit(const TUnitFields &fields, const TUnitCheckContext &context);

  // Appends the unit and raises its parent's due count to its number of
  // children. Raises DuplicateUnitText, nothing written, when the key is
  // taken.
  long SaveNew(const TUnitFields &fields);
  // Rewrites the record; a summary unit whose code changed takes its
  // children along. Raises ChangeUnitFailedText, nothing written, when the
  // new key is another record's.
  void SaveChanged(long recNo, const TUnitFields &fields);
  void RaiseDueToChildCount(const std::string &code);
  void AddToDue(const std::string &code, int delta);

  // Deleting in the tree: each deleted record lowers its parent's due
  // count by one. KeepChildren hangs a summary unit's children under its
  // parent; WithSubtree deletes every descendant too. The root refuses.
  void DeleteKeepChildren(long recNo);
  void DeleteWithSubtree(long recNo);
  // Deleting in the list: the record alone (the root refuses).
  void DeleteRecordOnly(long recNo);

  // The target takes the dragged units: a summary unit, not one of them,
  // not the current unit's parent and below none of them.
  bool CanDropOn(long targetRecNo, const std::vector<long> &dragged, const std::string &parentCode);
  // Gives the units the target's code as parent; false (nothing written)
  // when CanDropOn refuses.
  bool MoveUnits(const std::vector<long> &recNos, long targetRecNo, const std::string &parentCode);

  // The unit reaches the ancestor through a chain of summary units.
  bool IsUnderUnit(const std::string &ancestor, const std::string &code, const std::string &type);
  // The codes of the summary units above the unit, nearest first; a loop
  // ends the chain.
  std::vector<std::string> SummaryAncestors(const std::string &code, const std::string &type);

  // Every live record in record order.
  std::vector<TUnitRow> AllRows();

private:
  TUnitRow CurrentRow();
  void WriteFields(const TUnitFields &fields);
  void DeleteCurrent();
  bool IsRoot(const TUnitRow &row) const { return row.IsSummary() && row.Code == rootCode_; }

  TUserList list_;
  std::string rootCode_;
};

// Submitted flag and count of a unit in a period of the unit directory:
// a summary unit counts the records of its children, a base unit has
// submitted when its own record exists. Nothing without a table.
struct TSubmitStatus {
  bool Submitted = false;
  int Count = 0;
};
TSubmitStatus SubmitStatus(taskmodel::IUnitTable *directory, const std::string &period,
                           bool summary, const std::string &code, int codeWidth);
// The unit's own record of the period exists.
bool UnitSubmitted(taskmodel::IUnitTable *directory, const std::string &period,
                   const std::string &code, const std::string &type, int codeWidth);

// The submission view's suffix of a node and its image: " [due:count]",
// " [?:count]" or "[√]"; image 9, 17 or 18 for summary units, 13 or 15 for
// base units; colour 0, silver 0xC0C0C0 or magenta 0xFF00FF.
struct TSubmitMark {
  std::string Suffix;
  int Image = 0;
  unsigned Color = 0;
};
TSubmitMark SubmitMarkOf(bool summary, int due, const TSubmitStatus &status);

// The list view's display filter on one record.
bool ListFilterAccepts(int filter, TUnitListEditor &editor, const TUnitRow &row, bool submitted);

// The list view's column widths in the task folder's resource file: each
// width followed by ","; a missing or non-numeric value reads as 100.
std::string ColumnWidthFile(const std::string &taskFolder);
void SaveColumnWidths(const std::string &file, const std::vector<int> &widths);
std::vector<int> LoadColumnWidths(const std::string &file, int count);

// The list view's counts line.
std::string UnitCountsText(int base, int summary);

} // namespace units
