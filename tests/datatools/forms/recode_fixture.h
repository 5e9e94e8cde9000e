// The demo task with its unit list keeping credit codes ("TYSHXYDM"), open
// in the main window, and a second data set "old" copied from "main".
#pragma once

#include <string>
#include <vector>

#include "datatools/data_set_copy.h"
#include "tests/datatools/forms/data_set_fixture.h"

namespace datatoolstest {

inline const std::vector<std::string> kRecodeReports = {"FMB", "ZCFZB", "LRB", "NSB"};
inline constexpr std::size_t kUpidColumn = 5;

class RecodeFixture : public DataSetFixture {
protected:
  RecodeFixture() {
    demo.reports[0].rows.push_back(
        {"统一社会信用代码", taskmodel::dtChar, 18, 0, {}, {}, "TYSHXYDM"});
  }
  void SetUp() override {
    DataSetFixture::SetUp();
    datatools::TDataSetCopyJob job;
    job.Sources = {"main"};
    job.Target = "old";
    job.Mode = datatools::OverwriteExisting;
    datatools::CopyDataSets(Task(), job);
  }
  std::string Firm(int i) const { return demo.units[static_cast<std::size_t>(i)].code; }
  // How many records the code has in the set, every report and period.
  int RecordsOf(const std::string &set, const std::string &code) {
    int n = 0;
    for (const std::string &report : kRecodeReports)
      for (const auto &record : Records(set, report))
        n += record.size() > 1 && record[1] == code;
    return n;
  }
  // The periods in which the set's unit list holds the code.
  std::vector<std::string> PeriodsOf(const std::string &set, const std::string &code) {
    std::vector<std::string> periods;
    for (const auto &record : Records(set, "FMB"))
      if (record[1] == code)
        periods.push_back(record[0]);
    return periods;
  }
};

} // namespace datatoolstest
