#include "designer/surface/sheet_search.h"

#include "designer/model/model_sheet.h"
#include "designer/model/model_sheet_undo.h"
#include "platform/gbk/gbk.h"
#include "taskmodel/undo/undo_framework.h"

namespace designer::surface {

std::string ReplaceAllOccurrences(const std::string &text, const std::string &what,
                                  const std::string &with) {
  if (what.empty())
    return text;
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = gbk::Find(text, what); at != std::string::npos;
       at = gbk::Find(text, what, from)) {
    out.append(text, from, at - from);
    out.append(with);
    from = at + what.size();
  }
  out.append(text, from, std::string::npos);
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

bool TSheetSearch::Matches(int row, int col, const std::string &what, bool wholeWord) const {
  const model::TRPdatagrid &grid = sheet_.Grid();
  if (!grid.IsMainCell(row, col))
    return false;
  const model::TRPCell *cell = grid.Cell(row, col);
  if (!cell || cell->Kind() != model::ckFixed)
    return false;
  const std::string &text = cell->Text();
  return wholeWord ? text == what : !what.empty() && gbk::Find(text, what) != std::string::npos;
}

bool TSheetSearch::NextMatch(const std::string &what, bool wholeWord, int &row, int &col) const {
  const model::TRPdatagrid &grid = sheet_.Grid();
  for (int r = SearchRow; r <= grid.Rows(); ++r)
    for (int c = r == SearchRow ? SearchCol : 1; c <= grid.Cols(); ++c)
      if (Matches(r, c, what, wholeWord)) {
        row = r;
        col = c;
        return true;
      }
  return false;
}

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
  if (NextMatch(what, wholeWord, row, col)) {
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
  while (NextMatch(what, wholeWord, row, col)) {
    model::TRPCell &cell = *sheet_.Grid().Cell(row, col);
    cell.RecordTextUndo(); // a fixed cell: its text alone changes
    cell.MakeFixed(wholeWord ? with : ReplaceAllOccurrences(cell.Text(), what, with), false);
    sheet_.SetModified(true);
    changed_ = true;
    ++count;
    MakeCurrent(row, col);
    if (!GetNextFocus(row, col)) {
      // Nothing after the last text cell: a cell that still matches is
      // not taken again.
      SearchRow = sheet_.Grid().Rows() + 1;
      SearchCol = 1;
    }
    if (!all)
      return count;
  }
  finished = true;
  MakeCurrent(1, 1);
  return count;
}

void TSheetSearch::Close() {
  if (!open_)
    return;
  open_ = false;
  taskmodel::EndUndoOperation(changed_);
}

} // namespace designer::surface
