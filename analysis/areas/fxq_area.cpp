/*
 * Prepares analysis areas for calculation, on the text side and on the grid side. Formula text
 * first has its "$name" macros replaced and then its "$z<n>" indicator references; percentage
 * formulas are split into two expressions that are summed apart. On the grid side an indicator and
 * a condition index are turned into a report cell, and a filter picks the cells a calculation may
 * fill. The functions keep no state between calls, and the pointers they return lead into the
 * report passed in.
 */
#include "analysis/areas/fxq_area.h"

#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"

namespace analysis {

namespace {

bool HoldsReference(const std::string &text, const std::string &name) {
  return rtl::UpperCase(text).find("$" + rtl::UpperCase(name)) != std::string::npos;
}

} // namespace

// With the name "B1" and the text "$X1+$b1", the "$" at 0 fails on its first letter and the one at
// 4 matches, so 4 is returned.
std::size_t FindMacroReference(std::string_view text, std::string_view name, std::size_t from) {
  // "$" is no second byte of a GBK character, so each one starts a
  // reference; the name after it is compared in place, ASCII case ignored
  // and double-byte characters byte for byte.
  for (std::size_t at = text.find('$', from); at != std::string_view::npos;
       at = text.find('$', at + 1)) {
    // Any later "$" has even less text after it, so the whole search can end here.
    if (text.size() - at - 1 < name.size())
      return std::string_view::npos;
    const std::string_view here = text.substr(at + 1, name.size());
    std::size_t i = 0;
    while (i < name.size()) {
      // The second byte of a GBK character can have the value of an ASCII letter, so folding its
      // case would make different characters equal. Reading here[i + 1] stays in range because
      // both views have the same length.
      if (gbk::IsLeadByte(static_cast<unsigned char>(name[i])) && i + 1 < name.size()) {
        if (here[i] != name[i] || here[i + 1] != name[i + 1])
          break;
        i += 2;
      } else if (gbk::AsciiUpper(here[i]) == gbk::AsciiUpper(name[i])) {
        ++i;
      } else {
        break;
      }
    }
    if (i == name.size())
      return at;
  }
  return std::string_view::npos;
}

void ReplaceMacroReference(std::string &text, const std::string &name,
                           const std::string &replacement) {
  // The search resumes behind the inserted text, so a replacement that itself holds "$name" cannot
  // keep this loop running.
  for (std::size_t at = FindMacroReference(text, name, 0); at != std::string::npos;
       at = FindMacroReference(text, name, at + replacement.size()))
    text.replace(at, name.size() + 1, replacement);
}

// With A = "$B+1" and B = "C1*2", expanding A gives "(C1*2)+1" in the first pass, and the loop
// ends because no "$" is left.
std::string ExpandMacroFormula(const std::string &name, const std::string &text,
                               const taskmodel::TFXQMacros &macros) {
  std::string work = rtl::UpperCase(text);
  for (int pass = 0; pass < MacroFormulaPassLimit && work.find('$') != std::string::npos; ++pass) {
    // Tested at the start of each pass, before anything is replaced, so a macro that names itself
    // directly raises in the first pass. The message carries the text as given, not the
    // half-expanded work. An empty name turns the test off.
    if (!name.empty() && HoldsReference(work, name))
      throw rtl::Exception("宏" + name + MacroCycleText + text);
    for (const taskmodel::TFXQMacro &other : macros) {
      if (work.find('$') == std::string::npos)
        break;
      // The parentheses keep the macro's own precedence: "$B*2" with B = "X+Y" becomes "(X+Y)*2".
      ReplaceMacroReference(work, other.name, "(" + other.exp + ")");
    }
  }
  return work;
}

// Only the first "%s" is filled, and a pattern without one comes back unchanged. The text is
// inserted literally, so percent signs in it have no effect.
std::string FillMessage(const char *pattern, const std::string &text) {
  std::string out = pattern;
  if (const std::size_t at = out.find("%s"); at != std::string::npos)
    out.replace(at, 2, text);
  return out;
}

// Kind and object class must both fit. The result points into the report's AnalyseObj and is valid
// only as long as that object lives.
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

std::string ExpandMacros(const std::string &text, const taskmodel::TFXQMacros *macros) {
  if (!macros || text.find('$') == std::string::npos)
    return text;
  std::string out = text;
  // Only the inserted expansions are upper-cased, the text around them keeps its case: "$b+x1"
  // with B = "c1*2" becomes "(C1*2)+x1".
  for (const taskmodel::TFXQMacro &macro : *macros)
    ReplaceMacroReference(out, macro.name,
                          "(" + ExpandMacroFormula(macro.name, macro.exp, *macros) + ")");
  return out;
}

// "SUM(a/b)/c*100" splits into "SUM(a/b)" and "c", because the first "/" stands at depth 1.
// Without a usable "/" the outputs stay untouched; with an empty side they are already written
// when false is returned.
bool SplitPercentExpression(const std::string &text, std::string &numerator,
                            std::string &denominator) {
  int depth = 0;
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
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

taskmodel::TCell *AreaCellAt(const taskmodel::TReport &report, const taskmodel::TFXQ &area, int i,
                             int j) {
  if (i < 0 || static_cast<std::size_t>(i) >= area.Zbs.size() || j < 0 ||
      j >= area.CalcConditions.Count())
    return nullptr;
  // The rectangle counts from 1 and CellAt from 0. With Top 3, Left 2, i = 1 and j = 4 the cell is
  // (6, 2) when conditions run down the rows, and (3, 5) otherwise.
  const taskmodel::TRect &r = area.FxqRect;
  return area.RowisCondition ? report.CellAt(r.Top - 1 + j, r.Left - 1 + i)
                             : report.CellAt(r.Top - 1 + i, r.Left - 1 + j);
}

taskmodel::TDataCell *ComputedCellAt(const taskmodel::TReport &report, const taskmodel::TFXQ &area,
                                     int i, int j) {
  taskmodel::TCell *cell = AreaCellAt(report, area, i, j);
  if (!cell || !cell->IsMaincell())
    return nullptr;
  // Indexing is in range here because AreaCellAt has already returned nullptr for an i outside the
  // list.
  const taskmodel::TFxqZb &zb = *area.Zbs[static_cast<std::size_t>(i)];
  if (zb.CalcMethod == taskmodel::cmRankAsc || zb.CalcMethod == taskmodel::cmRankDesc ||
      rtl::Trim(zb.zbname).empty())
    return nullptr;
  taskmodel::TMainCell *main = cell->MainCell();
  if (!main || main->IsLabel())
    return nullptr;
  taskmodel::TDataCell *data = main->DataCell();
  // A cell with its own formula is left out, so the area's result does not overwrite it.
  if (!data || !data->IsNumeric() || !rtl::Trim(data->FormulaZz).empty())
    return nullptr;
  return data;
}

int ConditionIndexOf(const taskmodel::TFXQ &area, int gridRowOrCol) {
  // Reverses the offset of AreaCellAt: with Top 3, row 6 gives condition 4 and row 1 gives -1.
  const int index = gridRowOrCol - (area.RowisCondition ? area.FxqRect.Top : area.FxqRect.Left) + 1;
  return index >= 0 && index < area.CalcConditions.Count() ? index : -1;
}

// Runs after macro expansion, which upper-cases macro text, so "$Z" has to be accepted beside
// "$z". With two indicators, the second being "B3", "$z2*2+$z9" becomes "(B3)*2+$z9": a number
// outside the list is copied as it stands. Inserted indicator text is not scanned again.
std::string SubstituteIndicatorRefs(const taskmodel::TFXQ &area, const std::string &text) {
  if (text.find('$') == std::string::npos)
    return text;
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '$' && i + 1 < text.size() && (text[i + 1] == 'z' || text[i + 1] == 'Z')) {
      // Takes every digit that follows, so "$z12" means indicator 12 and not indicator 1 followed
      // by a 2.
      std::size_t end = i + 2;
      while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
      if (end > i + 2) {
        int n = 0;
        if (rtl::TryStrToInt(text.substr(i + 2, end - i - 2), n) && n >= 1 &&
            static_cast<std::size_t>(n) <= area.Zbs.size()) {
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

std::string AreaErrorPrefix(const taskmodel::TReport &report, const taskmodel::TFXQ &area) {
  std::string cellName;
  // The area is named by its top left cell; if that cell or its main cell is missing, the name
  // stays empty and the message is still built.
  if (taskmodel::TCell *cell = report.CellAt(area.FxqRect.Top - 1, area.FxqRect.Left - 1))
    if (taskmodel::TMainCell *main = cell->MainCell())
      cellName = main->GetName();
  return "在报表" + report.Name + "表元" + cellName + "所在的分析区中发现以下错误:";
}

} // namespace analysis
