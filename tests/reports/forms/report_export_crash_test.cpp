// A workbook saved over an existing one by a program killed at a random
// moment, while another process has the old file open: the target is the
// old workbook byte for byte or the new one whole, as openpyxl reads it,
// and the other process goes on reading the old bytes.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "exchange/access/task_access.h"
#include "platform/fs/path.h"
#include "reports/export/save_excel.h"
#include "tests/exchange/access_fixture.h"
#include "tests/platform/xbase/crash_support.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace {

using exchangetest::AccessPeriod1;

// What openpyxl reads from a workbook, or its complaint.
std::string ExportCrashFacts(const std::string &native) {
  return testsupport::RunCommandOutput(testsupport::PythonPath() +
                                       " " SYS_SOURCE_DIR "/tests/reports/xlsx_peer.py '" + native +
                                       "' 2>&1");
}

// Enough rows that writing the workbook takes a while.
samples::builder::BuiltTask ExportCrashTask() {
  samples::builder::BuiltTask task = exchangetest::AccessTask();
  task.planarRows = [](const samples::builder::BuiltReport &,
                       const samples::builder::BuiltUnit &unit,
                       const std::string &) -> std::vector<std::vector<std::string>> {
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; unit.code == "0001" && r < 4000; ++r)
      rows.push_back({"纳税人" + std::to_string(r), std::to_string(r) + ".25"});
    return rows;
  };
  return task;
}

TEST(ReportExportCrashTest, AKilledSaveLeavesTheOldWorkbookOrTheNewOneWhole) {
  exchangetest::AccessSession session(ExportCrashTask());
  exchange::ITask &task = session.Access();
  ASSERT_TRUE(task.LocateUnit(AccessPeriod1, "0001", "0"));
  const std::string target = session.dir.file("out.xlsx");
  const std::string path = fs::FromNative(target);
  const auto save = [&](const std::string &report) {
    reports::ReportToExcelFile(task, report, path, nullptr);
  };
  save("ZB");
  const std::string oldBytes = testsupport::ReadFileBytes(target);
  const std::string oldFacts = ExportCrashFacts(target);
  save("MX"); // the report's rows read once, as the children find them
  const auto started = std::chrono::steady_clock::now();
  save("MX");
  const auto took = std::chrono::steady_clock::now() - started;
  const std::string newFacts = ExportCrashFacts(target);
  ASSERT_NE(newFacts.find("sheet|MX"), std::string::npos) << newFacts;
  ASSERT_NE(oldFacts, newFacts);

  std::mt19937 rng(78);
  const long window = std::chrono::duration_cast<std::chrono::microseconds>(took).count() * 5 / 4;
  int olds = 0, news = 0;
  // The last run is not killed: the new workbook lands beside the holder.
  for (int i = 0; i <= 16; ++i) {
    const bool kill = i < 16;
    const long delay = kill ? long(rng() % static_cast<unsigned long>(window + 1)) : 0;
    const std::string when = "killed after " + std::to_string(delay) + " us";
    testsupport::WriteFileBytes(target, oldBytes);
    const int held = open(target.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const pid_t pid = fork();
    if (pid == 0) {
      xbasetest::StayOnOneProcessor();
      try {
        save("MX");
      } catch (...) {
        _exit(3);
      }
      _exit(0);
    }
    int status = 0;
    if (kill) {
      usleep(useconds_t(delay));
      ::kill(pid, SIGKILL);
    }
    waitpid(pid, &status, 0);
    if (!kill) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const std::string bytes = testsupport::ReadFileBytes(target);
    if (bytes == oldBytes) {
      ++olds;
    } else {
      ++news;
      EXPECT_EQ(ExportCrashFacts(target), newFacts) << when;
    }
    std::string seen(oldBytes.size() + 1, '\0');
    const ssize_t n = pread(held, seen.data(), seen.size(), 0);
    close(held);
    EXPECT_EQ(seen.substr(0, size_t(std::max<ssize_t>(n, 0))), oldBytes) << when;
    if (!kill) {
      EXPECT_NE(bytes, oldBytes) << "the save that was not killed left the old workbook";
    }
    if (HasFailure())
      return;
  }
  EXPECT_GT(olds, 0);
  EXPECT_GT(news, 0);
}

} // namespace
