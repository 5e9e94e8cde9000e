/*
 * Keeps the unit list as an editable tree: it reads rows, checks typed input, saves, moves and
 * deletes units, and works out how a unit's submission is shown. All editing goes through the one
 * current record of list_, so reading a row by number also positions the list for the write that
 * follows. The order is to open the list, have EnsureRoot fix the root, and then edit, with
 * CheckUnit called by the user before a save, since the save methods do not call it. Parent codes
 * link the tree, so changing or deleting a summary unit also has to deal with its children. The
 * remaining functions handle the list filter and the stored column widths.
 */
#include "units/list/unit_list_editor.h"

#include <algorithm>

#include "common/files/folder_tree.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/context/task_context_model.h"
#include "taskmodel/tables/report_table.h"
#include "units/record_helpers.h"
#include "units/codes/unit_codes.h"
#include "units/list/unit_list_transfer.h"

namespace units {

namespace unit_list_editor_detail {

constexpr const char *MainIndexName = "MainIndex";
constexpr const char *TreeIndexName = "TreeIndex";

// The value is dropped; only whether the text converts to an int matters.
bool IsInteger(const std::string &text) {
  int value = 0;
  return rtl::TryStrToInt(text, value);
}

} // namespace unit_list_editor_detail

using namespace unit_list_editor_detail;

std::string TypeOfIndex(int index) {
  return index == 0 ? SummaryType : index == 1 ? BaseType : "";
}

// Undoes TypeOfIndex; trailing blanks from the table are ignored, and -1 stands for a type that is
// neither of the two.
int IndexOfType(std::string_view type) {
  const std::string t = rtl::TrimRight(type);
  return t == SummaryType ? 0 : t == BaseType ? 1 : -1;
}

TUnitListEditor::TUnitListEditor(int codeWidth, xbase::Code4 *engine) : list_(codeWidth, engine) {}

void TUnitListEditor::Open(const std::string &fileName) {
  list_.Open(fileName, true);
}

// Reads whatever record the list stands on and does not check it; RowAt and Find do the
// positioning.
TUnitRow TUnitListEditor::CurrentRow() {
  TUnitRow row;
  row.RecNo = list_.RecNo();
  row.Code = list_.GetUserId();
  row.Name = list_.GetUserName();
  row.Type = list_.GetBtype();
  row.Upid = list_.GetUpid();
  row.Ysbhs = list_.GetYsbhs();
  return row;
}

// Needs an open list. Finds the own unit as a summary unit or adds it, and remembers its code as
// the root. An existing root only has its parent code put right; its stored name stays even when
// another name is passed.
TUnitRow TUnitListEditor::EnsureRoot(const std::string &ownCode, const std::string &ownName) {
  rootCode_ = rtl::Trim(ownCode);
  if (list_.Locate(rootCode_, SummaryType)) {
    if (list_.GetUpid() != OwnUnitParentCode) {
      list_.SetUpid(OwnUnitParentCode);
      list_.Post();
    }
    return CurrentRow();
  }
  list_.Append();
  list_.SetUpid(OwnUnitParentCode);
  list_.SetUserId(rootCode_);
  list_.SetUserName(ownName);
  list_.SetBtype(SummaryType);
  list_.Post();
  return CurrentRow();
}

// Leaves the list on the record, which the saving, moving and deleting methods depend on. A row
// with RecNo 0 means the number is not positive, cannot be reached or belongs to a deleted record.
TUnitRow TUnitListEditor::RowAt(long recNo) {
  if (recNo <= 0 || !list_.GotoRecNo(recNo) || list_.Table().Handle()->Deleted())
    return {};
  return CurrentRow();
}

TUnitFields TUnitListEditor::FieldsAt(long recNo) {
  TUnitFields fields;
  // This call is also what positions the list for the reads below.
  if (RowAt(recNo).RecNo == 0)
    return fields;
  fields.Upid = list_.GetUpid();
  fields.UserId = list_.GetUserId();
  fields.UserName = list_.GetUserName();
  fields.Email = list_.GetEmail();
  fields.Tel1 = list_.GetTel1();
  fields.Tel2 = list_.GetTel2();
  fields.Fax = list_.GetFax();
  fields.Btype = list_.GetBtype();
  // Only a summary unit has a due count of its own; any other type shows "0".
  fields.Ysbhs = fields.Btype == SummaryType ? std::to_string(list_.GetYsbhs()) : "0";
  return fields;
}

TUnitRow TUnitListEditor::Find(std::string_view code, std::string_view type) {
  return list_.Locate(rtl::Trim(code), type) ? CurrentRow() : TUnitRow{};
}

std::vector<TUnitRow> TUnitListEditor::Children(const std::string &code) {
  const std::string parent = rtl::Trim(code);
  std::vector<TUnitRow> rows;
  list_.ForEachChild(
      parent,
      [&](TUserList &) {
        TUnitRow row = CurrentRow();
        // A unit entered as its own parent does not show below itself.
        if (row.Code != parent)
          rows.push_back(std::move(row));
      },
      false);
  // Sorted by code for display; units with equal codes stay in the order the walk met them.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const TUnitRow &a, const TUnitRow &b) { return a.Code < b.Code; });
  return rows;
}

bool TUnitListEditor::HasChildRecords(const std::string &code) {
  return list_.CountChildren(rtl::Trim(code)) > 0;
}

// Gathers every complaint instead of stopping at the first, each on a new line with a leading line
// break; an empty result means the unit may be saved. The scope puts the list back, since the
// child count moves it.
std::string TUnitListEditor::CheckUnit(const TUnitFields &fields,
                                       const TUnitCheckContext &context) {
  taskmodel::TRpPositionScope keep(list_.Table());
  const std::string code = rtl::TrimRight(fields.UserId);
  const std::string type = rtl::TrimRight(fields.Btype);
  std::string errors;
  if (context.InputType == citCreditCode) {
    if (code.size() != static_cast<std::size_t>(UsccLength))
      errors += "\r\n统一社会信用码长度必须为" + std::to_string(UsccLength);
    // An empty code already gets the length message and the one about empty fields, so the check
    // character is not tested for it.
    if (!code.empty() && !tUserIdFunc::UsccCheckCharOk(code))
      errors += "\r\n统一社会信用不符合规范请重新输入";
  }
  if (code.empty() || rtl::TrimRight(fields.UserName).empty())
    errors += "\r\n报表户代码和报表户名称都不能为空！";
  const std::string email = rtl::TrimRight(fields.Email);
  if (!email.empty() && email.find('@') == std::string::npos)
    errors += "\r\ne-Mail格式不正确！";
  if (type.empty())
    errors += "\r\n节点类型必须选择！";
  // A summary unit that still has children must keep its type, or they would hang below a base
  // unit.
  if (context.EditState == 1 && type != SummaryType && context.NodeType == SummaryType &&
      HasChildRecords(context.NodeCode))
    errors += "\r\n节点“" + context.NodeText + "” 有下级节点不能改变它的节点类型！";
  if (type == SummaryType) {
    if (!context.IsSdmsTask) {
      // Looks at the area part of a credit code and at the end of any other code: "110100" passes,
      // "110101" does not.
      const std::string area = tUserIdFunc::AreaCodeOf(code);
      if (area.size() < 2 || area.compare(area.size() - 2, 2, "00") != 0)
        errors += "\r\n汇总单位的的代码最后两位必须为“00”！";
    }
    const std::string due = rtl::TrimRight(fields.Ysbhs);
    if (due.empty())
      errors += "\r\n汇总节点的应上报户数不能为空";
    else if (!IsInteger(due))
      errors += "\r\n汇总节点的应上报户数填写错误";
    if (code == rtl::TrimRight(fields.Upid))
      errors += "\r\n汇总节点的用户代码不能和上级代码相同";
  }
  if (context.NodeLevel > 0 && code == OwnUnitParentCode)
    errors += "\r\n下级节点的用户代码号不能和根节点的上级代码号相同！";
  // The rule counts only when both its text and a function to evaluate it are given.
  if (!rtl::Trim(context.CodeRule).empty() && context.RulePasses &&
      !context.RulePasses(context.CodeRule, code)) {
    const std::string why = context.CodeRuleNote.empty() ? "(审核公式：" + context.CodeRule + ")"
                                                         : context.CodeRuleNote;
    const std::string line = context.UnitCodeCaption + "未通过审核！" + why;
    // As a warning the line goes to the callback and does not block the save; otherwise it joins
    // the errors.
    if (context.CodeRuleIsWarning) {
      if (context.Warn)
        context.Warn(line);
    } else {
      errors += "\r\n" + line;
    }
  }
  return errors;
}

// Fills the current record but does not post it, so the caller positions or appends first and
// posts afterwards. A due count that is no number is stored as 0.
void TUnitListEditor::WriteFields(const TUnitFields &fields) {
  list_.SetUpid(rtl::TrimRight(fields.Upid));
  list_.SetUserId(rtl::TrimRight(fields.UserId));
  list_.SetUserName(rtl::TrimRight(fields.UserName));
  list_.SetTel1(rtl::TrimRight(fields.Tel1));
  list_.SetTel2(rtl::TrimRight(fields.Tel2));
  list_.SetFax(rtl::TrimRight(fields.Fax));
  list_.SetEmail(rtl::TrimRight(fields.Email));
  list_.SetBtype(rtl::TrimRight(fields.Btype));
  list_.SetYsbhs(rtl::StrToIntDef(rtl::TrimRight(fields.Ysbhs), 0));
}

long TUnitListEditor::SaveNew(const TUnitFields &fields) {
  // The unique tag would keep a second record of a key out of sight:
  // refuse it before anything is written.
  if (list_.Locate(rtl::TrimRight(fields.UserId), rtl::TrimRight(fields.Btype)))
    throw rtl::Exception(DuplicateUnitText);
  list_.Append();
  WriteFields(fields);
  list_.Post();
  const long recNo = list_.RecNo();
  // The parent's due count is raised after the post, so that the new unit is among the children
  // counted.
  RaiseDueToChildCount(rtl::TrimRight(fields.Upid));
  list_.GotoRecNo(recNo);
  return recNo;
}

void TUnitListEditor::SaveChanged(long recNo, const TUnitFields &fields) {
  const TUnitRow before = RowAt(recNo);
  if (before.RecNo == 0)
    throw rtl::Exception(ChangeUnitFailedText);
  const std::string code = rtl::TrimRight(fields.UserId);
  const std::string type = rtl::TrimRight(fields.Btype);
  // Finding the record itself is no conflict. The key is looked up only when code or type changed.
  if ((code != before.Code || type != before.Type) && list_.Locate(code, type) &&
      list_.RecNo() != recNo)
    throw rtl::Exception(ChangeUnitFailedText);
  // The look-up above may have moved the list, and WriteFields would then overwrite another unit.
  if (!list_.GotoRecNo(recNo))
    throw rtl::Exception(ChangeUnitFailedText);
  WriteFields(fields);
  list_.Post();
  // The children of a summary unit name it by its code, so a new code is carried over to them. The
  // old code comes from the row read before the write. Due counts are not adjusted here, even when
  // the parent changes.
  if (code != before.Code && before.Type == SummaryType)
    list_.ReplaceUpid(before.Code, code);
  list_.GotoRecNo(recNo);
}

// Only ever raises the count: with five children a due count of 3 becomes 5, while 8 stays 8, as
// more units may be expected than are listed.
void TUnitListEditor::RaiseDueToChildCount(const std::string &code) {
  taskmodel::TRpPositionScope keep(list_.Table());
  const int count = list_.CountChildren(code);
  if (!list_.Locate(code, SummaryType) || list_.GetYsbhs() >= count)
    return;
  list_.SetYsbhs(count);
  list_.Post();
}

void TUnitListEditor::AddToDue(const std::string &code, int delta) {
  taskmodel::TRpPositionScope keep(list_.Table());
  if (!list_.Locate(rtl::Trim(code), SummaryType))
    return;
  list_.SetYsbhs(list_.GetYsbhs() + delta);
  list_.Post();
}

// Expects the list to stand on the unit. Number and parent are read first, because lowering the
// parent's due count searches the list; the return to the record makes sure that the unit is
// deleted and not its parent.
void TUnitListEditor::DeleteCurrent() {
  const long recNo = list_.RecNo();
  const std::string parent = list_.GetUpid();
  AddToDue(parent, -1);
  list_.GotoRecNo(recNo);
  list_.Delete();
  list_.Post();
}

void TUnitListEditor::DeleteKeepChildren(long recNo) {
  const TUnitRow row = RowAt(recNo);
  if (row.RecNo == 0)
    return;
  if (IsRoot(row))
    throw rtl::Exception(RootNotDeletableText);
  DeleteCurrent();
  // The children move up to the deleted unit's parent. A base unit is taken to have none.
  if (row.Type != BaseType)
    list_.ReplaceUpid(row.Code, row.Upid);
}

void TUnitListEditor::DeleteWithSubtree(long recNo) {
  const TUnitRow row = RowAt(recNo);
  if (row.RecNo == 0)
    return;
  if (IsRoot(row))
    throw rtl::Exception(RootNotDeletableText);
  // Collected first, each summary code walked once, so a loop of parent
  // codes ends; the root never goes with a subtree.
  std::vector<long> doomed{row.RecNo};
  std::set<std::string> walked;
  std::vector<std::string> pending;
  // Only types other than base can have children, so a base unit leaves the walk empty and goes
  // alone.
  if (row.Type != BaseType) {
    pending.push_back(row.Code);
    walked.insert(row.Code);
  }
  while (!pending.empty()) {
    const std::string code = pending.back();
    pending.pop_back();
    for (const TUnitRow &child : Children(code)) {
      // In a loop of parent codes the starting unit turns up as a child again; it is already first
      // in the list.
      if (IsRoot(child) || child.RecNo == row.RecNo)
        continue;
      doomed.push_back(child.RecNo);
      if (child.Type != BaseType && walked.insert(child.Code).second)
        pending.push_back(child.Code);
    }
  }
  // unique drops only neighbours, hence the sort. The chosen unit stays out of it and is deleted
  // first.
  std::sort(doomed.begin() + 1, doomed.end());
  doomed.erase(std::unique(doomed.begin() + 1, doomed.end()), doomed.end());
  // Each number is positioned anew, and a record already gone is passed over.
  for (long n : doomed)
    if (RowAt(n).RecNo != 0)
      DeleteCurrent();
}

// Removes just the one record: the parent's due count and the children's parent codes stay as they
// are. RowAt has put the list on the record.
void TUnitListEditor::DeleteRecordOnly(long recNo) {
  const TUnitRow row = RowAt(recNo);
  if (row.RecNo == 0)
    return;
  if (IsRoot(row))
    throw rtl::Exception(RootNotDeletableListText);
  list_.Delete();
  list_.Post();
}

std::vector<std::string> TUnitListEditor::SummaryAncestors(const std::string &code,
                                                           const std::string &type) {
  return units::SummaryAncestors(list_, code, type);
}

bool TUnitListEditor::IsUnderUnit(const std::string &ancestor, const std::string &code,
                                  const std::string &type) {
  return units::IsUnderUnit(list_, ancestor, code, type);
}

// Refuses a target that is no summary unit or is already the parent, and a drag that includes the
// target, the root or a missing record. What remains is to keep loops out: if A holds B, A cannot
// be dropped on B, because A is among the units above B.
bool TUnitListEditor::CanDropOn(long targetRecNo, const std::vector<long> &dragged,
                                const std::string &parentCode) {
  const TUnitRow target = RowAt(targetRecNo);
  if (target.RecNo == 0 || !target.IsSummary() || target.Code == rtl::Trim(parentCode))
    return false;
  std::set<std::string> draggedSummaries;
  for (long n : dragged) {
    if (n == targetRecNo)
      return false;
    const TUnitRow row = RowAt(n);
    if (row.RecNo == 0 || IsRoot(row))
      return false;
    // Only summary units can lie above the target, so base units need not be remembered.
    if (row.IsSummary())
      draggedSummaries.insert(row.Code);
  }
  if (draggedSummaries.count(target.Code))
    return false;
  for (const std::string &above : SummaryAncestors(target.Code, target.Type))
    if (draggedSummaries.count(above))
      return false;
  return true;
}

bool TUnitListEditor::MoveUnits(const std::vector<long> &recNos, long targetRecNo,
                                const std::string &parentCode) {
  // The whole selection is checked before the first write, so a refused move changes nothing.
  if (!CanDropOn(targetRecNo, recNos, parentCode))
    return false;
  const std::string targetCode = RowAt(targetRecNo).Code;
  for (long n : recNos) {
    // Also puts the list on the unit that gets the new parent. Due counts of the old and new
    // parents are not touched.
    if (RowAt(n).RecNo == 0)
      continue;
    list_.SetUpid(targetCode);
    list_.Post();
  }
  return true;
}

std::vector<TUnitRow> TUnitListEditor::AllRows() {
  // Puts back the tag and the record that the walk below changes.
  taskmodel::TRpPositionScope keep(list_.Table());
  std::vector<TUnitRow> rows;
  taskmodel::TRpDataset &table = list_.Table();
  table.SetTag("");
  for (table.First(); !table.Eof(); table.Next())
    rows.push_back(CurrentRow());
  return rows;
}

// --- Submission ------------------------------------------------------------------------

TSubmitStatus SubmitStatus(taskmodel::IUnitTable *directory, const std::string &period,
                           bool summary, const std::string &code, int codeWidth) {
  TSubmitStatus status;
  // Without a directory nothing can be looked up, and the status stays as constructed.
  if (!directory)
    return status;
  // A base unit has one record at most to look for, so its count is 1 or 0.
  if (!summary) {
    status.Submitted = UnitSubmitted(directory, period, code, BaseType, codeWidth);
    status.Count = status.Submitted ? 1 : 0;
    return status;
  }
  taskmodel::TTablePositionScope keep(*directory, TreeIndexName);
  // The period and padded code are only the beginning of the tree key, so the loop counts every
  // directory record that shares it.
  const std::string key = PadBbqKey(period) + PadUnitCodeKey(rtl::Trim(code), codeWidth);
  for (bool found = directory->Seek(key); found; found = directory->SeekNext(key))
    ++status.Count;
  status.Submitted = status.Count > 0;
  return status;
}

bool UnitSubmitted(taskmodel::IUnitTable *directory, const std::string &period,
                   const std::string &code, const std::string &type, int codeWidth) {
  if (!directory)
    return false;
  // The key is built for this index, and the scope restores the caller's tag and position
  // afterwards.
  taskmodel::TTablePositionScope keep(*directory, MainIndexName);
  return directory->Seek(MakeUnitKey(period, rtl::Trim(code), type, codeWidth));
}

TSubmitMark SubmitMarkOf(bool summary, int due, const TSubmitStatus &status) {
  TSubmitMark mark;
  if (!summary) {
    if (status.Submitted) {
      mark.Suffix = "[√]";
      mark.Image = 13;
    } else {
      mark.Image = 15;
      mark.Color = 0xC0C0C0;
    }
    return mark;
  }
  // Shows due against submitted: 5 due and 3 in give " [5:3]"; a due count of 0 is shown as
  // unknown, as in " [?:2]".
  mark.Suffix = due != 0 ? " [" + std::to_string(due) + ":" + std::to_string(status.Count) + "]"
                         : " [?:" + std::to_string(status.Count) + "]";
  // Nothing submitted is tested first, so it gets its own mark even when no due count is set. With
  // none set, a single submission already counts as complete.
  if (status.Count == 0) {
    mark.Image = 17;
    mark.Color = 0xC0C0C0;
  } else if (status.Count < due) {
    mark.Image = 18;
    mark.Color = 0xFF00FF;
  } else {
    mark.Image = 9;
  }
  return mark;
}

bool ListFilterAccepts(int filter, TUnitListEditor &editor, const TUnitRow &row, bool submitted) {
  switch (filter) {
  case lfSubmitted:
    return submitted;
  case lfNotSubmitted:
    return !submitted;
  case lfNotInTree:
    // The root is not below itself and has to be excluded separately, or it would be listed as
    // outside the tree.
    return !(row.IsSummary() && row.Code == editor.RootCode()) &&
           !editor.IsUnderUnit(editor.RootCode(), row.Code, row.Type);
  default:
    return true;
  }
}

// --- Column widths ---------------------------------------------------------------------

std::string ColumnWidthFile(const std::string &taskFolder) {
  return common::IncludeTrailingBackslash(taskFolder) + ColumnWidthFileTail;
}

void SaveColumnWidths(const std::string &file, const std::vector<int> &widths) {
  std::string text;
  for (int width : widths)
    text += std::to_string(width) + ",";
  // The folder may not exist yet, so it is made before the file is written.
  common::ForceDirectoryPath(common::ExtractFilePath(file));
  fs::ReplaceFile(file, text);
}

std::vector<int> LoadColumnWidths(const std::string &file, int count) {
  // Every column starts at 100 and keeps that when the file is missing or too short; a negative
  // count gives no columns.
  std::vector<int> widths(static_cast<std::size_t>(std::max(count, 0)), 100);
  const std::optional<std::string> text = fs::ReadFile(file);
  if (!text)
    return widths;
  std::size_t at = 0;
  for (int &width : widths) {
    if (at > text->size())
      break;
    std::size_t comma = text->find(',', at);
    if (comma == std::string::npos)
      comma = text->size();
    // Text that is no number also gives 100: "80,x" read for three columns gives 80, 100 and 100.
    width = rtl::StrToIntDef(rtl::Trim(std::string_view(*text).substr(at, comma - at)), 100);
    // After the last part this lies past the end of the text, which stops the loop on its next
    // pass.
    at = comma + 1;
  }
  return widths;
}

std::string UnitCountsText(int base, int summary) {
  return "基层户数：" + std::to_string(base) + " 汇总户数：" + std::to_string(summary) + "    ";
}

} // namespace units
