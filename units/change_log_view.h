// What the change-log viewer shows of the task's cell change log: the
// changes of one period, for one unit or one changing own unit, in one
// report, optionally only those whose amount, converted between money
// units (元, 万元, ...), exceeds a threshold.
//
// The reader opens the log on an engine of its own and only reads it, so
// the open task may keep appending to it meanwhile.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xbase {
class Code4;
}

namespace taskmodel {
class TRpDataset;
}

namespace units {

inline constexpr const char *NotMoneyUnitText = "不是钱的单位";
inline constexpr const char *NoDataChangesText = "没有任何数据改动!";
inline constexpr const char *CannotConnectDatabaseText = "无法连接数据库!";

// 10, 100, 1000, 10000 and 100000000 raised to the number of 十, 百, 千, 万
// and 亿 in the text; raises NotMoneyUnitText for a text without 元.
double MoneyUnitMultiplier(std::string_view unit);
// The first of 千, 百, 十 found (in that order), then 万, then 亿 when
// present, then 元; a text without 元 is "元".
std::string NormalizeMoneyUnit(std::string_view unit);
// The value in `toUnit`; the value itself when the texts are equal.
double ConvertAmount(std::string_view fromUnit, std::string_view toUnit, double value);

enum TChangeLogCondition { clUnitCode = 0, clChangingUser = 1 };

// The range key: the period cut or blank-padded to 8, then for a unit code
// the code padded to the width and the type "0", for a changing own unit
// its code padded to the width; only the period when the code is blank.
std::string ChangeLogQueryKey(std::string_view period, std::string_view code,
                              TChangeLogCondition condition, int codeWidth);

// The report a tab shows and the threshold of the query.
struct TChangeLogFilter {
  std::string ReportName;
  bool UnitListReport = false;
  // The text of the report's money-unit cell (may lack 元).
  std::string ReportUnit;
  bool ThresholdOn = false;
  double Threshold = 0;
  // The window's unit, normalised.
  std::string LabelUnit = "元";
};

// The threshold edit's text: a text that is no number switches the check
// off and counts as 0.
void ReadChangeLogThreshold(bool checked, std::string_view text, TChangeLogFilter &filter);

// Whether a change (old and new value texts, its report) is shown: the
// report must match (any case) and, with the threshold on for a report
// that is not the unit list, the converted difference must exceed it.
bool ChangeLogRecordShown(const TChangeLogFilter &filter, std::string_view oldValue,
                          std::string_view newValue, std::string_view reportName);

struct TChangeLogRow {
  std::string UserId, UserName, RegId, CellName, Code, OldValue, Value, Computer, Rpf, UpdateTime;
};

class TChangeLogReader {
public:
  TChangeLogReader();
  ~TChangeLogReader();
  TChangeLogReader(const TChangeLogReader &) = delete;
  TChangeLogReader &operator=(const TChangeLogReader &) = delete;

  // Raises CannotConnectDatabaseText when the table cannot be opened.
  void Open(const std::string &fileName, int codeWidth);
  bool IsOpen() const;
  // The changes of the key's range (ChangeLogQueryKey) that the filter
  // shows, in the tag's order.
  std::vector<TChangeLogRow> Query(std::string_view period, std::string_view code,
                                   TChangeLogCondition condition, const TChangeLogFilter &filter);

private:
  std::unique_ptr<xbase::Code4> engine_;
  std::unique_ptr<taskmodel::TRpDataset> table_;
  int codeWidth_ = 18;
};

} // namespace units
