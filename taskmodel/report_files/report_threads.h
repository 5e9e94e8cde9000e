// Threads kept for the reports of a task. Opening a task reads its report
// files side by side and closing it frees their cells side by side; threads
// made anew for every opening cost about as much as the reading, because
// their stacks and the memory they read into came fresh each time.
//
// A crew is one piece of work: up to `helpers` kept threads each call the
// work once, and the crew's end waits until all of them have returned. One
// crew runs at a time; a crew started while another runs gets no helpers,
// and its owner does the work alone. Threads the system refuses are done
// without. The threads are made on first use and kept for the life of the
// program.
#pragma once

#include <functional>
#include <string>

namespace taskmodel {

class TReportCrew {
public:
  TReportCrew(std::function<void()> work, unsigned helpers);
  // Waits for the helpers.
  ~TReportCrew();
  TReportCrew(const TReportCrew &) = delete;
  TReportCrew &operator=(const TReportCrew &) = delete;

  // The kept threads at work, 0 when none was free.
  unsigned Helpers() const { return helpers_; }

private:
  std::function<void()> work_;
  unsigned helpers_ = 0;
};

// Helpers worth having for `items` reports: one per processor the program
// may use, up to eight; none for fewer than two reports or on a single
// processor.
unsigned ReportHelpers(std::size_t items);

// Calls `each` once for every index below `items`: on the calling thread
// and on ReportHelpers(items) - 1 kept threads side by side, returning
// when every call has. `each` must not throw.
void EachSideBySide(std::size_t items, const std::function<void(std::size_t)> &each);

// A buffer of the calling thread for a file's bytes, kept between files so
// that reading one takes no fresh memory.
std::string &ThreadReadBuffer();
// After a file was read: a very large file's memory is not kept.
void TrimThreadReadBuffer();

} // namespace taskmodel
