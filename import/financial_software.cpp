/*
 * Copies figures from the sections of an INI file into report cells, guided by rules that pair a
 * cell with a section. LoadCwsjkDataFile drives the work in passes: it resolves every rule to a
 * cell, converts all values, stores them, and then recalculates the reports. For numeric cells
 * ReportScale reads the report's unit from a heading text and ScaleValue shifts the figure by the
 * difference in zeros. CheckCwsjkSettings tests the syntax of rule lines and touches neither task
 * nor data.
 */
#include "import/financial_software.h"

#include <algorithm>
#include <cmath>

#include "import/import_text.h"
#include "import/mapping_files.h"
#include "platform/fs/files.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "totals/sums/unit_tree_sum.h"

namespace import {

namespace {

// "[text]" with no other bracket inside.
bool IsBracketed(std::string_view text) {
  // The length test keeps a lone bracket from counting as both ends. An empty pair passes, while
  // [a][b] fails because of the brackets inside.
  return text.size() >= 2 && text.front() == '[' && text.back() == ']' &&
         text.substr(1, text.size() - 2).find_first_of("[]") == std::string_view::npos;
}

// The text between the first "[" and the next "]".
std::string BracketContent(std::string_view text) {
  const std::size_t open = text.find('[');
  if (open == std::string_view::npos)
    return {};
  const std::size_t close = text.find(']', open + 1);
  // For [B0->A1] the brackets are at 0 and 7, so 6 characters from position 1 are taken. Without a
  // closing bracket the rest of the text is returned.
  return std::string(text.substr(open + 1, close == std::string_view::npos ? std::string_view::npos
                                                                           : close - open - 1));
}

bool HasText(const std::string &text, const char *part) {
  return text.find(part) != std::string::npos;
}

// A rule after its cell has been looked up. The pointers lead into the task's objects and are not
// owned here.
struct TCwsjkRule {
  std::string CellRef, Section;
  taskmodel::TDataCell *Cell = nullptr;
  taskmodel::TReport *Report = nullptr;
};

} // namespace

std::string CwsjkSettingsPath(const taskmodel::TTask &task) {
  return TaskResourceFile(task, CwsjkSettingsFileName);
}

std::string CheckCwsjkSettings(const std::vector<std::string> &lines) {
  if (lines.empty())
    return CwsjkEmptyText;
  // Blank lines are skipped but still counted, so the number in the message matches the line the
  // user sees. Lines are not trimmed, so a blank before the first or after the last bracket is a
  // fault.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string &line = lines[i];
    if (rtl::Trim(line).empty())
      continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos || !IsBracketed(std::string_view(line).substr(0, eq)) ||
        !IsBracketed(std::string_view(line).substr(eq + 1)))
      return "第" + std::to_string(i + 1) + "语法有误\r\n" +
             "正确的语法为[B0->A1]=[101.111]的形式!";
  }
  return {};
}

// The result is always 1 followed by zeros, and ScaleValue relies on that because it uses just the
// length. A missing option, cell or main cell, or a text without 元, gives 1.
std::string ReportScale(const taskmodel::TReport &report) {
  if (report.AdjustDatahead.empty())
    return "1";
  taskmodel::TCell *cell = report.CellByRef(report.AdjustDatahead);
  taskmodel::TMainCell *main = cell ? cell->LinkedMaincell() : nullptr;
  if (!main)
    return "1";
  std::string text = main->Text;
  if (!main->IsLabel() && main->DataCell())
    text = main->DataCell()->Value();
  if (!HasText(text, "元"))
    return "1";
  const bool wan = HasText(text, "万");
  // These signs are tested before 万 stands alone, since 十万元 contains both: it gives 100000, while
  // 万元 gives 10000.
  if (HasText(text, "十"))
    return wan ? "100000" : "10";
  if (HasText(text, "百"))
    return wan ? "1000000" : "100";
  if (HasText(text, "千"))
    return wan ? "10000000" : "1000";
  if (wan)
    return "10000";
  if (HasText(text, "亿"))
    return "100000000";
  return "1";
}

std::string ScaleValue(const std::string &value, const std::string &moneyUnit,
                       const std::string &scale) {
  const std::string trimmed = rtl::Trim(value);
  if (trimmed.empty())
    return {};
  double number = 0;
  if (!rtl::TryStrToFloat(trimmed, number))
    throw rtl::Exception("数据\"" + value + "\"不是数字");
  const std::string unit = rtl::Trim(moneyUnit).empty() ? "1" : rtl::Trim(moneyUnit);
  if (unit.size() > MaxMoneyUnitZeros + 1 || unit[0] != '1' ||
      unit.find_first_not_of('0', 1) != std::string::npos)
    throw rtl::Exception("金额单位\"" + moneyUnit + "\"不正确");
  // Both texts are a 1 with zeros, so the difference in length is the power of ten. A figure of
  // 123456 in unit 1 for a report in 10000 gives 1 - 5 = -4 and becomes 12.3456.
  const int power = static_cast<int>(unit.size()) - static_cast<int>(scale.size());
  return rtl::FloatToGeneralText(number * std::pow(10.0, power), 15);
}

std::vector<std::string> LoadCwsjkRules(const taskmodel::TTask &task) {
  std::vector<std::string> rules;
  // A file that cannot be read counts as empty and gives no rules.
  for (std::string &line : TextLines(fs::ReadFile(CwsjkSettingsPath(task)).value_or("")))
    if (!rtl::Trim(line).empty())
      rules.push_back(std::move(line));
  // Sorting makes the order of work independent of the order in the file. If two rules name the
  // same cell, the one sorting last is stored last and its value stays.
  std::sort(rules.begin(), rules.end());
  return rules;
}

void LoadCwsjkDataFile(taskmodel::TTask &task, const std::string &dataFile) {
  totals::CheckSumWritable(task);
  taskmodel::TReport *unitReport = taskmodel::FileReportOf(task, task.UnitReportName);
  if (!unitReport)
    return;
  rtl::TIniFile data(dataFile);
  std::vector<TCwsjkRule> rules;
  for (const std::string &line : LoadCwsjkRules(task)) {
    const std::size_t first = line.find('=');
    const std::size_t last = line.rfind('=');
    TCwsjkRule rule;
    rule.CellRef = BracketContent(std::string_view(line).substr(0, first));
    rule.Section = BracketContent(std::string_view(line).substr(last + 1));
    taskmodel::TCell *cell = unitReport->CellByRef(rule.CellRef);
    if (!cell)
      throw rtl::Exception("表元" + rule.CellRef + "不存在！");
    if (!cell->IsMaincell())
      throw rtl::Exception(rule.CellRef + "不是主表元！");
    taskmodel::TMainCell *main = cell->MainCell();
    if (main->IsLabel() || !main->DataCell())
      throw rtl::Exception(rule.CellRef + "是固定表元！");
    if (!data.SectionExists(rule.Section))
      throw rtl::Exception(rule.Section + "的数据不存在！");
    rule.Cell = main->DataCell();
    // The report comes from the cell found, not from the unit report where the lookup starts, so
    // scale and recalculation follow the cell's own report.
    rule.Report = cell->Report;
    rules.push_back(std::move(rule));
  }
  // Every figure is converted before the first cell changes.
  std::vector<std::pair<taskmodel::TDataCell *, std::string>> values;
  for (const TCwsjkRule &rule : rules) {
    // A section without Value gives an empty text, which ScaleValue leaves empty, so the cell is
    // emptied and not set to 0. Cells that are not numeric take the text unscaled.
    std::string value = data.ReadString(rule.Section, "Value", "");
    if (rule.Cell->IsNumeric()) {
      try {
        value = ScaleValue(value, data.ReadString(rule.Section, "MoneyUnit", "1"),
                           ReportScale(*rule.Report));
      } catch (const rtl::Exception &e) {
        // ScaleValue knows neither section nor cell, so both are put in front of its message here.
        throw rtl::Exception("[" + rule.Section + "] -> " + rule.CellRef + ": " + e.Message);
      }
    }
    values.emplace_back(rule.Cell, std::move(value));
  }
  for (auto &[cell, value] : values)
    cell->SetValue(value);
  // Recalculation waits until all values are stored, so no report is worked out from a mix of old
  // and new figures. A report named by several rules is recalculated once for each.
  for (const TCwsjkRule &rule : rules)
    rule.Report->RecalcDisplay();
}

} // namespace import
