#include "taskmodel/report_files/report_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace taskmodel {
namespace {

// Each helper runs the work once and the crew's end waits for them all; a
// crew started meanwhile gets no helpers, and its owner works alone.
TEST(ReportCrew, HelpersRunTheWorkOnceWhileASecondCrewGetsNone) {
  std::atomic<unsigned> runs{0};
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  unsigned helpers = 0;
  {
    TReportCrew first(
        [&] {
          std::unique_lock<std::mutex> lock(mutex);
          released.wait(lock, [&] { return release; });
          ++runs;
        },
        3);
    helpers = first.Helpers();
    EXPECT_EQ(helpers, 3u);
    {
      TReportCrew second([&] { ADD_FAILURE() << "a second crew was helped"; }, 2);
      EXPECT_EQ(second.Helpers(), 0u);
    }
    EXPECT_EQ(runs.load(), 0u);
    {
      std::lock_guard<std::mutex> lock(mutex);
      release = true;
    }
    released.notify_all();
  }
  EXPECT_EQ(runs.load(), helpers);

  // The threads are kept: the next crew is helped again.
  std::atomic<unsigned> again{0};
  {
    TReportCrew next([&] { ++again; }, 2);
    EXPECT_EQ(next.Helpers(), 2u);
  }
  EXPECT_EQ(again.load(), 2u);
}

} // namespace
} // namespace taskmodel
