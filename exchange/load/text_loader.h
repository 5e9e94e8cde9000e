// The reader of tax text packages: units one after another, each a few
// head lines ("ID=", "NAME=", "BBQ=", "UPID=", "Btype=") and one line per
// fixed record or variable-length row ("<report>:" + values), handed to the
// record-level loader's storing operations, which decide what is stored.
// A unit without head lines takes its period and code from the file name.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace exchange {
class IRpReport;
}

namespace exchange::load {

class TDefaultCustomLoadData;
class TPackageLines;

class TTxtLoader {
public:
  explicit TTxtLoader(TDefaultCustomLoadData &loader) : loader_(loader) {}

  // Reads the whole file. The file must end where a line ends: a last line
  // without its line end is a cut file and raises TextPackageCutText.
  bool Load(const std::string &fileName);

private:
  void ResetHeader();
  // False at the end of the file (the line is then empty).
  bool NextLine(TPackageLines &lines);
  bool HeadLine();
  // False at the end of the file.
  bool ReadUnit(TPackageLines &lines);
  void ReadReportLine();
  void StoreValues(IRpReport &report, const std::vector<std::string> &fields, std::size_t &next);

  TDefaultCustomLoadData &loader_;
  std::string fileName_, base_;
  std::string line_;
};

inline constexpr const char *TextPackageCutText = "数据包不完整，最后一行被截断！";

} // namespace exchange::load
