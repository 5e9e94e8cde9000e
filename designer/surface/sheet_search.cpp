/*
 * Finds and replaces text in the fixed cells of a sheet, working from a search position that Find
 * and Replace share. Start sets that position and opens an undo operation, so it comes before any
 * replacing; Close, or the destructor, ends the operation. A match becomes the current cell, and
 * the position then moves on to a later text cell if there is one. Replacements go straight into
 * the cell's text, with the old text recorded for undo first.
 */
#include "designer/surface/sheet_search.h"

#include <string_view>

#include "designer/model/model_sheet.h"
#include "designer/model/model_sheet_undo.h"
#include "platform/gbk/gbk.h"
#include "taskmodel/undo/undo_framework.h"

namespace designer::surface {

namespace {

// Appends `text` with every occurrence of `what` replaced, the first of
// them at `first`.
void AppendReplaced(std::string &out, std::string_view text, std::string_view what,
                    std::string_view with, std::size_t first) {
  // The search resumes behind each occurrence in the source text, so inserted text is never
  // searched: "abab" with "ab" replaced by "abc" gives "abcabc". If `first` is npos, the text is
  // copied unchanged.
  std::size_t from = 0;
  for (std::size_t at = first; at != std::string::npos; at = gbk::Find(text, what, from)) {
    out.append(text, from, at - from);
    out.append(with);
    from = at + what.size();
  }
  out.append(text, from, std::string::npos);
}

} // namespace

std::string ReplaceAllOccurrences(const std::string &text, const std::string &what,
                                  const std::string &with) {
  // An empty pattern would not move the scan forward, so it is turned away before the loop.
  if (what.empty())
    return text;
  std::string out;
  AppendReplaced(out, text, what, with, gbk::Find(text, what));
  return out;
}

TSheetSearch::TSheetSearch(model::TRPForm &sheet) : sheet_(sheet) {}

TSheetSearch::~TSheetSearch() {
  if (open_)
    Close();
}

void TSheetSearch::Start() {
  model::TRPdatagrid &grid = sheet_.Grid();
  if (grid.HasBlockSelection()) {
    grid.CollapseSelection();
    grid.SetCurrent(1, 1);
  }
  // In a grid of 10 rows and 5 columns, a current cell of (10, 5) stays the start, while (4, 2) is
  // given up for (1, 1).
  const int row = grid.CurRow(), col = grid.CurCol();
  const bool corner = (row == 1 || row == grid.Rows()) && (col == 1 || col == grid.Cols());
  if (!corner)
    grid.SetCurrent(1, 1);
  SearchRow = grid.CurRow();
  SearchCol = grid.CurCol();
  model::AttachSheetUndo(sheet_);
  taskmodel::BeginUndoOperation(FindReplaceUndoText);
  open_ = true;
  changed_ = false;
}

bool TSheetSearch::Matches(int row, int col, const std::string &what, bool wholeWord,
                           std::size_t &at) const {
  const model::TRPCell *cell = sheet_.Grid().Cell(row, col);
  if (!cell || !cell->IsMainCell() || cell->Kind() != model::ckFixed)
    return false;
  const std::string &text = cell->Text();
  // With whole word an empty `what` matches cells whose text is empty; otherwise an empty `what`
  // matches nothing.
  if (wholeWord) {
    at = 0;
    return text == what;
  }
  at = what.empty() ? std::string::npos : gbk::Find(text, what);
  return at != std::string::npos;
}

bool TSheetSearch::NextMatch(const std::string &what, bool wholeWord, int &row, int &col,
                             std::size_t &at) const {
  const model::TRPdatagrid &grid = sheet_.Grid();
  const int rows = grid.Rows(), cols = grid.Cols();
  // SearchCol applies to the first row alone, and later rows start at column 1. A SearchRow beyond
  // the last row finds nothing, which is how MoveOnFrom marks the end.
  for (int r = SearchRow; r <= rows; ++r)
    for (int c = r == SearchRow ? SearchCol : 1; c <= cols; ++c)
      if (Matches(r, c, what, wholeWord, at)) {
        row = r;
        col = c;
        return true;
      }
  return false;
}

// Looks strictly behind the given cell and leaves the search position as it was when no fixed cell
// follows.
bool TSheetSearch::GetNextFocus(int row, int col) {
  const model::TRPdatagrid &grid = sheet_.Grid();
  for (int r = row; r <= grid.Rows(); ++r)
    for (int c = r == row ? col + 1 : 1; c <= grid.Cols(); ++c)
      if (grid.IsMainCell(r, c) && grid.Cell(r, c)->Kind() == model::ckFixed) {
        SearchRow = r;
        SearchCol = c;
        return true;
      }
  return false;
}

void TSheetSearch::MakeCurrent(int row, int col) {
  sheet_.Grid().SetCurrent(row, col);
  if (OnCurrent)
    OnCurrent(row, col);
}

bool TSheetSearch::Find(const std::string &what, bool wholeWord) {
  int row = 0, col = 0;
  std::size_t at = 0;
  if (NextMatch(what, wholeWord, row, col, at)) {
    MakeCurrent(row, col);
    GetNextFocus(row, col);
    return true;
  }
  SearchRow = 1;
  SearchCol = 1;
  MakeCurrent(1, 1);
  return false;
}

int TSheetSearch::Replace(const std::string &what, const std::string &with, bool wholeWord,
                          bool all, bool &finished) {
  int count = 0;
  finished = false;
  int row = 0, col = 0;
  std::size_t at = 0;
  std::string replaced;
  const model::TRPdatagrid &grid = sheet_.Grid();
  while (NextMatch(what, wholeWord, row, col, at)) {
    // A fixed main cell: its text alone changes.
    taskmodel::TMainCell &cell = *grid.Cell(row, col)->Main();
    taskmodel::RecordUndoText(cell);
    // AppendReplaced adds to the string, so the text of the previous match has to be emptied out.
    replaced.clear();
    if (wholeWord)
      replaced = with;
    else
      AppendReplaced(replaced, cell.Text, what, with, at);
    cell.Text = replaced;
    sheet_.SetModified(true);
    changed_ = true;
    ++count;
    if (!all) {
      MoveOnFrom(row, col);
      return count;
    }
    // Replacing every match, the scan goes on from the next cell; the
    // search position follows the last match once the scan is over.
    SearchRow = col < grid.Cols() ? row : row + 1;
    // A match in the last column continues in the next row: with 5 columns, (3, 5) leads to (4,
    // 1). As the replaced cell is left behind, a replacement that contains `what` cannot be
    // matched again in the same run.
    SearchCol = col < grid.Cols() ? col + 1 : 1;
  }
  // NextMatch writes row and col only on success, so they still hold the last match after the scan
  // has failed. The current cell then returns to (1, 1), but the search position stays behind that
  // match.
  if (count)
    MoveOnFrom(row, col);
  finished = true;
  MakeCurrent(1, 1);
  return count;
}

void TSheetSearch::MoveOnFrom(int row, int col) {
  MakeCurrent(row, col);
  if (!GetNextFocus(row, col)) {
    // Nothing after the last text cell: a cell that still matches is
    // not taken again.
    SearchRow = sheet_.Grid().Rows() + 1;
    SearchCol = 1;
  }
}

void TSheetSearch::Close() {
  if (!open_)
    return;
  // Cleared first, so a second Close or the destructor does not end the operation twice.
  open_ = false;
  taskmodel::EndUndoOperation(changed_);
}

} // namespace designer::surface
