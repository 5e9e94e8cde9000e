/*
 * Judges the text typed in the formula wizard and adapts a cell picked in another task. The check
 * works on a copy in which code marks are plain strings, then takes one of three ways: array
 * condition, batch formula or single formula. Only the first and the last yield a code whose type
 * letter is compared with the expected type.
 */
#include "designer/formula/formula_wizard_rules.h"

#include <vector>

#include "calc/audits/task_audit.h"
#include "calc/compiler/formula_compiler.h"
#include "designer/formula/indicator_refs.h"
#include "designer/formula/sheet_checks.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"

namespace designer::formula {

std::string WithCodeMarksAsText(std::string_view text) {
  static constexpr std::string_view mark = "%CODE%";
  // Marks are located in the upper-cased copy but the pieces are cut from the original, so the
  // rest keeps its case. This relies on upper-casing leaving byte positions unchanged.
  const std::string upper = gbk::UpperCase(text);
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = upper.find(mark); at != std::string::npos; at = upper.find(mark, from)) {
    out.append(text.substr(from, at - from));
    out += "\"CODE\"";
    from = at + mark.size();
  }
  out.append(text.substr(from));
  return out;
}

bool WizardTypeFits(char expected, char compiled) {
  if (expected == '*')
    return true;
  // 'F' takes either number type, while an expected 'N' does not take an 'I'.
  if (expected == 'F')
    return compiled == 'N' || compiled == 'I';
  return expected == compiled;
}

TWizardVerdict WizardAccepts(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                             const TWizardCheck &check, std::string_view text) {
  if (rtl::Trim(text).empty())
    return TWizardVerdict::Accepted;
  const std::string copy = WithCodeMarksAsText(text);
  std::string code;
  if (check.ConditionMode) {
    code = CompileArrayCondition(compiler, sheet, check.Title, copy, true);
  } else if (calc::HasBatchMacro(copy)) {
    // A batch formula stands for its members: each must compile; its type
    // is theirs, not checked here.
    std::vector<std::string> members;
    std::size_t made = 0;
    // The expansion drops members that do not compile and still succeeds if one is left, so the
    // counts must be compared: with three cells and one failure, members holds 2 and made is 3,
    // which is a failed batch.
    if (ExpandBatchFormula(compiler, sheet, copy, members, false, false, &made) &&
        members.size() == made)
      return TWizardVerdict::Accepted;
    return TWizardVerdict::BatchFailed;
  } else {
    code = compiler.CompileFormula(sheet, check.Title, copy);
  }
  if (calc::IsFailedCompile(code))
    return TWizardVerdict::NotCompiled;
  return WizardTypeFits(check.ExpectedType, code[0]) ? TWizardVerdict::Accepted
                                                     : TWizardVerdict::WrongType;
}

std::string OtherTaskPickedText(std::string_view expression, std::string_view picked) {
  const std::size_t arrow = picked.find("->");
  if (arrow == std::string_view::npos)
    return std::string(picked);
  const std::string start = gbk::UpperCase(rtl::Trim(expression));
  if (start.rfind("TC(\"", 0) != 0)
    return std::string(picked);
  // The TC reference's fields: alias, sheet, cell.
  const std::size_t first = start.find(':');
  if (first == std::string::npos)
    return std::string(picked);
  const std::size_t second = start.find(':', first + 1);
  // With TC("T1:S1:A1") the colons are at 6 and 9, giving "S1"; a pick of "S1->B2" then returns
  // "B2". Without a second colon the rest of the text counts as the sheet.
  const std::string sheet =
      start.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  if (sheet != gbk::UpperCase(picked.substr(0, arrow)))
    return std::string(picked);
  return std::string(picked.substr(arrow + 2));
}

} // namespace designer::formula
