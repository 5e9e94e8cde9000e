// The pages of the same-enterprise review: which tuples of one match
// structure a page shows, the text of each row and of each period of the
// row's enterprise, and removing tuples from every period.
//
// Invariants: the page size is 1..999; the offset is -1 before the first
// page, else 0 <= offset and, while tuples remain, offset < tuple count.
#pragma once

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "datatools/same_unit_match.h"

namespace datatools {

inline constexpr int ReviewPageSizeDefault = 100;
inline constexpr int ReviewPageSizeMax = 999;

// One row of the tuple list or of the detail list.
struct TReviewRow {
  std::string Caption; // the position (1-based) or the period's caption
  std::string Code;
  std::string Name;
};

class TSameBbhReviewPages {
public:
  using TPeriodCaption = std::function<std::string(const std::string &period)>;
  explicit TSameBbhReviewPages(TSameBbqUsers &tuples, int pageSize = ReviewPageSizeDefault);

  int PageSize() const { return pageSize_; }
  long Offset() const { return offset_; }
  // A changed size (kept within 1..999) shows the page from the same offset.
  void SetPageSize(int size);
  // Shows the page from `first`: one page back when that lies past the last
  // tuple, never before 0. False when the offset stays.
  bool GoTo(long first);
  void FirstPage() { GoTo(0); }
  void NextPage() { GoTo(offset_ + pageSize_); }
  void PriorPage() { GoTo(offset_ - pageSize_); }
  void LastPage() { GoTo(static_cast<long>(tuples_.TupleCount()) - pageSize_); }
  // "共%d户,计%d页".
  std::string PageText() const;

  // The tuples the page shows.
  std::vector<std::size_t> PageTuples() const;
  // A tuple's row: its position and the unit of the latest period.
  TReviewRow TupleRow(std::size_t tuple) const;
  // The tuple's unit in each period, the latest first.
  std::vector<TReviewRow> DetailRows(std::size_t tuple, const TPeriodCaption &caption) const;
  // Deletes the tuples of the page's rows (positions on the page) from
  // every period; the page then shows what follows from the same offset,
  // or the page before when none follows.
  void RemoveRows(const std::set<std::size_t> &pageRows);

private:
  TSameBbqUsers &tuples_;
  int pageSize_;
  long offset_ = -1;
};

} // namespace datatools
