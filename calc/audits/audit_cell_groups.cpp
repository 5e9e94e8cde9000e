/*
 * Turns one check text with bracketed groups of cells into several texts, one for each position in
 * the groups. Groups are matched by position, not combined, so all must hold the same number of
 * cells. The text around the groups is repeated in each result, and a malformed group throws
 * instead of giving a partial list.
 */
#include "calc/audits/audit_cell_groups.h"

#include "common/text/text_routines.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/reports/report_cell_arrays.h"

namespace calc {

std::vector<std::string> ExpandCheckCellGroups(const taskmodel::TReport &report,
                                               std::string_view text) {
  std::vector<std::string> pieces;
  std::vector<std::vector<std::string>> arrays;
  std::string_view rest = text;
  std::size_t first = 0, last = 0;
  while (taskmodel::FindBracketPair(rest, first, last)) {
    if (static_cast<int>(arrays.size()) == taskmodel::kMaxCellArrays)
      throw rtl::Exception(taskmodel::CellArrayInvalidText);
    pieces.emplace_back(rest.substr(0, first));
    // Item by item, so that an item naming nothing cannot shift the
    // pairing of the elements after it.
    std::vector<std::string> cells;
    for (const std::string &piece :
         common::SplitToArray(rest.substr(first + 1, last - first - 1), ",")) {
      bool blank = false;
      const std::vector<std::string> names =
          taskmodel::ExpandCellArrayItems(report, rtl::Trim(piece), blank);
      if (blank || names.empty())
        throw rtl::Exception(taskmodel::CellArrayInvalidText);
      cells.insert(cells.end(), names.begin(), names.end());
    }
    if (cells.empty())
      throw rtl::Exception(taskmodel::CellArrayInvalidText);
    if (!arrays.empty() && cells.size() != arrays.front().size())
      throw rtl::Exception(taskmodel::CellArrayLengthsDifferText);
    arrays.push_back(std::move(cells));
    rest.remove_prefix(last + 1);
  }
  if (arrays.empty())
    throw rtl::Exception(taskmodel::CellArrayInvalidText);
  std::vector<std::string> texts;
  // Text i takes element i of every group: groups A1,A2 and B1,B2 with "=" between them give the
  // pieces "" and "=", so the results are A1=B1 and A2=B2. What follows the last group is still in
  // rest.
  for (std::size_t i = 0; i < arrays.front().size(); ++i) {
    std::string expanded;
    for (std::size_t a = 0; a < arrays.size(); ++a)
      expanded += pieces[a] + arrays[a][i];
    texts.push_back(expanded + std::string(rest));
  }
  return texts;
}

} // namespace calc
