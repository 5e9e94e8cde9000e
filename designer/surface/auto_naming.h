// Automatic naming of data cells: a data cell's indicator name (its
// DetailName) is made from the fixed cells to its left and above it, each
// title cleaned by the task's naming rules (the four lists of
// designer/model/string_filter.h). The numbering tables the rules stand for
// are built once for the program's run; a naming run only compares texts.
//
// Every cell whose name is set or cleared is recorded in the open undo
// operation; the callers open and commit it.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace designer::model {
class TRPForm;
class TRpProject;
class TRPCell;
} // namespace designer::model

namespace designer::surface {

inline constexpr const char *AutoNameTaskUndo = "自动命名基础表";
inline constexpr const char *ClearTaskNamesUndo = "清除全套报表命名";
inline constexpr const char *AutoNameTaskDoneText = "以自动命名所有基础表！";
inline constexpr const char *ClearTaskNamesQuestion =
    "指标名称是各种动态分析表的指标显示依据,你确定要全部清除吗?";
inline constexpr const char *NamingRulesUnreadableText = "命名规则文件无法读取: ";

// The numbering tables: "0".."511", the Chinese numerals of 0..511, the 22
// stems and branches, the 127 units of measure.
const std::vector<std::string> &DecimalNumbers();
const std::vector<std::string> &ChineseNumerals();
const std::vector<std::string> &StemsAndBranches();
const std::vector<std::string> &UnitsOfMeasure();
// The Chinese numeral of 0..511 (十, 一百零一, 五百一十一).
std::string ChineseNumeral(int n);

// A built-in rule of one of the four lists (model::flPrefix..flLeft) and
// the texts it stands for; nullptr when the line names no rule of that list.
const std::vector<std::string> *NamingRuleTexts(int list, std::string_view name);

// The rules a naming run applies: the task's four lists of lines.
class TNamingRules {
public:
  // Reloads the lists from the task's files; raises rtl::Exception when a
  // rule file is there but cannot be read (naming without its rules would
  // give wrong names).
  void Load(model::TRpProject &task);
  std::array<std::vector<std::string>, 4> Lists;

  // The cleaned title; false when nothing is left.
  bool NormaliseTitle(std::string_view text, std::string &title) const;
  // A main fixed cell's text cleaned; false for any other cell or an empty
  // result.
  bool TitleOfCell(const model::TRPCell *cell, std::string &title) const;
  // The name of the data cell at (row, col) from the titles left of it down
  // to column leftBound and above it up to row topBound.
  std::string NameOf(const model::TRPForm &sheet, int row, int col, int leftBound,
                     int topBound) const;
};

struct TNameRect {
  int Left = 1, Top = 1, Right = 0, Bottom = 0;
};

// The rules are reloaded from the sheet's task first (none without a task).
void NameCellsInRect(model::TRPForm &sheet, const TNameRect &rect);
void NameSheet(model::TRPForm &sheet);
void ClearNamesInRect(model::TRPForm &sheet, const TNameRect &rect);
void ClearSheetNames(model::TRPForm &sheet);
// The selected block when there is one, else the whole sheet; the sheet is
// marked changed.
void AutoNameSheetCommand(model::TRPForm &sheet);
// AutoNameSheetCommand on every sheet in the task's order; analysis sheets
// are left out when dataSheetsOnly.
void NameAllDataSheets(model::TRpProject &task, bool dataSheetsOnly);
void ClearTaskNames(model::TRpProject &task);

} // namespace designer::surface
