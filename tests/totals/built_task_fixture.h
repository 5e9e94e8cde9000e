// A builder-made task opened to calculate, with the numbers of a report's
// records read back through python3-dbf and a unit's record number in the
// unit list "UL".
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs/path.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/units/unit_records.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace totalstest {

class TBuiltTaskTest : public ::testing::Test {
protected:
  void Open(const samples::builder::BuiltTask &task) {
    folder = samples::builder::BuildTask(dir.path(), task);
    host = std::make_unique<testsupport::CalcTaskHost>(folder, nullptr);
  }
  // "<period>|<unit>" -> the report's numbers from the first data field on:
  // `count` of them (records with fewer left out), or all (0).
  std::map<std::string, std::vector<double>> Stored(const std::string &report,
                                                    std::size_t count = 0) {
    std::map<std::string, std::vector<double>> out;
    for (const auto &fields :
         testsupport::DbfPeerRecords("dbf", fs::ToNative(host->Table(report).FileName()))) {
      if (count > 0 && fields.size() < 5 + count)
        continue;
      std::vector<double> &values = out[fields[0] + "|" + fields[1]];
      for (std::size_t i = 5; i < (count > 0 ? 5 + count : fields.size()); ++i)
        values.push_back(std::strtod(fields[i].c_str(), nullptr));
    }
    return out;
  }
  long UnitRecord(const std::string &period, const std::string &code) {
    taskmodel::TRpDataset &units = host->Table("UL");
    EXPECT_TRUE(taskmodel::SeekUnitKeyInTable(units, period, code, "0", 18));
    return units.RecordNumber();
  }

  testsupport::TempDir dir;
  std::filesystem::path folder;
  std::unique_ptr<testsupport::CalcTaskHost> host;
};

} // namespace totalstest
