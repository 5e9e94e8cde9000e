// Two units of one name under a summary unit, and the folder the
// many-files run writes into, for the save-as tests of the engine and of
// the commands.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/access/task_access.h"
#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "reports/export/save_excel.h"
#include "tests/exchange/access_fixture.h"
#include "tests/support/run_command.h"

namespace reportstest {

using exchangetest::AccessPeriod1;
using exchangetest::AccessSession;
using exchangetest::AccessTask;
using reports::TExcelUnit;

// "name;" for each sheet of the workbook, read by the Python peer.
inline std::string SheetsOf(const std::string &native) {
  std::string facts = gbk::FromUtf8(testsupport::RunCommandOutput(
      testsupport::PythonPath() + " " SYS_SOURCE_DIR "/tests/reports/xlsx_peer.py '" + native +
      "'"));
  std::string sheets;
  for (std::size_t at = facts.find("sheet|"); at != std::string::npos;
       at = facts.find("sheet|", at + 1))
    sheets += facts.substr(at + 6, facts.find('\n', at) - at - 6) + ";";
  return sheets;
}

struct FilesFixture {
  FilesFixture()
      : session(AccessTask({{"9000", "汇总局", "", "9"},
                            {"0001", "甲厂", "9000", "0"},
                            {"0002", "甲厂", "9000", "0"}})),
        task(session.Access()) {
    EXPECT_TRUE(task.LocateUnit(AccessPeriod1, "9000", "9"));
    options.Folder = fs::FromNative(session.dir.path().string());
  }
  std::string File(const std::string &name) { return session.dir.file(gbk::ToUtf8(name)); }

  AccessSession session;
  exchange::ITask &task;
  reports::TSaveExcelRec options;
  std::vector<TExcelUnit> units{{"0001", "甲厂", "0"}, {"0002", "甲厂", "0"}};
};

} // namespace reportstest
