/*
 * Works on the analysis areas of a report: expands macros and indicator references in their
 * expressions, maps indicators and conditions to grid cells, and turns areas and macro lists into
 * key-value text and back. An area's rectangle counts from 1 while grid cells count from 0, so the
 * cell functions subtract 1. RowisCondition decides whether conditions run down the rows or across
 * the columns. The writers and readers share their key names and numbering, so each pair must
 * change together.
 */
#include "analysis/fxq_area.h"

#include "common/text/text_escapes.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/text/key_value_text.h"

namespace analysis {

namespace {

// Bounds the expansion when a "$" can't be resolved, such as one that belongs to no macro.
constexpr int kMacroRounds = 21;

// Replaces every "$" + name (ASCII case ignored) by the replacement.
void ReplaceReference(std::string &text, const std::string &name, const std::string &replacement) {
  const std::string needle = "$" + rtl::UpperCase(name);
  std::size_t from = 0;
  for (;;) {
    // Upper case is used just for the search; the replacement goes into the original text at the
    // same position. The copy is made anew in each pass because the text has changed.
    const std::string upper = rtl::UpperCase(text);
    const std::size_t at = upper.find(needle, from);
    if (at == std::string::npos)
      return;
    text.replace(at, needle.size(), replacement);
    // Continues behind the inserted text, so a replacement that holds the same reference can't
    // loop forever. Replacing "$A" in "$a+1" by "(b)" gives "(b)+1" and continues at 3.
    from = at + replacement.size();
  }
}

bool HoldsReference(const std::string &text, const std::string &name) {
  return rtl::UpperCase(text).find("$" + rtl::UpperCase(name)) != std::string::npos;
}

// Expands nested macros round by round until no "$" is left: with A = "$B*2" and B = "3", the
// first round gives "(3)*2". The macro's own text comes out in upper case, while the inserted ones
// keep their case. After the last round a remaining "$" is returned as it stands.
std::string ExpandOneMacro(const taskmodel::TFXQMacro &macro, const taskmodel::TFXQMacros &all) {
  std::string work = rtl::UpperCase(macro.exp);
  for (int round = 0; round < kMacroRounds && work.find('$') != std::string::npos; ++round) {
    // Tested at the start of each round: a macro whose expansion has led back to its own name is
    // reported as a cycle.
    if (!macro.name.empty() && HoldsReference(work, macro.name))
      throw rtl::Exception("宏" + macro.name + MacroCycleText + macro.exp);
    for (const taskmodel::TFXQMacro &other : all) {
      if (work.find('$') == std::string::npos)
        break;
      ReplaceReference(work, other.name, "(" + other.exp + ")");
    }
  }
  return work;
}

} // namespace

// Fills just the first "%s"; a pattern without one comes back unchanged.
std::string FillMessage(const char *pattern, const std::string &text) {
  std::string out = pattern;
  if (const std::size_t at = out.find("%s"); at != std::string::npos)
    out.replace(at, 2, text);
  return out;
}

// The result points into the report's AnalyseObj and is valid as long as that object lives. Null
// for other report kinds, which ExpandMacros takes as "nothing to expand".
const taskmodel::TFXQMacros *FormatCalMacros(const taskmodel::TReport *report) {
  if (!report || !report->AnalyseObj)
    return nullptr;
  if (report->Kind == taskmodel::rkFormatCalc)
    if (auto *fixed = dynamic_cast<const taskmodel::TFormatCal *>(report->AnalyseObj.get()))
      return &fixed->Macros;
  if (report->Kind == taskmodel::rkFloatCalc)
    if (auto *floating = dynamic_cast<const taskmodel::TFloatFormatCal *>(report->AnalyseObj.get()))
      return &floating->Macros;
  return nullptr;
}

// The brackets keep the order of calculation: with a = "x+y", "$a*2" becomes "(X+Y)*2". Once the
// text holds a "$", each macro is expanded, even one it doesn't refer to, so a cycle found in any
// of them throws.
std::string ExpandMacros(const std::string &text, const taskmodel::TFXQMacros *macros) {
  if (!macros || text.find('$') == std::string::npos)
    return text;
  std::string out = text;
  for (const taskmodel::TFXQMacro &macro : *macros)
    ReplaceReference(out, macro.name, "(" + ExpandOneMacro(macro, *macros) + ")");
  return out;
}

// Macros are numbered from m0, and "count" tells AppendMacrosFromText how many to read.
std::string MacrosText(const taskmodel::TFXQMacros &macros) {
  std::string text;
  taskmodel::SetKeyInt(text, "count", static_cast<int>(macros.size()));
  for (std::size_t i = 0; i < macros.size(); ++i) {
    std::string item;
    taskmodel::SetKeyValue(item, "name", macros[i].name);
    taskmodel::SetKeyValue(item, "exp", macros[i].exp);
    taskmodel::SetKeyValue(item, "note", macros[i].note);
    taskmodel::SetKeyValue(text, "m" + std::to_string(i), item);
  }
  return text;
}

// Adds to the list without clearing it, so a caller that wants to replace the macros must empty it
// first.
void AppendMacrosFromText(const std::string &text, taskmodel::TFXQMacros &macros) {
  const int count = taskmodel::GetKeyInt(text, "count", 0);
  for (int i = 0; i < count; ++i) {
    const std::string item = taskmodel::GetKeyValue(text, "m" + std::to_string(i));
    macros.push_back({taskmodel::GetKeyValue(item, "name"), taskmodel::GetKeyValue(item, "exp"),
                      taskmodel::GetKeyValue(item, "note")});
  }
}

// Splits at the first "/" outside brackets and quotes: "Sum(a/2) / Total * 100" gives "Sum(a/2)"
// and "Total", as the first slash stands at depth 1. False when there is no such slash or one side
// is empty; in the latter case the outputs have already been written.
bool SplitPercentExpression(const std::string &text, std::string &numerator,
                            std::string &denominator) {
  int depth = 0;
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Inside quotes, brackets and slashes are plain text; just the same quote character ends the
    // string.
    if (quote) {
      if (c == quote)
        quote = 0;
      continue;
    }
    if (c == '"' || c == '\'')
      quote = c;
    else if (c == '(')
      ++depth;
    else if (c == ')')
      --depth;
    else if (c == '/' && depth == 0) {
      numerator = rtl::Trim(text.substr(0, i));
      denominator = rtl::Trim(text.substr(i + 1));
      // "Exp2 * 100": the factor is the percentage's own.
      if (const std::size_t star = denominator.rfind('*');
          star != std::string::npos && rtl::Trim(denominator.substr(star + 1)) == "100")
        denominator = rtl::Trim(denominator.substr(0, star));
      return !numerator.empty() && !denominator.empty();
    }
  }
  return false;
}

// i is the indicator and j the condition, both from 0. With Top 3, Left 2 and conditions in rows,
// i = 1 and j = 2 give row 4, column 2. Null when either index is out of range.
taskmodel::TCell *AreaCellAt(const taskmodel::TReport &report, const taskmodel::TFXQ &area, int i,
                             int j) {
  if (i < 0 || static_cast<std::size_t>(i) >= area.Zbs.size() || j < 0 ||
      j >= area.CalcConditions.Count())
    return nullptr;
  const taskmodel::TRect &r = area.FxqRect;
  return area.RowisCondition ? report.CellAt(r.Top - 1 + j, r.Left - 1 + i)
                             : report.CellAt(r.Top - 1 + i, r.Left - 1 + j);
}

// Narrows AreaCellAt to cells that take a computed number. Null for a cell that isn't the main
// cell, for rank indicators, blank indicator names, labels, non-numeric cells and cells with a
// formula of their own.
taskmodel::TDataCell *ComputedCellAt(const taskmodel::TReport &report, const taskmodel::TFXQ &area,
                                     int i, int j) {
  taskmodel::TCell *cell = AreaCellAt(report, area, i, j);
  if (!cell || !cell->IsMaincell())
    return nullptr;
  const taskmodel::TFxqZb &zb = *area.Zbs[static_cast<std::size_t>(i)];
  if (zb.CalcMethod == taskmodel::cmRankAsc || zb.CalcMethod == taskmodel::cmRankDesc ||
      rtl::Trim(zb.zbname).empty())
    return nullptr;
  taskmodel::TMainCell *main = cell->MainCell();
  if (!main || main->IsLabel())
    return nullptr;
  taskmodel::TDataCell *data = main->DataCell();
  if (!data || !data->IsNumeric() || !rtl::Trim(data->FormulaZz).empty())
    return nullptr;
  return data;
}

// The inverse of the mapping in AreaCellAt: with Top 5, grid row 4 is condition 0. Gives -1
// outside the conditions.
int ConditionIndexOf(const taskmodel::TFXQ &area, int gridRowOrCol) {
  const int index = gridRowOrCol - (area.RowisCondition ? area.FxqRect.Top : area.FxqRect.Left) + 1;
  return index >= 0 && index < area.CalcConditions.Count() ? index : -1;
}

// Replaces "$z" and a number, counted from 1, by that indicator's expression in brackets: "$z2*3"
// with a second indicator "a+b" becomes "(a+b)*3". Inserted text isn't searched again, so
// references inside it stay.
std::string SubstituteIndicatorRefs(const taskmodel::TFXQ &area, const std::string &text) {
  if (text.find('$') == std::string::npos)
    return text;
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '$' && i + 1 < text.size() && (text[i + 1] == 'z' || text[i + 1] == 'Z')) {
      std::size_t end = i + 2;
      while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
      if (end > i + 2) {
        int n = 0;
        if (rtl::TryStrToInt(text.substr(i + 2, end - i - 2), n) && n >= 1 &&
            static_cast<std::size_t>(n) <= area.Zbs.size()) {
          // A valid number whose indicator is blank drops the reference without leaving empty
          // brackets. Numbers outside 1 to the indicator count fall through and are copied as
          // written.
          const std::string zb = rtl::Trim(area.Zbs[static_cast<std::size_t>(n) - 1]->zbname);
          if (!zb.empty())
            out += "(" + zb + ")";
          i = end;
          continue;
        }
      }
    }
    out += text[i++];
  }
  return out;
}

// The area is named by the cell at its top left corner; the name stays empty when there is no such
// cell.
std::string AreaErrorPrefix(const taskmodel::TReport &report, const taskmodel::TFXQ &area) {
  std::string cellName;
  if (taskmodel::TCell *cell = report.CellAt(area.FxqRect.Top - 1, area.FxqRect.Left - 1))
    if (taskmodel::TMainCell *main = cell->MainCell())
      cellName = main->GetName();
  return "在报表" + report.Name + "表元" + cellName + "所在的分析区中发现以下错误:";
}

std::string AreaText(const taskmodel::TFXQ &area) {
  std::string text;
  area.WriteFilterOption(text);
  taskmodel::SetKeyRect(text, "FxqRect", area.FxqRect);
  taskmodel::SetKeyBool(text, "RowisCondition", area.RowisCondition);
  std::string conditions;
  for (int i = 0; i < area.CalcConditions.Count(); ++i)
    conditions += (i ? "\r\n" : "") + area.CalcConditions[i];
  // The conditions are joined by line breaks and escaped as one value; LoadAreaText unescapes
  // before it splits.
  taskmodel::SetKeyValue(text, "CalcConditions", common::EscapeText(conditions));
  taskmodel::SetKeyInt(text, "Zblistcnt", static_cast<int>(area.Zbs.size()));
  std::string zbs;
  for (std::size_t n = 0; n < area.Zbs.size(); ++n) {
    std::string item;
    taskmodel::SetKeyValue(item, "zbname", area.Zbs[n]->zbname);
    taskmodel::SetKeyValue(item, "ZbCondition", area.Zbs[n]->ZbCondition);
    taskmodel::SetKeyInt(item, "CalcMethod", area.Zbs[n]->CalcMethod);
    // Indicators are numbered from Zb1, unlike the macros, which start at m0.
    taskmodel::SetKeyValue(zbs, "Zb" + std::to_string(n + 1), item);
  }
  taskmodel::SetKeyValue(text, "Zbs", zbs);
  taskmodel::SetKeyValue(text, "exprpf", area.exprpf);
  taskmodel::SetKeyBool(text, "DeaultOption", area.DeaultOption);
  return text;
}

// Replaces the area's conditions and indicators with those in the text, where AppendMacrosFromText
// adds to its list.
void LoadAreaText(taskmodel::TFXQ &area, const std::string &text) {
  area.ReadFilterOption(text);
  area.FxqRect = taskmodel::GetKeyRect(text, "FxqRect");
  area.RowisCondition = taskmodel::GetKeyBool(text, "RowisCondition", false);
  area.CalcConditions.Clear();
  const std::string conditions =
      common::UnescapeText(taskmodel::GetKeyValue(text, "CalcConditions"));
  // Empty text gives no condition at all, while a line break at the end gives an empty last one:
  // "a\r\n" yields "a" and "".
  for (std::size_t start = 0; !conditions.empty();) {
    const std::size_t at = conditions.find("\r\n", start);
    area.CalcConditions.Add(
        conditions.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos)
      break;
    start = at + 2;
  }
  const int count = taskmodel::GetKeyInt(text, "Zblistcnt", 0);
  const std::string zbs = taskmodel::GetKeyValue(text, "Zbs");
  area.Zbs.clear();
  for (int n = 1; n <= count; ++n) {
    const std::string item = taskmodel::GetKeyValue(zbs, "Zb" + std::to_string(n));
    // An empty entry is skipped, so later indicators move up and the area may hold fewer than
    // Zblistcnt.
    if (item.empty())
      continue;
    taskmodel::TFxqZb &zb =
        area.AddIndicator(taskmodel::GetKeyValue(item, "zbname"),
                          static_cast<std::uint8_t>(taskmodel::GetKeyInt(item, "CalcMethod", 0)));
    zb.ZbCondition = taskmodel::GetKeyValue(item, "ZbCondition");
  }
  area.exprpf = taskmodel::GetKeyValue(text, "exprpf");
  area.DeaultOption = taskmodel::GetKeyBool(text, "DeaultOption", false);
}

} // namespace analysis
