// Accumulated values ("累计计算"): for chosen periods and units, the
// accumulated cells of the task's second data report take the previous
// period's accumulated value plus this period's, and the average cells
// the mean over the periods of the year so far. The cell pairs are kept
// in "_Resource\SDMSACCUMULATE.INI" of the task folder.
//
// Settings file: text lines KEY=VALUE, keys THISTERM, ACCUMULATE,
// THIS1TERM and AVG (any case; key and value trimmed, the value upper-cased
// when read; lines without "=" ignored). Written whole, four lines in that
// order, the values as typed.
//
// Invariants: pair i of a list pairs the i-th this-period cell with the
// i-th target cell; sum pairs come first. A unit's targets of a period are
// checked against their fields before its record changes: a value its
// field cannot hold stops the run naming unit, report and cell. Periods
// and units written before a stop or a failure stay written.
//
// Life cycle: one object per run: Bind, SetPeriods, then one of the runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "totals/run_types.h"

namespace totals {

inline constexpr const char *AccumulateFileName = "SDMSACCUMULATE.INI";
inline constexpr const char *AccumulateIncompleteText = "指标设置不全！";
inline constexpr const char *AccumulateCountText = "本期指标表元和累计指标表元数目不匹配！";
inline constexpr const char *AccumulateOtherReportText = "指标定义出错！出现了非%s报表的指标！";
inline constexpr const char *AccumulateNoPeriodText = "没有报表期需要计算！";
inline constexpr const char *AccumulateNoFieldText =
    "invalid cell! can not get field from the cell!";
inline constexpr const char *AccumulateStoppedText = "计算被终止!";
inline constexpr const char *AccumulateTitleText = "正在计算所有用户的累计值，请稍侯...";
inline constexpr const char *AccumulateTooWideText =
    "累计结果超出表元宽度，没有保存：报表户%s，报表%s，表元%s，值%s";

struct TAccumulateSettings {
  std::string ThisTerm;   // this period's cells of the sums
  std::string Accumulate; // the accumulated cells
  std::string This1Term;  // this period's cells of the averages
  std::string Avg;        // the average cells
  bool operator==(const TAccumulateSettings &) const = default;
};

std::string AccumulateSettingsPath(const taskmodel::TTask &task);
// A missing or unreadable file gives four empty values.
TAccumulateSettings ReadAccumulateSettings(const std::string &path);
void WriteAccumulateSettings(const std::string &path, const TAccumulateSettings &settings);

// The items of an indicator list: separated by ",", blanks before an item
// dropped, a double quote protecting a comma (the quotes go).
std::vector<std::string> SplitIndicatorList(std::string_view text);
// Characters 5-6 of the code as a number; 1 when they are none.
int AccumulatePeriodNumber(std::string_view period);

class TcalcAccum {
public:
  // The report is the task's second data report (null when it has none).
  TcalcAccum(calc::TTaskCalc &calc, lib::IProgress *progress);

  taskmodel::TReport *Report() const { return report_; }
  // The checks of the settings page; raises the first refusal.
  void CheckIndicators(const TAccumulateSettings &settings) const;
  // Checks and binds the pairs to their fields.
  void Bind(const TAccumulateSettings &settings);
  // The chosen periods in the order given, each with its previous period
  // (none for the first of a year).
  void SetPeriods(const std::vector<std::string> &periods);

  // Every unit record of each chosen period, in the unit table's order; a
  // unit missing its prior period's record looks back through the year.
  void CalcAllUnits();
  // The given unit records through the chosen periods in turn, the sums
  // carried in memory from one chosen period to the next.
  void CalcSelectedUnits(const std::vector<long> &unitRecords);

  std::size_t PairCount() const { return source_.size(); }
  std::size_t SumPairCount() const { return sumPairs_; }
  const std::vector<std::string> &PriorPeriods() const { return prior_; }

private:
  std::vector<std::string> ExpandList(const std::string &text) const;
  bool LoadPrevious(const std::string &period, const std::string &code, const std::string &btype,
                    bool averages);
  void StoreAccumulated(const std::string &period, const std::string &code,
                        const std::string &btype);
  void AccumulateUnit(const std::string &prior, const std::string &period, const std::string &btype,
                      const std::string &code);
  void CountUnit();

  calc::TTaskCalc &calc_;
  taskmodel::TTask &task_;
  lib::IProgress *progress_;
  taskmodel::TReport *report_ = nullptr;
  taskmodel::TReportTable *table_ = nullptr;
  std::vector<std::string> source_;
  std::vector<std::string> target_;
  std::vector<std::string> targetCell_; // for messages
  std::vector<int> targetDecimals_;
  std::size_t sumPairs_ = 0;
  std::vector<long double> sums_;
  std::vector<std::string> periods_;
  std::vector<std::string> prior_;
};

} // namespace totals
