/*
 * Judges references, lists of names and formulas by type sets, and expands batch formulas. A
 * reference is split at "->" into a sheet prefix and a cell part; the sheet is found first, then
 * the cell is looked up on it. List parsing builds on these checks, and batch expansion builds on
 * list parsing, compiling one formula for each row of names. Functions with a message switch share
 * one pattern: the refusal is shown if asked for, and false is returned either way.
 */
#include "designer/formula/indicator_refs.h"

#include <algorithm>

#include "analysis/areas/indicator_rules.h"
#include "calc/compiler/formula_compiler_internal.h"
#include "calc/compiler/formula_rewrite.h"
#include "platform/gbk/gbk.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace designer::formula {

namespace {

using taskmodel::TReport;

bool InSet(TTypeSet set, char c) {
  return set.find(c) != std::string_view::npos;
}

struct TTypeWord {
  char Letter;
  const char *Word;
};
// The order of this table, not that of the set, fixes the order of the words: "NI" joined by "或"
// gives "整型或浮点型". Markers such as "H" have no entry and add no word.
constexpr TTypeWord kTypeWords[] = {
    {'L', "逻辑型"}, {'I', "整型"}, {'N', "浮点型"}, {'C', "字符型"}, {'D', "日期型"}};

// The data types of a set in words ("整型或浮点型").
std::string TypeSetText(TTypeSet set) {
  return TypeSetWords(set, "或");
}

// The cell name without its sheet, trimmed and upper-cased: "s1-> a1" gives "A1".
std::string CellPart(std::string_view name) {
  const std::size_t arrow = calc::fc::FindAligned(name, "->");
  return gbk::UpperCase(
      calc::fc::Trim(arrow == std::string_view::npos ? name : name.substr(arrow + 2)));
}

// Empty when there is no arrow, which SheetOfRef takes to mean the current sheet.
std::string RefPrefix(std::string_view name) {
  const std::size_t arrow = calc::fc::FindAligned(name, "->");
  return arrow == std::string_view::npos ? std::string()
                                         : gbk::UpperCase(calc::fc::Trim(name.substr(0, arrow)));
}

bool IsCellName(TDesignCompiler &compiler, TReport &sheet, std::string_view name) {
  TReport *target = SheetOfRef(compiler, sheet, name);
  return target && target->CellByRef(CellPart(name)) != nullptr;
}

} // namespace

std::string TypeSetWords(TTypeSet set, std::string_view separator) {
  std::string text;
  for (const TTypeWord &w : kTypeWords)
    if (InSet(set, w.Letter))
      text += (text.empty() ? "" : std::string(separator)) + w.Word;
  return text;
}

bool IsCalcItemRef(std::string_view text) {
  // The length test keeps "%%", a pair of marks with no name between them, from counting as a
  // reference.
  return text.size() > 2 && text.front() == '%' && text.back() == '%';
}

char CalcItemTypeLetter(const taskmodel::TTaskHeader &task, std::string_view name) {
  // The marks are put back around the name here, so callers pass it without them, as
  // IsValidIndicatorRef does.
  const char letter =
      analysis::CalcItemTypeLetter(task, "%" + std::string(calc::fc::Trim(name)) + "%");
  return letter ? letter : ' ';
}

TReport *SheetOfRef(TDesignCompiler &compiler, TReport &sheet, std::string_view name) {
  const std::string prefix = RefPrefix(name);
  if (prefix.empty())
    return &sheet;
  return compiler.Sheets().SheetByName(prefix);
}

bool CheckFormulaType(TDesignCompiler &compiler, TReport &sheet, std::string_view formula,
                      std::string_view title, TTypeSet typeSet) {
  const std::string code = compiler.CompileFormula(sheet, title, formula);
  if (calc::IsFailedCompile(code)) {
    // Only a blank formula gets a message of its own here; other failed compiles return false
    // without a further one.
    if (calc::fc::Trim(formula).empty())
      compiler.ShowError(std::string(title) + "不能为空!");
    return false;
  }
  if (InSet(typeSet, code[0]))
    return true;
  compiler.ShowError(std::string(formula) + "不是" + TypeSetText(typeSet) + "指标!");
  return false;
}

// The kinds are taken by value because the markers "H" and "P" add the planar kind to this call's
// own copy.
bool IsValidIndicatorRef(TDesignCompiler &compiler, TReport &sheet, std::string_view name,
                         TTypeSet typeSet, std::vector<int> sheetKinds) {
  if (InSet(typeSet, 'H') || InSet(typeSet, 'P'))
    sheetKinds.push_back(taskmodel::rkPlanar);
  TReport *target = SheetOfRef(compiler, sheet, name);
  // Kinds 2 and 3 are refused only on another sheet; the current sheet is judged by sheetKinds at
  // the end.
  if (target != &sheet && (!target || target->Kind == 2 || target->Kind == 3))
    return false;
  if (!target)
    return false;
  const std::string trimmed(calc::fc::Trim(name));
  // A calculated indicator is decided here by "Z" and its type letter alone; neither a cell lookup
  // nor the list of kinds plays a part.
  if (IsCalcItemRef(trimmed))
    return InSet(typeSet, 'Z') &&
           InSet(typeSet,
                 CalcItemTypeLetter(compiler.Sheets().Header(),
                                    std::string_view(trimmed).substr(1, trimmed.size() - 2)));
  const calc::TCellInfo info = compiler.Adapter(*target).LookupCell(CellPart(name));
  const bool dataCell = info.Kind != calc::TCellInfo::None && info.Letter != ' ';
  const bool planar = target->Kind == taskmodel::rkPlanar;
  // On a planar sheet the right type is not enough, "P" is needed too; the total row is then
  // settled by the two corrections below.
  bool passes = dataCell && InSet(typeSet, info.Letter) && (InSet(typeSet, 'P') || !planar);
  // A total row lies below a variable-length table's data row.
  const bool totalRow = planar && target->HasPlanarSumRow() &&
                        info.Kind == calc::TCellInfo::MainCell && info.Row > target->DataRowIndex();
  // With "H" and "N" in the set, a total row cell passes whatever its own type letter is.
  if (!passes && dataCell && InSet(typeSet, 'H') && totalRow && InSet(typeSet, 'N'))
    passes = true;
  // "P" alone does not open the total row: with the set "NP", an N cell passes above, but is
  // refused here if it lies in that row.
  if (passes && planar && totalRow && !InSet(typeSet, 'H'))
    passes = false;
  return passes &&
         std::find(sheetKinds.begin(), sheetKinds.end(), target->Kind) != sheetKinds.end();
}

bool CheckIndicatorListTypes(TDesignCompiler &compiler, TReport &sheet,
                             const std::vector<std::string> &names, TTypeSet typeSet,
                             std::string &failing, bool stopAtFirst) {
  for (const std::string &name : names) {
    // With "H" or "P" in the set, planar sheets are accepted besides kinds 0 and 4, since
    // IsValidIndicatorRef adds them.
    if (IsValidIndicatorRef(compiler, sheet, name, typeSet, {0, 4}))
      continue;
    // Without stopAtFirst the result is true even after failures, and this name is the only sign
    // of them. It is not cleared at the start, so the caller must pass it empty.
    failing = name;
    if (stopAtFirst) {
      compiler.ShowError("\"" + name + "\"非法!\r" + IndicatorRequirementText(typeSet, false));
      return false;
    }
  }
  return true;
}

std::string IndicatorRequirementText(TTypeSet typeSet, bool formulaAllowed) {
  return analysis::CellTypeRuleText(analysis::MakeRuleSet(typeSet), formulaAllowed, false);
}

bool ParseCellNameList(TDesignCompiler &compiler, TReport &sheet, std::string_view text,
                       std::vector<std::string> &names, bool showMessages, bool cellsOnly,
                       bool anyArray) {
  std::string compact;
  // Drops blanks and control characters anywhere in the text. The cast matters: where char is
  // signed, the bytes of Chinese characters are negative and would be dropped as well.
  for (char c : text)
    if (static_cast<unsigned char>(c) > ' ')
      compact += c;
  // Blank text succeeds and leaves names as it was; otherwise the list is cleared before parsing,
  // and a refusal leaves the names read so far.
  if (compact.empty())
    return true;
  names.clear();
  auto refuse = [&](const std::string &message) {
    if (showMessages)
      compiler.ShowError(message);
    return false;
  };
  std::size_t from = 0;
  // The "<=" allows one more round after a final comma. For "A1," that round starts at 3, the
  // size, finds an empty part and ends the list; for "," or "A1,,B1" an empty part is refused.
  while (from <= compact.size()) {
    std::size_t comma = compact.find(',', from);
    if (comma == std::string::npos)
      comma = compact.size();
    const std::string part = compact.substr(from, comma - from);
    from = comma + 1;
    if (comma == compact.size() && part.empty() && !names.empty())
      break; // a trailing comma ends the list
    const std::size_t colon = part.find(':');
    if (colon != std::string::npos) {
      const std::string first = part.substr(0, colon), last = part.substr(colon + 1);
      // Both ends must carry the same prefix, so "S1->A1:S1->A3" goes on while "S1->A1:A3" is
      // refused.
      if (RefPrefix(first) != RefPrefix(last))
        return refuse("\"" + part + "\"表元不合法");
      if (!anyArray && !(IsCellName(compiler, sheet, first) && IsCellName(compiler, sheet, last)))
        return refuse("\"" + part + "\"表元越界");
      for (std::string &name : calc::ExpandCellRange(sheet, part))
        names.push_back(std::move(name));
      continue;
    }
    if (part.empty())
      return refuse("表元名不合法（不允许逗号前的表元名为空）！");
    if (cellsOnly && !IsCellName(compiler, sheet, part))
      return refuse("\"" + part + "\"非法！");
    names.push_back(gbk::UpperCase(part));
  }
  return true;
}

bool ExpandBatchFormula(TDesignCompiler &compiler, TReport &sheet, std::string_view formula,
                        std::vector<std::string> &formulas, bool showMessages, bool logicalOnly,
                        std::size_t *members) {
  if (calc::fc::Trim(formula).empty())
    return false;
  // The text before each bracketed group, then the text after the last.
  std::vector<std::string> groups, pattern;
  std::string rest(formula);
  for (;;) {
    const std::size_t open = rest.find('[');
    // A "[" without a closing "]" ends the splitting and stays in the text as it is.
    const std::size_t close = open == std::string::npos ? open : rest.find(']', open);
    if (close == std::string::npos)
      break;
    groups.push_back(rest.substr(open + 1, close - open - 1));
    pattern.push_back(rest.substr(0, open));
    // For "SUM([A1:A3])>0" the brackets are at 4 and 10: the group is "A1:A3", its pattern "SUM("
    // and the rest ")>0".
    rest = rest.substr(close + 1);
  }
  auto refuse = [&](const std::string &message) {
    if (showMessages)
      compiler.ShowError(message);
    return false;
  };
  std::vector<std::vector<std::string>> lists;
  // Turns false when an end of some range is not a cell of its sheet. Lists of unequal length are
  // then tolerated and the shortest sets the number of rows; otherwise 3 names beside 2 are
  // refused.
  bool properArrays = true;
  for (const std::string &group : groups) {
    std::size_t from = 0;
    while (from <= group.size()) {
      std::size_t comma = group.find(',', from);
      if (comma == std::string::npos)
        comma = group.size();
      const std::string part = group.substr(from, comma - from);
      const std::size_t colon = part.find(':');
      if (colon != std::string::npos && !(IsCellName(compiler, sheet, part.substr(0, colon)) &&
                                          IsCellName(compiler, sheet, part.substr(colon + 1))))
        properArrays = false;
      from = comma + 1;
    }
  }
  for (const std::string &group : groups) {
    std::vector<std::string> names;
    if (!ParseCellNameList(compiler, sheet, group, names, showMessages, true, true))
      return refuse("表元数组" + std::string(formula) + "不合法！");
    lists.push_back(std::move(names));
  }
  // Without brackets there is one row, the formula itself.
  std::size_t rows = 1;
  if (!lists.empty()) {
    rows = lists.front().size();
    for (const std::vector<std::string> &list : lists) {
      if (list.size() != lists.front().size() && properArrays)
        return refuse("表元数组" + std::string(formula) + "维数不相等！");
      rows = std::min(rows, list.size());
    }
    // An empty group such as "[]" parses successfully but gives no names, so it is caught here.
    if (rows == 0)
      return refuse("表元数组" + std::string(formula) + "不合法！");
  }
  // Set only once the lists have passed, and before compiling, so the caller can tell how many
  // members were dropped.
  if (members)
    *members = rows;
  for (std::size_t i = 0; i < rows; ++i) {
    std::string text;
    // Each pattern has its list at the same index, and rows is no larger than the shortest list,
    // so both lookups stay in range.
    for (std::size_t g = 0; g < pattern.size(); ++g)
      text += pattern[g] + lists[g][i];
    text += rest;
    const std::string code = compiler.CompileFormulaQuiet(sheet, text, text);
    // Members that fail are left out without a message. The results are appended, so formulas
    // should come in empty if the return value is to speak for this call alone.
    if (!calc::IsFailedCompile(code) && (!logicalOnly || code[0] == 'L'))
      formulas.push_back(text);
  }
  return !formulas.empty();
}

} // namespace designer::formula
