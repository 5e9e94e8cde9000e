/*
 * Works out which codes of a group a unit still lacks and appends a row for each. FillRows() finds
 * the bound cell by CellId, takes the sorted candidates from CodesToAdd(), collects the codes
 * already on the unit's rows and adds the difference. The other lookups rest on CodeCell(): when
 * it gives nullptr there is no group, no row is added and the description falls back to a fixed
 * text. The settings travel as key and value text, so WriteOwnKeys() and ReadOwnKeys() must agree
 * on key names and on the comma between codes.
 */
#include "analysis/initplans/init_plan_codes.h"

#include <algorithm>

#include "analysis/initplans/init_plan_rows.h"
#include "common/text/text_routines.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/codes/code_group.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/rp_dataset.h"

namespace analysis {

namespace {

// Gives an empty name when the owner is null or not a main cell.
std::string CellNameOf(const taskmodel::TDataCell &cell) {
  const auto *main = dynamic_cast<const taskmodel::TMainCell *>(cell.Owner);
  return main ? main->CellName() : std::string();
}

// %code% (any case) becomes the marker the code group fills with the code
// as a quoted constant.
std::string CodeMarkerFilter(const std::string &filter) {
  return ReplaceCodeWord(filter, "@code");
}

} // namespace

std::string ReplaceCodeWord(const std::string &text, const std::string &with) {
  std::string result;
  // Used for matching only; the result is copied from the original text, so its case survives. The
  // same index serves both strings, which needs them to be equally long.
  const std::string upper = rtl::UpperCase(text);
  for (std::size_t i = 0; i < text.size();) {
    // With "@code" as the replacement, "%Code%=1" becomes "@code=1". The inserted text is not
    // searched again.
    if (upper.compare(i, 6, "%CODE%") == 0) {
      result += with;
      i += 6;
      continue;
    }
    // Copies a whole GBK character at a time, so the index stays on the start of a character.
    const std::size_t len = gbk::CharLen(text, i);
    result.append(text, i, len);
    i += len;
  }
  return result;
}

taskmodel::TDataCell *TinitplaDataPlan_CODEGROUP::CodeCell(const taskmodel::TReport &report) const {
  // -1 is the default id, meaning that no cell has been set.
  if (CellId < 0)
    return nullptr;
  for (taskmodel::TDataCell *cell : report.DataCells)
    if (cell->Id == CellId)
      return cell;
  return nullptr;
}

const taskmodel::TCode *
TinitplaDataPlan_CODEGROUP::CodeGroup(const taskmodel::TReport &report) const {
  const taskmodel::TDataCell *cell = CodeCell(report);
  if (!cell || rtl::Trim(cell->CodeName).empty())
    return nullptr;
  return dynamic_cast<const taskmodel::TCode *>(report.CodeGroup(rtl::Trim(cell->CodeName)));
}

std::vector<std::string>
TinitplaDataPlan_CODEGROUP::CodesToAdd(const taskmodel::TReport &report) const {
  std::vector<std::string> codes;
  const taskmodel::TCode *group = CodeGroup(report);
  if (!group)
    return codes;
  // A summed table takes leaves only: a parent's row would be a total.
  const bool leavesOnly = LeafOnly || report.IsAutoSum;
  // The dereference holds because CodeGroup() gives a group only when CodeCell() found a cell.
  const std::string cell = CellNameOf(*CodeCell(report));
  // The range test comes before IsLeafIndex(), so a chosen code whose position is negative or past
  // the end is dropped without asking the group.
  auto allowed = [group, leavesOnly](int index) {
    return index >= 0 && index < group->CodeCount() && (!leavesOnly || group->IsLeafIndex(index));
  };
  // Keeps the first spelling of a code: once "A01" is in the list, "a01" is not added.
  auto listed = [&codes](const std::string &code) {
    return std::any_of(codes.begin(), codes.end(),
                       [&code](const std::string &c) { return gbk::SameText(c, code); });
  };
  if (SltByExp) {
    const std::string filter = rtl::Trim(Filter).empty() ? std::string() : CodeMarkerFilter(Filter);
    for (int i = 0; i < group->CodeCount(); ++i) {
      const std::string code = group->CodeAt(i);
      // The duplicate and leaf tests run first, so the formula is evaluated only for codes still
      // in question. A code has to pass both the plan's filter and the group's own condition.
      if (!listed(code) && allowed(i) &&
          group->EvalCodeExpression(filter, code, report.Name, cell, group->ParentCode(code)) &&
          group->MatchesGroupCondition(code, report.Name, false, cell))
        codes.push_back(code);
    }
  } else {
    for (const std::string &code : Codes)
      if (!listed(code) && allowed(group->IndexOfCode(code)))
        codes.push_back(code);
  }
  // Codes chosen by hand are sorted too, so the order of choosing does not affect the order of the
  // rows.
  std::sort(codes.begin(), codes.end(),
            [](const std::string &a, const std::string &b) { return gbk::CompareText(a, b) < 0; });
  return codes;
}

int TinitplaDataPlan_CODEGROUP::FillRows(TInitPlanRun &run) {
  const taskmodel::TDataCell *cell = CodeCell(run.Report);
  if (!AppliesToUnitType(run.UnitType) || !cell)
    return 0;
  const std::vector<std::string> codes = CodesToAdd(run.Report);
  taskmodel::TRpDataset &records = InitPlanTable(run);
  const std::string field = cell->FieldName();
  std::vector<std::string> existing;
  // The unit's codes are all collected before the first row is added, so the walk does not run
  // over rows added here.
  ForEachUnitRow(run, [&records, &existing, &field] {
    existing.push_back(rtl::Trim(records.GetFieldText(field)));
    return false;
  });
  int count = 0;
  for (const std::string &code : codes) {
    // With A01 on a row and A01 and A02 as candidates, one row is added, for A02, and the count is
    // 1.
    if (std::find(existing.begin(), existing.end(), code) != existing.end())
      continue;
    BeginUnitRow(run);
    records.SetFieldText(field, code);
    // The row is posted and flushed before NotifyRowAdded() is called for it.
    records.Post();
    records.Flush();
    ++count;
    NotifyRowAdded(run);
  }
  return count;
}

std::string TinitplaDataPlan_CODEGROUP::Description() const {
  // Report is not stored with the plan; until someone sets it, the description is NoCodeCellText.
  const taskmodel::TDataCell *cell = Report ? CodeCell(*Report) : nullptr;
  if (!cell)
    return NoCodeCellText;
  const std::string leaves = LeafOnly ? "叶子" : "";
  std::string text = "添加由" + CellNameOf(*cell) + "指定的";
  if (SltByExp)
    return text + "满足过滤条件:" + Filter + "的" + leaves + "代码。";
  return text + "选定的:" + (Codes.empty() ? std::string("(空)") : Codes.front()) + "等" + leaves +
         "代码。";
}

void TinitplaDataPlan_CODEGROUP::WriteOwnKeys(std::string &text) const {
  AddPlanValue(text, "cellid", std::to_string(CellId));
  AddPlanValue(text, "sltbyexp", SltByExp ? "true" : "false");
  AddPlanValue(text, "filter.zzexp", Filter);
  AddPlanValue(text, "leafonly", LeafOnly ? "true" : "false");
  std::string codes;
  for (std::size_t i = 0; i < Codes.size(); ++i)
    codes += (i ? "," : "") + Codes[i];
  AddPlanValue(text, "codes", codes);
}

void TinitplaDataPlan_CODEGROUP::ReadOwnKeys(std::string_view text) {
  // Text that is no number gives -1, for which CodeCell() finds nothing and FillRows() adds
  // nothing.
  CellId = rtl::StrToRoundedIntDef(PlanValue(text, "cellid"), -1);
  // Any text other than exactly "true" reads as false.
  SltByExp = PlanValue(text, "sltbyexp") == "true";
  Filter = PlanValue(text, "filter.zzexp");
  LeafOnly = PlanValue(text, "leafonly") == "true";
  // Cleared first, so reading into a plan that already has codes replaces them.
  Codes.clear();
  // Empty pieces are dropped: "A,,B" gives A and B.
  for (const std::string &code : common::SplitToArray(PlanValue(text, "codes"), ","))
    if (!code.empty())
      Codes.push_back(code);
}

} // namespace analysis
