/*
 * Turns bracketed cell lists inside a formula into names of main cells, and those into one formula
 * text per list element. A formula is cut at its brackets into fixed pieces and array texts, the
 * array texts are expanded to cell names, and pieces and names are joined again by element index.
 * References are resolved in two manners: the expanding functions drop an item they cannot
 * resolve, while the collecting functions raise an exception. Both list a grid block through the
 * same row-by-row walk, so their order agrees.
 */
#include "taskmodel/reports/report_cell_arrays.h"

#include <algorithm>

#include "common/text/quoted_text.h"
#include "common/text/text_escapes.h"
#include "common/text/text_routines.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"

namespace taskmodel {

namespace {

// Formula pieces around the cut-out arrays: pieces[i] stands before
// arrays[i]; the last piece follows the last array.
struct HelpersArrayCut {
  // Holds one entry more than Arrays once cutting has succeeded; HelpersJoinCut relies on that
  // when it reads Pieces[a + 1].
  std::vector<std::string> Pieces;
  std::vector<std::string> Arrays;
};

// False when the formula holds more arrays than one formula may.
bool HelpersCutArrays(std::string_view formula, HelpersArrayCut &cut) {
  std::string_view rest = formula;
  std::size_t first = 0, last = 0;
  while (FindBracketPair(rest, first, last)) {
    // Tested before the array is stored, so 201 arrays pass and the 202nd makes the cut fail, with
    // `cut` left half filled.
    if (static_cast<int>(cut.Arrays.size()) == kMaxCellArrays)
      return false;
    cut.Pieces.emplace_back(rest.substr(0, first));
    cut.Arrays.emplace_back(rest.substr(first + 1, last - first - 1));
    // The positions found are relative to `rest`, so the prefix goes after both substrings are
    // taken. "[A1:A3]+[B1:B3]" ends with the pieces "", "+", "" and the arrays "A1:A3", "B1:B3".
    rest.remove_prefix(last + 1);
  }
  cut.Pieces.emplace_back(rest);
  return true;
}

std::string HelpersJoinCut(const HelpersArrayCut &cut,
                           const std::vector<std::vector<std::string>> &elements,
                           std::size_t index) {
  std::string text = cut.Pieces[0];
  for (std::size_t a = 0; a < elements.size(); ++a) {
    const std::vector<std::string> &array = elements[a];
    // An index past the end repeats the last element: with {A1, A2, A3} and {B1, B2} around "+",
    // index 2 gives "A3+B2". An empty array adds nothing, which also keeps size() - 1 from
    // wrapping round.
    if (!array.empty())
      text += array[std::min(index, array.size() - 1)];
    text += cut.Pieces[a + 1];
  }
  return text;
}

// The report of a reference and its cell part; a reference without a report
// name stays on `report` (the tail of a span on the head's report).
const TReport *HelpersSplitRef(const TReport &report, std::string_view ref, std::string &cell) {
  const std::size_t arrow = ref.find("->");
  if (arrow == std::string_view::npos) {
    cell = rtl::Trim(ref);
    return &report;
  }
  cell = rtl::Trim(ref.substr(arrow + 2));
  return report.SiblingReport(rtl::Trim(ref.substr(0, arrow)));
}

// Appends the main positions of the block from one grid cell to another,
// row by row, clipped to the grid; cells of another report than `report`
// are named with their report.
void HelpersBlockNames(const TReport &owner, const TReport &report, const TCell &from,
                       const TCell &to, std::vector<std::string> &names,
                       std::vector<TMainCell *> *cells) {
  const int top = std::min(from.Row, to.Row), bottom = std::max(from.Row, to.Row);
  const int left = std::min(from.Col, to.Col), right = std::max(from.Col, to.Col);
  for (int r = top; r <= bottom && r < owner.RowCount; ++r)
    for (int c = left; c <= right && c < owner.ColCount; ++c) {
      // A merged block counts once, at its main position; one whose main position lies outside the
      // rectangle adds nothing.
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
  const std::size_t colon = span.find(':');
  const std::string_view head = colon == std::string_view::npos ? span : span.substr(0, colon);
  const std::string_view tail = colon == std::string_view::npos ? span : span.substr(colon + 1);
  std::string headCell, tailCell;
  const TReport *headReport = HelpersSplitRef(report, head, headCell);
  // The tail is resolved from the head's report, so "Main->A1:B2" lies wholly on Main, while a
  // tail naming a different report fails the comparison.
  if (!headReport || HelpersSplitRef(*headReport, tail, tailCell) != headReport)
    return false;
  TCell *from = headReport->CellByRef(headCell);
  TCell *to = headReport->CellByRef(tailCell);
  // Cells outside the grid have no block to walk, so one is accepted just as a single reference
  // without a colon.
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

} // namespace

bool FindBracketPair(std::string_view text, std::size_t &first, std::size_t &last) {
  // GBK trail bytes can have the values of "[" and "]", so a plain byte search could match half a
  // character.
  first = gbk::Find(text, '[');
  if (first == std::string_view::npos)
    return false;
  last = gbk::Find(text, ']', first + 1);
  return last != std::string_view::npos;
}

bool IsValidCellSpan(const TReport &report, std::string_view span) {
  const std::size_t colon = span.find(':');
  if (colon == std::string_view::npos)
    return false;
  std::string headCell, tailCell;
  const TReport *owner = HelpersSplitRef(report, span.substr(0, colon), headCell);
  return owner && HelpersSplitRef(*owner, span.substr(colon + 1), tailCell) == owner &&
         owner->CellByRef(headCell) && owner->CellByRef(tailCell);
}

std::vector<std::string> ExpandCellArrayItems(const TReport &report, std::string_view items,
                                              bool &hasEmpty) {
  std::vector<std::string> names;
  // `hasEmpty` is raised here but not reset, so the caller has to start it at false. The result of
  // HelpersSpanNames is ignored, which is how unresolved items drop out.
  for (const std::string &piece : common::SplitToArray(items, ",")) {
    const std::string item = rtl::Trim(piece);
    if (item.empty())
      hasEmpty = true;
    else
      HelpersSpanNames(report, item, names);
  }
  return names;
}

void CollectCellArray(const TReport &report, std::string_view reference,
                      std::vector<std::string> &names, std::vector<TMainCell *> *cells) {
  const std::string text = rtl::Trim(reference);
  if (text.empty())
    return;
  const std::size_t colon = text.find(':');
  const std::string head = colon == std::string::npos ? text : rtl::Trim(text.substr(0, colon));
  const std::string tail = colon == std::string::npos ? text : rtl::Trim(text.substr(colon + 1));
  if (head.empty() || tail.empty())
    throw rtl::Exception(CellArrayEndMissingText);
  auto prefixOf = [](const std::string &ref) {
    const std::size_t arrow = ref.find("->");
    return arrow == std::string::npos ? std::string() : rtl::Trim(ref.substr(0, arrow));
  };
  const std::string reportName = prefixOf(head);
  // Unlike in HelpersSpanNames, the tail does not inherit the head's report: "Main->A1:Main->B2"
  // passes, "Main->A1:B2" raises.
  if (!gbk::SameText(reportName, prefixOf(tail)))
    throw rtl::Exception(InvalidCellArrayText);
  const TReport *owner = reportName.empty() ? &report : report.SiblingReport(reportName);
  if (!owner)
    throw rtl::Exception(InvalidCellText);
  std::string headCell, tailCell;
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
  // Names are appended after the last check has passed, so a raise leaves both lists as they came.
  HelpersBlockNames(*owner, report, *from, *to, names, cells);
}

bool CollectCellArrays(const TReport &report, std::string_view references,
                       std::vector<std::string> &names, std::vector<TMainCell *> *cells) {
  bool hasEmpty = false;
  // A piece that raises ends the loop with the names of earlier pieces still in the list.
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
  const std::size_t before = list.size();
  auto add = [&](const std::string &text) {
    std::string compiled = report.CompileFormula("", text);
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
  bool allValid = true;
  std::vector<std::vector<std::string>> elements;
  for (const std::string &array : cut.Arrays) {
    // Single names are not tested, so an unknown one still leads to the error for unequal lengths.
    for (const std::string &item : common::SplitToArray(array, ","))
      if (item.find(':') != std::string::npos && !IsValidCellSpan(report, item))
        allValid = false;
    bool hasEmpty = false;
    elements.push_back(ExpandCellArrayItems(report, array, hasEmpty));
  }
  std::size_t length = elements[0].size();
  for (const auto &array : elements) {
    // With "[A1:A3]+[B1:B2]" the lengths 3 and 2 raise. If the second array is "B1,B2,X:Y" and X:Y
    // does not resolve, allValid is false and the shortest length 2 gives "A1+B1" and "A2+B2".
    if (array.size() != elements[0].size() && allValid)
      throw rtl::Exception(CellArrayLengthsDifferText);
    length = std::min(length, array.size());
  }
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
    list.emplace_back(formula);
    return true;
  }
  std::vector<std::vector<std::string>> elements;
  for (const std::string &array : cut.Arrays) {
    bool hasEmpty = false;
    elements.push_back(ExpandCellArrayItems(report, array, hasEmpty));
    // With gaps allowed, an empty later array leaves its place in the text blank, and an empty
    // first array yields no text and false.
    if (!allowGaps && (hasEmpty || elements.back().empty()))
      return false;
  }
  const std::size_t before = list.size();
  // The first array sets the count: "[A1:A3]+[B1:B2]" gives A1+B1, A2+B2 and A3+B2, while the
  // arrays swapped give two texts.
  for (std::size_t i = 0; i < elements[0].size(); ++i)
    list.push_back(HelpersJoinCut(cut, elements, i));
  return list.size() > before;
}

} // namespace taskmodel
