// Find and replace over the fixed text cells of one sheet: the main cells
// of kind 1, scanned row by row from the search position to the sheet's
// end (data cells and header objects are never searched). Matching is
// case-sensitive, with whole word the cell's whole text; a replacement
// follows the same rule, so only what was found changes. Every replacement
// made while the dialog is open is one undo step "查找替换".
#pragma once

#include <functional>
#include <string>

namespace designer::model {
class TRPForm;
}

namespace designer::surface {

inline constexpr const char *FindReplaceUndoText = "查找替换";
inline constexpr const char *SearchDoneText = "文档搜索完毕!";

class TSheetSearch {
public:
  explicit TSheetSearch(model::TRPForm &sheet);
  ~TSheetSearch();
  TSheetSearch(const TSheetSearch &) = delete;
  TSheetSearch &operator=(const TSheetSearch &) = delete;

  // The start position: a block collapses and the search starts at (1, 1);
  // the current cell stays the start when it is in a corner of the grid.
  // Opens the undo operation.
  void Start();
  // The next match becomes the current cell; at the end (1, 1) does and
  // false is answered (the caller says "文档搜索完毕!").
  bool Find(const std::string &what, bool wholeWord);
  // Replaces the next match, or every one with `all`; the count replaced.
  // At the end of the scan `finished` is set.
  int Replace(const std::string &what, const std::string &with, bool wholeWord, bool all,
              bool &finished);
  // Commits the replacements as one step.
  void Close();

  int SearchRow = 1;
  int SearchCol = 1;
  // A cell became current (the view scrolls it into sight).
  std::function<void(int row, int col)> OnCurrent;

private:
  // `at` is where the first occurrence begins.
  bool Matches(int row, int col, const std::string &what, bool wholeWord, std::size_t &at) const;
  bool NextMatch(const std::string &what, bool wholeWord, int &row, int &col,
                 std::size_t &at) const;
  bool GetNextFocus(int row, int col);
  // A match was replaced: it becomes the current cell and the search goes
  // on after it.
  void MoveOnFrom(int row, int col);
  void MakeCurrent(int row, int col);

  model::TRPForm &sheet_;
  bool open_ = false;
  bool changed_ = false;
};

// Every occurrence replaced, by the character-safe case-sensitive rule.
std::string ReplaceAllOccurrences(const std::string &text, const std::string &what,
                                  const std::string &with);

} // namespace designer::surface
