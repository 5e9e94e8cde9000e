// Sending returns to a task of the same reports with longer periods
// ("发送到上级报表期"): every period of the open task that falls into the
// destination period is added up, unit by unit, into the destination
// task's records of that period (months into a quarter, for example).
//
// Reports pair by position among the data reports; only fixed reports take
// part. The first source period that reaches a unit replaces what its
// destination records held (a unit's records present before the run are
// overwritten, not added to); later periods add numeric cells and put
// their own value into the other cells. Whether a unit is met for the
// first time is settled once per unit and period, before any of its
// reports is written, so every report of the unit is treated alike.
// Afterwards the destination's formula cells (totals cells excepted) are
// worked out again for every unit written.
#pragma once

#include <string>
#include <vector>

#include "totals/run_types.h"

namespace totals {

inline constexpr const char *MergeProgressText = "正在处理...";
inline constexpr const char *MergeIncompatibleText = "报表期不兼容!";
inline constexpr const char *MergeSameStructureText = "源任务和目的任务数据结构不相同!";
inline constexpr const char *MergeDoneText = "发送成功!";

// The destination period that holds the source's `period`; raises
// MergeIncompatibleText unless the destination's periods are made of the
// source's.
std::string UpperPeriodOf(const taskmodel::TTask &source, const taskmodel::TTask &destination,
                          const std::string &period);

// The source periods `period` of the destination covers, in order.
std::vector<std::string> CoveredPeriods(const taskmodel::TTask &source,
                                        const taskmodel::TTask &destination,
                                        const std::string &period);

// Adds the source's returns of the periods `period` covers into the
// destination's records of `period`. A protected destination task, a
// read-only login or data set there is refused before anything is
// written; a stop ends the run with the units written so far kept.
// Returns the destination unit-table records written.
std::vector<long> MergeTaskData(calc::TTaskCalc &source, calc::TTaskCalc &destination,
                                const std::string &period, lib::IProgress *progress);

} // namespace totals
