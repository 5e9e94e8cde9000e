/*
 * Expands references and formulas over cell arrays into cell names, and does smaller jobs on
 * reports and tasks: naming cells from labels, text search, borders, balance values and lookups.
 * An array formula is cut at its brackets, each inner text is spread into names, and the pieces
 * are joined again once per element, then compiled or returned as text. Spans resolve in two ways:
 * the formula routines skip items that name nothing, while the CollectCellArray routines raise.
 * Grid walks go by main positions; head and tail cells lie outside the grid and need handling of
 * their own. Only TTaskPeriodKinds keeps anything between calls.
 */
#include "taskmodel/reports/report_cell_arrays.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/text/text_pieces.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/reports/report_cell_rules.h"
#include "taskmodel/model/model_stream.h"
#include "taskmodel/task/task.h"

namespace taskmodel {

namespace {

// Formula pieces around the cut-out arrays: pieces[i] stands before
// arrays[i]; the last piece follows the last array.
struct HelpersArrayCut {
  std::vector<std::string> Pieces;
  std::vector<std::string> Arrays;
};

// False when the formula holds more arrays than one formula may.
bool HelpersCutArrays(std::string_view formula, HelpersArrayCut &cut) {
  // Each round takes one bracket pair off the front of the rest. "[A1:A3]+[B1:B3]" gives the
  // pieces "", "+", "" and the arrays "A1:A3", "B1:B3". On success there is always one more piece
  // than arrays, which HelpersJoinCut relies on.
  std::string_view rest = formula;
  std::size_t first = 0, last = 0;
  while (FindBracketPair(rest, first, last)) {
    // Tested before the array is added, so exactly kMaxCellArrays arrays still pass and the next
    // one fails. The cut is then only partly filled and must not be used.
    if (static_cast<int>(cut.Arrays.size()) == kMaxCellArrays)
      return false;
    cut.Pieces.emplace_back(rest.substr(0, first));
    cut.Arrays.emplace_back(rest.substr(first + 1, last - first - 1));
    rest.remove_prefix(last + 1);
  }
  // Added even when empty, to keep the count one above the arrays. A "[" without a closing "]"
  // stays in this piece as plain text.
  cut.Pieces.emplace_back(rest);
  return true;
}

// Rebuilds the formula text for one element index. The elements must hold one entry per cut array,
// in the same order, because Pieces[a + 1] is read for each of them.
std::string HelpersJoinCut(const HelpersArrayCut &cut,
                           const std::vector<std::vector<std::string>> &elements,
                           std::size_t index) {
  std::string text = cut.Pieces[0];
  for (std::size_t a = 0; a < elements.size(); ++a) {
    const std::vector<std::string> &array = elements[a];
    // An index past the end takes the last element, so an array of one name serves every index. An
    // empty array adds nothing, and the test also keeps size() - 1 from wrapping round.
    if (!array.empty())
      text += array[std::min(index, array.size() - 1)];
    text += cut.Pieces[a + 1];
  }
  return text;
}

// The report of a reference and its cell part; a reference without a report
// name stays on `report` (the tail of a span on the head's report).
const TReport *HelpersSplitRef(const TReport &report, std::string_view ref, std::string &cell) {
  // Plain byte searches are enough for "->", ":" and ",": GBK trail bytes start at 0x40, above all
  // of these characters, so none of them can be the second half of a Chinese character.
  const std::size_t arrow = ref.find("->");
  if (arrow == std::string_view::npos) {
    cell = rtl::Trim(ref);
    return &report;
  }
  cell = rtl::Trim(ref.substr(arrow + 2));
  // The result can be null for an unknown report name, so callers test it before use. The cell
  // part is filled in either way.
  return report.SiblingReport(rtl::Trim(ref.substr(0, arrow)));
}

// Appends the main positions of the block from one grid cell to another,
// row by row, clipped to the grid; cells of another report than `report`
// are named with their report.
void HelpersBlockNames(const TReport &owner, const TReport &report, const TCell &from,
                       const TCell &to, std::vector<std::string> &names,
                       std::vector<TMainCell *> *cells) {
  // The ends may come in any order: "B3:A1" covers the same block as "A1:B3". Both must be grid
  // cells; the callers deal with head and tail cells beforehand.
  const int top = std::min(from.Row, to.Row), bottom = std::max(from.Row, to.Row);
  const int left = std::min(from.Col, to.Col), right = std::max(from.Col, to.Col);
  for (int r = top; r <= bottom && r < owner.RowCount; ++r)
    for (int c = left; c <= right && c < owner.ColCount; ++c) {
      // Merged cells give one name, and only when their main position lies inside the block.
      if (!owner.IsMainCellAt(r, c))
        continue;
      TMainCell *main = owner.CellAt(r, c)->MainCell();
      names.push_back(&owner == &report ? main->GetName() : main->FullName());
      if (cells)
        cells->push_back(main);
    }
}

// Appends the main positions between head and tail of a span "X:Y" (or the
// one cell "X"); false when an end names nothing.
bool HelpersSpanNames(const TReport &report, std::string_view span,
                      std::vector<std::string> &names) {
  // For a single cell, head and tail are the same text, so both lookups end at the same cell and
  // the block is one position large.
  const std::size_t colon = span.find(':');
  const std::string_view head = colon == std::string_view::npos ? span : span.substr(0, colon);
  const std::string_view tail = colon == std::string_view::npos ? span : span.substr(colon + 1);
  std::string headCell, tailCell;
  const TReport *headReport = HelpersSplitRef(report, head, headCell);
  // The tail is resolved from the head's report, so in "R->A1:B2" the end B2 is taken from R. A
  // tail that names a different report makes the span fail.
  if (!headReport || HelpersSplitRef(*headReport, tail, tailCell) != headReport)
    return false;
  TCell *from = headReport->CellByRef(headCell);
  TCell *to = headReport->CellByRef(tailCell);
  // A head or tail cell has no grid row or column to span from, so it is accepted only when
  // written alone, without a colon.
  if (!from || !to || from->IsHeadCell() || to->IsHeadCell()) {
    if (from && from == to && colon == std::string_view::npos) {
      names.push_back(headReport == &report ? from->LinkedMaincell()->GetName()
                                            : from->LinkedMaincell()->FullName());
      return true;
    }
    return false;
  }
  HelpersBlockNames(*headReport, report, *from, *to, names, nullptr);
  return true;
}

// One selected cell whose name is not in the list decides the answer at once. With nothing
// selected the result is false, so a caller need not test for an empty selection. Selected head
// and tail cells are not looked at.
bool HelpersAllSelectedIn(const TReport &report, const rtl::TStringList &names) {
  bool any = false;
  for (int r = 0; r < report.RowCount; ++r)
    for (int c = 0; c < report.ColCount; ++c) {
      if (!report.IsMainCellAt(r, c))
        continue;
      const TMainCell *main = report.CellAt(r, c)->MainCell();
      if (!main->Selected)
        continue;
      if (names.IndexOf(main->GetName()) < 0)
        return false;
      any = true;
    }
  return any;
}

// Replaces a marker in any ASCII case.
std::string HelpersReplaceAnyCase(std::string_view text, std::string_view marker,
                                  std::string_view replacement) {
  // The search runs on upper-cased copies, but the offsets found are used to cut the original
  // text. This needs upper-casing to keep the byte length.
  const std::string upper = gbk::UpperCase(text);
  const std::string upperMarker = gbk::UpperCase(marker);
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = gbk::Find(upper, upperMarker); at != std::string::npos;
       at = gbk::Find(upper, upperMarker, from)) {
    out.append(text.substr(from, at - from));
    out.append(replacement);
    // Continues behind the marker in the source text, so the replacement is never searched, even
    // though it contains the marker itself.
    from = at + marker.size();
  }
  out.append(text.substr(from));
  return out;
}

} // namespace

// --- Checks ----------------------------------------------------------------------------------

void AssertAssigned(const void *object, std::string_view name) {
  if (!object)
    throw rtl::Exception(std::string(name) + " havn't  assigned!");
}

void RaiseIf(bool flag, const std::string &message) {
  if (flag)
    throw rtl::Exception(message);
}

std::string UnitCodeAuditFailureText(const TTask &task, std::string_view detail) {
  // A detail of blanks only counts as missing. Any other detail is shown as given, with its outer
  // blanks.
  const std::string note = rtl::Trim(detail).empty() ? UnitCodeRetypeText : std::string(detail);
  return task.Options().Option.UserIdTitle + UnitCodeAuditFailedText + "\r\n\r\n" + note;
}

// --- Formulas over cell arrays ---------------------------------------------------------------

bool FindBracketPair(std::string_view text, std::size_t &first, std::size_t &last) {
  // A GBK trail byte can equal "[" (0x5B) or "]" (0x5D), so the search goes through gbk::Find
  // instead of a plain byte search. The two positions are meaningful only when the result is true.
  first = gbk::Find(text, '[');
  // Must return here: npos + 1 wraps to 0, and the second search would then start at the front of
  // the text.
  if (first == std::string_view::npos)
    return false;
  last = gbk::Find(text, ']', first + 1);
  return last != std::string_view::npos;
}

// A text without a colon is not a span and gives false, so callers test for the colon first when
// single cells are allowed.
bool IsValidCellSpan(const TReport &report, std::string_view span) {
  const std::size_t colon = span.find(':');
  if (colon == std::string_view::npos)
    return false;
  std::string headCell, tailCell;
  const TReport *owner = HelpersSplitRef(report, span.substr(0, colon), headCell);
  return owner && HelpersSplitRef(*owner, span.substr(colon + 1), tailCell) == owner &&
         owner->CellByRef(headCell) && owner->CellByRef(tailCell);
}

// Names keep the order of the items, and repeated items give repeated names, since the position in
// the list is what pairs the elements of several arrays. hasEmpty is only ever set here, so the
// caller has to start it at false.
std::vector<std::string> ExpandCellArrayItems(const TReport &report, std::string_view items,
                                              bool &hasEmpty) {
  std::vector<std::string> names;
  for (const std::string &piece : common::SplitToArray(items, ",")) {
    const std::string item = rtl::Trim(piece);
    if (item.empty())
      hasEmpty = true;
    else
      HelpersSpanNames(report, item, names);
  }
  return names;
}

// All checks come before the first name is added, so a raised exception leaves both lists as they
// were.
void CollectCellArray(const TReport &report, std::string_view reference,
                      std::vector<std::string> &names, std::vector<TMainCell *> *cells) {
  const std::string text = rtl::Trim(reference);
  if (text.empty())
    return;
  const std::size_t colon = text.find(':');
  const std::string head = colon == std::string::npos ? text : rtl::Trim(text.substr(0, colon));
  const std::string tail = colon == std::string::npos ? text : rtl::Trim(text.substr(colon + 1));
  // Catches "A1:", ":B2" and ":" alone. A single cell has its whole text as both head and tail and
  // passes.
  if (head.empty() || tail.empty())
    throw rtl::Exception(CellArrayEndMissingText);
  auto prefixOf = [](const std::string &ref) {
    const std::size_t arrow = ref.find("->");
    return arrow == std::string::npos ? std::string() : rtl::Trim(ref.substr(0, arrow));
  };
  const std::string reportName = prefixOf(head);
  // Both ends must carry the same report name, ignoring case, or both none. This is stricter than
  // HelpersSpanNames: "R->A1:B2" raises here, and "R->A1:R->B2" has to be written instead.
  if (!gbk::SameText(reportName, prefixOf(tail)))
    throw rtl::Exception(InvalidCellArrayText);
  const TReport *owner = reportName.empty() ? &report : report.SiblingReport(reportName);
  if (!owner)
    throw rtl::Exception(InvalidCellText);
  std::string headCell, tailCell;
  // Only the cell parts are wanted from these two calls; the report was already settled above.
  HelpersSplitRef(*owner, head, headCell);
  HelpersSplitRef(*owner, tail, tailCell);
  TCell *from = owner->CellByRef(headCell);
  TCell *to = owner->CellByRef(tailCell);
  if (!from || !to)
    throw rtl::Exception(InvalidCellText);
  if (from->IsHeadCell() || to->IsHeadCell()) {
    // A head or tail cell has no place in the grid: it stands only alone.
    if (from != to)
      throw rtl::Exception(InvalidCellArrayText);
    TMainCell *main = from->LinkedMaincell();
    names.push_back(owner == &report ? main->GetName() : main->FullName());
    if (cells)
      cells->push_back(main);
    return;
  }
  HelpersBlockNames(*owner, report, *from, *to, names, cells);
}

bool CollectCellArrays(const TReport &report, std::string_view references,
                       std::vector<std::string> &names, std::vector<TMainCell *> *cells) {
  bool hasEmpty = false;
  // Blank pieces are noted and skipped, and the remaining ones are still collected. When a later
  // piece raises, the names of the earlier pieces stay in the lists.
  for (const std::string &piece : common::SplitToArray(references, ",")) {
    if (rtl::Trim(piece).empty())
      hasEmpty = true;
    else
      CollectCellArray(report, piece, names, cells);
  }
  return hasEmpty;
}

bool ExpandCellArrayFormulas(TReport &report, std::string_view formula,
                             std::vector<std::string> &list) {
  // The list may already hold entries from earlier calls, so success is judged by its growth and
  // not by whether it is empty.
  const std::size_t before = list.size();
  auto add = [&](const std::string &text) {
    std::string compiled = report.CompileFormula("", text);
    // An empty result or a single blank counts as no formula and is left out, so the list can grow
    // by fewer entries than the arrays have elements.
    if (!compiled.empty() && compiled != " ")
      list.push_back(std::move(compiled));
  };
  HelpersArrayCut cut;
  if (!HelpersCutArrays(formula, cut))
    throw rtl::Exception(CellArrayInvalidText);
  if (cut.Arrays.empty()) {
    add(std::string(formula));
    return list.size() > before;
  }
  // Only items with a colon are checked. A single name that does not exist leaves the flag set, so
  // the missing element can still lead to the error for differing lengths.
  bool allValid = true;
  std::vector<std::vector<std::string>> elements;
  for (const std::string &array : cut.Arrays) {
    for (const std::string &item : common::SplitToArray(array, ","))
      if (item.find(':') != std::string::npos && !IsValidCellSpan(report, item))
        allValid = false;
    bool hasEmpty = false;
    elements.push_back(ExpandCellArrayItems(report, array, hasEmpty));
  }
  std::size_t length = elements[0].size();
  for (const auto &array : elements) {
    // With valid spans, "[A1:A3]+[B1:B2]" raises because 3 and 2 differ. If any span is invalid,
    // the lengths may differ and the shortest one counts.
    if (array.size() != elements[0].size() && allValid)
      throw rtl::Exception(CellArrayLengthsDifferText);
    length = std::min(length, array.size());
  }
  // Reached when some array named no cell at all. As the length is the smallest of all arrays,
  // HelpersJoinCut never has to repeat a last element for this routine.
  if (length == 0)
    throw rtl::Exception(CellArrayInvalidText);
  for (std::size_t i = 0; i < length; ++i)
    add(HelpersJoinCut(cut, elements, i));
  return list.size() > before;
}

bool ExpandCellArrayTexts(const TReport &report, std::string_view formula,
                          std::vector<std::string> &list, bool allowGaps) {
  HelpersArrayCut cut;
  if (!HelpersCutArrays(formula, cut))
    return false;
  if (cut.Arrays.empty()) {
    // A formula without arrays is passed on unchanged as the single entry, and counts as success
    // even when it is empty.
    list.emplace_back(formula);
    return true;
  }
  std::vector<std::vector<std::string>> elements;
  for (const std::string &array : cut.Arrays) {
    bool hasEmpty = false;
    elements.push_back(ExpandCellArrayItems(report, array, hasEmpty));
    // An item that names nothing is not noticed by itself; it fails the formula only when the
    // whole array ends up without names.
    if (!allowGaps && (hasEmpty || elements.back().empty()))
      return false;
  }
  const std::size_t before = list.size();
  // The first array sets the count. "[A1:A3]*[B1]" gives "A1*B1", "A2*B1", "A3*B1", while
  // "[B1]*[A1:A3]" gives only "B1*A1". With gaps allowed, a first array without names adds nothing
  // and the result is false.
  for (std::size_t i = 0; i < elements[0].size(); ++i)
    list.push_back(HelpersJoinCut(cut, elements, i));
  return list.size() > before;
}

// --- Head texts ------------------------------------------------------------------------------

std::string CollectHeadTexts(const TReport &report, const TMainCell &cell, int direction) {
  // Row and column steps indexed by direction, so their order must match htLeft, htRight, htUp and
  // htDown.
  static constexpr int kSteps[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
  // The direction is checked before it indexes the steps. Head and tail cells have no grid
  // position to walk from, so they also get their plain name.
  if (direction < 0 || direction > 3 || !cell.HeadCell() || cell.HeadCell()->IsHeadCell())
    return cell.GetName();
  std::vector<const TMainCell *> met;
  std::string text;
  int r = cell.HeadCell()->Row + kSteps[direction][0];
  int c = cell.HeadCell()->Col + kSteps[direction][1];
  for (; r >= 0 && c >= 0 && r < report.RowCount && c < report.ColCount;
       r += kSteps[direction][0], c += kSteps[direction][1]) {
    const TMainCell *label = report.CoveringMainCellAt(r, c);
    // Data cells and gaps are passed over without ending the walk. A merged label covers several
    // positions, and the list of met labels keeps its text from being added once for each.
    if (!label || !label->IsLabel() || std::find(met.begin(), met.end(), label) != met.end())
      continue;
    met.push_back(label);
    // The outer label goes in front: walking up past "Plan" and then "2024" gives "2024Plan".
    text = label->Text + text;
  }
  // Tests the labels and not the text, so labels with empty texts give an empty result instead of
  // the cell's name. NameDataCellsFromHeads handles that case itself.
  return met.empty() ? cell.GetName() : text;
}

void NameDataCellsFromHeads(TReport &report, bool headsAbove) {
  // The first data cell in row order fixes the top left corner of the data block. The naming loop
  // starts every row at its column, so data cells further left in later rows keep their detail
  // names.
  int firstRow = -1, firstCol = -1;
  for (int r = 0; r < report.RowCount && firstRow < 0; ++r)
    for (int c = 0; c < report.ColCount; ++c)
      if (report.IsMainCellAt(r, c) && !report.CellAt(r, c)->MainCell()->IsLabel()) {
        firstRow = r;
        firstCol = c;
        break;
      }
  if (firstRow < 0)
    return;
  // Gives an empty text above or left of the grid, which happens when the block starts in row 0 or
  // column 0. A data cell in that place supplies its displayed text.
  auto textAt = [&](int r, int c) -> std::string {
    const TMainCell *main = r >= 0 && c >= 0 ? report.CoveringMainCellAt(r, c) : nullptr;
    if (!main)
      return std::string();
    return main->IsLabel() ? main->Text : const_cast<TMainCell *>(main)->DataCell()->DisplayedText;
  };
  for (int r = firstRow; r < report.RowCount; ++r)
    for (int c = firstCol; c < report.ColCount; ++c) {
      if (!report.IsMainCellAt(r, c))
        continue;
      TMainCell *main = report.CellAt(r, c)->MainCell();
      if (main->IsLabel())
        continue;
      // With "Wages" to the left and "Plan" just above the block, a cell is named "WagesPlan".
      // Where no label is met, the first part is the cell's own name.
      const std::string name =
          headsAbove ? CollectHeadTexts(report, *main, htUp) + textAt(r, firstCol - 1)
                     : CollectHeadTexts(report, *main, htLeft) + textAt(firstRow - 1, c);
      main->DataCell()->DetailName = name.empty() ? main->GetName() : name;
    }
}

// --- Search and selection --------------------------------------------------------------------

TCell *FindNextMatchingCell(TReport &report, TCell *start, std::string_view text, bool down,
                            bool backward, bool wholeMatch) {
  const TCellRange range = report.ScrollRange();
  // Remembers the first position reached, so the walk also ends when it circles without ever
  // meeting the start cell.
  TCell *first = nullptr;
  TCell *at = start;
  // Every position once at most: the backward walks wrap.
  for (int steps = report.RowCount * report.ColCount + 1; steps > 0; --steps) {
    if (down)
      at = backward ? PriorDown(report, range, at) : NextDown(report, range, at);
    else
      at = backward ? PriorAcross(report, range, at)
                    : NextAcross(report, range, at, false, true, false);
    if (!at || at == first)
      return nullptr;
    if (!first)
      first = at;
    TMainCell *main = report.CoveringMainCellAt(at->Row, at->Col);
    // Tested before the comparison with the start, so when the walk returns to the start cell that
    // cell is still checked, as the last one. It is found again when it is the only match.
    if (main && CellTextMatches(*main, text, wholeMatch))
      return at;
    if (at == start)
      return nullptr;
  }
  return nullptr;
}

bool CellTextMatches(TMainCell &cell, std::string_view text, bool wholeMatch) {
  // Labels are searched by their text and data cells by their value, not by what they display.
  TDataCell *data = cell.IsLabel() ? nullptr : cell.DataCell();
  const std::string own = data ? data->Value() : cell.Text;
  if (!wholeMatch)
    return gbk::Find(own, text) != std::string::npos;
  // Numbers are compared by value, so "5" finds a cell holding "5.0". If either side does not
  // parse as a number, the cell does not match.
  if (data && data->IsNumeric()) {
    double wanted = 0, held = 0;
    return rtl::TryStrToFloat(text, wanted, rtl::TFloatSyntax::Plain) &&
           rtl::TryStrToFloat(rtl::Trim(own), held) && wanted == held;
  }
  return gbk::SameText(own, text);
}

// Counting stops at two, as more makes no difference. The grid is searched first, then the head
// and tail cells, so one selected cell in each also counts as multiple.
bool HasMultipleSelectedCells(const TReport &report) {
  int selected = 0;
  for (int r = 0; r < report.RowCount && selected < 2; ++r)
    for (int c = 0; c < report.ColCount && selected < 2; ++c)
      if (report.IsMainCellAt(r, c) && report.CellAt(r, c)->MainCell()->Selected)
        ++selected;
  for (const auto &head : report.HeadCells) {
    if (selected >= 2)
      break;
    if (head->HeadMainCell()->Selected)
      ++selected;
  }
  return selected >= 2;
}

bool SelectionInBalanceRoots(const TReport &report) {
  return HelpersAllSelectedIn(report, report.BalanceRoots);
}

bool SelectionInDelayBalanceRoots(const TReport &report) {
  return HelpersAllSelectedIn(report, report.DelayBalanceRoots);
}

void ApplyCellBorders(TMainCell &cell, const std::array<TLineRecord, 4> &borders, int mask) {
  TReport &report = *cell.OwnerReport();
  const TCellRange block = cell.CellRange();
  // The first row and column past the block: a block at row 2, column 1 with 2 rows and 3 columns
  // gives endRow 4 and endCol 4.
  const int endRow = block.Row + block.RowSpan, endCol = block.Col + block.ColSpan;
  if (mask & bmLeft)
    cell.Borders[bdLeft] = borders[bdLeft];
  if (mask & bmTop)
    cell.Borders[bdTop] = borders[bdTop];
  // Inside the grid, the line between two cells is kept as the left or top border of the cell
  // behind it. Only at the grid's end is there no such cell, so the block holds the line itself.
  if ((mask & bmRight) && endCol >= report.ColCount)
    cell.Borders[bdRight] = borders[bdRight];
  if ((mask & bmBottom) && endRow >= report.RowCount)
    cell.Borders[bdBottom] = borders[bdBottom];
  RepaintCell(report, cell);
  // A neighbour's main position or the grid's edge.
  auto edgeOrMain = [&report](int row, int col) {
    return row < 0 || col < 0 || row >= report.RowCount || col >= report.ColCount ||
           report.IsMainCellAt(row, col);
  };
  // Both positions past the ends of this side must be main positions or lie off the grid.
  // Otherwise a neighbour may reach beyond the block, and the whole side stays unchanged so that
  // its border is not altered along a longer stretch.
  if ((mask & bmRight) && edgeOrMain(block.Row, endCol) && edgeOrMain(endRow, endCol))
    for (int r = block.Row; r < endRow && endCol < report.ColCount; ++r)
      if (report.IsMainCellAt(r, endCol)) {
        TMainCell *right = report.CellAt(r, endCol)->MainCell();
        right->Borders[bdLeft] = borders[bdRight];
        RepaintCell(report, *right);
      }
  // The same rule for the lower side, writing the top borders of the cells below.
  if ((mask & bmBottom) && edgeOrMain(endRow, block.Col) && edgeOrMain(endRow, endCol))
    for (int c = block.Col; c < endCol && endRow < report.RowCount; ++c)
      if (report.IsMainCellAt(endRow, c)) {
        TMainCell *below = report.CellAt(endRow, c)->MainCell();
        below->Borders[bdTop] = borders[bdBottom];
        RepaintCell(report, *below);
      }
}

// --- Head and tail cells ---------------------------------------------------------------------

void ShiftHeadCellsBelow(TReport &report, int y, int dy, bool inPixels) {
  // With a zoom of 1.5, a shift of 30 pixels becomes 20 stored units. A zoom of 0 would divide by
  // zero, so dy is then used as given. Only dy is converted; y is compared in pixels either way.
  if (inPixels && report.ZoomY != 0)
    dy = static_cast<int>(std::lround(static_cast<double>(dy) / report.ZoomY));
  for (const auto &head : report.HeadCells) {
    THeadMainCell *main = head->HeadMainCell();
    if (main->PixelRect().Bottom > y)
      report.OffsetHeadCell(*main, 0, dy);
  }
}

// --- Rounding-balance values -----------------------------------------------------------------

std::string BalanceValueText(TDataCell &cell) {
  IDataCellReport *report = cell.Report();
  const std::string &adjusted = cell.Extras().AdjustValue;
  // The adjusted value counts only while the report is balancing. A cell without a report or
  // without an adjusted value gives its ordinary value.
  if (!adjusted.empty() && report && report->IsBalancing())
    return adjusted;
  return cell.Value();
}

// Values carry no cell names, so only their order ties them to cells. Reading needs the same
// reports with the same data cells in the same order.
void WriteBalanceValues(const std::vector<TReport *> &reports, rtl::TStream &stream) {
  for (TReport *report : reports) {
    std::string line;
    for (TDataCell *cell : report->DataCells)
      line +=
          common::QuoteIfContains(common::EscapeBackslashes(BalanceValueText(*cell)), ',') + ",";
    WriteStreamString(stream, line);
  }
}

// Undoes the writing steps in reverse: fields are split off first, then their escapes decoded.
// Every value lands in AdjustValue, including those written from a cell's ordinary value because
// it had no adjustment.
void ReadBalanceValues(const std::vector<TReport *> &reports, rtl::TStream &stream) {
  for (TReport *report : reports) {
    report->RecordChanged = true;
    const std::string line = ReadStreamString(stream);
    // The view points into the line and moves forward with each field, so the line must outlive
    // the loop.
    std::string_view cursor = line;
    for (TDataCell *cell : report->DataCells)
      cell->SetExtraText(&TDataCellExtras::AdjustValue,
                         common::DecodeSimpleEscapes(common::NextField(cursor, ',')));
  }
}

// With the adjusted values empty, BalanceValueText falls back to the ordinary values, even while
// balancing.
void ClearBalanceValues(TReport &report) {
  for (TDataCell *cell : report.DataCells)
    cell->SetExtraText(&TDataCellExtras::AdjustValue, {});
}

// Runs from the last entry to the first, because a deletion moves the later entries down and a
// forward loop would skip one.
void CleanDelayBalanceRoots(const std::vector<TReport *> &reports) {
  for (TReport *report : reports)
    for (int i = report->DelayBalanceRoots.Count() - 1; i >= 0; --i)
      if (report->BalanceRoots.IndexOf(report->DelayBalanceRoots[i]) < 0)
        report->DelayBalanceRoots.Delete(i);
}

// --- Small report helpers --------------------------------------------------------------------

void ClearReportValues(TReport &report, const std::function<void(TMainCell &)> &recordUndo) {
  // The undo pass finishes before any value is cleared, so the callback still sees the old values.
  if (recordUndo && !report.IsAnalysisReport())
    for (int r = 0; r < report.RowCount; ++r)
      for (int c = 0; c < report.ColCount; ++c)
        if (report.IsMainCellAt(r, c))
          recordUndo(*report.CellAt(r, c)->MainCell());
  for (TDataCell *cell : report.DataCells)
    cell->ClearValue();
}

std::string TaskCodeField(const TTask &task, std::string_view group, std::string_view code,
                          int index) {
  const TCode *codes = task.LookupCodeGroup(group);
  return codes ? codes->GetCodeField(code, index) : std::string();
}

// --- Task to task ----------------------------------------------------------------------------

bool IsCalcItemRef(const TTask &task, std::string_view text) {
  // The length test comes first: it protects front() and back() from an empty text and rejects
  // "%%", which has no name between the signs.
  if (text.size() <= 2 || text.front() != '%' || text.back() != '%')
    return false;
  return task.CalcItemIndex(std::string(text.substr(1, text.size() - 2))) >= 0;
}

int MergeCalcItems(const TTask &source, TTask &target) {
  int copied = 0;
  // Items the target already has are kept as they are, even when the source's differ. The lookup
  // sees items just added, so a name repeated in the source is copied once.
  for (const TCalcItem &item : source.CalcItems)
    if (target.CalcItemIndex(item.Name) < 0) {
      target.CalcItems.push_back(item);
      ++copied;
    }
  if (copied > 0)
    target.HeaderChanged = true;
  return copied;
}

bool TTaskPeriodKinds::KindOf(const TTask &task, const std::string &name, int &kind) {
  if (name.empty()) {
    kind = task.BbqKind;
    return true;
  }
  // The cache is keyed by file path and not by name, because the path is worked out through the
  // given task and one name may lead to different files.
  const std::string path = task.Paths().RelatedTaskPath(name);
  if (path.empty())
    return false;
  if (auto known = kinds_.find(path); known != kinds_.end()) {
    kind = known->second;
    return true;
  }
  std::optional<std::string> bytes = fs::ReadFile(path);
  // Failures are not stored, so a file that turns up later is found by the next call. A kind once
  // read is not read again, even if the file changes.
  if (!bytes)
    return false;
  TTaskHeader header;
  try {
    rtl::TMemoryStream stream(std::move(*bytes));
    ReadTaskHeader(stream, header, nullptr);
  } catch (const rtl::Exception &) {
    // A damaged task file counts as missing: the caller falls back.
    return false;
  }
  // Set only after the header was read completely, so a false result leaves the caller's kind
  // untouched.
  kind = header.BbqKind;
  kinds_[path] = kind;
  return true;
}

// --- Unit-code check formulas ----------------------------------------------------------------

std::string CompileUnitCheckFormula(TReport &report, std::string_view text) {
  // Turns "@id=1" into "\"@ID\"=1", so the compiler gets the marker as a quoted text in one fixed
  // spelling. The three passes do not disturb each other, since no marker occurs inside another
  // one or its replacement.
  std::string quoted = HelpersReplaceAnyCase(text, "@Id", "\"@ID\"");
  quoted = HelpersReplaceAnyCase(quoted, "@UPID", "\"@UPID\"");
  quoted = HelpersReplaceAnyCase(quoted, "@BTYPE", "\"@BTYPE\"");
  return report.CompileFormula("", quoted);
}

bool IsEmptyIdSectionList(const rtl::TStringList &list) {
  return list.Count() == 0 || (list.Count() == 1 && (list[0].empty() || list[0] == "\x02\x02"));
}

} // namespace taskmodel
