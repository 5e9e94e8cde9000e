#include "taskmodel/report_files/report_threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include <sched.h>

namespace taskmodel {

namespace {

constexpr unsigned kMostThreads = 8;

class TKeptThreads {
public:
  // Helpers granted to the work: none while another crew runs.
  unsigned Start(const std::function<void()> *work, unsigned helpers) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (work_ != nullptr || helpers == 0)
      return 0;
    helpers = std::min(helpers, kMostThreads);
    try {
      for (; made_ < helpers; ++made_)
        std::thread([this] { Serve(); }).detach();
    } catch (const std::system_error &) {
      helpers = made_;
    }
    if (helpers == 0)
      return 0;
    work_ = work;
    waiting_ = helpers;
    running_ = helpers;
    wake_.notify_all();
    return helpers;
  }

  void Finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return running_ == 0; });
    work_ = nullptr;
  }

private:
  void Serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return waiting_ > 0; });
      --waiting_;
      const std::function<void()> *work = work_;
      lock.unlock();
      (*work)();
      lock.lock();
      if (--running_ == 0)
        done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  // Threads made; detached, they wait for work for the life of the program.
  unsigned made_ = 0;
  const std::function<void()> *work_ = nullptr;
  // Helpers still to take the work, and helpers not yet back from it.
  unsigned waiting_ = 0;
  unsigned running_ = 0;
};

// The processors this program may run on, which may be fewer than the
// machine has.
unsigned UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
  return std::thread::hardware_concurrency();
}

TKeptThreads &KeptThreads() {
  // Never destroyed: its threads wait on it until the program ends.
  static TKeptThreads *const threads = new TKeptThreads();
  return *threads;
}

} // namespace

TReportCrew::TReportCrew(std::function<void()> work, unsigned helpers) : work_(std::move(work)) {
  helpers_ = KeptThreads().Start(&work_, helpers);
}

TReportCrew::~TReportCrew() {
  if (helpers_ > 0)
    KeptThreads().Finish();
}

unsigned ReportHelpers(std::size_t items) {
  if (items < 2)
    return 0;
  const unsigned processors = UsableProcessors();
  if (processors < 2)
    return 0;
  return static_cast<unsigned>(std::min<std::size_t>({processors, kMostThreads, items}));
}

void EachSideBySide(std::size_t items, const std::function<void(std::size_t)> &each) {
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < items;)
      each(i);
  };
  const unsigned helpers = ReportHelpers(items);
  TReportCrew crew(work, helpers > 0 ? helpers - 1 : 0);
  work();
}

std::string &ThreadReadBuffer() {
  static thread_local std::string buffer;
  return buffer;
}

void TrimThreadReadBuffer() {
  constexpr std::size_t kKeptReadBuffer = 8 << 20;
  std::string &bytes = ThreadReadBuffer();
  if (bytes.capacity() > kKeptReadBuffer)
    std::string().swap(bytes);
}

} // namespace taskmodel
