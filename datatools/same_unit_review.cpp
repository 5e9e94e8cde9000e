/*
 * Pages through the tuples of a match structure that the caller owns and must keep alive. An
 * offset and a page size decide which tuples are shown. Removing rows changes the caller's lists
 * in every period and then places the offset anew.
 */
#include "datatools/same_unit_review.h"

#include <algorithm>

namespace datatools {

TSameBbhReviewPages::TSameBbhReviewPages(TSameBbqUsers &tuples, int pageSize)
    : tuples_(tuples), pageSize_(std::clamp(pageSize, 1, ReviewPageSizeMax)) {}

void TSameBbhReviewPages::SetPageSize(int size) {
  pageSize_ = std::clamp(size, 1, ReviewPageSizeMax);
  const long first = std::max(0L, offset_);
  // Reset so that GoTo does not take the same offset as nothing to do.
  offset_ = -1;
  GoTo(first);
}

bool TSameBbhReviewPages::GoTo(long first) {
  if (first == offset_)
    return false;
  // With 250 tuples and pages of 100, going to 300 steps back to 200.
  if (first >= static_cast<long>(tuples_.TupleCount()))
    first -= pageSize_;
  offset_ = std::max(0L, first);
  return true;
}

std::string TSameBbhReviewPages::PageText() const {
  const std::size_t count = tuples_.TupleCount();
  const std::size_t size = static_cast<std::size_t>(pageSize_);
  // The division rounds up: 250 tuples in pages of 100 make 3 pages, and no tuples make 0.
  return "共" + std::to_string(count) + "户,计" + std::to_string((count + size - 1) / size) + "页";
}

std::vector<std::size_t> TSameBbhReviewPages::PageTuples() const {
  std::vector<std::size_t> shown;
  const std::size_t first = static_cast<std::size_t>(std::max(0L, offset_));
  for (std::size_t i = first; i < tuples_.TupleCount() && shown.size() < std::size_t(pageSize_);
       ++i)
    shown.push_back(i);
  return shown;
}

TReviewRow TSameBbhReviewPages::TupleRow(std::size_t tuple) const {
  const TBbqUser &unit = tuples_.Lists.back().at(tuple);
  return {std::to_string(tuple + 1), unit.UserId, unit.UserName};
}

std::vector<TReviewRow> TSameBbhReviewPages::DetailRows(std::size_t tuple,
                                                        const TPeriodCaption &caption) const {
  std::vector<TReviewRow> rows;
  for (std::size_t p = tuples_.Lists.size(); p-- > 0;) {
    const TBbqUser &unit = tuples_.Lists[p].at(tuple);
    const std::string &period = tuples_.Periods[p];
    rows.push_back({caption ? caption(period) : period, unit.UserId, unit.UserName});
  }
  return rows;
}

void TSameBbhReviewPages::RemoveRows(const std::set<std::size_t> &pageRows) {
  const std::vector<std::size_t> shown = PageTuples();
  // Goes from the highest row down, because each deletion shifts the later tuples and would make
  // their positions in `shown` wrong.
  for (auto row = pageRows.rbegin(); row != pageRows.rend(); ++row)
    if (*row < shown.size())
      tuples_.DeleteTuple(shown[*row]);
  // What followed moved up to the same offset: show it, rather than skip
  // a page of tuples nobody has seen.
  const long first = std::max(0L, offset_);
  offset_ = -1;
  GoTo(first);
}

} // namespace datatools
