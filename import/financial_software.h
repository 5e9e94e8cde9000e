// Account figures handed over by an enterprise's bookkeeping software: an
// INI data file whose sections hold "Value" (the figure) and "MoneyUnit"
// (its unit, "1" followed by zeros), read into report cells by the task's
// parameter file "_Resource\CWSJKDataSet.txt" (one rule a line,
// "[report->cell]=[section]"). Amounts are scaled from the data's money
// unit to the report's amount unit.
//
// A rule file is checked whole, and every rule against the task and the
// data file, before any cell changes; a figure that is no number or a
// money unit that is not a power of ten up to MaxMoneyUnitZeros zeros is
// refused, never written as 0.
#pragma once

#include <string>
#include <vector>

namespace taskmodel {
class TReport;
class TTask;
} // namespace taskmodel

namespace import {

inline constexpr const char *CwsjkSettingsFileName = "CWSJKDataSet.txt";
inline constexpr const char *CwsjkCaption = "财务软件接口数据参数设置";
inline constexpr const char *CwsjkEmptyText = "参数设置不能为空!";
inline constexpr const char *CwsjkSyntaxOkText = "语法完全正确！";
inline constexpr const char *CwsjkMissingText = "请先设定财务软件接口数据参数!";
inline constexpr const char *CwsjkChooseTitle = "选择财务软件数据文件";
inline constexpr int MaxMoneyUnitZeros = 12;

std::string CwsjkSettingsPath(const taskmodel::TTask &task);

// Empty when the lines are right, else the message for the first faulty
// line ("第<n>语法有误...").
std::string CheckCwsjkSettings(const std::vector<std::string> &lines);

// The report's amount-unit scale ("1", "10", ..., "100000000") from the
// text of the cell its option AdjustDatahead names.
std::string ReportScale(const taskmodel::TReport &report);

// The figure scaled from the data's money unit to the report's scale, as
// a general number text of up to 15 digits; empty stays empty. Raises for
// a figure that is no number and a money unit that is no power of ten.
std::string ScaleValue(const std::string &value, const std::string &moneyUnit,
                       const std::string &scale);

// One run of "读取财务软件数据" over a chosen data file: the rules of the
// parameter file, sorted; every rule checked (cell, section) before the
// first value is stored. Raises the first fault.
void LoadCwsjkDataFile(taskmodel::TTask &task, const std::string &dataFile);

// The parameter file's lines without blank ones, sorted.
std::vector<std::string> LoadCwsjkRules(const taskmodel::TTask &task);

} // namespace import
