// Writing ".WDT" packages of a builder-made task's units for the load tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/access/task_access.h"
#include "exchange/packages/package30.h"
#include "tests/exchange/access_fixture.h"

namespace exchangetest {

// The unit report's records of the first period's units (`summary` is the
// summary unit).
inline std::vector<int> UnitRecords(exchange::ITask &task, const std::vector<std::string> &codes,
                                    const std::string &summary = "9000") {
  std::vector<int> records;
  exchange::IRpReportData *data = task.GetUnitReport()->GetData();
  for (const std::string &code : codes) {
    std::string btype = code == summary ? "9" : "0";
    EXPECT_TRUE(data->Locate(AccessPeriod1, code, btype)) << code;
    records.push_back(data->GetRecNo());
  }
  return records;
}

// Packs the units into `fileName`; `headLines` go into the head.
inline void SavePackage30(exchange::ITask &task, const std::vector<std::string> &codes,
                          const std::string &fileName, bool compress,
                          const std::string &headLines = std::string()) {
  const std::vector<int> records = UnitRecords(task, codes);
  exchange::packages::TBmlistBbhIterator units(records, *task.GetUnitReport()->GetData());
  exchange::packages::TRpMakeDataPackage maker;
  maker.Task = &task;
  maker.Units = &units;
  maker.UnitCount = static_cast<int>(codes.size());
  maker.CompressBody = compress;
  if (!headLines.empty())
    maker.OnHeadLines = [&headLines](exchange::packages::TRpMakeDataPackage &, std::string &lines) {
      lines = headLines;
    };
  maker.SaveToFile(fileName);
}

} // namespace exchangetest
