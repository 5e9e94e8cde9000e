/*
 * Edits formula texts at token or byte level, without compiling them, so that cell references can
 * be renamed, collected, shifted, tagged, described or turned into markers. The token-based
 * functions call TokenizeFormula, change single tokens and join the list again; the compiler holds
 * the cut-out conditional clauses, so they are read straight after tokenising and restored before
 * joining, except in BlockFormulaOf. Tagging and retagging work as a pair: ids are written behind
 * names while those names still find their cells, and later the ids find the cells under their
 * current names. Retagging, tag stripping and SVAL replacement scan the text itself, so they need
 * no compiler.
 */
#include "calc/compiler/formula_rewrite.h"

#include <algorithm>

#include "calc/compiler/formula_compiler_internal.h"
#include "common/text/numeral_text.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"

namespace calc {
namespace {

bool RewriteIsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// LookupCell expects an upper-cased name, while tokens may come unfolded with the user's own case,
// hence the folding here.
bool IsReportCell(IFormulaReport &report, const std::string &token) {
  return report.LookupCell(gbk::UpperCase(token)).Kind != TCellInfo::None;
}

// Narrower than IsReportCell: label cells carry a blank letter and head or foot variables another
// kind, so both are refused.
bool IsMainDataCell(IFormulaReport &report, const std::string &token) {
  const TCellInfo info = report.LookupCell(gbk::UpperCase(token));
  return info.Kind == TCellInfo::MainCell && info.Letter != ' ';
}

// One or two letters and one to four digits: 0-based row and column.
bool ParseRewriteAddress(std::string_view name, int &row, int &col) {
  // Everything after the leading letters counts as digits here; the loop below refuses the name if
  // one of those characters is not a digit. The limit of four also keeps the row far from
  // overflow.
  std::size_t letters = 0;
  while (letters < name.size() && RewriteIsLetter(name[letters]))
    ++letters;
  const std::size_t digits = name.size() - letters;
  if (letters < 1 || letters > 2 || digits < 1 || digits > 4)
    return false;
  col = 0;
  // Letters are base 26 without a zero, A being 1, so the column is counted from 1 and then
  // lowered. AB12 gives 1 * 26 + 2 = 28, so column 27, and row 11.
  for (std::size_t i = 0; i < letters; ++i)
    col = col * 26 + (gbk::AsciiUpper(name[i]) - 'A' + 1);
  --col;
  row = 0;
  for (std::size_t i = letters; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9')
      return false;
    row = row * 10 + (name[i] - '0');
  }
  --row;
  // Row number 0, as in A0, ends up as -1 and is no address. The outputs may already be
  // overwritten when the result is false, so callers must not use them then.
  return row >= 0;
}

// The name moved by delta when its row (or column) is at the threshold or
// after; names that are no grid address stay.
std::string ShiftAddress(const std::string &name, bool rows, int delta, int threshold) {
  // With rows set, delta 2 and threshold 3, B5 has row 4 and becomes row 6, written B7, while B3
  // has row 2 and stays. A moved name is built anew with the letters from ColumnNameOf; a name
  // that stays is returned exactly as it was written.
  int row = 0, col = 0;
  if (!ParseRewriteAddress(name, row, col))
    return name;
  if (rows && row >= threshold)
    row += delta;
  else if (!rows && col >= threshold)
    col += delta;
  else
    return name;
  return common::ColumnNameOf(col) + std::to_string(row + 1);
}

// Deleting 2 rows at 3 gives threshold 5, so row 5 moves to 3 and rows 3 and 4, the deleted ones,
// keep their old address. Inserting moves everything from `at` itself.
int ShiftThreshold(int at, int delta) {
  return delta < 0 ? at - delta : at;
}

bool RewriteIsNameStart(const std::string &token) {
  return !token.empty() && (RewriteIsLetter(token[0]) || token[0] == '_');
}

// The text's tokens (folded or raw) with each token that starts a name
// passed to `each`, the clauses put back, joined without separators (a
// unary minus as "-"); nothing when the text does not tokenise.
std::optional<std::string> RewriteNameTokens(TFormulaCompiler &compiler, IFormulaReport &report,
                                             std::string_view title, std::string_view text,
                                             bool fold,
                                             const std::function<void(std::string &)> &each) {
  // The callback runs while the clauses are still out of the token list, which is what keeps cells
  // inside them from being rewritten. Restoring comes after the edits and before the join.
  std::optional<std::vector<std::string>> tokens =
      compiler.TokenizeFormula(&report, title, text, fold);
  if (!tokens)
    return std::nullopt;
  const std::vector<std::string> clauses = compiler.ConditionalClauses();
  for (std::string &token : *tokens)
    if (RewriteIsNameStart(token))
      each(token);
  TFormulaCompiler::RestoreConditionalClauses(*tokens, clauses);
  std::string out;
  for (const std::string &token : *tokens)
    out += token == "~" ? "-" : token;
  return out;
}

} // namespace

std::string RewriteFormulaCells(TFormulaCompiler &compiler, IFormulaReport &report,
                                std::string_view text, const TCellRewrite &rewrite,
                                bool withArrays) {
  // Calculation items are expanded first, so cells named inside an item are offered too and the
  // result holds the expanded text, not the item names. A failed expansion gives an empty result,
  // just like a failed tokenising.
  std::optional<std::string> expanded = compiler.ExpandCalcItems(&report, "", text);
  if (!expanded)
    return {};
  return RewriteNameTokens(compiler, report, "", *expanded, true,
                           [&](std::string &token) {
                             // An array token such as B3:B5 is handed over whole and without a
                             // lookup of its ends, so the rewrite function must cope with both
                             // forms when withArrays is set.
                             const bool array = token.find(':') != std::string::npos;
                             if (array ? withArrays : IsReportCell(report, token))
                               token = rewrite(token, report);
                           })
      .value_or(std::string());
}

std::string CollectFormulaItems(TFormulaCompiler &compiler, IFormulaReport &report,
                                std::string_view text) {
  std::string items;
  // Runs the rewriting only for its callback: the names are gathered on the side and the rewritten
  // text is dropped. B3+C4+B3 gives ",B3,C4,B3"; arrays are left out.
  RewriteFormulaCells(
      compiler, report, text,
      [&items](const std::string &cell, IFormulaReport &) {
        items += "," + cell;
        return std::string();
      },
      false);
  return items;
}

std::string ShiftFormulaRefs(TFormulaCompiler &compiler, IFormulaReport &report,
                             std::string_view formulaName, std::string_view text, bool rows,
                             int delta, int at) {
  // Tokens are taken unfolded so that whatever is not moved keeps its spelling. When tokenising
  // fails, the text comes back untouched, without the added blanks.
  std::optional<std::vector<std::string>> tokens =
      compiler.TokenizeFormula(&report, formulaName, text, false);
  if (!tokens)
    return std::string(text);
  const std::vector<std::string> clauses = compiler.ConditionalClauses();
  const int threshold = ShiftThreshold(at, delta);
  // Tokens containing ">" are passed over, which covers "REPORT->CELL" references: rows or columns
  // moved in this report, and the cells of another report keep their places.
  for (std::string &token : *tokens)
    if (token.find_first_of(">\\") == std::string::npos && IsMainDataCell(report, token))
      token = ShiftAddress(token, rows, delta, threshold);
  TFormulaCompiler::RestoreConditionalClauses(*tokens, clauses);
  std::string out;
  for (const std::string &token : *tokens)
    out += token + " ";
  return out;
}

void ShiftEvaluationOrder(TCalcReport &report, int at, int delta, bool rows) {
  const int threshold = ShiftThreshold(at, delta);
  // The new order text must be complete before the lists are cleared, since their entries are its
  // source. First list A1, B2 and second list C3 give "A1 B2 ||C3"; with an empty first list the
  // text is "||C3".
  auto joined = [&](const std::vector<TEvalEntry> &list) {
    std::string names;
    for (const TEvalEntry &entry : list)
      names += (names.empty() ? "" : " ") + ShiftAddress(entry.Name, rows, delta, threshold);
    return names;
  };
  const std::string first = joined(report.FirstList);
  report.CalcOrder = first + (first.empty() ? "||" : " ||") + joined(report.SecondList);
  report.FirstList.clear();
  report.SecondList.clear();
}

std::string TagFormulaCellIds(TFormulaCompiler &compiler, TTaskFormulaReport &report,
                              std::string_view formulaName, std::string_view text) {
  // A report outside a task is left untagged, and so is a text that does not tokenise; both come
  // back as they were given.
  if (!report.Report().Task)
    return std::string(text);
  return RewriteNameTokens(compiler, report, formulaName, text, false,
                           [&](std::string &token) {
                             // A name is tagged only if it has an id, -1 meaning none, and also
                             // leads to a data cell. With id 17, B3 becomes B3, the tag byte and
                             // 17; other names pass unchanged.
                             const int id = report.Report().CellIdOf(token);
                             if (id != -1 && report.Report().DataCellByRef(token))
                               token += kCellIdTag + std::to_string(id);
                           })
      .value_or(std::string(text));
}

std::string StripFormulaCellIds(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != kCellIdTag) {
      out += text[i];
      continue;
    }
    // Stops on the last digit of the id, because the loop's own increment steps past it. A tag
    // byte without digits is dropped alone.
    while (i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9')
      ++i;
  }
  return out;
}

namespace {

// Takes the byte unsigned, since the bytes of double-byte characters lie above 126 and would be
// negative in a signed char.
bool RetagIsNameByte(unsigned char c) {
  return RewriteIsLetter(static_cast<char>(c)) || c == '_' || c > 126;
}

bool RetagIsNameRest(unsigned char c) {
  return RetagIsNameByte(c) || (c >= '0' && c <= '9') || c == '.';
}

bool RetagIsArithmetic(char c) {
  return c == '*' || c == '+' || c == '-' || c == '/';
}

// The end of the name that starts at i: name bytes, digits and dots, a
// double-byte character always whole.
std::size_t RetagNameEnd(std::string_view text, std::size_t i) {
  // Stepping by whole characters matters because the second byte of a GBK character can equal an
  // ASCII symbol and would otherwise end the name in the middle. A character cut off at the end of
  // the text could step too far, so the result is clamped.
  while (i < text.size() && RetagIsNameRest(static_cast<unsigned char>(text[i])))
    i += gbk::CharLen(text, i);
  return std::min(i, text.size());
}

// The current name of the data cell with the id, grid or head cell; empty
// when there is none.
} // namespace

std::string TCellIdLookup::NameOf(const taskmodel::TReport &report, std::string_view id) {
  // The first question about a report indexes all its owned data cells, later ones reuse that
  // index. It holds pointers to reports and cells, so neither may be destroyed, added or given
  // another id while the lookup is in use. Names are not stored but read from the owner at each
  // call, so a renaming is seen.
  auto [found, added] = reports_.try_emplace(&report);
  if (added)
    // The first cell of an id names it, as a search in list order would.
    for (const taskmodel::TDataCell *cell : report.DataCells)
      if (cell->Owner)
        found->second.try_emplace(std::to_string(cell->Id), cell);
  const auto cell = found->second.find(std::string(id));
  return cell == found->second.end() ? std::string() : cell->second->Owner->CellName();
}

std::string RetagCellRefs(const taskmodel::TReport &report, std::string_view text,
                          std::string_view title, std::vector<std::string> &lost) {
  // This lookup lives for one formula only; a caller with many formulas should pass its own, or
  // the index is built again each time.
  TCellIdLookup cells;
  return RetagCellRefs(report, text, title, lost, cells);
}

std::string RetagCellRefs(const taskmodel::TReport &report, std::string_view text,
                          std::string_view title, std::vector<std::string> &lost,
                          TCellIdLookup &cells) {
  // Taken before any edit, so every entry in `lost` shows the full formula even when earlier
  // references were already cut out.
  const std::string original = StripFormulaCellIds(text);
  std::string out(text);
  std::size_t i = 0;
  while (i < out.size()) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    // Stretches between two quotes or two # are skipped, so nothing in them is taken for a
    // reference. Without a closing mark the scan ends there.
    if (c == '"' || c == '#') {
      const std::size_t close = out.find(static_cast<char>(c), i + 1);
      i = close == std::string::npos ? out.size() : close + 1;
      continue;
    }
    if (!RetagIsNameByte(c)) {
      ++i; // a number's digits never start a name
      continue;
    }
    // A name, with a report prefix when "->" and a second name follow.
    const std::size_t start = i;
    std::size_t cellStart = start;
    std::size_t end = RetagNameEnd(out, i);
    // The character after the arrow must be able to start a name, otherwise only the first name is
    // taken. RetagNameEnd never returns more than the text's size, which keeps this compare within
    // its allowed range.
    if (out.compare(end, 2, "->") == 0 && end + 2 < out.size() &&
        RetagIsNameByte(static_cast<unsigned char>(out[end + 2]))) {
      cellStart = end + 2;
      end = RetagNameEnd(out, cellStart);
    }
    // A name without a tag, such as a function or an untagged cell, is left alone and the scan
    // goes on behind it.
    if (end >= out.size() || out[end] != kCellIdTag) {
      i = end;
      continue;
    }
    std::size_t idEnd = end + 1;
    while (idEnd < out.size() && out[idEnd] >= '0' && out[idEnd] <= '9')
      ++idEnd;
    const std::string id = out.substr(end + 1, idEnd - end - 1);
    const std::string prefix =
        cellStart == start ? std::string() : out.substr(start, cellStart - 2 - start);
    // An unknown report prefix leaves owner null and the name empty, so it takes the same path as
    // a vanished cell.
    const taskmodel::TReport *owner = prefix.empty() ? &report : report.SiblingReport(prefix);
    const std::string current = owner ? cells.NameOf(*owner, id) : std::string();
    if (!current.empty()) {
      // Names that differ only in case are not replaced, which keeps the user's spelling.
      if (!gbk::SameText(current, std::string_view(out).substr(cellStart, end - cellStart)))
        out.replace(cellStart, end - cellStart, current);
      // Continues behind the tag, counted with the new name's length. If B3 with tag and id 17
      // becomes C12, the name ends at 3, the tag takes 3 bytes more and the scan resumes at 6.
      i = cellStart + current.size() + (idEnd - end);
      continue;
    }
    // A previous period's reference "@-n" goes with its cell.
    std::size_t refStart = start;
    {
      std::size_t k = start;
      while (k > 0 && out[k - 1] >= '0' && out[k - 1] <= '9')
        --k;
      // At least one digit is required after "@-". In "@-2B3" the name starts at 3, k stops at 2,
      // and the reference is cut from position 0, so no bare "@-2" is left behind.
      if (k >= 2 && k < start && out[k - 1] == '-' && out[k - 2] == '@')
        refStart = k - 2;
    }
    // References without a prefix get this report's name, so the first field has the form
    // "REPORT->CELL" in both cases.
    lost.push_back((prefix.empty() ? report.Name + "->" : std::string()) +
                   out.substr(start, end - start) + "\t" + std::string(title) + "\t" + original);
    // An empty cut range means the reference stays, tag included. If B2 vanished, A1+B2 becomes A1
    // and B2+A1 becomes A1, while in SUM(B2) no operator stands before it and the text does not
    // start with it, so it is kept.
    std::size_t cutFrom = idEnd, cutTo = idEnd;
    if (refStart > 0 && RetagIsArithmetic(out[refStart - 1])) {
      cutFrom = refStart - 1;
    } else if (refStart == 0) {
      cutFrom = 0;
      if (idEnd == out.size())
        cutTo = out.size();
      else if (RetagIsArithmetic(out[idEnd]))
        cutTo = idEnd + 1;
      else
        cutFrom = cutTo = idEnd;
    }
    out.erase(cutFrom, cutTo - cutFrom);
    // After a cut the scan resumes where the text closed up, since the next reference may now
    // begin there; a kept reference is stepped over, or the loop would find it again forever.
    i = cutFrom == cutTo ? idEnd : cutFrom;
  }
  return out;
}

namespace {

// A cell token taken apart: its previous-period prefix ("@-n"), its report
// prefix and column letters, and its row digits.
struct TBlockRef {
  std::string Period;
  std::string Column; // with the report prefix
  std::string Row;
  bool IsCell = false;
};

// "@-1B3" splits into period "@-1", column "B" and row "3". IsCell demands a leading letter or
// underscore and nothing but digits from the first digit on, so functions without digits,
// operators and arrays are no cells.
TBlockRef SplitBlockRef(std::string_view token) {
  TBlockRef ref;
  std::size_t start = 0;
  if (!token.empty() && token[0] == '@') {
    while (start < token.size() && !RewriteIsLetter(token[start]) && token[start] != '_')
      ++start;
    ref.Period = gbk::UpperCase(rtl::Trim(std::string(token.substr(0, start))));
  }
  const std::string_view rest = token.substr(start);
  std::size_t digit = 0;
  while (digit < rest.size() && !(rest[digit] >= '0' && rest[digit] <= '9'))
    digit += gbk::CharLen(rest, digit);
  digit = std::min(digit, rest.size());
  ref.Column = std::string(rest.substr(0, digit));
  ref.Row = std::string(rest.substr(digit));
  ref.IsCell = !rest.empty() && (RewriteIsLetter(rest[0]) || rest[0] == '_') && !ref.Row.empty() &&
               ref.Row.find_first_not_of("0123456789") == std::string::npos;
  return ref;
}

std::string BlockReportPrefix(const std::string &column) {
  const std::size_t arrow = column.find("->");
  return arrow == std::string::npos ? std::string() : gbk::UpperCase(column.substr(0, arrow));
}

// Column number of the letters after any report prefix; -1 for none.
int BlockColumnNumber(const std::string &column) {
  const std::size_t arrow = column.find("->");
  const std::string letters = arrow == std::string::npos ? column : column.substr(arrow + 2);
  if (letters.empty() || letters.size() > 3)
    return -1;
  int n = 0;
  for (char c : letters) {
    if (!RewriteIsLetter(c))
      return -1;
    n = n * 26 + (gbk::AsciiUpper(c) - 'A' + 1);
  }
  return n;
}

int BlockRowNumber(const std::string &row) {
  int n = 0;
  // Six digits at most, so the number always fits an int.
  return row.size() <= 6 && rtl::TryDigitsToInt(row, n) ? n : -1;
}

// b's place after a's in the block's direction, without checks.
int BlockOffsetFrom(const TBlockRef &a, const TBlockRef &b, bool rowBlock) {
  return rowBlock ? BlockColumnNumber(b.Column) - BlockColumnNumber(a.Column)
                  : BlockRowNumber(b.Row) - BlockRowNumber(a.Row);
}

// The same, -1 unless both are cells that differ only in the block's
// direction.
int BlockOffsetBetween(const std::string &a, const std::string &b, bool rowBlock) {
  // A real offset of -1 looks the same as "not comparable". That is harmless to BlockFormulaOf,
  // which goes on only with steps of 0 or more and so rejects both. Period and report prefix must
  // agree as well, because a marker can only express a shift along the block.
  const TBlockRef ra = SplitBlockRef(a), rb = SplitBlockRef(b);
  if (!ra.IsCell || !rb.IsCell || ra.Period != rb.Period)
    return -1;
  if (rowBlock) {
    if (ra.Row != rb.Row || BlockReportPrefix(ra.Column) != BlockReportPrefix(rb.Column) ||
        BlockColumnNumber(ra.Column) < 0 || BlockColumnNumber(rb.Column) < 0)
      return -1;
  } else if (gbk::UpperCase(ra.Column) != gbk::UpperCase(rb.Column)) {
    return -1;
  }
  return BlockOffsetFrom(ra, rb, rowBlock);
}

std::string BlockMarker(int offset) {
  if (offset == 0)
    return "$";
  return offset < 0 ? "($-" + std::to_string(-offset) + ")" : "($+" + std::to_string(offset) + ")";
}

std::string JoinTokens(const std::vector<std::string> &tokens) {
  std::string out;
  for (const std::string &token : tokens)
    out += token == "~" ? "-" : token;
  return out;
}

} // namespace

std::vector<std::string> ExpandCellRange(const taskmodel::TReport &report, std::string_view array) {
  std::vector<std::string> names;
  const std::size_t colon = array.find(':');
  const std::string first = gbk::UpperCase(array.substr(0, colon));
  // A text without a colon is treated as a range of one cell.
  const std::string last =
      colon == std::string_view::npos ? first : gbk::UpperCase(array.substr(colon + 1));
  auto address = [](const std::string &ref, std::string &prefix) {
    const std::size_t arrow = ref.find("->");
    prefix = arrow == std::string::npos ? std::string() : ref.substr(0, arrow + 2);
    return arrow == std::string::npos ? ref : ref.substr(arrow + 2);
  };
  std::string prefix, lastPrefix;
  int r0 = 0, c0 = 0, r1 = 0, c1 = 0;
  if (!taskmodel::ParseGridAddress(address(first, prefix), r0, c0) ||
      !taskmodel::ParseGridAddress(address(last, lastPrefix), r1, c1))
    return names;
  // The report comes from the first end alone; the 2 taken off is the length of "->".
  const taskmodel::TReport *owner =
      prefix.empty() ? &report : report.SiblingReport(prefix.substr(0, prefix.size() - 2));
  if (!owner)
    return names;
  const int rowStep = r1 >= r0 ? 1 : -1, colStep = c1 >= c0 ? 1 : -1;
  // Each loop tests for its end after the work, so one form serves both directions and single
  // cells. C2:B1 visits C2, B2, C1, B1, and positions where no main cell starts add nothing.
  for (int r = r0;; r += rowStep) {
    for (int c = c0;; c += colStep) {
      if (owner->IsMainCellAt(r, c)) {
        std::string name = prefix + common::ColumnNameOf(c) + std::to_string(r + 1);
        if (std::find(names.begin(), names.end(), name) == names.end())
          names.push_back(std::move(name));
      }
      if (c == c1)
        break;
    }
    if (r == r1)
      break;
  }
  return names;
}

std::string BlockFormulaOf(TFormulaCompiler &compiler, TTaskFormulaReport &report,
                           const std::vector<std::string> &cellNames,
                           const std::vector<std::string> &formulas, std::string_view firstCell,
                           std::string_view lastCell) {
  std::vector<std::vector<std::string>> lists;
  for (std::size_t i = 0; i < formulas.size(); ++i) {
    if (formulas[i].empty())
      return {};
    std::optional<std::vector<std::string>> tokens = compiler.TokenizeFormula(
        &report, i < cellNames.size() ? cellNames[i] : std::string(), formulas[i], false);
    // Formulas are compared token by token at equal positions, so their lists must have the same
    // length.
    if (!tokens || (!lists.empty() && tokens->size() != lists.front().size()))
      return {};
    lists.push_back(std::move(*tokens));
  }
  if (lists.empty())
    return {};
  const std::vector<std::string> cells =
      ExpandCellRange(report.Report(), std::string(firstCell) + ":" + std::string(lastCell));
  // cells[i] must be the cell that owns lists[i], so the count of main cells in the range has to
  // match the count of formulas.
  if (cells.size() != lists.size())
    return {};
  if (lists.size() == 1)
    return JoinTokens(lists.front());
  const TBlockRef first = SplitBlockRef(cells.front());
  // A range over several rows and columns counts as a column block here, and is then refused below
  // at the first pair of cells whose columns differ.
  const bool rowBlock = first.Row == SplitBlockRef(cells.back()).Row;
  std::vector<bool> moving(lists.front().size(), false);
  for (std::size_t i = 0; i + 1 < lists.size(); ++i) {
    // The distance is measured for each pair, as main cells need not be adjacent: from B5 to D5
    // the step is 2, and the moving references must shift by 2 as well. A range running backwards
    // gives a negative step and no block formula.
    const int step = BlockOffsetBetween(cells[i], cells[i + 1], rowBlock);
    if (step < 0)
      return {};
    for (std::size_t p = 0; p < lists[i].size(); ++p) {
      const bool same = lists[i][p] == lists[i + 1][p];
      // The first pair settles which positions move. Later pairs must follow that pattern, so a
      // reference that moves once and then stands still ends the attempt.
      if (i == 0)
        moving[p] = !same;
      if (moving[p] ? BlockOffsetBetween(lists[i][p], lists[i + 1][p], rowBlock) != step : !same)
        return {};
    }
  }
  std::vector<std::string> out = lists.front();
  for (std::size_t p = 0; p < out.size(); ++p) {
    if (!moving[p])
      continue;
    const TBlockRef ref = SplitBlockRef(out[p]);
    // Offsets are taken from the first cell to its own references; the checks above make them hold
    // for the other cells too. With C5 first, a moving B5 has offset 2 - 3 = -1 and is written
    // ($-1)5.
    const std::string marker = BlockMarker(BlockOffsetFrom(first, ref, rowBlock));
    out[p] = ref.Period + (rowBlock ? marker + ref.Row : ref.Column + marker);
  }
  return JoinTokens(out);
}

std::string PeriodRefText(int count, bool monthlyTask) {
  if (count == 1)
    return "上期";
  if (count == 12 && monthlyTask)
    return "去年";
  return "前" + std::to_string(count) + "期";
}

std::string DescribeFormula(TFormulaCompiler &compiler, TTaskFormulaReport &report,
                            std::string_view title, std::string_view formula, bool monthlyTask) {
  const std::optional<std::string> described =
      RewriteNameTokens(compiler, report, title, formula, false, [&](std::string &token) {
        // Only cells with a title are replaced, the others keep their address in the sentence.
        const taskmodel::TDataCell *cell = report.Report().DataCellByRef(gbk::UpperCase(token));
        if (cell && !cell->DetailName.empty())
          token = cell->DetailName;
      });
  if (!described)
    return std::string(formula);
  const std::string &joined = *described;
  std::string out;
  for (std::size_t i = 0; i < joined.size();) {
    if (joined.compare(i, 2, "@-") == 0) {
      std::size_t e = i + 2;
      while (e < joined.size() && joined[e] >= '0' && joined[e] <= '9')
        ++e;
      int count = 0;
      // A "@-" without digits or with more than six falls through and is copied character by
      // character.
      if (e > i + 2 && e - i - 2 <= 6 &&
          rtl::TryDigitsToInt(joined.substr(i + 2, e - i - 2), count)) {
        out += PeriodRefText(count, monthlyTask);
        i = e;
        continue;
      }
    }
    if (joined.size() - i >= 4 && gbk::UpperCase(joined.substr(i, 4)) == "SUM(") {
      out += "合计(";
      i += 4;
      continue;
    }
    // Copying whole characters keeps the second byte of a GBK character, which can equal "@" or a
    // letter, from being tested as the start of a pattern.
    const std::size_t len = gbk::CharLen(joined, i);
    out.append(joined, i, len);
    i += len;
  }
  return out;
}

namespace {

// One reference marked for the floating row or column `number` (1-based).
std::string MarkFloatingRef(const std::string &name, bool rowMode, int number) {
  // ParseGridAddress counts from 0 and `number` from 1, hence the + 1. For number 5 in row mode,
  // C5 becomes C and the two bytes; for number 3 in column mode, the two bytes and 5. Names that
  // are no address stay.
  int row = 0, col = 0;
  if (!taskmodel::ParseGridAddress(gbk::UpperCase(name), row, col))
    return name;
  const TBlockRef ref = SplitBlockRef(name);
  if (rowMode && row + 1 == number)
    return ref.Column + "\x02\x02";
  if (!rowMode && col + 1 == number)
    return std::string("\x02\x02") + ref.Row;
  return name;
}

} // namespace

std::string MarkFloatingRefs(TFormulaCompiler &compiler, TTaskFormulaReport &report,
                             std::string_view formula, int number, bool rowMode) {
  return RewriteNameTokens(compiler, report, "", formula, true,
                           [&](std::string &token) {
                             const std::size_t colon = token.find(':');
                             // The ends of an array are marked one by one, so in row mode with
                             // number 5, B5:D5 gets both rows marked and B5:D9 only the first.
                             // Single references with a report prefix are left alone, as the
                             // floating row or column belongs to this report.
                             if (colon != std::string::npos)
                               token = MarkFloatingRef(token.substr(0, colon), rowMode, number) +
                                       ":" +
                                       MarkFloatingRef(token.substr(colon + 1), rowMode, number);
                             else if (IsReportCell(report, token) && !fc::HasReportSeparator(token))
                               token = MarkFloatingRef(token, rowMode, number);
                           })
      .value_or(std::string());
}

std::string ReplaceSval(std::string_view text, std::string_view value) {
  std::string literal;
  if (value.empty() || value == "NULL") {
    literal = "NULL";
  } else if (value.front() == '"') {
    // A quoted value is unwrapped and built again through MakeTextLiteral, so its inner text
    // passes the same check as an unquoted one. A lone quote character is too short to be a whole
    // literal and gives NULL.
    const bool whole = value.size() >= 2 && value.back() == '"' &&
                       taskmodel::MakeTextLiteral(value.substr(1, value.size() - 2), literal);
    if (!whole)
      literal = "NULL";
  } else if (!taskmodel::MakeTextLiteral(value, literal)) {
    literal = "NULL";
  }
  std::string out(text);
  // The search goes on after each replacement, so a value holding "SVAL"
  // is not replaced again.
  std::size_t from = 0;
  while (true) {
    // The folded copy is made anew in each round because a replacement shifts the positions behind
    // it. The search ignores case.
    const std::size_t at = gbk::UpperCase(out).find("SVAL", from);
    if (at == std::string::npos)
      break;
    std::size_t end = at + 4;
    while (end < out.size() && (out[end] == ' ' || out[end] == '('))
      ++end;
    // The loop above stops on the closing parenthesis and the + 1 takes it in: for SVAL() at 0,
    // end goes from 4 to 5 and then 6. The clamp covers a text that ends early.
    end = std::min(out.size(), end + 1);
    out.replace(at, end - at, literal);
    from = at + literal.size();
  }
  return out;
}

} // namespace calc
