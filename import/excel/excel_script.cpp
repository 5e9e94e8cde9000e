/*
 * Holds the parts of the Excel import that need no workbook: checking a script, evaluating its
 * formulas, expanding cell ranges, and converting a sheet cell's text into the form a report cell
 * stores. CheckExcelScript walks the script in the same order as TExcelScriptItem::LoadScript and
 * stops at the first fault, so a change to the script's grammar has to be made in both. The
 * conversion functions keep no state and refuse an unusable text by an exception, to which their
 * caller adds the place.
 */
#include "import/excel/excel_script.h"

#include <cmath>

#include "calc/eval/formula_eval.h"
#include "calc/task/task_calc.h"
#include "import/import_text.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/codes/code_group.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace import {

namespace {

// Takes the place of $fn or $userid while the formula is compiled. The quotes belong to it, so it
// compiles as a text constant and is found again by exact comparison.
constexpr const char *kExcelWordPlaceholder = "\"@xw\"";

// Rows and columns of a range ("B2:C4") or a cell; false when neither.
bool ExcelRangeSize(const std::string &text, int &rows, int &cols) {
  const std::size_t colon = text.find(':');
  int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
  if (!taskmodel::ParseGridAddress(rtl::UpperCase(rtl::Trim(text.substr(0, colon))), r1, c1))
    return false;
  // Without a colon the second corner equals the first, and the size comes out as 1 by 1.
  r2 = r1;
  c2 = c1;
  if (colon != std::string::npos &&
      !taskmodel::ParseGridAddress(rtl::UpperCase(rtl::Trim(text.substr(colon + 1))), r2, c2))
    return false;
  // Corners in the wrong order are not swapped: "C4:B2" is no range.
  if (r2 < r1 || c2 < c1)
    return false;
  rows = r2 - r1 + 1;
  cols = c2 - c1 + 1;
  return true;
}

std::string ExcelTwoDigits(int n) {
  return (n < 10 ? "0" : "") + std::to_string(n);
}

} // namespace

// Case is ignored, but the key must stand at the very start with its "=" attached: "Line=5"
// matches "line=", while "line =5" does not and is taken for a pair of cells.
bool ExcelLineStartsWith(const std::string &line, const char *key) {
  return rtl::UpperCase(line).rfind(rtl::UpperCase(key), 0) == 0;
}

// Runs the formula in the context of the unit report. The value is put into the compiled tokens,
// not into the source, so the characters of a file name or unit code never pass through the
// compiler. A missing unit report, a failed compilation and an aborted evaluation all raise the
// caller's failure text.
std::string EvaluateExcelScriptFormula(calc::TTaskCalc &calc, const taskmodel::TTask &task,
                                       const std::string &formula, const std::string &word,
                                       const std::string &value, const std::string &failure) {
  taskmodel::TReport *report = taskmodel::FileReportOf(task, task.UnitReportName);
  if (!report)
    throw rtl::Exception(failure);
  std::string source = formula;
  ReplaceFormulaWord(source, rtl::UpperCase(word), kExcelWordPlaceholder);
  const std::string compiled = calc.CompileQuiet(*report, source);
  if (compiled.empty() || compiled == calc::kAbortValue)
    throw rtl::Exception(failure);
  calc::TExpList tokens = calc::TokenizeCompiledFormula(calc.Adapter(*report), compiled);
  tokens.Numeric.reset();
  // The loop does not stop at the first match, since a formula may use the word more than once.
  for (calc::TExpItem &item : tokens.Items)
    if (item.Kind == calc::TExpItem::Constant && item.Text == kExcelWordPlaceholder)
      item.Text = "\"" + value + "\"";
  const std::string result = calc.EvaluateTokens(*report, tokens);
  if (result == calc::kAbortValue)
    throw rtl::Exception(failure);
  return FormulaResultText(result);
}

std::string ExcelCellName(int row, int col) {
  std::string letters;
  // Column letters have no zero digit, hence the n - 1 in both steps. Column 27 starts with n =
  // 28: 27 % 26 = 1 gives B, then n = 1 gives A, so with row 11 the name is "AB12".
  for (int n = col + 1; n > 0; n = (n - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  return letters + std::to_string(row + 1);
}

// Goes through the range row by row, "B2:C3" giving B2, C2, B3, C3; LoadScript pairs both sides by
// this order. A text that is no range gives an empty list, and so no pairs.
std::vector<std::string> ExpandExcelRange(const std::string &text) {
  int rows = 0, cols = 0;
  if (!ExcelRangeSize(text, rows, cols))
    return {};
  int row = 0, col = 0;
  taskmodel::ParseGridAddress(rtl::UpperCase(rtl::Trim(text.substr(0, text.find(':')))), row, col);
  std::vector<std::string> cells;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      cells.push_back(ExcelCellName(row + r, col + c));
  return cells;
}

// Blank lines are removed before anything is numbered, so the position reported counts the
// remaining lines from 0, not those of the text as it was typed.
TExcelScriptCheck CheckExcelScript(calc::TTaskCalc &calc, const taskmodel::TTask &task,
                                   std::vector<std::string> lines) {
  std::erase_if(lines, [](const std::string &line) { return rtl::Trim(line).empty(); });
  for (std::string &line : lines)
    line = rtl::Trim(line);
  const int count = static_cast<int>(lines.size());
  // The position is held to the last line, because some faults are found only past the end; for a
  // script without lines it becomes -1.
  const auto fail = [&](int at, const std::string &message) {
    return TExcelScriptCheck{false, std::min(at, count - 1), message};
  };
  int i = 0;
  if (count > 0 && lines[0].starts_with("{")) {
    while (i < count && !lines[static_cast<std::size_t>(i)].ends_with("}"))
      ++i;
    if (i == count)
      return fail(count - 1, "第" + std::to_string(count - 1) + "行缺少注释语的结束字符 } ");
    ++i;
  }
  if (i >= count || !rtl::SameText(lines[static_cast<std::size_t>(i)], "[task]"))
    return fail(i, "缺少关键字 [task]");
  // Three lines must follow [task]. As each has to hold one of the three keys and none may repeat,
  // passing the loop means all three are defined.
  if (i + 3 >= count)
    return fail(count - 1, "bbq,userid,btype都必须定义");
  std::vector<std::string> keys;
  for (int k = i + 1; k <= i + 3; ++k) {
    const std::string &line = lines[static_cast<std::size_t>(k)];
    const std::size_t eq = line.find('=');
    const std::string key = rtl::LowerCase(rtl::Trim(line.substr(0, eq)));
    if (eq == std::string::npos || (key != "bbq" && key != "userid" && key != "btype"))
      return fail(k, "非法定义方式：" + line);
    // A key given twice would leave another one undefined.
    if (std::find(keys.begin(), keys.end(), key) != keys.end())
      return fail(k, "bbq,userid,btype都必须定义");
    keys.push_back(key);
    const std::string formula = rtl::Trim(line.substr(eq + 1));
    // A trial evaluation shows whether the formula compiles and runs; its own message is dropped,
    // as the fault is reported with the line. An empty formula is allowed, since LoadScript has a
    // default for each key.
    try {
      if (!formula.empty())
        EvaluateExcelScriptFormula(calc, task, formula, "$fn", "000000000", "");
    } catch (const rtl::Exception &) {
      return fail(k, "公式定义非法：" + line);
    }
  }
  // The index is held within the list because the line is read before the test for i + 4 being
  // past the end.
  if (!rtl::SameText(lines[static_cast<std::size_t>(i + 4 < count ? i + 4 : count - 1)], "[id]") ||
      i + 4 >= count)
    return fail(i + 4, "缺少关键字 [id]");
  int j = i + 5;
  const char *noSection = "请定义本任务的报表与Excel的Sheet的对应关系！";
  for (; j < count && !lines[static_cast<std::size_t>(j)].starts_with("["); ++j) {
    const std::string &line = lines[static_cast<std::size_t>(j)];
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos || rtl::Trim(line.substr(0, eq)).empty() ||
        rtl::Trim(line.substr(eq + 1)).empty())
      return fail(
          j, "请对应本任务的单位代码与从Excel导入的单位代码的对应关系！\r\n(本任务的单位代码在前)");
    if (rtl::SameText(rtl::Trim(line.substr(0, eq)), "$id")) {
      try {
        EvaluateExcelScriptFormula(calc, task, rtl::Trim(line.substr(eq + 1)), "$userid",
                                   "000000000", "");
      } catch (const rtl::Exception &) {
        return fail(j, "公式定义非法：" + line);
      }
    }
  }
  if (j >= count)
    return fail(j, noSection);
  while (j < count) {
    const std::string &header = lines[static_cast<std::size_t>(j)];
    if (!header.starts_with("[") || !header.ends_with("]") || header.size() < 2)
      return fail(j, "报表对应非法：" + header);
    const std::string inner = header.substr(1, header.size() - 2);
    const std::size_t eq = inner.find('=');
    const std::string report = rtl::Trim(inner.substr(0, eq));
    // The sheet's name only has to be given: no workbook is open here, and ImportWorkbook passes
    // over a section whose sheet is missing.
    if (eq == std::string::npos || rtl::Trim(inner.substr(eq + 1)).empty())
      return fail(j, "请定义与报表 " + report + " 对应的Excel的Sheet");
    if (!taskmodel::FileReportOf(task, report))
      return fail(j, "本任务中不存在报表：" + report);
    int end = j + 1;
    bool horz = false;
    // The section is scanned for horz= first, because that line may stand after the pairs whose
    // sizes it affects. If it is given twice, the last one counts.
    for (; end < count && !lines[static_cast<std::size_t>(end)].starts_with("["); ++end)
      if (ExcelLineStartsWith(lines[static_cast<std::size_t>(end)], "horz="))
        horz = rtl::SameText(rtl::Trim(lines[static_cast<std::size_t>(end)].substr(5)), "true");
    for (int k = j + 1; k < end; ++k) {
      const std::string &line = lines[static_cast<std::size_t>(k)];
      if (ExcelLineStartsWith(line, "horz="))
        continue;
      if (ExcelLineStartsWith(line, "line=")) {
        const std::string value = rtl::Trim(line.substr(5));
        int n = 0;
        const std::string digits = value.starts_with("-") ? value.substr(1) : value;
        // An empty value passes and leaves the default of 0. The limit applies to the number
        // without its sign, so -5 is judged as 5.
        if (!value.empty() && (!rtl::TryDigitsToInt(digits, n, 9) || n > MaxExcelScriptLines))
          return fail(k, "无效的整数值：" + value);
        continue;
      }
      const std::size_t at = line.find('=');
      // Exactly one "=" is allowed, with something after it.
      if (at == std::string::npos || at + 1 == line.size() ||
          line.find('=', at + 1) != std::string::npos)
        return fail(k, "表元对应非法：" + line);
      int lr = 0, lc = 0, rr = 0, rc = 0;
      const std::string left = rtl::Trim(line.substr(0, at));
      const std::string right = rtl::Trim(line.substr(at + 1));
      const bool ranges =
          left.find(':') != std::string::npos || right.find(':') != std::string::npos;
      const bool sized = ExcelRangeSize(left, lr, lc) && ExcelRangeSize(right, rr, rc);
      // With horz a range may also match one turned on its side: "A5:C5=B2:B4" is 1 by 3 against 3
      // by 1 and passes, while without horz it is refused.
      const bool fits = sized && ((lr == rr && lc == rc) || (horz && lr == rc && lc == rr));
      if (!fits || (!ranges && (lr != 1 || rr != 1)))
        return fail(k, "表元区间大小不一致：" + line);
    }
    j = end;
  }
  return {};
}

// Gives "yyyymmdd", or only year and month when a written date has no day: "2024年1月15日" becomes
// "20240115", "2024年3月" becomes "202403", and "2024年" becomes "202401" because the month starts at
// 1.
std::string ExcelDateText(const std::string &text) {
  const std::string t = rtl::Trim(text);
  if (t.empty())
    return {};
  double serial = 0;
  int year = 0, month = 1, day = 1;
  // Any plain number is taken as a day count, never as written digits: "2024" is not the year
  // 2024, and "20240115" lies above the limit and is refused.
  if (rtl::TryStrToFloat(t, serial)) {
    if (serial < 1 || serial > 2958465)
      throw rtl::Exception("日期值非法:" + t);
    rtl::DecodeDate(serial, year, month, day);
  } else {
    const std::size_t y = t.find("年");
    if (y == std::string::npos)
      throw rtl::Exception("日期值非法:" + t);
    // Steps over the two bytes of the GBK character, as the +2 after the month does.
    const std::string rest = t.substr(y + 2);
    const std::size_t m = rest.find("月");
    const std::string monthText = m == std::string::npos ? rest : rest.substr(0, m);
    const std::string after = m == std::string::npos ? std::string() : rest.substr(m + 2);
    const std::size_t d = after.find("日");
    const std::string dayText = d == std::string::npos ? after : after.substr(0, d);
    // The day is held to 31 whatever the month; CellValue checks the finished text against the
    // report cell afterwards.
    if (!rtl::TryDigitsToInt(t.substr(0, y), year, 4) ||
        (!monthText.empty() && !rtl::TryDigitsToInt(monthText, month, 2)) ||
        (!dayText.empty() && !rtl::TryDigitsToInt(dayText, day, 2)) || month < 1 || month > 12 ||
        day < 1 || day > 31)
      throw rtl::Exception("日期值非法:" + t);
    if (dayText.empty())
      return std::to_string(year) + ExcelTwoDigits(month);
  }
  return std::to_string(year) + ExcelTwoDigits(month) + ExcelTwoDigits(day);
}

// The whole text must equal one of the words after trimming and lowering, so "TRUE" gives "T",
// while "1" or "yes." is refused. No word for false is guessed from a text that is merely unknown.
std::string ExcelLogicalText(const std::string &text) {
  const std::string t = rtl::LowerCase(rtl::Trim(text));
  for (const char *yes : {"是", "真", "正确", "√", "yes", "t", "true"})
    if (t == yes)
      return "T";
  for (const char *no : {"", "否", "假", "错误", "×", "no", "f", "false"})
    if (t == no)
      return "F";
  throw rtl::Exception("逻辑值非法:" + rtl::Trim(text));
}

// A text that already is a code of the group is kept before any splitting. Otherwise the format
// says where the code stands: "01 甲" in format 2, "甲 01" in format 3, "01(甲)" in format 4 and
// "甲(01)" in format 5 all give "01".
std::string ExcelCodeText(const taskmodel::TCode &group, const std::string &text, int format,
                          int column) {
  if (group.HasCodeText(text) || format < 1 || format > 5)
    return text;
  // A part whose sign is missing is empty. Blanks and brackets are single
  // bytes below any second byte of a GBK character.
  const auto before = [&](char sign) {
    const std::size_t at = text.find(sign);
    return at == std::string::npos ? std::string() : text.substr(0, at);
  };
  std::string result;
  if (format == 2) {
    result = before(' ');
  } else if (format == 3) {
    // The last blank is used, so a caption may contain blanks itself.
    const std::size_t at = text.rfind(' ');
    result = at == std::string::npos ? std::string() : text.substr(at + 1);
  } else if (format == 4) {
    result = before('(');
  } else if (format == 5) {
    // "caption(code)": the code stands in the brackets.
    const std::size_t at = text.find('(');
    result = at == std::string::npos ? std::string() : text.substr(at + 1);
    if (result.ends_with(")"))
      result.pop_back();
  }
  // Format 1, or a text without the expected sign, is looked up whole in the group.
  if (format == 1 || (result.empty() && !text.empty()))
    result = group.CodesOfFieldList(text, column);
  // When nothing is found the text goes back unchanged, so it reaches the check in CellValue
  // instead of silently becoming an empty cell.
  return rtl::Trim(result).empty() ? text : result;
}

// An empty text stays empty and is not made 0. A number comes out with a fixed count of decimals,
// "12" with 2 giving "12.00"; a negative count is taken as 0.
std::string ExcelNumberText(const std::string &text, int decimals) {
  const std::string t = rtl::Trim(text);
  if (t.empty())
    return {};
  double value = 0;
  // Infinite and undefined values are refused along with texts that are no number, before any
  // rounding.
  if (!rtl::TryStrToFloat(t, value) || !std::isfinite(value))
    throw rtl::Exception("数值非法:" + t);
  const double rounded = calc::RoundShownDecimal(value, std::max(decimals, 0), false);
  return rtl::FloatToFixedText(rounded, std::max(decimals, 0));
}

} // namespace import
