/*
 * Compiles a sheet's cell formulas and derives from them the order in which the cells can be
 * calculated. Each formula is tokenized and compiled, its code is stored in the cell, and its
 * tokens decide whether it can run at once or must wait for other cells of the sheet. A second
 * search follows the stored codes across sheets to find circles, so those codes must be up to date
 * before it runs. The remaining functions test conditions, percentage expressions and audit
 * formulas through the same compiler. Results come back as return values or in the caller's
 * objects, while the compiler carries the message switch and the cross-sheet list.
 */
#include "designer/formula/sheet_checks.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "calc/compiler/formula_compiler_internal.h"
#include "calc/compiler/formula_rewrite.h"
#include "common/text/numeral_text.h"
#include "designer/formula/indicator_refs.h"
#include "lib/class/progress.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "taskmodel/audits/report_audit.h"
#include "taskmodel/audits/report_audit_items.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace designer::formula {

namespace {

using taskmodel::TReport;

// A failed code is this single byte, so CellFormulaRefs, which wants at least two bytes, treats
// such a cell as reading nothing.
const std::string kFailed(1, calc::kCompileAbort);

// The main data cell a reference names on the sheet; nullptr for others.
taskmodel::TDataCell *ChecksDataCell(const TReport &sheet, std::string_view ref) {
  return sheet.DataCellByRef(gbk::UpperCase(ref));
}

// Compiles one data cell's formula and files it by what it reads.
bool CompileOneCellFormula(TDesignCompiler &compiler, TReport &sheet, taskmodel::TDataCell &cell,
                           const std::string &title, TPendingList &independent,
                           TPendingList &dependent) {
  const std::string text = calc::StripFormulaCellIds(cell.FormulaZz);
  // A missing calculation item has been reported; the compile goes on and
  // fails on the item's name.
  const std::string expanded = compiler.ExpandCalcItems(sheet, title, text).value_or(text);
  std::optional<std::vector<std::string>> tokens =
      compiler.TokenizeFormula(sheet, title, expanded, true);
  if (!tokens) {
    // The failure byte replaces whatever code the cell had, so an older code cannot outlive a
    // formula that no longer passes the tokenizer.
    cell.FormulaHz = kFailed;
    return false;
  }
  cell.FormulaHz = compiler.CompileFormula(sheet, title, expanded);
  if (calc::IsFailedCompile(cell.FormulaHz))
    return false;
  // The name is upper-cased here because OrderCellFormulas looks names up in upper case; a
  // mixed-case name would never match and its dependents would not wait.
  TPendingFormula entry{gbk::UpperCase(title), std::move(*tokens)};
  (compiler.ReadsOwnCells(sheet, entry.Tokens) ? dependent : independent)
      .push_back(std::move(entry));
  return true;
}

// The sheet whose cells a reference prefix names: the information sheet
// for "\", the named sheet for "X->", else the sheet itself.
TReport *ChecksSheetOfPrefix(TDesignCompiler &compiler, TReport &sheet, std::string_view ref,
                             std::string_view &rest) {
  // The rest is a view into the reference, so the caller's string must outlive it. "\B2" leaves
  // "B2" on the information sheet, "X->B2" has its arrow at 1 and leaves the text from 3, again
  // "B2", and a plain "B2" passes through unchanged.
  rest = ref;
  if (!ref.empty() && ref[0] == '\\') {
    rest = ref.substr(1);
    return compiler.Sheets().SheetByName(compiler.Sheets().UnitSheetName());
  }
  const std::size_t arrow = calc::fc::FindAligned(ref, "->");
  if (arrow == std::string_view::npos)
    return &sheet;
  rest = ref.substr(arrow + 2);
  return compiler.Sheets().SheetByName(ref.substr(0, arrow));
}

} // namespace

bool CompileSheetCellFormulas(TDesignCompiler &compiler, TReport &sheet, TPendingList &independent,
                              TPendingList &dependent) {
  for (int r = 0; r < sheet.RowCount; ++r)
    for (int c = 0; c < sheet.ColCount; ++c) {
      // A merged area is compiled once, through its main cell; the positions it covers are passed
      // over.
      if (!sheet.IsMainCellAt(r, c))
        continue;
      taskmodel::TMainCell *main = sheet.CellAt(r, c)->MainCell();
      if (main->Kind != taskmodel::ckData || main->DataCell()->FormulaZz.empty())
        continue;
      // Row and column count from 0 while names count rows from 1, so row index 0 gives a name
      // ending in 1. Both lists are appended to, not cleared, and after a failure they still hold
      // the cells compiled before it.
      if (!CompileOneCellFormula(compiler, sheet, *main->DataCell(),
                                 common::ColumnNameOf(c) + std::to_string(r + 1), independent,
                                 dependent))
        return false;
    }
  // Head and foot cells have no grid position, so they are found through the sheet's data cell
  // list and take their name from the owner. Grid cells in that list are skipped here because the
  // loop above has dealt with them.
  for (taskmodel::TDataCell *cell : sheet.DataCells)
    if (cell->Owner && cell->Owner->IsHeadTailCell() && !cell->FormulaZz.empty() &&
        !CompileOneCellFormula(compiler, sheet, *cell, cell->Owner->CellName(), independent,
                               dependent))
      return false;
  return true;
}

std::string OrderCellFormulas(TDesignCompiler &compiler, TReport &sheet, TPendingList &pending) {
  // A count rather than a flag: if a name was filed twice, its readers wait until both entries are
  // placed.
  std::unordered_map<std::string, int> waiting; // upper-cased names still pending
  for (const TPendingFormula &entry : pending)
    ++waiting[entry.Name];
  auto isPending = [&](const std::string &upperName) {
    auto it = waiting.find(upperName);
    return it != waiting.end() && it->second > 0;
  };
  // The names of the cells a range covers; a quoted range of RANK counts
  // only when it is a list of the sheet's cells.
  auto rangeWaits = [&](std::string &token) {
    // Pending names carry no sheet prefix, so a range with "\" or an arrow is not matched against
    // them and causes no wait.
    if (token.find_first_of("\\>") != std::string::npos)
      return false;
    // The parameter refers to the entry's own token, so the quotes are gone for good. On a later
    // pass the token is met as a plain range and validQuotedList is not asked again.
    if (token[0] == '"')
      token = token.substr(1, token.size() - 2);
    std::vector<std::string> names;
    // Expanding a range is only a trial at this point, so messages are switched off around it and
    // the caller's setting is put back afterwards.
    const bool saved = compiler.MessagesOn();
    compiler.MessagesOn() = false;
    ExpandCellList(compiler, sheet, token, names);
    compiler.MessagesOn() = saved;
    if (names.empty())
      return true;
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string &n) { return isPending(gbk::UpperCase(n)); });
  };
  auto validQuotedList = [&](const std::string &token) {
    if (token.size() < 2)
      return false;
    std::optional<std::vector<std::string>> inner =
        compiler.TokenizeFormula(sheet, "", token.substr(1, token.size() - 2), false);
    if (!inner)
      return false;
    // Numbers, commas and operators pass; a token that starts like a name must be a data cell of
    // this sheet, otherwise the quoted text is taken as ordinary text.
    for (const std::string &t : *inner)
      if (!t.empty() && calc::fc::IsNameStart(t[0]) && !ChecksDataCell(sheet, t))
        return false;
    return true;
  };
  std::string order;
  bool removed = true;
  // Repeated passes place each entry that waits for nothing still pending. With C1 reading B1, B1
  // reading A1 and A1 reading no pending cell, the first pass places A1, the second B1, the third
  // C1, giving "A1 B1 C1 ". A pass that places nothing ends the loop, and what is left is stuck. A
  // cell that reads itself stays stuck too, since its own name is pending.
  while (removed && !pending.empty()) {
    removed = false;
    for (std::size_t k = 0; k < pending.size();) {
      TPendingFormula &entry = pending[k];
      const bool hasRank =
          std::any_of(entry.Tokens.begin(), entry.Tokens.end(),
                      [](const std::string &t) { return gbk::SameText(t, "RANK"); });
      bool waits = false;
      for (std::string &token : entry.Tokens) {
        if (token.empty() || token[0] == '@')
          continue;
        // The text "A1:A3" in quotes makes a formula wait only when that formula also uses RANK;
        // elsewhere a quoted token is never a range, colon or not.
        const bool range = token.find(':') != std::string::npos &&
                           (token[0] != '"' || (hasRank && validQuotedList(token)));
        if (range) {
          waits = rangeWaits(token);
        } else if (calc::fc::IsNameStart(token[0]) && !calc::fc::HasReportSeparator(token)) {
          taskmodel::TDataCell *cell = ChecksDataCell(sheet, token);
          // The name is taken from the cell's owner instead of the token, so the lookup uses the
          // owner's own spelling. It has to agree with the name under which the cell was filed, or
          // the dependency goes unnoticed.
          waits = cell && cell->Owner && isPending(gbk::UpperCase(cell->Owner->CellName()));
        }
        if (waits)
          break;
      }
      if (waits) {
        ++k;
        continue;
      }
      // Lowering the count at once lets entries further on in the same pass stop waiting. After
      // the erase the next entry slides into position k, so k must not advance here.
      order += entry.Name + " ";
      --waiting[entry.Name];
      pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(k));
      removed = true;
    }
  }
  if (pending.empty())
    return order;
  std::string names;
  for (const TPendingFormula &entry : pending)
    names += entry.Name + " ";
  compiler.Compiler().ShowCaptionedMessage("公式检查", "对报表的公式分析中发现错误：\n表元：" +
                                                           names + "的公式之间有循环调用！");
  // The partial order is dropped, so the caller gets the failure byte alone and not a sequence
  // that leaves cells out.
  return kFailed;
}

std::string SheetFormulaOrder(TDesignCompiler &compiler, TReport &sheet) {
  TPendingList independent, dependent;
  if (!CompileSheetCellFormulas(compiler, sheet, independent, dependent))
    return std::string();
  // A sheet without formulas gives "||", which keeps it distinct from the empty string of a failed
  // compile. The independent cells keep the order in which they were compiled, as none of them
  // reads another cell of the sheet.
  std::string order;
  for (const TPendingFormula &entry : independent)
    order += entry.Name + " ";
  order += "||";
  if (!dependent.empty())
    order += OrderCellFormulas(compiler, sheet, dependent);
  return order;
}

bool ExpandCellArray(TDesignCompiler &compiler, TReport &sheet, std::string_view name,
                     std::vector<std::string> &list) {
  auto add = [&list](std::string cell) {
    if (std::find(list.begin(), list.end(), cell) == list.end())
      list.push_back(std::move(cell));
  };
  const std::size_t colon = name.find(':');
  if (colon == std::string_view::npos) {
    // A single name is added as it was written, without upper-casing, so callers that compare
    // names fold the case themselves.
    if (!IsGridCellName(name)) {
      compiler.ReportFormulaError(&sheet, "", "表元数组" + std::string(name) + "内起止表元非法！");
      return false;
    }
    add(std::string(name));
    return true;
  }
  std::string_view first, last;
  // The two upper-cased strings need names of their own because the views for the first and last
  // cell point into them. The sheet comes from the first end; a prefix on the second is just
  // stripped, so "X->A1:C3" and "X->A1:X->C3" cover the same cells.
  const std::string upFirst = gbk::UpperCase(name.substr(0, colon));
  const std::string upLast = gbk::UpperCase(name.substr(colon + 1));
  TReport *owner = ChecksSheetOfPrefix(compiler, sheet, upFirst, first);
  ChecksSheetOfPrefix(compiler, sheet, upLast, last);
  int r0 = 0, c0 = 0, r1 = 0, c1 = 0;
  if (!owner || !taskmodel::ParseGridAddress(first, r0, c0) ||
      !taskmodel::ParseGridAddress(last, r1, c1)) {
    compiler.ReportFormulaError(&sheet, "", "表元数组" + std::string(name) + "内起止表元非法！");
    return false;
  }
  // The ends may be any two opposite corners. "A3:C1" has its rows swapped and its columns left
  // alone, and then covers the same block as "A1:C3".
  if (r0 > r1)
    std::swap(r0, r1);
  if (c0 > c1)
    std::swap(c0, c1);
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c)
      if (owner->IsMainCellAt(r, c))
        add(common::ColumnNameOf(c) + std::to_string(r + 1));
  return true;
}

bool ExpandCellList(TDesignCompiler &compiler, TReport &sheet, std::string_view text,
                    std::vector<std::string> &list) {
  std::size_t from = 0;
  // Comparing with <= lets the empty piece after a trailing comma through to ExpandCellArray:
  // "A1," has length 3 and a second round starts at 3. An empty text likewise makes one round with
  // an empty name.
  while (from <= text.size()) {
    std::size_t comma = text.find(',', from);
    if (comma == std::string_view::npos)
      comma = text.size();
    if (!ExpandCellArray(compiler, sheet, calc::fc::Trim(text.substr(from, comma - from)), list)) {
      // This also removes names the caller had in the list before the call.
      list.clear();
      return false;
    }
    from = comma + 1;
  }
  return true;
}

namespace {

// The cells the stored code of a calculated cell "SHEET->CELL" reads, each
// as "SHEET->CELL" upper-cased; clauses are left out, their cells being
// rows of their table.
std::vector<std::string> CellFormulaRefs(TDesignCompiler &compiler, const std::string &entry) {
  std::vector<std::string> refs;
  const std::size_t arrow = entry.find("->");
  TReport *sheet = compiler.Sheets().SheetByName(entry.substr(0, arrow));
  if (!sheet)
    return refs;
  const std::string code = entry.substr(0, arrow);
  taskmodel::TDataCell *cell = ChecksDataCell(*sheet, entry.substr(arrow + 2));
  // The references come from the stored code, not from the source text, so a cell that has not
  // been compiled, or failed, is a dead end for the walk.
  if (!cell || cell->FormulaZz.empty() || cell->FormulaHz.size() < 2)
    return refs;
  auto add = [&refs](std::string ref) {
    if (std::find(refs.begin(), refs.end(), ref) == refs.end())
      refs.push_back(std::move(ref));
  };
  // The first byte of a code tells its result type, as "L" does for a logical one, and is not part
  // of the words that follow.
  const std::string_view stored = std::string_view(cell->FormulaHz).substr(1);
  int clauseDepth = 0;
  std::size_t p = 0;
  while (p < stored.size()) {
    while (p < stored.size() && static_cast<unsigned char>(stored[p]) <= ' ')
      ++p;
    std::size_t e = p;
    while (e < stored.size() && static_cast<unsigned char>(stored[e]) > ' ')
      ++e;
    const std::string_view word = stored.substr(p, e - p);
    p = e;
    if (word.empty())
      continue;
    // The opening word raises the depth before the test further down, so the word itself is
    // skipped together with all that follows up to the matching "%)%".
    if (word.starts_with("(SUMIF;") || word.starts_with("(MAXIF;") || word.starts_with("(COUNTIF;"))
      ++clauseDepth;
    // The lower bound of 0 keeps a closing mark without a counted opening from making the depth
    // negative, which would leave a later clause unrecognized.
    if (word.ends_with("%)%")) {
      clauseDepth = std::max(0, clauseDepth - 1);
      continue;
    }
    if (clauseDepth > 0 || !calc::fc::IsNameStart(word[0]))
      continue;
    const std::string up = gbk::UpperCase(word);
    if (up.find(':') == std::string::npos) {
      // A bare name is given the sheet of the formula: B2 in a formula on S1 becomes "S1->B2". A
      // word that turns out to be no data cell does no harm, since it becomes a node without reads
      // and is pruned first.
      add(up.find("->") != std::string::npos ? up : gbk::UpperCase(code) + "->" + up);
      continue;
    }
    const std::size_t wordArrow = up.find("->");
    // Expansion returns bare cell names, so the prefix is kept apart and put back on each:
    // "S2->A1:A2" gives "S2->A1" and "S2->A2" when both are main cells. A range that cannot be
    // expanded adds nothing.
    const std::string prefix =
        wordArrow == std::string::npos ? gbk::UpperCase(code) : up.substr(0, wordArrow);
    std::vector<std::string> names;
    const bool saved = compiler.MessagesOn();
    compiler.MessagesOn() = false;
    ExpandCellList(compiler, *sheet, up, names);
    compiler.MessagesOn() = saved;
    for (std::string &name : names)
      add(prefix + "->" + name);
  }
  return refs;
}

} // namespace

bool FindCrossSheetCycles(TDesignCompiler &compiler, lib::IProgress *progress) {
  if (compiler.CrossSheetRefList.empty())
    return false;
  // The closure, in the order a depth-first walk from each listed cell
  // reaches the cells: each once, with the cells its formula reads.
  std::unordered_map<std::string, int> index;
  std::vector<std::string> names;
  std::vector<std::vector<int>> reads;
  auto nodeOf = [&](const std::string &name, bool &added) {
    // The node number is the current length of the name list, so the map, the names and the reads
    // stay in step as long as all three grow together here.
    auto [it, fresh] = index.emplace(gbk::UpperCase(name), static_cast<int>(names.size()));
    added = fresh;
    if (fresh) {
      names.push_back(it->first);
      reads.emplace_back();
    }
    return it->second;
  };
  struct TFrame {
    int Node;
    std::vector<std::string> Refs;
    std::size_t Next = 0;
  };
  std::vector<TFrame> stack;
  auto open = [&](int node) {
    // The very first cell opened gives no step. The pruning further down steps again for each cell
    // it drops.
    if (progress && node > 0)
      progress->Step(0);
    stack.push_back({node, CellFormulaRefs(compiler, names[static_cast<std::size_t>(node)])});
  };
  // The walk runs over a copy, so the loop does not depend on the compiler's list staying
  // unchanged while the compiler is in use.
  const std::vector<std::string> listed = compiler.CrossSheetRefList;
  for (const std::string &entry : listed) {
    bool added = false;
    const int start = nodeOf(entry, added);
    if (!added)
      continue;
    open(start);
    while (!stack.empty()) {
      TFrame &top = stack.back();
      if (top.Next >= top.Refs.size()) {
        stack.pop_back();
        continue;
      }
      // The node is copied out before anything is opened, because pushing a frame may move the
      // stack and leave the reference to its top dangling. The reads are likewise indexed after
      // nodeOf, which may have enlarged them.
      const int from = top.Node;
      const int to = nodeOf(top.Refs[top.Next++], added);
      reads[static_cast<std::size_t>(from)].push_back(to);
      if (added)
        open(to);
    }
  }
  // Pruning: a cell none of whose read cells remains goes, until only the
  // cells on a circle or leading into one remain.
  const std::size_t n = names.size();
  std::vector<std::vector<int>> readers(n);
  std::vector<int> remaining(n, 0);
  for (std::size_t from = 0; from < n; ++from) {
    std::vector<int> &list = reads[from];
    // Counting each read cell once makes the remaining count equal to the number of times this
    // cell appears in the readers lists, so it reaches zero exactly when the last cell it reads
    // has gone.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    remaining[from] = static_cast<int>(list.size());
    for (int to : list)
      readers[static_cast<std::size_t>(to)].push_back(static_cast<int>(from));
  }
  std::vector<int> queue;
  std::vector<bool> gone(n, false);
  for (std::size_t k = 0; k < n; ++k)
    if (remaining[k] == 0)
      queue.push_back(static_cast<int>(k));
  while (!queue.empty()) {
    const int node = queue.back();
    queue.pop_back();
    gone[static_cast<std::size_t>(node)] = true;
    if (progress)
      progress->Step(0);
    // If A reads B and D, B reads A, and C reads A, then D goes first and A drops from 2 to 1.
    // Nothing else reaches zero, so A, B and C are reported, C because it leads into the circle.
    for (int reader : readers[static_cast<std::size_t>(node)])
      if (--remaining[static_cast<std::size_t>(reader)] == 0)
        queue.push_back(reader);
  }
  std::string circle;
  for (std::size_t k = 0; k < n; ++k)
    if (!gone[k])
      circle += (circle.empty() ? "" : "，") + names[k];
  if (circle.empty())
    return false;
  compiler.Compiler().ShowCaptionedMessage("公式检查", "表间公式定义发现循环调用:" + circle);
  return true;
}

namespace {

// Every occurrence of `from` (ASCII case ignored) replaced by `to`.
std::string ChecksReplaceText(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  // Positions found in the upper-cased copy are used to cut the original text, so upper-casing has
  // to keep the length. Inserted text is not searched again, which lets "@rpt" be replaced by a
  // quoted "@rpt" without looping. The searched text must not be empty.
  const std::string upText = gbk::UpperCase(text), upFrom = gbk::UpperCase(from);
  std::size_t p = 0;
  while (true) {
    const std::size_t at = calc::fc::FindAligned(upText, upFrom, p);
    if (at == std::string::npos) {
      out.append(text.substr(p));
      return out;
    }
    out.append(text.substr(p, at - p));
    out.append(to);
    p = at + from.size();
  }
}

} // namespace

bool CheckConditionSyntax(TDesignCompiler &compiler, TReport &sheet, std::string_view condition,
                          std::string_view title) {
  if (calc::fc::Trim(condition).empty())
    return true;
  std::string text = ChecksReplaceText(condition, "@UpId", "\"UpId\"");
  text = ChecksReplaceText(text, "@Id", "\"Id\"");
  const std::string code = compiler.CompileFormula(sheet, title, text);
  if (calc::IsFailedCompile(code))
    return false;
  // A condition has to yield a logical value; an expression such as a plain sum compiles but is
  // refused here with its own message.
  if (code[0] == 'L')
    return true;
  compiler.ReportFormulaError(&sheet, title, "审核公式求值返回类型必须为逻辑型！");
  return false;
}

namespace {

// The values index the title table in CompileConditionLines, so the order here and there must
// change together.
enum class TConditionKind { Row, Col, CellEdit, CellHide };

// Compiles the lines of one condition text into `code`.
void CompileConditionLines(TDesignCompiler &compiler, TReport &sheet, const std::string &text,
                           TConditionKind kind, std::string &code) {
  static constexpr const char *kTitles[] = {"报表行隐藏条件公式", "报表列隐藏条件公式",
                                            "报表表元禁止编辑公式", "报表表元不可见条件公式"};
  const char *title = kTitles[static_cast<int>(kind)];
  std::vector<std::pair<std::string, std::string>> items; // name, code
  std::string lastCode;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos)
      end = text.size();
    const std::string line(calc::fc::Trim(std::string_view(text).substr(from, end - from)));
    from = end + 1;
    if (line.empty())
      continue;
    std::string name = "all";
    std::string condition = line;
    // An equals sign may also be a comparison, so the part before it counts as a name only when it
    // is a known sheet, ".EXP" and a number. "S1.EXP2=A1>0" splits at the sign if S1 exists;
    // "A1=5" stays whole and goes under "all".
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) {
      const std::string head = gbk::UpperCase(calc::fc::Trim(std::string_view(line).substr(0, eq)));
      const std::size_t exp = head.find(".EXP");
      std::optional<int> number;
      if (exp != std::string::npos)
        number = calc::fc::ReadPlainInt(std::string_view(head).substr(exp + 4));
      if (number && compiler.Sheets().SheetByName(head.substr(0, exp))) {
        name = std::string(calc::fc::Trim(std::string_view(line).substr(0, eq)));
        condition = std::string(calc::fc::Trim(std::string_view(line).substr(eq + 1)));
      }
    }
    std::string compiled;
    if (!condition.empty()) {
      std::string source = ChecksReplaceText(condition, "@rpt", "\"@rpt\"");
      if (kind == TConditionKind::CellEdit || kind == TConditionKind::CellHide)
        source = ChecksReplaceText(source, "@cell", "\"@cell\"");
      // The compiler is given a number where the row or column marker stands, so that the line can
      // be compiled, and the marker is put back into the finished code afterwards. The quoted
      // "@rpt" and "@cell" are not turned back in this way.
      const char *place = kind == TConditionKind::Row   ? "@row"
                          : kind == TConditionKind::Col ? "@col"
                                                        : nullptr;
      if (place)
        source = ChecksReplaceText(source, place, "1234567");
      compiled = compiler.CompileFormulaQuiet(sheet, title, source);
      // The exception leaves the code parameter as it was, since it is written only after the last
      // line has compiled.
      if (calc::IsFailedCompile(compiled) || compiled[0] != 'L')
        throw rtl::Exception("不合法的公式:" + line);
      if (place)
        compiled = ChecksReplaceText(compiled, "1234567", place);
    }
    lastCode = compiled;
    auto same = std::find_if(items.begin(), items.end(),
                             [&](const auto &item) { return item.first == name; });
    // A repeated name keeps its first position but takes the later code; two lines without a name
    // therefore leave the second one under "all".
    if (same != items.end())
      same->second = compiled;
    else
      items.emplace_back(name, compiled);
  }
  // For cell conditions each line is still compiled and checked, but the code kept is that of the
  // last line that is not blank.
  if (kind == TConditionKind::CellEdit || kind == TConditionKind::CellHide) {
    code = lastCode;
    return;
  }
  code.clear();
  for (const auto &[name, item] : items)
    code += (code.empty() ? "" : ";") + name + "=" + item;
}

// The first place of `c` outside double quotes and parentheses, from the
// left or, with `last`, the last one.
std::size_t ChecksFindOutside(std::string_view text, char c, bool last) {
  std::size_t found = std::string_view::npos;
  int depth = 0;
  bool quoted = false;
  // In "(A1/B1)/C1" the slash at 3 lies at depth 1 and is passed over, so the one at 7 is found.
  // Parentheses inside quotes do not change the depth.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '"')
      quoted = !quoted;
    else if (quoted)
      continue;
    else if (ch == '(')
      ++depth;
    else if (ch == ')')
      --depth;
    else if (ch == c && depth == 0) {
      found = i;
      if (!last)
        return found;
    }
  }
  return found;
}

} // namespace

void CompileVisibleAndEditConditions(TDesignCompiler &compiler, TReport &sheet,
                                     TVisibleEditConditions &conditions) {
  // The codes are stored one kind at a time, so when a line raises an exception the kinds before
  // it already have their new code and the later ones keep the old.
  CompileConditionLines(compiler, sheet, conditions.RowText, TConditionKind::Row,
                        conditions.RowCode);
  CompileConditionLines(compiler, sheet, conditions.ColText, TConditionKind::Col,
                        conditions.ColCode);
  CompileConditionLines(compiler, sheet, conditions.CellEditText, TConditionKind::CellEdit,
                        conditions.CellEditCode);
  CompileConditionLines(compiler, sheet, conditions.CellHideText, TConditionKind::CellHide,
                        conditions.CellHideCode);
}

bool SplitPercentIndicator(TDesignCompiler &compiler, TReport &sheet, std::string_view text,
                           std::string &numerator, std::string &denominator, double &factor) {
  // The first slash divides, so "A1/B1/C1" has the denominator "B1/C1". Without a slash the three
  // results are left untouched.
  const std::size_t slash = ChecksFindOutside(text, '/', false);
  if (slash == std::string_view::npos) {
    compiler.ReportFormulaError(&sheet, "求百分比的指标:" + std::string(text),
                                "求百分比的指标不符合要求，允许的模式为：\r\nExp1 / Exp2");
    return false;
  }
  numerator = std::string(calc::fc::Trim(text.substr(0, slash)));
  denominator = std::string(calc::fc::Trim(text.substr(slash + 1)));
  factor = 1.0;
  // For "A1 / B1 * 100" the slash is at 3 and the star at 8, which gives "B1" and the factor 100.
  // "A1 / B1 * 2" keeps "B1 * 2" and the factor 1. In "A1 * 100 / B1" the star comes before the
  // slash and stays in the numerator.
  const std::size_t star = ChecksFindOutside(text, '*', true);
  double number = 0;
  if (star != std::string_view::npos && star > slash &&
      rtl::TryStrToFloat(calc::fc::Trim(text.substr(star + 1)), number) &&
      std::fabs(number - 100) < 1e-8) {
    denominator = std::string(calc::fc::Trim(text.substr(slash + 1, star - slash - 1)));
    factor = number;
  }
  // The codes are thrown away; compiling serves as a test, and the parts and the factor are
  // already set even when it fails.
  return !calc::IsFailedCompile(compiler.CompileFormula(sheet, "百分比指标", numerator)) &&
         !calc::IsFailedCompile(compiler.CompileFormula(sheet, "百分比指标", denominator));
}

std::string CompileArrayCondition(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                                  std::string_view title, std::string_view text, bool strict) {
  std::string condition(calc::fc::Trim(text));
  const bool batch =
      condition.find('[') != std::string::npos && condition.find(']') != std::string::npos;
  if (batch) {
    std::vector<std::string> members;
    ExpandBatchFormula(compiler, sheet, condition, members, true, true);
    if (members.empty()) {
      if (strict)
        compiler.ShowError("表元数组" + std::string(title) + "解析失败");
      return std::string();
    }
    // The parentheses keep the operators inside one member from binding with the joining "&":
    // members X and Y become "(X) & (Y)".
    condition = "(" + members.front() + ")";
    for (std::size_t i = 1; i < members.size(); ++i)
      condition += " & (" + members[i] + ")";
  }
  return strict ? compiler.CompileFormula(sheet, title, condition)
                : compiler.CompileFormulaQuiet(sheet, title, condition);
}

bool CheckSheetAuditFormulas(TDesignCompiler &compiler, taskmodel::TReport &sheet, bool strict) {
  for (int i = 0; i < sheet.AuditItems.Count(); ++i) {
    const std::string &formula = sheet.AuditItems.At(i)->zz;
    // The built-in check of empty cells is no formula.
    if (formula.starts_with(taskmodel::BuiltinAuditFormula))
      continue;
    // The code is tested and not stored, so this check leaves the audit items unchanged.
    if (calc::IsFailedCompile(
            CompileArrayCondition(compiler, sheet, "审核公式：" + formula, formula, strict)))
      return false;
  }
  return true;
}

} // namespace designer::formula
