// What a load leaves in a task, to compare before and after: every file of
// the task folder with its bytes, and every value a unit holds in a period.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "exchange/access/task_access.h"

namespace exchangetest {

inline std::map<std::string, std::string> TaskFiles(const std::filesystem::path &folder) {
  std::map<std::string, std::string> files;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      files[entry.path().string()] = std::string((std::istreambuf_iterator<char>(in)), {});
    }
  return files;
}

// Report by report, the unit's record or its rows in order.
inline std::string UnitValues(exchange::ITask &task, const std::string &bbq,
                              const std::string &unit) {
  std::string text;
  for (int r = 0; r < task.GetReportCount(); ++r) {
    exchange::IRpReport &report = *task.GetReport(r);
    text += report.GetName() + ":";
    auto cells = [&](auto &data) {
      for (int i = 0; i < report.GetDataCellCount(); ++i)
        text += data.GetValue(i) + ",";
      text += "|";
    };
    if (report.IsPlanar()) {
      exchange::IRpReportData2 *rows = report.GetData2();
      if (rows->LocateEx(bbq, unit, "0", true))
        for (bool more = rows->FirstRow(); more; more = rows->NextRow())
          cells(*rows);
    } else if (exchange::IRpReportData *data = report.GetData(); data->Locate(bbq, unit, "0")) {
      cells(*data);
    }
  }
  return text;
}

} // namespace exchangetest
