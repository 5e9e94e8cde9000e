// Excel import scripts: how a workbook's period, unit code and unit type
// are found ("[task]"), how its unit codes map to the task's ("[id]"), and
// report by report which sheet and cell ranges feed which report cells.
// This file owns the script's syntax check and the conversions of a sheet
// text for a report cell; the engine that reads workbooks builds on them.
//
// Words that stand for the workbook ("$fn", "$userid") reach the formulas
// as constants of the token list, never as formula text, so a quote in a
// file name cannot change a formula.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace taskmodel {
class TTask;
class TDataCell;
class TCode;
} // namespace taskmodel
namespace calc {
class TTaskCalc;
}

namespace import {

// Sheet lines an "line=" setting may reach either way; a larger one is
// refused by the check.
inline constexpr int MaxExcelScriptLines = 65536;

struct TExcelScriptCheck {
  bool Ok = true;
  int Line = -1; // in the lines without blanks, from 0
  std::string Message;
};

// The lines without blank ones, then their syntax; the first fault ends
// the check.
TExcelScriptCheck CheckExcelScript(calc::TTaskCalc &calc, const taskmodel::TTask &task,
                                   std::vector<std::string> lines);

// The formula evaluated on the unit report with every `word` (any case)
// standing for `value` as a text constant; the result unquoted. Raises
// `failure` when it does not compile or fails.
std::string EvaluateExcelScriptFormula(calc::TTaskCalc &calc, const taskmodel::TTask &task,
                                       const std::string &formula, const std::string &word,
                                       const std::string &value, const std::string &failure);

// Whether a script line begins with the key ("horz=", "line=") in any
// case.
bool ExcelLineStartsWith(const std::string &line, const char *key);
// The cell address of a sheet place from 0 ("B12" for 11, 1).
std::string ExcelCellName(int row, int col);
// "A1:B2" (or one cell) row by row, left to right; empty when not a cell
// or range of cells.
std::vector<std::string> ExpandExcelRange(const std::string &text);

// A sheet text for a date cell: a date serial number or "2004年5月6日"
// forms give yyyymmdd, month and day with two digits ("2004年5月" gives
// 200405); anything else is refused.
std::string ExcelDateText(const std::string &text);
// A logical cell: "T" for 是, 真, 正确, √, yes (any case), "F" for 否, 假,
// 错误, ×, no and an empty text, refused otherwise.
std::string ExcelLogicalText(const std::string &text);
// A code cell's text when it is not a code of the group: by the display
// format, 1 the codes of the captions (a list joined by ","; captions of
// the group's column `column`), 2 the text before the first blank, 3 after
// the last blank, 4 before the first "(", 5 after the first "(" without a
// final ")" (the code of "caption(code)"); 2 to 5 giving nothing try 1. Other formats, and a result
// that is empty or blank, keep the text.
std::string ExcelCodeText(const taskmodel::TCode &group, const std::string &text, int format,
                          int column);
// A numeric cell: the number rounded half away from zero to the decimals;
// empty stays empty; a text that is no number is refused.
std::string ExcelNumberText(const std::string &text, int decimals);

} // namespace import
