// What the load tests compare: every file of a task folder with its bytes,
// and every value a unit holds.
#pragma once

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "exchange/access/task_access.h"
#include "platform/xbase/data4.h"
#include "tests/exchange/access_fixture.h"

namespace exchangetest {

// Every file below the folder with its bytes; a table's rewrite generation
// (which putting kept files back moves on, for other openers) is left out.
inline std::map<std::string, std::string> TaskFiles(const std::filesystem::path &folder) {
  std::map<std::string, std::string> files;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::string &bytes = files[entry.path().string()];
      bytes.assign(std::istreambuf_iterator<char>(in), {});
      std::string ext = entry.path().extension().string();
      for (char &c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
      if (ext == ".dbf" && bytes.size() >= xbase::kDbfHdrSize)
        bytes.replace(xbase::kDbfHdrRewrite, 4, 4, '\0');
    }
  return files;
}

// Every value a unit holds in every report of the first period, rows in
// order.
inline std::string UnitValues(exchange::ITask &task, const std::string &unit,
                              const std::string &btype = "0") {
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
      if (rows->LocateEx(AccessPeriod1, unit, btype, true))
        for (bool more = rows->FirstRow(); more; more = rows->NextRow())
          cells(*rows);
    } else if (exchange::IRpReportData *data = report.GetData();
               data->Locate(AccessPeriod1, unit, btype)) {
      cells(*data);
    }
    text += "\n";
  }
  return text;
}

// A unit's rows of MX: the first value, "/", the check tag, the total-row
// flag and the option.
inline std::vector<std::string> UnitRowNames(exchange::ITask &task, const std::string &unit) {
  exchange::IRpReportData2 *mx = task.GetReportByName("MX")->GetData2();
  std::vector<std::string> names;
  if (mx->LocateEx(AccessPeriod1, unit, "0", true))
    for (bool more = mx->FirstRow(); more; more = mx->NextRow())
      names.push_back(mx->GetValue(0) + "/" + mx->GetShTag() + mx->GetIshj() + mx->GetOption());
  return names;
}

} // namespace exchangetest
